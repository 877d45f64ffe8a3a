#ifndef QEL_MIG_WRITERINFO_H
#define QEL_MIG_WRITERINFO_H

#include <stdint.h>

#include "cdr/Stream.h"
#include "mig/Rtps.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"

/*
 * The writer-info list of HEARTBEAT_VIRTUAL in two forms behind one
 * iteration: linked records a sender builds, or a cursor over a received
 * body. The serialized form never reads past the body it was given.
 */
struct MIGRtpsWriterInfoList;

struct MIGRtpsVirtualWriterInfo {
    REDAInlineListNode node;
    MIGRtpsGuid virtualGuid;
    REDASequenceNumber lastReceivedVirtualSn;
    REDASequenceNumber lastAvailableVirtualSn;
    REDASequenceNumber lastReceivedRtpsSn;
    REDASequenceNumber lastAvailableRtpsSn;
};

struct MIGRtpsWriterInfo {
    REDAInlineListNode node;
    MIGRtpsGuid writerGuid;
    REDAInlineList *virtualWriterList; /* in memory; null in the serialized view */
    int32_t numVirtualWriters;         /* serialized view */
    MIGRtpsVirtualWriterInfo *currentVirtualWriter;
    MIGRtpsWriterInfoList *owner; /* serialized view: the list it was read from */
};

struct MIGRtpsWriterInfoList {
    REDAInlineList *list; /* in memory; null in the serialized form */
    QELCdrStream stream;
    uint8_t flags; /* the submessage's flags: E, V, W, N */
    MIGRtpsGuid writerGuid;
    MIGRtpsGuid sharedVirtualGuid;
    MIGRtpsWriterInfo *currentWriter;
    MIGRtpsWriterInfo writerView;
    MIGRtpsVirtualWriterInfo virtualWriterView;
    int32_t numWriters;
    int32_t writersRead;
    int32_t virtualWritersRead;
    int32_t entriesOffset; /* where the current writer's entries begin in the body */
    QELBool writerIsCurrent;
    QELBool virtualIterationStarted;
};

void MIGRtpsWriterInfoList_initialize(MIGRtpsWriterInfoList *self, REDAInlineList *list);
/* body: the HEARTBEAT_VIRTUAL bytes after readerId and writerId. */
void MIGRtpsWriterInfoList_initializeSerialized(MIGRtpsWriterInfoList *self, const unsigned char *body,
                                                int32_t bodyLength, uint8_t flags, const MIGRtpsGuid *writerGuid);

MIGRtpsWriterInfo *MIGRtpsWriterInfoList_getFirstWriterInfo(MIGRtpsWriterInfoList *self);
MIGRtpsWriterInfo *MIGRtpsWriterInfoList_getNextWriterInfo(MIGRtpsWriterInfoList *self);
MIGRtpsVirtualWriterInfo *MIGRtpsWriterInfo_getFirstVirtualWriterInfo(MIGRtpsWriterInfo *self);
MIGRtpsVirtualWriterInfo *MIGRtpsWriterInfo_getNextVirtualWriterInfo(MIGRtpsWriterInfo *self);

/* In-memory form only: the serialized form logs and gives -1 (0 for add and remove). */
int32_t MIGRtpsWriterInfoList_getWriterInfoListSize(const MIGRtpsWriterInfoList *self);
int32_t MIGRtpsWriterInfo_getVirtualWriterInfoListSize(const MIGRtpsWriterInfo *self);
QELBool MIGRtpsWriterInfoList_addWriterInfo(MIGRtpsWriterInfoList *self, MIGRtpsWriterInfo *writerInfo);
QELBool MIGRtpsWriterInfoList_removeAllWriterInfo(MIGRtpsWriterInfoList *self);
/* The HEARTBEAT_VIRTUAL body size after writerId and before count; sets V, W and N in *flags. */
int32_t MIGRtpsWriterInfoList_getSerializedSizeAndFlags(const MIGRtpsWriterInfoList *self, uint8_t *flags);

/* The highest last available virtual sequence number of that virtual GUID; unknown when none. */
QELBool MIGRtpsWriterInfoList_getLastAvailableVirtualSn(MIGRtpsWriterInfoList *self, REDASequenceNumber *sn,
                                                        const MIGRtpsGuid *virtualGuid);

/* Size of one virtual-writer entry on the wire. */
#define MIG_RTPS_VIRTUAL_WRITER_ENTRY_SIZE 32
#define MIG_RTPS_VIRTUAL_WRITER_ENTRY_SIZE_V 48

#endif
