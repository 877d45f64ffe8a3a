#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilter.h"
#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

/*
 * Field names to access paths. The path's address always stands where the
 * running offset stands: every found member moves it there with an add step,
 * a reference restarts the offset at 0 inside the referenced block.
 */
namespace {

const char *const LOOKUP = "DDS_SqlFilter_symbol_lookup";
const char *const ENUM_LOOKUP = "DDS_SqlFilter_enum_lookup";
const int MAX_DEPTH = 100;

/* A name for a message: the text from first on, bounded. */
struct NameText {
    char text[256];
    NameText(const char *first, const char *last)
    {
        size_t length = (size_t)(last - first);
        if (length >= sizeof(text)) {
            length = sizeof(text) - 1;
        }
        memcpy(text, first, length);
        text[length] = '\0';
    }
};

bool isAggregation(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

DDS_TCKind nodeKind(const DDS_SqlTypeSupport_DynamicType *node)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(node->typeCode, &error);
    return error == DDS_TC_ERROR_NONE ? kind : DDS_TK_NULL;
}

DDS_UnsignedLong alignUp(DDS_UnsignedLong value, DDS_UnsignedLong alignment)
{
    if (alignment > 1 && value % alignment != 0) {
        value += alignment - value % alignment;
    }
    return value;
}

/* Appends one step, merging it into the last one where it can; false when out of memory. */
bool appendStep(DDS_SqlFilterSymbol *symbol, const DDS_SqlFilterPathStep &step)
{
    DDS_SqlFilterPathStep *last = &symbol->steps[symbol->stepCount];
    uint32_t lastKind = DDS_SqlFilterPathStep_kind(last);
    uint32_t kind = DDS_SqlFilterPathStep_kind(&step);
    if (lastKind == DDS_SQLFILTER_STEP_EMPTY) {
        *last = step;
        return true;
    }
    if (kind == DDS_SQLFILTER_STEP_ADD && lastKind == DDS_SQLFILTER_STEP_ADD) {
        last->value += step.value;
        return true;
    }
    if (kind == DDS_SQLFILTER_STEP_DEREFERENCE && lastKind == DDS_SQLFILTER_STEP_DEREFERENCE &&
        DDS_SqlFilterPathStep_count(last) + DDS_SqlFilterPathStep_count(&step) <= 0x0FFFu) {
        last->code = (uint16_t)(last->code + DDS_SqlFilterPathStep_count(&step));
        return true;
    }
    if (symbol->stepCount + 1 >= symbol->stepCapacity) {
        int32_t capacity = symbol->stepCapacity * 2;
        if (QELOsapiHeap_reallocateArray(&symbol->steps, capacity, DDS_SqlFilterPathStep) == nullptr) {
            return false;
        }
        symbol->stepCapacity = capacity;
    }
    symbol->steps[++symbol->stepCount] = step;
    return true;
}

DDS_SqlFilterPathStep makeStep(uint32_t kind, uint32_t count)
{
    DDS_SqlFilterPathStep step;
    memset(&step, 0, sizeof(step));
    step.code = (uint16_t)((kind << 12) | (count & 0x0FFFu));
    step.index = -1;
    return step;
}

bool appendAdd(DDS_SqlFilterSymbol *symbol, DDS_UnsignedLong offset)
{
    DDS_SqlFilterPathStep step = makeStep(DDS_SQLFILTER_STEP_ADD, 0);
    step.value = offset;
    return appendStep(symbol, step);
}

bool appendDereference(DDS_SqlFilterSymbol *symbol, uint32_t count)
{
    return count == 0 || appendStep(symbol, makeStep(DDS_SQLFILTER_STEP_DEREFERENCE, count));
}

/* Where the walk stands after each step. */
struct Walk {
    DDS_SqlFilterSymbol *symbol;
    const char *nameFirst;
    const char *nameLast;
    DDS_SqlTypeSupport_DynamicType *node;
    DDS_UnsignedLong offset;
    bool lastByReference;
};

bool outOfMemory()
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_INTERNAL_ERROR_s, "out of memory");
    return false;
}

bool hasKeyMembers(const DDS_SqlTypeSupport_DynamicType *node)
{
    for (int depth = 0; node != nullptr && depth < MAX_DEPTH; ++depth, node = node->base) {
        if (DDS_TypeCode_has_key_members(node->typeCode, nullptr)) {
            return true;
        }
    }
    return false;
}

void updateKeyFlag(DDS_SqlFilterSymbol *symbol, bool key, const DDS_SqlTypeSupport_DynamicType *owner)
{
    if (key) {
        if (symbol->keyFlag == -1) {
            symbol->keyFlag = 1;
        }
    } else if (symbol->keyFlag == -1) {
        symbol->keyFlag = 0;
    } else if (symbol->keyFlag == 1 && hasKeyMembers(owner)) {
        symbol->keyFlag = 0;
    }
}

/*
 * Whether the node is an optional array that the sample keeps in place, a
 * reference per element, as the plug-in tree lays out every array held by
 * reference. The interpreter's layout instead holds an optional array through
 * one reference to a block with the elements inline.
 */
bool isInPlaceOptionalArray(const DDS_SqlTypeSupport_DynamicType *node)
{
    return DDS_SqlTypeSupport_g_pluginDeserialization && node != nullptr && node->isOptional &&
           nodeKind(node) == DDS_TK_ARRAY;
}

bool hasInPlaceOptionalArray(const DDS_SqlTypeSupport_DynamicType *node, int depth)
{
    if (node == nullptr || depth > MAX_DEPTH) {
        return false;
    }
    if (isInPlaceOptionalArray(node) || hasInPlaceOptionalArray(node->contained, depth + 1) ||
        hasInPlaceOptionalArray(node->base, depth + 1)) {
        return true;
    }
    for (DDS_UnsignedLong i = 0; i < node->memberCount; ++i) {
        if (node->members[i] != nullptr && hasInPlaceOptionalArray(node->members[i]->type, depth + 1)) {
            return true;
        }
    }
    return false;
}

/*
 * Bytes a member of the node (or, without a member, the node itself) takes in
 * the sample. Where an optional array lies in place, the one-reference size of
 * the interpreter's layout is wrong: the plug-in tree's own layout answers, so
 * that the paths read the sample where its deserialization wrote it.
 */
bool layoutSize(DDS_SqlTypeSupport_DynamicType *node, DDS_SqlTypeSupport_DynamicTypeMember *member,
                DDS_UnsignedLong *size)
{
    if (!hasInPlaceOptionalArray(member != nullptr ? member->type : node, 0)) {
        return DDS_TypeCode_get_member_size_ex(node, member, size) == 0;
    }
    DDS_UnsignedLong running = 0;
    if (member == nullptr) {
        DDS_SqlTypeSupport_DynamicTypePlugin *plugin =
            DDS_SqlTypeSupport_DynamicType_create_plugin(node, &running, nullptr);
        if (plugin == nullptr) {
            return false;
        }
        *size = plugin->size;
        DDS_SqlTypeSupport_delete_dynamic_plugin(plugin);
        return true;
    }
    DDS_SqlTypeSupport_DynamicTypeMemberPlugin *plugin =
        DDS_SqlTypeSupport_DynamicType_create_plugin_member(member, 0, &running, nullptr);
    if (plugin == nullptr) {
        return false;
    }
    *size = running;
    DDS_SqlTypeSupport_delete_dynamic_plugin(plugin->typePlugin);
    QELOsapiHeap_freeStructure(plugin);
    return true;
}

} // namespace

/*
 * The member a name reaches and its offset, searching the bases first; steps
 * are written at nesting level 0 only. *foundIndex is the TypeCode index.
 */
static DDS_SqlTypeSupport_DynamicTypeMember *findMember(DDS_SqlTypeSupport_DynamicType *node, const char *name,
                                                        size_t length, DDS_UnsignedLong *offset, int level,
                                                        DDS_UnsignedLong *foundIndex, bool *failed)
{
    if (level > MAX_DEPTH) {
        *failed = true;
        return nullptr;
    }
    DDS_TCKind kind = nodeKind(node);
    DDS_SqlTypeSupport_DynamicTypeMember *fromBase = nullptr;
    DDS_UnsignedLong baseOffset = 0;
    DDS_UnsignedLong baseIndex = 0;
    if ((kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) && node->base != nullptr) {
        DDS_UnsignedLong running = *offset;
        fromBase = findMember(node->base, name, length, &running, level + 1, &baseIndex, failed);
        if (*failed) {
            return nullptr;
        }
        baseOffset = running;
        /* Own members follow the whole base. */
        DDS_UnsignedLong baseSize = 0;
        if (!layoutSize(node->base, nullptr, &baseSize)) {
            *failed = true;
            return nullptr;
        }
        *offset = alignUp(alignUp(*offset, node->base->alignment) + baseSize, node->base->alignment);
    }
    for (DDS_UnsignedLong i = 0; i < node->memberCount; ++i) {
        DDS_SqlTypeSupport_DynamicTypeMember *member = node->members[i];
        DDS_UnsignedLong index = i;
        if (kind == DDS_TK_SPARSE) {
            DDS_Long found = DDS_TypeCode_find_member_by_id_default(node->typeCode, member->memberId, nullptr);
            if (found < 0) {
                *failed = true;
                return nullptr;
            }
            index = (DDS_UnsignedLong)found;
        }
        *offset = alignUp(*offset, member->alignment);
        const char *memberName = DDS_TypeCode_member_name(node->typeCode, index, nullptr);
        if (memberName != nullptr && strlen(memberName) == length && memcmp(memberName, name, length) == 0) {
            *foundIndex = index;
            return member;
        }
        DDS_UnsignedLong size = 0;
        if (!layoutSize(node, member, &size)) {
            *failed = true;
            return nullptr;
        }
        *offset += size;
    }
    if (fromBase != nullptr) {
        *offset = baseOffset;
        *foundIndex = baseIndex;
    }
    return fromBase;
}

static bool memberByReference(const DDS_SqlTypeSupport_DynamicTypeMember *member)
{
    return member->isOptional || (member->isPointer && nodeKind(member->type) != DDS_TK_ARRAY);
}

DDS_TCKind DDS_SqlFilter_resolvedKind(const DDS_TypeCode *tc, DDS_TCError *ex)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    for (int depth = 0; tc != nullptr && depth < MAX_DEPTH; ++depth) {
        DDS_TCKind kind = DDS_TypeCode_kind(tc, &error);
        if (error != DDS_TC_ERROR_NONE) {
            break;
        }
        if (kind != DDS_TK_ALIAS) {
            if (ex != nullptr) {
                *ex = DDS_TC_ERROR_NONE;
            }
            return kind;
        }
        tc = DDS_TypeCode_content_type(tc, &error);
    }
    if (ex != nullptr) {
        *ex = error != DDS_TC_ERROR_NONE ? error : DDS_TC_ERROR_BAD_ARGUMENT;
    }
    return DDS_TK_NULL;
}

/*
 * Elements held by reference are pointers in the array, each leading to its element; an optional
 * array holds them so only where it is kept in place.
 */
static bool arrayHoldsReferences(const DDS_SqlTypeSupport_DynamicType *array)
{
    return array->isPointer && (!array->isOptional || isInPlaceOptionalArray(array));
}

/* The array's octets do not lie side by side: the array or an alias of its element type holds references. */
static bool octetsHeldByReference(const DDS_SqlTypeSupport_DynamicType *array)
{
    if (arrayHoldsReferences(array)) {
        return true;
    }
    const DDS_SqlTypeSupport_DynamicType *node = array->contained;
    for (int depth = 0; node != nullptr && nodeKind(node) == DDS_TK_ALIAS && depth <= MAX_DEPTH; ++depth) {
        if (DDS_TypeCode_is_alias_pointer(node->typeCode, nullptr)) {
            return true;
        }
        node = node->contained;
    }
    return false;
}

/* Dereferences of a reference and of pointer aliases, sequence steps; the node behind the aliases. */
static DDS_SqlTypeSupport_DynamicType *appendTypeSteps(DDS_SqlTypeSupport_DynamicType *node, bool byReference,
                                                       DDS_SqlFilterSymbol *symbol)
{
    if (byReference && !appendDereference(symbol, 1)) {
        return nullptr;
    }
    uint32_t pointers = 0;
    for (int depth = 0; node != nullptr && nodeKind(node) == DDS_TK_ALIAS; ++depth) {
        if (depth > MAX_DEPTH) {
            return nullptr;
        }
        if (DDS_TypeCode_is_alias_pointer(node->typeCode, nullptr)) {
            ++pointers;
        }
        node = node->contained;
    }
    if (node == nullptr || !appendDereference(symbol, pointers)) {
        return nullptr;
    }
    if (nodeKind(node) == DDS_TK_SEQUENCE) {
        DDS_SqlFilterPathStep load = makeStep(DDS_SQLFILTER_STEP_LOAD, 0);
        load.shortOffset = (int16_t)offsetof(DDS_OctetSeq, contiguous_buffer);
        if (!appendStep(symbol, makeStep(DDS_SQLFILTER_STEP_SEQUENCE_CHECK, 0)) || !appendStep(symbol, load)) {
            return nullptr;
        }
    }
    return node;
}

DDS_SqlTypeSupport_DynamicType *DDS_SqlFilter_appendTypeSteps(DDS_SqlTypeSupport_DynamicType *node,
                                                              DDS_Boolean byReference, DDS_SqlFilterSymbol *symbol)
{
    return appendTypeSteps(node, byReference != 0, symbol);
}

/* One member name: the member's node, with the path extended; null after a logged failure. */
DDS_SqlTypeSupport_DynamicType *DDS_TypeCode_dereference_member_name(DDS_SqlTypeSupport_DynamicType *node,
                                                                     const char *name, size_t length,
                                                                     DDS_SqlFilterSymbol *symbol,
                                                                     DDS_UnsignedLong *offset, DDS_Long level,
                                                                     bool trackKey, bool *byReference)
{
    DDS_TCKind kind = nodeKind(node);
    if (!isAggregation(kind)) {
        return nullptr;
    }
    DDS_UnsignedLong entry = *offset;
    DDS_UnsignedLong running = entry;
    if (kind == DDS_TK_UNION) {
        if (node->contained == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_INTERNAL_ERROR_s,
                          "parent->contained_type == NULL");
            return nullptr;
        }
        if (length == 2 && memcmp(name, "_d", 2) == 0) {
            if (trackKey) {
                updateKeyFlag(symbol, false, node);
            }
            *byReference = false;
            return appendTypeSteps(node->contained, false, symbol);
        }
        DDS_UnsignedLong discriminatorSize = 0;
        if (DDS_TypeCode_get_member_size(node->contained, &discriminatorSize) != 0) {
            return nullptr;
        }
        running = alignUp(entry + discriminatorSize, node->alignment);
    }
    bool failed = false;
    DDS_UnsignedLong index = 0;
    DDS_UnsignedLong memberArea = running;
    DDS_SqlTypeSupport_DynamicTypeMember *member =
        findMember(node, name, length, &running, (int)level, &index, &failed);
    if (member == nullptr) {
        if (!failed) {
            NameText text(name, name + length);
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_MEMBER_NOT_FOUND_s, text.text);
        }
        return nullptr;
    }
    if (trackKey) {
        bool key = kind != DDS_TK_UNION && DDS_TypeCode_is_member_key(node->typeCode, index, nullptr);
        updateKeyFlag(symbol, key, node);
    }
    member->referenced = 1;
    if (kind == DDS_TK_UNION) {
        DDS_SqlFilterPathStep check = makeStep(DDS_SQLFILTER_STEP_UNION_CHECK, 0);
        check.shortOffset = (int16_t)(memberArea - entry);
        check.value = (uint32_t)DDS_SqlFilter_resolvedKind(node->contained->typeCode, nullptr);
        check.labelTable = node->labelTable;
        check.index = (int32_t)index;
        check.flag = DDS_TypeCode_default_index(node->typeCode, nullptr) == (DDS_Long)index ? 1 : 0;
        if (!appendAdd(symbol, memberArea - entry) || !appendStep(symbol, check)) {
            outOfMemory();
            return nullptr;
        }
        entry = memberArea;
    }
    if (!appendAdd(symbol, running - entry)) {
        outOfMemory();
        return nullptr;
    }
    *offset = running;
    *byReference = memberByReference(member);
    /* An optional array kept in place is reached without a dereference; only its elements are references. */
    bool dereference = *byReference && !isInPlaceOptionalArray(member->type);
    DDS_SqlTypeSupport_DynamicType *result = appendTypeSteps(member->type, dereference, symbol);
    if (result == nullptr) {
        outOfMemory();
    }
    return result;
}

long DDS_SqlFilter_parseIndex(const char *text, const char **end)
{
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    char *after = nullptr;
    long value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        value = strtol(text + 2, &after, 16);
    } else {
        value = strtol(text, &after, 10);
    }
    while (*after == ' ' || *after == '\t') {
        ++after;
    }
    *end = after;
    return value;
}

/* One index group (all dimensions of an array); *position moves past it. */
DDS_SqlTypeSupport_DynamicType *DDS_TypeCode_dereference_member_anon(DDS_SqlFilterSymbol *symbol, const char **position,
                                                                     const char *last,
                                                                     DDS_SqlTypeSupport_DynamicType *node,
                                                                     DDS_UnsignedLong *offset)
{
    DDS_TCKind kind = nodeKind(node);
    const char *cursor = *position;
    uint64_t byteOffset = 0;
    DDS_SqlTypeSupport_DynamicType *element = node->contained;
    bool elementByReference = false;
    if (kind == DDS_TK_ARRAY && element != nullptr) {
        DDS_UnsignedLong dimensions = DDS_TypeCode_array_dimension_count(node->typeCode, nullptr);
        uint64_t flat = 0;
        DDS_UnsignedLong found = 0;
        while (found < dimensions && cursor < last && (*cursor == '[' || *cursor == '(')) {
            const char *after = nullptr;
            long index = DDS_SqlFilter_parseIndex(cursor + 1, &after);
            DDS_UnsignedLong dimension = DDS_TypeCode_array_dimension(node->typeCode, found, nullptr);
            if (index < 0 || (uint64_t)index > (uint64_t)dimension - 1 || dimension == 0) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_INDEX_RANGE_d,
                              (int)(dimension - 1));
                return nullptr;
            }
            if (after >= last || (*after != ']' && *after != ')')) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_INDEX_BRACKET);
                return nullptr;
            }
            flat = flat * dimension + (uint64_t)index;
            ++found;
            cursor = after + 1;
        }
        if (found != dimensions) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_DIMENSIONS_dd, (int)found,
                          (int)dimensions);
            return nullptr;
        }
        elementByReference = arrayHoldsReferences(node);
        DDS_UnsignedLong elementSize = sizeof(void *);
        if (!elementByReference && !layoutSize(element, nullptr, &elementSize)) {
            return nullptr;
        }
        byteOffset = flat * elementSize;
    } else if (kind == DDS_TK_SEQUENCE && element != nullptr) {
        const char *after = nullptr;
        long index = DDS_SqlFilter_parseIndex(cursor + 1, &after);
        DDS_UnsignedLong bound = DDS_TypeCode_length(node->typeCode, nullptr);
        if (index < 0 || (bound != 0 && (uint64_t)index > (uint64_t)bound - 1)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_SEQUENCE_RANGE_dd, (int)index,
                          (int)(bound - 1));
            return nullptr;
        }
        if (after >= last || (*after != ']' && *after != ')')) {
            return nullptr;
        }
        /* The check step holds the index in 32 signed bits: a larger one would wrap past the length check. */
        if (index > INT32_MAX) {
            return nullptr;
        }
        cursor = after + 1;
        /* The sequence check sits just before the load of the element buffer. */
        if (symbol->stepCount >= 1 &&
            DDS_SqlFilterPathStep_kind(&symbol->steps[symbol->stepCount - 1]) == DDS_SQLFILTER_STEP_SEQUENCE_CHECK) {
            symbol->steps[symbol->stepCount - 1].index = (int32_t)index;
        }
        DDS_UnsignedLong elementSize = 0;
        if (!layoutSize(element, nullptr, &elementSize)) {
            return nullptr;
        }
        byteOffset = (uint64_t)index * elementSize;
    } else {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_INTERNAL_ERROR_s,
                      "Neither array or sequence being indexed");
        return nullptr;
    }
    if (byteOffset > 0xFFFFFFFFu || !appendAdd(symbol, (DDS_UnsignedLong)byteOffset)) {
        return nullptr;
    }
    /* A sequence's elements start a block of their own at the element buffer. */
    *offset = (DDS_UnsignedLong)(kind == DDS_TK_SEQUENCE ? byteOffset : *offset + byteOffset);
    *position = cursor;
    return appendTypeSteps(element, elementByReference, symbol);
}

static DDS_SqlFilterSymbol *newSymbol(const char *method)
{
    DDS_SqlFilterSymbol *symbol = nullptr;
    if (QELOsapiHeap_allocateStructure(&symbol, DDS_SqlFilterSymbol) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_SQLFILTER_COMPILE_LOG_INTERNAL_ERROR_s, "out of memory");
        return nullptr;
    }
    symbol->keyFlag = -1;
    return symbol;
}

void DDS_SqlFilter_freeSymbol(DDS_SqlFilterSymbol *symbol)
{
    if (symbol == nullptr) {
        return;
    }
    if (symbol->steps != nullptr) {
        QELOsapiHeap_freeArray(symbol->steps);
    }
    QELOsapiHeap_freeStructure(symbol);
}

static bool startsWith(const char *first, const char *last, const char *prefix)
{
    size_t length = strlen(prefix);
    return (size_t)(last - first) >= length && memcmp(first, prefix, length) == 0;
}

static int32_t guidTag(const char *first, const char *last)
{
    size_t length = (size_t)(last - first);
    if (length > 40 && startsWith(first, last, "related_sample_identity.writer_guid.value")) {
        return DDS_SQLFILTER_GUID_WRITER;
    }
    if (length > 24 && startsWith(first, last, "related_source_guid.value")) {
        return DDS_SQLFILTER_GUID_SOURCE;
    }
    if (length > 24 && startsWith(first, last, "related_reader_guid.value")) {
        return DDS_SQLFILTER_GUID_READER;
    }
    return DDS_SQLFILTER_GUID_NONE;
}

static bool isSegmentEnd(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '(' || c == '.' || c == '[';
}

/* The walk over the name; false after a logged failure. */
static bool walkName(Walk *walk, const char *cursor)
{
    const char *last = walk->nameLast;
    while (cursor < last && *cursor != '\0' && *cursor != ' ' && *cursor != '\t') {
        DDS_SqlTypeSupport_DynamicType *next = nullptr;
        if (*cursor == '[' || *cursor == '(') {
            next = DDS_TypeCode_dereference_member_anon(walk->symbol, &cursor, last, walk->node, &walk->offset);
            walk->lastByReference = false;
        } else {
            const char *segment = cursor;
            while (cursor < last && !isSegmentEnd(*cursor)) {
                ++cursor;
            }
            bool byReference = false;
            next = DDS_TypeCode_dereference_member_name(walk->node, segment, (size_t)(cursor - segment), walk->symbol,
                                                        &walk->offset, 0, true, &byReference);
            walk->lastByReference = byReference;
        }
        if (next == nullptr) {
            return false;
        }
        walk->node = next;
        /* Each reference and each sequence element buffer starts a new block. */
        uint32_t lastKind = DDS_SqlFilterPathStep_kind(&walk->symbol->steps[walk->symbol->stepCount]);
        if (lastKind == DDS_SQLFILTER_STEP_DEREFERENCE || lastKind == DDS_SQLFILTER_STEP_LOAD) {
            walk->offset = 0;
        }
        if (cursor < last && *cursor == '.') {
            if (!isAggregation(nodeKind(walk->node))) {
                NameText text(walk->nameFirst, walk->nameLast);
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_NOT_AGGREGATION_s, text.text);
                return false;
            }
            ++cursor;
        }
    }
    return true;
}

/* Kind, length and form from the last node; false after a logged failure. */
static bool finishSymbol(Walk *walk, int nullComparison)
{
    DDS_SqlFilterSymbol *symbol = walk->symbol;
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_SqlFilter_resolvedKind(walk->node->typeCode, &error);
    if (error != DDS_TC_ERROR_NONE) {
        return false;
    }
    NameText text(walk->nameFirst, walk->nameLast);
    if (nullComparison && !walk->lastByReference && kind != DDS_TK_STRING && kind != DDS_TK_WSTRING) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_NOT_NULLABLE_s, text.text);
        return false;
    }
    uint32_t symbolKind = (uint32_t)kind;
    bool octetArray = kind == DDS_TK_ARRAY && walk->node->contained != nullptr &&
                      DDS_SqlFilter_resolvedKind(walk->node->contained->typeCode, nullptr) == DDS_TK_OCTET;
    /*
     * A whole octet array is compared as the bytes at its start; where the sample holds its elements by
     * reference those bytes are the references, so the comparison is refused rather than given a wrong
     * verdict. Its elements one by one, and its presence, stay comparable.
     */
    if (octetArray && !nullComparison && octetsHeldByReference(walk->node)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_NOT_PRIMITIVE_s, text.text);
        return false;
    }
    if (octetArray) {
        /* Every element of every dimension takes part. */
        DDS_UnsignedLong length = DDS_TypeCode_element_count(walk->node->typeCode, &error);
        if (error != DDS_TC_ERROR_NONE) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s,
                          "Error retireving typecode length");
            return false;
        }
        symbolKind = DDS_SQLFILTER_KIND_OCTET_BLOCK;
        symbol->length = length;
    } else if (!DDS_TCKind_is_primitive_or_string(kind) && !(nullComparison && walk->lastByReference)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, LOOKUP, DDS_SQLFILTER_COMPILE_LOG_NOT_PRIMITIVE_s, text.text);
        return false;
    }
    /*
     * An optional array kept in place has no reference of its own: its first
     * element's reference, null exactly when the array is absent, tells whether
     * it is there.
     */
    if (nullComparison && walk->lastByReference && isInPlaceOptionalArray(walk->node) &&
        !appendDereference(symbol, 1)) {
        return outOfMemory();
    }
    symbol->kind = symbolKind;
    symbol->form = DDS_SQLFILTER_FORM_PATH;
    symbol->typeNode = walk->node;
    return true;
}

DDS_SqlFilterSymbol *DDS_SqlFilter_symbol_lookup(const char *first, const char *last, void *root, int nullComparison)
{
    DDS_SqlFilterSymbol *symbol = newSymbol(LOOKUP);
    if (symbol == nullptr) {
        return nullptr;
    }
    symbol->stepCapacity = 8;
    if (QELOsapiHeap_allocateArray(&symbol->steps, symbol->stepCapacity, DDS_SqlFilterPathStep) == nullptr) {
        outOfMemory();
        DDS_SqlFilter_freeSymbol(symbol);
        return nullptr;
    }
    symbol->steps[0] = makeStep(DDS_SQLFILTER_STEP_EMPTY, 0);
    symbol->form = DDS_SQLFILTER_FORM_PATH;
    DDS_SqlTypeSupport_DynamicType *top = static_cast<DDS_SqlTypeSupport_DynamicType *>(root);
    if (first == nullptr || last == nullptr || last <= first || top == nullptr) {
        DDS_SqlFilter_freeSymbol(symbol);
        return nullptr;
    }
    Walk walk = {symbol, first, last, top, 0, false};
    const char *rest = first;
    const char *topMember = "__data";
    if (*first == '@') {
        topMember = "__info";
        rest = first + 1;
        symbol->guidTag = guidTag(rest, last);
    }
    bool byReference = false;
    bool trackTop = *first == '@';
    walk.node = DDS_TypeCode_dereference_member_name(top, topMember, strlen(topMember), symbol, &walk.offset, 0,
                                                     trackTop, &byReference);
    walk.offset = 0;
    if (walk.node == nullptr || !walkName(&walk, rest) || !finishSymbol(&walk, nullComparison)) {
        DDS_SqlFilter_freeSymbol(symbol);
        return nullptr;
    }
    return symbol;
}

DDS_SqlFilterSymbol *DDS_SqlFilter_enum_lookup(const char *first, const char *last,
                                               const DDS_SqlFilterSymbol *enumOperand)
{
    DDS_SqlFilterSymbol *symbol = newSymbol(ENUM_LOOKUP);
    if (symbol == nullptr) {
        return nullptr;
    }
    const DDS_TypeCode *tc =
        enumOperand != nullptr && enumOperand->typeNode != nullptr ? enumOperand->typeNode->typeCode : nullptr;
    if (tc == nullptr || DDS_SqlFilter_resolvedKind(tc, nullptr) != DDS_TK_ENUM) {
        NameText text(first, last);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, ENUM_LOOKUP, DDS_SQLFILTER_COMPILE_LOG_NOT_ENUM_s, text.text);
        DDS_SqlFilter_freeSymbol(symbol);
        return nullptr;
    }
    while (DDS_TypeCode_kind(tc, nullptr) == DDS_TK_ALIAS) {
        tc = DDS_TypeCode_content_type(tc, nullptr);
    }
    size_t length = (size_t)(last - first);
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &error);
    for (DDS_UnsignedLong i = 0; error == DDS_TC_ERROR_NONE && i < count; ++i) {
        const char *name = DDS_TypeCode_member_name(tc, i, &error);
        if (name != nullptr && strlen(name) == length && memcmp(name, first, length) == 0) {
            DDS_Long ordinal = DDS_TypeCode_member_ordinal(tc, i, &error);
            if (error != DDS_TC_ERROR_NONE) {
                break;
            }
            symbol->kind = DDS_TK_LONG;
            symbol->form = DDS_SQLFILTER_FORM_IMMEDIATE;
            symbol->value.integer = ordinal;
            return symbol;
        }
    }
    DDS_SqlFilter_freeSymbol(symbol);
    return nullptr;
}
