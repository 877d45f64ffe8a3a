#ifndef QEL_PRES_READERQUEUE_VIRTUALWRITERLISTI_H
#define QEL_PRES_READERQUEUE_VIRTUALWRITERLISTI_H

#include <stddef.h>

#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterList.h"

/* What the folder's sources share about a list's availability waits. */

/* Whether a waiting time is zero, or infinite (seconds 0x7FFFFFFF). */
inline QELBool PRESReaderQueue_isZeroTime(const QELNtpTime &time)
{
    return time.sec == 0 && time.frac == 0;
}
inline QELBool PRESReaderQueue_isInfiniteTime(const QELNtpTime &time)
{
    return time.sec == QEL_NTP_TIME_SEC_MAX;
}

/*
 * The skiplists of writers and samples hold the address of each record's key
 * (its GUID or sequence number), so that a bare key finds a record.
 */
inline PRESReaderQueueVirtualWriter *PRESReaderQueueVirtualWriter_fromNode(const REDASkiplistNode *node)
{
    return node == nullptr
               ? nullptr
               : reinterpret_cast<PRESReaderQueueVirtualWriter *>(static_cast<char *>(node->userData) -
                                                                  offsetof(PRESReaderQueueVirtualWriter, virtualGuid));
}
inline PRESReaderQueuePhysicalWriter *PRESReaderQueuePhysicalWriter_fromNode(const REDASkiplistNode *node)
{
    return node == nullptr ? nullptr
                           : reinterpret_cast<PRESReaderQueuePhysicalWriter *>(
                                 static_cast<char *>(node->userData) - offsetof(PRESReaderQueuePhysicalWriter, guid));
}
inline PRESReaderQueueVirtualSample *PRESReaderQueueVirtualSample_fromNode(const REDASkiplistNode *node)
{
    return node == nullptr
               ? nullptr
               : reinterpret_cast<PRESReaderQueueVirtualSample *>(static_cast<char *>(node->userData) -
                                                                  offsetof(PRESReaderQueueVirtualSample, virtualSn));
}

/* A pool and a skiplist node allocator sized by an allocation. */
REDAFastBufferPool *PRESReaderQueueVirtualWriterList_newPool(int32_t bufferSize, int32_t alignment,
                                                             const PRESReaderQueueAllocation &allocation);
QELBool PRESReaderQueueVirtualWriterList_newAllocator(REDASkiplistDescription *allocator, QELBool *created,
                                                      const PRESReaderQueueAllocation &allocation);

/* Puts a writer that lost (or never had) its quorum into the endpoint wait; false when posting failed. */
void PRESReaderQueueVirtualWriter_startEndpointWait(PRESReaderQueueVirtualWriter *self);
/* Starts the data wait of a writer that just became endpoint-available. */
void PRESReaderQueueVirtualWriter_startDataWait(PRESReaderQueueVirtualWriter *self);

#endif
