#include <string.h>

#include "cdr/ParameterList.h"
#include "dds/dynamicdata/DynamicData1ConversionI.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

/*
 * From the internal representation (plain CDR of the whole type, every
 * optional slot present) to the wire form: member headers inside mutable
 * values and around optional members, list ends closing mutable values.
 */

namespace {

struct ToWire {
    const PRESTypePluginDefaultEndpointData *endpoint;
    QELCdrStream *input;
    QELCdrStream *output;
};

DDS_Boolean convert(ToWire &w, DDS_Boolean keyOnly, DDS_Boolean copy, int64_t *captured,
                    DDS_DynamicDataOptionalMemberIterator *it, DDS_DynamicDataTypePluginTypeInfo info,
                    DDS_Boolean writeListEnd);

DDS_Boolean typeCodeError(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, what);
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean extendedHeader(const ToWire &w, DDS_Long memberId, DDS_TCKind memberKind)
{
    uint32_t maximum =
        w.endpoint != nullptr ? w.endpoint->serializedSampleMaxSize : DDS_DYNAMIC_DATA1_DEFAULT_MAX_SERIALIZED_SIZE;
    return ((uint32_t)memberId > QEL_CDR_SHORT_MEMBER_ID_MAX ||
            (!DDS_TCKind_is_primitive(memberKind) && maximum > 65535u))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

/* An open member header of the output. */
struct Header {
    bool open = false;
    DDS_Boolean extended = DDS_BOOLEAN_FALSE;
    char *lengthPosition = nullptr;
    QELCdrStreamWindow window{};
};

DDS_Boolean openHeader(ToWire &w, Header &h, DDS_Boolean extended, DDS_Long memberId,
                       const DDS_DynamicDataTypePluginTypeInfo &info)
{
    h.extended = extended;
    h.lengthPosition =
        QELCdrStream_serializeParameterHeader(w.output, &h.window, extended, (uint32_t)memberId, QEL_FALSE);
    if (h.lengthPosition == nullptr) {
        DDSDynamicData1Plugin_reportSerialization(&info, "parameter length");
        return DDS_BOOLEAN_FALSE;
    }
    h.open = true;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean finishHeader(ToWire &w, Header &h, const DDS_DynamicDataTypePluginTypeInfo &info)
{
    if (!h.open)
        return DDS_BOOLEAN_TRUE;
    h.open = false;
    if (!QELCdrStream_finishParameterHeader(w.output, &h.window, h.extended, h.lengthPosition)) {
        DDSDynamicData1Plugin_reportSerialization(&info, "parameter length");
        return DDS_BOOLEAN_FALSE;
    }
    /* The origin stays where the member's last header put it: what follows is aligned from there. */
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean writeListEndHeader(ToWire &w, const DDS_DynamicDataTypePluginTypeInfo &info)
{
    /* What follows the list end is aligned from its end. */
    if (!QELCdrStream_serializeParameterListEnd(w.output)) {
        DDSDynamicData1Plugin_reportSerialization(&info, "parameter length");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* The input ends here (at most padding left): the value takes its default. */
bool inputExhausted(QELCdrStream *input, int32_t alignment)
{
    int32_t before = QELCdrStream_getRemainder(input);
    if (before <= 0)
        return true;
    char *saved = input->currentPosition;
    if (!DDS_DynamicData1_alignInput(input, alignment))
        return before <= 3;
    bool empty = QELCdrStream_getRemainder(input) <= 0;
    input->currentPosition = saved;
    return empty;
}

void advanceIterator(DDS_DynamicDataOptionalMemberIterator *it)
{
    while (it->current != nullptr && it->current->memberId < it->position)
        it->current = it->current->next;
}

DDS_Boolean convertStruct(ToWire &w, DDS_Boolean keyOnly, DDS_Boolean copy, DDS_DynamicDataOptionalMemberIterator *it,
                          const DDS_DynamicDataTypePluginTypeInfo &info, DDS_Boolean writeListEnd)
{
    const DDS_TypeCode *type = info.currentType;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return typeCodeError("error getting TypeCode extensibility kind");
    DDS_Boolean hasKey = DDS_BOOLEAN_FALSE;
    if (keyOnly) {
        hasKey = DDS_TypeCode_has_key_members(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeError("error calling is_keyed");
    }
    DDS_TCKind kind = DDS_TypeCode_kind(type, &ex);
    if (kind == DDS_TK_VALUE) {
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeError("error getting concrete base");
        DDS_TCKind baseKind = base != nullptr ? DDS_TypeCode_kind(base, &ex) : DDS_TK_NULL;
        if (baseKind != DDS_TK_NULL) {
            DDS_Boolean baseHasKey = keyOnly ? DDS_TypeCode_has_key_members(base, &ex) : DDS_BOOLEAN_FALSE;
            if (!(keyOnly && hasKey && !baseHasKey)) {
                DDS_DynamicDataTypePluginTypeInfo baseInfo = info;
                baseInfo.currentType = base;
                if (!convert(w, keyOnly, copy, nullptr, it, baseInfo, DDS_BOOLEAN_FALSE))
                    return DDS_BOOLEAN_FALSE;
            }
        }
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return typeCodeError("error getting member count");
    bool isMutable = extensibility == DDS_MUTABLE_EXTENSIBILITY;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        if (keyOnly && hasKey) {
            DDS_Boolean isKey = DDS_TypeCode_is_member_key(type, i, &ex);
            if (ex != DDS_TC_ERROR_NONE)
                return typeCodeError("error getting key attribute");
            if (!isKey) {
                if (it != nullptr)
                    it->position++;
                continue;
            }
        }
        DDS_Long id = DDS_TypeCode_member_id(type, i, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeError("error getting member ID");
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, i, &ex);
        if (ex != DDS_TC_ERROR_NONE || memberType == nullptr)
            return typeCodeError("error getting member type");
        memberType = DDS_DynamicData1_resolveAlias(memberType, &ex);
        if (ex != DDS_TC_ERROR_NONE || memberType == nullptr)
            return typeCodeError("error resolving alias");
        DDS_TCKind memberKind = DDS_TypeCode_kind(memberType, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeError("error getting member kind");
        DDS_Boolean required = DDS_TypeCode_is_member_required(type, i, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeError("error checking if member is required");
        bool optional = !required;
        DDS_DynamicDataOptionalNode *node = nullptr;
        if (it != nullptr) {
            advanceIterator(it);
            if (it->current != nullptr && it->current->memberId == it->position)
                node = it->current;
        }
        bool present = node != nullptr && node->present;
        bool header = isMutable ? !(optional && !present) : optional;
        Header h;
        if (header && copy && !openHeader(w, h, extendedHeader(w, id, memberKind), id, info))
            return DDS_BOOLEAN_FALSE;
        DDS_DynamicDataOptionalMemberIterator child{};
        DDS_DynamicDataOptionalMemberIterator *childIt = nullptr;
        if (node != nullptr && node->firstChild != nullptr) {
            child = {it->tree, node, node->firstChild, 1, 0};
            childIt = &child;
        }
        DDS_DynamicDataTypePluginTypeInfo memberInfo = info;
        memberInfo.enclosingType = type;
        memberInfo.currentType = memberType;
        DDS_Boolean memberCopy = (copy && (!optional || present)) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        if (!convert(w, (keyOnly && hasKey) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, memberCopy, nullptr, childIt,
                     memberInfo, DDS_BOOLEAN_TRUE)) {
            DDSDynamicData1Plugin_reportText(&info, "error converting from CDR to extended CDR");
            return DDS_BOOLEAN_FALSE;
        }
        if (it != nullptr)
            it->position++;
        if (!finishHeader(w, h, info))
            return DDS_BOOLEAN_FALSE;
    }
    if (isMutable && copy && writeListEnd)
        return writeListEndHeader(w, info);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean convertUnion(ToWire &w, DDS_Boolean copy, DDS_DynamicDataOptionalMemberIterator *it,
                         const DDS_DynamicDataTypePluginTypeInfo &info, DDS_Boolean writeListEnd)
{
    const DDS_TypeCode *type = info.currentType;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return typeCodeError("error getting TypeCode extensibility kind");
    bool headers = extensibility == DDS_MUTABLE_EXTENSIBILITY && copy;
    const DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(type, &ex);
    if (ex != DDS_TC_ERROR_NONE || discriminator == nullptr)
        return typeCodeError("error getting discriminator type");
    discriminator = DDS_DynamicData1_resolveAlias(discriminator, &ex);
    if (ex != DDS_TC_ERROR_NONE || discriminator == nullptr)
        return typeCodeError("error resolving alias");
    Header h;
    if (headers && !openHeader(w, h, DDS_BOOLEAN_FALSE, 0, info))
        return DDS_BOOLEAN_FALSE;
    DDS_DynamicDataTypePluginTypeInfo discriminatorInfo = info;
    discriminatorInfo.enclosingType = type;
    discriminatorInfo.currentType = discriminator;
    int64_t value = 0;
    if (!convert(w, DDS_BOOLEAN_FALSE, copy, &value, nullptr, discriminatorInfo, DDS_BOOLEAN_FALSE) ||
        !finishHeader(w, h, info))
        return DDS_BOOLEAN_FALSE;
    DDS_Long index = DDS_TypeCode_find_union_member_by_label(type, (DDS_Long)value, &ex);
    if (index < 0) {
        if (headers && writeListEnd)
            return writeListEndHeader(w, info);
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, (DDS_UnsignedLong)index, &ex);
    if (ex != DDS_TC_ERROR_NONE || memberType == nullptr)
        return typeCodeError("error getting member type");
    memberType = DDS_DynamicData1_resolveAlias(memberType, &ex);
    if (ex != DDS_TC_ERROR_NONE || memberType == nullptr)
        return typeCodeError("error resolving alias");
    if (headers) {
        DDS_Long id = DDS_TypeCode_member_id(type, (DDS_UnsignedLong)index, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeError("error getting member ID");
        DDS_TCKind memberKind = DDS_TypeCode_kind(memberType, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeError("error getting member kind");
        if (!openHeader(w, h, extendedHeader(w, id, memberKind), id, info))
            return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicDataOptionalMemberIterator child{};
    DDS_DynamicDataOptionalMemberIterator *childIt = nullptr;
    if (it != nullptr && it->current != nullptr && it->current->firstChild != nullptr) {
        child = {it->tree, it->current, it->current->firstChild, 1, 0};
        childIt = &child;
    }
    DDS_DynamicDataTypePluginTypeInfo memberInfo = info;
    memberInfo.enclosingType = type;
    memberInfo.currentType = memberType;
    if (!convert(w, DDS_BOOLEAN_FALSE, copy, nullptr, childIt, memberInfo, DDS_BOOLEAN_TRUE)) {
        DDSDynamicData1Plugin_reportText(&info, "error converting from CDR to extended CDR");
        return DDS_BOOLEAN_FALSE;
    }
    if (!finishHeader(w, h, info))
        return DDS_BOOLEAN_FALSE;
    if (headers && writeListEnd)
        return writeListEndHeader(w, info);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean convertString(ToWire &w, DDS_Boolean copy, DDS_TCKind kind, const DDS_DynamicDataTypePluginTypeInfo &info)
{
    if (inputExhausted(w.input, 4)) {
        if (copy && !DDS_DynamicData1_writeDefault(info.currentType, nullptr, w.output)) {
            DDSDynamicData1Plugin_reportText(&info, "error initializing CDR stream");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    uint32_t length = 0;
    if (!DDS_DynamicData1_readUnsignedLong(w.input, &length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "string length");
        return DDS_BOOLEAN_FALSE;
    }
    if (copy && !DDS_DynamicData1_writeUnsignedLong(w.output, length)) {
        DDSDynamicData1Plugin_reportSerialization(&info, "string length");
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t content = (uint64_t)length * (kind == DDS_TK_WSTRING ? 4u : 1u);
    if (content > 0x7FFFFFFFu || !QELCdrStream_checkSize(w.input, (int64_t)content)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
        return DDS_BOOLEAN_FALSE;
    }
    if (copy) {
        if (!QELCdrStream_checkSize(w.output, (int64_t)content)) {
            DDSDynamicData1Plugin_reportSerialization(&info, "insufficient space");
            return DDS_BOOLEAN_FALSE;
        }
        memcpy(w.output->currentPosition, w.input->currentPosition, (size_t)content);
        w.output->currentPosition += content;
    }
    w.input->currentPosition += content;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean convertCollection(ToWire &w, DDS_Boolean keyOnly, DDS_Boolean copy, DDS_TCKind kind,
                              DDS_DynamicDataOptionalMemberIterator *it, const DDS_DynamicDataTypePluginTypeInfo &info)
{
    const DDS_TypeCode *type = info.currentType;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &ex);
    if (ex != DDS_TC_ERROR_NONE || element == nullptr)
        return typeCodeError("error getting content type");
    element = DDS_DynamicData1_resolveAlias(element, &ex);
    if (ex != DDS_TC_ERROR_NONE || element == nullptr)
        return typeCodeError("error resolving alias");
    uint32_t count = 0;
    if (kind == DDS_TK_SEQUENCE) {
        if (inputExhausted(w.input, 4)) {
            if (copy && !DDS_DynamicData1_writeDefault(type, nullptr, w.output)) {
                DDSDynamicData1Plugin_reportText(&info, "error initializing CDR stream");
                return DDS_BOOLEAN_FALSE;
            }
            return DDS_BOOLEAN_TRUE;
        }
        DDS_UnsignedLong bound = DDS_TypeCode_length(type, &ex);
        /* A length above the bound is corrupt input and would only make the element loop run away. */
        if (!DDS_DynamicData1_readUnsignedLong(w.input, &count) || count > bound) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "sequence length");
            return DDS_BOOLEAN_FALSE;
        }
        if (copy && !DDS_DynamicData1_writeUnsignedLong(w.output, count)) {
            DDSDynamicData1Plugin_reportSerialization(&info, "sequence length");
            return DDS_BOOLEAN_FALSE;
        }
    } else {
        count = DDS_TypeCode_element_count(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeError("error getting dimension count");
    }
    if (count == 0)
        return DDS_BOOLEAN_TRUE;
    DDS_TCKind elementKind = DDS_TypeCode_kind(element, &ex);
    DDS_DynamicDataTypePluginTypeInfo elementInfo = info;
    elementInfo.currentType = element;
    if (DDS_DynamicData1_isRunKind(elementKind)) {
        if (!DDS_DynamicDataTypePlugin_process_primitive_cdr_value(nullptr, nullptr, count, 0, copy, w.input, w.output,
                                                                   &elementInfo)) {
            DDSDynamicData1Plugin_reportText(&info, "error copying CDR value");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    for (uint32_t k = 0; k < count; ++k) {
        DDS_DynamicDataOptionalMemberIterator child{};
        DDS_DynamicDataOptionalMemberIterator *childIt = nullptr;
        if (it != nullptr) {
            advanceIterator(it);
            if (it->current != nullptr && it->current->memberId == it->position) {
                child = {it->tree, it->current, it->current->firstChild, 1, 0};
                childIt = &child;
            }
        }
        if (!convert(w, keyOnly, copy, nullptr, childIt, elementInfo, DDS_BOOLEAN_TRUE)) {
            DDSDynamicData1Plugin_reportText(&info, "error converting from CDR to extended CDR");
            return DDS_BOOLEAN_FALSE;
        }
        if (it != nullptr) {
            it->position++;
            advanceIterator(it);
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean convert(ToWire &w, DDS_Boolean keyOnly, DDS_Boolean copy, int64_t *captured,
                    DDS_DynamicDataOptionalMemberIterator *it, DDS_DynamicDataTypePluginTypeInfo info,
                    DDS_Boolean writeListEnd)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(info.currentType, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return typeCodeError("error getting kind");
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        return convertStruct(w, keyOnly, copy, it, info, writeListEnd);
    case DDS_TK_UNION:
        return convertUnion(w, copy, it, info, writeListEnd);
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        return convertString(w, copy, kind, info);
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
        return convertCollection(w, keyOnly, copy, kind, it, info);
    case DDS_TK_ALIAS: {
        const DDS_TypeCode *content = DDS_TypeCode_content_type(info.currentType, &ex);
        if (ex != DDS_TC_ERROR_NONE || content == nullptr)
            return typeCodeError("error getting content type");
        info.currentType = content;
        return convert(w, keyOnly, copy, captured, it, info, writeListEnd);
    }
    case DDS_TK_SPARSE:
        return typeCodeError("DynamicData does not provide XTypes mutability support for DDS_TK_SPARSE types");
    default:
        if (!DDS_DynamicData1_isRunKind(kind))
            return typeCodeError("unexpected kind");
        if (!DDS_DynamicDataTypePlugin_process_primitive_cdr_value(nullptr, captured, 1, 0, copy, w.input, w.output,
                                                                   &info)) {
            DDSDynamicData1Plugin_reportText(&info, "error copying CDR value");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
}

} // namespace

DDS_Boolean DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(
    const PRESTypePluginDefaultEndpointData *endpointData, DDS_Boolean keyOnly, DDS_Boolean copy,
    int64_t *capturedValue, QELCdrStream *input, QELCdrStream *output, DDS_DynamicDataOptionalMemberIterator *iterator,
    DDS_DynamicDataTypePluginTypeInfo *typeInfo, DDS_Boolean writeListEnd)
{
    if (input == nullptr || typeInfo == nullptr || (copy && output == nullptr))
        return DDS_BOOLEAN_FALSE;
    ToWire w{endpointData, input, output};
    /* These bytes leave the process: no stale byte of a pooled buffer goes out as padding. */
    int32_t zeroPadding = output != nullptr ? output->zeroPadding : 0;
    if (output != nullptr)
        output->zeroPadding = 1;
    DDS_Boolean ok = convert(w, keyOnly, copy, capturedValue, iterator, *typeInfo, writeListEnd);
    if (output != nullptr)
        output->zeroPadding = zeroPadding;
    return ok;
}
