#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICEMODELREADERTIME_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICEMODELREADERTIME_H

#include <stdint.h>

#include "osapi/Types.h"

/* The reader models' time in quarter seconds: exact in NTP fractions, so periods and leases end on clock steps. */
inline QELNtpTime PsServiceModelReader_quarters(int64_t q)
{
    return QELNtpTime{(int32_t)(q / 4), (uint32_t)(q % 4) * 0x40000000u};
}

inline int64_t PsServiceModelReader_toQuarters(const QELNtpTime &t)
{
    return (int64_t)t.sec * 4 + t.frac / 0x40000000u;
}

#endif
