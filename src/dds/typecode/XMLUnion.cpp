/* <union>: a discriminator element, then cases whose labels go to the member that follows them. */

#include <stdio.h>
#include <string.h>

#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

/* Heap blocks of union labels are named for the CDR type they hold. */
typedef int32_t QELCdrLong;

struct DiscriminatorName {
    const char *name;
    DDS_TypeCode *type;
};

const DiscriminatorName DISCRIMINATORS[] = {
    {"boolean", &DDS_g_tc_boolean},  {"char", &DDS_g_tc_char},
    {"char8", &DDS_g_tc_char},       {"int8", &DDS_g_tc_octet},
    {"uint8", &DDS_g_tc_octet},      {"short", &DDS_g_tc_short},
    {"int16", &DDS_g_tc_short},      {"unsignedShort", &DDS_g_tc_ushort},
    {"uint16", &DDS_g_tc_ushort},    {"long", &DDS_g_tc_long},
    {"int32", &DDS_g_tc_long},       {"unsignedLong", &DDS_g_tc_ulong},
    {"uint32", &DDS_g_tc_ulong},     {"longLong", &DDS_g_tc_longlong},
    {"int64", &DDS_g_tc_longlong},   {"unsignedLongLong", &DDS_g_tc_ulonglong},
    {"uint64", &DDS_g_tc_ulonglong},
};

void lineError(QELXMLContext *context, const char *message)
{
    DDS_XMLTypeCode_logParseError(context, message);
    context->error = 1;
}

void requiredAttribute(QELXMLContext *context, const char *name)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, DDS_XMLContext_get_current_line_number(context),
            name);
    context->error = 1;
}

void releaseLabels(DDS_XMLUnion *self)
{
    DDS_LongSeq_finalize(&self->pending_labels);
    DDS_LongSeq_initialize(&self->pending_labels);
}

DDS_ExtensibilityKind extensibilityOf(DDS_UnsignedLong flags)
{
    if (flags & DDS_XML_ANNOTATION_FLAG_FINAL) {
        return DDS_FINAL_EXTENSIBILITY;
    }
    if (flags & DDS_XML_ANNOTATION_FLAG_MUTABLE) {
        return DDS_MUTABLE_EXTENSIBILITY;
    }
    return DDS_EXTENSIBLE_EXTENSIBILITY;
}

void onDiscriminator(DDS_XMLUnion *self, const char **attributes, QELXMLContext *context)
{
    if (self->base.type_code != nullptr) {
        lineError(context, "discriminator already defined");
        return;
    }
    const char *typeName = DDS_XMLHelper_get_attribute_value(attributes, "type");
    if (typeName == nullptr) {
        requiredAttribute(context, "type");
        return;
    }
    DDS_TypeCode *discriminator = nullptr;
    if (strcmp(typeName, "nonBasic") == 0) {
        const char *nonBasic = DDS_XMLHelper_get_attribute_value(attributes, "nonBasicTypeName");
        if (nonBasic == nullptr) {
            requiredAttribute(context, "nonBasicTypeName");
            return;
        }
        DDS_XMLObject *found = DDS_XMLObject_lookup(&self->base.base, nonBasic);
        if (found == nullptr || (DDS_XMLTypeCode_is_type_object(found) &&
                                 DDS_XMLTypeCode_has_unresolved_symbols((DDS_XMLTypeCode *)found))) {
            if (DDS_XMLTypeCode_addSymbol(DDS_XML_SYMBOL_KIND_DISCRIMINATOR_TYPE, &self->base.base, nonBasic,
                                          DDS_XMLTypeCode_validateDiscriminatorTypeSymbol,
                                          DDS_XMLTypeCode_reportNotFoundTypeSymbol, context) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "symbol");
                context->error = 1;
                return;
            }
            discriminator = &DDS_g_tc_short;
        } else {
            DDS_XMLSymbol probe = {};
            probe.owner = &self->base.base;
            probe.name = (char *)nonBasic;
            probe.line = DDS_XMLContext_get_current_line_number(context);
            probe.found = found;
            if (!DDS_XMLTypeCode_validateDiscriminatorTypeSymbol(&probe)) {
                context->error = 1;
                return;
            }
            discriminator = ((DDS_XMLTypeCode *)found)->type_code;
        }
    } else {
        for (const DiscriminatorName &entry : DISCRIMINATORS) {
            if (strcmp(entry.name, typeName) == 0) {
                discriminator = entry.type;
                break;
            }
        }
        if (discriminator == nullptr) {
            lineError(context, "discriminator type not valid");
            return;
        }
    }
    char typeNameBuffer[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
    if (DDS_XMLTypeCode_get_type_name(&self->base, typeNameBuffer, sizeof(typeNameBuffer)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML union object");
        context->error = 1;
        return;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    self->base.type_code = DDS_TypeCodeFactory_create_union_tc_ex(self->base.factory, typeNameBuffer,
                                                                  extensibilityOf(self->annotation_flags),
                                                                  discriminator, -1, nullptr, &error);
    if (self->base.type_code == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "union typecode");
        context->error = 1;
        return;
    }
    self->base.type_code->kind |= self->annotation_flags;
    QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_annotations(self->base.type_code, &error);
    if (annotations != nullptr) {
        annotations->allowedDataRepresentationMask = self->allowed_data_representation;
    }
}

void onCaseDiscriminator(DDS_XMLUnion *self, const char **attributes, QELXMLContext *context)
{
    const char *text = DDS_XMLHelper_get_attribute_value(attributes, "value");
    if (text == nullptr) {
        requiredAttribute(context, "value");
        return;
    }
    if (self->base.type_code == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "member index");
        context->error = 1;
        return;
    }
    DDS_Long label = 1;
    if (strcmp(text, "default") == 0) {
        self->base.type_code->defaultIndex = self->member_count;
        label = DDS_XML_UNION_DEFAULT_LABEL;
    } else {
        DDS_ExpressionValue value;
        value.kind = DDS_TK_LONGLONG;
        value.value.longLongValue = 0;
        int result = DDS_XMLTypeCode_evaluate_expression(&self->base, &value, text, DDS_BOOLEAN_FALSE,
                                                         DDS_XMLContext_get_current_line_number(context));
        if (result == 0) {
            label = (DDS_Long)(uint32_t)value.value.unsignedLongLongValue;
        } else if (result == DDS_EXPRESSION_RESULT_NOT_DEFINED) {
            DDS_XMLSymbol *symbol = DDS_XMLTypeCode_addSymbol(DDS_XML_SYMBOL_KIND_EXPRESSION, &self->base.base, text,
                                                              nullptr, nullptr, context);
            if (symbol == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "symbol");
                context->error = 1;
                return;
            }
            symbol->memberIndex = (int32_t)self->base.type_code->memberCount;
            symbol->labelIndex = DDS_LongSeq_get_length(&self->pending_labels);
            label = 1;
        } else {
            lineError(context, "case expression is not valid");
            return;
        }
    }
    DDS_Long length = DDS_LongSeq_get_length(&self->pending_labels);
    if (!DDS_LongSeq_ensure_length(&self->pending_labels, length + 1, length + 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error storing case values");
        context->error = 1;
        return;
    }
    *DDS_LongSeq_get_reference(&self->pending_labels, length) = label;
}

void onMember(DDS_XMLUnion *self, const char **attributes, QELXMLContext *context)
{
    if (self->base.type_code == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "member index");
        context->error = 1;
        return;
    }
    if (DDS_LongSeq_get_length(&self->pending_labels) == 0) {
        lineError(context, "case without caseDiscriminator");
        return;
    }
    if (!DDS_XMLTypeCode_process_member(&self->base, attributes, context)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error processing union member");
        context->error = 1;
        return;
    }
    DDS_TypeCode_Member *member = &self->base.type_code->members[self->member_count];
    DDS_Long count = DDS_LongSeq_get_length(&self->pending_labels);
    member->labelCount = (uint32_t)count;
    if (count < 2) {
        member->label = count == 1 ? DDS_LongSeq_get(&self->pending_labels, 0) : 0;
    } else {
        int32_t *labels = nullptr;
        QELOsapiHeap_allocateArray(&labels, count, QELCdrLong);
        if (labels == nullptr) {
            member->labelCount = 0;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error storing case values");
            context->error = 1;
            return;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            labels[i] = DDS_LongSeq_get(&self->pending_labels, i);
        }
        member->labels = labels;
    }
    releaseLabels(self);
    ++self->member_count;
}

} // namespace

DDS_Boolean DDS_XMLTypeCode_validateDiscriminatorTypeSymbol(DDS_XMLSymbol *symbol)
{
    const char *tag = symbol->found != nullptr ? QELXMLObject_getTagName(symbol->found) : nullptr;
    if (tag != nullptr && (strcmp(tag, "typedef") == 0 || strcmp(tag, "enum") == 0)) {
        return DDS_BOOLEAN_TRUE;
    }
    char message[255];
    int written = snprintf(message, sizeof(message), "type '%s' is not a valid discriminator type", symbol->name);
    DDS_XMLTypeCode_logParseErrorAtLine(
        symbol->line, written >= 0 && (size_t)written < sizeof(message) ? message : "discriminator type is not valid");
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLUnion_initialize(DDS_XMLUnion *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char **attributes, QELXMLContext *context)
{
    memset(self, 0, sizeof(*self));
    DDS_LongSeq_initialize(&self->pending_labels);
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    if (parent != nullptr && QELXMLObject_getTagName(parent) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "parent's tag name");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLModule *module = DDS_XMLTypeCode_enclosingModule(parent);
    self->annotation_flags = DDS_XMLModule_parseAnnotationFlags(module, attributes, context);
    if (context->error) {
        return DDS_BOOLEAN_FALSE;
    }
    if (name == nullptr || !DDS_XMLTypeCode_initialize(&self->base, extensionClass, parent, name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML union object");
        return DDS_BOOLEAN_FALSE;
    }
    self->base.last_member_id = 0;
    DDS_Boolean ok = DDS_XMLTypeCode_readAutoid(&self->base.autoid_kind, attributes, module, context);
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    DDS_Boolean present = DDS_BOOLEAN_FALSE;
    ok = ok && DDS_XMLTypeCode_readBoolean(&value, &present, attributes, "topLevel", context) &&
         DDS_XMLTypeCode_readBoolean(&value, &present, attributes, "nested", context);
    if (ok) {
        self->allowed_data_representation = DDS_XMLModule_parseDataRepresentationMask(
            module, (self->annotation_flags & DDS_XML_ANNOTATION_FLAG_FLAT_DATA) != 0, attributes, context);
        if (self->allowed_data_representation == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "allowed_data_representation");
            ok = DDS_BOOLEAN_FALSE;
        }
    }
    if (!ok) {
        DDS_LongSeq_finalize(&self->pending_labels);
        DDS_XMLTypeCode_finalize(&self->base);
    }
    return ok;
}

DDS_XMLObject *DDS_XMLUnion_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                QELXMLContext *context)
{
    DDS_XMLUnion *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLUnion);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLUnion));
        context->error = 1;
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLUnion_initialize(self, extensionClass, parent, attributes, context);
    if (!initialized) {
        context->error = 1;
    }
    return DDS_XMLObject_finishCreate(&self->base.base, initialized, "XML union object", __func__);
}

void DDS_XMLUnion_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes, QELXMLContext *context)
{
    /* A reopened union keeps what its first definition said. */
    if (object->reopened) {
        return;
    }
    DDS_XMLUnion *self = (DDS_XMLUnion *)object;
    if (strcmp(tag, "discriminator") == 0) {
        onDiscriminator(self, attributes, context);
    } else if (strcmp(tag, "caseDiscriminator") == 0) {
        onCaseDiscriminator(self, attributes, context);
    } else if (strcmp(tag, "member") == 0) {
        onMember(self, attributes, context);
    }
}

void DDS_XMLUnion_delete(DDS_XMLObject *object)
{
    DDS_XMLUnion *self = (DDS_XMLUnion *)object;
    if (self->base.base.alive == QEL_XML_ALIVE) {
        DDS_LongSeq_finalize(&self->pending_labels);
        DDS_XMLTypeCode_finalize(&self->base);
    }
    QELOsapiHeap_freeStructure(self);
}
