#include "dds/infrastructure/Duration.h"

const DDS_Duration_t DDS_DURATION_INFINITE_VALUE = DDS_DURATION_INFINITE;
const DDS_Duration_t DDS_DURATION_ZERO_VALUE = DDS_DURATION_ZERO;
const DDS_Duration_t DDS_DURATION_AUTO_VALUE = DDS_DURATION_AUTO;

#define DDS_NANOSECONDS_PER_SECOND 1000000000u
/* 2^61 / 10^9, truncated: nanoseconds times this, shifted right by 29, is the fraction. */
#define DDS_NANOSECOND_TO_FRACTION_FACTOR 2305843009u

/* Either field at its largest value marks it. */
static DDS_Boolean DDS_Duration_isInfinite(const DDS_Duration_t *duration)
{
    return (duration->sec == DDS_DURATION_INFINITE_SEC || duration->nanosec == DDS_DURATION_INFINITE_NSEC)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_Duration_to_ntp_time(const DDS_Duration_t *duration, QELNtpTime *time)
{
    if (DDS_Duration_isInfinite(duration)) {
        time->sec = QEL_NTP_TIME_SEC_MAX;
        time->frac = QEL_NTP_TIME_FRAC_MAX;
        return;
    }
    if (duration->sec == DDS_DURATION_AUTO_SEC && duration->nanosec == DDS_DURATION_AUTO_NSEC) {
        time->sec = -1;
        time->frac = 0;
        return;
    }
    int64_t sec = (int64_t)duration->sec + duration->nanosec / DDS_NANOSECONDS_PER_SECOND;
    uint32_t remainder = duration->nanosec % DDS_NANOSECONDS_PER_SECOND;
    time->sec = sec > QEL_NTP_TIME_SEC_MAX ? QEL_NTP_TIME_SEC_MAX : (int32_t)sec;
    time->frac = (uint32_t)(((uint64_t)remainder * DDS_NANOSECOND_TO_FRACTION_FACTOR) >> 29);
}

void DDS_Duration_from_ntp_time(DDS_Duration_t *duration, const QELNtpTime *time)
{
    if (time == nullptr || time->sec == QEL_NTP_TIME_SEC_MAX) {
        duration->sec = DDS_DURATION_INFINITE_SEC;
        duration->nanosec = DDS_DURATION_INFINITE_NSEC;
        return;
    }
    if (time->sec == -1 && time->frac == 0) {
        duration->sec = DDS_DURATION_AUTO_SEC;
        duration->nanosec = DDS_DURATION_AUTO_NSEC;
        return;
    }
    uint64_t nanosec = ((uint64_t)time->frac << 29) / DDS_NANOSECOND_TO_FRACTION_FACTOR;
    if (time->frac != 0 && time->frac != DDS_NANOSECOND_TO_FRACTION_FACTOR) {
        nanosec += 1; /* undoes the rounding down of the way in */
    }
    duration->sec = time->sec;
    if (nanosec >= DDS_NANOSECONDS_PER_SECOND) {
        nanosec -= DDS_NANOSECONDS_PER_SECOND;
        duration->sec += 1;
    }
    duration->nanosec = (DDS_UnsignedLong)nanosec;
}

int DDS_Duration_compare(const DDS_Duration_t *a, const DDS_Duration_t *b)
{
    DDS_Boolean aInfinite = DDS_Duration_isInfinite(a);
    DDS_Boolean bInfinite = DDS_Duration_isInfinite(b);
    if (aInfinite) {
        return bInfinite ? 0 : 1;
    }
    if (bInfinite) {
        return -1;
    }
    if (a->sec != b->sec) {
        return a->sec > b->sec ? 1 : -1;
    }
    if (a->nanosec != b->nanosec) {
        return a->nanosec > b->nanosec ? 1 : -1;
    }
    return 0;
}
