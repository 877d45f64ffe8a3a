#ifndef QEL_COMMEND_SAMPLESTATUSI_H
#define QEL_COMMEND_SAMPLESTATUSI_H

#include <stdint.h>

struct MIGGeneratorSample;

/* The dispose and unregister bits of the sample's status info, from its inline QoS; 0 when it has none. */
uint32_t COMMENDSample_statusBits(const MIGGeneratorSample *sample);

#endif
