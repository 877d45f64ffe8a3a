#ifndef QEL_DDS_INFRASTRUCTURE_DURATION_H
#define QEL_DDS_INFRASTRUCTURE_DURATION_H

#include "dds/infrastructure/Types.h"
#include "osapi/NtpTime.h"

/*
 * Exact conversions between DDS durations and the core time. Fractions
 * round down on the way in and up on the way back, so a canonical duration
 * survives the round trip unchanged. Infinite and automatic map to
 * themselves.
 */
void DDS_Duration_to_ntp_time(const DDS_Duration_t *duration, QELNtpTime *time);
/* A null time is infinite. */
void DDS_Duration_from_ntp_time(DDS_Duration_t *duration, const QELNtpTime *time);
/* -1, 0 or 1; an infinite duration is above every finite one. */
int DDS_Duration_compare(const DDS_Duration_t *a, const DDS_Duration_t *b);

#endif
