#ifndef QEL_OSAPI_NTPTIME_H
#define QEL_OSAPI_NTPTIME_H

#include <stdint.h>

/* The core's time: seconds and a binary fraction in units of 2^-32 second. */
struct QELNtpTime {
    int32_t sec;
    uint32_t frac;
};

#define QEL_NTP_TIME_SEC_MAX 0x7FFFFFFF
#define QEL_NTP_TIME_FRAC_MAX 0xFFFFFFFFu

#define QEL_NTP_TIME_INFINITE_INITIALIZER {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX}
#define QEL_NTP_TIME_ZERO_INITIALIZER {0, 0u}
#define QEL_NTP_TIME_AUTO_INITIALIZER {-1, 0u}

/* One millisecond's share of the fraction, as the millisecond clocks count it. */
#define QEL_NTP_TIME_FRAC_PER_MILLISECOND 4294912u

#endif
