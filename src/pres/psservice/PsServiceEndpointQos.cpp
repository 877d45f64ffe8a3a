#include <string.h>

#include <functional>
#include <initializer_list>
#include <utility>

#include "osapi/Heap.h"
#include "pres/common/SampleSignature.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char kPsWriterTableName[] = "pres psWriter";
const char kPsReaderTableName[] = "pres psReader";

void psQosSetReason(int32_t *failReason)
{
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_INCONSISTENT;
    }
}

template <typename T>
bool psQosSame(const T &left, const T &right)
{
    return memcmp(&left, &right, sizeof(T)) == 0;
}

bool psQosTypeSupportSame(const PRESTypeSupportQosPolicy &left, const PRESTypeSupportQosPolicy &right)
{
    return left.plugin_data == right.plugin_data && left.cdrPaddingKind == right.cdrPaddingKind;
}

bool psQosGuidIsZero(const MIGRtpsGuid &guid)
{
    return guid.prefix.hostId == 0 && guid.prefix.appId == 0 && guid.prefix.instanceId == 0 && guid.objectId == 0;
}

/* A zero virtual GUID in a changed property means "keep the current one". */
bool psQosVirtualGuidKept(const MIGRtpsGuid &current, const MIGRtpsGuid &proposed)
{
    return psQosGuidIsZero(proposed) || psQosSame(current, proposed);
}

/*
 * One period of the liveliness assertions: the lease over the assertions in 16.16 fixed point. The division runs
 * in 64 bits so leases of 32768 s and more keep their value; no assertions at all cannot give a period.
 */
bool psQosAssertPeriod(QELNtpTime *period, const PRESLivelinessQosPolicy &liveliness)
{
    if (liveliness.lease_duration.sec == 0x7FFFFFFF) {
        period->sec = 0x7FFFFFFF;
        period->frac = 0xFFFFFFFFu;
        return true;
    }
    if (liveliness.assertions_per_lease_duration <= 0) {
        return false;
    }
    const int64_t lease =
        (int64_t)liveliness.lease_duration.sec * 65536 + (int64_t)(liveliness.lease_duration.frac >> 16);
    const int64_t value = lease / liveliness.assertions_per_lease_duration;
    period->sec = (int32_t)(value >> 16);
    period->frac = (uint32_t)((uint64_t)value << 16);
    return true;
}

/* A name into the area's pooled buffer: an absent name empties it; a name without a buffer cannot be kept. */
bool psQosCopyName(char *destination, const char *source)
{
    if (source == nullptr) {
        if (destination != nullptr) {
            destination[0] = '\0';
        }
        return true;
    }
    if (destination == nullptr) {
        return source[0] == '\0';
    }
    const size_t length = strnlen(source, PRES_PS_SERVICE_NAME_BUFFER_SIZE - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
    return true;
}

bool psQosCopyNames(PRESPsEndpointHead *head, const PRESEntityNameQosPolicy &names, const char *step)
{
    if (!psQosCopyName(head->name, names.name) || !psQosCopyName(head->roleName, names.role_name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, step);
        return false;
    }
    return true;
}

bool psQosNamesSame(const PRESPsEndpointHead *head, const PRESEntityNameQosPolicy &names)
{
    return PRESPsService_namesEqualI(head->name, names.name) &&
           PRESPsService_namesEqualI(head->roleName, names.role_name);
}

bool psQosCopyRepresentation(PRESDataRepresentationQosPolicy *destination,
                             const PRESDataRepresentationQosPolicy &source)
{
    if (!PRESDataRepresentationQosPolicy_copy(destination, &source)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_s, "sequence for data representation");
        return false;
    }
    return true;
}

/* The first failing check of an ordered list refuses the change. */
bool psQosAllSame(std::initializer_list<std::function<bool()>> checks)
{
    for (const std::function<bool()> &check : checks) {
        if (!check()) {
            return false;
        }
    }
    return true;
}

/* The writer's immutable QoS, in the order a change is checked. */
bool psWriterImmutablesSame(const PRESPsWriter *area, const PRESPsWriterQos &q, const MIGRtpsGuid &virtualGuid)
{
    const PRESPsWriterQos &c = area->qos;
    return psQosAllSame({
        [&] { return c.endpointKindFlags == q.endpointKindFlags; },
        [&] { return psQosTypeSupportSame(c.type_support, q.type_support); },
        [&] { return (area->head.reliable != 0) == (q.reliability.kind == 2); },
        [&] { return c.reliability.acknowledgment_mode == q.reliability.acknowledgment_mode; },
        [&] { return c.publish_mode.flowController == q.publish_mode.flowController; },
        [&] { return c.disable_positive_acks == q.disable_positive_acks; },
        [&] { return c.disable_inline_keyhash == q.disable_inline_keyhash; },
        [&] { return c.serialize_key_with_dispose == q.serialize_key_with_dispose; },
        [&] { return c.transport_priority == q.transport_priority; },
        [&] { return memcmp(c.enabledTransports, q.enabledTransports, sizeof(c.enabledTransports)) == 0; },
        [&] { return psQosSame(c.reliability.max_blocking_time, q.reliability.max_blocking_time); },
        [&] { return psQosSame(c.liveliness, q.liveliness); },
        [&] { return psQosSame(c.destination_order, q.destination_order); },
        [&] { return psQosSame(c.durability, q.durability); },
        [&] { return psQosSame(c.durability_service, q.durability_service); },
        [&] { return psQosSame(c.ownership, q.ownership); },
        [&] { return psQosSame(c.history, q.history); },
        [&] { return psQosSame(c.resource_limits, q.resource_limits); },
        [&] { return psQosSame(c.writer_resource_limits, q.writer_resource_limits); },
        [&] { return c.builtinMarker == q.builtinMarker; },
        [&] { return c.maxSamples == q.maxSamples; },
        [&] { return psQosSame(c.batch, q.batch); },
        [&] { return psQosSame(c.service, q.service); },
        [&] { return psQosSame(c.topic_query_dispatch, q.topic_query_dispatch); },
        [&] { return psQosVirtualGuidKept(virtualGuid, q.virtual_guid); },
        [&] { return psQosNamesSame(&area->head, q.publication_name); },
        [&] {
            return (q.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_BUILTIN) == 0 || c.peerEntityId == q.peerEntityId;
        },
        [&] {
            return c.encapsulation.length == q.encapsulation.length &&
                   c.encapsulation.maximum == q.encapsulation.maximum &&
                   (q.encapsulation.length <= 0 ||
                    memcmp(c.encapsulation.elements, q.encapsulation.elements,
                           (size_t)q.encapsulation.length * sizeof(PRESTransportEncapsulationProperty)) == 0);
        },
    });
}

/* The encapsulation list into the area's own heap array, grown when the property lists more. */
bool psWriterCopyEncapsulations(PRESTransportEncapsulationQosPolicy *area,
                                const PRESTransportEncapsulationQosPolicy &property)
{
    const int32_t count = property.length > 0 ? property.length : 0;
    if (area->length < count || (area->elements == nullptr && count > 0)) {
        PRESTransportEncapsulationProperty *elements = area->elements;
        if (!QELOsapiHeap_reallocateArray(&elements, count, PRESTransportEncapsulationProperty)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d,
                    (int)(count * (int32_t)sizeof(PRESTransportEncapsulationProperty)));
            return false;
        }
        area->elements = elements;
    }
    area->length = count;
    area->maximum = property.maximum;
    if (count > 0) {
        memcpy(area->elements, property.elements, (size_t)count * sizeof(PRESTransportEncapsulationProperty));
    }
    return true;
}

/* What writers and readers take alike at creation: the shared immutable policies and the group's settings. */
template <typename Area, typename Qos>
void psQosCopyCreatedShared(Area *area, const Qos &q, const PRESPresentationQosPolicy *presentation,
                            const REDAWeakReference *partition)
{
    Qos &c = area->qos;
    memcpy(c.enabledTransports, q.enabledTransports, sizeof(c.enabledTransports));
    c.endpointKindFlags = q.endpointKindFlags;
    area->head.protocolFlags = q.endpointKindFlags;
    c.type_support = q.type_support;
    c.reliability = q.reliability;
    area->head.reliable = q.reliability.kind == 2;
    c.builtinMarker = q.builtinMarker;
    c.liveliness = q.liveliness;
    c.destination_order = q.destination_order;
    c.durability = q.durability;
    c.ownership = q.ownership;
    c.history = q.history;
    c.resource_limits = q.resource_limits;
    c.service = q.service;
    c.disable_positive_acks = q.disable_positive_acks;
    if (presentation != nullptr) {
        area->presentation = *presentation;
    }
    if (partition != nullptr) {
        area->head.partition = *partition;
    }
}

/* What a writer keeps from its property at creation only. */
bool psWriterCopyCreated(PRESPsWriter *area, const PRESPsWriterQos &q, const PRESPresentationQosPolicy *presentation,
                         const REDAWeakReference *partition, const MIGRtpsGuid *fallbackVirtualGuid, REDAWorker *worker)
{
    PRESPsWriterQos &c = area->qos;
    if (!psQosGuidIsZero(q.virtual_guid)) {
        c.virtual_guid = q.virtual_guid;
    } else if (fallbackVirtualGuid != nullptr) {
        c.virtual_guid = *fallbackVirtualGuid;
    } else {
        c.virtual_guid = area->endpointEntity.guid;
    }
    psQosCopyCreatedShared(area, q, presentation, partition);
    c.transport_priority = q.transport_priority;
    c.publish_mode = q.publish_mode;
    area->flowControllerWord = 0;
    if (q.publish_mode.flowController != nullptr) {
        PRESFlowControllerProperty flowProperty;
        if (!PRESFlowController_getProperty(q.publish_mode.flowController, &flowProperty, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "invalid flow controller");
            return false;
        }
        area->flowControllerWord = flowProperty.bytesPerToken;
    }
    c.maxSamples = q.maxSamples;
    area->maxSamples = q.maxSamples;
    if (!psQosAssertPeriod(&area->assertPeriod, q.liveliness)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "assertions_per_lease_duration");
        return false;
    }
    area->durability = q.durability;
    c.durability_service = q.durability_service;
    c.writer_resource_limits = q.writer_resource_limits;
    area->maxRemoteReaderFilters = q.writer_resource_limits.max_remote_reader_filters;
    area->maxBatches = q.writer_resource_limits.max_batches;
    c.batch = q.batch;
    area->batchQos = q.batch;
    c.disable_inline_keyhash = q.disable_inline_keyhash;
    c.serialize_key_with_dispose = q.serialize_key_with_dispose;
    c.initial_virtual_sequence_number = q.initial_virtual_sequence_number;
    if (!psWriterCopyEncapsulations(&c.encapsulation, q.encapsulation) ||
        !psQosCopyNames(&area->head, q.publication_name, "copyPublicationName")) {
        return false;
    }
    c.topic_query_dispatch = q.topic_query_dispatch;
    return psQosCopyRepresentation(&area->representation, q.representation);
}

/*
 * Whether the user data and the property list fit the room the area keeps for them. Asked before anything is copied:
 * a change that cannot take them fails, and it must not leave the values copied before them (a deadline, a strength)
 * in the area, where matching and the deadline check would use them though nothing announced them.
 */
bool psQosVariablePartsFit(const PRESSequenceOctet &dataRoom, const PRESPropertyQosPolicy &listRoom,
                           const PRESSequenceOctet &data, const PRESPropertyQosPolicy &list)
{
    if (data.length < 0 || data.length > dataRoom.maximum ||
        (data.length > 0 && (dataRoom.buffer == nullptr || data.buffer == nullptr))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copySequenceOctet");
        return false;
    }
    if (list.length > listRoom.maximum || list.stringUsed > listRoom.stringCapacity) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copyPropertyPolicy");
        return false;
    }
    return true;
}

/* What a writer takes from every accepted property. */
bool psWriterCopyCommon(PRESPsWriter *area, const PRESPsWriterQos &q, bool modify)
{
    PRESPsWriterQos &c = area->qos;
    if (!psQosVariablePartsFit(area->head.userData, area->property, q.user_data, q.property)) {
        return false;
    }
    c.unicastLocators = q.unicastLocators;
    if (modify) {
        area->previousOwnershipStrength[0] = c.ownership_strength;
    } else {
        memset(area->previousOwnershipStrength, 0, sizeof(area->previousOwnershipStrength));
    }
    c.ownership_strength = q.ownership_strength;
    c.availability.enable_required_subscriptions = q.availability.enable_required_subscriptions;
    c.availability.max_data_availability_waiting_time = q.availability.max_data_availability_waiting_time;
    c.availability.max_endpoint_availability_waiting_time = q.availability.max_endpoint_availability_waiting_time;
    c.deadline = q.deadline;
    area->head.deadlinePeriod = q.deadline;
    c.latency_budget = q.latency_budget;
    c.lifespan = q.lifespan;
    c.writer_data_lifecycle = q.writer_data_lifecycle;
    if (!PRESOctetSeq_copyIntoBuffer(&area->head.userData, &q.user_data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copySequenceOctet");
        return false;
    }
    if (!PRESPropertyQosPolicy_copy(&area->property, &q.property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copyPropertyPolicy");
        return false;
    }
    if ((q.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_BUILTIN) != 0) {
        c.peerEntityId = q.peerEntityId;
        c.announcement_period = q.announcement_period;
    }
    if ((q.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_USER) != 0 && area->head.reliable) {
        c.reliable_writer = q.reliable_writer;
        c.push_on_write = q.push_on_write;
        c.propagate_app_ack_with_no_response = q.propagate_app_ack_with_no_response;
        area->highWatermark = q.reliable_writer.high_watermark;
        area->lowWatermark = q.reliable_writer.low_watermark;
        area->heartbeatsPerMaxSamples = q.reliable_writer.heartbeats_per_max_samples;
    }
    return true;
}

/* The reader's immutable QoS, in the order a change is checked. */
bool psReaderImmutablesSame(const PRESPsReader *area, const PRESPsReaderQos &q)
{
    const PRESPsReaderQos &c = area->qos;
    return psQosAllSame({
        [&] { return c.endpointKindFlags == q.endpointKindFlags; },
        [&] {
            return c.expects_inline_qos == q.expects_inline_qos &&
                   c.propagate_dispose_of_unregistered_instances == q.propagate_dispose_of_unregistered_instances &&
                   c.propagate_unregister_of_disposed_instances == q.propagate_unregister_of_disposed_instances;
        },
        [&] { return psQosTypeSupportSame(c.type_support, q.type_support); },
        [&] { return (area->head.reliable != 0) == (q.reliability.kind == 2); },
        [&] { return c.reliability.acknowledgment_mode == q.reliability.acknowledgment_mode; },
        [&] { return c.disable_positive_acks == q.disable_positive_acks; },
        [&] { return psQosSame(c.reliability.max_blocking_time, q.reliability.max_blocking_time); },
        [&] { return memcmp(c.enabledTransports, q.enabledTransports, sizeof(c.enabledTransports)) == 0; },
        [&] { return PRESLocatorQosPolicy_compare(&c.multicastLocators, &q.multicastLocators) == 0; },
        [&] { return psQosSame(c.liveliness, q.liveliness); },
        [&] { return psQosSame(c.durability, q.durability); },
        [&] { return psQosSame(c.ownership, q.ownership); },
        [&] { return psQosSame(c.destination_order, q.destination_order); },
        [&] { return psQosSame(c.history, q.history); },
        [&] { return psQosSame(c.resource_limits, q.resource_limits); },
        [&] { return psQosSame(c.reader_resource_limits, q.reader_resource_limits); },
        [&] { return c.builtinMarker == q.builtinMarker; },
        [&] { return psQosSame(c.service, q.service); },
        [&] { return psQosVirtualGuidKept(c.virtual_guid, q.virtual_guid); },
        [&] { return psQosNamesSame(&area->head, q.subscription_name); },
        [&] { return psQosSame(c.type_consistency, q.type_consistency); },
        [&] {
            return c.availability.enable_required_subscriptions == q.availability.enable_required_subscriptions &&
                   psQosSame(c.availability.max_data_availability_waiting_time,
                             q.availability.max_data_availability_waiting_time) &&
                   psQosSame(c.availability.max_endpoint_availability_waiting_time,
                             q.availability.max_endpoint_availability_waiting_time);
        },
        [&] {
            return (q.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_BUILTIN) == 0 || c.peerEntityId == q.peerEntityId;
        },
    });
}

bool psReaderCopyCreated(PRESPsReader *area, const PRESPsReaderQos &q, const PRESPresentationQosPolicy *presentation,
                         const REDAWeakReference *partition)
{
    PRESPsReaderQos &c = area->qos;
    c.virtual_guid = psQosGuidIsZero(q.virtual_guid) ? area->endpointEntity.guid : q.virtual_guid;
    psQosCopyCreatedShared(area, q, presentation, partition);
    c.expects_inline_qos = q.expects_inline_qos;
    c.propagate_dispose_of_unregistered_instances = q.propagate_dispose_of_unregistered_instances;
    c.propagate_unregister_of_disposed_instances = q.propagate_unregister_of_disposed_instances;
    c.maxSamplesPerRemoteWriter = q.maxSamplesPerRemoteWriter;
    c.reader_resource_limits = q.reader_resource_limits;
    c.type_consistency = q.type_consistency;
    return psQosCopyNames(&area->head, q.subscription_name, "copySubscriptionName") &&
           psQosCopyRepresentation(&c.representation, q.representation);
}

bool psReaderCopyCommon(PRESPsReader *area, const PRESPsReaderQos &q)
{
    PRESPsReaderQos &c = area->qos;
    if (!psQosVariablePartsFit(area->head.userData, c.property, q.user_data, q.property)) {
        return false;
    }
    c.time_based_filter = q.time_based_filter;
    c.unicastLocators = q.unicastLocators;
    PRESLocatorQosPolicy_copy(&c.multicastLocators, &q.multicastLocators);
    c.deadline = q.deadline;
    area->head.deadlinePeriod = q.deadline;
    c.latency_budget = q.latency_budget;
    c.reader_data_lifecycle = q.reader_data_lifecycle;
    if (!PRESOctetSeq_copyIntoBuffer(&area->head.userData, &q.user_data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copySequenceOctet");
        return false;
    }
    if (!PRESPropertyQosPolicy_copy(&c.property, &q.property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copyPropertyPolicy");
        return false;
    }
    if ((q.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_BUILTIN) != 0 || area->head.reliable) {
        c.reliable_reader = q.reliable_reader;
        c.disable_positive_acks = q.disable_positive_acks;
    }
    if ((q.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_BUILTIN) != 0) {
        c.peerEntityId = q.peerEntityId;
    }
    c.availability.enable_required_subscriptions = q.availability.enable_required_subscriptions;
    c.availability.max_data_availability_waiting_time = q.availability.max_data_availability_waiting_time;
    c.availability.max_endpoint_availability_waiting_time = q.availability.max_endpoint_availability_waiting_time;
    return true;
}

/* What an endpoint without a property gets: an infinite lease asserted once, best effort, history depth 1. */
template <typename Qos>
void psQosDefaults(Qos *qos)
{
    memset((void *)qos, 0, sizeof(*qos));
    qos->liveliness.lease_duration.sec = 0x7FFFFFFF;
    qos->liveliness.lease_duration.frac = 0xFFFFFFFFu;
    qos->liveliness.assertions_per_lease_duration = 1;
    qos->reliability.kind = 1;
    qos->history.depth = 1;
}

} // namespace

QELBool PRESPsServiceWriterRW_copyFromProperty(int32_t *failReason, PRESPsWriter *area, PRESPsService *,
                                               const PRESPsWriterProperty *property,
                                               const PRESPresentationQosPolicy *presentation,
                                               const REDAWeakReference *partition,
                                               const MIGRtpsGuid *fallbackVirtualGuid, QELBool modify,
                                               REDAWorker *worker)
{
    PRESPsWriterQos defaults;
    if (property == nullptr) {
        psQosDefaults(&defaults);
    }
    const PRESPsWriterQos &q = property != nullptr ? property->qos : defaults;
    const int32_t localAssert = property != nullptr ? property->localAssert : 0;
    if (!modify) {
        if (!psWriterCopyCreated(area, q, presentation, partition, fallbackVirtualGuid, worker)) {
            return QEL_FALSE;
        }
        area->head.notifyConfigListener = localAssert;
    } else {
        if (area->head.notifyConfigListener != localAssert ||
            !psWriterImmutablesSame(area, q, area->qos.virtual_guid)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, kPsWriterTableName);
            psQosSetReason(failReason);
            return QEL_FALSE;
        }
        if (area->head.reliable &&
            area->qos.propagate_app_ack_with_no_response != q.propagate_app_ack_with_no_response) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, kPsWriterTableName);
            psQosSetReason(failReason);
        }
        if (PRESDataRepresentationQosPolicy_compare(&area->representation, &q.representation) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, "dataRepresentationQosPolicy");
            psQosSetReason(failReason);
            return QEL_FALSE;
        }
    }
    return psWriterCopyCommon(area, q, modify != QEL_FALSE) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsServiceReaderRW_copyFromProperty(int32_t *failReason, PRESPsReader *area, PRESPsService *service,
                                               const PRESPsReaderProperty *property,
                                               const PRESPresentationQosPolicy *presentation,
                                               const REDAWeakReference *partition, QELBool modify)
{
    PRESPsReaderQos defaults;
    if (property == nullptr) {
        psQosDefaults(&defaults);
    }
    const PRESPsReaderQos &q = property != nullptr ? property->qos : defaults;
    const int32_t localAssert = property != nullptr ? property->localAssert : 0;
    if (!modify) {
        if (!psReaderCopyCreated(area, q, presentation, partition)) {
            return QEL_FALSE;
        }
        area->head.notifyConfigListener = localAssert;
    } else {
        if (area->head.notifyConfigListener != localAssert || !psReaderImmutablesSame(area, q)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, kPsReaderTableName);
            psQosSetReason(failReason);
            return QEL_FALSE;
        }
        if (PRESDataRepresentationQosPolicy_compare(&area->qos.representation, &q.representation) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, "dataRepresentationQosPolicy");
            psQosSetReason(failReason);
            return QEL_FALSE;
        }
    }
    if (!psReaderCopyCommon(area, q)) {
        return QEL_FALSE;
    }
    /*
     * The reader's queue is made when it is enabled, and the property that names the writers it requires is gone by
     * then: the record keeps its own copy of them.
     */
    if (service != nullptr &&
        !PRESPsService_keepEndpointGroupsI(service, PRES_PS_SERVICE_POOL_READER_ENDPOINT_GROUP,
                                           &area->qos.availability.required_matched_endpoint_groups,
                                           &q.availability.required_matched_endpoint_groups)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESPsServiceWriterRW_getEffectiveVirtualGuid(const PRESPsWriter *area, MIGRtpsGuid *guid)
{
    const PRESPsGroupEntity *group = area->endpointEntity.group;
    if (area->presentation.access_scope != 2 || area->qos.service.kind == 1 || group == nullptr) {
        *guid = area->qos.virtual_guid;
        return;
    }
    memcpy(guid, group->virtualGuid, sizeof(*guid));
}

void PRESPsServiceWriterRW_finalizeQos(PRESPsWriter *area)
{
    if (area->qos.encapsulation.elements != nullptr) {
        QELOsapiHeap_freeArray(area->qos.encapsulation.elements);
    }
    area->qos.encapsulation = PRESTransportEncapsulationQosPolicy PRES_TRANSPORT_ENCAPSULATION_QOS_POLICY_INITIALIZER;
}

namespace {

/*
 * The variable-length parts back into a caller's property: shallow, the property shows the area's own buffers;
 * else each is copied only where the property gave storage, a copy that does not fit failing.
 */
bool psQosCopyVariablePartsTo(const PRESPsEndpointHead *head, const PRESPropertyQosPolicy *areaProperty,
                              PRESSequenceOctet *userData, PRESPropertyQosPolicy *property,
                              PRESEntityNameQosPolicy *names, bool shallow, const char *nameStep)
{
    if (shallow) {
        *userData = head->userData;
        *property = *areaProperty;
        names->name = head->name;
        names->role_name = head->roleName;
        return true;
    }
    if (userData->buffer != nullptr && userData->maximum >= head->userData.length &&
        !PRESOctetSeq_copyIntoBuffer(userData, &head->userData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copySequenceOctet");
        return false;
    }
    if (property->entries != nullptr && !PRESPropertyQosPolicy_copy(property, areaProperty)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copyPropertyPolicy");
        return false;
    }
    const PRESEntityNameQosPolicy areaNames = {head->name, head->roleName};
    for (const auto &part :
         {std::make_pair(&names->name, areaNames.name), std::make_pair(&names->role_name, areaNames.role_name)}) {
        if (*part.first != nullptr && !psQosCopyName(*part.first, part.second != nullptr ? part.second : "")) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, nameStep);
            return false;
        }
    }
    return true;
}

void psQosCopyAvailabilityWords(PRESAvailabilityQosPolicy *destination, const PRESAvailabilityQosPolicy &source)
{
    destination->enable_required_subscriptions = source.enable_required_subscriptions;
    destination->max_data_availability_waiting_time = source.max_data_availability_waiting_time;
    destination->max_endpoint_availability_waiting_time = source.max_endpoint_availability_waiting_time;
}

/*
 * What discovery announces of the endpoint's security: its two attribute words as they are and, beside them, the
 * mask of its attribute bits. The mask goes out unless the participant withholds it, the words unless the
 * participant withholds them; without a participant to ask both go as they are.
 */
template <typename Property>
void psQosCopySecurityTo(Property *property, const PRESPsEndpointHead &head, const PRESPsService *service,
                         int32_t endpointKind)
{
    const PRESPsEndpointSecurity none = {};
    const PRESPsEndpointSecurity &security = head.entity != nullptr ? head.entity->security : none;
    property->securityAttributes.securityAttributes = security.attributes;
    property->securityAttributes.pluginSecurityAttributes = security.pluginAttributes;
    uint32_t mask = PRESEndpointSecurityAttributes_toMask(security.attributes, endpointKind);
    const PRESPropertyQosPolicy *shared =
        service != nullptr && service->participant != nullptr ? &service->participant->property.qos.property : nullptr;
    QELBool maskWithheld = QEL_FALSE;
    if (shared == nullptr ||
        !PRESPropertyQosPolicy_getBooleanValue(
            shared, &maskWithheld,
            "dds.participant.discovery_config.disable_qel_endpoint_security_attributes_propagation") ||
        !maskWithheld) {
        mask &= ~0x40000000u;
    }
    QELBool wordsWithheld = QEL_FALSE;
    if (shared != nullptr &&
        PRESPropertyQosPolicy_getBooleanValue(
            shared, &wordsWithheld, "dds.participant.discovery_config.disable_endpoint_security_info_propagation") &&
        wordsWithheld) {
        mask |= 0x20000000u;
    }
    property->securityInfoMask = mask;
}

} // namespace

QELBool PRESPsServiceWriterRW_copyToProperty(const PRESPsWriter *area, PRESPsService *service,
                                             PRESPsWriterProperty *property, QELBool shallow, REDAWorker *)
{
    const PRESPsWriterQos &c = area->qos;
    PRESPsWriterQos &q = property->qos;
    property->localAssert = area->head.notifyConfigListener;
    q.virtual_guid = c.virtual_guid;
    q.endpointKindFlags = c.endpointKindFlags;
    q.type_support = c.type_support;
    q.unicastLocators = c.unicastLocators;
    q.publish_mode = c.publish_mode;
    q.announcement_period = c.announcement_period;
    q.reliability = c.reliability;
    q.reliability.kind = area->head.reliable ? 2 : 1;
    q.liveliness = c.liveliness;
    q.disable_positive_acks = c.disable_positive_acks;
    q.disable_inline_keyhash = c.disable_inline_keyhash;
    q.serialize_key_with_dispose = c.serialize_key_with_dispose;
    psQosCopyAvailabilityWords(&q.availability, c.availability);
    q.initial_virtual_sequence_number = c.initial_virtual_sequence_number;
    q.builtinMarker = c.builtinMarker;
    q.ownership_strength = c.ownership_strength;
    q.deadline = c.deadline;
    q.destination_order = c.destination_order;
    q.ownership = c.ownership;
    q.durability = c.durability;
    q.durability_service = c.durability_service;
    q.service = c.service;
    q.batch = c.batch;
    q.latency_budget = c.latency_budget;
    q.lifespan = c.lifespan;
    q.history = c.history;
    q.resource_limits = c.resource_limits;
    /* The history keeps max_samples apart; both places give the writer's. */
    q.maxSamples = c.maxSamples;
    q.resource_limits.max_samples = c.maxSamples;
    q.writer_resource_limits = c.writer_resource_limits;
    q.transport_priority = c.transport_priority;
    memcpy(q.enabledTransports, c.enabledTransports, sizeof(q.enabledTransports));
    q.writer_data_lifecycle = c.writer_data_lifecycle;
    q.topic_query_dispatch = c.topic_query_dispatch;
    psQosCopySecurityTo(property, area->head, service, PRES_SECURITY_ENDPOINT_KIND_WRITER);
    if (q.encapsulation.elements != nullptr && q.encapsulation.maximum >= c.encapsulation.maximum &&
        c.encapsulation.length <= q.encapsulation.maximum) {
        q.encapsulation.length = c.encapsulation.length;
        if (c.encapsulation.length > 0) {
            memcpy(q.encapsulation.elements, c.encapsulation.elements,
                   (size_t)c.encapsulation.length * sizeof(PRESTransportEncapsulationProperty));
        }
    }
    if (!psQosCopyVariablePartsTo(&area->head, &area->property, &q.user_data, &q.property, &q.publication_name,
                                  shallow != QEL_FALSE, "copyPublicationName")) {
        return QEL_FALSE;
    }
    if ((c.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_BUILTIN) != 0) {
        q.peerEntityId = c.peerEntityId;
    } else if (area->head.reliable) {
        q.reliable_writer = c.reliable_writer;
        q.push_on_write = c.push_on_write;
        q.propagate_app_ack_with_no_response = c.propagate_app_ack_with_no_response;
    }
    return psQosCopyRepresentation(&q.representation, area->representation) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsServiceReaderRW_copyToProperty(const PRESPsReader *area, PRESPsService *service,
                                             PRESPsReaderProperty *property, QELBool shallow, REDAWorker *)
{
    const PRESPsReaderQos &c = area->qos;
    PRESPsReaderQos &q = property->qos;
    property->localAssert = area->head.notifyConfigListener;
    q.virtual_guid = c.virtual_guid;
    q.unicastLocators = c.unicastLocators;
    PRESLocatorQosPolicy_copy(&q.multicastLocators, &c.multicastLocators);
    q.reliability = c.reliability;
    q.reliability.kind = area->head.reliable ? 2 : 1;
    q.time_based_filter = c.time_based_filter;
    q.liveliness = c.liveliness;
    q.deadline = c.deadline;
    q.ownership = c.ownership;
    q.durability = c.durability;
    q.service = c.service;
    q.latency_budget = c.latency_budget;
    q.destination_order = c.destination_order;
    q.disable_positive_acks = c.disable_positive_acks;
    q.expects_inline_qos = c.expects_inline_qos;
    q.propagate_dispose_of_unregistered_instances = c.propagate_dispose_of_unregistered_instances;
    q.propagate_unregister_of_disposed_instances = c.propagate_unregister_of_disposed_instances;
    q.history = c.history;
    q.resource_limits = c.resource_limits;
    /* max_samples_per_remote_writer stays as the DDS layer gave it. */
    q.reader_resource_limits = c.reader_resource_limits;
    q.reader_data_lifecycle = c.reader_data_lifecycle;
    memcpy(q.enabledTransports, c.enabledTransports, sizeof(q.enabledTransports));
    q.type_consistency = c.type_consistency;
    if (!psQosCopyRepresentation(&q.representation, c.representation)) {
        return QEL_FALSE;
    }
    psQosCopyAvailabilityWords(&q.availability, c.availability);
    if (!psQosCopyVariablePartsTo(&area->head, &c.property, &q.user_data, &q.property, &q.subscription_name,
                                  shallow != QEL_FALSE, "copySubscriptionName")) {
        return QEL_FALSE;
    }
    q.builtinMarker = c.builtinMarker;
    q.endpointKindFlags = c.endpointKindFlags;
    q.type_support = c.type_support;
    psQosCopySecurityTo(property, area->head, service, PRES_SECURITY_ENDPOINT_KIND_READER);
    if ((c.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_BUILTIN) != 0) {
        q.peerEntityId = c.peerEntityId;
    }
    if ((c.endpointKindFlags & PRES_ENDPOINT_KIND_FLAG_USER) != 0 && !area->head.reliable) {
        return QEL_TRUE;
    }
    q.reliable_reader = c.reliable_reader;
    return QEL_TRUE;
}
