#include <string.h>

#include "cdr/ParameterList.h"
#include "dds/dynamicdata/DynamicData1ConversionI.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

/*
 * From received parametrized CDR to the internal representation. Every
 * mutable level is walked once to note where its members lie; the members
 * are then converted in declaration order from those places, the missing
 * ones taking their default values. The input is untrusted: every length
 * is checked against the input's end before it is used.
 */

namespace {

struct FromWire {
    uint32_t *size; /* size-only mode when set */
    QELCdrStream *output;
    int32_t enumValidation;
    const PRESTypePluginSampleAssignabilityProperty *assignability;
};

DDS_Boolean convert(FromWire &r, DDS_Boolean keyOnly, QELCdrStream *input,
                    const DDS_DynamicDataTypePluginPositionWindow &window, DDS_DynamicDataOptionalMemberIterator *it,
                    DDS_DynamicDataTypePluginTypeInfo info);

DDS_Boolean fail(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, what);
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean writeDefault(FromWire &r, const DDS_TypeCode *type)
{
    if (!DDS_DynamicData1_writeDefault(type, r.size, r.output))
        return fail("error initializing CDR stream");
    return DDS_BOOLEAN_TRUE;
}

/* The window of a nested level: the entries after the first used ones of this level. */
DDS_DynamicDataTypePluginPositionWindow nestedWindow(const DDS_DynamicDataTypePluginPositionWindow &window,
                                                     uint32_t used)
{
    DDS_DynamicDataTypePluginPositionWindow nested = window;
    if (used > window.capacity)
        used = window.capacity;
    nested.capacity = window.capacity - used;
    nested.entries = window.entries != nullptr ? window.entries + used : nullptr;
    return nested;
}

bool entryValid(const DDS_DynamicDataTypePluginPositionWindow &window, uint32_t i, uint64_t stamp)
{
    return i < window.capacity && window.entries != nullptr && window.entries[i].stamp == stamp;
}

/* A stream over the recorded bytes of a member, same byte order as the input. */
QELCdrStream subStream(const QELCdrStream *input, const DDS_DynamicDataTypePluginStreamMemberPositionInfo &entry)
{
    QELCdrStream sub = *input;
    sub.bufferStart = entry.position;
    sub.alignmentOrigin = entry.position;
    sub.currentPosition = entry.position;
    sub.bufferLength = entry.length;
    return sub;
}

/* What follows a member (or the list end) stays aligned from where the header put the origin. */
void restoreAfterMember(QELCdrStream *input, const QELCdrStreamWindow &window, uint32_t length)
{
    QELCdrStream_restoreParameterBuffer(input, &window, length);
}

bool isComplex(DDS_TCKind kind)
{
    return !DDS_DynamicData1_isRunKind(kind) && kind != DDS_TK_STRING && kind != DDS_TK_WSTRING;
}

DDS_DynamicDataOptionalNode *previousSibling(DDS_DynamicDataOptionalNode *parent, DDS_DynamicDataOptionalNode *node)
{
    DDS_DynamicDataOptionalNode *previous = nullptr;
    for (DDS_DynamicDataOptionalNode *c = parent->firstChild; c != nullptr && c != node; c = c->next)
        previous = c;
    return previous;
}

/* Drops a node nothing present hangs below; the next node goes where it stood. */
void dropNode(DDS_DynamicDataOptionalMemberIterator *it, DDS_DynamicDataOptionalNode *node)
{
    DDS_DynamicDataOptionalNode *previous = previousSibling(it->parent, node);
    DDS_DynamicDataOptionalMemberTree_remove_child(it->tree, it->parent, node);
    it->current = previous != nullptr ? previous : it->parent;
}

DDS_Boolean convertStruct(FromWire &r, DDS_Boolean keyOnly, QELCdrStream *input,
                          const DDS_DynamicDataTypePluginPositionWindow &window,
                          DDS_DynamicDataOptionalMemberIterator *it, const DDS_DynamicDataTypePluginTypeInfo &outer)
{
    DDS_DynamicDataTypePluginTypeInfo info = outer;
    const DDS_TypeCode *type = info.currentType;
    info.enclosingType = type;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return fail("error getting TypeCode extensibility kind");
    bool isMutable = extensibility == DDS_MUTABLE_EXTENSIBILITY;
    DDS_Boolean hasKey = DDS_BOOLEAN_FALSE;
    if (keyOnly) {
        hasKey = DDS_TypeCode_has_key_members(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return fail("error calling is_keyed");
    }
    if (DDS_TypeCode_kind(type, &ex) == DDS_TK_VALUE) {
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return fail("error getting concrete base");
        DDS_TCKind baseKind = base != nullptr ? DDS_TypeCode_kind(base, &ex) : DDS_TK_NULL;
        DDS_Boolean baseHasKey =
            (baseKind != DDS_TK_NULL && keyOnly) ? DDS_TypeCode_has_key_members(base, &ex) : DDS_BOOLEAN_FALSE;
        if (baseKind != DDS_TK_NULL && !(keyOnly && hasKey && !baseHasKey)) {
            DDS_DynamicDataTypePluginTypeInfo baseInfo = info;
            baseInfo.currentType = base;
            if (isMutable) {
                /* The base reads its members from the same member list, which is then read again for T. */
                QELCdrStream saved = *input;
                input->bufferLength = QELCdrStream_getRemainder(input);
                input->bufferStart = input->currentPosition;
                DDS_Boolean ok = convert(r, keyOnly, input, window, it, baseInfo);
                *input = saved;
                if (!ok)
                    return DDS_BOOLEAN_FALSE;
            } else if (!convert(r, keyOnly, input, window, it, baseInfo)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return fail("error getting member count");
    uint64_t stamp = 0;
    if (isMutable && DDS_DynamicDataTypePlugin_initialize_stream_type_info(&window, &stamp, type, input) != 0)
        return fail("error initializing stream info");
    DDS_DynamicDataTypePluginPositionWindow nested = isMutable ? nestedWindow(window, count) : window;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        if (keyOnly && hasKey) {
            DDS_Boolean isKey = DDS_TypeCode_is_member_key(type, i, &ex);
            if (ex != DDS_TC_ERROR_NONE)
                return fail("error getting key attribute");
            if (!isKey) {
                if (it != nullptr)
                    it->position++;
                continue;
            }
        }
        const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, i, &ex);
        if (ex != DDS_TC_ERROR_NONE || memberType == nullptr)
            return fail("error getting member type");
        memberType = DDS_DynamicData1_resolveAlias(memberType, &ex);
        if (ex != DDS_TC_ERROR_NONE || memberType == nullptr)
            return fail("error resolving alias");
        DDS_TCKind memberKind = DDS_TypeCode_kind(memberType, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return fail("error getting member kind");
        DDS_Boolean required = DDS_TypeCode_is_member_required(type, i, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return fail("error checking is_member_required");
        DDS_Boolean optional = required ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
        DDS_Boolean complex = isComplex(memberKind) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_DynamicDataTypePluginTypeInfo memberInfo = info;
        memberInfo.currentType = memberType;
        DDS_Boolean memberKeyOnly = (keyOnly && hasKey) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;

        /* Where the member's bytes are; none: it did not arrive and takes its default value. */
        QELCdrStream sub;
        QELCdrStream *from = nullptr;
        bool headed = false;
        QELCdrStreamWindow headerWindow{};
        uint32_t headerLength = 0;
        if (isMutable) {
            if (entryValid(window, i, stamp)) {
                sub = subStream(input, window.entries[i]);
                from = &sub;
            }
        } else if (QELCdrStream_getRemainder(input) > 0) {
            if (optional) {
                uint32_t id = 0;
                QELBool extended = QEL_FALSE;
                if (!QELCdrStream_deserializeParameterHeader(input, &headerWindow, &id, &headerLength, &extended,
                                                             nullptr)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
                    return fail("error deserializing member header");
                }
                headed = true;
                if (headerLength > 0)
                    from = input;
                else
                    restoreAfterMember(input, headerWindow, 0);
            } else {
                from = input;
            }
        }
        if (from == nullptr) {
            if (!writeDefault(r, memberType))
                return DDS_BOOLEAN_FALSE;
        } else {
            DDS_DynamicDataOptionalMemberIterator child{};
            DDS_DynamicDataOptionalMemberIterator *childIt = nullptr;
            if (it != nullptr && (optional || complex)) {
                if (!DDS_DynamicDataTypePlugin_optional_info_begin(it, &child, optional, complex))
                    return fail("error updating the optional member information");
                childIt = &child;
            }
            DDS_Boolean ok = convert(r, memberKeyOnly, from, nested, childIt, memberInfo);
            if (headed)
                restoreAfterMember(input, headerWindow, headerLength);
            if (!ok)
                return fail("error converting from extended CDR to CDR");
            if (childIt != nullptr)
                DDS_DynamicDataTypePlugin_optional_info_end(it, &child, optional, complex);
        }
        if (it != nullptr)
            it->position++;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean unknownDiscriminator(FromWire &r, const DDS_TypeCode *type, DDS_DynamicDataOptionalMemberIterator *it,
                                 const DDS_DynamicDataTypePluginTypeInfo &outer)
{
    if (r.assignability == nullptr || !r.assignability->acceptUnknownUnionDiscriminator) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "received an unknown discriminator");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    if (it != nullptr) {
        DDS_Long position = DDS_TypeCode_get_default_discriminator(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return fail("select default discriminator");
        DDS_DynamicDataOptionalNode *node = DDS_DynamicDataOptionalMemberTree_assertChild(
            it->tree, it->parent, it->current, position, DDS_BOOLEAN_TRUE);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_NODE_FAILURE_s, "optionalMemberNode");
            return fail("error updating the optional member information");
        }
        it->current = node;
    }
    DDS_TCError e1 = DDS_TC_ERROR_NONE, e2 = DDS_TC_ERROR_NONE, e3 = DDS_TC_ERROR_NONE;
    const char *top = DDS_TypeCode_name(outer.topType, &e1);
    if (type == outer.topType) {
        if (e1 != DDS_TC_ERROR_NONE)
            return fail("error getting type code name");
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_DD1PLUGIN_LOG_UNKNOWN_DISCRIMINATOR_s, top);
    } else {
        const char *enclosing = DDS_TypeCode_name(outer.enclosingType, &e2);
        const char *name = DDS_TypeCode_name(type, &e3);
        if (e1 != DDS_TC_ERROR_NONE || e2 != DDS_TC_ERROR_NONE || e3 != DDS_TC_ERROR_NONE)
            return fail("error getting type code name");
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_DD1PLUGIN_LOG_UNKNOWN_NESTED_DISCRIMINATOR_sss, top, enclosing, name);
    }
    return writeDefault(r, type);
}

/* The member a final or appendable union's discriminator selects; -1 for none. */
DDS_Boolean selectByLabel(const DDS_TypeCode *type, DDS_UnsignedLong count, int64_t value, DDS_Long *selected)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_Long defaultIndex = DDS_TypeCode_default_index(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return fail("error getting default index");
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        if ((DDS_Long)i == defaultIndex)
            continue;
        DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(type, i, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return fail("error getting label count");
        for (DDS_UnsignedLong j = 0; j < labels; ++j) {
            DDS_Long label = DDS_TypeCode_member_label(type, i, j, &ex);
            if (ex != DDS_TC_ERROR_NONE)
                return fail("error getting label");
            if ((int64_t)label == value) {
                *selected = (DDS_Long)i;
                return DDS_BOOLEAN_TRUE;
            }
        }
    }
    *selected = (defaultIndex >= 0 && (DDS_UnsignedLong)defaultIndex < count) ? defaultIndex : -1;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean convertUnion(FromWire &r, QELCdrStream *input, const DDS_DynamicDataTypePluginPositionWindow &window,
                         DDS_DynamicDataOptionalMemberIterator *it, const DDS_DynamicDataTypePluginTypeInfo &outer)
{
    DDS_DynamicDataTypePluginTypeInfo info = outer;
    const DDS_TypeCode *type = info.currentType;
    info.enclosingType = type;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return fail("error getting TypeCode extensibility kind");
    bool isMutable = extensibility == DDS_MUTABLE_EXTENSIBILITY;
    const DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(type, &ex);
    if (ex != DDS_TC_ERROR_NONE || discriminator == nullptr)
        return fail("error getting discriminator type");
    discriminator = DDS_DynamicData1_resolveAlias(discriminator, &ex);
    if (ex != DDS_TC_ERROR_NONE || discriminator == nullptr)
        return fail("error resolving alias");
    DDS_TCKind discriminatorKind = DDS_TypeCode_kind(discriminator, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return fail("error getting discriminator kind");
    DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return fail("error getting member count");

    uint64_t stamp = 0;
    QELCdrStream discriminatorStream;
    QELCdrStream *from = input;
    if (isMutable) {
        int32_t walked = DDS_DynamicDataTypePlugin_initialize_stream_type_info(&window, &stamp, type, input);
        if (walked == 1)
            return fail("error initializing stream info");
        if (walked == 2)
            return unknownDiscriminator(r, type, it, outer);
        /* A member list without discriminator: the union takes its default value. */
        if (!entryValid(window, 0, stamp))
            return writeDefault(r, type);
        discriminatorStream = subStream(input, window.entries[0]);
        from = &discriminatorStream;
    }
    int32_t before = QELCdrStream_getRemainder(from);
    DDS_Boolean aligned = DDS_DynamicData1_alignInput(from, (int32_t)DDS_DynamicData1_kindAlignment(discriminatorKind));
    if (!aligned && before > 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
        return DDS_BOOLEAN_FALSE;
    }
    if (!aligned || QELCdrStream_getRemainder(from) <= 0)
        return writeDefault(r, type);
    DDS_DynamicDataTypePluginTypeInfo discriminatorInfo = info;
    discriminatorInfo.currentType = discriminator;
    int64_t value = 0;
    if (!DDS_DynamicDataTypePlugin_process_primitive_cdr_value(r.size, &value, 1, r.enumValidation, DDS_BOOLEAN_TRUE,
                                                               from, r.output, &discriminatorInfo))
        return fail("error copying CDR value");

    /*
     * The member is the one the discriminator selects, also in a member list: whoever reads the internal
     * representation finds the member after the discriminator by its label, so another member's bytes there would
     * be read as this one's and put everything after the union out of place. A member list that lacks the selected
     * member gives it its default value; other members in it are passed over.
     */
    DDS_Long selected = -1;
    if (!selectByLabel(type, count, value, &selected))
        return DDS_BOOLEAN_FALSE;
    if (selected < 0)
        return DDS_BOOLEAN_TRUE;
    QELCdrStream memberStream;
    QELCdrStream *memberFrom = input;
    DDS_DynamicDataTypePluginPositionWindow nested = window;
    bool arrived = true;
    if (isMutable) {
        arrived = entryValid(window, (uint32_t)selected + 1u, stamp);
        if (arrived) {
            memberStream = subStream(input, window.entries[selected + 1]);
            memberFrom = &memberStream;
        }
        nested = nestedWindow(window, count + 1);
    }
    const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, (DDS_UnsignedLong)selected, &ex);
    if (ex != DDS_TC_ERROR_NONE || memberType == nullptr)
        return fail("error getting member type");
    memberType = DDS_DynamicData1_resolveAlias(memberType, &ex);
    if (ex != DDS_TC_ERROR_NONE || memberType == nullptr)
        return fail("error resolving alias");
    if (!arrived || QELCdrStream_getRemainder(memberFrom) <= 0)
        return writeDefault(r, memberType);
    DDS_DynamicDataOptionalMemberIterator child{};
    DDS_DynamicDataOptionalMemberIterator *childIt = nullptr;
    if (it != nullptr) {
        DDS_DynamicDataOptionalNode *node = DDS_DynamicDataOptionalMemberTree_assertChild(
            it->tree, it->parent, it->current, (int32_t)value, DDS_BOOLEAN_TRUE);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_NODE_FAILURE_s, "optionalMemberNode");
            return fail("error updating the optional member information");
        }
        it->current = node;
        it->flag = 1;
        child = {it->tree, node, node, 1, 0};
        childIt = &child;
    }
    DDS_DynamicDataTypePluginTypeInfo memberInfo = info;
    memberInfo.currentType = memberType;
    if (!convert(r, DDS_BOOLEAN_FALSE, memberFrom, nested, childIt, memberInfo))
        return fail("error converting from extended CDR to CDR");
    if (childIt != nullptr && !child.flag)
        DDS_DynamicDataOptionalMemberTree_clear_children(it->tree, child.parent);
    return DDS_BOOLEAN_TRUE;
}

/* Before a length-prefixed value: false when the input is over (the value then takes its default). */
DDS_Boolean alignToLength(QELCdrStream *input, bool *over)
{
    *over = QELCdrStream_getRemainder(input) <= 0;
    if (*over)
        return DDS_BOOLEAN_TRUE;
    if (!DDS_DynamicData1_alignInput(input, 4)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
        return DDS_BOOLEAN_FALSE;
    }
    *over = QELCdrStream_getRemainder(input) <= 0;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean convertString(FromWire &r, QELCdrStream *input, DDS_TCKind kind,
                          const DDS_DynamicDataTypePluginTypeInfo &info)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong bound = DDS_TypeCode_length(info.currentType, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return fail("error getting string maximum length");
    bool over = false;
    if (!alignToLength(input, &over))
        return DDS_BOOLEAN_FALSE;
    if (over)
        return writeDefault(r, info.currentType);
    uint32_t length = 0;
    if (!DDS_DynamicData1_readUnsignedLong(input, &length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "string length");
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t content = (uint64_t)length * (kind == DDS_TK_WSTRING ? 4u : 1u);
    const bool within = QELCdrStream_checkSize(input, (int64_t)content) != 0;
    if (!within)
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
    if ((uint64_t)length > (uint64_t)bound + 1u || !within) {
        DDS_TCError nameError = DDS_TC_ERROR_NONE;
        const char *top = DDS_TypeCode_name(info.topType, &nameError);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_STRING_TOO_LONG_lus, (unsigned long)length,
                top != nullptr ? top : "");
        return DDS_BOOLEAN_FALSE;
    }
    if (r.size != nullptr) {
        uint64_t grown = (uint64_t)DDS_DynamicData1_alignSize(*r.size, 4) + 4u + content;
        if (grown > 0xFFFFFFFFu) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
            return DDS_BOOLEAN_FALSE;
        }
        *r.size = (uint32_t)grown;
    } else {
        if (!DDS_DynamicData1_writeUnsignedLong(r.output, length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "string length");
            return DDS_BOOLEAN_FALSE;
        }
        if (!QELCdrStream_checkSize(r.output, (int64_t)content)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "insufficient space");
            return DDS_BOOLEAN_FALSE;
        }
        memcpy(r.output->currentPosition, input->currentPosition, (size_t)content);
        r.output->currentPosition += content;
    }
    input->currentPosition += content;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean convertCollection(FromWire &r, DDS_Boolean keyOnly, QELCdrStream *input, DDS_TCKind kind,
                              const DDS_DynamicDataTypePluginPositionWindow &window,
                              DDS_DynamicDataOptionalMemberIterator *it, const DDS_DynamicDataTypePluginTypeInfo &info)
{
    const DDS_TypeCode *type = info.currentType;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *element = DDS_TypeCode_content_type(type, &ex);
    if (ex != DDS_TC_ERROR_NONE || element == nullptr)
        return fail("error getting content type");
    element = DDS_DynamicData1_resolveAlias(element, &ex);
    if (ex != DDS_TC_ERROR_NONE || element == nullptr)
        return fail("error resolving alias");
    bool isSequence = kind == DDS_TK_SEQUENCE;
    uint32_t count = 0;
    if (isSequence) {
        bool over = false;
        if (!alignToLength(input, &over))
            return DDS_BOOLEAN_FALSE;
        if (over)
            return writeDefault(r, type);
        if (!DDS_DynamicData1_readUnsignedLong(input, &count)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "sequence length");
            return DDS_BOOLEAN_FALSE;
        }
        DDS_UnsignedLong bound = DDS_TypeCode_length(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return fail("error getting sequence maximum length");
        /* Checked in size-only mode too: a forged length would otherwise run the element loop away. */
        if (count > bound)
            return fail("incoming sequence length greater than the maximum allowed");
        if (r.size != nullptr) {
            *r.size = DDS_DynamicData1_alignSize(*r.size, 4) + 4u;
        } else if (!DDS_DynamicData1_writeUnsignedLong(r.output, count)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_SERIALIZATION_ERROR_s, "sequence length");
            return DDS_BOOLEAN_FALSE;
        }
    } else {
        count = DDS_TypeCode_element_count(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return fail("error getting dimension count");
    }
    if (count == 0)
        return DDS_BOOLEAN_TRUE;
    DDS_TCKind elementKind = DDS_TypeCode_kind(element, &ex);
    DDS_DynamicDataTypePluginTypeInfo elementInfo = info;
    elementInfo.currentType = element;
    if (DDS_DynamicData1_isRunKind(elementKind)) {
        if (!DDS_DynamicDataTypePlugin_process_primitive_cdr_value(r.size, nullptr, count, r.enumValidation,
                                                                   DDS_BOOLEAN_TRUE, input, r.output, &elementInfo))
            return fail("error copying CDR value");
        return DDS_BOOLEAN_TRUE;
    }
    bool nodes = elementKind != DDS_TK_STRING && elementKind != DDS_TK_WSTRING;
    for (uint32_t k = 1; k <= count; ++k) {
        /* Received elements are all there: a sequence cut short is corrupt. */
        if (isSequence && QELCdrStream_getRemainder(input) <= 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
            return DDS_BOOLEAN_FALSE;
        }
        DDS_DynamicDataOptionalMemberIterator child{};
        DDS_DynamicDataOptionalMemberIterator *childIt = nullptr;
        DDS_DynamicDataOptionalNode *node = nullptr;
        if (it != nullptr) {
            node = DDS_DynamicDataOptionalMemberTree_assertChild(it->tree, it->parent, it->current, (int32_t)k,
                                                                 isSequence ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
            if (node == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_NODE_FAILURE_s, "optionalMemberNode");
                return fail("error updating the optional member information");
            }
            it->current = node;
            if (isSequence)
                it->flag = 1;
            if (nodes) {
                child = {it->tree, node, node, 1, 0};
                childIt = &child;
            }
        }
        if (!convert(r, keyOnly, input, window, childIt, elementInfo))
            return fail("error converting from extended CDR to CDR");
        if (childIt != nullptr) {
            if (child.flag)
                it->flag = 1;
            else if (isSequence)
                DDS_DynamicDataOptionalMemberTree_clear_children(it->tree, node);
            else
                dropNode(it, node);
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean convert(FromWire &r, DDS_Boolean keyOnly, QELCdrStream *input,
                    const DDS_DynamicDataTypePluginPositionWindow &window, DDS_DynamicDataOptionalMemberIterator *it,
                    DDS_DynamicDataTypePluginTypeInfo info)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(info.currentType, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return fail("error getting kind");
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        return convertStruct(r, keyOnly, input, window, it, info);
    case DDS_TK_UNION:
        return convertUnion(r, input, window, it, info);
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        return convertString(r, input, kind, info);
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
        return convertCollection(r, keyOnly, input, kind, window, it, info);
    case DDS_TK_ALIAS: {
        const DDS_TypeCode *content = DDS_TypeCode_content_type(info.currentType, &ex);
        if (ex != DDS_TC_ERROR_NONE || content == nullptr)
            return fail("error getting content type");
        info.currentType = content;
        return convert(r, keyOnly, input, window, it, info);
    }
    case DDS_TK_SPARSE:
        return fail("DynamicData does not provide XTypes mutability support for DDS_TK_SPARSE types");
    default:
        if (!DDS_DynamicData1_isRunKind(kind))
            return fail("unexpected kind");
        if (!DDS_DynamicDataTypePlugin_process_primitive_cdr_value(r.size, nullptr, 1, r.enumValidation,
                                                                   DDS_BOOLEAN_TRUE, input, r.output, &info))
            return fail("error copying CDR value");
        return DDS_BOOLEAN_TRUE;
    }
}

/* The member index the type's index gives the id; without an index, a scan of the members. */
DDS_Long memberIndexById(const DDS_TypeCode *type, DDS_Long id)
{
    DDS_Long index = DDS_TypeCode_index_find_member_by_member_id(type, id);
    if (index >= 0)
        return index;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &ex);
    for (DDS_UnsignedLong i = 0; ex == DDS_TC_ERROR_NONE && i < count; ++i) {
        if (DDS_TypeCode_member_id(type, i, &ex) == id && ex == DDS_TC_ERROR_NONE)
            return (DDS_Long)i;
    }
    return -1;
}

} // namespace

int32_t DDS_DynamicDataTypePlugin_initialize_stream_type_info(const DDS_DynamicDataTypePluginPositionWindow *window,
                                                              uint64_t *stamp, const DDS_TypeCode *type,
                                                              QELCdrStream *input)
{
    uint64_t level = ++*window->stamp;
    *stamp = level;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    bool isUnion = DDS_TypeCode_kind(type, &ex) == DDS_TK_UNION;
    int32_t result = 0;
    for (;;) {
        QELCdrStreamWindow outer{};
        uint32_t id = 0;
        uint32_t length = 0;
        QELBool extended = QEL_FALSE;
        QELBool mustUnderstand = QEL_FALSE;
        if (QELCdrStream_getRemainder(input) <= 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error deserializing member header");
            return 1;
        }
        if (!QELCdrStream_deserializeParameterHeader(input, &outer, &id, &length, &extended, &mustUnderstand)) {
            /* A header, or the member it announces, that starts but runs past the input. */
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "no space");
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error deserializing member header");
            return 1;
        }
        if (!extended && id == QEL_CDR_PID_LIST_END) {
            restoreAfterMember(input, outer, length);
            return result;
        }
        int64_t entry = -1;
        if (!extended && id == QEL_CDR_PID_IGNORE) {
            entry = -1;
        } else if (isUnion && id == 0) {
            entry = 0;
        } else {
            DDS_Long index = memberIndexById(type, (DDS_Long)id);
            if (index >= 0) {
                entry = isUnion ? (int64_t)index + 1 : index;
            } else if (isUnion) {
                result = 2;
            } else if (mustUnderstand) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "unknown member ID");
                return 1;
            }
        }
        if (entry >= 0) {
            if ((uint64_t)entry >= window->capacity || window->entries == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "insufficient space to store member position");
                return 1;
            }
            DDS_DynamicDataTypePluginStreamMemberPositionInfo &slot = window->entries[entry];
            slot.stamp = level;
            slot.length = (int32_t)length;
            slot.position = input->currentPosition;
        }
        restoreAfterMember(input, outer, length);
    }
}

DDS_Boolean DDS_DynamicDataTypePlugin_optional_info_begin(DDS_DynamicDataOptionalMemberIterator *iterator,
                                                          DDS_DynamicDataOptionalMemberIterator *child,
                                                          DDS_Boolean optional, DDS_Boolean)
{
    DDS_DynamicDataOptionalNode *node = DDS_DynamicDataOptionalMemberTree_assertChild(
        iterator->tree, iterator->parent, iterator->current, iterator->position, optional);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_NODE_FAILURE_s, "optionalMemberNode");
        return DDS_BOOLEAN_FALSE;
    }
    iterator->current = node;
    if (optional)
        iterator->flag = 1;
    *child = {iterator->tree, node, node, 1, 0};
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicDataTypePlugin_optional_info_end(DDS_DynamicDataOptionalMemberIterator *iterator,
                                                 DDS_DynamicDataOptionalMemberIterator *child, DDS_Boolean optional,
                                                 DDS_Boolean complex)
{
    if (child->flag) {
        iterator->flag = 1;
        return;
    }
    if (!complex)
        return;
    if (optional)
        DDS_DynamicDataOptionalMemberTree_clear_children(iterator->tree, child->parent);
    else
        dropNode(iterator, child->parent);
}

DDS_Boolean DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(
    uint32_t *sizeAccumulator, const DDS_DynamicDataTypePluginPositionWindow *window,
    DDS_DynamicDataOptionalMemberIterator *iterator, DDS_Boolean keyOnly, QELCdrStream *input, QELCdrStream *output,
    DDS_DynamicDataTypePluginTypeInfo *typeInfo, const PRESTypePluginSampleAssignabilityProperty *assignability)
{
    if (input == nullptr || typeInfo == nullptr || (sizeAccumulator == nullptr && output == nullptr))
        return DDS_BOOLEAN_FALSE;
    uint64_t localStamp = 0;
    DDS_DynamicDataTypePluginPositionWindow none{&localStamp, 0, nullptr};
    FromWire r{sizeAccumulator, output,
               (assignability != nullptr && assignability->acceptUnknownEnumValue)
                   ? DDS_DYNAMIC_DATA1_ENUM_VALIDATION_REPLACE
                   : DDS_DYNAMIC_DATA1_ENUM_VALIDATION_REJECT,
               assignability};
    /* Padding of the internal representation is zero, as samples are compared bytewise. */
    int32_t zeroPadding = output != nullptr ? output->zeroPadding : 0;
    if (output != nullptr)
        output->zeroPadding = 1;
    DDS_Boolean ok =
        convert(r, keyOnly, input, window != nullptr && window->stamp != nullptr ? *window : none, iterator, *typeInfo);
    if (output != nullptr)
        output->zeroPadding = zeroPadding;
    return ok;
}
