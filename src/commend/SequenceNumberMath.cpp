#include "commend/SequenceNumberMathI.h"

void COMMENDSequenceNumber_add(REDASequenceNumber *result, const REDASequenceNumber *left,
                               const REDASequenceNumber *right)
{
    const uint32_t low = left->low + right->low;
    const uint32_t carry = low < left->low ? 1u : 0u;
    result->high = (int32_t)((uint32_t)left->high + (uint32_t)right->high + carry);
    result->low = low;
}

void COMMENDSequenceNumber_subtract(REDASequenceNumber *result, const REDASequenceNumber *left,
                                    const REDASequenceNumber *right)
{
    const uint32_t borrow = left->low < right->low ? 1u : 0u;
    result->high = (int32_t)((uint32_t)left->high - (uint32_t)right->high - borrow);
    result->low = left->low - right->low;
}

void COMMENDSequenceNumber_addInt(REDASequenceNumber *result, const REDASequenceNumber *left, uint32_t count)
{
    const REDASequenceNumber right = {0, count};
    COMMENDSequenceNumber_add(result, left, &right);
}

uint32_t MIGRtpsSequenceNumber_getDistance(const REDASequenceNumber *a, const REDASequenceNumber *b)
{
    const int cmp = REDASequenceNumber_compare(a, b);
    REDASequenceNumber difference;
    if (cmp >= 0) {
        COMMENDSequenceNumber_subtract(&difference, a, b);
    } else {
        COMMENDSequenceNumber_subtract(&difference, b, a);
    }
    if (difference.high != 0 || difference.low > 0x7FFFFFFFu) {
        return 0x7FFFFFFFu;
    }
    return difference.low;
}
