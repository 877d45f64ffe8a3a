/* <member> of struct, valuetype and sparse_valuetype: one typed slot added to the owner's TypeCode. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cdr/Md5.h"
#include "cdr/TypeCode.h"
#include "dds/infrastructure/String.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

struct PrimitiveName {
    const char *name;
    DDS_TypeCode *type;
};

const PrimitiveName PRIMITIVES[] = {
    {"boolean", &DDS_g_tc_boolean},
    {"octet", &DDS_g_tc_octet},
    {"byte", &DDS_g_tc_octet},
    {"int8", &DDS_g_tc_octet},
    {"uint8", &DDS_g_tc_octet},
    {"char", &DDS_g_tc_char},
    {"char8", &DDS_g_tc_char},
    {"short", &DDS_g_tc_short},
    {"int16", &DDS_g_tc_short},
    {"unsignedShort", &DDS_g_tc_ushort},
    {"uint16", &DDS_g_tc_ushort},
    {"wchar", &DDS_g_tc_wchar},
    {"char16", &DDS_g_tc_wchar},
    {"char32", &DDS_g_tc_wchar},
    {"long", &DDS_g_tc_long},
    {"int32", &DDS_g_tc_long},
    {"unsignedLong", &DDS_g_tc_ulong},
    {"uint32", &DDS_g_tc_ulong},
    {"float", &DDS_g_tc_float},
    {"float32", &DDS_g_tc_float},
    {"double", &DDS_g_tc_double},
    {"float64", &DDS_g_tc_double},
    {"longLong", &DDS_g_tc_longlong},
    {"int64", &DDS_g_tc_longlong},
    {"unsignedLongLong", &DDS_g_tc_ulonglong},
    {"uint64", &DDS_g_tc_ulonglong},
    {"longDouble", &DDS_g_tc_longdouble},
    {"float128", &DDS_g_tc_longdouble},
};

const char *const BIT_FIELD_TYPES[] = {"octet", "char", "wchar", "short", "unsignedShort", "long", "unsignedLong"};

DDS_TypeCode *primitiveOf(const char *name)
{
    for (const PrimitiveName &entry : PRIMITIVES) {
        if (strcmp(entry.name, name) == 0) {
            return entry.type;
        }
    }
    return nullptr;
}

DDS_Boolean isBitFieldType(const char *name)
{
    for (const char *candidate : BIT_FIELD_TYPES) {
        if (strcmp(candidate, name) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

/* The integer syntax of attribute values; false after "integer expected" (error flag left set by the helper). */
DDS_Boolean readInteger(DDS_Long *value, const char *text, QELXMLContext *context)
{
    int32_t errorBefore = context->error;
    context->error = 0;
    DDS_XMLHelper_str_to_int(value, text, context);
    DDS_Boolean ok = context->error == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    context->error |= errorBefore;
    return ok;
}

DDS_Boolean parseError(QELXMLContext *context, const char *message)
{
    DDS_XMLTypeCode_logParseError(context, message);
    return DDS_BOOLEAN_FALSE;
}

/*
 * Adding a member copies its type whole, so types that each use the previous
 * one twice double at every step. A type may not hold more than this many
 * records and members in its members' copies.
 */
const int64_t kExpandedSizeMax = 262144;

/* Records and members a copy of tc holds, counted until the count passes limit. */
int64_t copySize(const DDS_TypeCode *tc, int64_t limit, int depth)
{
    if (tc == nullptr || DDS_TypeCode_is_static(tc)) {
        return 0;
    }
    if (depth > QEL_CDR_TYPECODE_MAX_DEPTH || QELCdrTypeCode_isSerialized(tc)) {
        return 1;
    }
    int64_t size = 1 + copySize(tc->contentType, limit, depth + 1);
    for (uint32_t i = 0; i < tc->memberCount && size <= limit; ++i) {
        const DDS_TypeCode_Member *member = &tc->members[i];
        size += 1 + copySize(member->type, limit - size, depth + 1);
        for (uint16_t k = 0; member->representations != nullptr && k < member->representationCount; ++k) {
            if (member->representations[k].type != member->type) {
                size += copySize(member->representations[k].type, limit - size, depth + 1);
            }
        }
    }
    return size;
}

/* A bound expression: 0 with *bound, or a result 3 left to the symbol, or false after the message. */
DDS_Boolean evaluateBound(DDS_XMLTypeCode *owner, const char *text, DDS_Long boundKind, DDS_Long memberIndex,
                          DDS_UnsignedLong *bound, DDS_Long defaultBound, QELXMLContext *context)
{
    int64_t value = 0;
    int result = DDS_XMLTypeCode_evaluate_integer(owner, &value, text, DDS_BOOLEAN_FALSE,
                                                  DDS_XMLContext_get_current_line_number(context));
    if (result == 3) {
        DDS_XMLSymbol *symbol =
            DDS_XMLTypeCode_addSymbol(DDS_XML_SYMBOL_EXPRESSION, &owner->base, text, nullptr, nullptr, context);
        if (symbol == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "symbol");
            return DDS_BOOLEAN_FALSE;
        }
        symbol->boundKind = boundKind;
        symbol->memberIndex = memberIndex;
        *bound = 1;
        return DDS_BOOLEAN_TRUE;
    }
    if (result != 0) {
        return parseError(context, "error evaluating expression");
    }
    int32_t low = (int32_t)(uint32_t)(uint64_t)value;
    *bound = low < 0 ? (DDS_UnsignedLong)defaultBound : (DDS_UnsignedLong)low;
    return DDS_BOOLEAN_TRUE;
}

/* What one member made that the owner keeps copies of. */
struct MemberParts {
    DDS_TypeCode *stringType;
    DDS_TypeCode *sequenceType;
    DDS_TypeCode *arrayType;
    DDS_UnsignedLongSeq dimensions;
};

void releaseParts(DDS_TypeCodeFactory *factory, MemberParts *parts)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *made[] = {parts->arrayType, parts->sequenceType, parts->stringType};
    for (DDS_TypeCode *tc : made) {
        if (tc != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, &error);
        }
    }
    DDS_UnsignedLongSeq_finalize(&parts->dimensions);
}

} // namespace

DDS_Boolean DDS_XMLTypeCode_addExpandedSize(DDS_XMLTypeCode *self, const DDS_TypeCode *type, int line)
{
    const int64_t room = kExpandedSizeMax - self->expanded_size;
    const int64_t size = 1 + copySize(type, room, 0);
    if (size > room) {
        char typeName[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
        const char *named = DDS_XMLTypeCode_get_type_name(self, typeName, sizeof(typeName));
        const std::string message = std::string("type '") + (named != nullptr ? named : "") +
                                    "' expands to more than 262144 TypeCode records and members";
        DDS_XMLTypeCode_logParseErrorAtLine(line, message.c_str());
        return DDS_BOOLEAN_FALSE;
    }
    self->expanded_size += size;
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_XMLTypeCode_get_member_hash_id(const char *text)
{
    unsigned char digest[16];
    QELCdrMD5_digest(digest, text, (int32_t)strlen(text));
    uint32_t value =
        (uint32_t)digest[0] | ((uint32_t)digest[1] << 8) | ((uint32_t)digest[2] << 16) | ((uint32_t)digest[3] << 24);
    return (DDS_Long)(value & 0x0FFFFFFFu);
}

DDS_Boolean DDS_XMLTypeCode_getAnnotationParameterValue(const char **attributes, const char *name,
                                                        DDS_XMLTypeCode *self, QELXMLContext *context,
                                                        QELCdrTypeCodeAnnotations *annotations, DDS_TypeCode *valueType,
                                                        DDS_Boolean defaultAllowed)
{
    const char *text = DDS_XMLHelper_get_attribute_value(attributes, name);
    if (text == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    QELCdrTypeCodeAnnotationValue *slot = &annotations->defaultValue;
    if (strcmp(name, "default") == 0) {
        if (!DDS_TypeCode_supports_default(valueType)) {
            return parseError(context, "default annotation is not supported for this type");
        }
        if (!defaultAllowed) {
            return parseError(context, "default annotation is not supported for optional members");
        }
    } else {
        if (!DDS_TypeCode_supports_min_max(valueType)) {
            return parseError(context, "min/max annotation is not supported for this type");
        }
        slot = strcmp(name, "min") == 0 ? &annotations->minimumValue : &annotations->maximumValue;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(valueType, &error);
    if (error != DDS_TC_ERROR_NONE) {
        return parseError(context, "error getting typecode kind");
    }
    DDS_ExpressionValue value;
    memset(&value, 0, sizeof(value));
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        value.value.stringValue = text;
    } else {
        if (!DDS_ExpressionValue_set_kind(&value, kind)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (kind == DDS_TK_ENUM) {
            DDS_Long ordinal = 0;
            if (!DDS_TypeCode_find_enumerator_ordinal(valueType, &ordinal, text)) {
                return parseError(context, "unknown enumerator name");
            }
            value.value.longLongValue = ordinal;
        } else if (DDS_XMLTypeCode_evaluate_expression(self, &value, text, DDS_BOOLEAN_FALSE,
                                                       DDS_XMLContext_get_current_line_number(context)) != 0) {
            return parseError(context, "error evaluating annotation expression");
        }
    }
    QELCdrTypeCodeAnnotationValue_finalize(slot);
    slot->kind = kind;
    if (!DDS_ExpressionValue_copy_to_typed_value(&value, slot)) {
        slot->kind = 0;
        return parseError(context, "error setting default string");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLTypeCode_getAnnotationParameterValues(DDS_TypeCode *valueType,
                                                         QELCdrTypeCodeAnnotations *annotations, DDS_XMLTypeCode *self,
                                                         const char **attributes, QELXMLContext *context,
                                                         DDS_Boolean defaultAllowed)
{
    static const char *const NAMES[] = {"default", "min", "max"};
    static const char *const FAILURES[] = {"error getting default annotation value",
                                           "error getting min annotation value", "error getting max annotation value"};
    for (int i = 0; i < 3; ++i) {
        if (!DDS_XMLTypeCode_getAnnotationParameterValue(attributes, NAMES[i], self, context, annotations, valueType,
                                                         defaultAllowed)) {
            return parseError(context, FAILURES[i]);
        }
    }
    if (!QELCdrTypeCodeAnnotations_isConsistent(annotations, defaultAllowed)) {
        return parseError(context, "annotation values are inconsistent. You must have min <= default <= max. If "
                                   "min or max is specified and min > 0 or max < 0, you must specify the default. ");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLTypeCode_get_key_attribute(const char **attributes, QELXMLContext *context)
{
    DDS_Boolean key = DDS_BOOLEAN_FALSE;
    DDS_Boolean present = DDS_BOOLEAN_FALSE;
    DDS_XMLTypeCode_readBoolean(&key, &present, attributes, "key", context);
    return present ? key : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLTypeCode_get_optional_attribute(QELXMLContext *context, DDS_XMLTypeCode *owner,
                                                   const char **attributes)
{
    DDS_Boolean optional = DDS_BOOLEAN_FALSE;
    DDS_Boolean required = DDS_BOOLEAN_FALSE;
    DDS_Boolean hasOptional = DDS_BOOLEAN_FALSE;
    DDS_Boolean hasRequired = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLTypeCode_readBoolean(&optional, &hasOptional, attributes, "optional", context) ||
        !DDS_XMLTypeCode_readBoolean(&required, &hasRequired, attributes, "required", context)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (hasOptional && hasRequired && (optional != 0) == (required != 0)) {
        DDS_XMLTypeCode_logParseError(context, "inconsistent values for attributes 'required' and 'optional'");
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    if (hasRequired) {
        optional = required ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    }
    DDS_Boolean key = DDS_XMLTypeCode_get_key_attribute(attributes, context);
    if (context->error) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *tag = QELXMLObject_getTagName(&owner->base);
    DDS_Boolean sparseOrUnion = tag != nullptr && (strcmp(tag, "sparse_valuetype") == 0 || strcmp(tag, "union") == 0);
    if (!hasOptional && !hasRequired) {
        optional = sparseOrUnion && !key ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (key && optional) {
        DDS_XMLTypeCode_logParseError(context, "keyed members can't be optional");
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    if (tag != nullptr && strcmp(tag, "union") == 0 && !optional) {
        DDS_XMLTypeCode_logParseError(context, "members in unions are always optional");
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    return optional;
}

DDS_Boolean DDS_XMLTypeCode_get_array_dimensions_from_str(DDS_XMLTypeCode *self, DDS_UnsignedLongSeq *dimensions,
                                                          const char *text, DDS_Long memberIndex,
                                                          QELXMLContext *context)
{
    size_t length = strlen(text);
    char *copy = nullptr;
    QELOsapiHeap_allocateString(&copy, (uint32_t)length);
    if (copy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        return DDS_BOOLEAN_FALSE;
    }
    /* White space anywhere is dropped, inside a token too. */
    size_t kept = 0;
    DDS_Long commas = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' ||
            text[i] == '\f') {
            continue;
        }
        commas += text[i] == ',' ? 1 : 0;
        copy[kept++] = text[i];
    }
    copy[kept] = '\0';
    DDS_Boolean ok = DDS_BOOLEAN_TRUE;
    if (!DDS_UnsignedLongSeq_set_maximum(dimensions, commas + 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error settting maximum number of dimensions");
        ok = DDS_BOOLEAN_FALSE;
    }
    char *token = copy;
    while (ok && *token != '\0') {
        char *comma = strchr(token, ',');
        if (comma != nullptr) {
            *comma = '\0';
        }
        DDS_Long index = DDS_UnsignedLongSeq_get_length(dimensions);
        uint64_t value = 0;
        DDS_UnsignedLong dimension = 0;
        int result = DDS_XMLTypeCode_evaluate_unsigned(self, &value, token, DDS_BOOLEAN_FALSE,
                                                       DDS_XMLContext_get_current_line_number(context));
        if (result == 0) {
            dimension = (DDS_UnsignedLong)value;
        } else if (result == 3) {
            DDS_XMLSymbol *symbol =
                DDS_XMLTypeCode_addSymbol(DDS_XML_SYMBOL_EXPRESSION, &self->base, token, nullptr, nullptr, context);
            if (symbol == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "symbol");
                ok = DDS_BOOLEAN_FALSE;
                break;
            }
            symbol->boundKind = DDS_XML_BOUND_DIMENSION;
            symbol->memberIndex = memberIndex;
            symbol->dimensionIndex = index;
            dimension = 1;
        } else {
            DDS_XMLTypeCode_logParseError(context, "error evaluating expression");
            ok = DDS_BOOLEAN_FALSE;
            break;
        }
        if (!DDS_UnsignedLongSeq_ensure_length(dimensions, index + 1, commas + 1)) {
            ok = DDS_BOOLEAN_FALSE;
            break;
        }
        *DDS_UnsignedLongSeq_get_reference(dimensions, index) = dimension;
        if (comma == nullptr) {
            break;
        }
        token = comma + 1;
    }
    if (ok && DDS_UnsignedLongSeq_get_length(dimensions) == 0) {
        DDS_XMLTypeCode_logParseError(context, "at least one dimension is required");
        ok = DDS_BOOLEAN_FALSE;
    }
    QELOsapiHeap_freeString(copy);
    return ok;
}

DDS_Boolean DDS_XMLTypeCode_validateMemberTypeSymbol(DDS_XMLSymbol *symbol)
{
    if (DDS_XMLTypeCode_is_type_object(symbol->found)) {
        return DDS_BOOLEAN_TRUE;
    }
    char message[512];
    if (snprintf(message, sizeof(message),
                 "type '%s' is not a struct, enum, bitset, typedef, valuetype, sparse_valuetype or union",
                 symbol->name) >= (int)sizeof(message)) {
        snprintf(message, sizeof(message),
                 "type is not a struct, enum, bitset, typedef, valuetype, sparse_valuetype or union");
    }
    DDS_XMLTypeCode_logParseErrorAtLine(symbol->line, message);
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLTypeCode_process_member(DDS_XMLTypeCode *self, const char **attributes, QELXMLContext *context)
{
    const char *ownerTag = QELXMLObject_getTagName(&self->base);
    if (ownerTag == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean sparse = strcmp(ownerTag, "sparse_valuetype") == 0;
    DDS_Boolean isTypedef = strcmp(ownerTag, "typedef") == 0;
    DDS_Boolean isUnion = strcmp(ownerTag, "union") == 0;
    int line = DDS_XMLContext_get_current_line_number(context);

    /* 1. name, bit field, type */
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    const char *bitFieldText = DDS_XMLHelper_get_attribute_value(attributes, "bitField");
    if (name == nullptr) {
        if (bitFieldText == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, line, "name");
            return DDS_BOOLEAN_FALSE;
        }
        name = "";
    }
    const char *typeName = DDS_XMLHelper_get_attribute_value(attributes, "type");
    if (typeName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, line, "type");
        return DDS_BOOLEAN_FALSE;
    }

    /* 2. key and optional */
    DDS_Boolean key = DDS_XMLTypeCode_get_key_attribute(attributes, context);
    if (context->error) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean optional = DDS_XMLTypeCode_get_optional_attribute(context, self, attributes);
    if (context->error) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Octet flags =
        key ? DDS_TYPECODE_KEY_MEMBER : (optional ? DDS_TYPECODE_OPTIONAL_MEMBER : DDS_TYPECODE_REQUIRED_MEMBER);

    /* 3. mustUnderstand */
    DDS_Boolean mustUnderstand = DDS_BOOLEAN_FALSE;
    DDS_Boolean present = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLTypeCode_readBoolean(&mustUnderstand, &present, attributes, "mustUnderstand", context)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (present && mustUnderstand) {
        return parseError(context, "Attribute 'mustUnderstand' cannot be 'True'");
    }

    /* 4. member id */
    const char *idText = DDS_XMLHelper_get_attribute_value(attributes, "id");
    const char *hashidText = DDS_XMLHelper_get_attribute_value(attributes, "hashid");
    DDS_Long autoid = (sparse || isTypedef) ? DDS_XML_AUTOID_SEQUENTIAL : self->autoid_kind;
    DDS_Long id = 0;
    if (idText != nullptr && hashidText != nullptr) {
        return parseError(context, "Attributes 'id' or 'hashid' cannot be set simultaneously");
    }
    if (idText == nullptr && hashidText == nullptr && autoid == DDS_XML_AUTOID_SEQUENTIAL) {
        if (sparse) {
            return parseError(context, "Attributes 'id' or 'hashid' are required");
        }
        id = isTypedef ? 0x0FFFFFFF : self->last_member_id + 1;
    } else {
        if (isTypedef) {
            return parseError(context,
                              "id attribute is only applicable to sparse_valuetype, valuetype, struct, and union");
        }
        if (idText != nullptr) {
            if (!readInteger(&id, idText, context)) {
                return DDS_BOOLEAN_FALSE;
            }
        } else {
            id = DDS_XMLTypeCode_get_member_hash_id(hashidText != nullptr && hashidText[0] != '\0' ? hashidText : name);
        }
        if (sparse) {
            if (id >= 0xFFF0) {
                return parseError(context, "id attribute must be in the interval [0,0xFFF0]");
            }
        } else if ((DDS_UnsignedLong)id > DDS_TC_MAX_MEMBER_ID) {
            char message[64];
            snprintf(message, sizeof(message), "id attribute must be in the interval [0,%d]", DDS_TC_MAX_MEMBER_ID);
            return parseError(context, message);
        }
    }

    /* 5. member index */
    DDS_Long memberIndex = -1;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (!isTypedef) {
        DDS_UnsignedLong count = DDS_TypeCode_member_count(self->type_code, &error);
        if (error != DDS_TC_ERROR_NONE) {
            return parseError(context, "error getting member index");
        }
        memberIndex = (DDS_Long)count;
        if (!DDS_XMLTypeCode_reserveMemberHasId(self, memberIndex)) {
            return DDS_BOOLEAN_FALSE;
        }
        self->member_has_id[memberIndex] = idText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        self->member_id_hashed[memberIndex] = hashidText != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }

    MemberParts parts = {};
    DDS_UnsignedLongSeq_initialize(&parts.dimensions);
    const DDS_XMLTypeBoundDefaults *defaults = DDS_XMLTypeCode_getBoundDefaults(&self->base);
    DDS_Long defaultString = defaults != nullptr ? defaults->default_string_max_length : 0x7FFFFFFF;
    DDS_Long defaultSequence = defaults != nullptr ? defaults->default_sequence_max_length : 0x7FFFFFFF;
    DDS_Boolean ok = DDS_BOOLEAN_FALSE;
    DDS_TypeCode *type = nullptr;
    DDS_TypeCode *memberType = nullptr;
    DDS_TypeCode *valueType = nullptr;
    DDS_Long bits = -1;
    DDS_Short visibility = 1;
    DDS_Boolean isPointer = DDS_BOOLEAN_FALSE;
    DDS_XMLObject *foundComplete = nullptr;
    const char *arrayText = DDS_XMLHelper_get_attribute_value(attributes, "arrayDimensions");
    const char *sequenceText = DDS_XMLHelper_get_attribute_value(attributes, "sequenceMaxLength");
    DDS_UnsignedLong sequenceBound = 0;
    QELCdrTypeCodeAnnotations *annotations = nullptr;

    do {
        /* 6. array dimensions */
        if (arrayText != nullptr &&
            !DDS_XMLTypeCode_get_array_dimensions_from_str(self, &parts.dimensions, arrayText, memberIndex, context)) {
            parseError(context, "error processing array dimensions");
            break;
        }
        /* 7. sequence bound */
        if (sequenceText != nullptr && !evaluateBound(self, sequenceText, DDS_XML_BOUND_SEQUENCE, memberIndex,
                                                      &sequenceBound, defaultSequence, context)) {
            break;
        }
        /* 8. bit field */
        if (bitFieldText != nullptr) {
            DDS_Long count = 0;
            if (!readInteger(&count, bitFieldText, context)) {
                break;
            }
            bits = count;
        }
        /* 9. type */
        if (strcmp(typeName, "nonBasic") == 0) {
            const char *nonBasic = DDS_XMLHelper_get_attribute_value(attributes, "nonBasicTypeName");
            if (nonBasic == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, line, "nonBasicTypeName");
                break;
            }
            DDS_XMLObject *found = DDS_XMLObject_lookup(&self->base, nonBasic);
            if (found != nullptr && !DDS_XMLTypeCode_is_type_object(found)) {
                DDS_XMLSymbol probe = {};
                probe.name = (char *)nonBasic;
                probe.line = line;
                probe.found = found;
                DDS_XMLTypeCode_validateMemberTypeSymbol(&probe);
                break;
            }
            if (found == nullptr || DDS_XMLTypeCode_has_unresolved_symbols((DDS_XMLTypeCode *)found)) {
                DDS_XMLSymbol *symbol = DDS_XMLTypeCode_addSymbol(DDS_XML_SYMBOL_MEMBER_TYPE, &self->base, nonBasic,
                                                                  DDS_XMLTypeCode_validateMemberTypeSymbol,
                                                                  DDS_XMLTypeCode_reportNotFoundTypeSymbol, context);
                if (symbol == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "symbol");
                    break;
                }
                symbol->memberIndex = memberIndex;
                type = DDS_TypeCode_unresolved_type();
            } else {
                type = ((DDS_XMLTypeCode *)found)->type_code;
                foundComplete = found;
            }
            if (bitFieldText != nullptr) {
                parseError(context, "bit fields are not allowed with this member type");
                break;
            }
        } else if (bitFieldText != nullptr && !isBitFieldType(typeName)) {
            parseError(context, "bit fields are not allowed with this member type");
            break;
        } else if (strcmp(typeName, "string") == 0 || strcmp(typeName, "wstring") == 0) {
            const char *boundText = DDS_XMLHelper_get_attribute_value(attributes, "stringMaxLength");
            DDS_UnsignedLong bound = (DDS_UnsignedLong)defaultString;
            if (boundText != nullptr &&
                !evaluateBound(self, boundText, DDS_XML_BOUND_STRING, memberIndex, &bound, defaultString, context)) {
                break;
            }
            parts.stringType = strcmp(typeName, "string") == 0
                                   ? DDS_TypeCodeFactory_create_string_tc(self->factory, bound, &error)
                                   : DDS_TypeCodeFactory_create_wstring_tc(self->factory, bound, &error);
            if (parts.stringType == nullptr) {
                parseError(context, "error creating string typecode");
                break;
            }
            type = parts.stringType;
        } else {
            type = primitiveOf(typeName);
        }
        if (type == nullptr) {
            parseError(context, "error adding member to type");
            break;
        }
        /* 10. the last automatic id */
        if (!isTypedef && hashidText == nullptr) {
            self->last_member_id = id;
        } else if (isTypedef && foundComplete != nullptr) {
            self->last_member_id = ((DDS_XMLTypeCode *)foundComplete)->last_member_id;
        }
        /* 11. the member's TypeCode */
        memberType = type;
        if (sequenceText != nullptr) {
            parts.sequenceType = DDS_TypeCodeFactory_create_sequence_tc(self->factory, sequenceBound, type, &error);
            if (parts.sequenceType == nullptr) {
                parseError(context, "error creating sequence typecode");
                break;
            }
            memberType = parts.sequenceType;
        }
        if (arrayText != nullptr) {
            parts.arrayType = DDS_TypeCodeFactory_create_array_tc(self->factory, &parts.dimensions, memberType, &error);
            if (parts.arrayType == nullptr) {
                parseError(context, "error creating array typecode");
                break;
            }
            memberType = parts.arrayType;
        }
        if (sequenceText == nullptr && arrayText == nullptr) {
            valueType = type;
            while (valueType != nullptr && DDS_TypeCode_kind(valueType, &error) == DDS_TK_ALIAS) {
                valueType = DDS_TypeCode_content_type(valueType, &error);
                if (error != DDS_TC_ERROR_NONE) {
                    valueType = nullptr;
                }
            }
            if (error != DDS_TC_ERROR_NONE || valueType == nullptr) {
                parseError(context, "error getting content type of basic member typecode");
                break;
            }
        }
        /* 12. visibility and pointer */
        const char *visibilityText = DDS_XMLHelper_get_attribute_value(attributes, "visibility");
        if (visibilityText != nullptr) {
            if (strcmp(visibilityText, "public") == 0) {
                visibility = 1;
            } else if (strcmp(visibilityText, "private") == 0) {
                visibility = 0;
            } else {
                parseError(context, "visibility value not valid (expected 'private' or 'public')");
                break;
            }
        }
        DDS_Boolean external = DDS_BOOLEAN_FALSE;
        if (!DDS_XMLTypeCode_readBoolean(&external, &present, attributes, "external", context)) {
            break;
        }
        if (present) {
            isPointer = external;
        } else if (!DDS_XMLTypeCode_readBoolean(&isPointer, &present, attributes, "pointer", context)) {
            break;
        }
        /* 13. add */
        if (isTypedef) {
            char typeNameBuffer[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
            if (DDS_XMLTypeCode_get_type_name(self, typeNameBuffer, sizeof(typeNameBuffer)) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML alias object");
                break;
            }
            self->type_code =
                DDS_TypeCodeFactory_create_alias_tc(self->factory, typeNameBuffer, memberType, isPointer, &error);
            if (self->type_code == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "typedef typecode");
                break;
            }
            annotations = DDS_TypeCode_get_annotations(self->type_code, &error);
            if (error != DDS_TC_ERROR_NONE) {
                annotations = nullptr;
            }
        } else {
            if (!DDS_XMLTypeCode_addExpandedSize(self, memberType, line)) {
                break;
            }
            DDS_Long added =
                DDS_TypeCode_add_member_with_setI(self->type_code, &self->member_set, name, isUnion ? 0x7FFFFFFF : id,
                                                  memberType, flags, visibility, isPointer, -1, &error);
            if (added < 0 || error != DDS_TC_ERROR_NONE) {
                parseError(context, "error adding member to type");
                break;
            }
            if (isUnion) {
                self->type_code->members[added].id = id;
            }
            if (bits >= 0) {
                self->type_code->members[added].bits = (int16_t)bits;
            }
            annotations = DDS_TypeCode_get_member_annotations(self->type_code, (DDS_UnsignedLong)added, &error);
            if (error != DDS_TC_ERROR_NONE) {
                parseError(context, "error getting annotations");
                break;
            }
        }
        /* 14. default, min, max */
        if (annotations != nullptr && valueType != nullptr &&
            !DDS_XMLTypeCode_getAnnotationParameterValues(valueType, annotations, self, attributes, context,
                                                          optional ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE)) {
            parseError(context, "error getting annotation parameter values");
            break;
        }
        ok = DDS_BOOLEAN_TRUE;
    } while (false);

    releaseParts(self->factory, &parts);
    return ok;
}
