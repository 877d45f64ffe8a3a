#ifndef QEL_PRES_READERQUEUE_READERQUEUEPROPERTYI_H
#define QEL_PRES_READERQUEUE_READERQUEUEPROPERTYI_H

#include <stddef.h>

#include "osapi/Types.h"

/* The topic and type names both queues' properties own: copied and freed together. */

/*
 * Copies a property record of the given size whose names are topicName and
 * typeName; destination may be the source. The destination's own name
 * fields (destinationTopicName, destinationTypeName) take the new copies
 * ("unknown" for a missing name). On failure nothing stays allocated and
 * the destination is untouched.
 */
QELBool PRESReaderQueueProperty_copyRecord(void *destination, const void *source, size_t size, const char *topicName,
                                           const char *typeName, char **destinationTopicName,
                                           char **destinationTypeName);

/* Frees both names and clears the fields. */
void PRESReaderQueueProperty_finalizeNames(char **topicName, char **typeName);

#endif
