#ifndef QEL_PRES_PSSERVICE_PSSERVICESTATUS_H
#define QEL_PRES_PSSERVICE_PSSERVICESTATUS_H

#include <stdint.h>

#include "pres/participant/Participant.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "reda/SequenceNumber.h"

struct REDAWorker;
struct QELNetioLocator;

/*
 * The communication statuses of a local writer or reader, as records of 32-bit fields: the raising code counts
 * totals and changes, the delivery hands a copy to the listener and clears the changes. Handles are a key hash,
 * its length and a validity word.
 */
typedef PRESReaderQueueSampleInfoHandle PRESPsInstanceHandle;

/* Status bits, shared by listener masks, event masks and status conditions. */
#define PRES_PS_STATUS_SAMPLE_LOST 0x2u
#define PRES_PS_STATUS_DATA_ON_READERS 0x4u
#define PRES_PS_STATUS_SAMPLE_REJECTED 0x8u
#define PRES_PS_STATUS_LIVELINESS_CHANGED 0x10u
#define PRES_PS_STATUS_REQUESTED_DEADLINE_MISSED 0x20u
#define PRES_PS_STATUS_REQUESTED_INCOMPATIBLE_QOS 0x40u
#define PRES_PS_STATUS_DATA_AVAILABLE 0x80u
#define PRES_PS_STATUS_LIVELINESS_LOST 0x100u
#define PRES_PS_STATUS_OFFERED_DEADLINE_MISSED 0x200u
#define PRES_PS_STATUS_OFFERED_INCOMPATIBLE_QOS 0x400u
#define PRES_PS_STATUS_RELIABLE_READER_ACTIVITY_CHANGED 0x800u
#define PRES_PS_STATUS_REMOTE_WRITER_ACTIVE 0x1000u
#define PRES_PS_STATUS_PUBLICATION_MATCHED 0x2000u
#define PRES_PS_STATUS_SUBSCRIPTION_MATCHED 0x4000u
#define PRES_PS_STATUS_RELIABLE_WRITER_CACHE_CHANGED 0x8000u
#define PRES_PS_STATUS_DESTINATION_UNREACHABLE 0x10000u
#define PRES_PS_STATUS_SAMPLE_REMOVED 0x20000u
#define PRES_PS_STATUS_INSTANCE_REPLACED 0x40000u
#define PRES_PS_STATUS_APPLICATION_ACKNOWLEDGMENT 0x80000u
#define PRES_PS_STATUS_SERVICE_REQUEST_ACCEPTED 0x100000u

struct PRESPsDeadlineMissedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    PRESPsInstanceHandle lastInstanceHandle;
};

#define PRES_PS_INCOMPATIBLE_QOS_POLICY_COUNT 9
struct PRESPsQosPolicyCount {
    int32_t policyId;
    int32_t count;
};
struct PRESPsIncompatibleQosStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastPolicyId;
    PRESPsQosPolicyCount policies[PRES_PS_INCOMPATIBLE_QOS_POLICY_COUNT];
};

struct PRESPsLivelinessLostStatus {
    int32_t totalCount;
    int32_t totalCountChange;
};

/* Reliable reader activity (writers) and liveliness changed (readers). */
struct PRESPsActivityStatus {
    int32_t activeCount;
    int32_t inactiveCount;
    int32_t activeCountChange;
    int32_t inactiveCountChange;
    int32_t becameActiveChange;
    int32_t becameInactiveChange;
    PRESPsInstanceHandle lastInstanceHandle;
};

/* Publication and subscription matched. */
struct PRESPsMatchedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t currentCount;
    int32_t currentCountPeak;
    int32_t currentCountChange;
    PRESPsInstanceHandle lastInstanceHandle;
};

/* One cache event of a reliable writer: a word, its total count and that count's change. */
struct PRESPsCacheEventCount {
    int32_t word;
    int32_t totalCount;
    int32_t totalCountChange;
};
#define PRES_PS_CACHE_EVENT_EMPTY 0
#define PRES_PS_CACHE_EVENT_FULL 1
#define PRES_PS_CACHE_EVENT_LOW_WATERMARK 2
#define PRES_PS_CACHE_EVENT_HIGH_WATERMARK 3
struct PRESPsReliableWriterCacheChangedStatus {
    int32_t lastEvent;
    PRESPsCacheEventCount events[4]; /* empty, full, low watermark, high watermark */
    int32_t unacknowledgedSampleCount;
    int32_t unacknowledgedSampleCountPeak;
};

struct PRESPsServiceRequestAcceptedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t currentCount;
    int32_t currentCountChange;
    PRESPsInstanceHandle lastInstanceHandle;
    int32_t word;
};

struct PRESPsSampleRejectedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastReason;
    PRESPsInstanceHandle lastInstanceHandle;
};

struct PRESPsSampleLostStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastReason;
};

/* A local writer's statuses, kept in its read-write area. */
struct PRESPsWriterStatuses {
    PRESPsDeadlineMissedStatus offeredDeadlineMissed;
    PRESPsIncompatibleQosStatus offeredIncompatibleQos;
    PRESPsLivelinessLostStatus livelinessLost;
    PRESPsActivityStatus reliableReaderActivityChanged;
    PRESPsMatchedStatus publicationMatched;
    PRESPsReliableWriterCacheChangedStatus reliableWriterCacheChanged;
    PRESPsServiceRequestAcceptedStatus serviceRequestAccepted;
};

/* A cookie, or any octets handed to the application: {length, maximum = length, buffer}. */
struct PRESPsWriterCookie {
    int32_t length;
    int32_t maximum;
    void *buffer;
};

/* What an application acknowledgement tells the writer's listener. */
struct PRESPsWriterAppAckRecord {
    PRESPsInstanceHandle readerHandle;
    MIGRtpsGuid writerGuid;
    REDASequenceNumber sn;
    PRESPsWriterCookie cookie;
    int32_t responseFlag;
    PRESPsWriterCookie responseData;
};

/* A local reader's statuses, kept in its read-write area (data available has pending flags instead). */
struct PRESPsReaderStatuses {
    PRESPsDeadlineMissedStatus requestedDeadlineMissed;
    PRESPsIncompatibleQosStatus requestedIncompatibleQos;
    PRESPsSampleRejectedStatus sampleRejected;
    PRESPsActivityStatus livelinessChanged;
    PRESPsSampleLostStatus sampleLost;
    PRESPsMatchedStatus subscriptionMatched;
};

/*
 * A local writer's listener: thirteen operations, each given the listener itself first and the worker last. The
 * status operations (0-5, 12) take the writer's endpoint and a copy of the status record; 6 to 11 are called by the
 * writer callbacks that raise those events, with the record each names.
 */
struct PRESPsWriterListener;
typedef void (*PRESPsWriterListenerStatusOperation)(const PRESPsWriterListener *listener, PRESLocalEndpoint *writer,
                                                    const void *status, REDAWorker *worker);
typedef void *(*PRESPsWriterListenerDataRequestOperation)(const PRESPsWriterListener *listener,
                                                          PRESLocalEndpoint *writer, const PRESPsWriterCookie *cookie,
                                                          REDAWorker *worker);
typedef void (*PRESPsWriterListenerDataReturnOperation)(const PRESPsWriterListener *listener, PRESLocalEndpoint *writer,
                                                        void *sample, const PRESPsWriterCookie *cookie,
                                                        REDAWorker *worker);
typedef void (*PRESPsWriterListenerSampleRemovedOperation)(const PRESPsWriterListener *listener,
                                                           PRESLocalEndpoint *writer, const PRESPsWriterCookie *cookie,
                                                           REDAWorker *worker);
typedef void (*PRESPsWriterListenerDestinationUnreachableOperation)(const PRESPsWriterListener *listener,
                                                                    PRESLocalEndpoint *writer,
                                                                    const PRESPsInstanceHandle *handle,
                                                                    const QELNetioLocator *locator, REDAWorker *worker);
typedef void (*PRESPsWriterListenerInstanceReplacedOperation)(const PRESPsWriterListener *listener,
                                                              PRESLocalEndpoint *writer,
                                                              const PRESPsInstanceHandle *handle, REDAWorker *worker);
typedef void (*PRESPsWriterListenerAppAckOperation)(const PRESPsWriterListener *listener, PRESLocalEndpoint *writer,
                                                    const PRESPsWriterAppAckRecord *record, REDAWorker *worker);
struct PRESPsWriterListener {
    PRESPsWriterListenerStatusOperation onOfferedDeadlineMissed;                  /* 0 */
    PRESPsWriterListenerStatusOperation onOfferedIncompatibleQos;                 /* 1 */
    PRESPsWriterListenerStatusOperation onLivelinessLost;                         /* 2 */
    PRESPsWriterListenerStatusOperation onReliableReaderActivityChanged;          /* 3 */
    PRESPsWriterListenerStatusOperation onPublicationMatched;                     /* 4 */
    PRESPsWriterListenerStatusOperation onReliableWriterCacheChanged;             /* 5 */
    PRESPsWriterListenerDataRequestOperation onDataRequest;                       /* 6 */
    PRESPsWriterListenerDataReturnOperation onDataReturn;                         /* 7 */
    PRESPsWriterListenerSampleRemovedOperation onSampleRemoved;                   /* 8 */
    PRESPsWriterListenerDestinationUnreachableOperation onDestinationUnreachable; /* 9 */
    PRESPsWriterListenerInstanceReplacedOperation onInstanceReplaced;             /* 10 */
    PRESPsWriterListenerAppAckOperation onApplicationAcknowledgment;              /* 11 */
    PRESPsWriterListenerStatusOperation onServiceRequestAccepted;                 /* 12 */
};

/*
 * A local reader's listener: nine operations, each given the listener itself first and the worker last; the status
 * operations (0 to 5 and 7) take the reader's endpoint and a status copy, data available (6) the reader's endpoint,
 * data on readers (8) the subscriber's. The delivery calls them by position.
 */
typedef void (*PRESPsReaderStatusOperation)(const void *listener, PRESLocalEndpoint *reader, const void *status,
                                            REDAWorker *worker);
typedef void (*PRESPsReaderNotifyOperation)(const void *listener, PRESLocalEndpoint *endpoint, REDAWorker *worker);
#define PRES_PS_READER_LISTENER_DATA_AVAILABLE 6
#define PRES_PS_READER_LISTENER_DATA_ON_READERS 8

/*
 * The service listener (the participant's): the nine reader operations, then a writer listener at this offset in
 * the record.
 */
#define PRES_PS_SERVICE_LISTENER_READER_PART_SIZE (9 * sizeof(void *))

#endif
