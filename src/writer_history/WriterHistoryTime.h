#ifndef QEL_WRITER_HISTORY_WRITERHISTORYTIME_H
#define QEL_WRITER_HISTORY_WRITERHISTORYTIME_H

#include <stdint.h>

#include "osapi/NtpTime.h"

/*
 * Time arithmetic of the writer history. Infinite is (0x7FFFFFFF, 0xFFFFFFFF);
 * a sum with an infinite operand stays infinite, and so does a sum that would
 * pass it, so a deadline never wraps into the past.
 */
inline bool WriterHistoryTime_isInfinite(const QELNtpTime *time)
{
    return time->sec == QEL_NTP_TIME_SEC_MAX && time->frac == QEL_NTP_TIME_FRAC_MAX;
}

inline QELNtpTime WriterHistoryTime_infinite()
{
    QELNtpTime result = QEL_NTP_TIME_INFINITE_INITIALIZER;
    return result;
}

inline int WriterHistoryTime_compare(const QELNtpTime *left, const QELNtpTime *right)
{
    if (left->sec != right->sec) {
        return left->sec < right->sec ? -1 : 1;
    }
    if (left->frac != right->frac) {
        return left->frac < right->frac ? -1 : 1;
    }
    return 0;
}

inline int64_t WriterHistoryTime_toInt64(const QELNtpTime *time)
{
    return (int64_t)time->sec * 4294967296LL + (int64_t)time->frac;
}

inline QELNtpTime WriterHistoryTime_fromInt64(int64_t value)
{
    QELNtpTime result;
    result.sec = (int32_t)(value >> 32);
    result.frac = (uint32_t)((uint64_t)value & 0xFFFFFFFFu);
    return result;
}

inline QELNtpTime WriterHistoryTime_add(const QELNtpTime *left, const QELNtpTime *right)
{
    if (WriterHistoryTime_isInfinite(left) || WriterHistoryTime_isInfinite(right)) {
        return WriterHistoryTime_infinite();
    }
    const int64_t leftValue = WriterHistoryTime_toInt64(left);
    const int64_t rightValue = WriterHistoryTime_toInt64(right);
    const int64_t infinite = (int64_t)QEL_NTP_TIME_SEC_MAX * 4294967296LL + (int64_t)QEL_NTP_TIME_FRAC_MAX;
    /*
     * Infinite is the largest 64-bit value: a sum that would pass it is tested before it is made, as a made one
     * would wrap into the far past (a deadline from now plus twenty years fell due at once).
     */
    if (rightValue > 0 && leftValue >= infinite - rightValue) {
        return WriterHistoryTime_infinite();
    }
    if (rightValue < 0 && leftValue < INT64_MIN - rightValue) {
        return WriterHistoryTime_fromInt64(INT64_MIN);
    }
    return WriterHistoryTime_fromInt64(leftValue + rightValue);
}

/* left - right with the borrow carried into the seconds; an infinite left stays infinite. */
inline QELNtpTime WriterHistoryTime_subtract(const QELNtpTime *left, const QELNtpTime *right)
{
    if (WriterHistoryTime_isInfinite(left)) {
        return WriterHistoryTime_infinite();
    }
    const int64_t leftValue = WriterHistoryTime_toInt64(left);
    const int64_t rightValue = WriterHistoryTime_toInt64(right);
    /* A difference past either end stops there instead of wrapping to the other. */
    if (rightValue < 0 && leftValue > INT64_MAX + rightValue) {
        return WriterHistoryTime_infinite();
    }
    if (rightValue > 0 && leftValue < INT64_MIN + rightValue) {
        return WriterHistoryTime_fromInt64(INT64_MIN);
    }
    return WriterHistoryTime_fromInt64(leftValue - rightValue);
}

#endif
