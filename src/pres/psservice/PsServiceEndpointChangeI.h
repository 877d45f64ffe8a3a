#ifndef QEL_PRES_PSSERVICE_PSSERVICEENDPOINTCHANGEI_H
#define QEL_PRES_PSSERVICE_PSSERVICEENDPOINTCHANGEI_H

#include <stdint.h>

#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

/* What a property change of a local endpoint shares between its frame and the writer and reader halves. */

#define PRES_PS_SERVICE_ANNOUNCED_NAME_SIZE 256
#define PRES_PS_SERVICE_ANNOUNCED_PARTITION_SIZE 256

/*
 * The complete property a changed endpoint is announced with: its own property as the record now holds it, then
 * what it takes of its topic and its group. The strings and the partition live in the record itself; the user
 * data, property list and names point into the endpoint's record, so the announcement is only lent.
 */
struct PRESPsServiceEndpointAnnouncement {
    /*
     * First, as the configuration listener reads the record: an attribute word, then at the alignment of a pointer
     * the announced parameters (PRESPsService_describeAnnouncedEndpointI fills it from the members below).
     */
    union {
        PRESPsRemoteWriterProperty publication;  /* writers */
        PRESPsRemoteReaderProperty subscription; /* readers */
    } description;
    PRESPsWriterProperty writer; /* writers */
    PRESPsReaderProperty reader; /* readers */
    uint32_t groupObjectId;
    char topicName[PRES_PS_SERVICE_ANNOUNCED_NAME_SIZE];
    char typeName[PRES_PS_SERVICE_ANNOUNCED_NAME_SIZE];
    REDAWeakReference localTopic;
    PRESSequenceOctet groupData;
    PRESSequenceOctet topicData;
    PRESPresentationQosPolicy presentation; /* the group's, as the endpoint keeps it: remote peers match against it */
    PRESPartitionQosPolicy partition;
    char partitionBuffer[PRES_PS_SERVICE_ANNOUNCED_PARTITION_SIZE];
    int64_t propertyChangeEpoch;                            /* readers */
    const PRESContentFilterProperty *contentFilterProperty; /* readers of a content-filtered topic */
    /*
     * The topic type's TypeObject as the participant's table holds it, and its root type id, the key a receiving
     * participant stores it under: null when the endpoint has none. The endpoint's count on the record keeps it
     * valid while the announcement is lent.
     */
    QELCdrTypeObject *typeObject;
    QELCdrTypeObjectTypeIdKey typeObjectKey;
};

/* One change of one endpoint: where its records are and what the halves report back to the frame. */
struct PRESPsServiceEndpointChange {
    PRESPsService *service;
    int32_t *failReason;
    bool writer;
    bool enabled;
    PRESPsEndpointHead *head;
    const PRESPsServiceEndpointRO *ro;
    const uint32_t *key; /* the record's key: the group's object id first */
    void *groupArea;     /* PRESPsWriterGroup or PRESPsReaderGroup */
    const void *property;
    /* Readers: the deadline and lease duration before the copy. */
    QELNtpTime savedDeadline;
    QELNtpTime savedLeaseDuration;
    /* Reported back: the change ended without announcement (isolated readers). */
    bool isolated;
    REDAWorker *worker;
};

/*
 * The announcement steps: the record's read-only and read-write areas, the group's data, the topic's names and
 * data, the group's partition and, for readers, the next property-change epoch. False when logged.
 */
bool PRESPsService_fillEndpointAnnouncementI(PRESPsServiceEndpointChange *change,
                                             PRESPsServiceEndpointAnnouncement *announcement);

/*
 * The parts of an announcement every change fills alike: the record's read-only and read-write areas, its topic's
 * names and data, the group's object id, and with withTypeObject its type description. False when logged.
 */
bool PRESPsService_fillAnnouncedEndpointI(PRESPsService *self, bool writer, const PRESPsServiceEndpointRO *ro,
                                          const PRESPsEndpointHead *head, uint32_t groupObjectId,
                                          PRESPsServiceEndpointAnnouncement *announcement, REDAWorker *worker,
                                          bool withTypeObject = true);

/*
 * The announcement's type description, from the endpoint's reference to it (none for an empty reference). The
 * participant's table of descriptions ranks above the endpoints' record areas: called with none of them held.
 */
void PRESPsService_fillAnnouncedTypeObjectI(PRESPsService *self, const REDAWeakReference *typeObject,
                                            PRESPsServiceEndpointAnnouncement *announcement, REDAWorker *worker);

/*
 * The announcement's description from its other members: the parameters discovery announces, pointing into the
 * announcement (names, partition) and into what it points at (user data, property lists). Call it once the
 * announcement is complete, before it is lent to the configuration listener.
 */
void PRESPsService_describeAnnouncedEndpointI(bool writer, PRESPsServiceEndpointAnnouncement *announcement);
/*
 * A just enabled endpoint's announcement, from its records while the caller holds them: the read-only and
 * read-write areas, the topic's names and data, the group's object id, data and partition. False when logged.
 */
bool PRESPsService_fillEnabledEndpointAnnouncementI(PRESPsService *self, bool writer, const PRESPsServiceEndpointRO *ro,
                                                    const PRESPsEndpointHead *head, uint32_t groupObjectId,
                                                    const PRESSequenceOctet *groupData,
                                                    PRESPsServiceEndpointAnnouncement *announcement,
                                                    REDAWorker *worker);

/* The endpoint takes part in matching and is also a remote endpoint of its own participant. */
bool PRESPsService_isLocallyAssertedI(const PRESPsEndpointHead *head);
/*
 * Asserts a local endpoint, described by its announcement, as a remote endpoint of its own participant, so that the
 * participant's other endpoints match it. A failure is only logged (not when the endpoint is ignored); failReason,
 * when given, receives the assertion's reason.
 */
void PRESPsService_assertLocalEndpointAsRemoteI(PRESPsService *self, int32_t *failReason, const MIGRtpsGuid *guid,
                                                const PRESPsServiceEndpointAnnouncement *announcement,
                                                QELBool linkByEvent, REDAWorker *worker);

/* Has matching redo the endpoint: {its own reference, its kind byte}, due at *due; a failed post is logged. */
void PRESPsService_postModifyLocalEndpointEventI(PRESPsService *self, const REDAWeakReference *endpoint,
                                                 uint32_t objectId, const QELNtpTime *due);

/* Writer half: what is saved before the copy, checked for a disabled writer, and pushed afterwards. */
struct PRESPsServiceWriterChangeSaved {
    QELNtpTime deadline;
    QELNtpTime assertPeriod;
    QELNtpTime leaseDuration;
    QELNtpTime lifespan;
    int32_t lowWatermark;
    int32_t highWatermark;
    QELNtpTime minSampleKeep;
    QELNtpTime maxSampleKeep;
    bool lifespanChanged;
    int32_t counts[4]; /* selector -1 and -2 before, then after the new lifespan */
};
bool PRESPsService_prepareWriterChangeI(PRESPsServiceEndpointChange *change, PRESPsServiceWriterChangeSaved *saved,
                                        MIGRtpsGuid *fallbackVirtualGuid, bool *hasFallback);
/* After the copy: history settings (also for a disabled writer), protocol writers, announcement. */
bool PRESPsService_propagateWriterChangeI(PRESPsServiceEndpointChange *change, PRESPsServiceWriterChangeSaved *saved,
                                          PRESPsServiceEndpointAnnouncement *announcement);
/* A change's liveliness settings before and after, for the liveliness minima (readers have no assert period). */
struct PRESPsServiceLivelinessChange {
    const QELNtpTime *oldAssertPeriod;
    const QELNtpTime *newAssertPeriod;
    const QELNtpTime *oldLeaseDuration;
    const PRESLivelinessQosPolicy *liveliness;
};
/* After the areas and cursors are let go: the participant's liveliness minimum. */
void PRESPsService_finishWriterChangeI(PRESPsService *service, const PRESPsServiceLivelinessChange *change,
                                       uint32_t flags, REDAWorker *worker);

/* Reader half, likewise. */
bool PRESPsService_propagateReaderChangeI(PRESPsServiceEndpointChange *change,
                                          PRESPsServiceEndpointAnnouncement *announcement);
void PRESPsService_finishReaderChangeI(PRESPsService *service, const PRESPsServiceLivelinessChange *change,
                                       uint32_t flags, REDAWorker *worker);

#endif
