#ifndef QEL_PRES_READERQUEUE_PSREADERQUEUE_H
#define QEL_PRES_READERQUEUE_PSREADERQUEUE_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "mig/AppAck.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "pres/common/TypePlugin.h"
#include "pres/readerqueue/GroupSampleList.h"
#include "pres/readerqueue/QueueHeader.h"
#include "pres/readerqueue/ReaderQueueIndex.h"
#include "pres/readerqueue/ReaderQueueNotification.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "pres/readerqueue/ReaderQueueSecurity.h"
#include "pres/readerqueue/TimeBasedFilter.h"
#include "pres/readerqueue/VirtualWriterList.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"

/*
 * The reader queue of a keyless topic's reader (and of TopicQueries served
 * for it): the twin of the keyed collator in which the whole queue is one
 * instance, whose states live in the queue record.
 */

struct COMMENDReceivedSample;
struct PRESPsDataReaderCacheStatus;
struct PRESPsReaderQueue;
struct PRESPsReaderQueueEntry;
struct PRESSampleSignature;
struct QELCdrStream;
struct QELClock;

#define PRES_PS_READER_QUEUE_KIND_READER 1
#define PRES_PS_READER_QUEUE_KIND_TOPIC_QUERY 2

#define PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST 0
#define PRES_PS_READER_QUEUE_HISTORY_KEEP_ALL 1
#define PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE 1
/* The strength of nobody: below every writer's. */
#define PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH ((int32_t)0x80000000)

/* The single instance's states and a sample's. */
#define PRES_PS_READER_QUEUE_SAMPLE_STATE_READ 1
#define PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ 2
#define PRES_PS_READER_QUEUE_VIEW_STATE_NEW 1
#define PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW 2
#define PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE 1
#define PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_DISPOSED 2
#define PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS 4

struct PRESPsReaderQueueProperty {
    MIGRtpsGuid readerGuid;
    MIGRtpsGuid readerVirtualGuid;
    MIGRtpsGuid topicQueryGuid; /* network byte order; all zero for the reader's own queue */
    PRESReaderQueueAllocation sampleAllocation;
    int32_t maxSamplesPerRemoteWriter;
    PRESReaderQueueAllocation remoteWriterAllocation;
    PRESReaderQueueAllocation remoteVirtualWriterAllocation;
    PRESReaderQueueAllocation infoAllocation;
    PRESReaderQueueAllocation outstandingReadAllocation;
    int32_t maxSamplesPerRead;
    int32_t maxQueryConditionFilters;
    struct {
        int32_t kind; /* 1 best effort, 2 reliable */
        QELNtpTime maxBlockingTime;
        int32_t acknowledgmentKind;
    } reliability;
    struct {
        int32_t accessScope;
        QELBool coherentAccess;
        QELBool orderedAccess;
    } presentation;
    QELNtpTime deadline;
    int32_t ownershipKind;    /* 1 exclusive */
    QELBool virtualOwnership; /* samples of the owner's virtual writer enter through any of its writers */
    struct {
        int32_t kind; /* 1 by source timestamp */
        int32_t scope;
        QELNtpTime sourceTimestampTolerance;
    } destinationOrder;
    QELNtpTime minimumSeparation;
    struct {
        int32_t kind; /* 0 keep last */
        int32_t word;
        int32_t depth;
    } history;
    QELNtpTime autopurgeNoWriterSamplesDelay;
    QELNtpTime autopurgeDisposedSamplesDelay;
    QELNtpTime autopurgeDisposedInstancesDelay;
    struct {
        int32_t kind;
        QELBool directCommunication;
        int32_t serviceKind;
    } durability;
    void *typeSupportData;
    int32_t cdrPaddingKind;
    QELBool restoreState;
    int32_t virtualWriterMode; /* 0 none, 1 filter redundant samples, 2 availability */
    struct {
        int32_t word;
        QELNtpTime dataAvailabilityWaitingTime;
        QELNtpTime endpointAvailabilityWaitingTime;
        PRESNamedValueSeq requiredEndpointGroups;
    } availability;
    QELBool filterOldSamples;
    int32_t persistenceRequestDepth;
    int32_t checkpointFrequency;
    int32_t maxRemoteWritersPerSample;
    QELBool delegateReliability;
    int32_t maxAppAckResponseLength;
    QELNtpTime appAckResponseDelay;
    int32_t samplesPerAppAck; /* -1 never */
    struct {
        PRESReaderQueueAllocation localReaderAllocation;
        PRESReaderQueueAllocation remoteWriterAllocation;
    } serviceAllocation;
    QELBool filterOnSerializedOnly;
    int32_t serializedSampleBufferSize; /* -1 when not limited */
    QELBool computeSampleHash;
    QELBool deserializeSampleSignature;
    char *topicName;
    char *typeName;
    int32_t dataRepresentationMask; /* bit 0 XCDR, bit 1 XCDR2 */
};

/* Copies the record with its own topic and type names ("unknown" for an absent one); 0 leaves nothing allocated. */
QELBool PRESPsReaderQueueProperty_copy(const PRESPsReaderQueueProperty *source, PRESPsReaderQueueProperty *destination);
void PRESPsReaderQueueProperty_finalize(PRESPsReaderQueueProperty *self);

#define PRES_PS_READER_QUEUE_FURTHER_IDENTITY_MAX 5

/*
 * Another stream's number for a sample already held: the sample also came
 * through that stream, whose durable read state must follow the sample's.
 */
struct PRESPsReaderQueueFurtherIdentity {
    PRESReaderQueueVirtualWriter *virtualWriter; /* holds a reference */
    REDASequenceNumber sn;
};

/* A received sample as the queue keeps it; the first of an entry lives inside the entry. */
struct PRESReaderQueueSample {
    REDAInlineListNode node;
    PRESPsReaderQueueEntry *entry;
    REDASequenceNumber writerSn;
    REDASequenceNumber virtualSn;
    MIGRtpsGuid originalVirtualWriterGuid;
    MIGRtpsGuid relatedOriginalVirtualWriterGuid;
    REDASequenceNumber relatedOriginalVirtualSn;
    void *data;
    void *dataHandle;
    QELBool hasData; /* the data came from the type plug-in and go back to it */
    QELBool discard;
    QELNtpTime sourceTimestamp;
    QELBool hasSourceTimestamp;
    int32_t loanCount;
    QELBool isRemoved;
    int32_t sampleState; /* 1 read, 2 not read */
    int32_t filterResult;
    uint32_t queryConditionMask;
    struct {
        void *first;
        void *last;
        int32_t count;
        void *words[2];
    } filterMembers;
    int32_t serializedSize;
    int32_t serializedDataPosition;
    uint32_t statusFlags;
    MIGRtpsGuid relatedReaderGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid sourceGuid;
    unsigned char sampleHash[16]; /* MD5 of the payload, when the queue computes sample hashes */
    void *sampleInfoExtension[2];
    QELBool persisted; /* its read state reached the durable reader state */
    int32_t furtherIdentityCount;
    PRESPsReaderQueueFurtherIdentity furtherIdentities[PRES_PS_READER_QUEUE_FURTHER_IDENTITY_MAX];
};

struct PRESPsReaderQueueEntry {
    REDAInlineListNode node; /* in the list it is built or queued in */
    PRESReaderQueueGroupNode groupSampleNode;
    REDASequenceNumber sequenceNumber;
    int32_t batchPartIndex;
    REDASequenceNumber originalVirtualSn;
    PRESReaderQueueSample embeddedSample;
    struct {
        REDAInlineList list; /* its size is the sample count */
    } sampleList;
    int32_t ownershipStrength;
    int32_t filterResult;
    QELBool isForThisReader;
    REDASequenceNumber coherentSetSn;
    QELBool endsCoherentSet; /* its writer ended the set with these samples: no later one need show it complete */
    REDASequenceNumber receptionSequenceNumber;
    QELNtpTime baseTime;
    QELNtpTime lifespan;
    QELNtpTime expirationTime;
    MIGRtpsGuid remoteWriterGuid;
    MIGRtpsGuid virtualWriterGuid;
    MIGRtpsGuid originalVirtualWriterGuid;
    QELBool hasWriterGuid;
    int32_t readSampleCount;
    MIGRtpsGuid relatedOriginalVirtualWriterGuid;
    REDASequenceNumber relatedOriginalVirtualSn;
    int32_t loanCount;
    PRESPsReaderQueueEntry *queueNext;
    PRESPsReaderQueueEntry *queuePrevious;
    uint32_t inlineQosMask;
    QELBool autoAcknowledge;
    PRESReaderQueueVirtualWriter *virtualWriter;
    QELBool isRemoved;
    struct PRESPsReaderQueueRemoteWriterQueue *remoteWriterQueue;
    MIGRtpsGuid relatedReaderGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid sourceGuid;
    QELBool isOtherTopicQuery;
    int32_t disposedGenerationCount;
    int32_t noWritersGenerationCount;
    QELNtpTime receptionTimestamp;
    PRESSampleSignature *signature;
    REDASequenceNumber queryConditionEpoch;
    uint16_t encapsulationId;
    QELNtpTime arrivalTime; /* when it came, once it waits in its writer's entries; zero otherwise */
};

#define PRES_PS_READER_QUEUE_ROLE_NAME_INLINE_LENGTH 64

struct PRESPsReaderQueueRemoteWriterQueue {
    REDAInlineListNode listNode;
    REDASkiplist entryList;
    MIGRtpsGuid remoteWriterGuid;
    MIGRtpsGuid virtualWriterGuid;
    QELNtpTime lifespan;
    int32_t ownershipStrength;
    QELBool isActive;
    QELBool lostOwnership;
    int32_t sampleCount;
    int32_t queuedSampleCount;
    REDASequenceNumber firstRelevantSn;
    REDASequenceNumber minCoherentSetSn;
    REDASequenceNumber lastCompleteCoherentSetSn;
    QELBool streamStarted; /* an entry of the writer was committed or dropped */
    PRESPsReaderQueueRemoteWriterQueue *queueListNext;
    PRESPsReaderQueueRemoteWriterQueue *queueListPrevious;
    PRESReaderQueueVirtualWriter *virtualWriter;
    MIGRtpsAppAck appAck;
    REDAInlineList appAckList; /* the acknowledgement's own list of virtual writers */
    int32_t writerDurability[2];
    int32_t writerPresentation[3];
    int32_t serviceKind;
    char roleNameInline[PRES_PS_READER_QUEUE_ROLE_NAME_INLINE_LENGTH + 1];
    char *roleName;
    int32_t maxBatchSampleCount;
    QELBool isTopicQueryQueue;
    int32_t virtualQueueSampleCount;
    QELBool noAppAckThroughWriter;
    REDAInlineList physicalWriterList;
    QELBool physicalWriterListOwned;
    PRESReaderQueuePhysicalWriter *currentPhysicalWriter;
    REDASkiplistNode *currentVirtualWriter;
    PRESPsReaderQueue *owner;
    REDAInlineListNode queueNode;
    REDASequenceNumber lastLocalSn;
    REDAInlineListNode matchingNode;
    QELBool autopurgeVirtualGuid;
    /* Samples acknowledged since the last APP_ACK message, and the link in the owner's list of writers due one. */
    uint32_t appAckSampleCount;
    REDAInlineListNode appAckNode;
};

/* Applied to the user area of every sample-information record the queue lends. */
struct PRESReaderQueueSampleInfoInitializer {
    QELBool (*initialize)(void *userArea, void *parameter);
    void *initializeParameter;
    void (*finalize)(void *userArea, void *parameter);
    void *finalizeParameter;
};

/* A query condition's filter on a user sample, or on its serialized form; non-zero when it passes. */
typedef QELBool (*PRESPsReaderQueueQueryEvaluateFunction)(void *context, void *filterData, void *parameters,
                                                          const void *sample, const void *origin);
typedef QELBool (*PRESPsReaderQueueQueryEvaluateSerializedFunction)(void *context, void *filterData, void *parameters,
                                                                    QELCdrStream *stream, const void *origin);

/* One query-condition slot: its member samples, its filter and the counts of read and not-read members. */
struct PRESPsReaderQueueQueryConditionContentFilterEntry {
    struct {
        void *first;
        void *last;
        int32_t count;
    } members;
    void *filterContext;
    void *filterParameters;
    PRESPsReaderQueueQueryEvaluateFunction evaluate;
    PRESPsReaderQueueQueryEvaluateSerializedFunction evaluateSerialized;
    void *filterData;
    void *filterWord; /* kept for the condition's owner */
    QELBool evaluateOnSerialized;
    int32_t readCount;
    int32_t notReadCount;
};

/* A sample's membership in one query-condition slot. */
struct PRESPsReaderQueueSampleFilterMemberNode {
    PRESPsReaderQueueQueryConditionContentFilterEntry *slot;
    PRESPsReaderQueueSampleFilterMemberNode *nextInSlot;
    PRESPsReaderQueueSampleFilterMemberNode *previousInSlot;
    PRESReaderQueueSample *sample;
    PRESPsReaderQueueSampleFilterMemberNode *nextInSample;
    PRESPsReaderQueueSampleFilterMemberNode *previousInSample;
};

/* Shows the single instance's not-alive state to read and take. */
struct PRESPsReaderQueueNotAliveSample {
    QELBool present;
    PRESReaderQueueGroupNode groupSampleNode;
    int32_t sampleState;
    MIGRtpsGuid writerGuid;
    MIGRtpsGuid virtualWriterGuid;
    QELNtpTime receptionTimestamp;
    QELNtpTime receptionTime;
    REDASequenceNumber receptionSequenceNumber;
};

struct PRESPsReaderQueue {
    PRESReaderQueueHeader queueHeader;
    REDASkiplistDescription entryListDescription;
    PRESPsReaderQueueEntry *entryListHead;
    PRESPsReaderQueueEntry *entryListTail;
    int32_t entrySampleCount;
    int32_t outstandingLoanCount;
    PRESPsReaderQueueEntry *entryIterator;
    PRESPsDataReaderCacheStatus *cacheStatus;
    REDAFastBufferPool *entryPool;
    REDAFastBufferPool *sampleSignaturePool;
    REDAFastBufferPool *samplePool;
    int32_t cachedSampleCount;
    int32_t maxSamples;
    int32_t remoteWriterSampleCount;
    REDAFastBufferPool *remoteWriterPool;
    int32_t maxRemoteWriters;
    int32_t remoteWriterCount;
    PRESPsReaderQueueRemoteWriterQueue *remoteWriterQueueListHead;
    PRESPsReaderQueueRemoteWriterQueue *remoteWriterQueueListTail;
    REDAFastBufferPool *infoPool;
    REDAFastBufferPool *ptrArrayPool;
    QELCdrStream *stream;
    QELCdrStream *batchSampleInfoStream;
    PRESTypePlugin *typePlugin;
    PRESTypePluginEndpointData typePluginEndpointData;
    void *sharedSample;
    PRESPsReaderQueueProperty property;
    int32_t activeWriterCount;
    QELBool hasExpiringEntries;
    int32_t viewState;
    int32_t instanceState;
    int32_t readEntryCount;
    int32_t unreadEntryCount;
    uint32_t installedQueryConditionMask;
    REDASequenceNumber queryConditionEpoch;
    PRESPsReaderQueueQueryConditionContentFilterEntry *queryConditionFilterInfo;
    REDAFastBufferPool *sampleFilterMemberNodePool;
    REDASequenceNumber changeEpoch;
    PRESPsReaderQueueNotAliveSample notAliveSample;
    QELNtpTime notAliveExpirationTime;
    QELNtpTime lastSampleTime;
    QELNtpTime lastAdmittedTime;                /* the time-based filter's reference; zero: none yet */
    PRESReaderQueueAdmittedSample lastAdmitted; /* set with lastAdmittedTime */
    QELNtpTime stateChangeTime;
    QELNtpTime lastSourceTimestamp;
    MIGRtpsGuid ownerGuid;
    MIGRtpsGuid ownerVirtualGuid;
    MIGRtpsGuid lastSourceWriterGuid;
    int32_t ownerStrength;
    int32_t disposedGenerationCount;
    int32_t noWritersGenerationCount;
    QELBool hasDeadline;
    QELBool hasReceivedSample;
    void *contentFilter;
    QELClock *participantClock;
    PRESReaderQueueSampleInfoInitializer sampleInfoInitializer; /* all null when none was given */
    PRESReaderQueueVirtualWriterList *virtualWriterList;
    /* The queue made the list and no subscriber took it over: it goes with the queue whatever the access scope. */
    QELBool ownsVirtualWriterList;
    PRESReaderQueueVirtualReader *virtualReader;
    int32_t maxBatchSampleCount;
    QELBool hasListener;
    PRESReaderQueueAvailabilityListener listener;
    void *listenerParam[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS];
    void *reader;
    REDAInlineListNode notificationNode;
    PRESReaderQueueIndexManager *indexManager;
    QELBool hasIndexes;                /* samples leave the indexes */
    QELBool hasIndexUpdates;           /* state changes reach the indexes */
    REDAInlineList remoteWriterQueues; /* every remote writer queue, through its queueNode */
    QELBool filterOnSerializedOnly;
    int32_t serializedSampleBufferSize;
    unsigned char *serializedSampleBuffer;
    int32_t serializedSampleMaxSize;
    int32_t kind; /* 1 reader queue, 2 TopicQuery queue */
    PRESReaderQueueNodeWithOwner topicQueryNode;
    MIGRtpsGuid topicQueryGuid; /* host order */
    PRESReaderQueueSecurityDecodeContext securityDecodeContext;
    QELBool computeSampleHash;
    void *sampleDataBufferPool;
    /* What the received sample being stored says beyond commend's record, set while its inline QoS is read. */
    struct {
        REDASequenceNumber coherentSetSn; /* (-1, 0xFFFFFFFF): none */
        MIGRtpsGuid directedReaderGuid;   /* zero: every reader */
    } reception;
    /* What commits of another queue's virtual samples made of this queue, for the reader listener. */
    PRESReaderQueueNotification notification;
    /* The remote writer queues due an APP_ACK message, through their appAckNode. */
    REDAInlineList appAckQueues;
};

/*
 * Creates the queue of a keyless reader; the arguments are the collator's.
 * The listener goes to a virtual writer list the queue creates in
 * availability mode; a list given by the caller is used as it is.
 */
PRESPsReaderQueue *PRESPsReaderQueue_new(
    const PRESPsReaderQueueProperty *property, void *sampleDataBufferPool,
    const PRESReaderQueueAvailabilityListener *listener, void *const *listenerParam, PRESTypePlugin *typePlugin,
    PRESTypePluginEndpointData typePluginEndpointData, QELClock *participantClock, void *contentFilter,
    const PRESReaderQueueSampleInfoInitializer *sampleInfoInitializer, PRESOdbcDatabaseConnection *databaseConnection,
    PRESReaderQueueVirtualWriterList *virtualWriterList,
    const PRESReaderQueueSecurityDecodeContext *securityDecodeContext, void *reader);
void PRESPsReaderQueue_delete(PRESPsReaderQueue *self);

/* The single instance's read states, as read conditions see them. */
uint32_t PRESPsReaderQueue_getReadStateMask(const PRESPsReaderQueue *self);
QELBool PRESPsReaderQueue_hasOutstandingLoans(const PRESPsReaderQueue *self);
void PRESPsReaderQueue_setContentFilter(PRESPsReaderQueue *self, void *filter);
void PRESPsReaderQueue_setDeadlinePeriod(PRESPsReaderQueue *self, const QELNtpTime *deadline);
void PRESPsReaderQueue_setMinimumSeparation(PRESPsReaderQueue *self, const QELNtpTime *separation);
void PRESPsReaderQueue_setFirstSampleTime(PRESPsReaderQueue *self, const QELNtpTime *time);
void PRESPsReaderQueue_getRemoteWriterQueueFirstRelevantSn(const PRESPsReaderQueue *self, REDASequenceNumber *sn,
                                                           const PRESPsReaderQueueRemoteWriterQueue *writer);

/* Whether the writer outranks the owner: higher strength, or equal strength and a GUID not above. */
QELBool PRESPsReaderQueue_isNewOwner(const PRESPsReaderQueue *self, const PRESPsReaderQueueRemoteWriterQueue *writer);
/* Chooses the owner again among the active writers, the current one excluded when asked. */
void PRESPsReaderQueue_updateOwner(PRESPsReaderQueue *self, QELBool excludeCurrentOwner);
/* Samples the writer may still have the queue hold. */
int32_t PRESPsReaderQueue_getRemoteWriterFreeCount(const PRESPsReaderQueue *self,
                                                   const PRESPsReaderQueueRemoteWriterQueue *writer);
/* Whether the sample is newer than the last admitted one and not too far in the future. */
QELBool PRESPsReaderQueue_checkSampleTime(const PRESPsReaderQueue *self, const PRESReaderQueueSample *sample,
                                          const QELNtpTime *time, const QELNtpTime *tolerance);
/* 1 when the deadline was missed; the next deadline goes out. */
QELBool PRESPsReaderQueue_checkDeadline(PRESPsReaderQueue *self, QELNtpTime *nextDeadline, const QELNtpTime *now);

/* Index glue: a sample's key, and an entry's samples entering and leaving every index. */
void PRESPsReaderQueue_getIndexSampleKey(const PRESPsReaderQueue *self, PRESReaderQueueIndexSampleKey *key,
                                         const PRESReaderQueueSample *sample);
QELBool PRESPsReaderQueue_addEntryToIndexManager(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry);
void PRESPsReaderQueue_removeEntryFromIndexManager(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry);
void PRESPsReaderQueue_removeSampleFromIndexManager(PRESReaderQueueSample *sample, PRESPsReaderQueue *self);
/* After the instance's view or instance state changed: every polled sample's states reach the indexes. */
void PRESPsReaderQueue_updateIndexManager(PRESPsReaderQueue *self);

/* Membership of samples in the query-condition slots. */
QELBool PRESPsReaderQueue_addSampleToQueryFilterQueueFnc(PRESPsReaderQueue *self, PRESReaderQueueSample *sample,
                                                         int32_t slot);
void PRESPsReaderQueue_removeSampleFromQueryFilterQueues(PRESPsReaderQueue *self, PRESReaderQueueSample *sample);
void PRESPsReaderQueue_clearQueryFilterQueue(PRESPsReaderQueue *self, int32_t slot);

/* The sample also came as that number of that virtual writer; 0 when it holds all the identities it can. */
QELBool PRESPsReaderQueue_addFurtherIdentity(PRESReaderQueueSample *sample, PRESReaderQueueVirtualWriter *virtualWriter,
                                             const REDASequenceNumber *sn);
/* The first polled sample of that original virtual writer with that virtual sequence number, or null. */
PRESReaderQueueSample *PRESPsReaderQueue_findSampleByVirtualSn(const PRESPsReaderQueue *self,
                                                               const MIGRtpsGuid *virtualGuid,
                                                               const REDASequenceNumber *sn);

/* The pointer arrays of one loan: 0 (with nothing taken) when either is missing. */
QELBool PRESPsReaderQueue_getSampleArray(PRESPsReaderQueue *self, void ***infoArray, void ***dataArray);
void PRESPsReaderQueue_returnSampleArray(PRESPsReaderQueue *self, void ***infoArray, void ***dataArray);

/* The queue's serialized buffer when it holds the length, else a new one the caller frees; null on failure. */
unsigned char *PRESPsReaderQueue_getDecodeBuffer(int32_t length, PRESPsReaderQueue *self);

/* Gives a sample's data, when it has its own, back to the type plug-in; the sample is left without data. */
void PRESPsReaderQueue_returnSampleData(PRESPsReaderQueue *self, PRESReaderQueueSample *sample);
/* Gives a sample's data back to the type plug-in and the sample to its pool (the embedded one stays). */
void PRESPsReaderQueue_returnQueueSample(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                         PRESReaderQueueSample *sample);
/* Gives back every sample of an entry, then the entry, its signature and its place in the group's order. */
void PRESPsReaderQueue_returnQueueEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry);

/* Failure reasons of a refused remote writer queue. */
#define PRES_PS_READER_QUEUE_REASON_OUT_OF_MEMORY 1
#define PRES_PS_READER_QUEUE_REASON_REFUSED 2

/* The remote writer's properties the queue reads, and the writer's settings at matching. */
struct PRESPsReaderQueueRemoteWriterSettings {
    MIGRtpsGuid remoteWriterGuid;
    MIGRtpsGuid virtualWriterGuid;       /* zero: the remote writer GUID */
    MIGRtpsGuid secondVirtualWriterGuid; /* zero: the virtual writer GUID */
    QELNtpTime lifespan;
    int32_t writerDurability[2];
    int32_t serviceKind; /* 1: a persistence service */
    const char *roleName;
    int32_t writerPresentation[3];
    QELBool autopurgeVirtualGuid; /* the writer's "dds.data_writer.autopurge_virtual_guid" */
};

PRESPsReaderQueueRemoteWriterQueue *
PRESPsReaderQueue_getRemoteWriterQueue(PRESPsReaderQueue *self, int32_t *failReason, REDASequenceNumber *firstSn,
                                       const PRESPsReaderQueueRemoteWriterSettings *settings,
                                       QELBool isTopicQueryQueue);
PRESPsReaderQueueRemoteWriterQueue *PRESPsReaderQueue_findRemoteWriterQueue(const PRESPsReaderQueue *self,
                                                                            const MIGRtpsGuid *remoteWriterGuid);
void PRESPsReaderQueue_activateRemoteWriterQueue(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer);
/* 1 when the queue's instance went NOT_ALIVE_NO_WRITERS; the read-state mask and the changed conditions go out. */
QELBool PRESPsReaderQueue_inactivateRemoteWriterQueue(PRESPsReaderQueue *self,
                                                      PRESPsReaderQueueRemoteWriterQueue *writer,
                                                      uint32_t *readStateMask,
                                                      struct PRESReaderQueueQueryConditionChanges *changes,
                                                      const QELNtpTime *receptionTimestamp, const QELNtpTime *now);
QELBool PRESPsReaderQueue_returnRemoteWriterQueue(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer,
                                                  uint32_t *readStateMask,
                                                  struct PRESReaderQueueQueryConditionChanges *changes,
                                                  const QELNtpTime *receptionTimestamp, const QELNtpTime *now);
QELBool PRESPsReaderQueue_returnAllRemoteWriterQueues(PRESPsReaderQueue *self);

/* Query conditions whose state changed, and each slot's new state mask. */
#define PRES_READER_QUEUE_MAX_QUERY_CONDITIONS 32
struct PRESReaderQueueQueryConditionChanges {
    uint32_t changedMask;
    uint32_t stateMasks[PRES_READER_QUEUE_MAX_QUERY_CONDITIONS];
};

/* How pruneAndUpdate recomputes expiration times: a writer's new lifespan, alive again, or not alive. */
#define PRES_PS_READER_QUEUE_PRUNE_LIFESPAN 0
#define PRES_PS_READER_QUEUE_PRUNE_ALIVE 1
#define PRES_PS_READER_QUEUE_PRUNE_DISPOSED 2
#define PRES_PS_READER_QUEUE_PRUNE_NO_WRITERS 4

/*
 * Removes expired entries from the polled list, first recomputing the
 * expiration of the selected ones when asked to update. 1 when samples were
 * pruned and at least maxPrune of them (0: no limit).
 */
QELBool PRESPsReaderQueue_pruneAndUpdate(PRESPsReaderQueue *self, const QELNtpTime *now, int32_t maxPrune,
                                         QELBool update, const MIGRtpsGuid *writerFilter, int32_t mode,
                                         const QELNtpTime *duration, QELBool force, uint32_t *readStateMask,
                                         PRESReaderQueueQueryConditionChanges *changes);
/* A sample leaves the query-condition counts of the slots it passes; changes may be null. */
void PRESPsReaderQueue_removeSampleFromQueryConditions(PRESPsReaderQueue *self, const PRESReaderQueueSample *sample,
                                                       int32_t sampleState,
                                                       PRESReaderQueueQueryConditionChanges *changes);

/* What an admission reports besides whether the entry became readable. */
struct PRESPsReaderQueueAdmission {
    int32_t lostCount;
    int32_t lostReason;
    int32_t rejectedCount;
    int32_t rejectedReason;
    uint32_t readStateMask;
};

#define PRES_PS_READER_QUEUE_REASON_VIRTUAL_WRITER_LIMIT 7
#define PRES_PS_READER_QUEUE_REASON_VIRTUAL_SAMPLE_LIMIT 8
#define PRES_PS_READER_QUEUE_REASON_INDEX 11

/*
 * Admits a committed entry of the writer (null for anonymous data) to the
 * polled list: 1 when it became readable. An entry that is not admitted goes
 * back to the queue here.
 */
QELBool PRESPsReaderQueue_addQueueEntryToPolled(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                                PRESPsReaderQueueRemoteWriterQueue *writer,
                                                const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                PRESPsReaderQueueAdmission *admission,
                                                PRESReaderQueueQueryConditionChanges *changes);

/* The loss and rejection totals of a committal. */
struct PRESPsReaderQueueCommitResult {
    int32_t lostCount;
    int32_t lostReason;
    int32_t rejectedCount;
    int32_t rejectedReason;
};

#define PRES_PS_READER_QUEUE_REASON_COHERENT_SET 4

/*
 * Commits the writer's entries below the sequence number and the run that
 * follows it without a gap; heldCount (samples the protocol still holds for
 * the writer, -1 unchanged) first resets the writer's count. 1 when data
 * became available.
 */
QELBool PRESPsReaderQueue_commitData(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                     PRESPsReaderQueueRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                     int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                     uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes);
/* As commitData, the writer's entries below the sequence number being lost. */
QELBool PRESPsReaderQueue_lostData(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                   PRESPsReaderQueueRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                   int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                   uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes);
QELBool PRESPsReaderQueue_updateRemoteWriterQueueFirstRelevant(
    PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result, PRESPsReaderQueueRemoteWriterQueue *writer,
    const REDASequenceNumber *sn, const QELNtpTime *receptionTimestamp, const QELNtpTime *now, QELBool lost,
    PRESReaderQueueQueryConditionChanges *changes);
QELBool PRESPsReaderQueue_commitRemoteWriterQueue(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                                  PRESPsReaderQueueRemoteWriterQueue *writer,
                                                  const REDASequenceNumber *sn, const QELNtpTime *receptionTimestamp,
                                                  const QELNtpTime *now, PRESReaderQueueQueryConditionChanges *changes);
/* Advances the last committed numbers of an entry's virtual writer (to s1) and of its writer's own (to s2). */
void PRESPsReaderQueue_updateLastCommitedSn(PRESReaderQueueVirtualWriter *v1, PRESReaderQueueVirtualWriter *v2,
                                            PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                            const REDASequenceNumber *s1, const REDASequenceNumber *s2);
int32_t PRESPsReaderQueue_takeOldestSamples(PRESPsReaderQueue *self, PRESReaderQueueQueryConditionChanges *changes,
                                            int32_t count, QELBool countLoaned);
/* Drops up to count of the oldest polled samples; 1 when exactly that many went. */
QELBool PRESPsReaderQueue_dropQueueEntries(uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes,
                                           PRESPsReaderQueue *self, int32_t *droppedCount, int32_t count);

/*
 * Virtual writers (availability mode): committed entries wait in virtual
 * samples, one per virtual sequence number, whose copies from redundant
 * writers are admitted together in virtual order.
 */
struct MIGRtpsWriterInfoList;
struct REDABuffer;

/*
 * A committed entry, already off the writer's entry list, joins the virtual
 * sample of its virtual sequence number: 1 when it joined an existing one;
 * after a new one, data-available of the commits that follow; 0 when it was
 * discarded (counted lost and rejected at a limit).
 */
QELBool PRESPsReaderQueue_addQueueEntryToVirtualWriterQueue(
    PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result, PRESPsReaderQueueEntry *entry,
    const QELNtpTime *receptionTimestamp, const QELNtpTime *now, uint32_t *readStateMask,
    PRESReaderQueueQueryConditionChanges *changes, PRESPsReaderQueueRemoteWriterQueue *writer);
/* Commits the writer's virtual samples that may go now, in virtual order; self may be null. */
QELBool PRESPsReaderQueue_commitVirtualWriterSamples(PRESPsReaderQueue *self,
                                                     PRESReaderQueueVirtualWriter *virtualWriter,
                                                     PRESPsReaderQueueCommitResult *result,
                                                     const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                     uint32_t *readStateMask,
                                                     PRESReaderQueueQueryConditionChanges *changes);
/*
 * Admits a virtual sample's entries, the last arrival first, each to its own
 * queue; the committing queue (may be null) gets the outputs, other queues
 * (and every queue at GROUP access scope) their notification records.
 */
QELBool PRESPsReaderQueue_commitVirtualSample(PRESPsReaderQueue *self, PRESReaderQueueVirtualSample *virtualSample,
                                              REDAInlineList *notificationList, PRESPsReaderQueueCommitResult *result,
                                              const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                              uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes,
                                              int32_t accessScope);
/*
 * A virtual HEARTBEAT of the writer: its physical-writer records take the
 * available virtual sequence numbers announced, and what may be committed
 * now is. newPhysicalWriter (may be null) is set when a record was created.
 */
QELBool PRESPsReaderQueue_newWriterInfo(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                        QELBool *newPhysicalWriter, PRESPsReaderQueueRemoteWriterQueue *writer,
                                        const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                        uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes,
                                        MIGRtpsWriterInfoList *writerInfoList);

/* Application acknowledgement of read samples; a null virtual writer is found by its GUID. */
QELBool PRESPsReaderQueue_acknowledgeVirtualSample(PRESPsReaderQueue *self, QELBool *changed,
                                                   PRESReaderQueueVirtualWriter *virtualWriter,
                                                   const MIGRtpsGuid *virtualGuid, const REDASequenceNumber *sn,
                                                   const REDABuffer *responseData, QELBool persist);
QELBool PRESPsReaderQueue_acknowledgeVirtualSamples(PRESPsReaderQueue *self,
                                                    PRESReaderQueueVirtualWriter *virtualWriter,
                                                    const MIGRtpsGuid *virtualGuid, const REDASequenceNumber *firstSn,
                                                    const REDASequenceNumber *lastSn, const REDABuffer *responseData);
/*
 * count newly acknowledged samples of the virtual writer reach every keyless
 * remote writer queue that delivers it; a queue reaching its samplesPerAppAck
 * becomes due an APP_ACK message and the send listener hears of it.
 */
void PRESPsReaderQueue_assertAckedRemoteWritersFromVirtualWriter(PRESPsReaderQueue *self,
                                                                 PRESReaderQueueVirtualWriter *virtualWriter,
                                                                 uint32_t count);
QELBool PRESPsReaderQueue_confirmAppAck(PRESPsReaderQueue *self, const MIGRtpsGuid *remoteReaderGuid,
                                        MIGRtpsAppAck *confirmation, const REDASequenceNumber *releaseSn);
/* The writer's APP_ACK to send; the writer is no longer due one. */
QELBool PRESPsReaderQueue_getAppAckToSend(PRESPsReaderQueueRemoteWriterQueue *writer, MIGRtpsAppAck *appAck);

/* Statuses of a read or take. */
#define PRES_PS_READER_QUEUE_STATUS_OK 0x20d1000
#define PRES_PS_READER_QUEUE_STATUS_ERROR 0x20d1001
#define PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES 0x20d1003
#define PRES_PS_READER_QUEUE_STATUS_INCONSISTENT 0x20d1008 /* a filter list or index lost samples it counts */

/* A source timestamp as read and take report it: nanoseconds rounded up from the binary fraction. */
PRESReaderQueueSampleInfoTime PRESPsReaderQueue_toSampleInfoTime(const QELNtpTime *time);

/*
 * Lends the selected samples, appending to the caller's arrays from their
 * current length (arrays from the queue's pool when the caller has none).
 * A given instance handle must be the queue's nil handle. With take, the
 * samples leave the queue once their loans are finished. The worker keys its
 * walk in the order of a GROUP subscriber that orders its readers' samples.
 */
QELBool PRESPsReaderQueue_readOrTake(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                                     PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                     int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                     uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                     int32_t queryConditionSlot, QELBool take, uint32_t *readStateMask,
                                     PRESReaderQueueQueryConditionChanges *changes);
/* Ends the loans of the information records read or take placed. */
void PRESPsReaderQueue_finish(PRESPsReaderQueue *self, PRESReaderQueueSampleInfo **infoArray, int32_t infoCount,
                              uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes);

/* Accessors for the layers above. */
REDAInlineListNode *PRESPsReaderQueue_getRemoteWriterQueueNode(void *matchingRecord,
                                                               PRESPsReaderQueueRemoteWriterQueue *writer);
PRESReaderQueueNodeWithOwner *PRESPsReaderQueue_getTopicQueryNode(PRESPsReaderQueue *self);
PRESPsReaderQueue *PRESPsReaderQueue_getRemoteWriterQueueOwner(const PRESPsReaderQueueRemoteWriterQueue *writer);
PRESReaderQueueVirtualWriterList *PRESPsReaderQueue_getVirtualWriterList(const PRESPsReaderQueue *self);
/* The list the queue made, now its subscriber's: the queue no longer deletes it. */
PRESReaderQueueVirtualWriterList *PRESPsReaderQueue_handOverVirtualWriterList(PRESPsReaderQueue *self);
REDAInlineList *PRESPsReaderQueue_getRemoteWriterQueueList(PRESPsReaderQueue *self);
REDAInlineListNode *PRESPsReaderQueue_getNotificationList(PRESPsReaderQueue *self);
void *PRESPsReaderQueue_identity(void *value);
void PRESPsReaderQueue_getIndexConditionLists(PRESPsReaderQueue *self, REDAInlineList **triggered,
                                              REDAInlineList **untriggered);
void PRESPsReaderQueue_finalizeVirtualReaderOdbc(PRESPsReaderQueue *self);

/*
 * Where a sample is serialized: the data itself for a plug-in of serialized
 * data, the queue's buffer when large enough, else a new one the caller
 * frees. Without data, a length of -1 asks for the type's maximum.
 */
void *PRESPsReaderQueue_getSerializationBuffer(int32_t length, const void *data, PRESPsReaderQueue *self,
                                               int32_t *lengthOut);

/* The physical-writer records that stand for the writer in its virtual writers; null at the end. */
PRESReaderQueuePhysicalWriter *
PRESPsReaderQueue_getFirstRemoteWriterVirtualWriter(PRESPsReaderQueue *self,
                                                    PRESPsReaderQueueRemoteWriterQueue *writer);
PRESReaderQueuePhysicalWriter *
PRESPsReaderQueue_getNextRemoteWriterVirtualWriter(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer);

/*
 * Read and take of every sample, or of the queue's one (nil) instance; a query-condition slot of -1 selects by the
 * masks alone, another walks the samples that slot's condition accepted.
 */
QELBool PRESPsReaderQueue_read(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                               PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                               int32_t maxSamples, uint32_t sampleStateMask, uint32_t viewStateMask,
                               uint32_t instanceStateMask, int32_t queryConditionSlot, uint32_t *readStateMask,
                               PRESReaderQueueQueryConditionChanges *changes);
QELBool PRESPsReaderQueue_take(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                               PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                               int32_t maxSamples, uint32_t sampleStateMask, uint32_t viewStateMask,
                               uint32_t instanceStateMask, int32_t queryConditionSlot, uint32_t *readStateMask,
                               PRESReaderQueueQueryConditionChanges *changes);
/*
 * The one instance of a keyless queue is named by sixteen zero octets, a valid handle, so that a walk over instances
 * that is handed it back knows it has passed it. The nil handle (the same octets, not valid) still names it too.
 */
void PRESPsReaderQueue_getInstanceHandle(PRESReaderQueueSampleInfoHandle *handle);
QELBool PRESPsReaderQueue_namesInstance(const PRESReaderQueueSampleInfoHandle *handle);
QELBool PRESPsReaderQueue_readInstance(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                                       PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                       int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                       uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                       int32_t queryConditionSlot, uint32_t *readStateMask,
                                       PRESReaderQueueQueryConditionChanges *changes);
QELBool PRESPsReaderQueue_takeInstance(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                                       PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                       int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                       uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                       int32_t queryConditionSlot, uint32_t *readStateMask,
                                       PRESReaderQueueQueryConditionChanges *changes);

/* A writer's new lifespan: its entries take it, and a differing one among the writers is reported. */
void PRESPsReaderQueue_setRemoteWriterLifespan(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer,
                                               const MIGRtpsGuid *writerFilter, const QELNtpTime *lifespan,
                                               const QELNtpTime *now, uint32_t *readStateMask,
                                               PRESReaderQueueQueryConditionChanges *changes);
/* The reader's autopurge delays: {no writers samples, disposed samples, disposed instances}. */
uint32_t PRESPsReaderQueue_setReaderDataLifecycle(PRESPsReaderQueue *self, const QELNtpTime delays[3],
                                                  const QELNtpTime *now, uint32_t *readStateMask,
                                                  PRESReaderQueueQueryConditionChanges *changes);
/* Gives back the entries of a list from first (null: all), taking them off the writer's queue too. */
void PRESPsReaderQueue_releaseEntryList(PRESPsReaderQueue *self, REDAInlineList *list, PRESPsReaderQueueEntry *first,
                                        PRESPsReaderQueueRemoteWriterQueue *writer);

/* Copies a locally made sample into the queue's user sample. */
typedef QELBool (*PRESPsReaderQueueCopySampleFunction)(void *destination, const void *source, void *parameter);

#define PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT 2

/*
 * Inserts a sample the middleware made itself, bypassing remote writers and
 * their order; with unregister, the queue's instance loses its writers
 * instead. 1 when the sample was added or the unregister applied.
 */
QELBool PRESPsReaderQueue_addSample(PRESPsReaderQueue *self, QELBool *dataAvailable, QELBool *rejectedFlag,
                                    int32_t *rejectedReason, PRESPsReaderQueueCopySampleFunction copy,
                                    const void *source, void *copyParameter, const MIGRtpsGuid *writerGuid,
                                    const QELNtpTime *sourceTimestamp, QELBool unregister,
                                    const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                    uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes);

/* The reader's content filter as the queue evaluates it. */
struct PRESPsReaderQueueContentFilter {
    void *filterData;
    const uint32_t *signature; /* four words, null when the filter carries none */
    QELBool evaluatesSerialized;
    /* 1 when the sample at the stream passes; origin is a PRESSampleOriginRecord. */
    QELBool (*evaluate)(void *filterData, QELCdrStream *stream, const void *origin);
    /*
     * 1 when the deserialized sample passes; origin is a PRESFilterSampleInfo. Used at admission for samples
     * without a verdict; null: only serialized samples are judged.
     */
    QELBool (*evaluateSample)(void *filterData, const void *sample, const void *origin);
};

/* A sample a builtin reader makes itself, stored under a remote writer queue. */
struct PRESPsReaderQueueLocalSample {
    const void *data;                    /* null: no data */
    QELNtpTime sourceTime;               /* seconds and nanoseconds */
    REDASequenceNumber sn;               /* (-1, 0xFFFFFFFF): numbered by the queue */
    MIGRtpsGuid originalWriterGuid;      /* network order */
    REDASequenceNumber originalWriterSn; /* (-1, 0xFFFFFFFF): none */
    MIGRtpsGuid relatedOriginalWriterGuid;
    REDASequenceNumber relatedOriginalWriterSn;
    MIGRtpsGuid sourceGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid relatedReaderGuid;
    uint32_t statusFlags;
};

/* Why an entry could not be taken, and why storing a sample failed. */
#define PRES_PS_READER_QUEUE_ENTRY_REASON_LIMIT 1
#define PRES_PS_READER_QUEUE_ENTRY_REASON_NO_MEMORY 2
#define PRES_PS_READER_QUEUE_STORE_REASON_DECODE 3
#define PRES_PS_READER_QUEUE_STORE_REASON_OTHER 4
#define PRES_PS_READER_QUEUE_STORE_REASON_NO_ROOM 5 /* no entry, sample or user sample could be had */
#define PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT 6

/* Which inline QoS policies a sample carried. */
#define PRES_PS_READER_QUEUE_QOS_DURABILITY 0x1u
#define PRES_PS_READER_QUEUE_QOS_PRESENTATION 0x2u
#define PRES_PS_READER_QUEUE_QOS_DEADLINE 0x4u
#define PRES_PS_READER_QUEUE_QOS_LATENCY_BUDGET 0x8u
#define PRES_PS_READER_QUEUE_QOS_OWNERSHIP 0x10u
#define PRES_PS_READER_QUEUE_QOS_OWNERSHIP_STRENGTH 0x20u
#define PRES_PS_READER_QUEUE_QOS_LIVELINESS 0x40u
#define PRES_PS_READER_QUEUE_QOS_PARTITION 0x80u
#define PRES_PS_READER_QUEUE_QOS_RELIABILITY 0x100u
#define PRES_PS_READER_QUEUE_QOS_TRANSPORT_PRIORITY 0x200u
#define PRES_PS_READER_QUEUE_QOS_LIFESPAN 0x400u
#define PRES_PS_READER_QUEUE_QOS_DESTINATION_ORDER 0x800u
#define PRES_PS_READER_QUEUE_QOS_COHERENT_SET 0x1000u
#define PRES_PS_READER_QUEUE_QOS_CONTENT_FILTER_INFO 0x2000u

/*
 * An entry from the pool, cleared; with a sample, its embedded one is
 * listed and counted (data from the type plug-in now or later, or the
 * shared sample without payload). Null with the reason on failure.
 */
PRESPsReaderQueueEntry *PRESPsReaderQueue_getQueueEntry(PRESPsReaderQueue *self, int32_t *reason, QELBool withSample,
                                                        QELBool hasPayload, QELBool getDataNow, QELBool checkLimit);
/* The received sample's inline QoS (or the local sample's fields) into the entry. */
QELBool PRESPsReaderQueue_storeInlineQos(const COMMENDReceivedSample *received,
                                         const PRESPsReaderQueueLocalSample *local, PRESPsReaderQueueEntry *entry,
                                         PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer);
/*
 * The next batch sample's information into the sample; previous is null for the first. endsCoherentSet (may be null)
 * tells whether it is its writer's end of a coherent set: neither data nor a status.
 */
QELBool PRESPsReaderQueue_storeBatchSampleInfo(PRESPsReaderQueueEntry *entry, PRESPsReaderQueue *self,
                                               PRESReaderQueueSample *sample, int32_t *serializedSize,
                                               const COMMENDReceivedSample *received,
                                               const PRESReaderQueueSample *previous,
                                               QELBool *endsCoherentSet = nullptr);
/* The payload at the queue's stream (or the local sample's data) into the sample. */
QELBool PRESPsReaderQueue_storeSampleData(const PRESPsReaderQueueLocalSample *local, PRESReaderQueueSample *sample,
                                          PRESPsReaderQueue *self, int32_t *reason, PRESPsReaderQueueEntry *entry,
                                          const COMMENDReceivedSample *received, PRESSecurityHandle remoteCryptoData,
                                          int32_t serializedSize);

/* The building of a received sample's entries; the caller owns the list. */
QELBool PRESPsReaderQueue_storeSampleToEntry(int32_t *newSampleCount, REDAInlineList *entries, PRESPsReaderQueue *self,
                                             int32_t *reason, PRESPsReaderQueueRemoteWriterQueue *writer,
                                             const COMMENDReceivedSample *received,
                                             const PRESPsReaderQueueLocalSample *local,
                                             PRESSecurityHandle remoteCryptoData, int32_t ownershipStrength,
                                             QELBool isBatch, QELBool checkDuplicates, QELBool newEntries,
                                             QELBool storeData);

/*
 * A sample of a matched writer (received, or a builtin reader's own): 1
 * when taken care of (stored, handed over or counted as dropped), 0 when
 * refused.
 */
QELBool PRESPsReaderQueue_newData(PRESPsReaderQueue *self, QELBool *dataAvailable, int32_t *lostCount,
                                  int32_t *lostReason, int32_t *rejectedCount, int32_t *rejectedReason,
                                  uint32_t *inlineQosMask, PRESPsReaderQueueRemoteWriterQueue *writer,
                                  const REDASequenceNumber *firstRelevantSn,
                                  const REDASequenceNumber *nextFirstRelevantSn, QELBool store,
                                  const COMMENDReceivedSample *received, const PRESPsReaderQueueLocalSample *local,
                                  PRESSecurityHandle remoteCryptoData, int32_t ownershipStrength,
                                  int32_t protocolHeldCount, const QELNtpTime *receptionTimestamp,
                                  const QELNtpTime *now, uint32_t *readStateMask,
                                  PRESReaderQueueQueryConditionChanges *changes, void *worker);
/* A sample of an anonymous writer: 1 when it became an entry of the reader. */
QELBool PRESPsReaderQueue_newAnonData(PRESPsReaderQueue *self, QELBool *dataAvailable, int32_t *lostCount,
                                      int32_t *lostReason, int32_t *rejectedCount, int32_t *rejectedReason,
                                      const COMMENDReceivedSample *received, const QELNtpTime *receptionTimestamp,
                                      const QELNtpTime *now, PRESReaderQueueQueryConditionChanges *changes);

/* A buffer samples are serialized into for the query conditions' filters. */
struct PRESPsReaderQueueSerializationBuffer {
    int32_t length;
    unsigned char *buffer;
};

/* Installs a query condition in the slot; with a change set, the samples already held are evaluated. */
void PRESPsReaderQueue_setQueryCondition(PRESPsReaderQueue *self, int32_t slot, void *filterContext,
                                         void *filterParameters, PRESPsReaderQueueQueryEvaluateFunction evaluate,
                                         PRESPsReaderQueueQueryEvaluateSerializedFunction evaluateSerialized,
                                         void *filterData, void *filterWord, QELBool evaluateOnSerialized,
                                         PRESReaderQueueQueryConditionChanges *changes);
void PRESPsReaderQueue_removeQueryCondition(PRESPsReaderQueue *self, int32_t slot);
/* Evaluates every polled sample (and counts the not-alive marker) for the slot's new condition. */
void PRESPsReaderQueue_initializeQueryConditionInventory(PRESPsReaderQueue *self, int32_t slot,
                                                         PRESReaderQueueQueryConditionChanges *changes);
/* A newly admitted entry in every installed slot, lowest first; the entry records the epoch. */
void PRESPsReaderQueue_evaluateAdmittedEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                             PRESReaderQueueQueryConditionChanges *changes);
/* Counts the entry's accepted samples in the slot, evaluating them unless this epoch did; 0 on a failure. */
QELBool PRESPsReaderQueue_evaluateEntryForQueryCondition(PRESReaderQueueQueryConditionChanges *changes,
                                                         PRESPsReaderQueueSerializationBuffer *buffer, int32_t slot,
                                                         PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry);

#endif
