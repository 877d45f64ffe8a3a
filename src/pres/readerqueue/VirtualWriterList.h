#ifndef QEL_PRES_READERQUEUE_VIRTUALWRITERLIST_H
#define QEL_PRES_READERQUEUE_VIRTUALWRITERLIST_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "mig/AppAck.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "pres/common/Sequence.h"
#include "pres/readerqueue/GroupSampleList.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"

struct MIGRtpsAppAck;
struct MIGRtpsVirtualWriterInfo;
struct PRESOdbcDatabaseConnection;
struct PRESReaderQueueVirtualWriter;
struct PRESReaderQueueVirtualWriterList;
struct PRESReaderQueueVirtualSample;

/* What a failed assertion reports through its fail reason. */
#define PRES_READER_QUEUE_FAIL_REASON_ERROR 1
#define PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES 3

/* Acknowledgment kinds. */
#define PRES_READER_QUEUE_PROTOCOL_ACKNOWLEDGMENT 0
#define PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT 1
#define PRES_READER_QUEUE_APPLICATION_ORDERED_ACKNOWLEDGMENT 2
#define PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT 3

/* Presentation access scopes: from GROUP on, one list serves every reader of a subscriber. */
#define PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE 0
#define PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC 1
#define PRES_READER_QUEUE_ACCESS_SCOPE_GROUP 2
#define PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED 3

#define PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT 1
#define PRES_READER_QUEUE_RELIABILITY_RELIABLE 2

/* An allocation as the buffer pools take it: maximum -1 unlimited, increment -1 doubling. */
struct PRESReaderQueueAllocation {
    int32_t initial;
    int32_t maximal;
    int32_t increment;
};

struct PRESReaderQueueVirtualWriterListProperty {
    PRESReaderQueueAllocation physicalWriterAllocation;
    PRESReaderQueueAllocation virtualWriterAllocation;
    PRESReaderQueueAllocation virtualSampleAllocation;
    PRESReaderQueueAllocation intervalAllocation;
    int32_t maxPhysicalSamplesPerVirtualSample;
    QELNtpTime dataAvailabilityWaitingTime;
    QELNtpTime endpointAvailabilityWaitingTime;
    PRESNamedValueSeq requiredEndpointGroups; /* role name and quorum count */
    int32_t acknowledgmentKind;
    int32_t maxResponseDataLength;
    int32_t accessScope;
    int32_t coherentAccess;
    int32_t orderedAccess;
    PRESReaderQueueAllocation virtualReaderAllocation;
    PRESReaderQueueAllocation remoteWriterAllocation;
    int32_t reliabilityKind;
    QELNtpTime maxBlockingTime;
    int32_t reliabilityAcknowledgmentKind;
};

/* The values a creator starts from before it applies the reader's settings. */
void PRESReaderQueueVirtualWriterListProperty_initialize(PRESReaderQueueVirtualWriterListProperty *self);
/*
 * What a reader queue's property (keyless or keyed: their records name these settings alike) gives a virtual writer
 * list the queue makes.
 */
template <typename QueueProperty>
void PRESReaderQueueVirtualWriterListProperty_fromQueue(const QueueProperty &p,
                                                        PRESReaderQueueVirtualWriterListProperty *list)
{
    PRESReaderQueueVirtualWriterListProperty_initialize(list);
    list->physicalWriterAllocation = p.remoteWriterAllocation;
    list->virtualWriterAllocation = p.remoteVirtualWriterAllocation;
    list->virtualSampleAllocation = p.sampleAllocation;
    list->maxPhysicalSamplesPerVirtualSample = p.maxRemoteWritersPerSample;
    list->dataAvailabilityWaitingTime = p.availability.dataAvailabilityWaitingTime;
    list->endpointAvailabilityWaitingTime = p.availability.endpointAvailabilityWaitingTime;
    list->requiredEndpointGroups = p.availability.requiredEndpointGroups;
    list->acknowledgmentKind = p.reliability.acknowledgmentKind;
    list->maxResponseDataLength = p.maxAppAckResponseLength;
    list->accessScope = p.presentation.accessScope;
    list->coherentAccess = p.presentation.coherentAccess;
    list->orderedAccess = p.presentation.orderedAccess;
    list->virtualReaderAllocation = p.serviceAllocation.localReaderAllocation;
    list->remoteWriterAllocation = p.serviceAllocation.remoteWriterAllocation;
    list->reliabilityKind = p.reliability.kind;
    list->maxBlockingTime = p.reliability.maxBlockingTime;
    list->reliabilityAcknowledgmentKind = p.reliability.acknowledgmentKind;
}

/*
 * The availability timeouts the list asks its queue to post; each returns
 * non-zero when the event was posted. The fourth (sending an APP_ACK) is the
 * queue's own and is never called from here.
 */
struct PRESReaderQueueAvailabilityListener {
    int (*postEndpointAvailabilityTimeout)(PRESReaderQueueAvailabilityListener *self, void **context,
                                           PRESReaderQueueVirtualWriter *virtualWriter);
    int (*postDataAvailabilityTimeout)(PRESReaderQueueAvailabilityListener *self, void **context,
                                       PRESReaderQueueVirtualWriter *virtualWriter);
    int (*postVirtualSampleDataAvailabilityTimeout)(PRESReaderQueueAvailabilityListener *self, void **context,
                                                    PRESReaderQueueVirtualWriter *virtualWriter,
                                                    PRESReaderQueueVirtualSample *virtualSample);
    int (*sendAppAck)(PRESReaderQueueAvailabilityListener *self, void **context, void *parameter);
};

#define PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS 5

/* A node that also names the record it belongs to. */
struct PRESReaderQueueNodeWithOwner {
    REDAInlineListNode node;
    void *owner;
};

struct PRESReaderQueueVirtualWriter {
    REDAInlineListNode waitingNode; /* endpoint- or data-availability waiting list */
    PRESReaderQueueNodeWithOwner readNode;
    PRESReaderQueueNodeWithOwner confirmationNode;
    PRESReaderQueueVirtualWriterList *list;
    QELNtpTime endpointAvailabilityWaitStart;
    QELBool endpointAvailable;
    QELNtpTime dataAvailabilityWaitStart;
    QELBool dataAvailable;
    MIGRtpsGuid virtualGuid;
    uint8_t instanceKeyHash[16];
    uint32_t instanceKeyHashLength;
    REDASequenceNumber lastCommittedVirtualSn;
    REDASequenceNumber durableVirtualSn;
    REDASequenceNumber highestAcknowledgedVirtualSn;
    REDASkiplist physicalWriters;
    REDASkiplist virtualSamples;
    REDASequenceNumberIntervalList appAckIntervals;
    REDASequenceNumberIntervalList readSampleIntervals;
    REDASequenceNumberIntervalList pendingAppAckIntervals;
    REDASequenceNumberIntervalList persistAppAckIntervals;
    QELBool intervalListsCreated;
    uint32_t appAckEpoch;
    REDAInlineList pendingAppAckWriters;
    QELBool waitingForAppAckConf;
    uint32_t lastMovedCount;
    PRESNamedValueSeq requiredEndpointGroups; /* own elements {role name, remaining quorum}, the list's strings */
    QELBool quorumSatisfied;
    int32_t accessScope;
    int32_t coherentAccess;
    int32_t orderedAccess;
    /* The queue's own: whether the writer has samples to commit, and its links in that order. */
    QELBool queueFlag;
    void *queueLinks[2];
    QELBool appAckPending; /* an APP_ACK message should be sent for it */
    /*
     * The queues' entries (and their samples' further identities) that name the
     * writer, and whether it goes once nothing names it any more and no
     * physical writer is left: a writer that asked for its virtual GUID to be
     * purged leaves it behind while samples of it are still held or on loan.
     */
    int32_t referenceCount;
    QELBool purgePending;
};

struct PRESReaderQueuePhysicalWriter {
    REDAInlineListNode node; /* the queue's list of a remote writer's records */
    PRESReaderQueueNodeWithOwner appAckNode;
    MIGRtpsGuid guid;
    REDASequenceNumber receivedVirtualSn;
    REDASequenceNumber announcedVirtualSn;
    REDASequenceNumber availableVirtualSn;
    const REDASequenceNumber *physicalSnReference;
    REDAInlineList queueList;
    void *remoteWriterRecord;
    PRESReaderQueueVirtualWriter *virtualWriter;
    MIGRtpsAppAckPerVirtualWriter appAckEntry;
    QELBool appAckEntryInUse;
    const char *roleName;
    QELBool writerInfoSeen;
    QELBool bestEffort;
    void *callerWord;
    void *commitValue;
    /* Which queue kind's remote writer queue remoteWriterRecord is: 0 keyless, 1 the collator's. */
    QELBool isKeyedQueue;
    /*
     * Every writer of the writer-info list was known when the record was last updated from it; before any list,
     * whether its writer is a HIGHEST_OFFERED subscriber's writer below GROUP access.
     */
    QELBool allWritersKnown;
};

struct PRESReaderQueueVirtualSample {
    REDAInlineListNode waitingNode;
    REDASequenceNumber virtualSn;
    QELNtpTime dataAvailabilityWaitStart;
    QELBool available;
    int32_t physicalSampleCount;
    void **physicalSamples;
    PRESReaderQueueVirtualWriter *virtualWriter;
    void *commitValue;      /* non-null: commit; null: drop */
    QELBool isKeyedEntries; /* 1: physicalSamples are collator entries; 0: keyless queue entries */
};

/*
 * Commits a virtual sample of one queue kind without a committing queue: what
 * each owner queue gains goes to its record in the notification list. The
 * sample keeps the entries that could not be committed. Data-available comes
 * back. Each queue kind installs its own in the list it uses, by
 * isKeyedEntries.
 */
typedef QELBool (*PRESReaderQueueCommitVirtualSampleFunction)(PRESReaderQueueVirtualSample *virtualSample,
                                                              REDAInlineList *notificationList,
                                                              const QELNtpTime *receptionTimestamp,
                                                              const QELNtpTime *now, int32_t accessScope);

/* A virtual reader's reference to a writer, ordered by GUID. */
struct PRESReaderQueueVirtualWriterRef {
    MIGRtpsGuid virtualGuid;
    int32_t persistCounter;
    PRESReaderQueueVirtualWriter *virtualWriter;
};

/* How a reader keeps its state in a database. */
#define PRES_READER_QUEUE_DESTINATION_ORDER_BY_RECEPTION 0
#define PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE 1
#define PRES_READER_QUEUE_MAX_INTERVAL_BUFFER_SIZE 32767

struct PRESReaderQueueVirtualReaderProperty {
    QELBool restore;
    int32_t checkpointFrequency; /* at least 1: every n-th update of a writer reaches the database */
    int32_t destinationOrderKind;
    int32_t destinationOrderScope;
    QELNtpTime sourceTimestampTolerance;
    int32_t maxIntervalBufferSize;
};

#define PRES_READER_QUEUE_VIRTUAL_READER_PROPERTY_DEFAULT                         \
    {                                                                             \
        QEL_TRUE, 1, PRES_READER_QUEUE_DESTINATION_ORDER_BY_RECEPTION, 0, {0, 0}, \
            PRES_READER_QUEUE_MAX_INTERVAL_BUFFER_SIZE                            \
    }

/* The statements of a reader's durable state, in this order. */
enum PRESReaderQueueVirtualReaderStatement {
    PRES_READER_QUEUE_STATEMENT_MAINTENANCE,
    PRES_READER_QUEUE_STATEMENT_UPDATE_STATE,
    PRES_READER_QUEUE_STATEMENT_INSERT_STATE,
    PRES_READER_QUEUE_STATEMENT_SELECT_STATE,
    PRES_READER_QUEUE_STATEMENT_UPDATE_INSTANCE,
    PRES_READER_QUEUE_STATEMENT_INSERT_INSTANCE,
    PRES_READER_QUEUE_STATEMENT_SELECT_INSTANCE,
    PRES_READER_QUEUE_STATEMENT_SELECT_MAX_TIMESTAMP,
    PRES_READER_QUEUE_STATEMENT_COUNT
};

/* One reader queue's view of a list, and its durable state. */
struct PRESReaderQueueVirtualReader {
    REDAInlineListNode node;
    MIGRtpsGuid guid;
    PRESReaderQueueVirtualWriterList *list;
    PRESOdbcDatabaseConnection *databaseConnection;
    PRESReaderQueueVirtualReaderProperty property;
    void *statements[PRES_READER_QUEUE_STATEMENT_COUNT];
    QELBool allocatorCreated;
    REDASkiplistDescription referenceAllocator;
    REDAFastBufferPool *referencePool;
    QELBool referenceListInitialized;
    REDASkiplist references;
    REDABuffer intervalBuffer;
    QELBool intervalBufferAllocated;
    int64_t intervalLengthIndicator; /* SQLLEN */
    /*
     * Database failures in a row since the state was last written or read: the first is logged as an error, those
     * that follow it at the status level (a reader writes its state for every sample it commits).
     */
    int32_t failuresInARow;
};

/* The parameters every statement of the list's readers is bound to; filled before each execution. */
struct PRESReaderQueueOdbcParameters {
    char stateTableName[31];
    char instanceTableName[31];
    unsigned char virtualGuid[16];
    unsigned char keyHash[16];
    uint32_t keyHashLength;
    int64_t lastSequenceNumber;
    unsigned char singleInterval[16];
    unsigned char instanceKeyHash[16];
    uint32_t instanceKeyHashLength;
    int64_t lastSourceTimestamp;
    int64_t guidLengthIndicator; /* SQLLEN, 16 whenever a statement runs */
    int64_t keyHashLengthIndicator;
    int64_t newestTimestampIndicator; /* SQLLEN of the newest stamp fetched: SQL NULL when no instance has a row */
};

struct PRESReaderQueueVirtualWriterList {
    PRESReaderQueueVirtualWriterListProperty property;
    QELBool virtualWriterAllocatorCreated;
    REDASkiplistDescription virtualWriterAllocator;
    QELBool physicalWriterAllocatorCreated;
    REDASkiplistDescription physicalWriterAllocator;
    QELBool virtualSampleAllocatorCreated;
    REDASkiplistDescription virtualSampleAllocator;
    QELBool intervalAllocatorCreated;
    REDASkiplistDescription intervalAllocator;
    QELBool virtualWritersInitialized;
    REDASkiplist virtualWriters;
    REDAInlineList endpointWaitingWriters;
    REDAInlineList waitingVirtualSamples;
    REDAInlineList dataWaitingWriters;
    REDAFastBufferPool *virtualWriterPool;
    REDAFastBufferPool *physicalWriterPool;
    REDAFastBufferPool *virtualSamplePool;
    REDAFastBufferPool *physicalSampleArrayPool;
    REDAFastBufferPool *virtualReaderPool;
    REDAFastBufferPool *intervalPool;
    REDAFastBufferPool *responseDataPool;
    REDAInlineList readWriters;
    REDAInlineList virtualReaders;
    REDASkiplistNode *iterationPosition;
    QELBool listenerPresent;
    PRESReaderQueueAvailabilityListener listener;
    void *listenerContext[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS];
    PRESNamedValueSeq requiredEndpointGroups;
    REDAFastBufferPool *endpointGroupPool;
    PRESReaderQueueOdbcParameters odbc;
    PRESReaderQueueEntryList groupSamples; /* used when the readers of a subscriber share the list */
    /* The remote writers matched with the subscriber (access scope GROUP and above). */
    uint64_t remoteWriterChangeCount;
    REDAFastBufferPool *remoteWriterPool;
    QELBool remoteWriterAllocatorCreated;
    REDASkiplistDescription remoteWriterAllocator;
    QELBool remoteWritersInitialized;
    REDASkiplist remoteWriters;
    /* Index isKeyedEntries: how a virtual sample of that kind is committed; null until that kind's queue uses the list. */
    PRESReaderQueueCommitVirtualSampleFunction commitVirtualSample[2];
    /* The notification records of the queues that commits of the list's virtual samples reached. */
    REDAInlineList notificationList;
};

/* The pool maximum of a product of two maxima: unlimited when either is, or when it passes INT32_MAX. */
int32_t PRESReaderQueue_multiplyMaximum(int32_t left, int32_t right);

PRESReaderQueueVirtualWriterList *
PRESReaderQueueVirtualWriterList_new(const PRESReaderQueueVirtualWriterListProperty *property,
                                     const PRESReaderQueueAvailabilityListener *listener, void *const *listenerContext);
void PRESReaderQueueVirtualWriterList_delete(PRESReaderQueueVirtualWriterList *self);

/* A null property takes the defaults. */
PRESReaderQueueVirtualReader *PRESReaderQueueVirtualWriterList_assertVirtualReader(
    PRESReaderQueueVirtualWriterList *self, const MIGRtpsGuid *virtualReaderGuid,
    const PRESReaderQueueVirtualReaderProperty *virtualReaderProperty, PRESOdbcDatabaseConnection *databaseConnection);
void PRESReaderQueueVirtualWriterList_removeVirtualReader(PRESReaderQueueVirtualWriterList *self,
                                                          PRESReaderQueueVirtualReader *virtualReader);

PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_assertVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                     PRESReaderQueueVirtualReader *virtualReader, int32_t *failReason,
                                                     const MIGRtpsGuid *virtualGuid, QELBool persist);
PRESReaderQueueVirtualWriter *PRESReaderQueueVirtualWriterList_findVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                                                 const MIGRtpsGuid *virtualGuid);
/* The writers in GUID order, null at the end; one iteration at a time per list. */
PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_getFirstVirtualWriter(PRESReaderQueueVirtualWriterList *self);
PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_getNextVirtualWriter(PRESReaderQueueVirtualWriterList *self);
void PRESReaderQueueVirtualWriterList_removeVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                          PRESReaderQueueVirtualReader *virtualReader,
                                                          PRESReaderQueueVirtualWriter *virtualWriter);
void PRESReaderQueueVirtualWriterList_finalizeVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                            PRESReaderQueueVirtualWriter *virtualWriter);

/* A slot of a queue's record that names a virtual writer: the writer counts what names it. */
void PRESReaderQueueVirtualWriter_setReference(PRESReaderQueueVirtualWriter **slot,
                                               PRESReaderQueueVirtualWriter *virtualWriter);
/* Whether a writer waiting to be purged is no longer named by anything and has no physical writer left. */
QELBool PRESReaderQueueVirtualWriter_isPurgeable(const PRESReaderQueueVirtualWriter *self);
/* Removes the writer from the list and from every reader's references. */
void PRESReaderQueueVirtualWriterList_purgeVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                         PRESReaderQueueVirtualWriter *virtualWriter);

QELBool PRESReaderQueueVirtualWriterList_assertRemoteWriter(PRESReaderQueueVirtualWriterList *self,
                                                            const MIGRtpsGuid *remoteWriterGuid);
void PRESReaderQueueVirtualWriterList_removeRemoteWriter(PRESReaderQueueVirtualWriterList *self,
                                                         const MIGRtpsGuid *remoteWriterGuid);
QELBool PRESReaderQueueVirtualWriterList_hasRemoteWriter(const PRESReaderQueueVirtualWriterList *self,
                                                         const MIGRtpsGuid *remoteWriterGuid);
/*
 * Whether a remote writer matched with a HIGHEST_OFFERED subscriber offers less than GROUP access: the set holds
 * every GROUP-access writer the subscriber knows, so such a writer is one it lacks. Such a writer's streams are its
 * own: it sends no virtual HEARTBEAT unless told to, and a list of its own names only itself. 0 at any other scope.
 */
QELBool PRESReaderQueueVirtualWriterList_isBelowGroupWriter(const PRESReaderQueueVirtualWriterList *self,
                                                            const MIGRtpsGuid *remoteWriterGuid);

QELBool PRESReaderQueueVirtualWriterList_assertReadSequenceNumber(PRESReaderQueueVirtualWriterList *self,
                                                                  PRESReaderQueueVirtualWriter *virtualWriter,
                                                                  const REDASequenceNumber *sn);
void PRESReaderQueueVirtualWriter_deleteReadSequenceNumber(PRESReaderQueueVirtualWriter *self,
                                                           const REDASequenceNumber *sn);
void PRESReaderQueueVirtualWriterList_removeReadWriter(PRESReaderQueueVirtualWriterList *self,
                                                       PRESReaderQueueVirtualWriter *virtualWriter);

QELNtpTime *PRESReaderQueueVirtualWriterList_getEndpointAvailabilityWaitTime(PRESReaderQueueVirtualWriterList *self);
QELNtpTime *PRESReaderQueueVirtualWriterList_getDataAvailabilityWaitTime(PRESReaderQueueVirtualWriterList *self);
PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(PRESReaderQueueVirtualWriterList *self);
PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_getFirstDataWaitingWriter(PRESReaderQueueVirtualWriterList *self);
PRESReaderQueueVirtualSample *
PRESReaderQueueVirtualWriterList_getFirstWaitingVirtualSample(PRESReaderQueueVirtualWriterList *self);
/* Each does nothing when the item is not linked in that list. */
void PRESReaderQueueVirtualWriterList_removeEndpointWaitingWriter(PRESReaderQueueVirtualWriterList *self,
                                                                  PRESReaderQueueVirtualWriter *virtualWriter);
void PRESReaderQueueVirtualWriterList_removeDataWaitingWriter(PRESReaderQueueVirtualWriterList *self,
                                                              PRESReaderQueueVirtualWriter *virtualWriter);
void PRESReaderQueueVirtualWriterList_removeWaitingVirtualSample(PRESReaderQueueVirtualWriterList *self,
                                                                 PRESReaderQueueVirtualSample *virtualSample);

#endif
