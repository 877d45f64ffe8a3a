#ifndef QEL_DDS_TYPECODE_TYPECODESERIALIZEDSIZEI_H
#define QEL_DDS_TYPECODE_TYPECODESERIALIZEDSIZEI_H

#include <stdint.h>

#include "dds/typecode/TypeCodeSizes.h"

/*
 * Size arithmetic of the serialized size bounds. Offsets and sizes are
 * counted in 64 bits and held at or below a ceiling far above 2^32, so no
 * step wraps: a result at or above 2^32 is reported as 0xFFFFFFFF.
 */
#define DDS_TYPECODE_SIZE_CEILING (UINT64_C(1) << 40)

inline uint64_t DDS_TypeCodeSize_add(uint64_t a, uint64_t b)
{
    uint64_t sum = a + b; /* both at most the ceiling: no wrap */
    return sum > DDS_TYPECODE_SIZE_CEILING ? DDS_TYPECODE_SIZE_CEILING : sum;
}

inline uint64_t DDS_TypeCodeSize_multiply(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    if (a > DDS_TYPECODE_SIZE_CEILING / b) {
        return DDS_TYPECODE_SIZE_CEILING;
    }
    return a * b;
}

inline uint64_t DDS_TypeCodeSize_pad(uint64_t offset, uint64_t alignment)
{
    return DDS_TypeCodeSize_add(offset, (alignment - offset % alignment) % alignment);
}

inline uint32_t DDS_TypeCodeSize_result(uint64_t end, uint64_t start)
{
    uint64_t size = end - start;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
}

/* Arrays (sequence false) and sequences of strings of k characters each (terminator included). */
uint64_t DDS_TypeCodeSize_stringElements(uint64_t offset, uint64_t count, uint64_t characters, bool wide,
                                         bool sequence);

/*
 * One walk: the public operation it serves (its log lines carry that name) and the nesting depth. A final
 * or appendable structure whose optional member's header moved the alignment origin leaves it moved for
 * what follows the structure, as the writer does, and so do arrays, sequences and unions that hold such a
 * structure: originMoved then tells so after its walk, and originBack how far before its end the origin lies.
 */
struct DDS_TypeCodeSizeWalk {
    const char *method;
    int depth;
    bool originMoved = false;
    uint64_t originBack = 0;
};

/* After a nested walk ending at b: the origin that the nested type left, if it moved it. */
inline void DDS_TypeCodeSize_takeOrigin(const DDS_TypeCodeSizeWalk *walk, uint64_t b, uint64_t *origin, bool *moved)
{
    if (walk->originMoved) {
        *origin = b - walk->originBack;
        *moved = true;
    }
}

/* At the end of a structure's members ending at b: whether, and where, it leaves the origin moved. */
inline void DDS_TypeCodeSize_leaveOrigin(DDS_TypeCodeSizeWalk *walk, uint64_t b, uint64_t origin, bool moved)
{
    walk->originMoved = moved;
    walk->originBack = moved ? b - origin : 0;
}

/* The size of one element placed at an offset; false when the element type cannot be read. */
typedef bool (*DDS_TypeCodeSizeElementFunction)(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *element,
                                                uint64_t offset, uint64_t *size);

/*
 * The size of count elements placed one after the other from offset. An
 * element's size depends only on its start offset modulo 8 from the origin
 * in force, so once that repeats the rest are added a whole cycle at a time:
 * at most nine element evaluations whatever the count. An element that moves
 * the origin moves it for the next element and, after the last, for what
 * follows the elements: the walk then tells so as a structure's does.
 */
bool DDS_TypeCodeSize_arrayOfElements(DDS_TypeCodeSizeWalk *walk, uint64_t offset, uint64_t count,
                                      DDS_TypeCodeSizeElementFunction function, const DDS_TypeCode *element,
                                      uint64_t *size);

/*
 * The cases of a union, each sized from the same start, and the end that bounds them all for what follows
 * the union (the largest end for the maximum, the smallest for the minimum). The origins the cases leave
 * lie on multiples of 4 from the union's: a case leaves it in the union's phase modulo 8 (or does not move
 * it), or 4 off. What follows is counted from the extreme case's origin; a case of the other phase, whose
 * followers align as if it ended 4 bytes later (or earlier) in that phase, bounds the end so counted too.
 */
struct DDS_TypeCodeSizeCases {
    bool maximum;
    bool seen[2] = {false, false}; /* cases in the union's phase, cases 4 off it */
    uint64_t end[2] = {0, 0};      /* the extreme end of each */
    uint64_t back = 0;             /* how far before end[1] its case left the origin */
};

/* Adds a case that ends at end, the walk just past it. */
inline void DDS_TypeCodeSize_addCase(DDS_TypeCodeSizeCases *cases, const DDS_TypeCodeSizeWalk *walk, uint64_t end)
{
    const int phase = walk->originMoved && (end - walk->originBack) % 8 != 0 ? 1 : 0;
    if (!cases->seen[phase] || (cases->maximum ? end > cases->end[phase] : end < cases->end[phase])) {
        cases->end[phase] = end;
        if (phase == 1) {
            cases->back = walk->originBack;
        }
    }
    cases->seen[phase] = true;
}

/* Where the cases leave b and the origin. */
inline void DDS_TypeCodeSize_endCases(const DDS_TypeCodeSizeCases *cases, DDS_TypeCodeSizeWalk *walk, uint64_t *b)
{
    const bool maximum = cases->maximum;
    const int chosen =
        cases->seen[1] && (!cases->seen[0] || (maximum ? cases->end[1] > cases->end[0] : cases->end[1] < cases->end[0]))
            ? 1
            : 0;
    uint64_t bound = cases->end[chosen];
    if (cases->seen[1 - chosen]) {
        const uint64_t other = cases->end[1 - chosen];
        const uint64_t shifted = maximum ? DDS_TypeCodeSize_add(other, 4) : (other >= 4 ? other - 4 : 0);
        bound = (maximum ? shifted > bound : shifted < bound) ? shifted : bound;
    }
    *b = bound;
    walk->originMoved = chosen == 1;
    walk->originBack = 0;
    if (chosen == 1) {
        uint64_t origin = cases->end[1] - cases->back;
        /*
         * The smallest end may lie up to 4 bytes before that origin: the same phase 8 bytes earlier stands for
         * it (the origin follows a header after the discriminator, 8 bytes in at least).
         */
        if (bound < origin) {
            origin -= 8;
        }
        walk->originBack = bound - origin;
    }
}

/* Logs "typecode error %d on %s" under the walk's name; always false. */
bool DDS_TypeCodeSize_fail(const DDS_TypeCodeSizeWalk *walk, int32_t error, const char *step);
/* Kind and extensibility of the type, aliases followed to their target (logged on failure). */
bool DDS_TypeCodeSize_prologue(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, const DDS_TypeCode **resolved,
                               DDS_TCKind *kind, int32_t *extensibility);

/* What a walk sizes: the largest sample, or the smallest (the initial sample's, with or without member headers). */
struct DDS_TypeCodeSizeMode {
    bool maximum;
    bool initialSample; /* smallest only */
    bool headerless;    /* smallest only */
};

/*
 * How one mode sizes each kind that is not a primitive: each advances *b past
 * a value of the resolved type placed at *b. headed: the type is mutable and
 * its members carry headers.
 */
struct DDS_TypeCodeSizeRules {
    /* Strings and raw kinds; raw (may be null) is set for a raw kind, sized as its bound from offset. */
    bool (*text)(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, DDS_TCKind kind, uint64_t offset, uint64_t *b,
                 bool *raw);
    bool (*collection)(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, DDS_TCKind kind, DDS_TypeCodeSizeMode mode,
                       uint64_t *b);
    bool (*unionType)(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, bool headed, DDS_TypeCodeSizeMode mode,
                      uint64_t *b);
    bool (*members)(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, bool headed, DDS_TypeCodeSizeMode mode,
                    uint64_t *b);
    bool (*sparse)(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, uint64_t *b);
};

extern const DDS_TypeCodeSizeRules DDS_TypeCodeSize_g_maxRules;
extern const DDS_TypeCodeSizeRules DDS_TypeCodeSize_g_minRules;

/* The one walk over a type for both modes: the size of a value placed at offset. */
bool DDS_TypeCodeSize_walk(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t offset,
                           DDS_TypeCodeSizeMode mode, uint64_t *size, bool *raw);
/* b advanced by the size of a nested type placed at `at` (b itself, or 0 behind a member header). */
bool DDS_TypeCodeSize_addNested(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *type, uint64_t at,
                                DDS_TypeCodeSizeMode mode, uint64_t *b);

/* The recursive steps; raw (may be null) tells that the type itself is a raw kind, sized as its bound. */
bool DDS_TypeCodeSize_max(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t offset, uint64_t *size,
                          bool *raw);
bool DDS_TypeCodeSize_min(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t offset, bool initialSample,
                          bool headerless, uint64_t *size);
bool DDS_TypeCodeSize_keyMax(DDS_TypeCodeSizeWalk *walk, const DDS_TypeCode *tc, uint64_t offset, uint64_t *size);

#endif
