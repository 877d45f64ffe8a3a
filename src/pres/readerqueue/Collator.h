#ifndef QEL_PRES_READERQUEUE_COLLATOR_H
#define QEL_PRES_READERQUEUE_COLLATOR_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "cdr/Stream.h"
#include "mig/AppAck.h"
#include "osapi/NtpTime.h"
#include "pres/common/TypePlugin.h"
#include "pres/readerqueue/CollatorProperty.h"
#include "pres/readerqueue/GroupSampleList.h"
#include "pres/readerqueue/QueueHeader.h"
#include "pres/readerqueue/ReaderQueueIndex.h"
#include "pres/readerqueue/ReaderQueueNotification.h"
#include "pres/readerqueue/ReaderQueueSecurity.h"
#include "pres/readerqueue/TimeBasedFilter.h"
#include "reda/HashedSkiplist.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"

struct QELClock;
struct REDAFastBufferPool;
struct PRESCstReaderCollator;
struct PRESCstReaderCollatorInstanceEntry;
struct PRESCstReaderCollatorEntry;
struct PRESCstReaderCollatorRemoteWriterQueue;
struct PRESOdbcDatabaseConnection;

/* Kinds of a key hash: taken from the wire, or computed for XCDR or XCDR2 data, with MD5 forced or not. */
#define PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE 0
#define PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR 1
#define PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR_MD5 2
#define PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2 3
#define PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2_MD5 4

/* Reasons a collator operation gives its caller. */
#define PRES_CST_READER_COLLATOR_REASON_LIMIT 1
#define PRES_CST_READER_COLLATOR_REASON_OUT_OF_RESOURCES 2

/* Instance states as the collator keeps them. */
#define PRES_CST_READER_COLLATOR_VIEW_STATE_NEW 1
#define PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW 2
#define PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE 1
#define PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED 2
#define PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS 4

/* Key kinds a type plug-in reports. */
#define PRES_CST_READER_COLLATOR_KEY_KIND_NONE 0
#define PRES_CST_READER_COLLATOR_KEY_KIND_HASH 1
#define PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED 2
/*
 * The largest key a serialized-key pool buffer holds. A type whose keys may be longer (up to unbounded) gets pool
 * buffers of this size, and a longer key a heap buffer sized for the sample it came with.
 */
#define PRES_CST_READER_COLLATOR_KEY_POOL_BUFFER_MAX 1024

/* Owner strength of an instance without owner. */
#define PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH INT32_MIN

struct PRESCstReaderCollatorKeyHash {
    unsigned char value[16];
    uint32_t length; /* meaningful bytes; 0 means no key hash */
    int32_t kind;
};

/* What a keyed entry keeps of a key hash. */
struct PRESCstReaderCollatorStoredKeyHash {
    unsigned char value[16];
    uint32_t length;
};

/* An instance as long as it is known: found by key hash, outliving its registered state. */
struct PRESCstReaderCollatorKeyedEntry {
    REDAInlineListNode node; /* in the minimal-state, alive or disposed list */
    PRESCstReaderCollatorStoredKeyHash keyHash;
    PRESCstReaderCollatorStoredKeyHash secondaryKeyHash; /* empty with one representation */
    PRESCstReaderCollatorInstanceEntry *instanceEntry;   /* null while only minimal state is kept */
    int32_t contentFilterResult;                         /* 0 none, 1 pass, 2 fail */
    uint32_t contentFilterGeneration;
    uint32_t queryConditionPassMask;
    uint32_t queryConditionGeneration;
    uint32_t queryConditionCachedMask; /* the slots whose pass bit was judged in that generation */
    REDASkiplist virtualWriters; /* per-instance virtual writer entries */
    QELNtpTime lastSourceTimestamp;
};

struct PRESCstReaderCollatorInstanceQueryConditionCount;

/* A passing sample in a query-condition slot's list (or in an instance member node's). */
struct PRESCstReaderCollatorSampleFilterMemberNode {
    REDAInlineListNode node;
    struct PRESCstReaderCollatorSample *sample;
    REDAInlineListNode sampleNode; /* in the sample's own list of member nodes */
    int32_t slot;
};

/* One instance's passing samples of a slot, in the slot's list. */
struct PRESCstReaderCollatorInstanceFilterMemberNode {
    REDAInlineListNode node;
    REDAInlineList samples;
    PRESCstReaderCollatorInstanceQueryConditionCount *owner;
};

/* Per query-condition slot counts of one instance's samples. */
struct PRESCstReaderCollatorInstanceQueryConditionCount {
    int32_t readCount;
    int32_t notReadCount;
    PRESCstReaderCollatorInstanceFilterMemberNode *memberNode;
};

/* The registered state of an instance. */
struct PRESCstReaderCollatorInstanceEntry {
    REDAInlineListNode node; /* in the list of instances that hold entries */
    PRESCstReaderCollatorKeyedEntry *keyedEntry;
    unsigned char *serializedKey; /* after the buffer's leading word, or the key hash for key kind 1 */
    uint32_t serializedKeyLength;
    int32_t entryCount;
    int32_t sampleCount; /* entries counted against the samples-per-instance limit */
    int32_t historyCount;
    REDAInlineList writers;
    int32_t aliveWriterCount;
    MIGRtpsGuid registeringWriterGuid;
    int32_t viewState;
    int32_t instanceState;
    int32_t disposedGenerationCount;
    int32_t noWritersGenerationCount;
    PRESCstReaderCollatorEntry *lastEntry;
    void *publicWords[3];
    QELNtpTime lastAcceptedTime;
    QELNtpTime lastSampleTime;
    void *publicWords2[2];
    MIGRtpsGuid ownerGuid;
    MIGRtpsGuid ownerVirtualGuid;
    MIGRtpsGuid lastSourceTimestampWriterGuid;
    int32_t ownerStrength;
    void *publicWords3[3];
    int32_t readEntryCount;
    int32_t notReadEntryCount;
    PRESCstReaderCollatorInstanceQueryConditionCount *queryConditionCounts;
    PRESCstReaderCollatorInstanceEntry *nextRegistered;
    PRESCstReaderCollatorInstanceEntry *previousRegistered;
    REDAInlineList entries;
    PRESCstReaderCollatorEntry *firstNotReadEntry;
    QELNtpTime stateChangeTime; /* when it last left ALIVE; autopurge delays count from it */
    /* Scratch of one read or take: samples placed and not yet ranked, and the generations of the last. */
    int32_t rankScratch;
    int32_t rankDisposedGenerationCount;
    int32_t rankNoWritersGenerationCount;
    /* Scratch of the coherent-set test: samples the set would add, and the instances it met. */
    int32_t coherentSetCount;
    QELBool coherentSetListed;
    QELBool coherentSetRegistered; /* registered only for the test */
    PRESCstReaderCollatorInstanceEntry *coherentSetNext;
    PRESReaderQueueAdmittedSample lastAccepted; /* set with lastAcceptedTime */
    /*
     * Its owner gave the instance up (no writer's queue here is going to take it over): it goes once its last sample
     * is given back, whatever writers it has. Any later sample of it clears the mark.
     */
    QELBool endOnceReturned;
    uint64_t lastArrivalNumber; /* its newest readable entry's */
};

/* One sample of an entry: the entry's own, or one more of a batch. */
#define PRES_CST_READER_COLLATOR_FURTHER_IDENTITY_MAX 5

/*
 * Another stream's number for a sample already held: a duplicate of it came
 * through that stream, whose durable read state must follow the sample's.
 */
struct PRESCstReaderCollatorFurtherIdentity {
    PRESReaderQueueVirtualWriter *virtualWriter;
    struct PRESCstReaderCollatorInstanceVirtualWriterEntry *instanceVirtualWriterEntry;
    REDASequenceNumber sn;
};

struct PRESCstReaderCollatorSample {
    REDAInlineListNode node;
    PRESCstReaderCollatorEntry *entry;
    REDASequenceNumber sn;
    REDASequenceNumber virtualSn;
    MIGRtpsGuid virtualWriterGuid;
    void *userSample;
    void *userSampleHandle;
    QELBool hasData;
    QELBool keyOnly;
    QELBool noPayload;
    QELNtpTime sourceTimestamp;
    QELBool hasSourceTimestamp;
    MIGRtpsGuid relatedWriterGuid;
    REDASequenceNumber relatedSn;
    int32_t sampleState; /* 1 READ, 2 NOT_READ */
    int32_t contentFilterResult;
    uint32_t queryConditionPassMask;
    uint32_t statusInfoFlags;
    MIGRtpsGuid relatedReaderGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid sourceGuid;
    uint32_t extraWords[2];
    REDAInlineList memberNodes; /* its places in query-condition slots */
    unsigned char hash[16];     /* MD5 of the payload, when the collator computes sample hashes */
    int32_t loanCount;
    QELBool isRemoved;
    int32_t serializedDataPosition; /* a batch sample's payload in the batch, between building passes */
    int32_t serializedSize;
    QELBool persisted; /* its read state reached the durable reader state */
    int32_t furtherIdentityCount;
    PRESCstReaderCollatorFurtherIdentity furtherIdentities[PRES_CST_READER_COLLATOR_FURTHER_IDENTITY_MAX];
};

/* One received sample or batch, local write or instance-state change. */
struct PRESCstReaderCollatorEntry {
    REDAInlineListNode instanceEntryNode;
    PRESReaderQueueGroupNode groupSampleNode;
    PRESCstReaderCollator *collator;
    PRESCstReaderCollatorEntry *self;
    void *ownerWord;
    int32_t *viewState;
    int32_t *instanceState;
    REDASequenceNumber sn;
    int32_t snPosition;
    REDASequenceNumber virtualSn;
    PRESCstReaderCollatorKeyHash keyHash;
    PRESCstReaderCollatorKeyHash secondaryKeyHash;
    PRESCstReaderCollatorSample firstSample;
    REDAInlineList samples;
    QELBool hasData;
    QELBool hasKey;
    QELBool directedWriteMatch;
    REDASequenceNumber coherentSetSn;
    QELBool coherentSetComplete; /* its set was found complete before a loss raised the writer's minimum */
    QELBool endsCoherentSet;     /* its writer ended the set with these samples: no later one need show it complete */
    MIGRtpsGuid writerGuid;
    MIGRtpsGuid writerVirtualGuid;
    MIGRtpsGuid originalWriterGuid;
    QELBool hasWriter;
    int32_t instanceStateChange; /* 2 x disposed + unregistered */
    MIGRtpsGuid relatedWriterGuid;
    REDASequenceNumber relatedSn;
    QELBool countedAsSample;
    uint64_t arrivalNumber;
    QELNtpTime receptionTimestamp;
    QELNtpTime secondTimestamp;
    QELNtpTime lifespan;
    int32_t readSampleCount;
    int32_t disposedGenerationCount;
    int32_t noWritersGenerationCount;
    int32_t inlineContentFilterResult;
    PRESCstReaderCollatorInstanceEntry *instanceEntry;
    PRESCstReaderCollatorEntry *nextPolled;
    PRESCstReaderCollatorEntry *previousPolled;
    uint32_t inlineQosMask;
    int32_t ownershipStrength;
    QELNtpTime latencyBudget;
    QELNtpTime deadline;
    MIGRtpsGuid relatedReaderGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid sourceGuid;
    QELBool topicQueryMatch;
    void *signature;
    uint64_t queryConditionGeneration;
    uint16_t encapsulationId; /* 0xFFFF until known */
    void *publicWords[4];
    QELNtpTime baseTime; /* admission; the lifespan counts from it */
    QELNtpTime expirationTime;
    int32_t loanCount;
    QELBool isRemoved;
    QELBool autoAcknowledge;                     /* samples returned unread count as acknowledged by the application */
    PRESReaderQueueVirtualWriter *virtualWriter; /* the original writer's, once admission knew it */
    struct PRESCstReaderCollatorInstanceVirtualWriterEntry *instanceVirtualWriterEntry;
    struct PRESCstReaderCollatorInstanceVirtualWriterEntry *ownInstanceVirtualWriterEntry; /* the remote writer's */
    PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue; /* while it waits in that writer's entries */
    QELBool isOtherTopicQuery;                                 /* it answers a TopicQuery of another queue */
    QELNtpTime arrivalTime; /* when it came, once it waits in its writer's entries; zero otherwise */
};

/* Submessage flags of a received DATA that the collator reads. */
#define PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS 0x2
#define PRES_CST_READER_COLLATOR_DATA_FLAG_DATA 0x4
#define PRES_CST_READER_COLLATOR_DATA_FLAG_KEY 0x8

/* Inline-QoS presence mask of an entry. */
#define PRES_CST_READER_COLLATOR_QOS_DURABILITY 0x1
#define PRES_CST_READER_COLLATOR_QOS_PRESENTATION 0x2
#define PRES_CST_READER_COLLATOR_QOS_DEADLINE 0x4
#define PRES_CST_READER_COLLATOR_QOS_LATENCY_BUDGET 0x8
#define PRES_CST_READER_COLLATOR_QOS_OWNERSHIP 0x10
#define PRES_CST_READER_COLLATOR_QOS_OWNERSHIP_STRENGTH 0x20
#define PRES_CST_READER_COLLATOR_QOS_LIVELINESS 0x40
#define PRES_CST_READER_COLLATOR_QOS_PARTITION 0x80
#define PRES_CST_READER_COLLATOR_QOS_RELIABILITY 0x100
#define PRES_CST_READER_COLLATOR_QOS_TRANSPORT_PRIORITY 0x200
#define PRES_CST_READER_COLLATOR_QOS_LIFESPAN 0x400
#define PRES_CST_READER_COLLATOR_QOS_DESTINATION_ORDER 0x800
#define PRES_CST_READER_COLLATOR_QOS_COHERENT_SET 0x1000
#define PRES_CST_READER_COLLATOR_QOS_CONTENT_FILTER_INFO 0x2000

/* What the reader service hands over with a received DATA or DATA_BATCH. */
struct PRESCstReaderCollatorReceivedData {
    REDASequenceNumber coherentSetSn;
    MIGRtpsGuid directedWriteGuid; /* zero when none */
    int32_t submessageFlags;
    int32_t inlineQosLength;
    QELCdrStream *stream; /* its buffer starts at the inline QoS */
    QELBool isBatch;
    QELBool inPlace;
};

/* What a local writer hands over with a sample. */
struct PRESCstReaderCollatorLocalData {
    int32_t instanceState; /* bit 0 disposed, bit 1 unregistered */
    const void *sample;
    PRESCstReaderCollatorKeyHash keyHash; /* kind 0 when absent */
    MIGRtpsGuid originalWriterGuid;
    REDASequenceNumber originalWriterSn; /* -1, 0xFFFFFFFF when absent */
    MIGRtpsGuid relatedWriterGuid;
    REDASequenceNumber relatedSn;
    uint32_t statusInfoFlags;
    MIGRtpsGuid sourceGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid relatedReaderGuid;
    REDASequenceNumber sn; /* (-1, 0xFFFFFFFF): numbered after the remote writer queue's last local sample */
    int32_t sourceSeconds;
    uint32_t sourceNanoseconds;
};

/* A DATA_BATCH as its samples' information is read. */
struct PRESCstReaderCollatorBatch {
    REDASequenceNumber firstSn;
    QELBool hasTimestamp;
    QELNtpTime timestamp;
    int32_t serializedDataRemaining; /* octets of sample data not yet claimed by a sample */
};

#define PRES_CST_READER_COLLATOR_ROLE_NAME_INLINE_LENGTH 64

/* What the collator keeps per matched remote writer ("remoteWriterQueue"). */
struct PRESCstReaderCollatorRemoteWriterQueue {
    REDAInlineListNode appAckNode; /* in its collator's queues with APP_ACKs to send */
    REDASkiplist entries;          /* not yet committed, by sequence number */
    MIGRtpsGuid writerGuid;
    MIGRtpsGuid virtualGuid;
    QELNtpTime lifespan;
    int32_t ownershipStrength;
    QELBool alive;
    int32_t sampleCount;           /* samples of this writer held by the collator */
    REDASequenceNumber resolvedSn; /* every number below it was received or declared lost */
    REDASequenceNumber firstRelevantSn;
    REDASequenceNumber minCoherentSetSn;          /* sets below it can no longer be complete */
    REDASequenceNumber lastCompleteCoherentSetSn; /* the highest set a later one followed */
    QELBool streamStarted;                        /* an entry of the writer was committed or dropped */
    PRESReaderQueueVirtualWriter *virtualWriter;
    MIGRtpsAppAck appAckState;
    REDAInlineList appAckEntries; /* the per-virtual-writer entries the state announces */
    uint32_t ackedSampleCount;    /* application acknowledgements toward the threshold */
    uint64_t writerInfoValue;
    struct {
        int32_t kind;
        QELNtpTime maxBlockingTime;
    } reliability;
    int32_t writerInfoKind;
    char roleNameInline[PRES_CST_READER_COLLATOR_ROLE_NAME_INLINE_LENGTH + 1];
    char *roleName; /* the inline copy or a heap string */
    int32_t maxBatchSampleCount;
    QELBool exemptFromLimits;
    int32_t publicState;
    QELBool excludedFromAppAck;
    REDAInlineList physicalWriterEntries;
    QELBool allPhysicalWritersInOwnList;
    REDASkiplistNode *physicalWriterIterator;
    REDAInlineListNode *physicalWriterListIterator;
    QELBool commitRetryPending;
    PRESCstReaderCollator *collator;
    PRESReaderQueueNodeWithOwner allQueuesNode;
    PRESReaderQueueNodeWithOwner matchingNode;
    QELBool autopurgeVirtualGuid;
    int32_t dataRepresentationMask; /* bit 1: the writer sends XCDR2 */
    QELBool sendsXcdr2;
    REDAInlineListNode physicalWriterNode; /* in the queue list of its physical writer */
    REDAInlineListNode retryNode;          /* in its collator's commitRetryList while a committal stopped */
    int32_t queuedSampleCount;             /* samples of the entries waiting in entries */
    int32_t virtualQueueSampleCount;       /* samples waiting in a virtual writer queue */
    REDASequenceNumber lastLocalSn;        /* the number of the last local sample given to this queue */
    /*
     * The entry a walk of the current operation stopped at because admission refused it: the operation's later walk
     * meets it again, and one refusal is one rejected sample. Only compared, never followed.
     */
    const PRESCstReaderCollatorEntry *refusedEntry;
    /*
     * Set while the queue goes with its writer: the entries it already acknowledged are handed over past the
     * per-instance limit, which would otherwise hold them back for a writer that is no longer there to repeat them.
     */
    QELBool leaving;
};

/* A remote writer of an instance. */
struct PRESCstReaderCollatorInstanceWriter {
    PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue;
    QELBool lostOwnership; /* lost the instance by a missed deadline; cleared when it writes the instance again */
    REDAInlineListNode node;
};

/* A virtual writer's state for one instance. */
struct PRESCstReaderCollatorInstanceVirtualWriterEntry {
    PRESReaderQueueVirtualWriter *virtualWriter;
    REDASequenceNumber lastCommittedVirtualSn;
    REDASequenceNumber durableVirtualSn;
};

#define PRES_CST_READER_COLLATOR_REASON_VIRTUAL_WRITER_LIMIT 3
#define PRES_CST_READER_COLLATOR_REASON_VIRTUAL_WRITER_RESOURCES 5

/* A query condition's filter: deserialized samples, or their serialized form. */
typedef QELBool (*PRESCstReaderCollatorEvaluateFunction)(void *filterData, void *compileData, void *parameter,
                                                         const void *userSample,
                                                         const PRESCstReaderCollatorEntry *origin);
typedef QELBool (*PRESCstReaderCollatorEvaluateSerializedFunction)(void *filterData, void *compileData, void *parameter,
                                                                   QELCdrStream *stream,
                                                                   const PRESCstReaderCollatorEntry *origin);

struct PRESCstReaderCollatorQueryConditionContentFilterEntry {
    REDAInlineList members;
    void *filterData;
    void *compileData;
    void *parameters[2];
    PRESCstReaderCollatorEvaluateFunction evaluate;
    PRESCstReaderCollatorEvaluateSerializedFunction evaluateSerialized;
    int32_t instanceBased; /* the result depends on the instance only: cached per instance */
    uint32_t stateMask;
    int32_t counts[24];
    QELBool evaluateOnSerialized;
};

/* The reader's content filter as the collator uses it. */
struct PRESCstReaderCollatorContentFilter {
    void *filterData;
    int32_t (*setup)(void *filterData); /* its answer turns per-instance caching of verdicts on */
    const uint32_t *signature;          /* four words, or null */
    PRESCstReaderCollatorEvaluateSerializedFunction evaluateSerialized; /* null: evaluated on deserialized samples */
    void *compileData;
    void *parameter;
    /*
     * 1 when the deserialized sample passes; origin is a PRESFilterSampleInfo. Used at admission for samples without
     * a verdict; null: only serialized samples are judged.
     */
    QELBool (*evaluate)(void *filterData, const void *sample, const void *origin);
};

/* The keyed reader queue. Operations run inside the reader's exclusive area. */
struct PRESCstReaderCollator {
    PRESReaderQueueHeader queueHeader;
    PRESCstReaderCollatorProperty property;
    QELBool hasDeadline;
    QELBool hasAnonymousData;
    QELBool hasExpiringEntries;
    PRESTypePlugin *typePlugin;
    PRESTypePluginEndpointData typePluginEndpointData;
    int32_t keyKind;
    REDASkiplistDescription instanceListDescription;
    REDASkiplistDescription instanceVirtualWriterListDescription;
    REDAFastBufferPool *entryPool;
    int32_t maxSamples; /* the sample limit; -1 unlimited */
    int32_t cachedSampleCount;
    int64_t currentSampleCount; /* cache status: current and peak samples, instances and peak */
    int64_t peakSampleCount;
    int64_t instanceCount;
    int64_t peakInstanceCount;
    REDAFastBufferPool *sampleSignaturePool;
    REDAFastBufferPool *samplePool;
    REDAFastBufferPool *remoteWriterPool;
    REDAInlineList remoteWriterQueues; /* every queue, through its all-queues node */
    QELBool commitRetryPending;
    PRESReaderQueueIndexManager *indexManager;
    QELBool hasIndexes; /* state changes reach the indexes only while set */
    int64_t peakRemoteWriterCount;
    int32_t maxBatchSampleCount;
    REDASkiplistDescription remoteWriterEntryListDescription;
    PRESReaderQueueNodeWithOwner topicQueryNode;
    QELCdrStream stream;
    QELCdrStream batchSampleInfoStream;
    int32_t maxRemoteWriters;
    int32_t remoteWriterCount;
    PRESCstReaderCollatorEntry *entryListHead; /* the polled entries, in admission order */
    PRESCstReaderCollatorEntry *entryListTail;
    int32_t entrySampleCount;
    int32_t outstandingLoanCount;
    PRESCstReaderCollatorEntry *entryIterator; /* first polled entry that still holds an unread sample */
    REDAHashedSkiplist *instanceList;
    REDAHashedSkiplist *secondaryInstanceList; /* only with both representations */
    REDAFastBufferPool *instanceKeyPool;       /* keyed entries */
    int32_t serializedKeyMaxSize;
    REDAFastBufferPool *serializedKeyPool; /* key kind 2 only */
    int32_t serializedSampleBufferSize;
    unsigned char *serializedSampleBuffer;
    int32_t serializedSampleMaxSize;
    /* Decodes protected payloads; zero when the reader's payloads are not protected. */
    PRESReaderQueueSecurityDecodeContext securityDecodeContext;
    /* The crypto handle of the writer whose sample is being stored (its payload is encoded), or null. */
    PRESSecurityHandle remoteCryptoData;
    REDAFastBufferPool *instancePool;
    REDAFastBufferPool *remoteWriterPerInstancePool;
    REDAFastBufferPool *virtualWriterPerInstancePool;
    REDASkiplistNode *instanceCursor; /* one instance iteration at a time */
    int32_t instanceCursorBucket;
    int32_t registeredInstanceCount;
    REDAFastBufferPool *infoPool;
    int32_t freeDataInfoCount;
    int32_t freeMetaInfoCount;
    REDAFastBufferPool *ptrArrayPool;
    uint64_t changeEpoch;
    const PRESCstReaderCollatorContentFilter *contentFilter;
    int32_t contentFilterCaching;
    uint64_t contentFilterEpoch;
    const uint32_t *contentFilterSignature; /* four words, null when the filter carries none */
    uint32_t installedQueryConditionMask;
    int32_t instanceBasedQueryConditionCount;
    PRESCstReaderCollatorQueryConditionContentFilterEntry *queryConditionFilterInfo;
    uint64_t filterGeneration;
    uint64_t queryConditionEpoch;
    void *sharedSample;
    void *keySample;
    QELClock *participantClock;
    PRESCstReaderCollatorInstanceEntry *registeredHead;
    PRESCstReaderCollatorInstanceEntry *registeredTail;
    REDAInlineList minimalStateInstances;
    REDAInlineList aliveInstances;
    REDAInlineList disposedInstances;
    REDAInlineList instancesWithEntries;
    uint32_t readStateMask; /* bit k while class counter k is above zero */
    int32_t readStateCounts[24];
    PRESCstReaderCollatorKeyedEntry *replacementInstance;
    REDAFastBufferPool *filteredSampleCountPerInstancePool;
    REDAFastBufferPool *sampleFilterMemberNodePool;
    REDAFastBufferPool *instanceFilterMemberNodePool;
    QELNtpTime lastSourceTimestamp;
    MIGRtpsGuid lastSourceWriterGuid;
    PRESReaderQueueVirtualWriterList *virtualWriterList;
    void *virtualReader;
    /* What PRESCstReaderCollator_createVirtualState made here and nobody took, and so what deletion takes back. */
    QELBool ownsVirtualWriterList;
    QELBool ownsVirtualReader;
    uint64_t sampleCounter;
    QELBool hasListener;
    const PRESReaderQueueAvailabilityListener *listener; /* the fourth function sends APP_ACKs */
    void *listenerParam[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS];
    REDAInlineList appAckQueues; /* remote writer queues with an APP_ACK to send */
    void *entryOwnerWord;        /* given to every entry */
    int32_t kind;                /* 1 the reader's own queue, 2 a TopicQuery queue */
    QELBool keyBufferLimited;
    int32_t remoteWriterSampleCount; /* the remote writer queues' sample counts together */
    QELBool instanceRemovalPending;
    REDAInlineList commitRetryList; /* remote writer queues whose committal stopped */
    /* Virtual writers whose commit stopped at a virtual sample admission could not take yet. */
    PRESReaderQueueVirtualWriter *pendingVirtualWriters;
    /* What commits of a shared virtual writer list report for this collator. */
    PRESReaderQueueNotification notification;
    /* Cache status: samples (and their octets) the content and time-based filters dropped, each counted twice. */
    int64_t contentFilterDroppedSampleCount[2];
    int64_t contentFilterDroppedSampleBytes[2];
    int64_t timeFilterDroppedSampleCount[2];
    int64_t timeFilterDroppedSampleBytes[2];
};

/* Pool maxima over products: beyond INT32_MAX (or with a negative term) is unlimited. */
int32_t PRESCstReaderCollator_sumOfProducts(int32_t base, int32_t factor, int32_t count);

/*
 * The queue with every pool and list its storage needs, or null after logging
 * the part that failed. Fails on an access scope outside 0 to 3.
 */
PRESCstReaderCollator *PRESCstReaderCollator_new(const PRESCstReaderCollatorProperty *property, void *reader,
                                                 PRESTypePlugin *typePlugin,
                                                 PRESTypePluginEndpointData typePluginEndpointData, QELClock *clock,
                                                 PRESReaderQueueVirtualWriterList *virtualWriterList, void *ownerWord);
void PRESCstReaderCollator_delete(PRESCstReaderCollator *self);
/*
 * The virtual writer list and virtual reader of every mode but 0 (none) and of application acknowledgement:
 * availability (virtualWriterMode 2) cannot do without them, every committed entry would be discarded, and the
 * filtering of redundant samples (virtualWriterMode 1, every user reader's default) knows by them what one writer
 * of a virtual writer delivered already. Uses the list given at creation, else makes one (its availability
 * listener is the collator's, so set the listener first; with access scope GROUP and above the made list is the
 * subscriber's to delete). Registers the virtual reader unless the collator has one, keeping its durable state on
 * databaseConnection (may be null: none kept), from which a reader ordered by source timestamp at TOPIC access also
 * takes back the last source timestamp it admitted. Nothing to do in mode 0 without application acknowledgement.
 * False (logged) on a failure.
 */
QELBool PRESCstReaderCollator_createVirtualState(PRESCstReaderCollator *self,
                                                 PRESOdbcDatabaseConnection *databaseConnection);
/*
 * The subscriber takes the list made here, to share with its other readers and delete with itself: deletion
 * leaves it alone from now on. The list, or null.
 */
PRESReaderQueueVirtualWriterList *PRESCstReaderCollator_handOverVirtualWriterList(PRESCstReaderCollator *self);
/* The decoding of payload-protected samples: the reader's crypto handle and the participant's suite. */
void PRESCstReaderCollator_setSecurityDecodeContext(PRESCstReaderCollator *self,
                                                    const PRESReaderQueueSecurityDecodeContext *context);
/*
 * The encoded payload at the collator's stream (the rest of it), decoded: view covers the plain octets in the
 * stream's byte order, and *buffer holds them until PRESCstReaderCollator_returnDecodeBuffer. False (logged, reason
 * set to the decode reason) when there is no decoder or the suite refused.
 */
#define PRES_CST_READER_COLLATOR_REASON_DECODE 4
QELBool PRESCstReaderCollator_decodePayload(PRESCstReaderCollator *self, int32_t *reason, int32_t decodeBufferSize,
                                            QELCdrStream *view, unsigned char **buffer);
void PRESCstReaderCollator_returnDecodeBuffer(PRESCstReaderCollator *self, unsigned char *buffer);

/* Keyed lists: order by length, then bytes; bucket by h = h * 65599 + byte. */
int PRESCstReaderCollator_compareKeyHash(const void *keyedEntry, const void *keyHash);
int PRESCstReaderCollator_compareSecondaryKeyHash(const void *keyedEntry, const void *keyHash);
int32_t PRESCstReaderCollator_hashKeyHash(const void *keyHash, int32_t bucketCount);
PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_findKeyedEntry(const PRESCstReaderCollator *self,
                                                                      const PRESCstReaderCollatorKeyHash *keyHash);
QELBool PRESCstReaderCollator_getNextInstanceKeyHash(const PRESCstReaderCollator *self,
                                                     PRESCstReaderCollatorKeyHash *next,
                                                     const PRESCstReaderCollatorKeyHash *keyHash);

/* Entries and their instances. */
PRESCstReaderCollatorEntry *PRESCstReaderCollator_getCollatorEntry(PRESCstReaderCollator *self, int32_t *reason,
                                                                   QELBool withSample, QELBool hasData, QELBool hasKey,
                                                                   QELBool createUserSample, QELBool countAsSample);
REDAInlineListNode *PRESCstReaderCollator_addEntryToInstance(REDAInlineListNode *entryNode, PRESCstReaderCollator *self,
                                                             PRESCstReaderCollatorInstanceEntry *instance,
                                                             int32_t *reason, QELBool checkLimit);
PRESCstReaderCollatorInstanceEntry *
PRESCstReaderCollator_addRegisteredInstanceEntry(PRESCstReaderCollator *self,
                                                 PRESCstReaderCollatorKeyedEntry *keyedEntry, QELBool serializeKey,
                                                 const QELNtpTime *registrationTime, const void *userSample);
QELBool PRESCstReaderCollator_removeInstanceEntry(PRESCstReaderCollator *self,
                                                  const PRESCstReaderCollatorStoredKeyHash *keyHash,
                                                  const PRESCstReaderCollatorStoredKeyHash *secondaryKeyHash,
                                                  QELBool freeKeyedEntry);
QELBool PRESCstReaderCollator_removeInstance(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                             QELBool force);
void PRESCstReaderCollator_pruneDisposedInstances(PRESCstReaderCollator *self);
QELBool PRESCstReaderCollator_isInstanceRegistered(const PRESCstReaderCollator *self,
                                                   const PRESCstReaderCollatorKeyHash *keyHash);
/*
 * Gives up the key's instance, which the caller saw up to the entry of arrival number lentArrival: it goes at once
 * when it holds no sample, else once its last sample is given back, unless another sample of it comes first. False
 * when there is no such instance, when an entry came after lentArrival, or when the queue of keeper (null: of any
 * writer) holds it: that writer's samples and state changes must still find it.
 */
QELBool PRESCstReaderCollator_endInstanceOnceReturned(PRESCstReaderCollator *self,
                                                      const PRESCstReaderCollatorKeyHash *keyHash, uint64_t lentArrival,
                                                      const MIGRtpsGuid *keeper);
PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_getReplaceableAliveInstance(const PRESCstReaderCollator *self);
void PRESCstReaderCollator_touchAliveInstance(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry);
void PRESCstReaderCollator_getPurgeFlags(const PRESCstReaderCollator *self,
                                         const PRESCstReaderCollatorInstanceEntry *instance, QELBool *purgeDisposed,
                                         QELBool *dropMinimalState);
void PRESCstReaderCollator_finalizeKeyedEntries(PRESCstReaderCollator *self);

/* Loans. */
QELBool PRESCstReaderCollator_getSampleArrays(PRESCstReaderCollator *self, void ***infoArray, void ***dataArray);
void PRESCstReaderCollator_returnSampleArrays(PRESCstReaderCollator *self, void ***infoArray, void ***dataArray);
QELBool PRESCstReaderCollator_hasOutstandingLoans(const PRESCstReaderCollator *self);
PRESCstReaderCollatorSample *PRESCstReaderCollator_findSampleByVirtualIdentity(const PRESCstReaderCollator *self,
                                                                               const MIGRtpsGuid *virtualWriterGuid,
                                                                               const REDASequenceNumber *virtualSn);
/* The sample also came as that number of that virtual writer; 0 when it holds all the identities it can. */
QELBool PRESCstReaderCollator_addFurtherIdentity(
    PRESCstReaderCollatorSample *sample, PRESReaderQueueVirtualWriter *virtualWriter,
    struct PRESCstReaderCollatorInstanceVirtualWriterEntry *instanceVirtualWriterEntry, const REDASequenceNumber *sn);

/*
 * Key hashes from a payload at the collator's stream (restored afterwards).
 * Encapsulation -1 takes it from the payload.
 */
QELBool PRESCstReaderCollator_serializedKeyOrSampleToKeyHash(PRESCstReaderCollatorKeyHash *keyHash, QELBool isKey,
                                                             PRESCstReaderCollator *self, int32_t *reason,
                                                             QELBool hasEncapsulationHeader, int32_t encapsulationId,
                                                             QELBool encoded, int32_t decodeBufferSize);
QELBool PRESCstReaderCollator_getSampleKeyHashes(PRESCstReaderCollator *self, int32_t *reason, QELBool *primaryFound,
                                                 QELBool *secondaryFound, PRESCstReaderCollatorKeyHash *keyHash,
                                                 PRESCstReaderCollatorKeyHash *secondaryKeyHash,
                                                 const PRESCstReaderCollatorKeyHash *previousKeyHash,
                                                 const PRESCstReaderCollatorKeyHash *previousSecondaryKeyHash,
                                                 const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                                 QELBool secondaryInUse, QELBool xcdr2Accepted, QELBool batch,
                                                 QELBool keyOnly, QELBool encoded, int32_t decodeBufferSize);

/* The key hash of one received or local sample: inline, carried, or computed from the payload at the collator's stream. */
QELBool PRESCstReaderCollator_getKeyHash(PRESCstReaderCollatorKeyHash *keyHash,
                                         const PRESCstReaderCollatorLocalData *local, PRESCstReaderCollator *self,
                                         const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                         const PRESCstReaderCollatorReceivedData *data, QELBool encoded,
                                         int32_t submessageFlags, QELBool batch, int32_t decodeBufferSize);
/*
 * The key hash of the last sample of a local write, a DATA, or a DATA_BATCH
 * (its last sample with a payload; the collator's stream at the batch payload,
 * its batch-info stream at the samples' information, both restored). On
 * failure the key hash is zero with length 16.
 */
QELBool PRESCstReaderCollator_getLastInstanceKeyHash(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyHash *keyHash,
                                                     const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                                     const PRESCstReaderCollatorReceivedData *data,
                                                     const PRESCstReaderCollatorLocalData *local, QELBool encoded);
/* Deserializes the instance's stored key into the caller's key sample (key kinds 2 and above). */
QELBool PRESCstReaderCollator_getKey(PRESCstReaderCollator *self, int32_t *reason, void *keySample,
                                     const PRESCstReaderCollatorKeyHash *keyHash);
/* For key kind 1: the key is the key hash, each 32-bit word's bytes reversed. */
QELBool PRESCstReaderCollator_getKeyX(PRESCstReaderCollator *self, void *key,
                                      const PRESCstReaderCollatorKeyHash *keyHash);
/* The time-based filter's separation, changed after creation. */
void PRESCstReaderCollator_setMinimumSeparation(PRESCstReaderCollator *self, const QELNtpTime *separation);

/* Storing received samples. Every read is bounded by the bytes at hand: they come from peers. */
QELBool PRESCstReaderCollator_storeInlineQos(PRESCstReaderCollator *self,
                                             PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                             PRESCstReaderCollatorEntry *entry, int32_t *reason,
                                             PRESCstReaderCollatorReceivedData *data,
                                             const PRESCstReaderCollatorLocalData *local, QELBool encoded);
QELBool PRESCstReaderCollator_storeBatchSampleInfo(
    PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry, PRESCstReaderCollatorSample *sample,
    int32_t *serializedLength, PRESCstReaderCollatorKeyHash *keyHash, PRESCstReaderCollatorKeyHash *secondaryKeyHash,
    int32_t *instanceStateChange, PRESCstReaderCollatorBatch *batch, QELBool getUserSample,
    const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue, const PRESCstReaderCollatorSample *previous,
    const PRESCstReaderCollatorKeyHash *previousKeyHash, const PRESCstReaderCollatorKeyHash *previousSecondaryKeyHash);
QELBool PRESCstReaderCollator_skipInlineParameters(QELCdrStream *stream);
/*
 * The payload at the collator's stream into the sample: filters that read
 * serialized data run first, then the type plug-in deserializes. reason: 5 at
 * start, 4 for decoding failures.
 */
QELBool PRESCstReaderCollator_storeSampleData(PRESCstReaderCollator *self,
                                              PRESCstReaderCollatorKeyedEntry **keyedEntrySlot,
                                              const PRESCstReaderCollatorKeyHash *keyHash,
                                              PRESCstReaderCollatorSample *sample, int32_t *reason, QELBool keyOnly,
                                              const PRESCstReaderCollatorReceivedData *data,
                                              const PRESCstReaderCollatorLocalData *local, QELBool encoded,
                                              int32_t decodeBufferSize);

/*
 * Read-condition bookkeeping: each instance counts into the class of its
 * states once per kind of sample (READ, NOT_READ) it holds; a class's mask bit
 * follows its counter's 0 <-> 1 edges.
 */
int32_t PRESCstReaderCollator_getReadStateClass(const PRESCstReaderCollator *self, int32_t sampleState,
                                                int32_t viewState, int32_t instanceState);
void PRESCstReaderCollator_incrementReadConditionNotReadCount(PRESCstReaderCollator *self,
                                                              PRESCstReaderCollatorEntry *entry);
void PRESCstReaderCollator_decrementReadConditionCounts(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry);
void PRESCstReaderCollator_removeSampleFromReadConditionCount(PRESCstReaderCollator *self,
                                                              PRESCstReaderCollatorEntry *entry,
                                                              const PRESCstReaderCollatorSample *sample);
/* queryConditionChanges: word 0 the slots whose mask changed, word 1 + slot each new mask; may be null. */
void PRESCstReaderCollator_xferInstanceStateInReadConditionCount(PRESCstReaderCollator *self,
                                                                 PRESCstReaderCollatorInstanceEntry *instance,
                                                                 int32_t viewState, int32_t instanceState,
                                                                 uint32_t *queryConditionChanges,
                                                                 const char *transition);
uint32_t PRESCstReaderCollator_getReadStateMask(const PRESCstReaderCollator *self);
/* One NOT_READ sample of the entry became READ; a READ sample leaves the entry (before it is unlinked). */
void PRESCstReaderCollator_markSampleRead(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry);
void PRESCstReaderCollator_unmarkSampleRead(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry);
PRESCstReaderCollatorEntry *
PRESCstReaderCollator_addNotAliveSample(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                        uint32_t *queryConditionChanges, const QELNtpTime *sourceTimestamp,
                                        const QELNtpTime *receptionTimestamp, const QELNtpTime *secondTimestamp,
                                        const MIGRtpsGuid *writerGuid, const MIGRtpsGuid *writerVirtualGuid,
                                        const PRESCstReaderCollatorEntry *templateEntry, const void *signature);
/* Destination order by source timestamp, against the collator's (topic) or the instance's last accepted stamp. */
QELBool PRESCstReaderCollator_acceptBySourceTimestamp(const PRESCstReaderCollator *self,
                                                      const PRESCstReaderCollatorEntry *entry,
                                                      const QELNtpTime *sourceTimestamp,
                                                      const QELNtpTime *receptionTime);
QELBool PRESCstReaderCollator_acceptInstanceBySourceTimestamp(const PRESCstReaderCollator *self,
                                                              const PRESCstReaderCollatorInstanceEntry *instance,
                                                              const PRESCstReaderCollatorEntry *entry,
                                                              const QELNtpTime *sourceTimestamp,
                                                              const QELNtpTime *receptionTime);

/* Writers, ownership and deadlines of instances. */
QELBool PRESCstReaderCollator_assertRemoteWriterInstance(PRESCstReaderCollatorInstanceEntry *instance,
                                                         PRESCstReaderCollator *self,
                                                         PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue);
/* Whether the writer would take the instance from its owner. */
QELBool PRESCstReaderCollator_compareOwnership(const PRESCstReaderCollatorRemoteWriterQueue *writer,
                                               const PRESCstReaderCollatorInstanceEntry *instance);
void PRESCstReaderCollator_electInstanceOwner(PRESCstReaderCollatorInstanceEntry *instance,
                                              QELBool excludeCurrentOwner);
void PRESCstReaderCollator_updateOwnership(PRESCstReaderCollator *self,
                                           PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue, QELBool lost);
void PRESCstReaderCollator_setDeadlinePeriod(PRESCstReaderCollator *self, const QELNtpTime *period);
QELBool PRESCstReaderCollator_checkInstanceDeadline(PRESCstReaderCollator *self, QELNtpTime *nextDeadline,
                                                    const QELNtpTime *now,
                                                    PRESCstReaderCollatorInstanceEntry *instance);
void PRESCstReaderCollator_getDeadlineMissedInstanceInfo(const PRESCstReaderCollator *self,
                                                         PRESCstReaderCollatorKeyHash *keyHash,
                                                         const PRESCstReaderCollatorInstanceEntry *instance);
void PRESCstReaderCollator_beginInstanceIteration(PRESCstReaderCollator *self);
PRESCstReaderCollatorInstanceEntry *PRESCstReaderCollator_getNextInstance(PRESCstReaderCollator *self);
void PRESCstReaderCollator_endInstanceIteration(PRESCstReaderCollator *self);
int PRESCstReaderCollator_compareInstanceVirtualWriter(const void *left, const void *right);
PRESCstReaderCollatorInstanceVirtualWriterEntry *
PRESCstReaderCollator_getInstanceVirtualWriterEntry(PRESCstReaderCollator *self, int32_t *reason,
                                                    PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                                    PRESReaderQueueVirtualWriter *virtualWriter);

/*
 * Remote writer queues. Reasons: 1 out of resources, 3 a limit. With a virtual writer list and protocol
 * acknowledgement, firstVirtualSn receives the last sequence number the reader committed of the writer's stream
 * (0 for a new one): the caller starts the writer's reliability window after it. Otherwise (-1, -1).
 */
#define PRES_CST_READER_COLLATOR_REASON_QUEUE_OUT_OF_RESOURCES 1
#define PRES_CST_READER_COLLATOR_REASON_QUEUE_LIMIT 3
struct PRESCstReaderCollatorEntityName {
    const char *name;
    const char *roleName;
};
PRESCstReaderCollatorRemoteWriterQueue *PRESCstReaderCollator_getRemoteWriterQueue(
    PRESCstReaderCollator *self, int32_t *reason, REDASequenceNumber *firstVirtualSn, const MIGRtpsGuid *writerGuid,
    const MIGRtpsGuid *virtualGuid, const MIGRtpsGuid *secondVirtualGuid, const QELNtpTime *lifespan,
    uint64_t writerInfoValue, int32_t writerInfoKind, const PRESCstReaderCollatorEntityName *entityName,
    int32_t reliabilityKind, const QELNtpTime *maxBlockingTime, QELBool autopurgeVirtualGuid,
    int32_t dataRepresentationMask, QELBool exempt);
/* Gives a queue back to its pool, out of every list of the collator. */
void PRESCstReaderCollator_deleteRemoteWriterQueue(PRESCstReaderCollator *self,
                                                   PRESCstReaderCollatorRemoteWriterQueue *queue);
PRESCstReaderCollatorRemoteWriterQueue *PRESCstReaderCollator_findRemoteWriterQueue(const PRESCstReaderCollator *self,
                                                                                    const MIGRtpsGuid *writerGuid);
void PRESCstReaderCollator_activateRemoteWriterQueue(PRESCstReaderCollator *self,
                                                     PRESCstReaderCollatorRemoteWriterQueue *queue);
void PRESCstReaderCollator_getRemoteWriterQueueFirstRelevantSn(const PRESCstReaderCollator *self,
                                                               REDASequenceNumber *sn,
                                                               const PRESCstReaderCollatorRemoteWriterQueue *queue);
int32_t PRESCstReaderCollator_getRemoteWriterFreeCount(const PRESCstReaderCollator *self,
                                                       const PRESCstReaderCollatorRemoteWriterQueue *queue);
REDAInlineList *PRESCstReaderCollator_getRemoteWriterQueueList(PRESCstReaderCollator *self);
QELBool PRESCstReaderCollator_isCommitRetryPending(const PRESCstReaderCollator *self);
void PRESCstReaderCollator_clearCommitRetryPending(PRESCstReaderCollator *self);
QELBool
PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(const PRESCstReaderCollatorRemoteWriterQueue *queue);
void PRESCstReaderCollator_clearRemoteWriterQueueCommitRetryPending(PRESCstReaderCollatorRemoteWriterQueue *queue);
PRESReaderQueueNodeWithOwner *
PRESCstReaderCollator_getRemoteWriterQueueNode(PRESCstReaderCollatorRemoteWriterQueue *queue);
PRESCstReaderCollator *
PRESCstReaderCollator_getRemoteWriterQueueOwner(const PRESCstReaderCollatorRemoteWriterQueue *queue);
PRESReaderQueueNodeWithOwner *PRESCstReaderCollator_getTopicQueryNode(PRESCstReaderCollator *self);
PRESReaderQueuePhysicalWriter *
PRESCstReaderCollator_getFirstPhysicalWriterEntry(PRESCstReaderCollator *self,
                                                  PRESCstReaderCollatorRemoteWriterQueue *queue);
PRESReaderQueuePhysicalWriter *
PRESCstReaderCollator_getNextPhysicalWriterEntry(PRESCstReaderCollator *self,
                                                 PRESCstReaderCollatorRemoteWriterQueue *queue);
int PRESCstReaderCollator_compareRemoteWriterQueue(const void *left, const void *right);

/* Query conditions: slot i is bit i of the installed mask. changes: word 0 the slots whose mask changed, word 1 + slot the new mask. */
QELBool PRESCstReaderCollator_setQueryCondition(PRESCstReaderCollator *self, int32_t slot, void *filterData,
                                                void *compileData, void *parameter0, void *parameter1,
                                                PRESCstReaderCollatorEvaluateFunction evaluate,
                                                PRESCstReaderCollatorEvaluateSerializedFunction evaluateSerialized,
                                                int32_t instanceBased, QELBool evaluateOnSerialized, uint32_t *changes);
void PRESCstReaderCollator_removeQueryCondition(PRESCstReaderCollator *self, int32_t slot);
QELBool PRESCstReaderCollator_initializeQueryConditionInventory(PRESCstReaderCollator *self, int32_t slot,
                                                                uint32_t *changes);
QELBool PRESCstReaderCollator_evaluateEntryForQueryCondition(int32_t slot, QELCdrStream *buffer,
                                                             PRESCstReaderCollator *self, QELBool *filterRan,
                                                             PRESCstReaderCollatorEntry *entry, uint32_t *changes,
                                                             const char *caller);
/* Files a new polled entry's samples in every installed query condition that they pass. */
void PRESCstReaderCollator_evaluateEntryForQueryConditions(PRESCstReaderCollator *self,
                                                           PRESCstReaderCollatorEntry *entry, uint32_t *changes,
                                                           const char *caller);
QELBool PRESCstReaderCollator_addSampleToQueryFilterQueueFnc(PRESCstReaderCollator *self,
                                                             PRESCstReaderCollatorInstanceEntry *instance,
                                                             PRESCstReaderCollatorSample *sample, int32_t slot);
void PRESCstReaderCollator_removeSampleFromQueryFilterQueues(PRESCstReaderCollator *self,
                                                             PRESCstReaderCollatorSample *sample);
void PRESCstReaderCollator_removeQueryFilterSampleNodes(PRESCstReaderCollator *self, REDAInlineListNode *first,
                                                        uint32_t mask);
void PRESCstReaderCollator_incrementQueryConditionNotReadCount(PRESCstReaderCollator *self,
                                                               PRESCstReaderCollatorInstanceEntry *instance,
                                                               int32_t slot, uint32_t *changes);
void PRESCstReaderCollator_incrementQueryConditionReadCount(PRESCstReaderCollator *self,
                                                            PRESCstReaderCollatorInstanceEntry *instance, int32_t slot,
                                                            uint32_t *changes);
/*
 * The instance's contributions to every installed slot's trigger state move from its current view and instance
 * state to the new ones; the caller stores the new states afterwards.
 */
void PRESCstReaderCollator_xferInstanceStateInQueryConditionCounts(PRESCstReaderCollator *self,
                                                                   const PRESCstReaderCollatorInstanceEntry *instance,
                                                                   int32_t viewState, int32_t instanceState,
                                                                   uint32_t *changes, const char *transition);
/* The sample leaves every slot it passed: its state decides which count falls. */
void PRESCstReaderCollator_decrementQueryConditionCounts(PRESCstReaderCollator *self,
                                                         PRESCstReaderCollatorInstanceEntry *instance,
                                                         const PRESCstReaderCollatorSample *sample, uint32_t *changes);
struct PRESCstReaderCollatorQueryConditionIterator {
    REDAInlineListNode *instanceNode; /* null without instance member nodes */
    REDAInlineListNode *sampleNode;
};
PRESCstReaderCollatorSample *
PRESCstReaderCollator_getFirstQueryConditionSample(PRESCstReaderCollatorQueryConditionIterator *iterator,
                                                   PRESCstReaderCollator *self, int32_t slot,
                                                   const PRESCstReaderCollatorInstanceEntry *instance);
PRESCstReaderCollatorSample *
PRESCstReaderCollator_getNextQueryConditionSample(PRESCstReaderCollatorQueryConditionIterator *iterator,
                                                  PRESCstReaderCollator *self, int32_t slot,
                                                  const PRESCstReaderCollatorInstanceEntry *instance);
/* Word 0 the installed mask, word 1 + i slot i's state mask (0 when not installed); 33 words. */
void PRESCstReaderCollator_getQueryConditionStateMasks(const PRESCstReaderCollator *self, uint32_t *masks);
void PRESCstReaderCollator_setContentFilter(PRESCstReaderCollator *self,
                                            const PRESCstReaderCollatorContentFilter *contentFilter);

/*
 * Sample indexes. An entry's samples enter together when it is committed, or
 * none of them does; they follow their instance's state changes and leave
 * one by one or with their entry.
 */
void PRESCstReaderCollator_getIndexSampleKey(PRESReaderQueueIndexSampleKey *key,
                                             const PRESCstReaderCollatorSample *sample);
QELBool PRESCstReaderCollator_addEntryToIndexManager(PRESReaderQueueIndexManager *indexManager,
                                                     PRESCstReaderCollatorEntry *entry);
QELBool PRESCstReaderCollator_addSampleToIndexManager(PRESCstReaderCollatorSample *sample,
                                                      PRESReaderQueueIndexManager *indexManager);
void PRESCstReaderCollator_removeEntryFromIndexManager(PRESReaderQueueIndexManager *indexManager,
                                                       PRESCstReaderCollatorEntry *entry);
void PRESCstReaderCollator_removeSampleFromIndexManager(PRESReaderQueueIndexManager *indexManager,
                                                        PRESCstReaderCollatorSample *sample);
void PRESCstReaderCollator_updateIndexManager(PRESCstReaderCollatorInstanceEntry *instance,
                                              PRESCstReaderCollator *self);
void PRESCstReaderCollator_getIndexConditionLists(PRESCstReaderCollator *self, REDAInlineList **triggered,
                                                  REDAInlineList **untriggered);

/* Application acknowledgement of virtual samples. */
PRESReaderQueueVirtualWriterList *PRESCstReaderCollator_getVirtualWriterList(const PRESCstReaderCollator *self);
QELBool PRESCstReaderCollator_acknowledgeVirtualSample(PRESCstReaderCollator *self, QELBool *newlyAcknowledged,
                                                       PRESReaderQueueVirtualWriter *virtualWriter,
                                                       const MIGRtpsGuid *virtualGuid, const REDASequenceNumber *sn,
                                                       const void *responseData, int32_t responseLength);
QELBool PRESCstReaderCollator_acknowledgeVirtualSamples(
    PRESCstReaderCollator *self, PRESReaderQueueVirtualWriter *virtualWriter, const MIGRtpsGuid *virtualGuid,
    const REDASequenceNumber *firstSn, const REDASequenceNumber *lastSn, const REDABuffer *responseData);
void PRESCstReaderCollator_assertAckedRemoteWritersFromVirtualWriter(PRESCstReaderCollator *self,
                                                                     PRESReaderQueueVirtualWriter *virtualWriter,
                                                                     uint32_t count);
QELBool PRESCstReaderCollator_confirmAppAck(PRESCstReaderCollator *self, const MIGRtpsGuid *physicalWriterGuid,
                                            MIGRtpsAppAck *appAckConf, const REDASequenceNumber *releaseSn);
QELBool PRESCstReaderCollator_getAppAckToSend(PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                              MIGRtpsAppAck *appAck);
void PRESCstReaderCollator_finalizeVirtualReaderOdbc(PRESCstReaderCollator *self);

/*
 * Serialized keys carry one leading word: 1 from the pool, 0 from the heap. While the pool buffers are cut below the
 * largest key, a key is sized from its sample's serialized size (never above the largest key).
 */
unsigned char *PRESCstReaderCollator_getSerializedKeyBuffer(PRESCstReaderCollator *self, const void *userSample,
                                                            int32_t *size);
void PRESCstReaderCollator_returnSerializedKeyBuffer(PRESCstReaderCollator *self, unsigned char *buffer);

#endif
