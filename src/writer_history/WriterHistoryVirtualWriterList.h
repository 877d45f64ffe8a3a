#ifndef QEL_WRITER_HISTORY_WRITERHISTORYVIRTUALWRITERLIST_H
#define QEL_WRITER_HISTORY_WRITERHISTORYVIRTUALWRITERLIST_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/Types.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"

/*
 * The original (virtual) writers whose samples a writer history holds, each
 * with its samples in virtual-SN order, the samples still waiting for
 * application and durable acknowledgement, and its acknowledged sets. Used
 * only under the history owner's exclusive area.
 */

/* Reason codes of the list's operations. */
#define WRITERHISTORY_VIRTUAL_WRITER_REASON_OK 0
#define WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR 2
#define WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES 5

/* Interval lists kept per virtual writer for each acknowledgement kind. */
#define WRITERHISTORY_VIRTUAL_WRITER_INTERVAL_LIST_COUNT 4
/* The list of each kind that holds the acknowledged virtual SNs. */
#define WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST 2

/* The acknowledgement kind under which the local writer's own entry is never pending. */
#define WRITERHISTORY_VIRTUAL_WRITER_ACK_KIND_APPLICATION_EXPLICIT 2

struct WriterHistoryVirtualWriter;
struct WriterHistoryOdbcDatabaseConnection;

/*
 * One sample of a virtual writer. The virtual SN comes first: it is the key
 * all three per-writer sample lists order by.
 */
struct WriterHistoryVirtualSample {
    REDASequenceNumber virtualSn;
    REDASequenceNumber sn; /* SN in the history */
    WriterHistoryVirtualWriter *virtualWriter;
    void *entry; /* the history entry the sample belongs to */
};

/* One virtual writer. The GUID comes first: it is the key of the list's writer skiplist. */
struct WriterHistoryVirtualWriter {
    MIGRtpsGuid guid;
    REDAInlineListNode refreshNode;    /* on refreshList */
    REDAInlineListNode pendingAckNode; /* on pendingAckList */
    int64_t sampleCount;
    QELBool sampleListsCreated;
    REDASkiplist sampleList;        /* every virtual sample, by virtual SN */
    REDASkiplist appAckPendingList; /* not yet application-acknowledged */
    REDASkiplist durAckPendingList; /* not yet durably acknowledged */
    REDASequenceNumber firstVirtualSn;
    REDASequenceNumber lastVirtualSn;
    REDASequenceNumber firstSn;
    REDASequenceNumber lastSn;
    WriterHistoryVirtualWriter *self;
    int32_t intervalListsCreated; /* of the eight below, application lists first */
    REDASequenceNumberIntervalList appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_INTERVAL_LIST_COUNT];
    REDASequenceNumber durAckSn; /* SN up to which the entry is durably acknowledged */
    REDASequenceNumberIntervalList durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_INTERVAL_LIST_COUNT];
    REDASkiplist *iterationList;       /* the sample list an iteration walks */
    REDASkiplistNode *iterationCursor; /* the node last returned; null when the walk is over */
    /* Acknowledgement bookkeeping of the remote reader and durable subscription managers. */
    REDAInlineListNode appAckChangedNode; /* on appAckChangedList */
    REDAInlineListNode durAckChangedNode; /* on durAckChangedList */
    int32_t appAckChanged;
    int32_t durAckChanged;
    int64_t ackedOnAddCount;         /* samples all readers had acknowledged when they were added */
    REDASequenceNumber prevDurAckSn; /* durAckSn as the last durable update found it */
};

/* Roles of the interval lists of each kind besides the acknowledged one. */
#define WRITERHISTORY_VIRTUAL_WRITER_RUNNING_INTERVAL_LIST 0
#define WRITERHISTORY_VIRTUAL_WRITER_WORK_INTERVAL_LIST 1
#define WRITERHISTORY_VIRTUAL_WRITER_NEWLY_ACKED_INTERVAL_LIST 3

struct WriterHistoryVirtualWriterList {
    QELBool inMemory;
    int32_t ackKind;
    MIGRtpsGuid writerGuid;
    MIGRtpsGuid virtualGuid;
    QELBool keepVirtualWriters;
    QELBool keepVirtualWritersForSubscriptions;
    REDAFastBufferPool *virtualWriterPool;
    QELBool virtualWriterDescriptionCreated;
    REDASkiplistDescription virtualWriterDescription;
    REDASkiplist *virtualWriters;
    REDASkiplistNode *virtualWriterCursor;
    REDAFastBufferPool *virtualSamplePool; /* in memory mode */
    QELBool sampleListDescriptionCreated;
    REDASkiplistDescription sampleListDescription;
    REDAFastBufferPool *snIntervalPool;
    QELBool intervalListDescriptionCreated;
    REDASkiplistDescription intervalListDescription;
    REDAInlineList pendingAckList; /* writers holding samples not yet acknowledged */
    REDAInlineList refreshList;    /* writers whose first SN must be read again (database mode) */
    WriterHistoryVirtualWriter *ownVirtualWriter;
    REDAInlineList appAckChangedList; /* writers whose application-acknowledged sets changed */
    REDAInlineList durAckChangedList; /* writers whose durably acknowledged sets changed */
    /* Database mode only. */
    char tableSuffix[64];
    WriterHistoryOdbcDatabaseConnection *connection;
    void *selectVirtualWriterInfoStatement;
    void *selectOwnVirtualWriterInfoStatement;
    unsigned char guidParameter[16]; /* the GUID asked about, words in network order */
    int64_t guidParameterLength;
    int32_t countColumn;
    int64_t minSnColumn;
    int64_t minSnIndicator; /* null data when the writer has no row */
};

WriterHistoryVirtualWriterList *
WriterHistoryVirtualWriterList_new(QELBool inMemory, int32_t ackKind, const MIGRtpsGuid *virtualGuid,
                                   const MIGRtpsGuid *writerGuid, const char *tableSuffix, int32_t maxSamples,
                                   int32_t initialSamples, int32_t initialVirtualWriters, int32_t maxVirtualWriters,
                                   WriterHistoryOdbcDatabaseConnection *connection, QELBool keepVirtualWriters,
                                   QELBool keepVirtualWritersForSubscriptions);
void WriterHistoryVirtualWriterList_delete(WriterHistoryVirtualWriterList *self);

WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_assertVirtualWriter(
    WriterHistoryVirtualWriterList *self, int32_t *reason, QELBool *found, const MIGRtpsGuid *guid,
    uint32_t sampleCountLow, int32_t sampleCountHigh, uint32_t firstVirtualSnLow, int32_t firstVirtualSnHigh,
    uint32_t lastVirtualSnLow, int32_t lastVirtualSnHigh, uint32_t firstSnLow, int32_t firstSnHigh, uint32_t lastSnLow,
    int32_t lastSnHigh);
WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_findVirtualWriter(WriterHistoryVirtualWriterList *self,
                                                                             const MIGRtpsGuid *guid);
WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_getFirstVirtualWriter(WriterHistoryVirtualWriterList *self);
WriterHistoryVirtualWriter *WriterHistoryVirtualWriterList_getNextVirtualWriter(WriterHistoryVirtualWriterList *self);

QELBool WriterHistoryVirtualWriterList_addVirtualSample(WriterHistoryVirtualWriterList *self,
                                                        WriterHistoryVirtualSample **virtualSample,
                                                        const REDASequenceNumber *sn,
                                                        const REDASequenceNumber *virtualSn,
                                                        const MIGRtpsGuid *virtualWriterGuid, QELBool appAcked,
                                                        QELBool durAcked, void *entry);
QELBool WriterHistoryVirtualWriterList_removeVirtualSample(WriterHistoryVirtualWriterList *self,
                                                           const MIGRtpsGuid *virtualWriterGuid,
                                                           const REDASequenceNumber *virtualSn,
                                                           WriterHistoryVirtualSample *virtualSample);

WriterHistoryVirtualSample *WriterHistoryVirtualWriterList_findVirtualSample(
    WriterHistoryVirtualWriterList *self, WriterHistoryVirtualWriter *writer, QELBool inAppAckPendingList,
    QELBool inDurAckPendingList, const REDASequenceNumber *virtualSn, QELBool *exact);
void WriterHistoryVirtualWriterList_beginVirtualSampleIteration(WriterHistoryVirtualWriterList *self,
                                                                WriterHistoryVirtualWriter *writer,
                                                                QELBool inAppAckPendingList,
                                                                QELBool inDurAckPendingList);
WriterHistoryVirtualSample *WriterHistoryVirtualWriterList_nextVirtualSample(WriterHistoryVirtualWriterList *self,
                                                                             WriterHistoryVirtualWriter *writer);
void WriterHistoryVirtualWriterList_removeAppAckPendingSample(WriterHistoryVirtualWriterList *self,
                                                              WriterHistoryVirtualWriter *writer,
                                                              WriterHistoryVirtualSample *sample);
void WriterHistoryVirtualWriterList_removeDurAckPendingSample(WriterHistoryVirtualWriterList *self,
                                                              WriterHistoryVirtualWriter *writer,
                                                              WriterHistoryVirtualSample *sample);

QELBool WriterHistoryVirtualWriterList_isSampleAppAck(WriterHistoryVirtualWriterList *self,
                                                      WriterHistoryVirtualWriter *writer, const MIGRtpsGuid *guid,
                                                      const REDASequenceNumber *virtualSn);
QELBool WriterHistoryVirtualWriterList_isSampleDurAck(WriterHistoryVirtualWriterList *self,
                                                      WriterHistoryVirtualWriter *writer, const MIGRtpsGuid *guid,
                                                      const REDASequenceNumber *virtualSn,
                                                      const REDASequenceNumber *sn);

void WriterHistoryVirtualWriterList_markAllPending(WriterHistoryVirtualWriterList *self);
QELBool WriterHistoryVirtualWriterList_refreshVirtualWriterInfo(WriterHistoryVirtualWriterList *self);
QELBool WriterHistoryVirtualWriterList_createSelectVirtualWriterInfoStatement(WriterHistoryVirtualWriterList *self);

/* The writer a record on pendingAckList or refreshList belongs to. */
WriterHistoryVirtualWriter *WriterHistoryVirtualWriter_fromPendingAckNode(REDAInlineListNode *node);
/* The writer a node of appAckChangedList (application) or durAckChangedList (durable) belongs to. */
WriterHistoryVirtualWriter *WriterHistoryVirtualWriter_fromChangedNode(REDAInlineListNode *node, QELBool durable);
/* Flags the writer as changed for one kind and appends it to that kind's changed list when not on it. */
void WriterHistoryVirtualWriterList_markChanged(WriterHistoryVirtualWriterList *self,
                                                WriterHistoryVirtualWriter *writer, QELBool durable);

#endif
