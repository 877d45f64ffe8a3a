/* Filling the element table from a DTD compiled when the program was built. */

#include <expat.h>
#include <string.h>

#include "osapi/Heap.h"
#include "xml/DtdParser.h"
#include "xml/DtdTable.h"
#include "xml/XmlLog.h"
#include "xml/XmlSkiplist.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

bool QELXMLDtdParser_readTable(QELXMLDtdParser *self, const QELXMLDtdTable *table)
{
    /* Elements are appended in the order of names: among others they would break the table's order. */
    if (QELXMLSkiplist_first(&self->elementTable) != nullptr) {
        return false;
    }
    /* The elements are made together, and freed together when the table is emptied. */
    QELXMLDtdElement *block = nullptr;
    if (table->elementCount == 0 || self->tableElements != nullptr ||
        QELOsapiHeap_allocateArray(&block, table->elementCount, QELXMLDtdElement) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "element");
        return false;
    }
    self->tableElements = block;
    for (uint32_t i = 0; i < table->elementCount; ++i) {
        const QELXMLDtdTableElement *row = &table->elements[i];
        QELXMLDtdElement *element = &block[i];
        /* The models are read in place: nothing writes a model, and the table outlives every parser. */
        QELXMLDtdElement_initialize(element, row->model);
        element->fromTable = QEL_TRUE;
        /* In the order of names, each goes in at the table's end, with no search. */
        if (REDASkiplist_addNonExistingNodeAtEndEA(&self->elementTable, element, 0, 0) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "element");
            QELXMLDtdParser_clearElements(self);
            return false;
        }
        QELXMLDtdParser_noteAdded(self, element);
        for (uint32_t j = 0; j < row->attributeCount; ++j) {
            const QELXMLDtdTableAttribute *source = &table->attributes[row->firstAttribute + j];
            QELXMLDtdAttribute *attribute = QELXMLDtdAttribute_new(source->name, source->type, source->defaultValue,
                                                                   source->required ? QEL_TRUE : QEL_FALSE);
            if (attribute == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "attribute");
                QELXMLDtdParser_clearElements(self);
                return false;
            }
            QELXMLDtdElement_addAttribute(element, attribute);
        }
    }
    return true;
}
