#include "reda/OrderedDataType.h"

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

/* Compares `words` 32-bit words in order: the first difference decides. */
template <typename Word, int words>
static inline int REDAOrderedDataType_compareWords(const void *left, const void *right)
{
    const Word *l = (const Word *)left;
    const Word *r = (const Word *)right;
    for (int i = 0; i < words; ++i) {
        if (l[i] != r[i]) {
            return (l[i] < r[i]) ? -1 : 1;
        }
    }
    return 0;
}

int REDAOrderedDataType_compareUInt(const void *left, const void *right)
{
    return REDAOrderedDataType_compareWords<uint32_t, 1>(left, right);
}

int REDAOrderedDataType_compareDoubleUInt(const void *left, const void *right)
{
    return REDAOrderedDataType_compareWords<uint32_t, 2>(left, right);
}

int REDAOrderedDataType_compareTripleUInt(const void *left, const void *right)
{
    return REDAOrderedDataType_compareWords<uint32_t, 3>(left, right);
}

int REDAOrderedDataType_compareQuadUInt(const void *left, const void *right)
{
    return REDAOrderedDataType_compareWords<uint32_t, 4>(left, right);
}

int REDAOrderedDataType_compareQuintUInt(const void *left, const void *right)
{
    return REDAOrderedDataType_compareWords<uint32_t, 5>(left, right);
}

int REDAOrderedDataType_compareSextUInt(const void *left, const void *right)
{
    return REDAOrderedDataType_compareWords<uint32_t, 6>(left, right);
}

int REDAOrderedDataType_compareInt(const void *left, const void *right)
{
    return REDAOrderedDataType_compareWords<int32_t, 1>(left, right);
}

int REDAOrderedDataType_compareDoubleInt(const void *left, const void *right)
{
    return REDAOrderedDataType_compareWords<int32_t, 2>(left, right);
}

int REDAOrderedDataType_compareNullness(const void *left, const void *right)
{
    const bool leftNull = *(void *const *)left == nullptr;
    const bool rightNull = *(void *const *)right == nullptr;
    if (leftNull == rightNull) {
        return 0;
    }
    return leftNull ? -1 : 1;
}

int REDAOrderedDataType_compareUnsupported(const void *, const void *)
{
    QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_ORDERED_DATA_TYPE, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
               "NULL REDAOrderedDataType_compare - unsupported size");
    return 0;
}

REDAOrderedDataTypeCompareFunction REDAOrderedDataType_defineCompareFromSize(int32_t size)
{
    struct CompareBySize {
        int32_t size;
        REDAOrderedDataTypeCompareFunction compare;
    };
    static const CompareBySize COMPARES[] = {
        {4, REDAOrderedDataType_compareUInt},        {8, REDAOrderedDataType_compareDoubleUInt},
        {12, REDAOrderedDataType_compareTripleUInt}, {16, REDAOrderedDataType_compareQuadUInt},
        {20, REDAOrderedDataType_compareQuintUInt},  {24, REDAOrderedDataType_compareSextUInt},
    };
    for (const CompareBySize &entry : COMPARES) {
        if (entry.size == size) {
            return entry.compare;
        }
    }
    QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_ORDERED_DATA_TYPE, QEL_LOG_LEVEL_ERROR,
               QEL_LOG_CREATION_FAILURE_s, "unsupported size");
    return REDAOrderedDataType_compareUnsupported;
}

REDAOrderedDataType *REDAOrderedDataType_define(REDAOrderedDataType *type, int32_t size, int32_t alignment,
                                                REDAOrderedDataTypeCompareFunction compare,
                                                REDAOrderedDataTypePrintFunction print)
{
    if (type == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_ORDERED_DATA_TYPE, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_PRECONDITION_s, "dataType == ((void *)0)");
        return nullptr;
    }
    if (size < 0) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_ORDERED_DATA_TYPE, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_PRECONDITION_s, "size < 0");
        return nullptr;
    }
    type->size = size;
    type->alignment = alignment;
    type->compare = compare;
    type->print = print;
    return type;
}

void *REDAUtility_binarySearch(const void *key, const void *array, int32_t count, int32_t elementSize,
                               REDAOrderedDataTypeCompareFunction compare)
{
    if (key == nullptr || array == nullptr) {
        return nullptr;
    }
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
        int32_t middle = low + (high - low) / 2;
        const char *element = (const char *)array + (size_t)middle * (size_t)elementSize;
        int r = compare(element, key);
        if (r < 0) {
            low = middle + 1;
        } else if (r > 0) {
            high = middle - 1;
        } else {
            return (void *)element;
        }
    }
    return nullptr;
}
