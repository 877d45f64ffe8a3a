#ifndef QEL_PRES_PSSERVICE_PSWRITERTHROTTLE_H
#define QEL_PRES_PSSERVICE_PSWRITERTHROTTLE_H

#include <stdint.h>

#include "osapi/NtpTime.h"
#include "osapi/Types.h"

struct PRESPsWriter;

/*
 * A reliable writer's auto-throttle: a short busy wait before each history add whose length adapts to how full the
 * send window stays. Settings come from the writer's "dds.data_writer.auto_throttle." properties when it is enabled.
 */
struct PRESPsWriterAutoThrottleSettings {
    QELBool enable;
    int32_t spinUpdateSampleCount; /* calls between re-evaluations of the spin time */
    int64_t spinIncrement;         /* microseconds */
    int32_t spinDecrement;         /* microseconds */
    int32_t spinLowThreshold;      /* percent of the send window */
    int32_t spinHighThreshold;     /* percent of the send window */
    QELBool slowThroughputDetectionEnable;
    int32_t slowThroughputDetectionDelta; /* microseconds */
    int32_t maxSpinTime;                  /* microseconds */
    int32_t spinFactorDecrement;          /* percent of the spin time kept when it shrinks */
};
struct PRESPsWriterAutoThrottle {
    PRESPsWriterAutoThrottleSettings settings;
    uint32_t callCounter;
    uint64_t spinTime;       /* microseconds */
    uint64_t lastElapsed;    /* microseconds between the two calls before the last spin */
    QELNtpTime previousCall; /* infinite before the first call */
};

/* The defaults: disabled, 1, 5, 1, 20, 40, detection on, 0, 1000, 70. */
void PRESPsWriterAutoThrottleSettings_setDefault(PRESPsWriterAutoThrottleSettings *self);
/*
 * Reads the settings from the writer's own properties, each absent or unreadable one keeping its default and each
 * out of its range replaced; resets the spin state. An enabled throttle starts the writer's current send window at
 * its min_send_window_size, the reference the thresholds are taken of.
 */
void PRESPsWriter_readAutoThrottleSettings(PRESPsWriter *writer);
/*
 * One throttle step of a write, flush or historical add, under the writer's exclusive area: re-evaluates the spin
 * time against the unacknowledged count u every spinUpdateSampleCount calls and busy-waits spin time × k loop
 * iterations unless the application writes slowly anyway (a rise always spins).
 */
void PRESPsWriter_spin(PRESPsWriter *writer, int32_t unacknowledged, uint64_t spinsPerMicrosecond,
                       const QELNtpTime *now);
/* Microseconds of a time span, the fraction converted by shifts as the throttle has always measured it. */
uint64_t PRESPsWriter_spanToMicroseconds(const QELNtpTime *span);

#endif
