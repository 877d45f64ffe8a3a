#ifndef QEL_PRES_READERQUEUE_READERQUEUEVIRTUALWRITERQUEUEI_H
#define QEL_PRES_READERQUEUE_READERQUEUEVIRTUALWRITERQUEUEI_H

#include <stdint.h>

#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/SequenceNumber.h"

/* What both queue kinds share about virtual writer queues and application acknowledgement. */

struct MIGRtpsGuid;
struct MIGRtpsWriterInfo;
struct MIGRtpsWriterInfoList;
struct PRESReaderQueuePhysicalWriter;
struct PRESReaderQueueVirtualReader;
struct PRESReaderQueueVirtualWriter;
struct PRESReaderQueueVirtualWriterList;
struct QELClock;

/*
 * The remote writer's writer info in a virtual HEARTBEAT's list, null when
 * the list has none. allWritersKnown: with checkAllKnown (access scope GROUP
 * and above), whether every writer the list names is matched with the
 * group (a HIGHEST_OFFERED subscriber's writer below GROUP access, which its
 * set lacks, counts as matched itself); otherwise 1. The list's iteration is
 * left on the returned info.
 */
MIGRtpsWriterInfo *PRESReaderQueue_findWriterInfo(MIGRtpsWriterInfoList *writerInfoList,
                                                  const MIGRtpsGuid *remoteWriterGuid,
                                                  const PRESReaderQueueVirtualWriterList *virtualWriterList,
                                                  QELBool checkAllKnown, QELBool *allWritersKnown);

/*
 * How many sequence numbers first to last spans, the high words' difference
 * weighing 0xFFFFFFFF as the acknowledgement counters count it; 0xFFFFFFFF
 * when that does not fit in 32 bits, 0 for an empty range.
 */
uint32_t PRESReaderQueue_countSequenceNumbers(const REDASequenceNumber *first, const REDASequenceNumber *last);

/* Now plus the delay, the fraction carrying into the seconds; 0 without a clock. */
QELBool PRESReaderQueue_getAppAckResponseTime(QELClock *clock, const QELNtpTime *delay, QELNtpTime *time);

/*
 * A writer relaying another stream delivered its own up to sn: its record
 * in its own stream learns that, and a record whose numbers meet takes the
 * available number for all three.
 */
void PRESReaderQueue_notePhysicalWriterSn(PRESReaderQueuePhysicalWriter *physical, const REDASequenceNumber *sn);

/*
 * Logs, under the caller's name method, that asserting what failed for
 * failReason: a full table is a warning (the caller then counts the samples
 * as lost to a limit, so it returns QEL_TRUE), anything else an error.
 */
QELBool PRESReaderQueue_logAssertFailure(const char *method, int32_t failReason, const char *what);

/* The operations whose records differ between the queue kinds, for the writer-info walk. */
struct PRESReaderQueueWriterInfoOps {
    /* The writer as a physical writer of virtualWriter, listed with its records; null after a logged failure. */
    PRESReaderQueuePhysicalWriter *(*assertPhysicalWriter)(void *queue, void *writer,
                                                           PRESReaderQueueVirtualWriter *virtualWriter,
                                                           QELBool *existed);
    /* A new physical writer under application acknowledgement: every counter reaches its threshold. */
    void (*acknowledgeAll)(void *queue, PRESReaderQueueVirtualWriter *virtualWriter);
    /* Commits what the virtual writer may commit now, adding its counts to context; data-available. */
    QELBool (*commit)(void *queue, PRESReaderQueueVirtualWriter *virtualWriter, void *context);
    PRESReaderQueuePhysicalWriter *(*firstRecord)(void *queue, void *writer);
    PRESReaderQueuePhysicalWriter *(*nextRecord)(void *queue, void *writer);
};

/* A virtual HEARTBEAT's remote writer as the writer-info walk sees it. */
struct PRESReaderQueueWriterInfoTarget {
    const char *method; /* the operation whose name the log lines carry */
    void *queue;
    void *writer;
    const MIGRtpsGuid *remoteWriterGuid;
    const MIGRtpsGuid *virtualGuid;              /* the writer's own stream */
    PRESReaderQueueVirtualWriter *virtualWriter; /* null when it has none */
    PRESReaderQueueVirtualWriterList *list;
    PRESReaderQueueVirtualReader *reader;
    QELBool fullState;  /* virtual writers asserted keep their full state */
    QELBool groupScope; /* access scope GROUP or above */
    QELBool appAck;
    const PRESReaderQueueWriterInfoOps *ops;
    void *context; /* handed to ops->commit */
};

/*
 * Applies a virtual HEARTBEAT's writer-info list for the target's writer:
 * its records learn what each stream has available, streams other writers
 * announce gain the writer as a physical writer, and every touched virtual
 * writer commits what it now may. 0 with "!get writer info" when the list
 * holds nothing for the writer; otherwise the or of the commits.
 */
QELBool PRESReaderQueue_applyWriterInfo(const PRESReaderQueueWriterInfoTarget *target,
                                        MIGRtpsWriterInfoList *writerInfoList, QELBool *newPhysicalWriter);

#endif
