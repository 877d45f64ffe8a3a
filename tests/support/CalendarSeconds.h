#ifndef QEL_TESTS_SUPPORT_CALENDARSECONDS_H
#define QEL_TESTS_SUPPORT_CALENDARSECONDS_H

#include <stdint.h>

/*
 * A calendar clock's seconds in January 2027, and a finite period that takes a deadline from then past the last
 * representable second (in 2038): the times with which a wrapping sum would fall due in the past.
 */
constexpr int32_t kTestJanuary2027Seconds = 1798848000;
constexpr int32_t kTestTwentyYearsSeconds = 20 * 365 * 86400;

#endif
