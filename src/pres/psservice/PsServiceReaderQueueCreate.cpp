#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "commend/Commend.h"
#include "dds/qos/EntityQosBuiltinEndpoint.h"
#include "mig/Rtps.h"
#include "osapi/Heap.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/psservice/PsReaderSampleListener.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const QELNtpTime kPsQueueInfinite = {0x7FFFFFFF, 0xFFFFFFFFu};

/* Where the reader's settings are looked up: its own list, then (for the shared keys) the participant's. */
struct PsQueueLists {
    const PRESPropertyQosPolicy *reader;
    const PRESPropertyQosPolicy *participant;

    bool boolean(const char *name, bool fallback, bool readerOnly = false) const
    {
        QELBool value = fallback ? QEL_TRUE : QEL_FALSE;
        if (readerOnly) {
            PRESPropertyQosPolicy_getBooleanValue(reader, &value, name);
        } else {
            PRESPropertyQosPolicy_getBooleanValueFromEither(participant, reader, &value, name);
        }
        return value != QEL_FALSE;
    }
    /* Decimal text, saturated to 32 bits as a 32-bit long would hold it; the fallback when absent. */
    int32_t decimal(const char *name, int32_t fallback) const
    {
        const char *text = PRESPropertyQosPolicy_getValueFromEither(participant, reader, name);
        if (text == nullptr) {
            return fallback;
        }
        const long value = strtol(text, nullptr, 10);
        return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : (int32_t)value;
    }
    const char *text(const char *name) const
    {
        return PRESPropertyQosPolicy_getValueFromEither(participant, reader, name);
    }
};

/* The automatic waiting time {-1, 0} is none below GROUP access and unbounded from GROUP on. */
QELNtpTime psQueueWaitingTime(const QELNtpTime &given, int32_t accessScope)
{
    if (given.sec != -1 || given.frac != 0) {
        return given;
    }
    return accessScope < PRES_READER_QUEUE_ACCESS_SCOPE_GROUP ? QELNtpTime{0, 0} : kPsQueueInfinite;
}

bool psQueueIsZero(const QELNtpTime &time)
{
    return time.sec == 0 && time.frac == 0;
}

/* The durable reader state: restore, request depth, checkpoints and the connection of the subscriber's group. */
struct PsQueueDurableState {
    QELBool restore = QEL_FALSE;
    int32_t requestDepth = 0;
    int32_t checkpointFrequency = 1;
    QELBool filterOldSamples = QEL_FALSE;
    QELBool delegateReliability = QEL_FALSE;
    PRESOdbcDatabaseConnection *connection = nullptr;
};

PsQueueDurableState psQueueDurableState(const PsQueueLists &lists, PRESPsReaderGroup *subscriber)
{
    PsQueueDurableState state;
    state.restore = lists.boolean("dds.data_reader.state.restore", true) ? QEL_TRUE : QEL_FALSE;
    state.requestDepth = lists.decimal("dds.data_reader.state.persistence_service.request_depth", 0);
    state.checkpointFrequency = lists.decimal("dds.data_reader.state.checkpoint_frequency", 1);
    if (state.checkpointFrequency < 1) {
        state.checkpointFrequency = 1;
    }
    const char *dsn = lists.text("dds.data_reader.state.odbc.dsn");
    if (dsn != nullptr) {
        if (lists.text("dds.data_reader.state.odbc.driver_ptr") != nullptr) {
            /* An address read from a property is never called: the driver is loaded by its name. */
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s,
                    "dds.data_reader.state.odbc.driver_ptr is ignored; the driver is loaded by name");
        }
        PRESOdbcDatabaseConnectionGroup *group =
            subscriber != nullptr ? (PRESOdbcDatabaseConnectionGroup *)subscriber->odbcConnectionGroup : nullptr;
        if (group != nullptr) {
            state.connection = PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
                group, dsn, lists.text("dds.data_reader.state.odbc.username"),
                lists.text("dds.data_reader.state.odbc.password"), nullptr,
                lists.text("dds.data_reader.state.odbc.driver"));
        }
        if (state.connection == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "ODBC database connection");
        }
    }
    if (state.connection == nullptr) {
        state.restore = QEL_FALSE;
    }
    state.filterOldSamples = lists.boolean("dds.data_reader.state.filter_old_samples", false) ? QEL_TRUE : QEL_FALSE;
    state.delegateReliability =
        lists.boolean("dds.data_reader.reliability.delegate_reliability", false) ? QEL_TRUE : QEL_FALSE;
    return state;
}

/* What every queue takes from the reader and the service alike; both property records name these fields alike. */
template <typename Property>
void psQueueFillCommon(Property &p, const PRESPsService *self, const PRESPsReader *reader, bool topicQuery,
                       const MIGRtpsGuid *topicQueryGuid)
{
    const PRESPsReaderQos &q = reader->qos;
    const PRESReaderResourceLimits &limits = q.reader_resource_limits;
    const int32_t increment = self->localReaders.increment;
    p.readerGuid = reader->head.entity->guid;
    p.readerVirtualGuid = q.virtual_guid;
    if (topicQuery) {
        p.topicQueryGuid = *topicQueryGuid;
    }
    p.sampleAllocation = {q.resource_limits.initial_samples, q.resource_limits.max_samples, increment};
    p.maxSamplesPerRemoteWriter = limits.max_samples_per_remote_writer;
    p.remoteWriterAllocation = {limits.initial_remote_writers, limits.max_remote_writers, increment};
    p.remoteVirtualWriterAllocation = {limits.initial_remote_virtual_writers, limits.max_remote_virtual_writers,
                                       increment};
    p.infoAllocation = {limits.initial_infos, limits.max_infos, increment};
    p.outstandingReadAllocation = {limits.initial_outstanding_reads, limits.max_outstanding_reads, increment};
    p.maxSamplesPerRead = limits.max_samples_per_read;
    p.maxQueryConditionFilters = limits.max_query_condition_filters;
    p.reliability.kind = reader->head.reliable ? PRES_RELIABILITY_RELIABLE : PRES_RELIABILITY_BEST_EFFORT;
    p.reliability.maxBlockingTime = QELNtpTime{0, 0};
    p.reliability.acknowledgmentKind = q.reliability.acknowledgment_mode;
    p.presentation.accessScope = reader->presentation.access_scope;
    p.presentation.coherentAccess = reader->presentation.coherent_access;
    p.presentation.orderedAccess = reader->presentation.ordered_access;
    p.ownershipKind = q.ownership.kind;
    p.destinationOrder.kind = q.destination_order.kind;
    p.destinationOrder.scope = q.destination_order.scope;
    p.destinationOrder.sourceTimestampTolerance = q.destination_order.source_timestamp_tolerance;
    p.minimumSeparation = topicQuery ? QELNtpTime{0, 0} : q.time_based_filter.minimum_separation;
    p.history.kind = q.history.kind;
    p.history.word = q.history.refilter;
    p.history.depth = q.history.depth;
    p.autopurgeNoWriterSamplesDelay = q.reader_data_lifecycle.autopurge_nowriter_samples_delay;
    p.autopurgeDisposedSamplesDelay = q.reader_data_lifecycle.autopurge_disposed_samples_delay;
    p.autopurgeDisposedInstancesDelay = q.reader_data_lifecycle.autopurge_disposed_instances_delay;
    p.durability.kind = q.durability.kind;
    p.durability.directCommunication = q.durability.direct_communication;
    p.durability.serviceKind = q.service.kind;
    p.typeSupportData = q.type_support.plugin_data;
    /* Automatic padding follows the participant's own setting, which this participant leaves off. */
    p.cdrPaddingKind = q.type_support.cdrPaddingKind == 2 ? 0 : q.type_support.cdrPaddingKind;
    p.availability.word = q.availability.enable_required_subscriptions;
    p.maxRemoteWritersPerSample = limits.max_remote_writers_per_sample;
    p.maxAppAckResponseLength = limits.max_app_ack_response_length;
    p.appAckResponseDelay = QELNtpTime{0, 0};
    p.samplesPerAppAck = q.reliable_reader.samples_per_app_ack;
    p.serviceAllocation.localReaderAllocation = {self->localReaders.initial, self->localReaders.maximal,
                                                 self->localReaders.increment};
    p.serviceAllocation.remoteWriterAllocation = {self->remoteWriters.initial, self->remoteWriters.maximal,
                                                  self->remoteWriters.increment};
    uint32_t mask = 0;
    PRESDataRepresentationQosPolicy_toMask(&q.representation, &mask);
    p.dataRepresentationMask = (int32_t)mask;
}

/* The settings decided from properties and kind that both queues take. */
struct PsQueueDecisions {
    PsQueueDurableState durable;
    QELNtpTime dataWaiting;
    QELNtpTime endpointWaiting;
    int32_t virtualWriterMode;
    QELBool filterOnSerializedOnly;
    int32_t serializedSampleBufferSize;
    QELBool computeSampleHash;
    QELBool deserializeSampleSignature;
    PRESNamedValueSeq requiredEndpointGroups;
};

/*
 * The writers the reader requires, as its virtual writer list takes them: role names and quorums, the names where
 * the reader's record keeps them. The elements are the caller's until the queue is made, and empty without groups.
 */
struct PsQueueRequiredGroups {
    PRESNamedValueSeq sequence;
    ~PsQueueRequiredGroups()
    {
        if (sequence.elements != nullptr) {
            QELOsapiHeap_freeArray(sequence.elements);
        }
    }
};

bool psQueueRequiredGroups(PsQueueRequiredGroups *out, const PRESEndpointGroupList &kept)
{
    memset(&out->sequence, 0, sizeof(out->sequence));
    if (kept.length <= 0 || kept.groups == nullptr) {
        return true;
    }
    if (QELOsapiHeap_allocateArray(&out->sequence.elements, kept.length, PRESNamedValue) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, "required endpoint groups");
        return false;
    }
    int32_t used = 0;
    for (int32_t i = 0; i < kept.length; ++i) {
        out->sequence.elements[i].name = kept.groups[i].role_name;
        out->sequence.elements[i].value = kept.groups[i].quorum_count;
        used += (int32_t)strlen(kept.groups[i].role_name) + 1;
    }
    out->sequence.maximum = kept.length;
    out->sequence.length = kept.length;
    out->sequence.stringCapacity = used;
    out->sequence.stringUsed = used;
    out->sequence.stringArea = kept.characters;
    return true;
}

template <typename Property>
void psQueueFillDecisions(Property &p, const PsQueueDecisions &d, const char *topicName, const char *typeName)
{
    p.restoreState = d.durable.restore;
    p.filterOldSamples = d.durable.filterOldSamples;
    p.persistenceRequestDepth = d.durable.requestDepth;
    p.checkpointFrequency = d.durable.checkpointFrequency;
    p.delegateReliability = d.durable.delegateReliability;
    p.virtualWriterMode = d.virtualWriterMode;
    p.availability.dataAvailabilityWaitingTime = d.dataWaiting;
    p.availability.endpointAvailabilityWaitingTime = d.endpointWaiting;
    p.availability.requiredEndpointGroups = d.requiredEndpointGroups;
    p.filterOnSerializedOnly = d.filterOnSerializedOnly;
    p.serializedSampleBufferSize = d.serializedSampleBufferSize;
    p.computeSampleHash = d.computeSampleHash;
    p.deserializeSampleSignature = d.deserializeSampleSignature;
    p.topicName = (char *)topicName;
    p.typeName = (char *)typeName;
}

/*
 * The discovery detectors, plain and secure: their instances are participants, publications and subscriptions,
 * keyed by a GUID whose prefix is the announcing participant's, so that participant's own announcers alone end them.
 */
bool psQueueKeyedByAnnouncer(uint32_t objectId)
{
    switch (objectId) {
    case DDS_ENTITY_ID_SPDP_PARTICIPANT_READER:
    case 0xFF0101C7u: /* the secure participant detector */
    case 0x000003C7u: /* the publication detectors */
    case 0xFF0003C7u:
    case 0x000004C7u: /* the subscription detectors */
    case 0xFF0004C7u:
        return true;
    default:
        return false;
    }
}

bool psQueueGuidIsZero(const MIGRtpsGuid *guid)
{
    static const MIGRtpsGuid zero = {};
    return guid == nullptr || memcmp(guid, &zero, sizeof(zero)) == 0;
}

} // namespace

void *PRESPsService_createReaderQueue(PRESPsService *self, int32_t *requestDepth, const MIGRtpsGuid *topicQueryGuid,
                                      PRESPsReaderGroup *subscriber, int32_t, PRESPsReader *reader,
                                      const char *topicName, const char *typeName, REDAWorker *worker)
{
    if (reader == nullptr || reader->head.entity == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    const bool topicQuery = !psQueueGuidIsZero(topicQueryGuid);
    if (topicQuery) {
        subscriber = nullptr;
    }
    PRESPsEndpointEntity *entity = reader->head.entity;
    const uint32_t kind = entity->guid.objectId & 0xFFu;
    const bool userKind = kind == 0x04u || kind == 0x07u;
    const bool keyless = PRESPsService_isKeylessReaderKindI(entity->guid.objectId);
    int32_t typeFiltersSerialized = 0;
    if (entity->topic.manager != nullptr &&
        !PRESTopic_typeRequiresFilterOnSerialized(&entity->topic, &typeFiltersSerialized, self->participant, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "typeRequiresFilterOnSerialized property");
        return nullptr;
    }
    const PsQueueLists lists = {&reader->qos.property,
                                self->participant != nullptr ? &self->participant->property.qos.property : nullptr};
    PsQueueDecisions d;
    d.deserializeSampleSignature =
        lists.boolean("dds.data_reader.deserialize_sample_signature", false, true) ? QEL_TRUE : QEL_FALSE;
    d.computeSampleHash = d.deserializeSampleSignature || lists.boolean("dds.data_reader.compute_sample_hash", false)
                              ? QEL_TRUE
                              : QEL_FALSE;
    if (userKind && !topicQuery) {
        d.durable = psQueueDurableState(lists, subscriber);
    }
    const bool filterRedundant = userKind && lists.boolean("dds.data_reader.state.filter_redundant_samples", true);
    const int32_t scope = reader->presentation.access_scope;
    d.dataWaiting = psQueueWaitingTime(reader->qos.availability.max_data_availability_waiting_time, scope);
    d.endpointWaiting = psQueueWaitingTime(reader->qos.availability.max_endpoint_availability_waiting_time, scope);
    PsQueueRequiredGroups required;
    if (!psQueueRequiredGroups(&required, reader->qos.availability.required_matched_endpoint_groups)) {
        return nullptr;
    }
    d.requiredEndpointGroups = required.sequence;
    d.virtualWriterMode = !psQueueIsZero(d.dataWaiting) || !psQueueIsZero(d.endpointWaiting) ? 2
                          : filterRedundant                                                  ? 1
                                                                                             : 0;
    d.filterOnSerializedOnly =
        lists.boolean("dds.data_reader.test.filter_on_serialized_only", typeFiltersSerialized != 0, true) ? QEL_TRUE
                                                                                                          : QEL_FALSE;
    d.serializedSampleBufferSize = -1;
    PRESPropertyQosPolicy_getLongValue(lists.reader, &d.serializedSampleBufferSize,
                                       "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size");
    const QELBool virtualOwnership =
        lists.boolean("dds.data_reader.virtual_ownership", false, true) ? QEL_TRUE : QEL_FALSE;
    QELClock *clock = self->facade != nullptr ? self->facade->clock : self->internalClock;
    PRESReaderQueueVirtualWriterList *shared =
        subscriber != nullptr ? (PRESReaderQueueVirtualWriterList *)subscriber->virtualWriterList : nullptr;
    void *contentFilter = topicQuery ? nullptr : (void *)reader->contentFilterPolicy;
    PRESReaderQueueSecurityDecodeContext decode;
    memset(&decode, 0, sizeof(decode));
    decode.participant = PRESPsService_getPayloadSecurityI(self, &reader->endpointEntity);
    decode.localCryptoHandle = decode.participant != nullptr ? reader->endpointEntity.security.handle : nullptr;

    void *queue = nullptr;
    PRESCstReaderCollator *collator = nullptr;
    PRESReaderQueueVirtualWriterList *list = nullptr;
    /* What the queue's listener gets back: the availability timers and application acknowledgements. */
    const bool groupScope = subscriber != nullptr && scope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    const PRESReaderQueueListenerData listenerData = {
        groupScope ? 1 : 0, self, groupScope ? &subscriber->groupEntity.self : &reader->endpointEntity.self,
        keyless ? 0 : 1, &reader->endpointEntity.self};
    void *listenerWords[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS];
    memcpy(listenerWords, &listenerData, sizeof(listenerWords));
    if (keyless) {
        PRESPsReaderQueueProperty p;
        memset(&p, 0, sizeof(p));
        psQueueFillCommon(p, self, reader, topicQuery, topicQueryGuid);
        if (topicQuery) {
            /* The keyless queue holds its GUID as the wire carries it, to compare with the answers' tags. */
            MIGRtps_writeGuid(reinterpret_cast<unsigned char *>(&p.topicQueryGuid), topicQueryGuid);
        }
        psQueueFillDecisions(p, d, topicName, typeName);
        p.deadline = topicQuery ? kPsQueueInfinite : reader->qos.deadline;
        if (topicQuery) {
            p.reliability.acknowledgmentKind = 0;
        }
        p.virtualOwnership = virtualOwnership;
        PRESPsReaderQueue *made =
            PRESPsReaderQueue_new(&p, nullptr, &PRESPsService_g_readerQueueListener, listenerWords,
                                  reader->head.typePlugin, reader->head.typePluginEndpointData, clock, contentFilter,
                                  nullptr, d.durable.connection, shared, &decode, reader);
        if (made == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "ReaderQueue");
            return nullptr;
        }
        queue = made;
        list = PRESPsReaderQueue_getVirtualWriterList(made);
    } else {
        PRESCstReaderCollatorProperty p;
        PRESCstReaderCollatorProperty_initialize(&p);
        psQueueFillCommon(p, self, reader, topicQuery, topicQueryGuid);
        psQueueFillDecisions(p, d, topicName, typeName);
        const PRESResourceLimitsQosPolicy &limits = reader->qos.resource_limits;
        const PRESReaderResourceLimits &readerLimits = reader->qos.reader_resource_limits;
        const int32_t increment = self->localReaders.increment;
        p.deadline = kPsQueueInfinite;
        p.virtualOwnership = virtualOwnership;
        p.maxSamplesPerInstance = limits.max_samples_per_instance;
        p.instanceHashBuckets = limits.instance_hash_buckets;
        p.instanceAllocation = {limits.initial_instances, limits.max_instances, increment};
        const int32_t total = readerLimits.max_total_instances;
        p.totalInstanceAllocation = {limits.initial_instances, total == 0 || total == -2 ? limits.max_instances : total,
                                     increment};
        p.remoteWriterPerInstanceAllocation = {readerLimits.initial_remote_writers_per_instance,
                                               readerLimits.max_remote_writers_per_instance, increment};
        p.virtualWriterPerInstanceAllocation = {readerLimits.initial_remote_virtual_writers_per_instance,
                                                readerLimits.max_remote_virtual_writers_per_instance, increment};
        p.propagateDisposeOfUnregisteredInstances = reader->qos.propagate_dispose_of_unregistered_instances;
        p.propagateUnregisterOfDisposedInstances = reader->qos.propagate_unregister_of_disposed_instances;
        p.keepMinimumStateForInstances = readerLimits.keep_minimum_state_for_instances;
        p.presentation.orderedAccess =
            lists.boolean("dds.data_reader.queue.effective_ordered_access", p.presentation.orderedAccess != 0, true)
                ? QEL_TRUE
                : QEL_FALSE;
        int32_t accessScope = p.presentation.accessScope;
        PRESPropertyQosPolicy_getLongValue(lists.reader, &accessScope, "dds.data_reader.queue.effective_access_scope");
        if (accessScope < PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE ||
            accessScope > PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "invalid effective access_scope");
            return nullptr;
        }
        p.presentation.accessScope = accessScope;
        p.alwaysPassNotAliveSamples =
            lists.boolean("dds.data_reader.querycondition.always_pass_not_alive_samples", false, true) ? QEL_TRUE
                                                                                                       : QEL_FALSE;
        p.replaceAliveInstances =
            lists.boolean("dds.data_reader.history.replace_alive_instances", false, true) ? QEL_TRUE : QEL_FALSE;
        p.forceMd5KeyHash = (entity->security.attributes & 0x20u) != 0 ||
                                    lists.boolean("dds.type_plugin.force_md5_keyhash", false, true)
                                ? QEL_TRUE
                                : QEL_FALSE;
        p.instanceChangesFromKeyParticipantOnly = psQueueKeyedByAnnouncer(entity->guid.objectId) ? QEL_TRUE : QEL_FALSE;
        PRESCstReaderCollator *made =
            PRESCstReaderCollator_new(&p, reader, reader->head.typePlugin, reader->head.typePluginEndpointData, clock,
                                      shared, self->hookParameter);
        if (made == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "ReaderCollator");
            return nullptr;
        }
        PRESCstReaderCollator_setSecurityDecodeContext(made, &decode);
        made->hasListener = QEL_TRUE;
        made->listener = &PRESPsService_g_readerQueueListener;
        memcpy(made->listenerParam, listenerWords, sizeof(made->listenerParam));
        if (contentFilter != nullptr) {
            PRESCstReaderCollator_setContentFilter(made, &((PRESPsReaderContentFilter *)contentFilter)->collator);
        }
        if (!PRESCstReaderCollator_createVirtualState(made, d.durable.connection)) {
            PRESCstReaderCollator_delete(made);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "ReaderCollator");
            return nullptr;
        }
        queue = made;
        collator = made;
        list = PRESCstReaderCollator_getVirtualWriterList(made);
    }
    if (subscriber != nullptr && shared == nullptr && scope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP) {
        /* The subscriber's scope decides, not the queue's own effective one: the list is the subscriber's now. */
        if (collator != nullptr) {
            PRESCstReaderCollator_handOverVirtualWriterList(collator);
        } else {
            PRESPsReaderQueue_handOverVirtualWriterList((PRESPsReaderQueue *)queue);
        }
        subscriber->virtualWriterList = list;
        subscriber->groupEntity.virtualWriterList = list;
    }
    if (requestDepth != nullptr) {
        *requestDepth = d.durable.requestDepth;
    }
    return queue;
}
