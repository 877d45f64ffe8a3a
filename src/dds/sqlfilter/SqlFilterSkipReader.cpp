#include "dds/sqlfilter/SqlFilterSkipReaderI.h"

#include <string.h>

#include <algorithm>

#include "cdr/Stream.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "osapi/Heap.h"

namespace {

enum SkipAction : uint8_t {
    SKIP_READ_PRIMITIVE,
    SKIP_OVER_PRIMITIVE,
    SKIP_READ_STRING,
    SKIP_OVER_STRING,
    SKIP_OVER_SEQUENCE,
    SKIP_OVER_ARRAY,
    SKIP_OPEN_APPENDABLE,
    SKIP_CLOSE_APPENDABLE,
    SKIP_OVER_RUN,
    SKIP_READ_IN_RUN
};

/* Primitives one run steps over at most, which keeps its length within 16 bits. */
const uint32_t SKIP_MAX_RUN = 256;

/* Nested appendable structures one sample may open at once. */
const int SKIP_MAX_DEPTH = 16;

/*
 * Wire size of the primitives a skip program reads as they are; 0 for the
 * others (truth values and enumerators are checked when read, wide
 * characters widened).
 */
uint8_t skipPrimitiveSize(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        return 1;
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
        return 2;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
        return 4;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
    case DDS_TK_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

struct SkipBuilder {
    DDS_SqlFilterSkipStep *steps; /* null while counting */
    uint32_t count;
};

void skipEmit(SkipBuilder &b, uint8_t action, uint8_t size, uint64_t offset, uint32_t bound)
{
    if (b.steps != nullptr) {
        b.steps[b.count] = DDS_SqlFilterSkipStep{action, size, (uint32_t)offset, bound, {}};
    }
    ++b.count;
}

const DDS_SqlTypeSupport_DynamicTypePlugin *skipResolveAlias(const DDS_SqlTypeSupport_DynamicTypePlugin *type)
{
    for (int hops = 0; type != nullptr && type->kind == DDS_TK_ALIAS; ++hops) {
        if (type->isPointer || hops > 64) {
            return nullptr;
        }
        type = type->parameter.plugin;
    }
    return type;
}

bool skipBuildStruct(SkipBuilder &b, const DDS_SqlTypeSupport_DynamicTypePlugin *type, uint64_t base, bool skipAll,
                     int depth);

bool skipBuildMember(SkipBuilder &b, const DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member, uint64_t base,
                     bool skipAll, int depth)
{
    if (member == nullptr || member->isOptional || member->isPointer) {
        return false;
    }
    const DDS_SqlTypeSupport_DynamicTypePlugin *type = skipResolveAlias(member->typePlugin);
    if (type == nullptr) {
        return false;
    }
    bool skip = skipAll || member->skip;
    uint64_t offset = base + member->offset;
    if (offset > UINT32_MAX) {
        return false;
    }
    uint8_t size = skipPrimitiveSize(type->kind);
    if (size != 0) {
        skipEmit(b, skip ? SKIP_OVER_PRIMITIVE : SKIP_READ_PRIMITIVE, size, offset, 0);
        return true;
    }
    switch (type->kind) {
    case DDS_TK_STRING:
        skipEmit(b, skip ? SKIP_OVER_STRING : SKIP_READ_STRING, 1, offset, (uint32_t)type->parameter.value);
        return true;
    case DDS_TK_STRUCT:
        return skipBuildStruct(b, type, offset, skip, depth + 1);
    case DDS_TK_SEQUENCE: {
        const DDS_SqlTypeSupport_DynamicTypePlugin *element = skipResolveAlias(type->secondParameter.plugin);
        uint8_t elementSize = element != nullptr ? skipPrimitiveSize(element->kind) : 0;
        if (!skip || elementSize == 0) {
            return false;
        }
        skipEmit(b, SKIP_OVER_SEQUENCE, elementSize, 0, (uint32_t)type->parameter.value);
        return true;
    }
    case DDS_TK_ARRAY: {
        const DDS_SqlTypeSupport_DynamicTypePlugin *element = skipResolveAlias(type->parameter.plugin);
        uint8_t elementSize = element != nullptr ? skipPrimitiveSize(element->kind) : 0;
        if (!skip || elementSize == 0 || type->isPointer) {
            return false;
        }
        skipEmit(b, SKIP_OVER_ARRAY, elementSize, 0, type->secondParameter.count);
        return true;
    }
    default:
        return false;
    }
}

bool skipBuildStruct(SkipBuilder &b, const DDS_SqlTypeSupport_DynamicTypePlugin *type, uint64_t base, bool skipAll,
                     int depth)
{
    /* A base type, a mutable layout or a deep nest: the whole-sample path reads those. */
    if (type->parent != nullptr || depth >= SKIP_MAX_DEPTH || type->extensibility == DDS_MUTABLE_EXTENSIBILITY ||
        type->parameter.value < 0 || (type->parameter.value > 0 && type->members == nullptr)) {
        return false;
    }
    bool appendable = type->extensibility == DDS_EXTENSIBLE_EXTENSIBILITY;
    if (appendable) {
        skipEmit(b, SKIP_OPEN_APPENDABLE, 0, 0, 0);
    }
    for (DDS_Long i = 0; i < type->parameter.value; ++i) {
        if (!skipBuildMember(b, type->members[i], base, skipAll, depth)) {
            return false;
        }
    }
    if (appendable) {
        skipEmit(b, SKIP_CLOSE_APPENDABLE, 0, 0, 0);
    }
    return true;
}

/* The reading state: the position, the end of the innermost length-delimited body, and the enclosing ends. */
struct SkipCursor {
    const char *origin;
    const char *position;
    const char *limit;
    const char *ends[SKIP_MAX_DEPTH];
    int depth;
    bool swap;
    uint32_t maxAlignment;
    const char *runStart; /* where the last run began, and the index of its start's phase */
    uint32_t runPhase;
};

bool skipAlign(SkipCursor &c, uint32_t alignment)
{
    if (alignment > c.maxAlignment) {
        alignment = c.maxAlignment;
    }
    uint64_t offset = (uint64_t)(c.position - c.origin);
    uint64_t padding = (uint64_t)(-(int64_t)offset) & (alignment - 1);
    if (padding > (uint64_t)(c.limit - c.position)) {
        return false;
    }
    c.position += padding;
    return true;
}

bool skipTake(SkipCursor &c, uint64_t size, const char **at)
{
    if (size > (uint64_t)(c.limit - c.position)) {
        return false;
    }
    *at = c.position;
    c.position += size;
    return true;
}

template <typename T>
void skipCopyAs(char *target, const char *source, bool swap)
{
    T value;
    memcpy(&value, source, sizeof(T));
    if (swap) {
        char *bytes = reinterpret_cast<char *>(&value);
        std::reverse(bytes, bytes + sizeof(T));
    }
    memcpy(target, &value, sizeof(T));
}

inline __attribute__((always_inline)) void skipCopy(char *target, const char *source, uint32_t size, bool swap)
{
    switch (size) {
    case 1:
        *target = *source;
        return;
    case 2:
        skipCopyAs<uint16_t>(target, source, swap);
        return;
    case 4:
        skipCopyAs<uint32_t>(target, source, swap);
        return;
    default:
        skipCopyAs<uint64_t>(target, source, swap);
        return;
    }
}

bool skipCount(SkipCursor &c, uint32_t *count)
{
    const char *at = nullptr;
    if (!skipAlign(c, 4) || !skipTake(c, 4, &at)) {
        return false;
    }
    skipCopy(reinterpret_cast<char *>(count), at, 4, c.swap);
    return true;
}

/* A text stands as the whole-sample path reads it: terminated at its length, within its bound. */
bool skipText(SkipCursor &c, uint32_t bound, const char **text)
{
    uint32_t length = 0;
    if (!skipCount(c, &length) || length == 0 || length - 1 > bound || !skipTake(c, length, text)) {
        return false;
    }
    /* An inner terminator ends the text for both readings alike. */
    return (*text)[length - 1] == 0;
}

bool skipStep(SkipCursor &c, const DDS_SqlFilterSkipStep &step, char *sample)
{
    const char *at = nullptr;
    switch (step.action) {
    case SKIP_READ_PRIMITIVE:
    case SKIP_OVER_PRIMITIVE:
        if (!skipAlign(c, step.size) || !skipTake(c, step.size, &at)) {
            return false;
        }
        if (step.action == SKIP_READ_PRIMITIVE) {
            skipCopy(sample + step.offset, at, step.size, c.swap);
        }
        return true;
    case SKIP_READ_STRING:
        if (!skipText(c, step.bound, &at)) {
            return false;
        }
        /* The sample lives only while the filter runs on this stream: the text is referenced where it lies. */
        memcpy(sample + step.offset, &at, sizeof(at));
        return true;
    case SKIP_OVER_STRING:
        return skipText(c, step.bound, &at);
    case SKIP_OVER_RUN: {
        uint32_t phase = (uint32_t)(c.position - c.origin) & (c.maxAlignment - 1);
        c.runPhase = c.maxAlignment == 8 ? phase : 8 + phase;
        c.runStart = c.position;
        return skipTake(c, step.advance[c.runPhase], &at);
    }
    case SKIP_READ_IN_RUN:
        /* Inside the run just taken: its bounds were checked with it. */
        skipCopy(sample + step.offset, c.runStart + step.advance[c.runPhase], step.size, c.swap);
        return true;
    case SKIP_OVER_SEQUENCE: {
        uint32_t count = 0;
        if (!skipCount(c, &count) || count > step.bound) {
            return false;
        }
        /* Whether an empty sequence of 8-byte values pads is the other path's to decide. */
        if (count == 0) {
            return step.size <= 4 || c.maxAlignment <= 4;
        }
        return skipAlign(c, step.size) && skipTake(c, (uint64_t)count * step.size, &at);
    }
    case SKIP_OVER_ARRAY:
        return step.bound == 0 || (skipAlign(c, step.size) && skipTake(c, (uint64_t)step.bound * step.size, &at));
    case SKIP_OPEN_APPENDABLE: {
        if (c.maxAlignment > 4) {
            return true; /* the first encoding has no length ahead of the members */
        }
        uint32_t length = 0;
        if (c.depth >= SKIP_MAX_DEPTH || !skipCount(c, &length) || length > (uint64_t)(c.limit - c.position)) {
            return false;
        }
        c.ends[c.depth++] = c.limit;
        c.limit = c.position + length;
        return true;
    }
    case SKIP_CLOSE_APPENDABLE:
        if (c.maxAlignment > 4) {
            return true;
        }
        c.position = c.limit;
        c.limit = c.ends[--c.depth];
        return true;
    default:
        return false;
    }
}

/* Bytes the primitives of the sizes take from a start at the phase, the alignment capped at the cap. */
uint16_t skipRunLength(const DDS_SqlFilterSkipStep *steps, uint32_t count, uint32_t phase, uint32_t cap)
{
    uint32_t position = phase;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t alignment = steps[i].size < cap ? steps[i].size : cap;
        position = ((position + alignment - 1) & ~(alignment - 1)) + steps[i].size;
    }
    return (uint16_t)(position - phase);
}

/* Bytes from a start at the phase to where the last of the primitives begins, the alignment capped at the cap. */
uint16_t skipRunOffset(const DDS_SqlFilterSkipStep *steps, uint32_t count, uint32_t phase, uint32_t cap)
{
    uint32_t position = phase + skipRunLength(steps, count - 1, phase, cap);
    uint32_t alignment = steps[count - 1].size < cap ? steps[count - 1].size : cap;
    return (uint16_t)(((position + alignment - 1) & ~(alignment - 1)) - phase);
}

/* The step's table over the starting phases of both encodings: fill(phase, cap). */
template <typename Fill>
void skipFillPhases(DDS_SqlFilterSkipStep &step, Fill fill)
{
    for (uint32_t phase = 0; phase < 8; ++phase) {
        step.advance[phase] = fill(phase, 8u);
    }
    for (uint32_t phase = 0; phase < 4; ++phase) {
        step.advance[8 + phase] = fill(phase, 4u);
    }
}

/*
 * Consecutive primitives become one run: where each starts depends only on
 * where the run starts modulo the largest alignment, so the run's length,
 * and where each primitive read from it lies, are known for every start
 * beforehand. The run is bounds-checked once; the reads in it follow it.
 * Primitives that are all read keep their own steps (a run would only add
 * one), which also keeps the merged program no longer than the original.
 */
uint32_t skipMergeRuns(DDS_SqlFilterSkipStep *steps, uint32_t count)
{
    uint32_t out = 0;
    DDS_SqlFilterSkipStep group[SKIP_MAX_RUN];
    for (uint32_t i = 0; i < count;) {
        uint32_t end = i;
        uint32_t reads = 0;
        while (end < count && end - i < SKIP_MAX_RUN &&
               (steps[end].action == SKIP_OVER_PRIMITIVE || steps[end].action == SKIP_READ_PRIMITIVE)) {
            reads += steps[end].action == SKIP_READ_PRIMITIVE ? 1u : 0u;
            ++end;
        }
        if (end == i || reads == end - i) {
            for (uint32_t k = i; k < (end == i ? i + 1 : end); ++k) {
                steps[out++] = steps[k];
            }
            i = end == i ? i + 1 : end;
            continue;
        }
        uint32_t length = end - i;
        memcpy(group, steps + i, length * sizeof(DDS_SqlFilterSkipStep));
        DDS_SqlFilterSkipStep run = {SKIP_OVER_RUN, 0, 0, 0, {}};
        skipFillPhases(run, [&](uint32_t phase, uint32_t cap) { return skipRunLength(group, length, phase, cap); });
        steps[out++] = run;
        for (uint32_t k = 0; k < length; ++k) {
            if (group[k].action != SKIP_READ_PRIMITIVE) {
                continue;
            }
            DDS_SqlFilterSkipStep read = {SKIP_READ_IN_RUN, group[k].size, group[k].offset, 0, {}};
            skipFillPhases(read, [&](uint32_t phase, uint32_t cap) { return skipRunOffset(group, k + 1, phase, cap); });
            steps[out++] = read;
        }
        i = end;
    }
    return out;
}

} // namespace

DDS_SqlFilterSkipProgram *DDS_SqlFilterSkipProgram_create(const DDS_SqlTypeSupport_DynamicTypePlugin *data)
{
    if (data == nullptr || data->kind != DDS_TK_STRUCT) {
        return nullptr;
    }
    SkipBuilder counting = {nullptr, 0};
    if (!skipBuildStruct(counting, data, 0, false, 0) || counting.count == 0) {
        return nullptr;
    }
    DDS_SqlFilterSkipProgram *program = nullptr;
    if (QELOsapiHeap_allocateStructure(&program, DDS_SqlFilterSkipProgram) == nullptr) {
        return nullptr;
    }
    if (QELOsapiHeap_allocateArray(&program->steps, counting.count, DDS_SqlFilterSkipStep) == nullptr) {
        QELOsapiHeap_freeStructure(program);
        return nullptr;
    }
    if (QELOsapiHeap_allocateArray(&program->firstSteps, counting.count, DDS_SqlFilterSkipStep) == nullptr) {
        QELOsapiHeap_freeArray(program->steps);
        QELOsapiHeap_freeStructure(program);
        return nullptr;
    }
    SkipBuilder writing = {program->steps, 0};
    skipBuildStruct(writing, data, 0, false, 0);
    uint32_t firstCount = 0;
    for (uint32_t i = 0; i < writing.count; ++i) {
        uint8_t action = program->steps[i].action;
        if (action != SKIP_OPEN_APPENDABLE && action != SKIP_CLOSE_APPENDABLE) {
            program->firstSteps[firstCount++] = program->steps[i];
        }
    }
    program->firstCount = skipMergeRuns(program->firstSteps, firstCount);
    program->count = skipMergeRuns(program->steps, writing.count);
    return program;
}

void DDS_SqlFilterSkipProgram_delete(DDS_SqlFilterSkipProgram *program)
{
    if (program != nullptr) {
        QELOsapiHeap_freeArray(program->steps);
        QELOsapiHeap_freeArray(program->firstSteps);
        QELOsapiHeap_freeStructure(program);
    }
}

bool DDS_SqlFilterSkipProgram_read(const DDS_SqlFilterSkipProgram *program, const QELCdrStream *stream, char *sample)
{
    if (program == nullptr || stream == nullptr || sample == nullptr || stream->currentPosition == nullptr ||
        stream->alignmentOrigin == nullptr || stream->currentPosition < stream->alignmentOrigin ||
        QELCdrStream_getRemainder(stream) < 0) {
        return false;
    }
    SkipCursor c;
    switch (stream->encapsulationId) {
    case QEL_CDR_ENCAPSULATION_ID_CDR_BE:
    case QEL_CDR_ENCAPSULATION_ID_CDR_LE:
        c.maxAlignment = 8;
        break;
    case QEL_CDR_ENCAPSULATION_ID_CDR2_BE:
    case QEL_CDR_ENCAPSULATION_ID_CDR2_LE:
    case QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE:
    case QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE:
        c.maxAlignment = 4;
        break;
    default:
        return false;
    }
    c.origin = stream->alignmentOrigin;
    c.position = stream->currentPosition;
    c.limit = stream->bufferStart + stream->bufferLength;
    c.depth = 0;
    c.swap = stream->byteSwap != 0;
    c.runStart = c.position;
    c.runPhase = 0;
    bool first = c.maxAlignment == 8;
    const DDS_SqlFilterSkipStep *steps = first ? program->firstSteps : program->steps;
    uint32_t count = first ? program->firstCount : program->count;
    for (uint32_t i = 0; i < count; ++i) {
        if (!skipStep(c, steps[i], sample)) {
            return false;
        }
    }
    return true;
}
