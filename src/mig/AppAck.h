#ifndef QEL_MIG_APPACK_H
#define QEL_MIG_APPACK_H

#include <stdint.h>

#include "cdr/Stream.h"
#include "mig/Rtps.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"

/*
 * The bodies of APP_ACK (per virtual writer, acknowledged intervals with
 * optional response data) and APP_ACK_CONF (per virtual writer, the echoed
 * acknowledgement count), in memory or as a cursor over a received body.
 */
struct MIGRtpsAppAck;

struct MIGRtpsAppAckInterval {
    REDAInlineListNode node; /* on an in-memory interval list */
    REDASequenceNumber firstSn;
    REDASequenceNumber lastSn;
    int32_t responseLength;
    const unsigned char *responseData;
    int32_t hasResponse;
};

struct MIGRtpsAppAckPerVirtualWriter {
    REDAInlineListNode node;
    MIGRtpsGuid virtualGuid;
    uint32_t ackCount;
    MIGRtpsAppAck *owner;
    /*
     * One of four interval forms: a list of interval records, a single record, a reader's interval list of
     * acknowledged sequence numbers (each interval's user data its response), or (serialized) a sub-stream.
     */
    REDAInlineList *intervalList;
    MIGRtpsAppAckInterval *singleInterval;
    const REDASequenceNumberIntervalList *acknowledgedIntervals;
    const REDASkiplistNode *acknowledgedCursor;
    uint16_t numIntervals;
    QELCdrStream intervalStream;
    int32_t intervalsRead;
    MIGRtpsAppAckInterval *intervalCursor;
    QELBool singleIntervalReturned;
    QELBool serialized;
    MIGRtpsAppAckInterval intervalView;
};

struct MIGRtpsAppAck {
    QELBool isAppAck; /* 0: APP_ACK_CONF, no intervals */
    QELCdrStream stream;
    uint32_t numVirtualWriters;
    REDAInlineList *list; /* in memory; null in the serialized form */
    MIGRtpsAppAckPerVirtualWriter *cursor;
    uint32_t virtualWritersReturned;
    MIGRtpsAppAckPerVirtualWriter view;
};

/* The body after readerId and writerId; the cursor moves past all of it. False when it cannot hold the count. */
QELBool MIGRtpsAppAck_initializeFromBuffer(MIGRtpsAppAck *self, const unsigned char **cursor, int32_t bodyLength,
                                           uint8_t flags);
QELBool MIGRtpsAppAckConf_initializeFromBuffer(MIGRtpsAppAck *self, const unsigned char **cursor,
                                               int32_t bodyLength, uint8_t flags);
void MIGRtpsAppAck_initialize(MIGRtpsAppAck *self, REDAInlineList *list);

MIGRtpsAppAckPerVirtualWriter *MIGRtpsAppAck_getFirstVirtualWriter(MIGRtpsAppAck *self);
MIGRtpsAppAckPerVirtualWriter *MIGRtpsAppAck_getNextVirtualWriter(MIGRtpsAppAck *self);
MIGRtpsAppAckInterval *MIGRtpsAppAckPerVirtualWriter_getFirstInterval(MIGRtpsAppAckPerVirtualWriter *self);
MIGRtpsAppAckInterval *MIGRtpsAppAckPerVirtualWriter_getNextInterval(MIGRtpsAppAckPerVirtualWriter *self);
/* The number of intervals written for this virtual writer. */
int32_t MIGRtpsAppAckPerVirtualWriter_getIntervalCount(const MIGRtpsAppAckPerVirtualWriter *self);

void MIGRtpsAppAckPerVirtualWriter_initialize(MIGRtpsAppAckPerVirtualWriter *self, const MIGRtpsGuid *virtualGuid,
                                              REDAInlineList *intervalList, MIGRtpsAppAckInterval *singleInterval,
                                              uint32_t ackCount);
/*
 * An entry whose intervals are those of the list as they stand when the entry is walked (a reader hands its
 * acknowledged intervals over this way and keeps them unchanged until the writer confirms them).
 */
void MIGRtpsAppAckPerVirtualWriter_initializeWithAcknowledgedIntervals(
    MIGRtpsAppAckPerVirtualWriter *self, const MIGRtpsGuid *virtualGuid,
    const REDASequenceNumberIntervalList *acknowledgedIntervals, uint32_t ackCount);
void MIGRtpsAppAck_addVirtualWriter(MIGRtpsAppAck *self, MIGRtpsAppAckPerVirtualWriter *entry);
void MIGRtpsAppAckPerVirtualWriter_link(MIGRtpsAppAckPerVirtualWriter *self);
void MIGRtpsAppAckPerVirtualWriter_unlink(MIGRtpsAppAckPerVirtualWriter *self);

/* Wire sizes. */
#define MIG_RTPS_APP_ACK_VIRTUAL_WRITER_SIZE 24 /* GUID, numIntervals, octetsToNext, count */
#define MIG_RTPS_APP_ACK_INTERVAL_SIZE 20
#define MIG_RTPS_APP_ACK_CONF_VIRTUAL_WRITER_SIZE 20

#endif
