#ifndef QEL_PRES_PSSERVICE_PSSERVICEREMOTE_H
#define QEL_PRES_PSSERVICE_PSSERVICEREMOTE_H

#include <stdint.h>

#include "dds/infrastructure/ProductVersion.h"
#include "dds/qos/ContentFilterProperty.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/LocatorFilter.h"
#include "dds/qos/NetioLocator.h"
#include "dds/qos/StandardPolicies.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/psservice/PsService.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"

/*
 * The records of remote writers and readers as the remote-endpoint assertion
 * fills them from discovery data. Their variable parts live in the service's
 * pools of that direction; the record finalizers give them back.
 */

/* A locator with the loss probability its transport reported for it. */
struct PRESPsServiceRemoteLocator {
    QELNetioLocator locator;
    float lossProbability;
};
struct PRESPsServiceRemoteLocatorSeq {
    int32_t maximum;
    int32_t length;
    PRESPsServiceRemoteLocator *buffer;
};

/* The two security masks of a remote endpoint; bit 31 of each says it is valid. */
struct PRESPsServiceEndpointSecurityInfo {
    uint32_t endpointAttributes;
    uint32_t pluginEndpointAttributes;
};
#define PRES_PS_SERVICE_SECURITY_INFO_VALID 0x80000000u

/* A reference into the participant's TypeObject table: {record, slot, epoch}, or none. */
struct PRESPsServiceTypeObjectReference {
    void *record;
    int32_t slot;
    uint32_t epoch;
};

struct PRESPsServiceRemoteWriterRO {
    REDAWeakReference topicType;
    int32_t reliable;
    QELNtpTime maxBlockingTime;
    int32_t acknowledgmentKind;
    int32_t sendQueueSize;
    int32_t maxSerializedTypeSize;
    PRESLivelinessQosPolicy liveliness;
    PRESDurabilityQosPolicy durability;
    PRESDurabilityServiceQosPolicy durabilityService;
    int32_t ownershipKind;
    PRESPresentationQosPolicy presentation;
    PRESDestinationOrderQosPolicy destinationOrder;
    int32_t groupEntityId;
    int32_t serviceKind;
    uint32_t virtualGuid[4];
    uint32_t groupVirtualGuid[4];
    uint16_t protocolVersion;
    uint16_t vendorId;
    PRESProductVersion productVersion;
    uint32_t furtherWords[2];
    PRESPsServiceEndpointSecurityInfo securityInfo;
    uint32_t securityAttributeFlags; /* 0x80000000: none */
    PRESEntityNameQosPolicy publicationName;
    PRESDataTagQosPolicy dataTags;
    PRESDataRepresentationQosPolicy dataRepresentation;
    int32_t topicQueryChannels; /* the channels after the writer's own serve TopicQueries */
};

struct PRESPsServiceRemoteWriterRW {
    QELNtpTime firstAssertionTime;
    int32_t ownershipStrength;
    QELNtpTime persistenceDuration;
    REDASequenceNumber *sequenceNumbers;
    int32_t previousOwnershipStrength;
    REDASequenceNumber *secondSequenceNumbers;
    REDASequenceNumber inlineSequenceNumbers[2]; /* one for each array while its list has at most one entry */
    QELNtpTime deadlinePeriod;
    QELNtpTime lifespanDuration;
    int32_t lifespanChanged;
    PRESSequenceOctet userData;
    PRESSequenceOctet groupData;
    PRESSequenceOctet topicData;
    PRESPropertyQosPolicy property;
    QELNtpTime latencyBudgetDuration;
    REDAWeakReference partition;
    PRESLocatorFilterQosPolicy locatorFilters;
    int32_t sequenceNumberCount;
    int32_t asserted;
    uint32_t furtherWords[2];
    PRESPsServiceTypeObjectReference typeObject;
    PRESPsServiceRemoteLocatorSeq unicastLocators;
    /* Entries both sequence-number arrays have room for: they grow with a longer list, never shrink. */
    int32_t sequenceNumberCapacity;
    /* The room unicastLocators points into. */
    PRESPsServiceRemoteLocator unicastLocatorStorage[PRES_LOCATOR_LIST_MAX];
    /* Non-zero: unicastLocators are the participant's, whose own assertion made them ping destinations. */
    int32_t unicastFromParticipant;
    int32_t activeCount;        /* matches in which the writer is active now */
    int32_t matchedReaderCount; /* linked channel records of local readers */
};

struct PRESPsServiceRemoteReaderRO {
    REDAWeakReference topicType;
    int32_t reliable;
    int32_t expectsInlineQos;
    QELNtpTime maxBlockingTime;
    int32_t acknowledgmentKind;
    int32_t receiveQueueSize;
    PRESLivelinessQosPolicy liveliness;
    PRESDurabilityQosPolicy durability;
    int32_t ownershipKind;
    PRESPresentationQosPolicy presentation;
    PRESDestinationOrderQosPolicy destinationOrder;
    int32_t groupEntityId;
    int32_t serviceKind;
    uint32_t virtualGuid[4];
    uint16_t protocolVersion;
    uint16_t vendorId;
    PRESProductVersion productVersion;
    PRESPsServiceEndpointSecurityInfo securityInfo;
    uint32_t securityAttributeFlags;
    PRESTypeConsistencyEnforcementQosPolicy typeConsistency;
    PRESEntityNameQosPolicy subscriptionName;
    PRESDataTagQosPolicy dataTags;
    PRESDataRepresentationQosPolicy dataRepresentation;
};

struct PRESPsServiceRemoteReaderRW {
    QELNtpTime minimumSeparation;
    QELNtpTime deadlinePeriod;
    PRESSequenceOctet userData;
    PRESSequenceOctet groupData;
    PRESSequenceOctet topicData;
    PRESPropertyQosPolicy property;
    QELNtpTime latencyBudgetDuration;
    PRESContentFilterProperty contentFilterProperty;
    REDAWeakReference partition;
    int32_t asserted;
    uint32_t furtherWords[2];
    PRESPsServiceTypeObjectReference typeObject;
    PRESPsServiceRemoteLocatorSeq multicastLocators;
    PRESPsServiceRemoteLocatorSeq unicastLocators;
    uint32_t topicQueryDispatchWords[2];
    /* The room multicastLocators and unicastLocators point into. */
    PRESPsServiceRemoteLocator multicastLocatorStorage[PRES_LOCATOR_LIST_MAX];
    PRESPsServiceRemoteLocator unicastLocatorStorage[PRES_LOCATOR_LIST_MAX];
    /* Non-zero: that list is the participant's, whose own assertion made it ping destinations. */
    int32_t multicastFromParticipant;
    int32_t unicastFromParticipant;
};

/*
 * A match of one local and one remote endpoint, in "pres writer matching remote reader" or "pres reader matching
 * remote writer". Key: the remote GUID (a reader-side record's entity id word carries the remote writer's session
 * index x 256), then the local endpoint's object id.
 */
struct PRESPsServiceMatchKey {
    uint32_t remoteGuid[4];
    uint32_t localObjectId;
};
struct PRESPsServiceMatchRO {
    REDAWeakReference localEndpoint;
    REDAWeakReference remoteEndpoint;
    int32_t topicQuerySession; /* reader side: the record serves the remote writer's TopicQuery session */
};
/* State words of a match. */
#define PRES_PS_SERVICE_MATCH_STATE_UNLINKED 0x40000000
#define PRES_PS_SERVICE_MATCH_STATE_ACTIVE 1
#define PRES_PS_SERVICE_MATCH_STATE_INACTIVE 2
#define PRES_PS_SERVICE_MATCH_STATE_REMOVING 0x40000004
/* Service flags: which protocol services know the pair. */
#define PRES_PS_SERVICE_MATCH_BEST_EFFORT 0x1u
#define PRES_PS_SERVICE_MATCH_RELIABLE 0x2u
#define PRES_PS_SERVICE_MATCH_ANONYMOUS 0x4u

/* The pair's registration with the cryptographic plug-in. */
struct PRESPsServiceMatchSecurity {
    PRESSecurityHandle remoteCryptoHandle; /* null: not registered */
    void *sessionNodes[4];
};
struct PRESPsServiceMatchSessionFilters {
    int32_t maximum;
    int32_t length;
    uint32_t *buffer; /* per writer channel: 1 when its filter can meet the reader's */
};
/* (W) marks what only writer-side matches use, (R) reader-side ones. */
struct PRESPsServiceMatchRW {
    int32_t state;
    int32_t matched;
    uint32_t serviceFlags;
    REDAInlineList remoteWriterQueues; /* (R) */
    void *keylessQueueState;           /* (R) */
    void *collatorQueueState;          /* (R) */
    REDASequenceNumber historicalSn;   /* (R) (-1, 0xFFFFFFFF) until the first heartbeat */
    int32_t bestEffortOrDelegated;     /* (R) */
    int32_t waitsForHistoricalData;    /* (R) */
    REDASequenceNumber committedSn;    /* (R) starts at (0, 1) */
    uint32_t reliableReaderState;      /* (W) filled by the reliable writer service */
    int32_t furtherWords[2];           /* (W) -1 and 0 at creation */
    PRESPsServiceMatchSessionFilters sessionFilters;
    MIGRtpsGuid remoteWriterGuid; /* (R) */
    int32_t primarySession;       /* (R) */
    int32_t counted;
    int32_t newlyMatched;               /* (R) */
    REDAInlineListNode writerListNode;  /* (W) */
    REDAWeakReference remoteReader;     /* (W) the writer service's record */
    int32_t reliablePair;               /* (W) */
    uint32_t filterIndex;               /* (W) 0x7FFFFFFF: none */
    void *filterRecord;                 /* (W) */
    REDAWeakReference filterTypeRecord; /* (W) */
    int32_t acknowledgmentKind;         /* (W) */
    MIGRtpsGuid virtualGuid;            /* (W) */
    void *securityMessage;
    int32_t tokensComplete;
    PRESPsServiceMatchSecurity security;
    int32_t raisedServiceCount; /* this record raised the service's user match count: removal lowers it once */
    int32_t refusedAtWriterLimit; /* (R) the reader's max_remote_writers kept the writer's queue out */
    /* The plug-in registration that security mirrors: the handle and the node arrays, short ones in its room. */
    PRESInterceptorHandleState securityState;
};

/* Two weak references, then the session flag as a signed word; also the match tables' read-only compare. */
int PRESPsServiceMatchRO_compare(const void *left, const void *right);

/* Three-way orders of the fields that identify a remote endpoint's immutable description (the tables' compares). */
int PRESPsServiceRemoteWriterRO_compare(const void *left, const void *right);
int PRESPsServiceRemoteReaderRO_compare(const void *left, const void *right);
/* The locators of a record's list as a locator policy (at most PRES_LOCATOR_LIST_MAX); none without a list. */
void PRESPsServiceRemoteLocatorSeq_copyToPolicy(PRESLocatorQosPolicy *out, const PRESPsServiceRemoteLocatorSeq *list);
/* Give the name, role name and data-tag buffers back to the service's pools and clear them. */
void PRESPsServiceRemoteWriterRO_returnBuffers(PRESPsServiceRemoteWriterRO *area, PRESPsService *service);
void PRESPsServiceRemoteReaderRO_returnBuffers(PRESPsServiceRemoteReaderRO *area, PRESPsService *service);
/*
 * Whether channel i of the remote writer carries TopicQuery data: the writer announces its TopicQuery channels after
 * one channel per locator filter, or after its single channel when it has no filters.
 */
bool PRESPsServiceRemoteWriter_isTopicQueryChannel(const PRESPsServiceRemoteWriterRO *ro,
                                                   const PRESPsServiceRemoteWriterRW *rw, int32_t channel);

/* Record finalizers of "pres psRemoteWriter" and "pres psRemoteReader"; parameter is the service. */
void PRESPsService_remoteWriterTableRecordFinalize(void *service, void *key, void *readOnlyArea, void *readWriteArea,
                                                   REDAWorker *worker);
void PRESPsService_remoteReaderTableRecordFinalize(void *service, void *key, void *readOnlyArea, void *readWriteArea,
                                                   REDAWorker *worker);

#endif
