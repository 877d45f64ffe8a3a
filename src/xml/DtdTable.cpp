/* Filling the element table from a DTD compiled when the program was built. */

#include <expat.h>
#include <string.h>

#include "osapi/Heap.h"
#include "xml/DtdParser.h"
#include "xml/DtdTable.h"
#include "xml/XmlLog.h"
#include "xml/XmlSkiplist.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

/* The model in one block of our heap, laid out as QELXMLDtdContent_copy lays out a copy of expat's. */
static XML_cp *QELXMLDtdTable_makeModel(const QELXMLDtdTable *table, const QELXMLDtdTableElement *element)
{
    XML_cp *nodes = QELXMLDtdContent_allocate(element->nodeCount, element->nameBytes);
    if (nodes == nullptr) {
        return nullptr;
    }
    char *names = (char *)(nodes + element->nodeCount);
    size_t placed = 1;
    for (uint32_t i = 0; i < element->nodeCount; ++i) {
        const QELXMLDtdTableNode *source = &table->nodes[element->firstNode + i];
        XML_cp *node = &nodes[i];
        node->type = (enum XML_Content_Type)source->type;
        node->quant = (enum XML_Content_Quant)source->quant;
        node->numchildren = source->childCount;
        node->children = source->childCount > 0 ? &nodes[placed] : nullptr;
        placed += source->childCount;
        if (source->name != nullptr) {
            size_t length = strlen(source->name) + 1;
            memcpy(names, source->name, length);
            node->name = names;
            names += length;
        } else {
            node->name = nullptr;
        }
    }
    return nodes;
}

bool QELXMLDtdParser_readTable(QELXMLDtdParser *self, const QELXMLDtdTable *table)
{
    /* Elements are appended in the order of names: among others they would break the table's order. */
    if (QELXMLSkiplist_first(&self->elementTable) != nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < table->elementCount; ++i) {
        const QELXMLDtdTableElement *row = &table->elements[i];
        XML_cp *model = QELXMLDtdTable_makeModel(table, row);
        QELXMLDtdElement *element = model != nullptr ? QELXMLDtdElement_new(model) : nullptr;
        if (element == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "element");
            if (model != nullptr) {
                QELXMLDtdContent_free(model);
            }
            QELXMLDtdParser_clearElements(self);
            return false;
        }
        /* In the order of names, each goes in at the table's end, with no search. */
        if (REDASkiplist_addNonExistingNodeAtEndEA(&self->elementTable, element, 0, 0) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "element");
            QELXMLDtdElement_delete(element);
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
