#ifndef QEL_PRES_READERQUEUE_READERQUEUESAMPLECOPY_H
#define QEL_PRES_READERQUEUE_READERQUEUESAMPLECOPY_H

#include <stdint.h>

#include "osapi/Types.h"
#include "pres/common/TypePlugin.h"

/*
 * A read or take into the application's own samples. Either queue copies each sample it is about to lend into the
 * element of its place in the call's arrays before it marks the sample read or takes it, so that a copy that fails
 * (a string the application's element cannot hold for want of memory) leaves that sample and every one after it as
 * they were: the call ends with the samples it copied, and failed tells the caller why it stopped.
 */
struct PRESReaderQueueSampleCopy {
    PRESTypePluginCopySampleFunction copy;
    PRESTypePluginEndpointData endpointData;
    char *destination; /* element 0 of the call's arrays */
    int32_t elementSize;
    QELBool failed;
};

/* Copies the sample into the element of place index; false (failed set, logged) when the copy fails. */
QELBool PRESReaderQueueSampleCopy_apply(PRESReaderQueueSampleCopy *self, int32_t index, const void *sample);

#endif
