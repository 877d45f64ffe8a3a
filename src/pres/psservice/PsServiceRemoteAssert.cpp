#include <string.h>

#include <initializer_list>

#include "dds/infrastructure/Duration.h"
#include "netio/Configurator.h"
#include "osapi/Heap.h"
#include "pres/common/SampleSignature.h"
#include "pres/common/Sequence.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceLocatorFilter.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const uint32_t kSecurityValid = 0x80000000u;
const int32_t kNameBufferSize = PRES_PS_SERVICE_NAME_BUFFER_SIZE;

const char *psAssertText(const char *text)
{
    return text != nullptr ? text : "N/A";
}

/* What differs between the two classes of remote endpoint. */
struct PsAssertClass {
    bool writer;
    int32_t table;
    const char *tableName;
    int32_t namePool;
    int32_t dataTagPool;
    int32_t dataTagListMax;
    int32_t dataTagStringMax;
    int32_t propertyPool;
    int32_t propertyListMax;
    int32_t propertyStringMax;
    int32_t userDataPool;
    int32_t groupDataPool;
    int32_t topicDataPool;
};

PsAssertClass psAssertClassOf(const PRESPsService *self, bool writer)
{
    PsAssertClass c = {};
    c.writer = writer;
    if (writer) {
        c.table = PRES_PS_SERVICE_TABLE_REMOTE_WRITER;
        c.namePool = PRES_PS_SERVICE_POOL_REMOTE_WRITER_PUBLICATION_NAME;
        c.dataTagPool = PRES_PS_SERVICE_POOL_REMOTE_WRITER_DATA_TAG;
        c.dataTagListMax = self->writerDataTagListMaxLength;
        c.dataTagStringMax = self->writerDataTagStringMaxLength;
        c.propertyPool = PRES_PS_SERVICE_POOL_REMOTE_WRITER_PROPERTY;
        c.propertyListMax = self->writerPropertyListMaxLength;
        c.propertyStringMax = self->writerPropertyStringMaxLength;
        c.userDataPool = PRES_PS_SERVICE_POOL_REMOTE_WRITER_USER_DATA;
        c.groupDataPool = PRES_PS_SERVICE_POOL_REMOTE_WRITER_GROUP_DATA;
        c.topicDataPool = PRES_PS_SERVICE_POOL_REMOTE_WRITER_TOPIC_DATA;
    } else {
        c.table = PRES_PS_SERVICE_TABLE_REMOTE_READER;
        c.namePool = PRES_PS_SERVICE_POOL_REMOTE_READER_SUBSCRIPTION_NAME;
        c.dataTagPool = PRES_PS_SERVICE_POOL_REMOTE_READER_DATA_TAG;
        c.dataTagListMax = self->readerDataTagListMaxLength;
        c.dataTagStringMax = self->readerDataTagStringMaxLength;
        c.propertyPool = PRES_PS_SERVICE_POOL_REMOTE_READER_PROPERTY;
        c.propertyListMax = self->readerPropertyListMaxLength;
        c.propertyStringMax = self->readerPropertyStringMaxLength;
        c.userDataPool = PRES_PS_SERVICE_POOL_REMOTE_READER_USER_DATA;
        c.groupDataPool = PRES_PS_SERVICE_POOL_REMOTE_READER_GROUP_DATA;
        c.topicDataPool = PRES_PS_SERVICE_POOL_REMOTE_READER_TOPIC_DATA;
    }
    c.tableName = PRESPsService_g_tableNames[c.table];
    return c;
}

/* The announcement's parts both classes have, wherever each class keeps them. */
struct PsAssertInput {
    const char *topicName;
    const char *typeName;
    const QELCdrTypeObject *typeObject;
    const void *typeObjectKey;
    const PRESLocatorQosPolicy *unicast;
    const PRESEntityNameQosPolicy *entityName;
    const PRESDataTagQosPolicy *dataTags;
    const PRESPropertyQosPolicy *property;
    const PRESDataRepresentationQosPolicy *representation;
    const PRESSequenceOctet *userData;
    const PRESSequenceOctet *groupData;
    const PRESSequenceOctet *topicData;
    const PRESPartitionQosPolicy *partition;
    uint32_t securityInfo[2];
    int32_t securityAttributes;
};

template <typename P>
PsAssertInput psAssertInputOf(const P &p)
{
    PsAssertInput in = {};
    in.topicName = p.topic_name;
    in.typeName = p.type_name;
    in.typeObject = p.type_object;
    in.typeObjectKey = &p.type_object_root_id;
    in.unicast = &p.unicast_locators;
    in.dataTags = &p.data_tags;
    in.property = &p.property;
    in.representation = &p.representation;
    in.userData = &p.user_data;
    in.groupData = &p.group_data;
    in.topicData = &p.topic_data;
    in.partition = &p.partition;
    in.securityInfo[0] = p.security_info.bitmask;
    in.securityInfo[1] = p.security_info.pluginBitmask;
    in.securityAttributes = (int32_t)p.vendor_security_attributes;
    return in;
}

/* One name of the entity-name policy into a 256-character pool buffer the area already holds. */
bool psAssertCopyText(char *destination, const char *source)
{
    if (source == nullptr) {
        return true;
    }
    const size_t length = strnlen(source, (size_t)kNameBufferSize);
    if (length >= (size_t)kNameBufferSize) {
        return false;
    }
    memcpy(destination, source, length + 1);
    return true;
}

/*
 * The entity name: a buffer for each of name and role name once either is announced, then each announced one
 * copied. An absent one stays the empty string: its pool buffer must never reach the heap's free.
 */
bool psAssertEntityName(PRESPsService *self, const PsAssertClass &c, PRESEntityNameQosPolicy *area,
                        const PRESEntityNameQosPolicy &announced)
{
    if (announced.name == nullptr && announced.role_name == nullptr) {
        return true;
    }
    for (char **buffer : {&area->name, &area->role_name}) {
        if (*buffer != nullptr) {
            continue;
        }
        REDAFastBufferPool *pool = self->pools[c.namePool];
        *buffer = pool != nullptr ? (char *)REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
        if (*buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, c.tableName);
            return false;
        }
        (*buffer)[0] = '\0';
    }
    if (!psAssertCopyText(area->name, announced.name) || !psAssertCopyText(area->role_name, announced.role_name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                c.writer ? "copyPublicationName" : "copySubscriptionName");
        return false;
    }
    return true;
}

/* A name/value list into the area's pool buffer (taken when missing); entries that do not fit are dropped. */
bool psAssertList(PRESPsService *self, PRESPropertyQosPolicy *area, const PRESPropertyQosPolicy &announced,
                  int32_t pool, int32_t listMax, int32_t stringMax, const char *what, const char *plural,
                  const PsAssertClass &c, const char *topicName, bool returnWhenEmpty)
{
    if (announced.length == 0) {
        if (returnWhenEmpty && area->entries != nullptr) {
            PRESPsService_returnListI(self, pool, area);
        }
        return true;
    }
    if (area->entries == nullptr &&
        (self->pools[pool] == nullptr ||
         !PRESPropertyQosPolicy_initializeFromPool(listMax, stringMax, area, self->pools[pool]))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, what);
        return false;
    }
    area->length = 0;
    area->stringUsed = 0;
    if (!PRESPropertyQosPolicy_copyEntries(area, &announced) || area->length < announced.length) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_NOT_ENOUGH_RESOURCES_sss, plural,
                c.writer ? "DataWriter" : "DataReader", psAssertText(topicName));
    }
    return true;
}

/* An octet sequence into the area's pool buffer; longer than the buffer fails, never cut. */
bool psAssertOctets(PRESPsService *self, PRESSequenceOctet *area, const PRESSequenceOctet &announced, int32_t pool,
                    const char *tableName)
{
    if (announced.length <= 0) {
        if (area->buffer != nullptr) {
            if (self->pools[pool] == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_RETURN_BUFFER_FOR_s, tableName);
                return false;
            }
            PRESSequence_finalizeToPool((PRESSequence *)area, self->pools[pool]);
        }
        area->length = 0;
        return true;
    }
    if (area->buffer == nullptr &&
        (self->pools[pool] == nullptr || !PRESSequence_initializeFromPool((PRESSequence *)area, self->pools[pool]))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, tableName);
        return false;
    }
    if (announced.length > area->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TOO_LONG_FOR_BUFFER_sdd, tableName, announced.length,
                area->maximum);
        return false;
    }
    if (!PRESOctetSeq_copyIntoBuffer(area, &announced)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s, tableName);
        return false;
    }
    return true;
}

/* Resolved locators into the record's own room; shared-memory ones are lost for a participant that cannot use it. */
void psAssertLocators(PRESPsServiceRemoteLocatorSeq *area, PRESPsServiceRemoteLocator *storage,
                      const PRESEndpointLocatorQos &resolved, bool shmemIncompatible, int32_t shmemClass)
{
    int32_t count = resolved.locators.count;
    count = count < 0 ? 0 : (count > PRES_LOCATOR_LIST_MAX ? PRES_LOCATOR_LIST_MAX : count);
    area->buffer = storage;
    area->maximum = PRES_LOCATOR_LIST_MAX;
    area->length = count;
    for (int32_t i = 0; i < count; ++i) {
        storage[i].locator = resolved.locators.locator[i];
        storage[i].lossProbability = shmemIncompatible && resolved.locators.locator[i].kind == shmemClass ? 1.0f : 0.0f;
    }
}

bool psAssertLarger(const REDASequenceNumber &a, const REDASequenceNumber &b)
{
    return a.high != b.high ? a.high > b.high : a.low > b.low;
}

bool psAssertIsInline(const PRESPsServiceRemoteWriterRW *rw, const REDASequenceNumber *array)
{
    return array == nullptr || (array >= rw->inlineSequenceNumbers && array < rw->inlineSequenceNumbers + 2);
}

/*
 * Both arrays hold the count announced now; a list longer than they have room for grows them, keeping what they
 * held. Each position keeps the larger of its number and the announced one; the second array follows the first.
 */
bool psAssertSequenceNumbers(PRESPsServiceRemoteWriterRW *rw, const PRESPsRemoteWriterProperty &property, bool created)
{
    /* A writer without channels still writes one session: its numbers need a place (received data looks there). */
    const int32_t count = property.channelCount > 0 ? property.channelCount : 1;
    if (created) {
        rw->sequenceNumbers = &rw->inlineSequenceNumbers[0];
        rw->secondSequenceNumbers = &rw->inlineSequenceNumbers[1];
        memset(rw->inlineSequenceNumbers, 0, sizeof(rw->inlineSequenceNumbers));
        rw->sequenceNumberCapacity = 1;
    }
    if (count > rw->sequenceNumberCapacity) {
        REDASequenceNumber *first = nullptr;
        REDASequenceNumber *second = nullptr;
        if (QELOsapiHeap_allocateArray(&first, count, REDASequenceNumber) == nullptr ||
            QELOsapiHeap_allocateArray(&second, count, REDASequenceNumber) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, count,
                    (int32_t)sizeof(REDASequenceNumber));
            if (first != nullptr) {
                QELOsapiHeap_freeArray(first);
            }
            return false;
        }
        memset(first, 0, sizeof(REDASequenceNumber) * (size_t)count);
        memset(second, 0, sizeof(REDASequenceNumber) * (size_t)count);
        const size_t kept = sizeof(REDASequenceNumber) * (size_t)rw->sequenceNumberCapacity;
        memcpy(first, rw->sequenceNumbers, kept);
        memcpy(second, rw->secondSequenceNumbers, kept);
        for (REDASequenceNumber *old : {rw->sequenceNumbers, rw->secondSequenceNumbers}) {
            if (!psAssertIsInline(rw, old)) {
                QELOsapiHeap_freeArray(old);
            }
        }
        rw->sequenceNumbers = first;
        rw->secondSequenceNumbers = second;
        rw->sequenceNumberCapacity = count;
    }
    rw->sequenceNumberCount = count;
    const REDASequenceNumber *announced = (const REDASequenceNumber *)property.channelSequenceNumbers;
    for (int32_t i = 0; i < count; ++i) {
        const REDASequenceNumber value = announced != nullptr ? announced[i] : REDASequenceNumber{0, 0};
        if (psAssertLarger(value, rw->sequenceNumbers[i])) {
            rw->sequenceNumbers[i] = value;
        }
        rw->secondSequenceNumbers[i] = rw->sequenceNumbers[i];
    }
    return true;
}

/* The content filter into the area's buffer; a filter longer than the buffer fails the assertion. */
bool psAssertContentFilter(PRESPsService *self, PRESContentFilterProperty *area,
                           const PRESContentFilterProperty &announced, const PsAssertInput &in)
{
    if (announced.totalLength <= 0) {
        if (area->buffer != nullptr) {
            /* The topic's names stay; the expression and its parameters go. */
            int32_t length = 3;
            for (const char *name : {area->contentFilterTopicName, area->relatedTopicName, area->filterClassName}) {
                length += name != nullptr ? (int32_t)strlen(name) : 0;
            }
            area->totalLength = length;
            area->filterExpression = nullptr;
            area->parameterCount = 0;
        }
        return true;
    }
    REDAFastBufferPool *pool = self->pools[PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY];
    if (area->buffer == nullptr) {
        area->buffer = pool != nullptr ? (char *)REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
        if (area->buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s, "content filtered property data");
            return false;
        }
        area->capacity = self->contentFilterPropertyMaxLength;
        area->totalLength = 0;
    }
    if (announced.totalLength > area->capacity || !PRESContentFilterProperty_copy(area, &announced)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CONTENT_FILTER_TOO_LONG_sssdd, psAssertText(in.topicName),
                psAssertText(in.typeName), "content filter name", announced.totalLength, area->capacity);
        return false;
    }
    return true;
}

/*
 * A peer's duration as the nanoseconds it stands for, in our own rounding of them. Durations are set in nanoseconds
 * and each side rounds them into the wire's fraction of a second its own way (ours truncates, others round up):
 * taken as they came, the 800 ms a peer's writer offers could be one unit of the fraction above the 800 ms our reader
 * asks for, and be refused as longer while the peer counts the match and sends. What ours sends comes back unchanged.
 */
QELNtpTime psAssertOwnRounding(const QELNtpTime &wire)
{
    if (wire.sec < 0 || wire.sec == QEL_NTP_TIME_SEC_MAX) {
        return wire;
    }
    DDS_Duration_t duration = {wire.sec, (DDS_UnsignedLong)(((uint64_t)wire.frac * 1000000000u + 0x80000000u) >> 32)};
    QELNtpTime own;
    DDS_Duration_to_ntp_time(&duration, &own);
    return own;
}

void psAssertWriterReadOnly(PRESPsServiceRemoteWriterRO *ro, const DISCBuiltinTopicPublicationParameterData &p)
{
    ro->reliable = p.reliability.kind == PRES_RELIABILITY_RELIABLE ? 1 : 0;
    ro->maxBlockingTime = p.reliability.max_blocking_time;
    ro->acknowledgmentKind = p.reliability.acknowledgment_mode;
    ro->sendQueueSize = p.send_queue_size;
    ro->maxSerializedTypeSize = p.type_max_size_serialized;
    ro->liveliness = p.liveliness;
    ro->liveliness.lease_duration = psAssertOwnRounding(p.liveliness.lease_duration);
    ro->durability = p.durability;
    ro->durabilityService = p.durability_service;
    ro->ownershipKind = p.ownership.kind;
    ro->presentation = p.presentation;
    ro->destinationOrder = p.destination_order;
    ro->groupEntityId = (int32_t)p.publisher_entity_id;
    ro->serviceKind = p.service_kind.kind;
    const MIGRtpsGuid *guids[2] = {&p.virtual_guid, &p.group_virtual_guid};
    uint32_t *words[2] = {ro->virtualGuid, ro->groupVirtualGuid};
    for (int i = 0; i < 2; ++i) {
        words[i][0] = guids[i]->prefix.hostId;
        words[i][1] = guids[i]->prefix.appId;
        words[i][2] = guids[i]->prefix.instanceId;
        words[i][3] = guids[i]->objectId;
    }
    ro->protocolVersion = p.protocol_version;
    ro->vendorId = p.vendor_id;
    ro->productVersion = p.product_version;
    ro->furtherWords[0] = p.vendor_option.flag;
    ro->furtherWords[1] = p.vendor_option.value;
    /* The enabled option marks the channels past the locator filters' as the writer's TopicQuery channels. */
    ro->topicQueryChannels = p.vendor_option.flag != 0 ? 1 : 0;
}

void psAssertReaderReadOnly(PRESPsServiceRemoteReaderRO *ro, const DISCBuiltinTopicSubscriptionParameterData &p)
{
    ro->reliable = p.reliability.kind == PRES_RELIABILITY_RELIABLE ? 1 : 0;
    ro->expectsInlineQos = p.expects_inline_qos;
    ro->maxBlockingTime = p.reliability.max_blocking_time;
    ro->acknowledgmentKind = p.reliability.acknowledgment_mode;
    ro->receiveQueueSize = p.receive_queue_size;
    ro->liveliness = p.liveliness;
    ro->liveliness.lease_duration = psAssertOwnRounding(p.liveliness.lease_duration);
    ro->durability = p.durability;
    ro->ownershipKind = p.ownership.kind;
    ro->presentation = p.presentation;
    ro->destinationOrder = p.destination_order;
    ro->groupEntityId = (int32_t)p.subscriber_entity_id;
    ro->serviceKind = p.service_kind.kind;
    ro->virtualGuid[0] = p.virtual_guid.prefix.hostId;
    ro->virtualGuid[1] = p.virtual_guid.prefix.appId;
    ro->virtualGuid[2] = p.virtual_guid.prefix.instanceId;
    ro->virtualGuid[3] = p.virtual_guid.objectId;
    ro->protocolVersion = p.protocol_version;
    ro->vendorId = p.vendor_id;
    ro->productVersion = p.product_version;
    ro->typeConsistency = p.type_consistency;
}

/* The read-only area as the assertion builds it: every area it may hand to the table starts empty. */
union PsAssertReadOnly {
    PRESPsServiceRemoteWriterRO writer;
    PRESPsServiceRemoteReaderRO reader;
};

struct PsAssertRun {
    PRESPsService *self;
    const MIGRtpsGuid *guid;
    PsAssertClass c;
    PsAssertInput in;
    const PRESPsRemoteWriterProperty *writerProperty;
    const PRESPsRemoteReaderProperty *readerProperty;
    REDAWorker *worker;
    PsAssertReadOnly ro;
    PRESEndpointLocatorQos unicast;
    PRESEndpointLocatorQos multicast;
    int32_t shmemIncompatible;
    REDAWeakReference typeObject;
    bool created;
    bool ignored;
    bool atLimit; /* refused as one more than the participant's limit of its class allows */
    /*
     * The ping channel holds a record's own locators while the record is asserted: whether the record was asserted
     * before this assertion and after it, and whether this one replaced the record's locators.
     */
    bool wasAsserted;
    bool assertedAfter;
    bool locatorsReplaced;
    /* The lists before this assertion, and whether each was the participant's. */
    PRESEndpointLocatorQos previousUnicast;
    PRESEndpointLocatorQos previousMulticast;
};

PRESEntityNameQosPolicy *psAssertRoName(PsAssertRun &r)
{
    return r.c.writer ? &r.ro.writer.publicationName : &r.ro.reader.subscriptionName;
}
PRESDataTagQosPolicy *psAssertRoTags(PsAssertRun &r)
{
    return r.c.writer ? &r.ro.writer.dataTags : &r.ro.reader.dataTags;
}

/* Steps that read the announcement into the new read-only area, with the table locked. */
bool psAssertBuildReadOnly(PsAssertRun &r)
{
    PRESPsService *self = r.self;
    PRESPsServiceEndpointSecurityInfo *info = r.c.writer ? &r.ro.writer.securityInfo : &r.ro.reader.securityInfo;
    uint32_t *flags = r.c.writer ? &r.ro.writer.securityAttributeFlags : &r.ro.reader.securityAttributeFlags;
    if (!PRESPsService_getEndpointSecurityAttributes(r.in.securityAttributes, r.in.securityInfo, info, self, flags,
                                                     r.guid, r.in.topicName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                r.c.writer ? "remote writer security attributes" : "remote reader security attributes");
        return false;
    }
    PRESLocatorQosPolicy multicast;
    memset(&multicast, 0, sizeof(multicast));
    if (!r.c.writer) {
        const DISCBuiltinMulticastLocators &announced = r.readerProperty->parameters.multicast_locators;
        multicast.count = announced.count;
        for (int32_t i = 0; i < announced.count && i < DISC_BUILTIN_MULTICAST_LOCATOR_MAX && i < PRES_LOCATOR_LIST_MAX;
             ++i) {
            multicast.locator[i] = announced.locator[i];
        }
    }
    if (!r.c.writer && !PRESParticipant_fillRemoteEndpointMulticastLocatorQos(
                           self->participant, &r.multicast, &multicast, r.in.representation, r.guid, r.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "fillLocalEndpointMulticastLocatorQos");
        return false;
    }
    if (!PRESParticipant_fillRemoteEndpointUnicastLocatorQos(self->participant, &r.unicast, r.in.unicast,
                                                             r.in.representation, r.guid, r.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "fillLocalEndpointUnicastLocatorQos");
        return false;
    }
    if (r.c.writer) {
        psAssertWriterReadOnly(&r.ro.writer, r.writerProperty->parameters);
    } else {
        psAssertReaderReadOnly(&r.ro.reader, r.readerProperty->parameters);
    }
    const PRESEntityNameQosPolicy &announcedName =
        r.c.writer ? r.writerProperty->parameters.publication_name : r.readerProperty->parameters.subscription_name;
    if (!psAssertEntityName(self, r.c, psAssertRoName(r), announcedName)) {
        return false;
    }
    PRESDataRepresentationQosPolicy *representation =
        r.c.writer ? &r.ro.writer.dataRepresentation : &r.ro.reader.dataRepresentation;
    if (r.in.representation->length > 0 && !PRESDataRepresentationQosPolicy_copy(representation, r.in.representation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s, r.c.tableName);
        return false;
    }
    return psAssertList(self, psAssertRoTags(r), *r.in.dataTags, r.c.dataTagPool, r.c.dataTagListMax,
                        r.c.dataTagStringMax, "data tags", "data tags", r.c, r.in.topicName, false);
}

/*
 * What psAssertNewEndpoint took for an endpoint whose record was not made after all: each assertion that fails
 * before there is a record to remove would otherwise leave one more count on the pair of topic and type, and on
 * the TypeObject, that no removal ever gives back.
 */
void psAssertReleaseNewEndpoint(PsAssertRun &r, REDAWeakReference *topicType)
{
    PRESPsService *self = r.self;
    if (!PRESParticipant_removeRemoteTopicType(self->participant, topicType, r.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, "remoteTopicType");
    }
    *topicType = REDA_WEAK_REFERENCE_INITIALIZER;
    if (r.typeObject.manager != nullptr && r.typeObject.slot != REDA_WEAK_REFERENCE_SLOT_NONE &&
        !PRESParticipant_removeTypeObject(self->participant, &r.typeObject, QEL_FALSE, r.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, "TypeObject from table");
    }
    r.typeObject = REDA_WEAK_REFERENCE_INITIALIZER;
}

/* A new endpoint: the count limit, then its topic and type and its TypeObject with the participant. */
bool psAssertNewEndpoint(PsAssertRun &r, REDAWeakReference *topicType)
{
    PRESPsService *self = r.self;
    const bool counted = PRESPsService_isCountedKindI(r.guid->objectId);
    const int32_t maximum = r.c.writer ? self->remoteWriters.maximal : self->remoteReaders.maximal;
    const int32_t current = r.c.writer ? self->remoteWriterCount : self->remoteReaderCount;
    if (counted && maximum >= 0 && current >= maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_EXCEED_MAXIMUM_COUNT_sd, r.c.tableName, maximum);
        r.atLimit = true;
        return false;
    }
    int32_t status = 0;
    if (!PRESParticipant_addRemoteTopicType(self->participant, &status, topicType, r.in.topicName, r.in.typeName,
                                            r.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "addRemoteTopicType");
        return false;
    }
    if (!PRESParticipant_assertTypeObject(self->participant, &status, &r.typeObject, r.in.typeObjectKey,
                                          r.in.typeObject, QEL_TRUE, r.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                r.c.writer ? "assert remote writer's TypeObject" : "assert remote reader's TypeObject");
        psAssertReleaseNewEndpoint(r, topicType);
        return false;
    }
    const char *topic = psAssertText(r.in.topicName);
    const char *type = psAssertText(r.in.typeName);
    if (r.typeObject.manager != nullptr && r.typeObject.slot != REDA_WEAK_REFERENCE_SLOT_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_TYPE_OBJECT_STORED_sss, "PRESPsService_assertRemoteEndpoint",
                topic, type);
    } else if (r.in.typeObject != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TYPE_OBJECT_NOT_STORED_sss,
                "PRESPsService_assertRemoteEndpoint", topic, type);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_TYPE_OBJECT_NOT_RECEIVED_sss,
                "PRESPsService_assertRemoteEndpoint", topic, type);
    }
    return true;
}

/* What the read-write area of either class takes from the announcement, after the class's own fields. */
bool psAssertCommonReadWrite(PsAssertRun &r, PRESSequenceOctet *userData, PRESSequenceOctet *groupData,
                             PRESSequenceOctet *topicData, PRESPropertyQosPolicy *property,
                             REDAWeakReference *partition)
{
    PRESPsService *self = r.self;
    const struct {
        PRESSequenceOctet *area;
        const PRESSequenceOctet *announced;
        int32_t pool;
    } octets[] = {{userData, r.in.userData, r.c.userDataPool},
                  {groupData, r.in.groupData, r.c.groupDataPool},
                  {topicData, r.in.topicData, r.c.topicDataPool}};
    for (const auto &o : octets) {
        if (!psAssertOctets(self, o.area, *o.announced, o.pool, r.c.tableName)) {
            return false;
        }
    }
    if (!psAssertList(self, property, *r.in.property, r.c.propertyPool, r.c.propertyListMax, r.c.propertyStringMax,
                      "property", "properties", r.c, r.in.topicName, true)) {
        return false;
    }
    if (!PRESPsService_copyPartitionFromProperty(self, partition, r.in.partition, r.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "partition");
        return false;
    }
    return true;
}

bool psAssertWriterReadWrite(PsAssertRun &r, PRESPsServiceRemoteWriterRW *rw)
{
    PRESPsService *self = r.self;
    const DISCBuiltinTopicPublicationParameterData &p = r.writerProperty->parameters;
    if (r.created) {
        rw->partition.slot = REDA_WEAK_REFERENCE_SLOT_NONE;
    }
    psAssertLocators(&rw->unicastLocators, rw->unicastLocatorStorage, r.unicast, r.shmemIncompatible != 0,
                     r.shmemIncompatible != 0 && self->facade != nullptr && self->facade->configurator != nullptr
                         ? QELNetioConfigurator_getShmemClassId(self->facade->configurator)
                         : -1);
    rw->unicastFromParticipant = r.unicast.fromParticipant;
    rw->previousOwnershipStrength = rw->ownershipStrength;
    rw->ownershipStrength = p.ownership_strength;
    rw->persistenceDuration = p.persistence;
    rw->deadlinePeriod = psAssertOwnRounding(p.deadline);
    rw->latencyBudgetDuration = psAssertOwnRounding(p.latency_budget);
    rw->furtherWords[0] = (uint32_t)p.has_unknown_must_understand;
    rw->furtherWords[1] = (uint32_t)p.disable_positive_acks;
    if (!psAssertSequenceNumbers(rw, *r.writerProperty, r.created)) {
        return false;
    }
    if (r.created) {
        /* Counted once its sequence numbers are held. */
        rw->typeObject = {r.typeObject.manager, r.typeObject.slot, r.typeObject.epoch};
        if (PRESPsService_isCountedKindI(r.guid->objectId)) {
            ++self->remoteWriterCount;
        }
    }
    rw->lifespanChanged = rw->lifespanDuration.sec != p.lifespan.sec || rw->lifespanDuration.frac != p.lifespan.frac;
    rw->lifespanDuration = p.lifespan;
    if (!psAssertCommonReadWrite(r, &rw->userData, &rw->groupData, &rw->topicData, &rw->property, &rw->partition)) {
        return false;
    }
    REDAFastBufferPool *filters = self->pools[PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_PROPERTY];
    if (p.locator_filter.count > 0) {
        if (rw->locatorFilters.filters == nullptr &&
            (filters == nullptr || PRESLocatorFilterQosPolicy_initializeFromPool(
                                       &rw->locatorFilters, filters, self->channelSeqMaxLength) == nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, r.c.tableName);
            return false;
        }
        if (!PRESLocatorFilterQosPolicy_copy(&rw->locatorFilters, &p.locator_filter, &p.representation)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s, r.c.tableName);
            return false;
        }
    } else if (rw->locatorFilters.filters != nullptr) {
        PRESLocatorFilterQosPolicy_returnBuffer(&rw->locatorFilters, filters);
    }
    rw->asserted = 1;
    if (r.created) {
        self->internalClock->getTime(self->internalClock, &rw->firstAssertionTime);
    }
    return true;
}

bool psAssertReaderReadWrite(PsAssertRun &r, PRESPsServiceRemoteReaderRW *rw)
{
    PRESPsService *self = r.self;
    const DISCBuiltinTopicSubscriptionParameterData &p = r.readerProperty->parameters;
    if (r.created) {
        rw->partition.slot = REDA_WEAK_REFERENCE_SLOT_NONE;
        rw->typeObject = {r.typeObject.manager, r.typeObject.slot, r.typeObject.epoch};
        if (PRESPsService_isCountedKindI(r.guid->objectId)) {
            ++self->remoteReaderCount;
        }
    }
    const int32_t shmemClass =
        r.shmemIncompatible != 0 && self->facade != nullptr && self->facade->configurator != nullptr
            ? QELNetioConfigurator_getShmemClassId(self->facade->configurator)
            : -1;
    psAssertLocators(&rw->multicastLocators, rw->multicastLocatorStorage, r.multicast, false, -1);
    psAssertLocators(&rw->unicastLocators, rw->unicastLocatorStorage, r.unicast, r.shmemIncompatible != 0, shmemClass);
    rw->multicastFromParticipant = r.multicast.fromParticipant;
    rw->unicastFromParticipant = r.unicast.fromParticipant;
    rw->minimumSeparation = p.time_based_filter.minimum_separation;
    rw->deadlinePeriod = psAssertOwnRounding(p.deadline);
    rw->latencyBudgetDuration = psAssertOwnRounding(p.latency_budget);
    rw->furtherWords[0] = (uint32_t)p.disable_positive_acks;
    rw->furtherWords[1] = (uint32_t)p.vendor_flag;
    if (!psAssertContentFilter(self, &rw->contentFilterProperty, p.content_filter_property, r.in) ||
        !psAssertCommonReadWrite(r, &rw->userData, &rw->groupData, &rw->topicData, &rw->property, &rw->partition)) {
        return false;
    }
    if (p.vendor_number64 != 0) {
        rw->topicQueryDispatchWords[0] = (uint32_t)(p.vendor_number64 >> 32);
        rw->topicQueryDispatchWords[1] = (uint32_t)p.vendor_number64;
    }
    rw->asserted = 1;
    return true;
}

void psAssertReturnReadOnly(PsAssertRun &r)
{
    if (r.c.writer) {
        PRESPsServiceRemoteWriterRO_returnBuffers(&r.ro.writer, r.self);
    } else {
        PRESPsServiceRemoteReaderRO_returnBuffers(&r.ro.reader, r.self);
    }
}

/*
 * A link that failed part way leaves its pairs as the endpoint's removal would: the record is no longer asserted,
 * so that no local endpoint links to it and the next assertion links it as a new one, and the matches the link
 * made (whole, or left part made by the failure) are taken apart. Left in place, a part-made match would keep its
 * pair from ever linking again, the assertion that failed having reported no match.
 */
void psAssertUndoLink(PsAssertRun &r, REDACursor *cursor)
{
    PRESPsService *self = r.self;
    int32_t sessionCount = 1;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, r.guid)) {
        void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area != nullptr) {
            if (r.c.writer) {
                PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)area;
                rw->asserted = 0;
                sessionCount = rw->sequenceNumberCount;
            } else {
                ((PRESPsServiceRemoteReaderRW *)area)->asserted = 0;
            }
            REDACursor_finishReadWriteArea(cursor);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, r.c.tableName);
        }
    }
    bool undone;
    if (r.c.writer) {
        QELNtpTime now = {0, 0};
        self->internalClock->getTime(self->internalClock, &now);
        undone = PRESPsService_removeRemoteWriterInRrwTable(self, r.guid, &now, sessionCount, r.worker) != 0;
    } else {
        undone = PRESPsService_removeRemoteReaderInWrrTable(self, r.guid, r.worker) != 0;
    }
    if (!undone) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                r.c.writer ? "removeRemoteWriterInRrwTable" : "removeRemoteReaderInWrrTable");
    }
}

/* Steps with the remote table locked; false on a failure or when the endpoint is ignored (r.ignored). */
bool psAssertLocked(PsAssertRun &r, REDACursor *cursor, QELBool linkByEvent, bool *matched)
{
    PRESPsService *self = r.self;
    if (PRESParticipant_isEndpointIgnored(self->participant, r.guid, r.worker)) {
        r.ignored = true;
        return false;
    }
    /*
     * A writer's channel count comes with its announcement: past the channels of the most locator filters this
     * service holds and the TopicQuery channel nothing would use them, and a peer's word must not size the record's
     * arrays and the sessions linked for each reader. Refused before any record is made.
     */
    const int32_t channelMax = (self->channelSeqMaxLength > 1 ? self->channelSeqMaxLength : 1) + 1;
    if (r.c.writer && r.writerProperty != nullptr && r.writerProperty->channelCount > channelMax) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "channel count");
        return false;
    }
    if (!psAssertBuildReadOnly(r)) {
        psAssertReturnReadOnly(r);
        return false;
    }
    REDAWeakReference *topicType = r.c.writer ? &r.ro.writer.topicType : &r.ro.reader.topicType;
    r.created = !REDACursor_gotoKeyEqual(cursor, nullptr, r.guid);
    if (r.created) {
        if (!psAssertNewEndpoint(r, topicType)) {
            psAssertReturnReadOnly(r);
            return false;
        }
    } else {
        if (!PRESParticipant_lookupRemoteTopicType(self->participant, topicType, r.in.topicName, r.in.typeName,
                                                   r.worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "lookupRemoteTopicType");
            psAssertReturnReadOnly(r);
            return false;
        }
        if (PRESParticipant_isRemoteTopicTypeIgnored(self->participant, topicType, r.worker)) {
            r.ignored = true;
            psAssertReturnReadOnly(r);
            return false;
        }
    }
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    QELBool existed = QEL_FALSE;
    /* A known record keeps its description: the new one is not compared with it, only thrown away. */
    void *area = REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, &existed, &record, r.guid,
                                                         r.created ? &r.ro : nullptr, self->tableEA);
    if (area == nullptr || existed) {
        /* The stored description stays as it was: this one only served the checks. */
        psAssertReturnReadOnly(r);
    }
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, r.c.tableName);
        if (r.created) {
            psAssertReleaseNewEndpoint(r, topicType);
        }
        return false;
    }
    r.created = !existed;
    /*
     * A known record whose earlier assertion failed was never linked: its pairs have no match records for the
     * modify event to revisit, so it is linked as a new one.
     */
    bool linked = false;
    bool filled = false;
    if (r.c.writer) {
        PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)area;
        linked = existed && rw->asserted != 0;
        PRESPsServiceRemoteLocatorSeq_copyToPolicy(&r.previousUnicast.locators, &rw->unicastLocators);
        r.previousUnicast.fromParticipant = rw->unicastFromParticipant;
        filled = psAssertWriterReadWrite(r, rw);
    } else {
        PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)area;
        linked = existed && rw->asserted != 0;
        PRESPsServiceRemoteLocatorSeq_copyToPolicy(&r.previousUnicast.locators, &rw->unicastLocators);
        PRESPsServiceRemoteLocatorSeq_copyToPolicy(&r.previousMulticast.locators, &rw->multicastLocators);
        r.previousUnicast.fromParticipant = rw->unicastFromParticipant;
        r.previousMulticast.fromParticipant = rw->multicastFromParticipant;
        filled = psAssertReaderReadWrite(r, rw);
    }
    REDACursor_finishReadWriteArea(cursor);
    /* A failed fill leaves the asserted flag as it was. */
    r.wasAsserted = linked;
    r.assertedAfter = filled || linked;
    r.locatorsReplaced = true;
    if (!filled) {
        return false;
    }
    const PRESPsServiceLinkEventData event = {record, r.guid->objectId};
    if (linked) {
        *matched = PRESPsService_postEventI(self, PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT, &event,
                                            (int32_t)sizeof(event)) != 0;
    } else if (linkByEvent) {
        *matched = PRESPsService_postEventI(self, PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT, &event,
                                            (int32_t)sizeof(event)) != 0;
    } else {
        *matched = r.c.writer ? PRESPsService_linkToLocalReader(self, &record, r.worker) != 0
                              : PRESPsService_linkToLocalWriter(self, &record, r.worker) != 0;
        if (!*matched) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s,
                    r.c.writer ? "PRESPsService_linkToLocalReader" : "PRESPsService_linkToLocalWriter");
            psAssertUndoLink(r, cursor);
            r.assertedAfter = false;
        }
    }
    return *matched;
}

/* The participant's locator ping channel learns the endpoint's destinations; false when it refused them. */
bool psAssertPingDestinations(PsAssertRun &r)
{
    PRESPsService *self = r.self;
    PRESLocatorPingChannel *channel = (PRESLocatorPingChannel *)self->participant->locatorPingChannel;
    if (channel == nullptr) {
        return true;
    }
    /*
     * Lists that were the participant's were never the endpoint's destinations: the channel does not take them away.
     * Nor does it take the lists of a record never asserted (an assertion that failed part way): it was never given
     * them.
     */
    if (PRESLocatorPingChannel_assertRemoteEndpointDestinations(
            channel, r.guid, &r.unicast, r.c.writer ? nullptr : &r.multicast,
            r.wasAsserted ? &r.previousUnicast : nullptr, r.wasAsserted && !r.c.writer ? &r.previousMulticast : nullptr,
            r.worker)) {
        return true;
    }
    const MIGRtpsGuidPrefix &local = self->participant->guid.prefix;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOTE_DESTINATIONS_xxxxxxx, local.hostId, local.appId,
            local.instanceId, r.guid->prefix.hostId, r.guid->prefix.appId, r.guid->prefix.instanceId, r.guid->objectId);
    return false;
}

/* The configuration listener hears of every endpoint that is not built in. */
void psAssertNotify(PsAssertRun &r, const void *property)
{
    PRESPsService *self = r.self;
    const PRESPsServiceRemoteEndpointConfigListener *listener =
        (const PRESPsServiceRemoteEndpointConfigListener *)self->remoteEndpointConfigListener;
    if (listener == nullptr) {
        return;
    }
    if (!PRESPsService_enterTableEAI(self, r.worker)) {
        return;
    }
    if ((r.guid->objectId & 0x80u) == 0) {
        if (!r.created && listener->onRemoteEndpointModified != nullptr) {
            listener->onRemoteEndpointModified(listener, r.guid, &r.previousUnicast.locators, property, r.worker);
        } else if (r.created && listener->onRemoteEndpointAsserted != nullptr) {
            listener->onRemoteEndpointAsserted(listener, r.guid, property, r.worker);
        }
    }
    PRESPsService_leaveTableEAI(self, r.worker);
}

/* Permissions refused: the endpoint is ignored from now on. */
bool psAssertCheckPermissions(PsAssertRun &r, const void *property, int32_t *failReason)
{
    PRESPsService *self = r.self;
    int32_t exists = 0;
    if (!PRESPsService_remoteTopicFromRemoteParticipantExists(r.in.typeName, r.in.topicName, self, &exists, r.guid,
                                                              r.worker)) {
        const MIGRtpsGuidPrefix &local = self->participant->guid.prefix;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOTE_TOPIC_xxxxxxsss, local.hostId, local.appId,
                local.instanceId, r.guid->prefix.hostId, r.guid->prefix.appId, r.guid->prefix.instanceId,
                psAssertText(r.in.topicName), psAssertText(r.in.typeName),
                "failed to check if remote topic exists for this remote participant");
        return false;
    }
    if (PRESParticipant_checkRemoteEndpoint(self->participant, r.guid, property, exists, r.worker)) {
        return true;
    }
    PRESPsService_removeRemoteEndpointPendingMatches(self, r.guid, nullptr, r.worker);
    if (PRESPsService_ignoreRemoteEndpoint(self, r.guid, r.worker) && failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_IGNORED;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "check remote endpoint permissions");
    return false;
}

} // namespace

QELBool PRESPsService_postEventI(PRESPsService *self, int32_t record, const void *data, int32_t size)
{
    const PRESPsServiceEventListener &listener = self->eventListeners[record];
    QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
    if (listener.listener.onEvent == nullptr || generator == nullptr) {
        return QEL_TRUE;
    }
    uint32_t storage[8] = {};
    memcpy(storage, data, (size_t)(size < (int32_t)sizeof(storage) ? size : (int32_t)sizeof(storage)));
    const QELNtpTime now = {0, 0};
    if (!generator->postEvent(generator, &now, &now, &listener.listener, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_getEndpointSecurityAttributes(int32_t attributeFlags, const uint32_t propertyInfo[2],
                                                    PRESPsServiceEndpointSecurityInfo *info, PRESPsService *self,
                                                    uint32_t *flagsOut, const MIGRtpsGuid *guid, const char *topicName)
{
    const bool firstValid = (propertyInfo[0] & kSecurityValid) != 0;
    const bool secondValid = (propertyInfo[1] & kSecurityValid) != 0;
    if (firstValid && secondValid) {
        info->endpointAttributes = propertyInfo[0];
        info->pluginEndpointAttributes = propertyInfo[1];
        *flagsOut = kSecurityValid;
        return QEL_TRUE;
    }
    if (attributeFlags >= 0) {
        info->endpointAttributes = PRESParticipantSecurityAttributes_toMask((uint32_t)attributeFlags);
        info->pluginEndpointAttributes = 0;
        *flagsOut = (uint32_t)attributeFlags;
    } else if (PRESParticipant_isSecurityEnabled(self->participant)) {
        const uint32_t kind = guid->objectId & 0xFFu;
        const uint32_t firstKeyOctet = guid->objectId >> 24;
        if ((kind & 0x80u) != 0 && firstKeyOctet != 0xFFu) {
            info->endpointAttributes = 0;
            info->pluginEndpointAttributes = 0;
            *flagsOut = kSecurityValid;
        } else {
            PRESEndpointSecurityInfo asked = {};
            if (!PRESParticipant_getEndpointSecInfo(self->participant, &asked, guid, topicName)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "remote endpoint security info");
                return QEL_FALSE;
            }
            info->endpointAttributes = asked.securityAttributes;
            info->pluginEndpointAttributes = asked.pluginSecurityAttributes;
            *flagsOut = kSecurityValid;
        }
    } else {
        info->endpointAttributes = 0;
        info->pluginEndpointAttributes = 0;
        *flagsOut = kSecurityValid;
    }
    if (firstValid) {
        info->endpointAttributes = propertyInfo[0];
    } else if (secondValid) {
        info->pluginEndpointAttributes = propertyInfo[1];
    }
    return QEL_TRUE;
}

QELBool PRESPsService_remoteTopicFromRemoteParticipantExists(const char *typeName, const char *topicName,
                                                             PRESPsService *self, int32_t *exists,
                                                             const MIGRtpsGuid *guid, REDAWorker *worker)
{
    *exists = 0;
    REDAWeakReference pair = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!PRESParticipant_lookupRemoteTopicType(self->participant, &pair, topicName, typeName, worker)) {
        return QEL_TRUE;
    }
    for (int32_t table : {PRES_PS_SERVICE_TABLE_REMOTE_WRITER, PRES_PS_SERVICE_TABLE_REMOTE_READER}) {
        const char *name = PRESPsService_g_tableNames[table];
        REDACursor *cursor = PRESPsService_startCursorI(self, table, 1, worker);
        if (cursor == nullptr) {
            return QEL_FALSE;
        }
        REDACursor_gotoTop(cursor);
        while (*exists == 0 && REDACursor_gotoNext(cursor)) {
            const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
            if (key == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, name);
                REDACursor_finish(cursor);
                return QEL_FALSE;
            }
            if (memcmp(&key->prefix, &guid->prefix, sizeof(key->prefix)) != 0) {
                continue;
            }
            /* Both read-only areas lead with the topic type. */
            const REDAWeakReference *topicType = (const REDAWeakReference *)REDACursor_getReadOnlyArea(cursor);
            if (topicType == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, name);
                REDACursor_finish(cursor);
                return QEL_FALSE;
            }
            if (PRESParticipant_equalTopicName(self->participant, topicType, &pair, nullptr, worker) &&
                PRESParticipant_equalTypeName(self->participant, topicType, &pair, nullptr, worker)) {
                *exists = 1;
            }
        }
        REDACursor_finish(cursor);
        if (*exists != 0) {
            break;
        }
    }
    return QEL_TRUE;
}

QELBool PRESPsService_assertRemoteEndpoint(PRESPsService *self, int32_t *failReason, const MIGRtpsGuid *guid,
                                           const void *property, QELBool linkByEvent, REDAWorker *worker)
{
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    const int32_t kind = PRESPsService_getEndpointKindI(guid->objectId);
    PsAssertRun r;
    memset(&r, 0, sizeof(r));
    r.self = self;
    r.guid = guid;
    r.worker = worker;
    r.typeObject.slot = REDA_WEAK_REFERENCE_SLOT_NONE;
    if (!PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(self->participant, &r.shmemIncompatible,
                                                                                &guid->prefix, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "getLocalOrRemoteParticipantShmemTransportCompatibility");
        return QEL_FALSE;
    }
    if (kind == 0 || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    r.c = psAssertClassOf(self, kind == PRES_PS_SERVICE_GROUP_KIND_WRITER);
    if (r.c.writer) {
        r.writerProperty = (const PRESPsRemoteWriterProperty *)property;
        r.in = psAssertInputOf(r.writerProperty->parameters);
        r.in.entityName = &r.writerProperty->parameters.publication_name;
    } else {
        r.readerProperty = (const PRESPsRemoteReaderProperty *)property;
        r.in = psAssertInputOf(r.readerProperty->parameters);
        r.in.entityName = &r.readerProperty->parameters.subscription_name;
    }
    if (PRESParticipant_isSecurityEnabled(self->participant) && !psAssertCheckPermissions(r, property, failReason)) {
        return QEL_FALSE;
    }
    r.ro.writer.topicType.slot = REDA_WEAK_REFERENCE_SLOT_NONE;
    r.ro.reader.topicType.slot = REDA_WEAK_REFERENCE_SLOT_NONE;
    /*
     * A cursor no one on this worker has started: the assertion also runs inside walks that hold the table through
     * the first one (a participant's removal calls the readers' listeners, and discovery's asserts the builtin
     * endpoints of an announcement it takes), and starting that again would take the walk's lock from it.
     */
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, r.c.table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[r.c.table]);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    bool matched = false;
    const bool ok = psAssertLocked(r, cursor, linkByEvent, &matched);
    REDACursor_finish(cursor);
    if (r.ignored) {
        if (failReason != nullptr) {
            *failReason = PRES_PS_SERVICE_RETCODE_IGNORED;
        }
        return QEL_FALSE;
    }
    if (!ok) {
        if (r.atLimit && failReason != nullptr) {
            *failReason = PRES_PS_SERVICE_RETCODE_OUT_OF_RESOURCES;
        }
        /* A record still asserted keeps the locators this assertion gave it: the channel follows them. */
        if (r.assertedAfter && r.locatorsReplaced) {
            psAssertPingDestinations(r);
        }
        return QEL_FALSE;
    }
    if (psAssertPingDestinations(r)) {
        psAssertNotify(r, property);
    }
    return QEL_TRUE;
}

QELBool PRESPsService_hasRoomForRemoteEndpoint(PRESService *self, QELBool writer, REDAWorker *worker)
{
    PRESPsService *service = (PRESPsService *)self;
    const int32_t table = writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER;
    /* The counts change under the table's lock: read them under it too. */
    REDACursor *cursor = PRESPsService_startFreeCursorI(service, table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[table]);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    const int32_t maximum = writer ? service->remoteWriters.maximal : service->remoteReaders.maximal;
    const int32_t current = writer ? service->remoteWriterCount : service->remoteReaderCount;
    REDACursor_finish(cursor);
    return maximum < 0 || current < maximum ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_assertRemoteEndpointAndPostLinkEvent(PRESService *self, int32_t *status, const void *data,
                                                           const void *property, REDAWorker *worker)
{
    if (data == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        if (status != nullptr) {
            *status = PRES_PS_SERVICE_RETCODE_ERROR;
        }
        return QEL_FALSE;
    }
    return PRESPsService_assertRemoteEndpoint((PRESPsService *)self, status, (const MIGRtpsGuid *)data, property,
                                              QEL_TRUE, worker);
}

namespace {

/*
 * One record of the participant's: the lists it took from its participant resolved again, as its assertion resolves
 * them; true with *changed when they differ from what it holds, which the record then takes. Its own announced lists
 * stay as they are.
 */
bool psFollowResolve(PsAssertRun &r, void *area, const void *readOnly, bool *changed)
{
    const PRESLocatorQosPolicy none = {};
    PRESPsServiceRemoteLocatorSeq *unicastArea = nullptr;
    PRESPsServiceRemoteLocator *unicastStorage = nullptr;
    PRESPsServiceRemoteLocatorSeq *multicastArea = nullptr;
    PRESPsServiceRemoteLocator *multicastStorage = nullptr;
    const PRESDataRepresentationQosPolicy *representation = nullptr;
    int32_t *unicastFromParticipant = nullptr;
    int32_t *multicastFromParticipant = nullptr;
    if (r.c.writer) {
        PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)area;
        if (rw->asserted == 0) {
            return true;
        }
        unicastArea = &rw->unicastLocators;
        unicastStorage = rw->unicastLocatorStorage;
        unicastFromParticipant = &rw->unicastFromParticipant;
        representation = &((const PRESPsServiceRemoteWriterRO *)readOnly)->dataRepresentation;
    } else {
        PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)area;
        if (rw->asserted == 0) {
            return true;
        }
        unicastArea = &rw->unicastLocators;
        unicastStorage = rw->unicastLocatorStorage;
        unicastFromParticipant = &rw->unicastFromParticipant;
        multicastArea = &rw->multicastLocators;
        multicastStorage = rw->multicastLocatorStorage;
        multicastFromParticipant = &rw->multicastFromParticipant;
        representation = &((const PRESPsServiceRemoteReaderRO *)readOnly)->dataRepresentation;
    }
    PRESPsServiceRemoteLocatorSeq_copyToPolicy(&r.previousUnicast.locators, unicastArea);
    r.previousUnicast.fromParticipant = *unicastFromParticipant;
    r.unicast = r.previousUnicast;
    if (multicastArea != nullptr) {
        PRESPsServiceRemoteLocatorSeq_copyToPolicy(&r.previousMulticast.locators, multicastArea);
        r.previousMulticast.fromParticipant = *multicastFromParticipant;
        r.multicast = r.previousMulticast;
    }
    bool unicastChanged = false;
    bool multicastChanged = false;
    if (*unicastFromParticipant != 0) {
        if (!PRESParticipant_fillRemoteEndpointUnicastLocatorQos(r.self->participant, &r.unicast, &none, representation,
                                                                 r.guid, r.worker)) {
            return false;
        }
        unicastChanged = PRESLocatorQosPolicy_compare(&r.unicast.locators, &r.previousUnicast.locators) != 0;
    }
    if (multicastArea != nullptr && *multicastFromParticipant != 0) {
        if (!PRESParticipant_fillRemoteEndpointMulticastLocatorQos(r.self->participant, &r.multicast, &none,
                                                                   representation, r.guid, r.worker)) {
            return false;
        }
        multicastChanged = PRESLocatorQosPolicy_compare(&r.multicast.locators, &r.previousMulticast.locators) != 0;
    }
    if (unicastChanged) {
        const int32_t shmemClass =
            r.shmemIncompatible != 0 && r.self->facade != nullptr && r.self->facade->configurator != nullptr
                ? QELNetioConfigurator_getShmemClassId(r.self->facade->configurator)
                : -1;
        psAssertLocators(unicastArea, unicastStorage, r.unicast, r.shmemIncompatible != 0, shmemClass);
    }
    if (multicastChanged) {
        psAssertLocators(multicastArea, multicastStorage, r.multicast, false, -1);
    }
    *changed = unicastChanged || multicastChanged;
    return true;
}

/* The records of one table of the participant's prefix follow its locators; false at the first that could not. */
bool psFollowTable(PRESPsService *self, bool writer, const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    PsAssertRun r;
    memset(&r, 0, sizeof(r));
    r.self = self;
    r.worker = worker;
    r.c = psAssertClassOf(self, writer);
    const MIGRtpsGuid first = {*prefix, 0};
    if (!PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(self->participant, &r.shmemIncompatible,
                                                                                prefix, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "getLocalOrRemoteParticipantShmemTransportCompatibility");
        return false;
    }
    /* The changed records, a few at a time: the ping channel hears of them once the table is let go, as it does of an
     * assertion's. */
    struct Followed {
        MIGRtpsGuid guid;
        PRESEndpointLocatorQos unicast, multicast, previousUnicast, previousMulticast;
    };
    Followed followed[4];
    bool ok = true;
    bool more = true;
    MIGRtpsGuid from = first;
    while (ok && more) {
        more = false;
        int32_t count = 0;
        /* Not the walk's own cursor: this runs while the participant is asserted, inside walks of these tables. */
        REDACursor *cursor = PRESPsService_startFreeCursorI(self, r.c.table, 0, worker);
        if (cursor == nullptr) {
            return false;
        }
        if (!REDACursor_lockTable(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[r.c.table]);
            REDACursor_finish(cursor);
            return false;
        }
        if (REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &from)) {
            do {
                const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
                if (key == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, r.c.tableName);
                    ok = false;
                    break;
                }
                if (memcmp(&key->prefix, prefix, sizeof(*prefix)) != 0) {
                    break;
                }
                if (count == (int32_t)(sizeof(followed) / sizeof(followed[0]))) {
                    from = *key;
                    more = true;
                    break;
                }
                const void *readOnly = REDACursor_getReadOnlyArea(cursor);
                void *area = readOnly != nullptr ? REDACursor_modifyReadWriteArea(cursor, nullptr) : nullptr;
                if (area == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, r.c.tableName);
                    ok = false;
                    break;
                }
                r.guid = key;
                bool changed = false;
                const bool resolved = psFollowResolve(r, area, readOnly, &changed);
                REDACursor_finishReadWriteArea(cursor);
                if (!resolved) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "fillRemoteEndpointLocatorQos");
                    ok = false;
                    continue;
                }
                if (!changed) {
                    continue;
                }
                /* The matches take the record's new lists as they take an endpoint's own change of locators. */
                PRESPsServiceLinkEventData event = {REDA_WEAK_REFERENCE_INITIALIZER, key->objectId};
                if (!REDACursor_getWeakReference(cursor, nullptr, &event.remoteEndpoint) ||
                    !PRESPsService_postEventI(self, PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT, &event,
                                              (int32_t)sizeof(event))) {
                    ok = false;
                }
                followed[count++] = {*key, r.unicast, r.multicast, r.previousUnicast, r.previousMulticast};
            } while (REDACursor_gotoNext(cursor));
        }
        REDACursor_finish(cursor);
        for (int32_t i = 0; i < count; ++i) {
            r.guid = &followed[i].guid;
            r.unicast = followed[i].unicast;
            r.multicast = followed[i].multicast;
            r.previousUnicast = followed[i].previousUnicast;
            r.previousMulticast = followed[i].previousMulticast;
            r.wasAsserted = true;
            ok = psAssertPingDestinations(r) && ok;
        }
    }
    return ok;
}

} // namespace

QELBool PRESPsService_followRemoteParticipantLocators(PRESService *self, const MIGRtpsGuidPrefix *prefix,
                                                      REDAWorker *worker)
{
    PRESPsService *service = (PRESPsService *)self;
    const bool readers = psFollowTable(service, false, prefix, worker);
    const bool writers = psFollowTable(service, true, prefix, worker);
    return readers && writers ? QEL_TRUE : QEL_FALSE;
}
