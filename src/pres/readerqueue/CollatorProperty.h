#ifndef QEL_PRES_READERQUEUE_COLLATORPROPERTY_H
#define QEL_PRES_READERQUEUE_COLLATORPROPERTY_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "osapi/NtpTime.h"
#include "pres/readerqueue/VirtualWriterList.h"

/* Data representations the reader accepts (data-representation mask bits). */
#define PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR 0x1
#define PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2 0x2

/*
 * Every setting a keyed reader queue is created with. The creator writes the
 * defaults (PRESCstReaderCollatorProperty_initialize), fills what the reader
 * sets, and the queue keeps its own copy. Allocations: maximum -1 unlimited.
 */
struct PRESCstReaderCollatorProperty {
    MIGRtpsGuid readerGuid;
    MIGRtpsGuid readerVirtualGuid;
    MIGRtpsGuid topicQueryGuid; /* network byte order; all zero for the reader's own queue */
    PRESReaderQueueAllocation sampleAllocation;
    int32_t maxSamplesPerRemoteWriter;
    PRESReaderQueueAllocation remoteWriterAllocation;
    PRESReaderQueueAllocation remoteVirtualWriterAllocation;
    int32_t maxSamplesPerInstance;
    int32_t instanceHashBuckets;
    PRESReaderQueueAllocation instanceAllocation;
    /* maximal: the total-instances limit; 0 or -2 mean the maximal instances */
    PRESReaderQueueAllocation totalInstanceAllocation;
    PRESReaderQueueAllocation remoteWriterPerInstanceAllocation;
    PRESReaderQueueAllocation virtualWriterPerInstanceAllocation;
    PRESReaderQueueAllocation infoAllocation;
    PRESReaderQueueAllocation outstandingReadAllocation;
    int32_t maxSamplesPerRead;
    int32_t maxQueryConditionFilters;
    struct {
        int32_t kind; /* 1 best effort, 2 reliable */
        QELNtpTime maxBlockingTime;
        int32_t acknowledgmentKind; /* 0 protocol, 1 to 3 application kinds */
    } reliability;
    struct {
        int32_t accessScope;
        QELBool coherentAccess;
        QELBool orderedAccess;
    } presentation;
    QELNtpTime deadline;
    int32_t ownershipKind; /* 1 exclusive */
    QELBool virtualOwnership;
    struct {
        int32_t kind;  /* 1 by source timestamp */
        int32_t scope; /* 0 instance, 1 topic */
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
        int32_t kind; /* 2 transient, 3 persistent */
        QELBool directCommunication;
        int32_t serviceKind;
    } durability;
    void *typeSupportData;
    int32_t cdrPaddingKind; /* 2 is replaced by the participant's setting */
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
    QELBool propagateDisposeOfUnregisteredInstances;
    QELBool propagateUnregisterOfDisposedInstances;
    int32_t maxRemoteWritersPerSample;
    QELBool delegateReliability;
    int32_t maxAppAckResponseLength;
    QELNtpTime appAckResponseDelay;
    int32_t samplesPerAppAck; /* -1 never */
    struct {
        PRESReaderQueueAllocation localReaderAllocation;
        PRESReaderQueueAllocation remoteWriterAllocation;
    } serviceAllocation;
    QELBool alwaysPassNotAliveSamples;
    QELBool filterOnSerializedOnly;
    int32_t serializedSampleBufferSize; /* -1 when not limited */
    int32_t dataRepresentationMask;
    QELBool replaceAliveInstances;
    QELBool keepMinimumStateForInstances;
    QELBool forceMd5KeyHash;
    QELBool computeSampleHash;
    QELBool deserializeSampleSignature;
    /*
     * The instances are keyed by a participant's GUID: a dispose or unregister counts only from a writer of that
     * participant, so that another sender can neither end an instance nor leave it ended for its owner.
     */
    QELBool instanceChangesFromKeyParticipantOnly;
    char *topicName;
    char *typeName;
};

/* The values the creator starts from before it applies the reader's settings. */
void PRESCstReaderCollatorProperty_initialize(PRESCstReaderCollatorProperty *self);
/*
 * Copies every field, with the two names in new heap strings ("unknown" for an
 * absent one). On failure the destination is untouched and 0 returned.
 */
QELBool PRESCstReaderCollatorProperty_copy(const PRESCstReaderCollatorProperty *source,
                                           PRESCstReaderCollatorProperty *destination);
/* Frees and clears the two names; null is ignored. */
void PRESCstReaderCollatorProperty_finalize(PRESCstReaderCollatorProperty *self);

/* The total-instances limit with 0 and -2 read as the maximal instances. */
int32_t PRESCstReaderCollatorProperty_getMaxTotalInstances(const PRESCstReaderCollatorProperty *self);

#endif
