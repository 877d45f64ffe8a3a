/* What every type element shares: its record, its TypeCode's name, its symbols and its messages. */

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "dds/infrastructure/String.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

#define DDS_XML_TYPECODE_MEMBER_HAS_ID_INITIAL 32

void DDS_XMLTypeCode_logParseErrorAtLine(int line, const char *message)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_PARSE_ERROR_ds, line, message);
}

void DDS_XMLTypeCode_logParseError(QELXMLContext *context, const char *message)
{
    if (context != nullptr && context->expatParser != nullptr && *context->expatParser != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_PARSE_ERROR_ds, QELXMLContext_getCurrentLineNumber(context), message);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_PARSE_ERROR_s, message);
    }
}

DDS_Boolean DDS_XMLTypeCode_readBoolean(DDS_Boolean *value, DDS_Boolean *present, const char **attributes,
                                        const char *name, QELXMLContext *context)
{
    const char *text = DDS_XMLHelper_get_attribute_value(attributes, name);
    *present = text != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (text == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    int32_t errorBefore = context->error;
    context->error = 0;
    DDS_XMLHelper_str_to_boolean(value, text, context);
    DDS_Boolean ok = context->error == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    context->error |= errorBefore;
    return ok;
}

DDS_XMLModule *DDS_XMLTypeCode_enclosingModule(DDS_XMLObject *parent)
{
    if (parent == nullptr) {
        return nullptr;
    }
    const char *tag = QELXMLObject_getTagName(parent);
    return tag != nullptr && strcmp(tag, "module") == 0 ? (DDS_XMLModule *)parent : nullptr;
}

DDS_Boolean DDS_XMLTypeCode_readAutoid(DDS_Long *kind, const char **attributes, DDS_XMLModule *module,
                                       QELXMLContext *context)
{
    const char *text = DDS_XMLHelper_get_attribute_value(attributes, "autoid");
    if (text == nullptr) {
        *kind = module != nullptr ? module->autoid_kind : DDS_XML_AUTOID_SEQUENTIAL;
        return DDS_BOOLEAN_TRUE;
    }
    if (strcasecmp(text, "sequential") == 0) {
        *kind = DDS_XML_AUTOID_SEQUENTIAL;
    } else if (strcasecmp(text, "hash") == 0) {
        *kind = DDS_XML_AUTOID_HASH;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_PARSE_ERROR_s, "expected values: 'sequential' or 'hash'");
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLTypeCode_initialize(DDS_XMLTypeCode *self, DDS_XMLExtensionClass *extensionClass,
                                       DDS_XMLObject *parent, const char *name)
{
    memset(self, 0, sizeof(*self));
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML typecode object");
        return DDS_BOOLEAN_FALSE;
    }
    self->factory = DDS_TypeCodeFactory_get_instance();
    if (self->factory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "TypeCode factory");
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    QELOsapiHeap_allocateArray(&self->member_has_id, DDS_XML_TYPECODE_MEMBER_HAS_ID_INITIAL, DDS_Boolean);
    QELOsapiHeap_allocateArray(&self->member_id_hashed, DDS_XML_TYPECODE_MEMBER_HAS_ID_INITIAL, DDS_Boolean);
    if (self->member_has_id == nullptr || self->member_id_hashed == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd,
                DDS_XML_TYPECODE_MEMBER_HAS_ID_INITIAL, (int)sizeof(DDS_Boolean));
        if (self->member_has_id != nullptr) {
            QELOsapiHeap_freeArray(self->member_has_id);
            self->member_has_id = nullptr;
        }
        if (self->member_id_hashed != nullptr) {
            QELOsapiHeap_freeArray(self->member_id_hashed);
            self->member_id_hashed = nullptr;
        }
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    memset(self->member_has_id, 0, DDS_XML_TYPECODE_MEMBER_HAS_ID_INITIAL * sizeof(DDS_Boolean));
    memset(self->member_id_hashed, 0, DDS_XML_TYPECODE_MEMBER_HAS_ID_INITIAL * sizeof(DDS_Boolean));
    self->member_has_id_capacity = DDS_XML_TYPECODE_MEMBER_HAS_ID_INITIAL;
    self->last_member_id = -1;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLTypeCode_reserveMemberHasId(DDS_XMLTypeCode *self, DDS_Long index)
{
    while (index >= self->member_has_id_capacity) {
        DDS_Long capacity = self->member_has_id_capacity * 2;
        DDS_Boolean *grown = self->member_has_id;
        if (QELOsapiHeap_reallocateArray(&grown, capacity, DDS_Boolean) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, capacity,
                    (int)sizeof(DDS_Boolean));
            return DDS_BOOLEAN_FALSE;
        }
        memset(grown + self->member_has_id_capacity, 0,
               (size_t)(capacity - self->member_has_id_capacity) * sizeof(DDS_Boolean));
        self->member_has_id = grown;
        /* Both arrays hold at least the capacity: a failure here leaves it as it was. */
        DDS_Boolean *hashed = self->member_id_hashed;
        if (QELOsapiHeap_reallocateArray(&hashed, capacity, DDS_Boolean) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, capacity,
                    (int)sizeof(DDS_Boolean));
            return DDS_BOOLEAN_FALSE;
        }
        memset(hashed + self->member_has_id_capacity, 0,
               (size_t)(capacity - self->member_has_id_capacity) * sizeof(DDS_Boolean));
        self->member_id_hashed = hashed;
        self->member_has_id_capacity = capacity;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLTypeCode_finalize(DDS_XMLTypeCode *self)
{
    if (self->base.alive != QEL_XML_ALIVE) {
        return;
    }
    if (self->type_code != nullptr) {
        DDS_TCError error = DDS_TC_ERROR_NONE;
        DDS_TypeCodeFactory_delete_tc(self->factory, self->type_code, &error);
        self->type_code = nullptr;
    }
    if (self->member_has_id != nullptr) {
        QELOsapiHeap_freeArray(self->member_has_id);
        self->member_has_id = nullptr;
    }
    if (self->member_id_hashed != nullptr) {
        QELOsapiHeap_freeArray(self->member_id_hashed);
        self->member_id_hashed = nullptr;
    }
    DDS_TypeCodeMemberSet_clear(&self->member_set);
    QELXMLObject_finalize(&self->base);
}

void DDS_XMLTypeCode_delete(DDS_XMLObject *object)
{
    DDS_XMLTypeCode *self = (DDS_XMLTypeCode *)object;
    DDS_XMLTypeCode_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

namespace {

/* The list of the types element around the object, where the symbols of its elements wait. */
REDAInlineList *enclosingSymbolList(QELXMLObject *object)
{
    for (QELXMLObject *scope = object; scope != nullptr; scope = QELXMLObject_getParent(scope)) {
        const char *tag = QELXMLObject_getTagName(scope);
        if (tag != nullptr && (strcmp(tag, "types") == 0 || strcmp(tag, "type_library") == 0)) {
            return &((DDS_XMLTypes *)scope)->symbol_list;
        }
    }
    return nullptr;
}

} // namespace

DDS_Boolean DDS_XMLTypeCode_has_unresolved_symbols(DDS_XMLTypeCode *self)
{
    if (self->type_code == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_TypeCode_has_unresolved_symbols(self->type_code)) {
        return DDS_BOOLEAN_TRUE;
    }
    /*
     * A bound, dimension or label that names a constant defined later holds
     * 1 until the end of the types element: a copy taken before then would
     * keep the 1, so the type is not complete while such a name waits.
     */
    REDAInlineList *list = enclosingSymbolList(&self->base);
    for (REDAInlineListNode *node = list != nullptr ? REDAInlineList_getFirst(list) : nullptr; node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (((DDS_XMLSymbol *)node)->owner == &self->base) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLTypeCode_is_type_object(DDS_XMLObject *object)
{
    static const char *const TAGS[] = {"struct", "valuetype", "sparse_valuetype", "union", "typedef", "enum", "bitset"};
    const char *tag = object != nullptr ? QELXMLObject_getTagName(object) : nullptr;
    if (tag == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *candidate : TAGS) {
        if (strcmp(tag, candidate) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

const char *DDS_XMLTypeCode_get_type_name(DDS_XMLTypeCode *self, char *buffer, size_t bufferSize)
{
    const char *qualified = QELXMLObject_getFullyQualifiedName(&self->base);
    if (qualified == nullptr || strncmp(qualified, "::", 2) != 0) {
        return nullptr;
    }
    const char *name = qualified + 2;
    QELXMLObject *root = QELXMLObject_getRoot(&self->base);
    const char *rootTag = root != nullptr ? QELXMLObject_getTagName(root) : nullptr;
    DDS_Boolean typesRoot = root == nullptr || root == &self->base || rootTag == nullptr ||
                            strcmp(rootTag, "types") == 0 || strcmp(rootTag, "type_library") == 0;
    if (!typesRoot) {
        /* Below <dds> the first component is the <types> element's own name, which no type name carries. */
        const char *second = strstr(name, "::");
        if (second == nullptr) {
            return nullptr;
        }
        name = second + 2;
    }
    if (strlen(name) + 1 > bufferSize) {
        return nullptr;
    }
    memcpy(buffer, name, strlen(name) + 1);
    return buffer;
}

const DDS_XMLTypeBoundDefaults *DDS_XMLTypeCode_getBoundDefaults(DDS_XMLObject *object)
{
    QELXMLExtensionClass *extensionClass = QELXMLObject_getExtensionClass(object);
    return extensionClass != nullptr ? (const DDS_XMLTypeBoundDefaults *)extensionClass->userData : nullptr;
}

DDS_XMLSymbol *DDS_XMLTypeCode_addSymbol(DDS_Long kind, DDS_XMLObject *owner, const char *name,
                                         DDS_XMLSymbol_CheckFunction check, DDS_XMLSymbol_NotFoundFunction notFound,
                                         QELXMLContext *context)
{
    /*
     * The enclosing <types> holds the symbol; a reopened <types> or the one an
     * included file continues has not made its list current, so look for it.
     */
    REDAInlineList *list = nullptr;
    for (QELXMLObject *scope = owner; scope != nullptr && list == nullptr; scope = QELXMLObject_getParent(scope)) {
        const char *tag = QELXMLObject_getTagName(scope);
        if (tag != nullptr && (strcmp(tag, "types") == 0 || strcmp(tag, "type_library") == 0)) {
            list = &((DDS_XMLTypes *)scope)->symbol_list;
        }
    }
    if (list == nullptr) {
        list = (REDAInlineList *)context->userData;
    }
    if (list == nullptr) {
        context->error = 1;
        return nullptr;
    }
    DDS_XMLSymbol *symbol = DDS_XMLSymbol_new(kind, owner, name, check, notFound, context);
    if (symbol == nullptr) {
        context->error = 1;
        return nullptr;
    }
    REDAInlineList_addNodeToFrontEA(list, &symbol->node);
    return symbol;
}

void DDS_XMLTypeCode_removeSymbol(DDS_XMLSymbol *symbol)
{
    if (symbol == nullptr) {
        return;
    }
    if (symbol->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&symbol->node);
    }
    DDS_XMLSymbol_delete(symbol);
}
