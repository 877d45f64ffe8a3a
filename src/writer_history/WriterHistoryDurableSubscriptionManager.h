#ifndef QEL_WRITER_HISTORY_WRITERHISTORYDURABLESUBSCRIPTIONMANAGER_H
#define QEL_WRITER_HISTORY_WRITERHISTORYDURABLESUBSCRIPTIONMANAGER_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

/*
 * Durable subscriptions of one writer history: named groups of remote readers
 * with a quorum. A sample is durably acknowledged for a subscription once a
 * quorum of its readers acknowledged it; per virtual writer the manager keeps
 * what every subscription durably acknowledged. With a database it restores
 * that state at start and persists every change. Used only under the owning
 * writer's exclusive area.
 */
struct REDAFastBufferPool;

struct WriterHistoryDurableSubscriptionManagerSettings {
    int32_t maxVirtualWriters;
    int32_t maxSamples;
    int32_t maxIntervals; /* 0 without a database */
    MIGRtpsGuid writerGuid;
};

/* One quorum step of a subscription's virtual writer record. */
struct WriterHistoryDurableSubscriptionQuorum {
    REDAInlineListNode node;
    int32_t level;
    REDASequenceNumberIntervalList protoAckedIntervals;
    REDASequenceNumberIntervalList appAckedIntervals;
    REDASequenceNumberIntervalList *target;
    int32_t intervalListsCreated;
};

struct WriterHistoryDurableSubscriptionVirtualWriter {
    REDAInlineListNode node; /* in the subscription's virtualWriters */
    MIGRtpsGuid virtualGuid; /* the index key */
    REDASequenceNumberIntervalList durAckedIntervals;
    REDASequenceNumber lastProtoAckSn;
    REDASequenceNumber cumulativeLastProtoAckSn;
    REDASequenceNumberIntervalList cumulativeIntervals;
    WriterHistoryVirtualWriter *virtualWriter;
    int32_t persisted;
    REDAInlineList quorumList;
    int32_t intervalListsCreated;
};

struct WriterHistoryDurableSubscription {
    REDAInlineListNode node; /* only on the database synchronization's temporary list */
    char name[WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE];
    REDAInlineList virtualWriters;
    int64_t changeCount;
    int32_t quorum;
    REDASkiplist virtualWriterIndex;
    REDASequenceNumber lastProtoAckSn;
    WriterHistoryDurableSubscriptionVirtualWriter *ownVirtualWriter;
    int32_t indexCreated;
};

struct WriterHistoryDurableSubscriptionManager {
    MIGRtpsGuid writerGuid;
    REDASkiplistDescription durableSubscriptionListDescription;
    REDAFastBufferPool *durableSubscriptionPool;
    REDAFastBufferPool *durableSubscriptionVirtualWriterPool;
    REDASkiplistDescription durableSubscriptionVirtualWriterListDescription;
    REDAFastBufferPool *snIntervalPool;
    REDASkiplistDescription snIntervalListDescription;
    REDAFastBufferPool *quorumPool;
    REDASkiplist durableSubscriptionList;
    WriterHistoryDurableSubscription *firstChangedDurSub;
    WriterHistoryVirtualWriterList *virtualWriterList;
    REDASkiplistNode *iterationNode;
    int32_t maxIntervals;
    const char *tableNameSuffix;
    WriterHistoryOdbcDatabaseConnection *database;
    void *insertStatement;
    void *updateStatement;
    void *selectVirtualWriterStatement;
    void *selectDurSubStatement;
    void *selectAllStatement;
    void *deleteStatement;
    char dsNameBuffer[WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE];
    unsigned char virtualGuidBuffer[16];
    int64_t virtualGuidParameterLength;
    int64_t virtualGuidColumnLength;
    int64_t lastProtoAckSnBuffer;
    int64_t intervalsLength;
    unsigned char *intervalsBuffer;
    int64_t intervalsParameterLength;
    int64_t intervalsColumnLength;
    int64_t dsNameColumnLength;
    REDASequenceNumberIntervalList quorumWork;
    REDASequenceNumberIntervalList quorumPromote;
    /* How far creation got, so that deletion serves a half-built manager. */
    int32_t createdStep;
};

WriterHistoryDurableSubscriptionManager *
WriterHistoryDurableSubscriptionManager_new(const WriterHistoryDurableSubscriptionManagerSettings *settings,
                                            WriterHistoryVirtualWriterList *virtualWriterList,
                                            const char *tableNameSuffix, WriterHistoryOdbcDatabaseConnection *database);
void WriterHistoryDurableSubscriptionManager_delete(WriterHistoryDurableSubscriptionManager *self);

WriterHistoryDurableSubscription *
WriterHistoryDurableSubscriptionManager_assertDurSub(WriterHistoryDurableSubscriptionManager *self, QELBool *existed,
                                                     const char *name, int32_t quorum);
void WriterHistoryDurableSubscriptionManager_removeDurSub(WriterHistoryDurableSubscriptionManager *self,
                                                          const char *name,
                                                          WriterHistoryDurableSubscription *subscription);
WriterHistoryDurableSubscription *
WriterHistoryDurableSubscriptionManager_findDurSub(WriterHistoryDurableSubscriptionManager *self, const char *name);
int32_t WriterHistoryDurableSubscriptionManager_getDurSubCount(const WriterHistoryDurableSubscriptionManager *self);
WriterHistoryDurableSubscription *
WriterHistoryDurableSubscriptionManager_getFirstDurSub(WriterHistoryDurableSubscriptionManager *self);
WriterHistoryDurableSubscription *
WriterHistoryDurableSubscriptionManager_getNextDurSub(WriterHistoryDurableSubscriptionManager *self);

WriterHistoryDurableSubscriptionVirtualWriter *WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(
    WriterHistoryDurableSubscriptionManager *self, int32_t *failReason, WriterHistoryDurableSubscription *subscription,
    const MIGRtpsGuid *virtualGuid);

QELBool WriterHistoryDurableSubscriptionManager_updateDurSubQuorumState(
    WriterHistoryDurableSubscriptionManager *self, QELBool *changed,
    WriterHistoryDurableSubscriptionVirtualWriter *record, QELBool restoring,
    const REDASequenceNumberInterval *protocolInterval, REDASequenceNumberIntervalList *appIntervals);
QELBool WriterHistoryDurableSubscriptionManager_updateDurSubAckState(WriterHistoryDurableSubscriptionManager *self,
                                                                     WriterHistoryDurableSubscription *subscription,
                                                                     const WriterHistoryRemoteReader *reader,
                                                                     const MIGRtpsGuid *virtualGuid,
                                                                     const REDASequenceNumberInterval *protocolInterval,
                                                                     REDASequenceNumberIntervalList *appIntervals);
QELBool WriterHistoryDurableSubscriptionManager_updateDurAckState(WriterHistoryDurableSubscriptionManager *self,
                                                                  const MIGRtpsGuid *virtualGuid);

/* Database only. */
QELBool WriterHistoryDurableSubscriptionManager_restoreDurSubState(WriterHistoryDurableSubscriptionManager *self,
                                                                   WriterHistoryDurableSubscription *subscription);
QELBool WriterHistoryDurableSubscriptionManager_restoreDurSubVirtualWriterState(
    WriterHistoryDurableSubscriptionManager *self, WriterHistoryDurableSubscription *subscription,
    WriterHistoryDurableSubscriptionVirtualWriter *record);
QELBool
WriterHistoryDurableSubscriptionManager_persistDurSubState(WriterHistoryDurableSubscriptionManager *self,
                                                           WriterHistoryDurableSubscription *subscription,
                                                           WriterHistoryDurableSubscriptionVirtualWriter *record);
/* Binds the interval list of the insert or the update again, before each run of it. */
QELBool WriterHistoryDurableSubscriptionManager_bindIntervalsAgain(WriterHistoryDurableSubscriptionManager *self,
                                                                   void *statement);
QELBool WriterHistoryDurableSubscriptionManager_syncDurSubWithDb(WriterHistoryDurableSubscriptionManager *self);
QELBool WriterHistoryRemoteReaderManager_createInsertDurSubStatement(WriterHistoryDurableSubscriptionManager *self);
QELBool
WriterHistoryDurableSubscriptionManager_createUpdateDurSubStatement(WriterHistoryDurableSubscriptionManager *self);
void *WriterHistoryDurableSubscriptionManager_createSelectDurSubVirtualWriterStatement(
    WriterHistoryDurableSubscriptionManager *self, QELBool allVirtualWriters);
QELBool
WriterHistoryDurableSubscriptionManager_createDeleteDurSubStatement(WriterHistoryDurableSubscriptionManager *self);
QELBool
WriterHistoryDurableSubscriptionManager_createSelectAllDurSubStatement(WriterHistoryDurableSubscriptionManager *self);

#endif
