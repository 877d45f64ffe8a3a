#ifndef QEL_WRITER_HISTORY_WRITERHISTORYREMOTEREADERMANAGER_H
#define QEL_WRITER_HISTORY_WRITERHISTORYREMOTEREADERMANAGER_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/Types.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"

/*
 * The remote readers matched with one writer history, those that need
 * application acknowledgement, and per such reader and virtual writer the
 * virtual SNs its application acknowledged. From them it computes, per
 * virtual writer, what every such reader acknowledged. Used only under the
 * owning writer's exclusive area.
 */
struct REDAFastBufferPool;
struct WriterHistoryVirtualWriter;
struct WriterHistoryVirtualWriterList;
struct WriterHistoryOdbcDatabaseConnection;
struct MIGRtpsAppAckPerVirtualWriter;

/* Longest durable subscription name with its terminating NUL. */
#define WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE 256

/* failReason values of the managers. */
#define WRITERHISTORY_MANAGER_REASON_OK 0
#define WRITERHISTORY_MANAGER_REASON_ERROR 2
#define WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES 5

/* Which reader list findRemoteReader searches. */
#define WRITERHISTORY_REMOTE_READER_LIST_ALL 0
#define WRITERHISTORY_REMOTE_READER_LIST_APP_ACK 1

struct WriterHistoryRemoteReaderManagerSizes {
    int32_t maxRemoteReaders;
    int32_t maxAppAckRemoteReaders;
    int32_t maxVirtualWriters;
    int32_t maxSamples;
};

/* Key first: the records order by GUID. */
struct WriterHistoryRemoteReaderVirtualWriter {
    MIGRtpsGuid virtualGuid;
    REDASequenceNumberIntervalList ackedIntervals;
    int32_t ackedChanged;
    REDASequenceNumber firstNonAckSn;
    REDASequenceNumberIntervalList cumulativeIntervals;
    int64_t seenAckedOnAddCount;
    WriterHistoryVirtualWriter *virtualWriter;
    int32_t intervalListsCreated;
};

struct WriterHistoryRemoteReader {
    MIGRtpsGuid guid;
    int32_t hasDurableSubscription;
    int32_t refCount;
    char durableSubscriptionName[WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE];
    int32_t needsAppAck;
    REDASkiplist virtualWriters;
    REDASequenceNumber firstNonAppAckSn;
    REDASequenceNumber firstNonAckSn;
    /* A database history's read-ahead of this reader: its statement, whether its cursor is open, the last number asked. */
    void *statement;
    int32_t readAheadOpen;
    REDASequenceNumber readAheadSn;
};

struct WriterHistoryRemoteReaderManager {
    REDASkiplistDescription appAckRemoteReaderListDescription;
    REDASkiplistDescription remoteReaderListDescription;
    REDAFastBufferPool *remoteReaderPool;
    REDAFastBufferPool *remoteReaderVirtualWriterPool;
    REDASkiplistDescription remoteReaderVirtualWriterListDescription;
    REDAFastBufferPool *snIntervalPool;
    REDASkiplistDescription snIntervalListDescription;
    REDASkiplist remoteReaderList;
    REDASkiplist appAckRemoteReaderList;
    WriterHistoryRemoteReader *firstChangedAppAckReader;
    WriterHistoryVirtualWriterList *virtualWriterList;
    int32_t namedReaderCount;
    MIGRtpsGuid writerGuid;
    const char *tableNameSuffix;
    WriterHistoryOdbcDatabaseConnection *database;
    void *getSnFromVirtualInfoStatement;
    int64_t snColumn;
    int64_t virtualSnParameter;
    int64_t virtualGuidLength;
    unsigned char virtualGuidParameter[16];
    int32_t skipOwnVirtualWriter;
    const REDASequenceNumber *nextSnSource;
    REDASequenceNumberIntervalList newlyAckedIntervals;
    REDASequenceNumberIntervalList appAckIntervals;
    /* How far creation got, so that deletion serves a half-built manager. */
    int32_t createdStep;
};

WriterHistoryRemoteReaderManager *
WriterHistoryRemoteReaderManager_new(const WriterHistoryRemoteReaderManagerSizes *sizes,
                                     WriterHistoryVirtualWriterList *virtualWriterList, const char *tableNameSuffix,
                                     const MIGRtpsGuid *writerGuid, WriterHistoryOdbcDatabaseConnection *database,
                                     const REDASequenceNumber *nextSnSource);
void WriterHistoryRemoteReaderManager_delete(WriterHistoryRemoteReaderManager *self);

WriterHistoryRemoteReader *
WriterHistoryRemoteReaderManager_assertRemoteReader(WriterHistoryRemoteReaderManager *self, int32_t *failReason,
                                                    QELBool *existed, void *reserved, const MIGRtpsGuid *readerGuid,
                                                    const char *durableSubscriptionName, QELBool needsAppAck);
void WriterHistoryRemoteReaderManager_removeRemoteReader(WriterHistoryRemoteReaderManager *self,
                                                         const MIGRtpsGuid *readerGuid,
                                                         WriterHistoryRemoteReader *reader, QELBool force);
WriterHistoryRemoteReader *WriterHistoryRemoteReaderManager_findRemoteReader(WriterHistoryRemoteReaderManager *self,
                                                                             const MIGRtpsGuid *readerGuid,
                                                                             int32_t which);
int32_t WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(const WriterHistoryRemoteReaderManager *self);

WriterHistoryRemoteReaderVirtualWriter *
WriterHistoryRemoteReaderManager_assertRemoteReaderVirtualWriter(WriterHistoryRemoteReaderManager *self,
                                                                 int32_t *failReason, WriterHistoryRemoteReader *reader,
                                                                 const MIGRtpsGuid *virtualGuid);
WriterHistoryRemoteReaderVirtualWriter *WriterHistoryRemoteReaderManager_findRemoteReaderVirtualWriter(
    WriterHistoryRemoteReaderManager *self, WriterHistoryRemoteReader *reader, const MIGRtpsGuid *virtualGuid);
void WriterHistoryRemoteReaderManager_removeRemoteReaderVirtualWriter(WriterHistoryRemoteReaderManager *self,
                                                                      WriterHistoryRemoteReader *reader,
                                                                      WriterHistoryRemoteReaderVirtualWriter *record);

QELBool WriterHistoryRemoteReaderManager_updateRemoteReaderAppAckState(WriterHistoryRemoteReaderManager *self,
                                                                       REDASequenceNumberIntervalList **newlyAcked,
                                                                       WriterHistoryRemoteReader *reader,
                                                                       const MIGRtpsGuid *readerGuid,
                                                                       MIGRtpsAppAckPerVirtualWriter *appAck);
QELBool WriterHistoryRemoteReaderManager_updateAppAckState(WriterHistoryRemoteReaderManager *self,
                                                           const MIGRtpsGuid *virtualGuid);
QELBool WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(WriterHistoryRemoteReaderManager *self,
                                                                 WriterHistoryRemoteReader *reader,
                                                                 const MIGRtpsGuid *readerGuid);
void WriterHistoryRemoteReaderManager_advanceFirstNonAckedSn(WriterHistoryRemoteReaderManager *self, QELBool *changed,
                                                             REDASequenceNumberInterval *interval,
                                                             const REDASequenceNumber *sn,
                                                             WriterHistoryRemoteReader *reader);

QELBool WriterHistoryRemoteReaderManager_createGetSnFromVirtualInfoStatement(WriterHistoryRemoteReaderManager *self);

#endif
