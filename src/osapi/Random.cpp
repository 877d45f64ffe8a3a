#include <math.h>
#include <stdlib.h>
#include <time.h>

#include "osapi/Utility.h"

#define QEL_OSAPI_RANDOM_SPAN 32767

/* Each thread draws from its own sequence, as each thread seeds its own. */
static thread_local unsigned int QELOsapiUtility_g_randomState = 0;
static thread_local bool QELOsapiUtility_g_randomSeeded = false;

void QELOsapiUtility_seedRandom(void)
{
    QELOsapiUtility_g_randomState = (unsigned int)(uint32_t)time(nullptr);
    QELOsapiUtility_g_randomSeeded = true;
}

static int32_t QELOsapiUtility_draw(void)
{
    if (!QELOsapiUtility_g_randomSeeded) {
        QELOsapiUtility_seedRandom();
    }
    return (int32_t)(rand_r(&QELOsapiUtility_g_randomState) % QEL_OSAPI_RANDOM_SPAN) + 1;
}

int32_t QELOsapiUtility_random(void)
{
    return QELOsapiUtility_draw();
}

int32_t QELOsapiUtility_randomInRange(int32_t low, int32_t high)
{
    int32_t r = QELOsapiUtility_draw();
    int64_t difference = (int64_t)high - (int64_t)low;
    double scaled = (double)r / (double)QEL_OSAPI_RANDOM_SPAN * (double)difference;
    return (int32_t)((int64_t)low + (int64_t)llround(scaled));
}

void QELOsapiUtility_getRandomDuration(QELNtpTime *duration, const QELNtpTime *maximum)
{
    if (duration == nullptr || maximum == nullptr) {
        return;
    }
    duration->sec = QELOsapiUtility_randomInRange(0, maximum->sec);
    if (duration->sec == maximum->sec) {
        if (maximum->frac <= 0x7FFFFFFFu) {
            duration->frac = (uint32_t)QELOsapiUtility_randomInRange(0, (int32_t)maximum->frac);
        } else {
            /* Signed, the fraction is negative: draw from it up to the end of the second. */
            duration->frac = (uint32_t)QELOsapiUtility_randomInRange((int32_t)maximum->frac, 0);
        }
    } else {
        duration->frac = (uint32_t)QELOsapiUtility_randomInRange(INT32_MIN, INT32_MAX);
    }
}

int32_t QELOsapiUtility_log2(uint32_t count, QELBool floor)
{
    int32_t doublings = 0;
    uint64_t value = 1;
    while (value < count) {
        value <<= 1;
        ++doublings;
    }
    if (value != count && floor && doublings > 0) {
        --doublings;
    }
    return doublings;
}
