/* Writing type elements back as XML, rebuilt from each element's TypeCode and fields. */

#include <stdio.h>
#include <string.h>

#include <string>

#include "cdr/TypeCode.h"
#include "dds/qos/SaveContext.h"
#include "dds/typecode/XMLTypeCodeParserI.h"

namespace {

const char *const REPRESENTATION_TEXTS[] = {"",      "xcdr",       "xml",       "xcdr|xml",
                                            "xcdr2", "xcdr|xcdr2", "xml|xcdr2", "xcdr|xml|xcdr2"};

/* Attribute values may hold any character a document can carry: escaped, the output stays well-formed. */
std::string escaped(const char *text)
{
    std::string out;
    for (const char *c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        switch (*c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += *c;
        }
    }
    return out;
}

bool skipped(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    return context == nullptr || context->error || object == nullptr || object->included;
}

void openLine(QELXMLSaveContext *context)
{
    QELXMLSaveContext_indent(context);
}

void saveAggregate(DDS_XMLObject *object, QELXMLSaveContext *context, const char *tag)
{
    if (skipped(object, context)) {
        return;
    }
    DDS_XMLTypeCode *self = (DDS_XMLTypeCode *)object;
    openLine(context);
    DDS_XMLTypeCode_save_start_tag(self, context, tag, QELXMLObject_getName(object));
    ++context->level;
    DDS_XMLTypeCode_save_members(self, context);
    --context->level;
    openLine(context);
    DDS_XMLHelper_save_printf(context, "</%s>\n", tag);
}

/* The value of a member type's default, minimum or maximum, in the print format of its kind. */
void saveAnnotationValue(QELXMLSaveContext *context, const char *attribute, const QELCdrTypeCodeAnnotationValue *value,
                         const DDS_TypeCode *type)
{
    if (value->kind == 0) {
        return;
    }
    if (value->kind == DDS_TK_ENUM) {
        /* An enumeration's value reads back only as the name of its enumerator. */
        DDS_TCError error = DDS_TC_ERROR_NONE;
        DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &error);
        for (DDS_UnsignedLong i = 0; i < count && error == DDS_TC_ERROR_NONE; ++i) {
            if (DDS_TypeCode_member_ordinal(type, i, &error) == (DDS_Long)value->value.unsignedLongValue &&
                error == DDS_TC_ERROR_NONE) {
                DDS_XMLHelper_save_printf(context, " %s=\"%s\"", attribute,
                                          escaped(DDS_TypeCode_member_name(type, i, &error)).c_str());
                return;
            }
        }
    }
    if (value->kind == DDS_TK_STRING || value->kind == DDS_TK_WSTRING) {
        std::string narrow;
        if (value->kind == DDS_TK_STRING) {
            narrow = value->value.stringValue != nullptr ? value->value.stringValue : "";
        } else {
            /*
             * Wide text is written as the bytes it was read from: the reader
             * widens each byte of the document's text on its own, as a signed
             * char (0x80 to 0xFF become 0xFF80 to 0xFFFF).
             */
            for (const char16_t *c = value->value.wideStringValue; c != nullptr && *c != 0; ++c) {
                narrow += *c < 0x80 || *c >= 0xFF80 ? (char)*c : '?';
            }
        }
        DDS_XMLHelper_save_printf(context, " %s=\"%s\"", attribute, escaped(narrow.c_str()).c_str());
        return;
    }
    if (value->kind == DDS_TK_CHAR) {
        /* The character code: a character itself may be no XML character at all, and reads back as a name. */
        DDS_XMLHelper_save_printf(context, " %s=\"%d\"", attribute, (int)(int8_t)value->value.octetValue);
        return;
    }
    if (value->kind == DDS_TK_FLOAT || value->kind == DDS_TK_DOUBLE) {
        /*
         * Six decimals, or more until the text reads back as the same number
         * (the reader takes no exponent): 1e-7 must not come back as 0.
         */
        const bool single = value->kind == DDS_TK_FLOAT;
        const double number = single ? (double)value->value.floatValue : value->value.doubleValue;
        char text[DDS_EXPRESSION_TOKEN_MAX_LENGTH + 1];
        for (int precision = 6;; ++precision) {
            int written = snprintf(text, sizeof(text), "%.*f", precision, number);
            double back = 0.0;
            /* A NaN never reads back equal, and its text does not grow with the precision. */
            if (written < 0 || (size_t)written >= sizeof(text) || number != number) {
                snprintf(text, sizeof(text), "%f", number);
                break;
            }
            if (sscanf(text, "%lf", &back) == 1 && (single ? (float)back == value->value.floatValue : back == number)) {
                break;
            }
        }
        DDS_XMLHelper_save_printf(context, " %s=\"%s\"", attribute, text);
        return;
    }
    const char *conversion = DDS_XMLHelper_get_print_format_for_kind(value->kind);
    char format[64];
    if (conversion == nullptr) {
        return;
    }
    int written = snprintf(format, sizeof(format), " %s=\"%s\"", attribute, conversion);
    if (written < 0 || (size_t)written >= sizeof(format)) {
        return;
    }
    DDS_XMLHelperKindValue typed;
    memset(&typed, 0, sizeof(typed));
    typed.kind = value->kind;
    switch (value->kind) {
    case DDS_TK_SHORT:
        typed.value.short_value = value->value.shortValue;
        break;
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
        typed.value.ushort_value = value->value.unsignedShortValue;
        break;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
        typed.value.ulong_value = value->value.unsignedLongValue;
        break;
    case DDS_TK_FLOAT:
        typed.value.float_value = value->value.floatValue;
        break;
    case DDS_TK_DOUBLE:
        typed.value.double_value = value->value.doubleValue;
        break;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        typed.value.octet_value = value->value.octetValue;
        break;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        typed.value.ulonglong_value = value->value.unsignedLongLongValue;
        break;
    default:
        return;
    }
    DDS_XMLHelper_save_value_of_kind(context, format, &typed);
}

bool sameValue(const QELCdrTypeCodeAnnotationValue *a, const QELCdrTypeCodeAnnotationValue *b)
{
    if (a->kind != b->kind) {
        return false;
    }
    switch (a->kind) {
    case 0:
        return true;
    case DDS_TK_STRING:
        /* No text at all is the empty text a string starts with. */
        return strcmp(a->value.stringValue != nullptr ? a->value.stringValue : "",
                      b->value.stringValue != nullptr ? b->value.stringValue : "") == 0;
    case DDS_TK_WSTRING: {
        static const char16_t EMPTY[] = {0};
        const char16_t *x = a->value.wideStringValue != nullptr ? a->value.wideStringValue : EMPTY;
        const char16_t *y = b->value.wideStringValue != nullptr ? b->value.wideStringValue : EMPTY;
        while (*x != 0 && *x == *y) {
            ++x;
            ++y;
        }
        return *x == *y;
    }
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
        return a->value.unsignedShortValue == b->value.unsignedShortValue;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
        return a->value.unsignedLongValue == b->value.unsignedLongValue;
    case DDS_TK_FLOAT:
        return memcmp(&a->value.floatValue, &b->value.floatValue, sizeof(float)) == 0;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        return a->value.octetValue == b->value.octetValue;
    default:
        return memcmp(a->value.bytes, b->value.bytes, sizeof(a->value.bytes)) == 0;
    }
}

/*
 * The default, minimum and maximum in own that differ from what any member
 * of type starts with: the natural range of a double, say, has no written
 * form the expression reader takes back. Where own holds only the natural
 * value, typed (when given) is written instead. named: the type whose
 * enumerator names an enumeration's value.
 */
void saveAnnotations(QELXMLSaveContext *context, const QELCdrTypeCodeAnnotations *own,
                     const QELCdrTypeCodeAnnotations *typed, DDS_TypeCode *type, const DDS_TypeCode *named,
                     bool withDefault)
{
    if (own == nullptr && typed == nullptr) {
        return;
    }
    /* A member of the type behind every typedef, which an enumeration starts on its first enumerator. */
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *plain = DDS_TypeCode_resolve_alias(type, &error);
    QELCdrTypeCodeMember reference;
    memset(&reference, 0, sizeof(reference));
    reference.type = plain != nullptr ? plain : type;
    reference.flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
    QELCdrTypeCodeAnnotations_initialize(&reference.annotations);
    bool compared = QELCdrTypeCodeMember_initializeAnnotations(&reference);
    if (compared && DDS_TypeCode_kind(reference.type, &error) == DDS_TK_ENUM &&
        DDS_TypeCode_member_count(reference.type, &error) > 0) {
        reference.annotations.defaultValue.kind = DDS_TK_ENUM;
        reference.annotations.defaultValue.value.unsignedLongValue =
            (uint32_t)DDS_TypeCode_member_ordinal(reference.type, 0, &error);
    }
    const auto valuesOf = [](const QELCdrTypeCodeAnnotations *a, int i) -> const QELCdrTypeCodeAnnotationValue * {
        if (a == nullptr) {
            return nullptr;
        }
        return i == 0 ? &a->defaultValue : (i == 1 ? &a->minimumValue : &a->maximumValue);
    };
    const char *names[] = {"default", "min", "max"};
    for (int i = 0; i < 3; ++i) {
        if (i == 0 && !withDefault) {
            continue;
        }
        const QELCdrTypeCodeAnnotationValue *natural = valuesOf(&reference.annotations, i);
        const QELCdrTypeCodeAnnotationValue *value = valuesOf(own, i);
        if (value == nullptr || (compared && sameValue(value, natural))) {
            value = valuesOf(typed, i);
        }
        if (value == nullptr || (compared && sameValue(value, natural))) {
            continue;
        }
        saveAnnotationValue(context, names[i], value, named);
    }
    QELCdrTypeCodeAnnotations_finalize(&reference.annotations);
}

/*
 * A member's own record comes first. A member of a typedef starts as the
 * typedef's record and takes the member's attributes over it: a natural
 * value there was set by the member, and the typedef's must not come back
 * in its place. Other types' records hold what a member's own cannot (an
 * enumeration's default literal lives only there).
 */
void saveMemberAnnotations(QELXMLSaveContext *context, DDS_TypeCode *owner, DDS_UnsignedLong index, DDS_TypeCode *type,
                           bool withDefault)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    const QELCdrTypeCodeAnnotations *own = DDS_TypeCode_get_member_annotations(owner, index, &error);
    if (error != DDS_TC_ERROR_NONE) {
        own = nullptr;
    }
    error = DDS_TC_ERROR_NONE;
    const QELCdrTypeCodeAnnotations *typed = DDS_TypeCode_get_annotations(type, &error);
    if (error != DDS_TC_ERROR_NONE) {
        typed = nullptr;
    }
    if (own != nullptr && DDS_TypeCode_kind(type, &error) == DDS_TK_ALIAS && error == DDS_TC_ERROR_NONE) {
        typed = nullptr;
    }
    /* The member is written with the type behind its typedefs: an enumerator reads back only by its name there. */
    error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *plain = DDS_TypeCode_resolve_alias(type, &error);
    saveAnnotations(context, own, typed, type, plain != nullptr ? plain : type, withDefault);
}

/*
 * What one member's type comes down to: dimensions, bounds and the named or
 * primitive element. A bound of 0 is written too: without it a sequence
 * reads back as its element, a string as unbounded.
 */
struct MemberShape {
    const DDS_TypeCode *element;
    DDS_UnsignedLong stringBound;
    DDS_UnsignedLong sequenceBound;
    const DDS_TypeCode *array;
    bool isString;
    bool isSequence;
};

MemberShape shapeOf(const DDS_TypeCode *type)
{
    MemberShape shape = {type, 0, 0, nullptr, false, false};
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (DDS_TypeCode_kind(shape.element, &error) == DDS_TK_ARRAY) {
        shape.array = shape.element;
        shape.element = DDS_TypeCode_content_type(shape.element, &error);
    }
    if (shape.element != nullptr && DDS_TypeCode_kind(shape.element, &error) == DDS_TK_SEQUENCE) {
        shape.sequenceBound = DDS_TypeCode_length(shape.element, &error);
        shape.isSequence = true;
        shape.element = DDS_TypeCode_content_type(shape.element, &error);
    }
    if (shape.element != nullptr && DDS_TypeCode_kind(shape.element, &error) == DDS_TK_ALIAS) {
        /*
         * The typedef's own name is not written: the type it stands for is,
         * unless that is a sequence or an array, whose bounds and dimensions
         * have no room beside the member's own: the typedef's name keeps them.
         */
        DDS_TypeCode *content = DDS_TypeCode_content_type(shape.element, &error);
        DDS_TCKind contentKind = content != nullptr ? DDS_TypeCode_kind(content, &error) : DDS_TK_NULL;
        if (contentKind != DDS_TK_SEQUENCE && contentKind != DDS_TK_ARRAY) {
            shape.element = content;
        }
    }
    DDS_TCKind kind = shape.element != nullptr ? DDS_TypeCode_kind(shape.element, &error) : DDS_TK_NULL;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        shape.stringBound = DDS_TypeCode_length(shape.element, &error);
        shape.isString = true;
    }
    return shape;
}

/* The bounds and dimensions of a member or a typedef, as attributes. */
void saveShape(QELXMLSaveContext *context, const MemberShape &shape)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (shape.isString) {
        DDS_XMLHelper_save_printf(context, " stringMaxLength=\"%u\"", shape.stringBound);
    }
    if (shape.isSequence) {
        DDS_XMLHelper_save_printf(context, " sequenceMaxLength=\"%u\"", shape.sequenceBound);
    }
    if (shape.array != nullptr) {
        DDS_UnsignedLong count = DDS_TypeCode_array_dimension_count(shape.array, &error);
        for (DDS_UnsignedLong d = 0; d < count; ++d) {
            DDS_XMLHelper_save_printf(context, d == 0 ? " arrayDimensions=\"%u" : ",%u",
                                      DDS_TypeCode_array_dimension(shape.array, d, &error));
        }
        DDS_XMLHelper_save_printf(context, "\"");
    }
}

/* The id the reader gives the last member of a type, which the next member without an id attribute follows. */
DDS_Long lastMemberId(const DDS_TypeCode *type)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(type, &error);
    DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &error);
    if (error == DDS_TC_ERROR_NONE && count > 0) {
        return DDS_TypeCode_member_id(type, count - 1, &error);
    }
    if (kind == DDS_TK_VALUE) {
        DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(type, &error);
        if (base != nullptr && DDS_TypeCode_kind(base, &error) != DDS_TK_NULL && error == DDS_TC_ERROR_NONE) {
            return lastMemberId(base);
        }
    }
    return -1;
}

/*
 * previousId: the id the reader would number this member after; an id it
 * would not give by itself (a mutable type's chosen ids, hashed ones) is
 * written, so that the member reads back with it.
 */
void saveMember(DDS_TypeCode *owner, DDS_UnsignedLong index, QELXMLSaveContext *context, DDS_Long *previousId)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind ownerKind = DDS_TypeCode_kind(owner, &error);
    DDS_TypeCode *type = DDS_TypeCode_member_type(owner, index, &error);
    if (type == nullptr) {
        return;
    }
    DDS_TCKind typeKind = DDS_TypeCode_kind(type, &error);
    MemberShape shape = shapeOf(type);
    /* The kind of the type as written: a typedef of a value type is written as the value type. */
    DDS_TCKind printedKind = typeKind == DDS_TK_ALIAS && shape.element != nullptr && shape.element != type
                                 ? DDS_TypeCode_kind(shape.element, &error)
                                 : typeKind;
    const char *typeText =
        shape.element != nullptr ? DDS_XMLTypeCode_get_xml_type_name((DDS_TypeCode *)shape.element) : nullptr;
    const char *nonBasic = nullptr;
    if (typeText == nullptr) {
        DDS_TCKind elementKind = shape.element != nullptr ? DDS_TypeCode_kind(shape.element, &error) : DDS_TK_NULL;
        if (elementKind == DDS_TK_STRUCT || elementKind == DDS_TK_UNION || elementKind == DDS_TK_ENUM ||
            elementKind == DDS_TK_SPARSE || elementKind == DDS_TK_VALUE || elementKind == DDS_TK_ALIAS) {
            typeText = "nonBasic";
            nonBasic = DDS_TypeCode_name(shape.element, &error);
        } else {
            typeText = "unknown";
        }
    }
    if (ownerKind == DDS_TK_UNION) {
        openLine(context);
        DDS_XMLHelper_save_printf(context, "<case>\n");
        ++context->level;
        DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(owner, index, &error);
        for (DDS_UnsignedLong j = 0; j < labels; ++j) {
            DDS_Long label = DDS_TypeCode_member_label(owner, index, j, &error);
            openLine(context);
            if (label == DDS_XML_UNION_DEFAULT_LABEL) {
                DDS_XMLHelper_save_printf(context, "<caseDiscriminator value=\"default\"/>\n");
            } else {
                DDS_XMLHelper_save_printf(context, "<caseDiscriminator value=\"%d\"/>\n", label);
            }
        }
    }
    openLine(context);
    DDS_XMLHelper_save_printf(context, "<%s name=\"%s\" type=\"%s\"", "member",
                              escaped(DDS_TypeCode_member_name(owner, index, &error)).c_str(), typeText);
    if (nonBasic != nullptr) {
        DDS_XMLHelper_save_printf(context, " nonBasicTypeName=\"%s\"", escaped(nonBasic).c_str());
    }
    saveShape(context, shape);
    DDS_Boolean aggregate = ownerKind == DDS_TK_STRUCT || ownerKind == DDS_TK_VALUE || ownerKind == DDS_TK_SPARSE;
    if (ownerKind == DDS_TK_STRUCT || ownerKind == DDS_TK_VALUE || ownerKind == DDS_TK_UNION) {
        DDS_Long id = DDS_TypeCode_member_id(owner, index, &error);
        if (error == DDS_TC_ERROR_NONE && id != *previousId + 1) {
            DDS_XMLHelper_save_printf(context, " id=\"%d\"", id);
        }
        *previousId = id;
    }
    bool key = aggregate && DDS_TypeCode_is_member_key(owner, index, &error);
    if (key) {
        DDS_XMLHelper_save_printf(context, " key=\"true\"");
    }
    /* A member of a struct is required unless it says otherwise; a union's are always optional. */
    bool optional = ownerKind == DDS_TK_UNION || (!key && !DDS_TypeCode_is_member_required(owner, index, &error));
    if (aggregate && optional) {
        DDS_XMLHelper_save_printf(context, " optional=\"true\"");
    }
    if (DDS_TypeCode_is_member_pointer(owner, index, &error)) {
        DDS_XMLHelper_save_printf(context, " pointer=\"true\"");
    }
    if ((ownerKind == DDS_TK_STRUCT || ownerKind == DDS_TK_VALUE) &&
        DDS_TypeCode_is_member_bitfield(owner, index, &error)) {
        DDS_XMLHelper_save_printf(context, " bitfield=\"%d\"", (int)DDS_TypeCode_member_bits(owner, index, &error));
    }
    /*
     * a value type's own members carry a visibility: without it a private one
     * reads back public; a union keeps none, and takes only public
     */
    if ((printedKind == DDS_TK_VALUE && ownerKind != DDS_TK_UNION) || ownerKind == DDS_TK_VALUE ||
        ownerKind == DDS_TK_SPARSE) {
        DDS_XMLHelper_save_printf(context, " visibility=\"%s\"",
                                  DDS_TypeCode_member_visibility(owner, index, &error) != 0 ? "public" : "private");
    }
    /* An optional member refuses a default when read back. */
    saveMemberAnnotations(context, owner, index, type, !optional);
    DDS_XMLHelper_save_printf(context, "/>\n");
    if (ownerKind == DDS_TK_UNION) {
        --context->level;
        openLine(context);
        DDS_XMLHelper_save_printf(context, "</case>\n");
    }
}

} // namespace

const char *DDS_XMLTypeCode_get_xml_type_name(DDS_TypeCode *type)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    switch (DDS_TypeCode_kind(type, &error)) {
    case DDS_TK_SHORT:
        return "short";
    case DDS_TK_LONG:
        return "long";
    case DDS_TK_USHORT:
        return "unsignedShort";
    case DDS_TK_ULONG:
        return "unsignedLong";
    case DDS_TK_FLOAT:
        return "float";
    case DDS_TK_DOUBLE:
        return "double";
    case DDS_TK_BOOLEAN:
        return "boolean";
    case DDS_TK_CHAR:
        return "char";
    case DDS_TK_OCTET:
        return "octet";
    case DDS_TK_STRING:
        return "string";
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY: {
        DDS_TypeCode *element = DDS_TypeCode_content_type(type, &error);
        return element != nullptr ? DDS_XMLTypeCode_get_xml_type_name(element) : nullptr;
    }
    case DDS_TK_LONGLONG:
        return "longLong";
    case DDS_TK_ULONGLONG:
        return "unsignedLongLong";
    case DDS_TK_LONGDOUBLE:
        return "longDouble";
    case DDS_TK_WCHAR:
        return "wchar";
    case DDS_TK_WSTRING:
        return "wstring";
    default:
        return nullptr;
    }
}

void DDS_XMLTypeCode_save_start_tag(DDS_XMLTypeCode *self, QELXMLSaveContext *context, const char *tag,
                                    const char *name)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_XMLHelper_save_printf(context, "<%s name=\"%s\"", tag, escaped(name).c_str());
    DDS_TypeCode *tc = self->type_code;
    if (tc != nullptr && DDS_TypeCode_kind(tc, &error) == DDS_TK_VALUE) {
        /* Without its base, a derived type reads back as a type of its own members only. */
        DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &error);
        if (base != nullptr && DDS_TypeCode_kind(base, &error) != DDS_TK_NULL && error == DDS_TC_ERROR_NONE) {
            DDS_XMLHelper_save_printf(context, " %s=\"%s\"", strcmp(tag, "struct") == 0 ? "baseType" : "baseClass",
                                      escaped(DDS_TypeCode_name(base, &error)).c_str());
        }
        error = DDS_TC_ERROR_NONE;
    }
    if (tc != nullptr) {
        DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(tc, &error);
        if (extensibility == DDS_FINAL_EXTENSIBILITY) {
            DDS_XMLHelper_save_printf(context, " extensibility=\"%s\"", "final");
        } else if (extensibility != DDS_EXTENSIBLE_EXTENSIBILITY) {
            DDS_XMLHelper_save_printf(context, " extensibility=\"%s\"", "mutable");
        }
        /* The grammar refuses the attribute on a union, which takes it from its module only. */
        if (strcmp(tag, "union") != 0 && DDS_TypeCode_is_flat_data_language_binding(tc, &error)) {
            DDS_XMLHelper_save_printf(context, " languageBinding=\"flat_data\"");
        }
        if (DDS_TypeCode_is_shmem_ref_transfer_mode(tc, &error)) {
            DDS_XMLHelper_save_printf(context, " transferMode=\"shmem_ref\"");
        }
        DDS_UnsignedLong mask = DDS_TypeCode_get_allowed_data_representation(tc, &error);
        if (mask != 5 && mask < 8) {
            DDS_XMLHelper_save_printf(context, " allowed_data_representation=\"%s\"", REPRESENTATION_TEXTS[mask]);
        }
    }
    DDS_XMLHelper_save_printf(context, ">\n");
}

void DDS_XMLTypeCode_save_members(DDS_XMLTypeCode *self, QELXMLSaveContext *context)
{
    DDS_TypeCode *tc = self->type_code;
    if (tc == nullptr) {
        return;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (DDS_TypeCode_kind(tc, &error) == DDS_TK_UNION) {
        DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(tc, &error);
        const char *text = discriminator != nullptr ? DDS_XMLTypeCode_get_xml_type_name(discriminator) : nullptr;
        if (text != nullptr && DDS_TypeCode_kind(discriminator, &error) == DDS_TK_OCTET) {
            /* A discriminator reads octet only by the name uint8. */
            text = "uint8";
        }
        openLine(context);
        if (text != nullptr) {
            DDS_XMLHelper_save_printf(context, "<discriminator type=\"%s\"/>\n", text);
        } else {
            /* An enumeration or a typedef: its own name is what reads back. */
            const char *name = discriminator != nullptr ? DDS_TypeCode_name(discriminator, &error) : nullptr;
            DDS_XMLHelper_save_printf(context, "<discriminator type=\"nonBasic\"");
            if (name != nullptr) {
                DDS_XMLHelper_save_printf(context, " nonBasicTypeName=\"%s\"", escaped(name).c_str());
            }
            DDS_XMLHelper_save_printf(context, "/>\n");
        }
    }
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &error);
    DDS_Long previousId = kind == DDS_TK_UNION ? 0 : -1;
    if (kind == DDS_TK_VALUE) {
        DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &error);
        if (base != nullptr && DDS_TypeCode_kind(base, &error) != DDS_TK_NULL && error == DDS_TC_ERROR_NONE) {
            previousId = lastMemberId(base);
        }
        error = DDS_TC_ERROR_NONE;
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &error);
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        saveMember(tc, i, context, &previousId);
    }
}

void DDS_XMLTypes_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    if (context == nullptr || context->error || object == nullptr) {
        return;
    }
    openLine(context);
    DDS_XMLHelper_save_printf(context, "<%s>\n", "types");
    DDS_XMLObject_save_children(object, context);
    openLine(context);
    DDS_XMLHelper_save_printf(context, "</%s>\n", "types");
}

void DDS_XMLModule_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    if (skipped(object, context)) {
        return;
    }
    openLine(context);
    DDS_XMLHelper_save_printf(context, "<%s name=\"%s\">\n", "module", escaped(QELXMLObject_getName(object)).c_str());
    DDS_XMLObject_save_children(object, context);
    openLine(context);
    DDS_XMLHelper_save_printf(context, "</%s>\n", "module");
}

void DDS_XMLStruct_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    saveAggregate(object, context, "struct");
}

void DDS_XMLValueType_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    saveAggregate(object, context, "valuetype");
}

void DDS_XMLUnion_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    saveAggregate(object, context, "union");
}

void DDS_XMLEnum_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    if (skipped(object, context)) {
        return;
    }
    DDS_XMLTypeCode *self = (DDS_XMLTypeCode *)object;
    openLine(context);
    DDS_XMLTypeCode_save_start_tag(self, context, "enum", QELXMLObject_getName(object));
    ++context->level;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = self->type_code != nullptr ? DDS_TypeCode_member_count(self->type_code, &error) : 0;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        openLine(context);
        /* Signed: a negative ordinal must read back as itself. */
        DDS_XMLHelper_save_printf(context, "<enumerator name=\"%s\" value=\"%d\"/>\n",
                                  escaped(DDS_TypeCode_member_name(self->type_code, i, &error)).c_str(),
                                  DDS_TypeCode_member_ordinal(self->type_code, i, &error));
    }
    --context->level;
    openLine(context);
    DDS_XMLHelper_save_printf(context, "</%s>\n", "enum");
}

void DDS_XMLBitset_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    if (skipped(object, context)) {
        return;
    }
    DDS_XMLBitset *self = (DDS_XMLBitset *)object;
    openLine(context);
    DDS_XMLHelper_save_printf(context, "<%s name=\"%s\" bitBound=\"%d\">\n", "bitset",
                              escaped(QELXMLObject_getName(object)).c_str(), self->bit_bound);
    ++context->level;
    DDS_Long count = DDS_StringSeq_get_length(&self->flag_names);
    for (DDS_Long i = 0; i < count && i < DDS_LongSeq_get_length(&self->flag_values); ++i) {
        openLine(context);
        DDS_XMLHelper_save_printf(context, "<flag name=\"%s\" value=\"%d\"/>\n",
                                  escaped(DDS_StringSeq_get(&self->flag_names, i)).c_str(),
                                  DDS_LongSeq_get(&self->flag_values, i));
    }
    --context->level;
    openLine(context);
    DDS_XMLHelper_save_printf(context, "</%s>\n", "bitset");
}

void DDS_XMLTypedef_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    if (skipped(object, context)) {
        return;
    }
    DDS_XMLTypeCode *self = (DDS_XMLTypeCode *)object;
    if (self->type_code == nullptr) {
        return;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *content = DDS_TypeCode_content_type(self->type_code, &error);
    DDS_TCKind contentKind = content != nullptr ? DDS_TypeCode_kind(content, &error) : DDS_TK_NULL;
    DDS_TypeCode *final = DDS_TypeCode_resolve_alias(self->type_code, &error);
    DDS_TCKind finalKind = final != nullptr ? DDS_TypeCode_kind(final, &error) : DDS_TK_NULL;
    /*
     * A typedef of a string, a sequence or an array keeps its bounds and
     * dimensions as a member does. Behind another typedef, one of those is
     * named by that typedef: its final type's text alone would drop them.
     */
    bool shaped = contentKind == DDS_TK_STRING || contentKind == DDS_TK_WSTRING || contentKind == DDS_TK_SEQUENCE ||
                  contentKind == DDS_TK_ARRAY;
    bool boundedBehind = contentKind == DDS_TK_ALIAS && (finalKind == DDS_TK_STRING || finalKind == DDS_TK_WSTRING ||
                                                         finalKind == DDS_TK_SEQUENCE || finalKind == DDS_TK_ARRAY);
    MemberShape shape = {content, 0, 0, nullptr, false, false};
    const char *text = nullptr;
    const char *nonBasic = nullptr;
    if (shaped) {
        shape = shapeOf(content);
        text = shape.element != nullptr ? DDS_XMLTypeCode_get_xml_type_name((DDS_TypeCode *)shape.element) : nullptr;
        if (text == nullptr && shape.element != nullptr) {
            nonBasic = DDS_TypeCode_name(shape.element, &error);
        }
    } else if (!boundedBehind) {
        text = final != nullptr ? DDS_XMLTypeCode_get_xml_type_name(final) : nullptr;
    }
    if (text == nullptr && nonBasic == nullptr && content != nullptr) {
        nonBasic = DDS_TypeCode_name(content, &error);
    }
    openLine(context);
    DDS_XMLHelper_save_printf(context, "<%s name=\"%s\" type=\"%s\"\n", "typedef",
                              escaped(QELXMLObject_getName(object)).c_str(), text != nullptr ? text : "nonBasic");
    if (text == nullptr && nonBasic != nullptr) {
        DDS_XMLHelper_save_printf(context, " nonBasicTypeName=\"%s\"", escaped(nonBasic).c_str());
    }
    saveShape(context, shape);
    /* The typedef's own default and range: a member declared with it later starts from them. */
    error = DDS_TC_ERROR_NONE;
    const QELCdrTypeCodeAnnotations *own = DDS_TypeCode_get_annotations(self->type_code, &error);
    if (error == DDS_TC_ERROR_NONE) {
        saveAnnotations(context, own, nullptr, self->type_code, final, true);
    }
    DDS_XMLHelper_save_printf(context, "/>\n");
}

void DDS_XMLConst_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    if (skipped(object, context)) {
        return;
    }
    DDS_XMLConst *self = (DDS_XMLConst *)object;
    openLine(context);
    DDS_XMLHelper_save_printf(context, "<%s name=\"%s\" type=\"%s\"", "const",
                              escaped(QELXMLObject_getName(object)).c_str(), escaped(self->type_name).c_str());
    if (self->non_basic_type_name != nullptr) {
        DDS_XMLHelper_save_printf(context, " nonBasicTypeName=\"%s\"", escaped(self->non_basic_type_name).c_str());
    }
    /* The expression as written: it reads back to the same value, names of other constants included. */
    DDS_XMLHelper_save_printf(context, " value=\"%s\"/>\n", escaped(self->expression).c_str());
}
