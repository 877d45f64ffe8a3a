/* Choosing a document's DTD, and checking its start tags, attributes and texts against it. */

#include <expat.h>
#include <string.h>

#include "osapi/Heap.h"
#include "xml/Parser.h"
#include "xml/ParserStack.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

void QELXMLParser_onStartDoctype(void *userData, const char *doctypeName, const char *systemId, const char *publicId,
                                 int hasInternalSubset)
{
    (void)doctypeName;
    (void)publicId;
    QELXMLParser *self = (QELXMLParser *)userData;
    QELXMLParser_forgetDocumentDtd(self);
    self->documentHasInternalSubset = hasInternalSubset ? QEL_TRUE : QEL_FALSE;
    if (systemId == nullptr) {
        return;
    }
    size_t length = strlen(systemId);
    if (QELOsapiHeap_allocateString(&self->documentDtdSystemId, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        return;
    }
    memcpy(self->documentDtdSystemId, systemId, length + 1);
}

int QELXMLParser_onExternalEntityRef(XML_ParserStruct *expatParser, const char *context, const char *base,
                                     const char *systemId, const char *publicId)
{
    (void)base;
    (void)publicId;
    QELXMLParser *self = (QELXMLParser *)XML_GetUserData(expatParser);

    /*
     * Only the DTD is served: the foreign DTD of the document or the DTD its
     * document type declaration names. External entities used in content or
     * in the internal subset are refused, so that a document cannot pull
     * another file's content in.
     */
    if (context != nullptr) {
        return XML_STATUS_ERROR;
    }
    if (systemId != nullptr &&
        (self->documentDtdSystemId == nullptr || strcmp(systemId, self->documentDtdSystemId) != 0)) {
        return XML_STATUS_ERROR;
    }
    const char *const *pieces = nullptr;
    int pieceCount = 0;
    if (systemId == nullptr) {
        if (self->dtdPieces == nullptr || self->dtdPieceCount < 1) {
            self->validationActive = QEL_FALSE;
            return XML_STATUS_OK;
        }
        pieces = self->dtdPieces;
        pieceCount = self->dtdPieceCount;
    }
    /* What the DTD declares may then depend on this document. */
    self->dtdParser.documentDependent = self->documentHasInternalSubset;
    if (!QELXMLDtdParser_parse(&self->dtdParser, &self->expatParser, context, pieceCount, pieces, systemId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "parse DTD");
        return XML_STATUS_ERROR;
    }
    self->validationActive = QEL_TRUE;
    return XML_STATUS_OK;
}

/* Read only for a message: expat works the line out from the start of its buffer. */
static int QELXMLParser_lineNumber(QELXMLParser *self)
{
    return QELXMLContext_getCurrentLineNumber(&self->context);
}

/* The declared element of the tag, from its record while the DTD's table has not changed since. */
static QELXMLDtdElement *QELXMLParser_findDtdElement(QELXMLParser *self, const QELXMLTagKey *key)
{
    QELXMLTagRecord *record = QELXMLParser_recordOfKey(self, key);
    if (record == nullptr) {
        return QELXMLDtdParser_findElementByKey(&self->dtdParser, key);
    }
    if (record->elementGeneration != self->dtdParser.generation) {
        record->element = QELXMLDtdParser_findElementByKey(&self->dtdParser, key);
        record->elementGeneration = self->dtdParser.generation;
    }
    return record->element;
}

/* Checks a start tag against the declarations; pushes its element, NULL when it is not checked. */
QELBool QELXMLParser_validateOnStartTag(QELXMLParser *self, const QELXMLTagKey *key, const char **attributes,
                                        QELBool *skip)
{
    const char *tag = key->name;
    QELBool accepted = QEL_FALSE;
    QELXMLDtdElement *element = nullptr;
    QELXMLDtdElement *parent =
        (self->dtdElementStackDepth > 0) ? self->dtdElementStack[self->dtdElementStackDepth - 1] : nullptr;

    if (self->dtdElementStackDepth > 0 && parent == nullptr) {
        accepted = self->lenient;
    } else {
        element = QELXMLParser_findDtdElement(self, key);
        if (element == nullptr) {
            if (self->lenient) {
                accepted = QEL_TRUE;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_UNEXPECTED_TAG_ds, QELXMLParser_lineNumber(self), tag);
            }
        } else {
            bool checked = true;
            if (!self->lenient) {
                for (int i = 0; attributes[i] != nullptr; i += 2) {
                    if (QELXMLDtdElement_findAttribute(element, attributes[i]) == nullptr) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_UNEXPECTED_ATTRIBUTE_ds, QELXMLParser_lineNumber(self),
                                attributes[i]);
                        checked = false;
                        break;
                    }
                }
            }
            for (REDAInlineListNode *node = element->requiredCount > 0 ? REDAInlineList_getFirst(&element->attributes)
                                                                       : nullptr;
                 checked && node != nullptr; node = REDAInlineListNode_getNext(node)) {
                QELXMLDtdAttribute *declared = (QELXMLDtdAttribute *)node;
                /* An attribute declared again keeps its first declaration: a later #REQUIRED binds nothing. */
                if (!declared->required || QELXMLDtdElement_findAttribute(element, declared->name) != declared) {
                    continue;
                }
                bool present = false;
                for (int i = 0; attributes[i] != nullptr && !present; i += 2) {
                    present = strcmp(attributes[i], declared->name) == 0;
                }
                if (!present) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_REQUIRED_ATTRIBUTE_ds, QELXMLParser_lineNumber(self),
                            declared->name);
                    checked = false;
                }
            }
            if (checked) {
                if (parent != nullptr && !QELXMLDtdElement_allowsChild(parent, element)) {
                    element = nullptr;
                    if (self->lenient) {
                        accepted = QEL_TRUE;
                    } else {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_UNEXPECTED_TAG_ds, QELXMLParser_lineNumber(self), tag);
                    }
                } else {
                    accepted = QEL_TRUE;
                }
            }
        }
    }

    if (self->dtdElementStackDepth < QEL_XML_DTD_ELEMENT_STACK_SIZE) {
        self->dtdElementStack[self->dtdElementStackDepth++] = element;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "DTD element stack is full");
        accepted = QEL_FALSE;
    }
    *skip = (element == nullptr) ? QEL_TRUE : QEL_FALSE;
    return accepted;
}

QELBool QELXMLParser_refuseText(QELXMLParser *self, const char *tag)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_TEXT_NOT_ALLOWED_ds, QELXMLContext_getCurrentLineNumber(&self->context),
            tag);
    return QEL_FALSE;
}

QELBool QELXMLParser_validateOnEndTag(QELXMLParser *self, const char *tag, QELBool *skip)
{
    return QELXMLParser_checkEndTag(self, tag, skip);
}
