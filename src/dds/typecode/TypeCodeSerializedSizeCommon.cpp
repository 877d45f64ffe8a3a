#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeSerializedSizeI.h"
#include "dds/typecode/TypeCodeSizesI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

/*
 * One element at back from the origin in force: sum and back advanced past it, or back restarted from the
 * origin the element left moved.
 */
bool arrayElement(DDS_TypeCodeSizeWalk *walk, DDS_TypeCodeSizeElementFunction function, const DDS_TypeCode *element,
                  uint64_t *sum, uint64_t *back, uint64_t *moves)
{
    uint64_t one = 0;
    if (!function(walk, element, *back, &one)) {
        return false;
    }
    *sum = DDS_TypeCodeSize_add(*sum, one);
    if (walk->originMoved) {
        *back = walk->originBack;
        ++*moves;
    } else {
        *back = DDS_TypeCodeSize_add(*back, one);
    }
    return true;
}

} // namespace

bool DDS_TypeCodeSize_arrayOfElements(DDS_TypeCodeSizeWalk *walk, uint64_t offset, uint64_t count,
                                      DDS_TypeCodeSizeElementFunction function, const DDS_TypeCode *element,
                                      uint64_t *size)
{
    int64_t firstIndex[8];
    uint64_t sumAtPhase[8];
    uint64_t movesAtPhase[8];
    for (int i = 0; i < 8; ++i) {
        firstIndex[i] = -1;
        sumAtPhase[i] = 0;
        movesAtPhase[i] = 0;
    }
    /* back: how far the next element starts from the origin in force, the walk's own until an element moves it. */
    uint64_t sum = 0;
    uint64_t back = offset;
    uint64_t moves = 0;
    uint64_t i = 0;
    for (;; ++i) {
        uint64_t phase = back % 8u;
        if (firstIndex[phase] >= 0) {
            break;
        }
        if (i == count) {
            break;
        }
        firstIndex[phase] = (int64_t)i;
        sumAtPhase[phase] = sum;
        movesAtPhase[phase] = moves;
        if (!arrayElement(walk, function, element, &sum, &back, &moves)) {
            return false;
        }
    }
    if (i < count) {
        uint64_t phase = back % 8u;
        uint64_t period = i - (uint64_t)firstIndex[phase];
        uint64_t periods = (count - i) / period;
        uint64_t grown = DDS_TypeCodeSize_multiply(periods, sum - sumAtPhase[phase]);
        i += periods * period;
        sum = DDS_TypeCodeSize_add(sum, grown);
        /* A cycle that moves the origin ends as far from it as the one before; one that does not, further. */
        if (moves == movesAtPhase[phase]) {
            back = DDS_TypeCodeSize_add(back, grown);
        }
        for (; i < count; ++i) {
            if (!arrayElement(walk, function, element, &sum, &back, &moves)) {
                return false;
            }
        }
    }
    walk->originMoved = moves != 0;
    walk->originBack = moves != 0 ? back : 0;
    *size = sum;
    return true;
}

uint64_t DDS_TypeCodeSize_stringElements(uint64_t offset, uint64_t count, uint64_t characters, bool wide, bool sequence)
{
    uint64_t leading = DDS_TypeCodeSize_pad(offset, 4) - offset;
    if (count == 0) {
        return sequence ? leading + 4 : 0;
    }
    uint64_t first = wide ? DDS_TypeCodeSize_multiply(characters, 4) : characters;
    uint64_t next =
        wide ? DDS_TypeCodeSize_add(first, 4) : DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(characters, 4), 4);
    uint64_t size = DDS_TypeCodeSize_add(leading, DDS_TypeCodeSize_add(4, first));
    size = DDS_TypeCodeSize_add(size, DDS_TypeCodeSize_multiply(count - 1, next));
    /* A sequence adds its own length before the first string's. */
    return sequence ? DDS_TypeCodeSize_add(size, 4) : size;
}

bool DDS_TypeCodeSize_fail(const DDS_TypeCodeSizeWalk *walk, int32_t error, const char *step)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, walk->method, DDS_TYPECODE_LOG_TYPECODE_ERROR_ds, error, step);
    return false;
}

bool DDS_TypeCodeSize_prologue(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, const DDS_TypeCode **resolved,
                               DDS_TCKind *kind, int32_t *extensibility)
{
    const DDS_TypeCode *current = tc;
    for (int depth = 0;; ++depth) {
        int32_t error = DDS_TypeCodeWalk_kind(current, kind);
        if (error != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "kind");
        }
        error = DDS_TypeCodeWalk_extensibility(current, extensibility);
        if (error != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "extensibility kind");
        }
        if (*kind != DDS_TK_ALIAS) {
            *resolved = current;
            return true;
        }
        /* An alias chain longer than any nesting bound is a damaged TypeCode. */
        if (depth == DDS_TYPECODE_WALK_MAX_DEPTH) {
            return DDS_TypeCodeSize_fail(walk, DDS_TYPECODE_WALK_BAD_TYPECODE, "content_type");
        }
        error = DDS_TypeCodeWalk_contentType(current, &current);
        if (error != 0) {
            return DDS_TypeCodeSize_fail(walk, error, "content_type");
        }
    }
}

bool DDS_TypeCodeSize_addNested(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, uint64_t at,
                                DDS_TypeCodeSizeMode mode, uint64_t *b)
{
    uint64_t size = 0;
    if (!DDS_TypeCodeSize_walk(walk, type, at, mode, &size, nullptr)) {
        return false;
    }
    *b = DDS_TypeCodeSize_add(*b, size);
    return true;
}

namespace {

/* A value type's concrete base, sized at b before the type's own members. */
bool base(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, DDS_TypeCodeSizeMode mode, uint64_t *b)
{
    const DDS_TypeCode *base = nullptr;
    int32_t error = DDS_TypeCodeWalk_concreteBase(tc, &base);
    if (error != 0) {
        return DDS_TypeCodeSize_fail(walk, error, "concrete_base_type");
    }
    return base == nullptr || DDS_TypeCodeSize_addNested(walk, base, *b, mode, b);
}

} // namespace

bool DDS_TypeCodeSize_walk(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t offset,
                           DDS_TypeCodeSizeMode mode, uint64_t *size, bool *raw)
{
    if (raw != nullptr) {
        *raw = false;
    }
    if (walk->depth >= DDS_TYPECODE_WALK_MAX_DEPTH) {
        return DDS_TypeCodeSize_fail(walk, DDS_TYPECODE_WALK_BAD_TYPECODE, "kind");
    }
    const DDS_TypeCode *type = nullptr;
    DDS_TCKind kind = DDS_TK_NULL;
    int32_t extensibility = 0;
    if (!DDS_TypeCodeSize_prologue(walk, tc, &type, &kind, &extensibility)) {
        return false;
    }
    const DDS_TypeCodeSizeRules &rules = mode.maximum ? DDS_TypeCodeSize_g_maxRules : DDS_TypeCodeSize_g_minRules;
    const bool headed = !mode.headerless && extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE;
    uint64_t b = offset;
    walk->originMoved = false;
    uint32_t alignment = 0;
    uint32_t primitiveSize = 0;
    bool ok = true;
    ++walk->depth;
    if (DDS_TypeCodeWalk_primitiveLayout(kind, &alignment, &primitiveSize)) {
        b = DDS_TypeCodeSize_add(DDS_TypeCodeSize_pad(b, alignment), primitiveSize);
    } else {
        switch (kind) {
        case DDS_TK_STRING:
        case DDS_TK_WSTRING:
        case DDS_TK_RAW:
        case DDS_TK_RAW_KEYED:
            ok = rules.text(walk, type, kind, offset, &b, raw);
            break;
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY:
            ok = rules.collection(walk, type, kind, mode, &b);
            break;
        case DDS_TK_UNION:
            ok = rules.unionType(walk, type, headed, mode, &b);
            break;
        case DDS_TK_VALUE:
            ok = base(walk, type, mode, &b) && rules.members(walk, type, headed, mode, &b);
            break;
        case DDS_TK_STRUCT:
            ok = rules.members(walk, type, headed, mode, &b);
            break;
        case DDS_TK_SPARSE:
            ok = base(walk, type, mode, &b) && rules.sparse(walk, type, &b);
            break;
        default:
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, walk->method, DDS_LOG_BAD_PARAMETER_s, "unexpected type");
            ok = false;
            break;
        }
    }
    --walk->depth;
    /* Structures tell where they left the origin, and arrays, sequences and unions where their contents did. */
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE && kind != DDS_TK_ARRAY && kind != DDS_TK_SEQUENCE &&
        kind != DDS_TK_UNION) {
        walk->originMoved = false;
    }
    if (ok) {
        *size = b - offset;
    }
    return ok;
}

bool DDS_TypeCodeSize_max(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t offset, uint64_t *size,
                          bool *raw)
{
    return DDS_TypeCodeSize_walk(walk, tc, offset, DDS_TypeCodeSizeMode{true, false, false}, size, raw);
}

bool DDS_TypeCodeSize_min(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t offset, bool initialSample,
                          bool headerless, uint64_t *size)
{
    return DDS_TypeCodeSize_walk(walk, tc, offset, DDS_TypeCodeSizeMode{false, initialSample, headerless}, size,
                                 nullptr);
}
