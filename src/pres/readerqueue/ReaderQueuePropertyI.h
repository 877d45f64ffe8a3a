#ifndef QEL_PRES_READERQUEUE_READERQUEUEPROPERTYI_H
#define QEL_PRES_READERQUEUE_READERQUEUEPROPERTYI_H

#include "osapi/Types.h"

/* The topic and type names both queues' properties own: copied and freed together. */

/*
 * Copies both names onto the heap ("unknown" for a missing one). On failure
 * nothing stays allocated and the outputs are left untouched.
 */
QELBool PRESReaderQueueProperty_copyNames(const char *topicName, const char *typeName, char **topicCopy,
                                          char **typeCopy);

/* Frees both names and clears the fields. */
void PRESReaderQueueProperty_finalizeNames(char **topicName, char **typeName);

#endif
