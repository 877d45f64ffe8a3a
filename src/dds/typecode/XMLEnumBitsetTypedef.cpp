/* <enum>, <bitset> and <typedef>: the type elements that are not aggregates. */

#include <stdlib.h>
#include <string.h>

#include "cdr/TypeCode.h"
#include "dds/infrastructure/String.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

void requiredAttribute(QELXMLContext *context, const char *name)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, DDS_XMLContext_get_current_line_number(context),
            name);
    context->error = 1;
}

/* The integer syntax of attribute values; false (error flag set) after "integer expected". */
DDS_Boolean readInteger(DDS_Long *value, const char *text, QELXMLContext *context)
{
    int32_t errorBefore = context->error;
    context->error = 0;
    DDS_XMLHelper_str_to_int(value, text, context);
    DDS_Boolean ok = context->error == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    context->error |= errorBefore;
    return ok;
}

template <typename T>
T *allocateObject(QELXMLContext *context)
{
    T *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, T);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(T));
        context->error = 1;
    }
    return self;
}

DDS_XMLObject *finish(DDS_XMLObject *object, DDS_Boolean initialized, const char *description, QELXMLContext *context,
                      const char *method)
{
    if (!initialized) {
        context->error = 1;
    }
    return DDS_XMLObject_finishCreate(object, initialized, description, method);
}

DDS_TypeCode *bitsetContent(DDS_Long bitBound)
{
    if (bitBound >= 1 && bitBound <= 8) {
        return &DDS_g_tc_octet;
    }
    if (bitBound >= 9 && bitBound <= 16) {
        return &DDS_g_tc_ushort;
    }
    if (bitBound >= 17 && bitBound <= 32) {
        return &DDS_g_tc_ulong;
    }
    if (bitBound >= 33 && bitBound <= 64) {
        return &DDS_g_tc_ulonglong;
    }
    return nullptr;
}

} // namespace

/* ---- enum ---------------------------------------------------------------- */

DDS_Boolean DDS_XMLEnum_initialize(DDS_XMLEnum *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                   const char *name, DDS_UnsignedLong flags, const char **attributes,
                                   QELXMLContext *context)
{
    memset(self, 0, sizeof(*self));
    if (name == nullptr || !DDS_XMLTypeCode_initialize(&self->base, extensionClass, parent, name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML enum object");
        return DDS_BOOLEAN_FALSE;
    }
    char typeName[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
    if (DDS_XMLTypeCode_get_type_name(&self->base, typeName, sizeof(typeName)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML enum object");
        DDS_XMLTypeCode_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_ExtensibilityKind extensibility = (flags & DDS_XML_ANNOTATION_FLAG_FINAL)     ? DDS_FINAL_EXTENSIBILITY
                                          : (flags & DDS_XML_ANNOTATION_FLAG_MUTABLE) ? DDS_MUTABLE_EXTENSIBILITY
                                                                                      : DDS_EXTENSIBLE_EXTENSIBILITY;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    self->base.type_code =
        DDS_TypeCodeFactory_create_enum_tc(self->base.factory, typeName, extensibility, nullptr, &error);
    if (self->base.type_code == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "enum typecode");
        DDS_XMLTypeCode_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    self->base.type_code->kind |= flags;
    self->next_value = 0;
    if (parent != nullptr && QELXMLObject_getTagName(parent) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "parent's tag name");
        DDS_XMLTypeCode_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong mask = DDS_XMLModule_parseDataRepresentationMask(DDS_XMLTypeCode_enclosingModule(parent),
                                                                      DDS_BOOLEAN_FALSE, attributes, context);
    if (mask == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "allowed_data_representation");
        DDS_XMLTypeCode_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_annotations(self->base.type_code, &error);
    if (annotations != nullptr) {
        annotations->allowedDataRepresentationMask = mask;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLEnum_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                               QELXMLContext *context)
{
    /* No enclosing module: an enumeration inherits no transfer mode or language binding. */
    DDS_UnsignedLong flags = DDS_XMLModule_parseAnnotationFlags(nullptr, attributes, context);
    if (context->error) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "flags");
        return nullptr;
    }
    DDS_XMLEnum *self = allocateObject<DDS_XMLEnum>(context);
    if (self == nullptr) {
        return nullptr;
    }
    DDS_Boolean initialized =
        DDS_XMLEnum_initialize(self, extensionClass, parent, DDS_XMLHelper_get_attribute_value(attributes, "name"),
                               flags, attributes, context);
    return finish(&self->base.base, initialized, "XML enum object", context, __func__);
}

void DDS_XMLEnum_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes, QELXMLContext *context)
{
    if (object->reopened || strcmp(tag, "enumerator") != 0) {
        return;
    }
    DDS_XMLEnum *self = (DDS_XMLEnum *)object;
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    if (name == nullptr) {
        requiredAttribute(context, "name");
        return;
    }
    DDS_Long value = self->next_value;
    const char *valueText = DDS_XMLHelper_get_attribute_value(attributes, "value");
    if (valueText != nullptr && !readInteger(&value, valueText, context)) {
        return;
    }
    DDS_Boolean isDefault = DDS_BOOLEAN_FALSE;
    DDS_Boolean present = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLTypeCode_readBoolean(&isDefault, &present, attributes, "defaultLiteral", context)) {
        return;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (present && isDefault) {
        QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_annotations(self->base.type_code, &error);
        if (annotations != nullptr) {
            QELCdrTypeCodeAnnotationValue_finalize(&annotations->defaultValue);
            annotations->defaultValue.kind = DDS_TK_ENUM;
            annotations->defaultValue.value.unsignedLongValue = (uint32_t)value;
        }
    }
    DDS_TypeCode_add_member_to_enum_with_setI(self->base.type_code, &self->base.member_set, name, value, &error);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error processing enumerator");
        context->error = 1;
        return;
    }
    /* Wraps like the 32-bit ordinal it follows. */
    self->next_value = (DDS_Long)((uint32_t)value + 1u);
}

/* ---- bitset -------------------------------------------------------------- */

DDS_Boolean DDS_XMLBitset_initialize(DDS_XMLBitset *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char *name, DDS_Long bitBound)
{
    memset(self, 0, sizeof(*self));
    DDS_StringSeq_initialize(&self->flag_names);
    DDS_LongSeq_initialize(&self->flag_values);
    if (name == nullptr || !DDS_XMLTypeCode_initialize(&self->base, extensionClass, parent, name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML bitset object");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean ok = DDS_BOOLEAN_FALSE;
    do {
        char typeName[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
        if (DDS_XMLTypeCode_get_type_name(&self->base, typeName, sizeof(typeName)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML bitset object");
            break;
        }
        self->next_flag_value = 1;
        self->bit_bound = bitBound;
        DDS_TypeCode *content = bitsetContent(bitBound);
        if (content == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "invalid bitBound");
            break;
        }
        DDS_TCError error = DDS_TC_ERROR_NONE;
        self->base.type_code =
            DDS_TypeCodeFactory_create_alias_tc(self->base.factory, typeName, content, DDS_BOOLEAN_FALSE, &error);
        if (self->base.type_code == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "bitset typecode");
            break;
        }
        ok = DDS_BOOLEAN_TRUE;
    } while (false);
    if (!ok) {
        DDS_StringSeq_finalize(&self->flag_names);
        DDS_LongSeq_finalize(&self->flag_values);
        DDS_XMLTypeCode_finalize(&self->base);
    }
    return ok;
}

DDS_XMLObject *DDS_XMLBitset_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                 QELXMLContext *context)
{
    DDS_Long bitBound = 32;
    const char *boundText = DDS_XMLHelper_get_attribute_value(attributes, "bitBound");
    if (boundText != nullptr) {
        char *end = nullptr;
        long parsed = strtol(boundText, &end, 10);
        if (end == boundText) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "invalid bitBound");
            context->error = 1;
            return nullptr;
        }
        /* Out of the 32-bit range is as invalid as any other bound above 64. */
        bitBound = parsed > 0x7FFFFFFFL || parsed < -0x7FFFFFFFL ? -1 : (DDS_Long)parsed;
    }
    DDS_XMLBitset *self = allocateObject<DDS_XMLBitset>(context);
    if (self == nullptr) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLBitset_initialize(self, extensionClass, parent,
                                                       DDS_XMLHelper_get_attribute_value(attributes, "name"), bitBound);
    return finish(&self->base.base, initialized, "XML bitset object", context, __func__);
}

void DDS_XMLBitset_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes, QELXMLContext *context)
{
    if (object->reopened || strcmp(tag, "flag") != 0) {
        return;
    }
    DDS_XMLBitset *self = (DDS_XMLBitset *)object;
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    if (name == nullptr) {
        requiredAttribute(context, "name");
        return;
    }
    DDS_Long length = DDS_StringSeq_get_length(&self->flag_names);
    if (!DDS_StringSeq_ensure_length(&self->flag_names, length + 1, length + 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error processing flag");
        context->error = 1;
        return;
    }
    char **slot = DDS_StringSeq_get_reference(&self->flag_names, length);
    DDS_String_free(*slot);
    *slot = DDS_String_dup(name);
    if (*slot == nullptr) {
        DDS_StringSeq_set_length(&self->flag_names, length);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error processing flag");
        context->error = 1;
        return;
    }
    DDS_Long value = self->next_flag_value;
    const char *valueText = DDS_XMLHelper_get_attribute_value(attributes, "value");
    if (valueText != nullptr && !readInteger(&value, valueText, context)) {
        return;
    }
    DDS_Long valueLength = DDS_LongSeq_get_length(&self->flag_values);
    if (!DDS_LongSeq_ensure_length(&self->flag_values, valueLength + 1, valueLength + 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error processing flag");
        context->error = 1;
        return;
    }
    *DDS_LongSeq_get_reference(&self->flag_values, valueLength) = value;
    self->next_flag_value = (DDS_Long)((uint32_t)value + 1u);
}

void DDS_XMLBitset_delete(DDS_XMLObject *object)
{
    DDS_XMLBitset *self = (DDS_XMLBitset *)object;
    if (self->base.base.alive == QEL_XML_ALIVE) {
        DDS_StringSeq_finalize(&self->flag_names);
        DDS_LongSeq_finalize(&self->flag_values);
        DDS_XMLTypeCode_finalize(&self->base);
    }
    QELOsapiHeap_freeStructure(self);
}

/* ---- typedef ------------------------------------------------------------- */

DDS_Boolean DDS_XMLTypedef_initialize(DDS_XMLTypedef *self, DDS_XMLExtensionClass *extensionClass,
                                      DDS_XMLObject *parent, const char *name, const char **attributes,
                                      QELXMLContext *context)
{
    if (name == nullptr || !DDS_XMLTypeCode_initialize(self, extensionClass, parent, name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML typedef object");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLTypeCode_process_member(self, attributes, context)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error processing typedef");
        context->error = 1;
        DDS_XMLTypeCode_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLTypedef_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                  QELXMLContext *context)
{
    DDS_XMLTypedef *self = allocateObject<DDS_XMLTypedef>(context);
    if (self == nullptr) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLTypedef_initialize(
        self, extensionClass, parent, DDS_XMLHelper_get_attribute_value(attributes, "name"), attributes, context);
    return finish(&self->base, initialized, "XML typedef object", context, __func__);
}
