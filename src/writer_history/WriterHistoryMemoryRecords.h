#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMEMORYRECORDS_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMEMORYRECORDS_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/NtpTime.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "writer_history/WriterHistoryPlugin.h"

/*
 * The records the in-memory writer history stores: instances, entries (one
 * per stored sequence number), the virtual sample infos of an entry and the
 * links between an entry and its session samples. The history record itself
 * is in WriterHistoryMemory.h. Records are zero-filled when taken from their
 * pools; list nodes carry their record as user data.
 */
struct WriterHistoryMemoryInstance;
struct WriterHistoryMemoryEntry;

/* An inline-list node followed by the record it belongs to. */
struct WriterHistoryMemoryListNode {
    REDAInlineListNode node;
    void *userData;
};

/* Entry and sample kinds. */
#define WRITERHISTORY_KIND_WRITE HUVA_WRITER_HISTORY_KIND_WRITE
#define WRITERHISTORY_KIND_UNREGISTER HUVA_WRITER_HISTORY_KIND_UNREGISTER
#define WRITERHISTORY_KIND_DISPOSE HUVA_WRITER_HISTORY_KIND_DISPOSE
#define WRITERHISTORY_KIND_DISPOSE_UNREGISTER HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER
#define WRITERHISTORY_KIND_END_COHERENT_SET HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET
#define WRITERHISTORY_KIND_BATCH HUVA_WRITER_HISTORY_KIND_BATCH

/*
 * An instance: the part the driver reads (handle first: the index key, key
 * data, registration, cached sessions, filtering state) and the store's own.
 */
struct WriterHistoryMemoryInstance {
    HUVA_WriterHistory_Instance base;
    int32_t sampleCount;
    QELNtpTime disposeTime;
    QELNtpTime disposeSourceTimestamp;
    QELNtpTime writeTime;
    QELNtpTime unregisterTime;
    QELNtpTime unregisterSourceTimestamp;
    QELNtpTime lastUpdateTime;
    QELNtpTime deadlineCheckTime;
    WriterHistoryMemoryListNode stateNode;
    WriterHistoryMemoryListNode emptyNode;
    int32_t loanCount;
    int32_t removed;
    int32_t nonReclaimableSampleCount;
    int32_t inlineSessionId;
    REDAInlineList entries;
    REDAInlineList waitingEntries;
};

/* One sample of an entry as its virtual writer numbers it. */
struct WriterHistoryVirtualSampleInfo {
    WriterHistoryMemoryListNode node; /* in the entry's virtualSamples */
    QELNtpTime timestamp;
    REDASequenceNumber sn;
    WriterHistoryMemoryEntry *entry;
    int32_t appAcked;
    int32_t durAcked;
    MIGRtpsGuid virtualWriterGuid;
    REDASequenceNumber virtualSn;
    MIGRtpsGuid relatedSampleGuid;
    REDASequenceNumber relatedSampleSn;
    int32_t inVirtualWriterList; /* 1 once recorded with its virtual writers */
    int32_t ackWord2;
    int32_t ackWord3;
    /* Virtual writer info list: the writer's own identities, then the original writer's (null when none). */
    struct WriterHistoryMemorySampleIdentity *identities[2];
};

/* The link from an entry to one of its session samples. */
struct WriterHistoryMemorySessionSampleInfo {
    WriterHistoryMemoryListNode node; /* in the entry's sessionSampleInfos */
    HUVA_WriterHistory_Sample *sample;
    int32_t entryIndex;   /* the entry's slot in the sample's virtualSamples */
    int32_t cursorLength; /* a batch sample group's sample infos in the batch */
    int32_t cursorPosition;
};

struct WriterHistoryMemoryEntry {
    WriterHistoryMemoryListNode historyNode;
    WriterHistoryMemoryListNode instanceNode;
    WriterHistoryMemoryListNode waitingNode;
    REDASequenceNumber sn;
    int32_t sampleCount;
    int32_t kind;
    int32_t removed;
    int32_t appAckPending;
    int32_t durAckPending;
    int32_t pendingSessionCount;
    QELNtpTime timestamp;
    WriterHistoryMemoryInstance *instance;
    REDAInlineList virtualSamples;
    int32_t sessionSampleInfoCount;
    REDAInlineList sessionSampleInfos;
    int32_t waitCount;
};

/* The record a list node of one of these families belongs to. */
template <typename T>
inline T *WriterHistoryMemoryListNode_record(const REDAInlineListNode *node)
{
    return node == nullptr ? nullptr : (T *)((const WriterHistoryMemoryListNode *)node)->userData;
}

#endif
