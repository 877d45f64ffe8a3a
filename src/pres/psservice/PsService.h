#ifndef QEL_PRES_PSSERVICE_PSSERVICE_H
#define QEL_PRES_PSSERVICE_PSSERVICE_H

#include <stdint.h>

#include "commend/Commend.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "dds/qos/PsServiceProperty.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/StandardPolicies.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TransportEncapsulation.h"
#include "event/Generator.h"
#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "mig/WriterInfo.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "pres/common/Condition.h"
#include "pres/common/FilterStatus.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/EventThread.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/psservice/PsServiceStatus.h"
#include "pres/psservice/PsWriterQueueStatus.h"
#include "pres/psservice/PsWriterResend.h"
#include "pres/psservice/PsWriterThrottle.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "reda/Database.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "writer_history/EncapsulationInfo.h"
#include "writer_history/PRESWriterHistoryDriver.h"

/*
 * The publish/subscribe service of one presentation participant: the tables
 * of its groups, local and remote endpoints and matches, the pools of their
 * variable-length parts, one cursor registration per nested use of each
 * table, and the six protocol services it makes when enabled. The participant
 * reaches it through the operation table at its head.
 */
struct COMMENDReaderService;
struct PRESTypePlugin;
struct QELOsapiSemaphore;
struct COMMENDWriterService;
struct PRESPsService;
struct COMMENDTransportEncapsulationInfo;
struct QELEventJobDispatcherThread;
struct REDAFastBufferPool;
struct PRESPsReaderQueue;
struct PRESCstReaderCollator;

/* Presentation status codes the service leaves. */
#define PRES_PS_SERVICE_RETCODE_OK 0x20d1000
#define PRES_PS_SERVICE_RETCODE_ERROR 0x20d1001
#define PRES_PS_SERVICE_RETCODE_UNSUPPORTED 0x20d1002
#define PRES_PS_SERVICE_RETCODE_INCONSISTENT 0x20d1005
#define PRES_PS_SERVICE_RETCODE_PRECONDITION_NOT_MET 0x20d1007
#define PRES_PS_SERVICE_RETCODE_TIMEOUT 0x20d100a
#define PRES_PS_SERVICE_RETCODE_ALREADY_DELETED 0x20d100d
#define PRES_PS_SERVICE_RETCODE_CONDITIONS_ATTACHED 0x20d1014

/* The service's group kinds. */
#define PRES_PS_SERVICE_GROUP_KIND_READER 1
#define PRES_PS_SERVICE_GROUP_KIND_WRITER 2

/* The six protocol services, in the order the record keeps them. */
enum PRESPsServiceProtocolIndex {
    PRES_PS_SERVICE_BEW,
    PRES_PS_SERVICE_BER,
    PRES_PS_SERVICE_SRW,
    PRES_PS_SERVICE_SRR,
    PRES_PS_SERVICE_ANONW,
    PRES_PS_SERVICE_ANONR,
    PRES_PS_SERVICE_PROTOCOL_COUNT
};

/* The service's tables, in creation order; each has its own cursor registrations. */
enum PRESPsServiceTableIndex {
    PRES_PS_SERVICE_TABLE_WRITER,
    PRES_PS_SERVICE_TABLE_READER,
    PRES_PS_SERVICE_TABLE_REMOTE_READER,
    PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
    PRES_PS_SERVICE_TABLE_WRITER_MATCHING,
    PRES_PS_SERVICE_TABLE_READER_MATCHING,
    PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING,
    PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING,
    PRES_PS_SERVICE_TABLE_READER_GROUP,
    PRES_PS_SERVICE_TABLE_WRITER_GROUP,
    PRES_PS_SERVICE_TABLE_SEMAPHORE,
    PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER,
    PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER,
    PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY,
    PRES_PS_SERVICE_TABLE_PARTITION,
    PRES_PS_SERVICE_TABLE_COUNT
};
/* Most cursor registrations of one table ("pres psReader" has eleven). */
#define PRES_PS_SERVICE_CURSORS_PER_TABLE_MAX 11

/* The buffer pools, in creation order. */
enum PRESPsServicePoolIndex {
    PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA,
    PRES_PS_SERVICE_POOL_READER_GROUP_GROUP_DATA,
    PRES_PS_SERVICE_POOL_WRITER_USER_DATA,
    PRES_PS_SERVICE_POOL_WRITER_GROUP_PUBLISHER_NAME,
    PRES_PS_SERVICE_POOL_WRITER_PUBLICATION_NAME,
    PRES_PS_SERVICE_POOL_WRITER_PROPERTY,
    PRES_PS_SERVICE_POOL_REMOTE_WRITER_PROPERTY,
    PRES_PS_SERVICE_POOL_WRITER_DATA_TAG,
    PRES_PS_SERVICE_POOL_REMOTE_WRITER_DATA_TAG,
    PRES_PS_SERVICE_POOL_READER_USER_DATA,
    PRES_PS_SERVICE_POOL_READER_GROUP_SUBSCRIBER_NAME,
    PRES_PS_SERVICE_POOL_READER_SUBSCRIPTION_NAME,
    PRES_PS_SERVICE_POOL_READER_PROPERTY,
    PRES_PS_SERVICE_POOL_REMOTE_READER_PROPERTY,
    PRES_PS_SERVICE_POOL_READER_DATA_TAG,
    PRES_PS_SERVICE_POOL_REMOTE_READER_DATA_TAG,
    PRES_PS_SERVICE_POOL_LOCATOR,
    PRES_PS_SERVICE_POOL_LOCATOR_LIST,
    PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY,
    PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY,
    PRES_PS_SERVICE_POOL_REMOTE_WRITER_GROUP_DATA,
    PRES_PS_SERVICE_POOL_REMOTE_WRITER_TOPIC_DATA,
    PRES_PS_SERVICE_POOL_REMOTE_WRITER_USER_DATA,
    PRES_PS_SERVICE_POOL_REMOTE_WRITER_PUBLICATION_NAME,
    PRES_PS_SERVICE_POOL_REMOTE_READER_GROUP_DATA,
    PRES_PS_SERVICE_POOL_REMOTE_READER_TOPIC_DATA,
    PRES_PS_SERVICE_POOL_REMOTE_READER_USER_DATA,
    PRES_PS_SERVICE_POOL_REMOTE_READER_SUBSCRIPTION_NAME,
    PRES_PS_SERVICE_POOL_READ_CONDITION,
    PRES_PS_SERVICE_POOL_QUERY_CONDITION,
    PRES_PS_SERVICE_POOL_WRITER_GROUP_WAIT_FOR,
    PRES_PS_SERVICE_POOL_WRITER_INLINE_QOS,
    PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_POLICY,
    PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_PROPERTY,
    PRES_PS_SERVICE_POOL_LOCATOR_FILTER_MATCH_STATUS,
    PRES_PS_SERVICE_POOL_WRITER_ENDPOINT_GROUP,
    PRES_PS_SERVICE_POOL_READER_ENDPOINT_GROUP,
    PRES_PS_SERVICE_POOL_COUNT
};

/* Number of per-kind automatic object id counters. */
#define PRES_PS_SERVICE_OBJECT_ID_KIND_COUNT 27

/* {function, parameter} pairs the participant factory hands the service. */
struct PRESPsServiceEntityFinalizeHook {
    void (*onFinalize)(void *parameter, void *ddsObject, REDAWorker *worker);
    void *parameter;
};
/* In this order: local readers, local writers, reader groups, writer groups. */
struct PRESPsServiceEntityFinalizeListener {
    PRESPsServiceEntityFinalizeHook localReader;
    PRESPsServiceEntityFinalizeHook localWriter;
    PRESPsServiceEntityFinalizeHook readerGroup;
    PRESPsServiceEntityFinalizeHook writerGroup;
};

/*
 * What the service tells about its non-built-in local endpoints: a writer's destination locators added or removed,
 * matches made or taken apart. Each operation may be null.
 */
struct PRESPsServiceStatusListener {
    void *listenerData;
    void (*onNewWriterLocatorPair)(void *listenerData, const MIGRtpsGuid *writer, const void *locatorPair,
                                   REDAWorker *worker);
    void (*onDeletedWriterLocatorPair)(void *listenerData, const MIGRtpsGuid *writer, const void *locatorPair,
                                       REDAWorker *worker);
    void (*onNewMatchingPair)(void *listenerData, const MIGRtpsGuid *local, const MIGRtpsGuid *remote,
                              REDAWorker *worker);
    void (*onDeletedMatchingPair)(void *listenerData, const MIGRtpsGuid *local, const MIGRtpsGuid *remote,
                                  REDAWorker *worker);
};

/*
 * An event-generator listener record: the handler and the service as its
 * data. The handlers live in the layers above, which install them; a record
 * without one is never posted.
 */
struct PRESPsServiceEventListener {
    QELEventListener listener;
    PRESPsService *service;
    /* Leading event-data bytes that name a pending event: a post with the same ones updates it (0: always new). */
    int32_t keyLength;
};
#define PRES_PS_SERVICE_EVENT_LISTENER_COUNT 32
/* The record that links a newly enabled local endpoint with the known remote ones. */
#define PRES_PS_SERVICE_EVENT_LINK_TO_REMOTE_ENDPOINT 8
/* The records that hand remote endpoints to matching: linked, modified, removed, a whole participant removed. */
#define PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT 9
#define PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT 10
/* The record that has matching redo a local endpoint whose property changed. */
#define PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT 11
#define PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT 12
#define PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS 14
/* The record of the event that calls the data-available listeners of a subscriber's readers. */
#define PRES_PS_SERVICE_EVENT_NOTIFY_PS_READERS 15
/* The record of a keyed reader's retry of committals that waited for resources. */
#define PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT 25
/* The record of the participant-listener notification. */
#define PRES_PS_SERVICE_EVENT_NOTIFY_PARTICIPANT_LISTENER 17
/* The records of the group-listener notifications after a new group listener. */
#define PRES_PS_SERVICE_EVENT_NOTIFY_WRITER_GROUP_LISTENER 18
#define PRES_PS_SERVICE_EVENT_NOTIFY_READER_GROUP_LISTENER 19
/* The records of the endpoint-listener notifications. */
#define PRES_PS_SERVICE_EVENT_NOTIFY_READER_ENDPOINT_LISTENER 20
#define PRES_PS_SERVICE_EVENT_NOTIFY_WRITER_ENDPOINT_LISTENER 21

/*
 * The group entity, one layout for both kinds; the group record's read-write
 * area holds it. State: 0 created, 1 enabled, 3 destroyed.
 */
struct PRESPsGroupEntity {
    PRESGroup head; /* the service, so the participant can route group calls */
    int32_t state;
    uint32_t guidPrefix[3];
    uint32_t objectId;
    PRESParticipant *participant;
    PRESStatusCondition statusCondition;
    void *userArea;
    REDAWeakReference self;
    REDAExclusiveArea *exclusiveArea;
    PRESPsService *service;
    int32_t dataOnReaders; /* written and read atomically: the subscriber's status changes read it from any thread */
    PRESEventThread batchThread;      /* writer groups; cleared until a writer needs it */
    PRESEventThread topicQueryThread; /* writer groups; likewise */
    uint8_t virtualGuid[16];
    void *virtualWriterList;
    /* The DDS layer's object of the group; the finalize hook gets it. */
    void *ddsObject;
    /* Writer groups presenting GROUP access: the sequence number of the group's last write. */
    REDASequenceNumber groupSn;
};

/* The read-write areas of the group tables; the user area follows at its alignment. */
struct PRESPsWriterGroup {
    int32_t endpointCount;
    PRESPsGroupEntity *entity;
    const void *listener;
    uint32_t listenerMask;
    PRESPsWriterGroupProperty property;
    REDAWeakReference partition;
    int32_t coherentSet;
    int32_t protectedWriterCount;
    PRESPsGroupEntity groupEntity;
    /* The writer-info list a GROUP-access writer fills for a virtual heartbeat: every session of the group's writers. */
    MIGRtpsWriterInfoList writerInfoList;
    REDAInlineList writerInfoNodes;
};
struct PRESPsReaderGroup {
    int32_t endpointCount;
    PRESPsGroupEntity *entity;
    const void *listener;
    uint32_t listenerMask;
    PRESPsReaderGroupProperty property;
    REDAWeakReference partition;
    PRESPsGroupEntity groupEntity;
    void *odbcConnectionGroup;
    void *virtualWriterList;
};

/*
 * A local endpoint's entity and the least of the writer and reader records
 * the service's own operations read; the endpoint operations extend them.
 * State: 0 created, 1 enabled, 2 being destroyed, 3 destroyed.
 */
/* An endpoint's standing with the security plug-ins: attribute bits, plug-in attribute bits, its handle. */
struct PRESPsEndpointSecurity {
    uint32_t attributes;
    uint32_t pluginAttributes;
    uint32_t reserved;
    PRESSecurityHandle handle; /* null: not registered */
};
#define PRES_PS_ENDPOINT_SECURITY_PROTECTED 0x1u
#define PRES_PS_ENDPOINT_SECURITY_DISCOVERY_PROTECTED 0x4u
#define PRES_PS_ENDPOINT_SECURITY_SUBMESSAGE_PROTECTED 0x8u
#define PRES_PS_ENDPOINT_SECURITY_PAYLOAD_PROTECTED 0x10u

struct PRESPsEndpointEntity {
    PRESLocalEndpoint head;
    int32_t state;
    MIGRtpsGuid guid;
    PRESStatusCondition statusCondition;
    PRESPsEndpointSecurity security;
    struct PRESPsGroupEntity *group;
    void *ddsObject;
    int32_t dataAvailable;       /* readers: set by the read path */
    REDAWeakReference topic;     /* the participant's local topic */
    REDAWeakReference self;      /* the endpoint's record */
    REDAWeakReference topicType; /* resolved from the topic when the endpoint is enabled */
};
/* The change words of the statuses the changed-status masks report. */
struct PRESPsWriterStatusChanges {
    int32_t offeredDeadlineMissed;
    int32_t livelinessLost;
    int32_t offeredIncompatibleQos;
    int32_t reliableWriterCache[2];
    int32_t publicationMatched[2];
    int32_t serviceRequestAccepted[2];
    int32_t reliableReaderActivity[4];
};
struct PRESPsReaderStatusChanges {
    int32_t sampleRejected;
    int32_t requestedDeadlineMissed;
    int32_t livelinessChanged[2];
    int32_t requestedIncompatibleQos;
    int32_t sampleLost;
    int32_t subscriptionMatched[2];
};
/* What writers and readers share at the head of their records. */
struct PRESPsEndpointHead {
    PRESPsEndpointEntity *entity;
    int32_t reliable;
    const void *listener;
    uint32_t listenerMask;
    const void *groupListener; /* copied from the group */
    uint32_t groupListenerMask;
    PRESSequenceOctet userData;
    char *name;
    char *roleName;
    REDAWeakReference partition; /* the group's partition, one reference held for the endpoint */
    int32_t destructionCount;
    QELNtpTime deadlinePeriod;
    PRESTypePlugin *typePlugin; /* attached with typePluginEndpointData */
    void *typePluginEndpointData;
    int32_t typePluginAttached; /* set by enabling once the plug-in has the endpoint; detached at destruction */
    /* The endpoint flags: bit 0 takes part in matching, bit 1 anonymous (stateless), bit 2 an anonymous reader's own. */
    uint32_t protocolFlags;
    /*
     * The local-assert flag: a matching endpoint with it is also a remote endpoint of its own participant, so that
     * the participant's other endpoints match it; it leaves the remote-endpoint tables when it is destroyed.
     */
    int32_t notifyConfigListener;
    REDAWeakReference typeObject; /* the topic's TypeObject record, taken at creation */
};
/* The writer's history listener context, the word the history hands back: {service, endpoint, a word, listener}. */
struct PRESPsWriterHistoryListenerContext {
    PRESPsService *service;
    PRESLocalEndpoint *endpoint;
    void *word;
    const void *listener;
};
/*
 * What enabling builds for a writer. One channel entry per channel (one without channels) plus one for TopicQueries;
 * a single entry lives inline, more in heap arrays the record owns.
 */
struct PRESPsWriterChannelEntry {
    REDAWeakReference srw; /* reliable writers */
    REDAWeakReference bew; /* every writer that is not anonymous */
    int32_t channelIndex;
    REDASequenceNumber firstAvailableSn;
    REDASequenceNumber lastAvailableSn;
    REDASequenceNumber firstNonReclaimableSn;
    REDASequenceNumber firstUnackedSn;
    /* The session's entry in the virtual heartbeats' writer-info lists. */
    MIGRtpsWriterInfo writerInfo;
    /* What that entry announces of the publisher's numbers when a group-access session holds none of them. */
    MIGRtpsVirtualWriterInfo emptyGroupRange;
    REDAInlineList emptyGroupRangeList;
};
struct PRESPsWriterEnableState {
    int32_t channelEntryCount;
    PRESPsWriterChannelEntry *channelEntries; /* &inlineEntry when one */
    PRESPsWriterChannelEntry inlineEntry;
    REDAWeakReference anonw;
    /* One array handed to the history driver and to every protocol writer. */
    int32_t encapsulationCount;
    QELEncapsulationInfo *encapsulations;
    int32_t transportEncapsulationCount;
    COMMENDTransportEncapsulationInfo *transportEncapsulations;
    int32_t plainCdr;
    int32_t plainCdrIndex;
    QELNtpTime sampleKeepDuration;
    int32_t sampleKeepThreshold;
    REDAFastBufferPool *waitForAcknowledgementPool;
    REDAFastBufferPool *acceptedHandlePool; /* writers that take TopicQueries */
    REDAInlineList matchedTopicQueries;
    REDAFastBufferPool *matchedTopicQueryPool;
    int32_t matchedTopicQueriesInitialized;
    QELEventJobDispatcherThread *asynchronousThread;
    int32_t linkEventDelaySec;
    QELNtpTime enableTime;
    /*
     * The writer-info list of a writer without GROUP access: only its own sessions, so writers of one publisher on
     * exclusive areas of their own never fill one list at once.
     */
    MIGRtpsWriterInfoList writerInfoList;
    REDAInlineList writerInfoNodes;
};
/* What enabling builds for a reader: its queue (keyless readers) or collator (keyed ones) and protocol readers. */
struct PRESPsReaderEnableState {
    PRESPsReaderQueue *queue;
    PRESCstReaderCollator *collator;
    REDAWeakReference anonr;
    REDAWeakReference ber;
    REDAWeakReference srr;
    int32_t isolated; /* kinds 0x3C, 0x3D: a queue only */
    QELNtpTime enableTime;
};

/*
 * What the write path keeps in a writer between writes, and the add outputs of one write: one entry per session,
 * inline for a single session, else heap arrays the record owns (made when the writer is enabled).
 */
struct PRESPsWriterWriteState {
    int32_t loanState; /* 0 unknown, 1 the writer lends samples from a pool, 2 it does not */
    int32_t sessionCount;
    HUVA_WriterHistory_Sample **samples;
    int32_t *sessionIndexes;
    REDASequenceNumber *firstAvailableSns;
    REDASequenceNumber *secondSns;
    REDASequenceNumber *lastSns; /* per session: the highest handed to the protocol writers */
    HUVA_WriterHistory_Sample *inlineSample;
    int32_t inlineSessionIndex;
    REDASequenceNumber inlineFirstAvailableSn;
    REDASequenceNumber inlineSecondSn;
    REDASequenceNumber inlineLastSn;
    REDASequenceNumber highestWrittenSn;
    QELNtpTime lastWriteTime;
    int32_t returnedCount; /* samples the latest flush or historical add returned */
    /* Writer-side filtering: filter records of matched readers exist; the optimizations kept at enabling. */
    int32_t filterPresent;
    int32_t filterOptimizationAllowed;
    int32_t keyOnlyFilterOptimization;
    int32_t filterOptimization;
    int32_t filterEpoch;
    /* The writer's immutable inline QoS, serialized once; handed over with every sample when not empty. */
    REDABuffer immutableInlineQos;
    /* The writer dispatches TopicQueries and some of them are continuous. */
    int32_t continuousTopicQueries;
    /* Whether a TopicQuery publication cycle is posted and not yet run, and when it runs. */
    QELBool topicQueryCyclePosted;
    QELNtpTime topicQueryCycleTime;
    PRESPsWriterAutoThrottleSettings autoThrottle;
    /* The history's view of the writer's channels, when none filters: every channel takes every sample. */
    PRESWriterHistoryDriverChannel *channelFilters;
    /* A directed write's locator list while its samples are handed over; null otherwise. */
    const REDAInlineList *destinationList;
    /*
     * The reliable writer's fragment size while it publishes synchronously, above which a write may be refused
     * before the history takes the sample; -1: no write is refused for its size; 0: not yet asked.
     */
    int32_t synchronousFragmentLimit;
};

struct PRESPsWriter {
    PRESPsEndpointHead head;
    PRESPsWriterStatusChanges changes;
    PRESDurabilityQosPolicy durability;
    PRESFilterStatus filterStatus;
    int32_t maxRemoteReaderFilters; /* writer_resource_limits; -1 unlimited */
    PRESWriterHistoryDriver *historyDriver;
    PRESWriterHistoryDriverListener historyDriverListener;
    /* The "dds.type_consistency" overrides of the writer's properties, and its data representations. */
    int32_t ignoreMemberNamesOverride;
    int32_t ignoreSequenceBoundsOverride;
    PRESDataRepresentationQosPolicy representation;
    PRESPropertyQosPolicy property; /* the writer's own property QoS */
    /* Batching as configured and as in effect (turbo mode may switch it on). */
    PRESBatchQosPolicy batchQos;
    PRESBatchQosPolicy effectiveBatch;
    int32_t maxSamples; /* resource_limits.max_samples */
    int32_t maxBatches; /* writer_resource_limits */
    int32_t maxSendWindow;
    int32_t currentSendWindow;
    int32_t highWatermark; /* of the writer protocol QoS */
    int32_t lowWatermark;
    int32_t heartbeatsPerMaxSamples;
    /*
     * The writer's QoS as last accepted. Its variable-length parts live elsewhere in the area (user data in the
     * head, the property list above, the publication name in the head's name buffers); their members here stay
     * empty, except the encapsulation list, a heap array the area owns.
     */
    PRESPsWriterQos qos;
    QELNtpTime assertPeriod;
    int32_t flowControllerWord;
    PRESPresentationQosPolicy presentation;
    int32_t previousOwnershipStrength[3];
    /* The publisher was inside a coherent set when the writer was made: enabling begins one on its history. */
    int32_t coherentSetAtCreation;
    /*
     * Enabling added the writer to its publisher's protected-writer count: destroying takes back only what was
     * added, and an enable retried after a late failure does not add it twice.
     */
    int32_t countedAsProtected;
    /*
     * The writer's "dds.type_plugin.force_md5_keyhash" property, read once as its history is made: its handles' kind
     * follows from it, and each write asks while a QoS change may replace the property list at the same time.
     */
    QELBool md5KeyHashByProperty;
    /*
     * Set by the thread destroying the writer for as long as it withdraws it: its wait for the last acknowledgements
     * lets go of the writer's areas, and another deletion reaching the writer meanwhile (the walk over its group's
     * endpoints) must leave it to that thread rather than destroy it a second time.
     */
    int32_t withdrawing;
    PRESPsEndpointEntity endpointEntity;
    PRESPsWriterEnableState enabled;
    /* The match statuses; their change words are mirrored in `changes` for the changed-status queries. */
    PRESPsServiceIncompatibleQosStatus offeredIncompatibleQos;
    PRESPsServiceMatchedStatus publicationMatched;
    PRESPsServiceActivityStatus reliableReaderActivity;
    /* The write path's state: loans, add outputs, sequence numbers handed over, filtering, throttling. */
    PRESPsWriterWriteState write;
    /* The writer's communication statuses as its listeners receive them. */
    PRESPsWriterStatuses statuses;
    /* What the history driver hands back with every listener call: {service, writer endpoint, 0, listener}. */
    PRESWriterHistoryDriverListenerContext historyDriverListenerContext;
    /* Threads waiting for acknowledgements (PRESPsWriterAckWaiter), in arrival order. */
    REDAInlineList acknowledgementWaiters;
    /* Non-zero while positive acknowledgements are disabled for the writer's readers. */
    int32_t keepDurationMode;
    /* The history's sample keep duration as last scaled. */
    QELNtpTime currentSampleKeepDuration;
    /* What the history's listener hands back (driver listener data). */
    PRESPsWriterHistoryListenerContext historyListenerContext;
    /*
     * The worker whose thread is inside the history's callbacks to the application (how deep), null when none: the
     * history is in the middle of one of its own operations until they return, and takes no change from that thread.
     * Other threads compare the worker without the writer's area (a batch write takes none).
     */
    REDAWorker *historyCallbackWorker;
    int32_t historyCallbackDepth;
    PRESPsWriterAutoThrottle autoThrottle;    /* settings read at enabling, the spin's state */
    PRESPsWriterQueueStatus queueStatus;      /* reliable writers: unacknowledged count, watermarks, cache status */
    PRESPsWriterResendState resend;           /* the pending resend of the latest sample */
    REDAFastBufferPool *activeTopicQueryPool; /* writers with TopicQuery dispatch */
    REDAInlineList activeTopicQueries;
    REDAFastBufferPool *cookiePool; /* writer_resource_limits' cookie size above 0 */
    /* Writer-side filtering: usable filter indexes, indexes handed out, the growth step of an unlimited writer. */
    uint32_t filterCapacity;
    int32_t filtersInUse;
    int32_t filterCapacityStep;
    /* Set by enabling: filtering on the writer side, key-only and full filter optimization. */
    int32_t writerSideFiltering;
    int32_t keyOnlyFilterOptimization;
    int32_t filterOptimization;
    int32_t keyOnlyFilteredReaderCount;
    REDAInlineList unfilteredUnicastMatches; /* matches' writer list nodes */
    int32_t filterEpoch;                     /* an instance's cached filter results are current at this epoch */
    int32_t delegateReliability;             /* "dds.data_writer.reliability.delegate_reliability" */
    int32_t deadlineReschedule;              /* set by enabling and by a deadline change; matching reschedules once */
    QELNtpTime livelinessCheckTime;          /* when the liveliness checks last started a lease over */
    uint32_t deadlineEpoch;                  /* a deadline event posted at another epoch is stale */
};
/*
 * What a reader's conditions are compared against: {the states present in its queues, the union of its conditions'
 * masks, the part of the present states last reported to the conditions}.
 */
struct PRESPsReaderStateTriple {
    uint32_t current;
    uint32_t conditions;
    uint32_t reported;
};
#define PRES_PS_READER_QUERY_INDEX_COUNT 32
/* The query behind the query conditions of one query index; the last condition of the index releases it. */
struct PRESPsReaderQuerySlot {
    int32_t referenceCount;
    void (*finalize)(void *parameter1, void *parameter2);
    void *finalizeParameters[2];
    char *strings[2];    /* heap strings, freed with the slot */
    void *alignedBuffer; /* an aligned heap buffer, freed with the slot */
};
/* A TopicQuery's queue of the reader, of the reader's own queue kind. */
struct PRESPsReaderTopicQueryQueue {
    REDAInlineListNode node;     /* on the reader's topicQueryQueues, in creation order */
    REDAInlineListNode loanNode; /* on the reader's topicQueryLoanQueues */
    PRESPsReaderQueue *queue;    /* keyless readers */
    PRESCstReaderCollator *collator;
    MIGRtpsGuid topicQueryGuid;
    QELBool deleted; /* the TopicQuery went while samples were on loan: the queue goes with the last loan */
};

struct PRESPsReader {
    PRESPsEndpointHead head;
    PRESPsReaderStatusChanges changes;
    const void *contentFilterPolicy; /* set once the reader belongs to a content-filtered topic */
    int64_t propertyChangeEpoch;     /* advanced by every accepted property change */
    int32_t readConditionCount;
    int32_t queryConditionCount;
    int32_t topicQueryCount;
    /*
     * What every new sample's notification and every take visit, kept on the record's first lines: the rest of the
     * record is far apart (the QoS, 32 query slots) and mostly cold between samples.
     */
    QELBool hasIndexConditions;      /* the queue's index manager carries conditions */
    uint32_t readConditionStateMask; /* the states present now, as the read conditions compare them */
    /* The read conditions (PRESPsReadCondition) and their state triple. */
    REDAInlineList readConditions;
    PRESPsReaderStateTriple readState;
    QELOsapiSemaphore *wakeUpSemaphore; /* given when the reader goes, so a waiting take returns */
    /* The reader's QoS as last accepted; variable-length members as for writers. */
    PRESPsReaderQos qos;
    PRESPresentationQosPolicy presentation;
    void *odbcConnectionGroup; /* the subscriber's, shared connections for durable reader state */
    PRESPsEndpointEntity endpointEntity;
    PRESPsReaderEnableState enabled;
    /* The match statuses; their change words are mirrored in `changes` for the changed-status queries. */
    PRESPsServiceIncompatibleQosStatus requestedIncompatibleQos;
    PRESPsServiceMatchedStatus subscriptionMatched;
    PRESPsServiceActivityStatus livelinessChanged;
    /* The query conditions, and one state triple and query slot per query index. */
    REDAInlineList queryConditions;
    PRESPsReaderStateTriple queryStates[PRES_PS_READER_QUERY_INDEX_COUNT];
    PRESPsReaderQuerySlot querySlots[PRES_PS_READER_QUERY_INDEX_COUNT];
    uint32_t querySlotMask; /* the slots in use */
    int32_t querySlotCount;
    /* The TopicQuery queues (topicQueryCount of them), and the same entries as loans keep them. */
    REDAInlineList topicQueryQueues;
    REDAInlineList topicQueryLoanQueues;
    int32_t pendingHistoricalCount;             /* matches whose historical data has not all arrived */
    QELOsapiSemaphore *historicalDataSemaphore; /* given each time the pending count reaches 0; may be null */
    uint32_t queryConditionStateMasks[32];      /* the same per query index */
    REDAInlineListNode changedReaderNode;       /* while a notification has marked conditions of the reader */
    /* The reader's communication statuses as its listeners receive them. */
    PRESPsReaderStatuses statuses;
    int32_t delegateReliability;   /* "dds.data_reader.reliability.delegate_reliability" */
    int32_t takeSnapshot;          /* "dds.data_reader.take_snapshot" */
    int32_t historicalWaitCount;   /* matches still owing historical data */
    int32_t rrwRecordCount;        /* reader-side match records */
    int32_t deadlineReschedule;    /* set by enabling and by a deadline change; matching reschedules once */
    int32_t remoteOffersXcdr2Only; /* type consistency: the writer being matched offers XCDR2 only */
    REDAInlineList topicQueries;   /* the reader's TopicQueries (PRESTopicQuery), in creation order */
    uint32_t deadlineEpoch;        /* a deadline event posted at another epoch is stale */
};

/* An allocation setting kept from the property: {initial, maximal, increment, hash buckets}. */
struct PRESPsServiceAllocation {
    int32_t initial;
    int32_t maximal;
    int32_t increment;
    int32_t hashBuckets;
};

/*
 * The message generator's protection hook for this service: outgoing submessages of protected local writers and
 * readers, and whole messages, go through the participant's security plug-ins.
 */
struct PRESPsServiceSecurityEncoder {
    MIGMessageEncoder base;
    PRESPsService *service;
};
/* The decode listener the service gives the interpreter: protected input from the service's peers. */
struct PRESPsServiceSecurityDecoder {
    MIGSecurityInterceptor base;
    PRESPsService *service;
};

struct PRESPsService {
    PRESService table; /* first: a service pointer is its operation table */
    PRESParticipant *participant;
    REDADatabase *database;
    REDAExclusiveArea *tableEA;
    REDAExclusiveArea *remoteEndpointEA;
    REDAExclusiveArea *blockingEA;
    REDAWorkerFactory *workerFactory;
    QELClock *internalClock;
    COMMENDFacade *facade;
    int32_t enabled;

    PRESPsServiceAllocation localWriters;
    PRESPsServiceAllocation localReaders;
    PRESPsServiceAllocation remoteWriters;
    PRESPsServiceAllocation remoteReaders;
    PRESPsServiceAllocation matchingReaderWriterPairs;
    PRESPsServiceAllocation matchingWriterReaderPairs;
    PRESPsServiceAllocation localPublishers;
    PRESPsServiceAllocation localSubscribers;
    PRESPsServiceAllocation remoteTopicQueries;
    PRESAllocationSettings readConditions;
    PRESAllocationSettings queryConditions;

    int32_t maxGatherDestinations;
    int32_t contentFilterPropertyMaxLength;
    int32_t writerPropertyListMaxLength;
    int32_t writerPropertyStringMaxLength;
    int32_t writerDataTagListMaxLength;
    int32_t writerDataTagStringMaxLength;
    int32_t readerPropertyListMaxLength;
    int32_t readerPropertyStringMaxLength;
    int32_t readerDataTagListMaxLength;
    int32_t readerDataTagStringMaxLength;
    int32_t channelSeqMaxLength;
    int32_t channelFilterExpressionMaxLength;

    REDAFastBufferPool *pools[PRES_PS_SERVICE_POOL_COUNT];
    int32_t writerGroupCount;
    int32_t readerGroupCount;
    int32_t localWriterCount; /* user endpoints only, as the groups */
    int32_t localReaderCount;

    PRESUserObjectSettings publisherUserObject;
    PRESUserObjectSettings dataWriterUserObject;
    PRESUserObjectSettings subscriberUserObject;
    PRESUserObjectSettings dataReaderUserObject;
    PRESUserObjectSettings readConditionUserObject;
    PRESUserObjectSettings queryConditionUserObject;
    PRESUserObjectSettings indexConditionUserObject;

    COMMENDWriterService *bew;
    COMMENDReaderService *ber;
    COMMENDWriterService *srw;
    COMMENDReaderService *srr;
    COMMENDWriterService *anonw;
    COMMENDReaderService *anonr;

    REDACursorPerWorker *cursors[PRES_PS_SERVICE_TABLE_COUNT][PRES_PS_SERVICE_CURSORS_PER_TABLE_MAX];
    REDAObjectPerWorker *semaphorePerWorker;

    uint32_t initialAutoObjectId;
    uint32_t nextObjectId[PRES_PS_SERVICE_OBJECT_ID_KIND_COUNT];
    int32_t objectIdWrapped[PRES_PS_SERVICE_OBJECT_ID_KIND_COUNT];

    QELNtpTime minLeaseDurations[6];
    QELNtpTime livelinessLossDetectionPeriod;
    QELNtpTime matchingInfinity;
    uint32_t changeEpochs[3];

    const void *localEndpointConfigListener;
    const void *remoteEndpointConfigListener;
    const void *serviceListener;
    uint32_t serviceListenerMask;
    const void *builtinChannelListener;

    PRESPsServiceEventListener eventListeners[PRES_PS_SERVICE_EVENT_LISTENER_COUNT];

    int32_t partitionCumulativeCharacters;
    int32_t defaultPartitionMatchesAll;
    int32_t patternsExcludeDefaultPartition;
    const void *topicQueryAnnouncementHook;
    const PRESPsServiceEntityFinalizeListener *entityFinalizeListener;
    void *hookParameter;

    PRESPsServiceStatusListener statusListener;
    PRESPsWriterHistoryPluginList writerHistoryPlugins;
    int32_t writerHistoryPluginsInitialized;

    int32_t maxEndpointGroups;
    int32_t maxEndpointGroupCumulativeCharacters;
    uint64_t spinsPerMicrosecond;
    PRESPsServiceSecurityEncoder securityEncoder;
    /* What payload-protected writers encode and readers decode with: the participant's suite; unused without it. */
    PRESWriterHistoryDriverSecurityParticipant payloadSecurity;
    /* The records the protocol services call back through; the read and write paths fill the operations. */
    COMMENDReaderSampleListener readerSampleListener;
    COMMENDReaderSampleListener anonReaderSampleListener;
    COMMENDReaderActivityListener readerActivityListener;
    COMMENDWriterSampleListener writerSampleListener;
    COMMENDWriterActivityListener writerActivityListener;
    COMMENDWriterStatusListener writerStatusListener;
    /* Remote user endpoints recorded, counted against remoteWriters.maximal and remoteReaders.maximal. */
    int32_t remoteWriterCount;
    int32_t remoteReaderCount;
    /* Called with a removed read or query condition's user object; may be null. */
    void (*onConditionRemoved)(void *userObject);
    /* Views of history samples lent to the protocol writers (PRESPsWriterSampleView). */
    REDAFastBufferPool *sampleViewPool;
    /* User matches counted against the pair tables' maxima: writer side, reader side. */
    int32_t writerMatchCount;
    int32_t readerMatchCount;
    /* The DDS layer's hook told of a TopicQuery that goes (a PRESPsServiceTopicQueryHook); may be null. */
    const void *topicQueryDeleteHook;
    /* Installed in the interpreter when the participant has security. */
    PRESPsServiceSecurityDecoder securityDecoder;
};

/*
 * The interpreter's decode listener (the service's securityDecoder): kind 0 decodes one submessage with both
 * matching tables locked, any other kind a whole message without them. 1 when decoded; else the input is dropped.
 */
QELBool PRESPsService_forwardDecode(MIGSecurityInterceptor *listener, REDABuffer *decoded, const REDABuffer *encoded,
                                    int32_t kind, const MIGRtpsGuidPrefix *sourcePrefix, REDAWorker *worker);

/* Creation and life cycle. */
PRESPsService *PRESPsService_new(const PRESPsServiceProperty *property, REDAWorker *worker);
/* Lends the participant's channels what they do with their endpoints; every new service registers it. */
void PRESPsService_registerParticipantEndpointServices(void);
QELBool PRESPsService_enable(PRESPsService *self, int32_t *status, REDAWorker *worker);
QELBool PRESPsService_enableAllGroups(PRESPsService *self, int32_t *status, REDAWorker *worker);
QELBool PRESPsService_destroyAllEntities(PRESPsService *self, int32_t *status, REDAWorker *worker);
QELBool PRESPsService_shutdown(PRESPsService *self, int32_t *status, REDAWorker *worker);
void PRESPsService_delete(PRESPsService *self, REDAWorker *worker);

/* Record finalizers the tables call; parameter is the service. */
void PRESPsService_writerTableRecordFinalize(void *service, void *key, void *readOnlyArea, void *readWriteArea,
                                             REDAWorker *worker);
void PRESPsService_readerTableRecordFinalize(void *service, void *key, void *readOnlyArea, void *readWriteArea,
                                             REDAWorker *worker);
void PRESPsService_writerGroupTableRecordFinalize(void *service, void *key, void *readOnlyArea, void *readWriteArea,
                                                  REDAWorker *worker);
void PRESPsService_readerGroupTableRecordFinalize(void *service, void *key, void *readOnlyArea, void *readWriteArea,
                                                  REDAWorker *worker);

/* Whether the application still holds samples the reader lent: such a reader cannot be destroyed. */
QELBool PRESPsReader_hasOutstandingLoansI(const PRESPsReader *reader);

/*
 * Takes a local reader (kind 1) or writer (kind 2) out of the service: the cursor is positioned on its record, the
 * group's record area is open. Every refusal comes before anything changes; any other kind succeeds at once.
 */
QELBool PRESPsService_destroyLocalEndpointWithCursor(PRESPsService *self, int32_t *failReason, int32_t kind,
                                                     void *groupArea, REDACursor *cursor, REDAWorker *worker);
/*
 * How the writer's types are matched with a remote reader's, six flags: ignore member names, ignore enum literal
 * names, ignore sequence bounds, ignore string bounds (each pair 2 when the writer's own override holds it),
 * prevent widening, XCDR2 only.
 */
void PRESPsService_getRemoteReaderTypeConsistency(const PRESPsWriter *writer, int32_t options[6],
                                                  const PRESTypeConsistencyEnforcementQosPolicy *remote);
/*
 * The same six flags for a local reader matched with a remote writer: the reader's own type-consistency settings
 * (its property overrides already folded in), and XCDR2 only when the writer being matched offers XCDR2 alone.
 */
void PRESPsService_getLocalReaderTypeConsistency(const PRESPsReader *reader, int32_t options[6]);
/* The writer's remote-reader filter limit; a database history (class 2) has only none or unlimited (-1). */
int32_t PRESPsWriter_getMaxRemoteReaderFilters(const PRESPsWriter *writer, const HUVA_WriterHistory_Plugin *plugin);
/*
 * Turbo mode: the effective batch settings start as the configured ones; a user writer without batching whose
 * "dds.data_writer.enable_turbo_mode" is true batches adaptively with the turbo properties' settings.
 */
void PRESPsService_applyTurboMode(PRESPsWriter *writer, PRESWriterHistoryDriverProperty *property);
/*
 * The queue watermarks and samples per heartbeat scaled to the writer's current send window; each output may be
 * null (the watermarks are computed only when both are given).
 */
void PRESPsService_computeEffectiveQueueWatermarks(const PRESPsWriter *writer, int32_t *high, int32_t *low,
                                                   int32_t *samplesPerHeartbeat);
/*
 * The serialized-buffer settings of each of the writer's encapsulations from its own properties
 * "dds.data_writer.history.memory_manager.fast_pool.buffer_get_mode", "...buffer_return_mode" and "...zero_copy":
 * one word for all ("LAZY", "IMMEDIATE", 0 or 1) or (encapsulation, value) pairs. 0 on an unknown or unused
 * encapsulation; an unknown mode is skipped with a warning.
 */
QELBool PRESPsService_getEncapsulationInfoFromProperties(PRESPsService *self, QELEncapsulationInfo *infos,
                                                         int32_t count, const PRESPsWriter *writer);
/* The largest serialized sample over every encapsulation the settings list, header included; 0 without settings. */
uint32_t PRESPsService_getSerializedSampleMaxSize(int32_t settingCount,
                                                  const PRESTransportEncapsulationProperty *settings,
                                                  const PRESTypePlugin *typePlugin, void *endpointData);
/*
 * Whether protocol endpoints ignore the loopback interface, per IP family: only with shared memory installed, and
 * then for each UDP transport installed whose own setting is automatic (-1). Both 0 otherwise.
 */
void PRESPsService_getLoopbackIgnoreFlags(PRESPsService *self, REDAWorker *worker, int32_t *ipv4, int32_t *ipv6);
/* The flow controller's job-dispatcher token bucket; null for no flow controller. */
QELEventJobDispatcherTokenBucket *PRESFlowController_getTokenBucket(const PRESFlowController *controller);
/* A list node of a matched pair: the list's node words, then the pair's word. */
struct PRESPsServiceMatchNode {
    REDAInlineListNode node;
    void *word;
};
/*
 * Takes every node off its list (a list's iteration cursor, its last word, moves past a node that goes) and clears
 * it; frees the array when it holds more than two nodes, since one or two live inside their owner.
 */
void PRESPsService_releaseNodeArray(PRESPsServiceMatchNode *nodes, int32_t count);
/*
 * A reader's queue, or a TopicQuery's queue of the reader when topicQueryGuid is given and not all zero (the
 * subscriber is then not used): a PRESPsReaderQueue for the keyless kinds 0x03, 0x04 and 0x3C, else a
 * PRESCstReaderCollator; null on failure. requestDepth (may be null) receives the persistence request depth.
 * A subscriber that presents GROUP access or higher and has no shared virtual-writer list takes the new queue's.
 */
void *PRESPsService_createReaderQueue(PRESPsService *self, int32_t *requestDepth, const MIGRtpsGuid *topicQueryGuid,
                                      PRESPsReaderGroup *subscriber, int32_t unused, PRESPsReader *reader,
                                      const char *topicName, const char *typeName, REDAWorker *worker);
/* Non-zero when the writer is protected for reading and not volatile: its publisher then keeps its partition. */
QELBool PRESPsWriter_countsAsProtectedInGroup(const PRESPsWriter *writer);

/*
 * A reader's property-change epoch. A writer has none: success without an epoch, 0x20d1002; another kind fails
 * with 0x20d1002; a destroyed reader fails with 0x20d100d.
 */
QELBool PRESPsService_getLocalEndpointPropertyChangeEpoch(PRESPsService *self, int32_t *failReason, int64_t *epoch,
                                                          PRESLocalEndpoint *endpoint, REDAWorker *worker);

/* The periodic clean-up: prunes every enabled writer and reader through the installed operations. */
void PRESPsService_cleanup(PRESService *self, REDAWorker *worker);
/*
 * The protection hook's encode (a PRESPsServiceSecurityEncoder): the writer, reader or message transform of the
 * participant's security plug-ins by the low six bits of objectId; whole messages use the participant's own handle.
 */
QELBool PRESPsService_dispatchSecurityOperation(MIGMessageEncoder *self, REDABuffer *out, const REDABuffer *in,
                                                int32_t inCount, uint32_t objectId, MIGInterceptorHandle handle,
                                                const REDAInlineList *receivers, REDAWorker *worker);
/* Sets the four words to {0, 0, value, 0}; 1. */
int32_t PRESPsService_initializeIdentifier(uint32_t *record, uint32_t value);

/*
 * Slots the endpoint, discovery and matching layers build. Until each lands it logs "!precondition\n" and
 * fails, so a participant forwarding to this service finds a defined answer.
 */
PRESLocalEndpoint *PRESPsService_createLocalEndpoint(PRESService *self, int32_t *status, int32_t kind, PRESGroup *group,
                                                     const void *topicProperty, void *typePlugin, const void *arguments,
                                                     REDAWorker *worker);
QELBool PRESPsService_destroyLocalEndpoint(PRESService *self, int32_t *status, PRESGroup *group,
                                           PRESLocalEndpoint *endpoint, REDAWorker *worker);
QELBool PRESPsService_assertRemoteEndpointAndPostLinkEvent(PRESService *self, int32_t *status, const void *data,
                                                           const void *property, REDAWorker *worker);
QELBool PRESPsService_removeRemoteEndpoint(PRESService *self, int32_t *status, const MIGRtpsGuid *guid,
                                           REDAWorker *worker);
QELBool PRESPsService_removeMatchingRemoteEndpoints(PRESService *self, const MIGRtpsGuid *pattern, int32_t flag,
                                                    REDAWorker *worker);
QELBool PRESPsService_dispatchBuiltinChannelSample(PRESService *self, int32_t *status, const char *topicName,
                                                   int32_t serviceId, int32_t flag, const void *sample,
                                                   const void *sampleInfo, REDAWorker *worker);
QELBool PRESPsService_finalizeFilteredRemoteReader(PRESService *self, const REDAWeakReference *filterType,
                                                   REDAWorker *worker);
QELBool PRESPsService_removeFilteredTypeWriterRecord(PRESService *self, const REDAWeakReference *filterName,
                                                     REDAWorker *worker);
/* Every remote endpoint of the topic, writers then readers; removedCount (may be null) gets how many went. */
QELBool PRESPsService_removeRemoteEndpointsByTopic(PRESService *self, int32_t *status, int32_t *removedCount,
                                                   const char *topicName, REDAWorker *worker);
QELBool PRESPsService_notifyOfContentFilterPolicyChange(PRESService *self, void *reader, int32_t added,
                                                        const PRESContentFilterPolicy *policy,
                                                        const PRESContentFilterProperty *property, REDAWorker *worker);
QELBool PRESPsService_notifyOfTopicDataChangeWithStrings(PRESPsService *self, const REDAWeakReference *topic,
                                                         const PRESSequenceOctet *topicData, const char *topicName,
                                                         const char *typeName, REDAWorker *worker);
QELBool PRESPsService_enableLocalEndpoint(PRESService *self, int32_t *status, PRESLocalEndpoint *endpoint,
                                          REDAWorker *worker);
QELBool PRESPsService_setLocalEndpointProperty(PRESService *self, int32_t *status, PRESLocalEndpoint *endpoint,
                                               const void *property, REDAWorker *worker);
QELBool PRESPsService_getLocalEndpointProperty(PRESService *self, void *property, PRESLocalEndpoint *endpoint,
                                               REDAWorker *worker);
QELBool PRESPsService_setLocalEndpointListener(PRESService *self, int32_t *status, PRESLocalEndpoint *endpoint,
                                               const void *listener, uint32_t mask, REDAWorker *worker);
const void *PRESPsService_getLocalEndpointListener(PRESService *self, PRESLocalEndpoint *endpoint, REDAWorker *worker);
QELBool PRESPsService_setGroupProperty(PRESService *self, int32_t *status, PRESGroup *group, const void *property,
                                       REDAWorker *worker);
QELBool PRESPsService_getGroupProperty(PRESService *self, void *property, PRESGroup *group, REDAWorker *worker);
QELBool PRESPsService_setGroupListener(PRESService *self, int32_t *status, PRESGroup *group, const void *listener,
                                       uint32_t mask, REDAWorker *worker);
const void *PRESPsService_getGroupListener(PRESService *self, PRESGroup *group, REDAWorker *worker);

/* Queries, iterators and listeners. */
QELBool PRESPsService_acceptWithoutAction(PRESService *self, int32_t *status, const MIGRtpsGuid *guid,
                                          REDAWorker *worker);
/* Announces a topic's new topic data through the endpoints of that topic; false when the names cannot be had. */
QELBool PRESPsService_notifyOfTopicDataChange(PRESService *self, const REDAWeakReference *topic,
                                              const PRESSequenceOctet *topicData, REDAWorker *worker);
QELBool PRESPsService_setLocalEndpointConfigListener(PRESService *self, const void *listener, REDAWorker *worker);
const void *PRESPsService_getLocalEndpointConfigListener(PRESService *self);
QELBool PRESPsService_setRemoteEndpointConfigListener(PRESService *self, const void *listener, REDAWorker *worker);
const void *PRESPsService_getRemoteEndpointConfigListener(PRESService *self);
const void *PRESPsService_getBuiltinChannelListener(PRESService *self);
PRESPsServiceBuiltinChannelForwarder *PRESPsService_getBuiltinChannelForwarder(PRESService *self, REDAWorker *worker);
QELBool PRESPsService_visitLocalEndpoints(PRESService *self, PRESServiceLocalEndpointVisitor visit, void *context,
                                          REDAWorker *worker);
QELBool PRESPsService_setServiceListener(PRESService *self, const void *listener, uint32_t mask);
const void *PRESPsService_getServiceListener(PRESService *self);
int32_t PRESPsService_getGroupCount(PRESPsService *self, int32_t groupKind);
QELBool PRESPsService_lockGroups(PRESPsService *self, int32_t *status, int32_t groupKind, REDAWorker *worker);
QELBool PRESPsService_unlockGroups(PRESPsService *self, int32_t *status, int32_t groupKind, REDAWorker *worker);
REDACursor *PRESPsService_getIterator(PRESPsService *self, int32_t *status, int32_t groupKind, REDAWorker *worker);
PRESPsGroupEntity *PRESPsService_getNextGroup(PRESPsService *self, int32_t *status, REDACursor *cursor,
                                              int32_t entityKind, REDAWorker *worker);
REDACursor *PRESPsService_getLocalReaderIterator(PRESPsService *self, int32_t *status, REDAWorker *worker);
REDACursor *PRESPsService_getLocalWriterIterator(PRESPsService *self, int32_t *status, REDAWorker *worker);
PRESPsEndpointEntity *PRESPsService_getNextLocalReader(PRESPsService *self, int32_t *status, int32_t *anonymous,
                                                       int32_t *reliable, REDACursor *cursor);
PRESPsEndpointEntity *PRESPsService_getNextLocalWriter(PRESPsService *self, int32_t *status, int32_t *anonymous,
                                                       int32_t *reliable, REDACursor *cursor);
void PRESPsService_getProperty(const PRESPsService *self, PRESPsServiceProperty *property);
void PRESPsService_setStatusListener(PRESPsService *self, const PRESPsServiceStatusListener *listener,
                                     REDAWorker *worker);
PRESPsService *PRESPsService_setSpinsPerMicrosecond(PRESPsService *self, uint32_t low, uint32_t high);
QELBool PRESPsService_hasListenerForStatus(const PRESPsEndpointHead *endpoint, uint32_t statusBit,
                                           const PRESPsService *self);
uint32_t PRESPsService_getWriterChangedStatusMask(const PRESPsWriter *writer);
uint32_t PRESPsService_getReaderChangedStatusMask(const PRESPsReader *reader);
/* Delivers every pending status of the reader whose bit is in the mask, by the service's delivery rule; 1. */
QELBool PRESPsService_onNotifyPsReader(REDAWorker *worker, PRESPsReader *reader, PRESPsService *service, uint32_t mask);
/*
 * What follows a change of reader queues: each queue's notification record in the list (PRESReaderQueueNotification)
 * reaches its reader's conditions and statuses; the list is left empty. Always 1.
 */
QELBool PRESPsService_notifyReaderQueueChanges(PRESPsService *service, REDAInlineList *list,
                                               const QELNtpTime *receptionTime, const QELNtpTime *timestamp,
                                               QELBool deliverRejected, QELBool directCommit, REDAWorker *worker);

/* A reader's TopicQuery queue entry: the first whose TopicQuery GUID equals guid; its queue, keyless or keyed. */
struct PRESPsReaderTopicQueryQueue;
PRESPsReaderTopicQueryQueue *PRESPsReader_findTopicQueryQueue(PRESPsReader *reader, const MIGRtpsGuid *guid);
void *PRESPsReader_getTopicQueryReaderQueue(PRESPsReaderTopicQueryQueue *entry);
/* Delivers every pending status of the reader whose bit is in mask by the status delivery rule; 1. */
QELBool PRESPsService_onNotifyPsReader(REDAWorker *worker, PRESPsReader *reader, PRESPsService *service, uint32_t mask);
/* The subscription-matched and liveliness-changed statuses of a reader for one transition of a remote writer. */
void PRESPsService_updateSubscriptionMatchedStatus(PRESPsService *self, PRESPsReader *reader,
                                                   const MIGRtpsGuid *remoteWriterGuid, int32_t transition,
                                                   REDAWorker *worker);
/* The name of a match transition for log lines; null for an unknown one. */
const char *PRESPsService_getMatchStateName(int32_t transition);

#endif
