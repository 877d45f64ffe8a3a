#include <limits.h>
#include <string.h>

#include "pres/common/Sequence.h"

namespace {

/*
 * One letter per field, in order: 'S' a signed word and 'U' an unsigned word
 * (-1 or 1), 'D' a signed word by difference, 'B' an unsigned byte by
 * difference. The first difference decides.
 */
int PRESCommon_compareFields(const char *fields, const void *left, const void *right)
{
    const unsigned char *l = (const unsigned char *)left;
    const unsigned char *r = (const unsigned char *)right;
    for (; *fields != '\0'; ++fields) {
        int order = 0;
        if (*fields == 'B') {
            order = (int)*l - (int)*r;
            l += 1;
            r += 1;
        } else {
            int32_t a;
            int32_t b;
            memcpy(&a, l, 4);
            memcpy(&b, r, 4);
            l += 4;
            r += 4;
            if (*fields == 'S') {
                order = a < b ? -1 : (a > b ? 1 : 0);
            } else if (*fields == 'U') {
                order = (uint32_t)a < (uint32_t)b ? -1 : ((uint32_t)a > (uint32_t)b ? 1 : 0);
            } else {
                /* The difference of two 32-bit words may not fit an int: keep its sign. */
                const int64_t difference = (int64_t)a - (int64_t)b;
                order = difference > INT_MAX ? INT_MAX : (difference < INT_MIN ? INT_MIN : (int)difference);
            }
        }
        if (order != 0) {
            return order;
        }
    }
    return 0;
}

} // namespace

int PRESCommon_compareKind(const void *left, const void *right)
{
    return PRESCommon_compareFields("S", left, right);
}

int PRESCommon_compareKindInt(const void *left, const void *right)
{
    return PRESCommon_compareFields("SD", left, right);
}

int PRESCommon_compareKindIntInt(const void *left, const void *right)
{
    return PRESCommon_compareFields("SDD", left, right);
}

int PRESCommon_compareIntKind(const void *left, const void *right)
{
    return PRESCommon_compareFields("DS", left, right);
}

int PRESCommon_compareKindKindTime(const void *left, const void *right)
{
    return PRESCommon_compareFields("SSSU", left, right);
}

int PRESCommon_compareKindTimeKind(const void *left, const void *right)
{
    return PRESCommon_compareFields("SSUS", left, right);
}

int PRESCommon_compareKindBytes(const void *left, const void *right)
{
    return PRESCommon_compareFields("SBBBBBB", left, right);
}

int PRESCommon_compareEightInts(const void *left, const void *right)
{
    return PRESCommon_compareFields("SSSSSSSS", left, right);
}

int PRESCommon_compareTimeIntsRecord(const void *left, const void *right)
{
    return PRESCommon_compareFields("SUSSSSSSSSSSS", left, right);
}

QELBool PRESCommon_equalWordPairs(const int32_t *left, const int32_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? QEL_TRUE : QEL_FALSE;
    }
    return left[0] == right[0] && left[1] == right[1] ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESCommon_isTimeRecordUnset(const int32_t words[4])
{
    return words[0] >= 0 && words[1] >= 0 && words[2] == 0 && words[3] == 0 ? QEL_TRUE : QEL_FALSE;
}

void PRESCommon_guidFromNetworkOrder(uint32_t destination[4], const unsigned char source[16])
{
    for (int i = 0; i < 4; ++i) {
        const unsigned char *octets = source + 4 * i;
        destination[i] = ((uint32_t)octets[0] << 24) | ((uint32_t)octets[1] << 16) | ((uint32_t)octets[2] << 8) |
                         (uint32_t)octets[3];
    }
}

QELBool PRESCommon_isGuidZero(const uint32_t guid[4])
{
    return (guid[0] | guid[1] | guid[2] | guid[3]) == 0u ? QEL_TRUE : QEL_FALSE;
}

void PRESCommon_clearGuid(uint32_t guid[4])
{
    memset(guid, 0, 16);
}

int PRESCommon_compareGuidWords(const uint32_t left[4], const uint32_t right[4])
{
    const int order = memcmp(left, right, 16);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
