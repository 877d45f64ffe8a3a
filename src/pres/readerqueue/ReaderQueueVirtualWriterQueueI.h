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
struct PRESReaderQueueVirtualWriterList;
struct QELClock;

/*
 * The remote writer's writer info in a virtual HEARTBEAT's list, null when
 * the list has none. allWritersKnown: with checkAllKnown (access scope GROUP
 * and above), whether every writer the list names is matched with the
 * group; otherwise 1. The list's iteration is left on the returned info.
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

#endif
