#include "FuzzXmlSave.h"

#include <string.h>

#include <vector>

#include "dds/qos/SaveContext.h"
#include "dds/xml/Object.h"

void FuzzXmlSave_check(DDS_XMLObject *root)
{
    QELXMLSaveContext counting = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    DDS_XMLObject_save(root, &counting);
    if (counting.error || counting.count == QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW) {
        return;
    }
    std::vector<char> buffer((size_t)counting.count + 1, 'x');
    QELXMLSaveContext filling = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    filling.buffer = buffer.data();
    filling.size = counting.count + 1;
    DDS_XMLObject_save(root, &filling);
    if (filling.error || filling.count != counting.count || strlen(buffer.data()) != counting.count) {
        __builtin_trap();
    }
}
