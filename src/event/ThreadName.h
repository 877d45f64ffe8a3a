#ifndef QEL_EVENT_THREADNAME_H
#define QEL_EVENT_THREADNAME_H

#include <stddef.h>
#include <stdint.h>

#include "osapi/Types.h"

/* Room for 23 characters; longer names are cut. */
#define QEL_EVENT_THREAD_NAME_SIZE 24

/*
 * "<prefix>%03dp%d" for a participant index (form 1), else "<prefix>%03d%x";
 * followed by "t%d" with threadCount when that is not negative.
 */
void QELEvent_formatThreadName(char *name, size_t size, const char *prefix, int32_t domainId,
                               int32_t participantId, QELBool participantIsIndex, int32_t threadCount);

#endif
