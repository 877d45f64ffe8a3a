#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commend/BeReaderService.h"
#include "commend/LocalReader.h"
#include "commend/SrReaderService.h"
#include "osapi/Utility.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* An integer property of the reader's own list, else of the participant's, read as a 32-bit atoi would. */
bool psEnableReaderInteger(const PRESPsService *self, const PRESPsReader *reader, const char *name, int32_t *value)
{
    const PRESPropertyQosPolicy *participant =
        self->participant != nullptr ? &self->participant->property.qos.property : nullptr;
    const char *text = PRESPropertyQosPolicy_getValueFromEither(participant, &reader->qos.property, name);
    if (text == nullptr) {
        return false;
    }
    *value = QELOsapiUtility_atoi(text);
    return true;
}

/*
 * The largest serialized sample of the reader's type in either encoding, in whole words; a payload the participant
 * protects arrives encoded, and may be longer. 0 when the type plug-in tells none.
 */
uint32_t psEnableReaderSerializedSampleMaxSize(PRESPsService *self, const PRESPsReader *reader)
{
    const PRESTypePlugin *plugin = reader->head.typePlugin;
    if (plugin == nullptr || plugin->get_serialized_sample_max_size == nullptr) {
        return 0;
    }
    PRESTransportEncapsulationProperty encodings;
    memset(&encodings, 0, sizeof(encodings));
    encodings.allTransports = 1;
    encodings.encapsulationCount = 2;
    encodings.encapsulation[0] = PRES_PS_ENCAPSULATION_CDR_LE;
    encodings.encapsulation[1] = PRES_PS_ENCAPSULATION_CDR2_LE;
    uint64_t size =
        PRESPsService_getSerializedSampleMaxSize(1, &encodings, plugin, reader->head.typePluginEndpointData);
    if (size == 0) {
        return 0;
    }
    size = (size + 3u) & ~(uint64_t)3u;
    if ((reader->endpointEntity.security.attributes & PRES_PS_ENDPOINT_SECURITY_PAYLOAD_PROTECTED) != 0 &&
        self->participant != nullptr && size <= PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX) {
        const uint64_t encoded =
            ((uint64_t)(uint32_t)PRESParticipant_getTransformedSerializedSize(self->participant, (int32_t)size) + 3u) &
            ~(uint64_t)3u;
        if (encoded > size) {
            size = encoded;
        }
    }
    return size > PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX ? PRES_TYPEPLUGIN_SERIALIZED_SIZE_MAX : (uint32_t)size;
}

/* Locators, fragmentation, the protocol QoS and the tuning properties every protocol reader is given. */
bool psEnableReaderProperty(PRESPsService *self, PRESPsReader *reader,
                            COMMENDSrReaderServiceReliableReaderProperty *property, REDAWorker *worker)
{
    memset(property, 0, sizeof(*property));
    COMMENDSrReaderServiceReaderProperty &base = property->base;
    const PRESPsReaderQos &qos = reader->qos;
    const uint32_t objectId = reader->endpointEntity.guid.objectId;
    base.unicastLocatorCount = COMMEND_READER_UNICAST_LOCATORS_MAX;
    if (!PRESParticipant_fillLocalEndpointLocator(self->participant, &base.unicastLocatorCount, base.unicastLocators,
                                                  &qos.unicastLocators, &qos.representation, objectId, 0, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "fillEndpointLocator (unicast)");
        return false;
    }
    base.multicastLocatorCount = COMMEND_READER_MULTICAST_LOCATORS_MAX;
    if (!PRESParticipant_fillLocalEndpointLocator(self->participant, &base.multicastLocatorCount,
                                                  base.multicastLocators, &qos.multicastLocators, &qos.representation,
                                                  objectId, 1, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "fillEndpointLocator (multicast)");
        return false;
    }
    /* Answers to a writer on this host go through shared memory alone when loopback is automatic. */
    int32_t preferUdpv4 = 0;
    int32_t preferUdpv6 = 0;
    PRESPsService_getLoopbackIgnoreFlags(self, worker, &preferUdpv4, &preferUdpv6);
    base.shmemPreferredUdpv4 = preferUdpv4 != 0 ? QEL_TRUE : QEL_FALSE;
    base.shmemPreferredUdpv6 = preferUdpv6 != 0 ? QEL_TRUE : QEL_FALSE;
    const PRESReaderResourceLimits &limits = qos.reader_resource_limits;
    base.fragmentSupport = limits.disable_fragmentation_support == 0 ? QEL_TRUE : QEL_FALSE;
    if (base.fragmentSupport) {
        const bool dynamic = limits.dynamically_allocate_fragmented_samples != 0;
        base.fragmentPoolSettings[0] = limits.initial_fragmented_samples;
        base.fragmentPoolSettings[1] = limits.max_fragmented_samples;
        base.fragmentPoolSettings[2] = limits.max_fragmented_samples_per_remote_writer;
        base.fragmentPoolSettings[3] = limits.max_fragments_per_sample;
        /*
         * Reassembly buffers of a fixed size hold the largest sample the type can have, and a larger one is refused.
         * Buffers sized per sample are given no bound: a writer of an evolved type may send samples larger than ours.
         */
        int32_t largest = 0;
        if (!dynamic) {
            largest = (int32_t)psEnableReaderSerializedSampleMaxSize(self, reader);
            if (largest == 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "non-zero serialized sample max size");
                return false;
            }
        }
        base.fragmentPoolSettings[4] = largest;
        base.fragmentPoolSettings[5] = dynamic ? -1 : qos.expects_inline_qos ? 420 : 1120;
        base.fragmentPoolSettings[6] = dynamic ? 1 : 0;
    }

    const char *loss = PRESPropertyQosPolicy_getValue(&qos.property, "dds.data_reader.loss_percentage");
    if (loss == nullptr && objectId == 0x000201C4u && self->participant != nullptr) {
        loss = PRESPropertyQosPolicy_getValue(&self->participant->property.qos.property,
                                              "dds.participant.stateless_data_reader.loss_percentage");
    }
    int32_t random = 0;
    PRESPsService_parseLossSimulationI(loss, &base.lossSimulation, &random);
    base.lossSimulationRandom = random ? QEL_TRUE : QEL_FALSE;

    /* The reader of the channel that carries the keys answers its writer before any key is there. */
    PRESPsService_getSecureDestinationSettingsI(
        self, &reader->endpointEntity, objectId != PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID ? QEL_TRUE : QEL_FALSE,
        &property->secureDestinationSettings);
    /* What the reader's own answers are protected by, its writers' submessages must come protected by too. */
    base.protectedSubmessagesOnly =
        property->secureDestinationSettings.submessageProtection != 0 ? QEL_TRUE : QEL_FALSE;

    const PRESReliableReaderProtocol &protocol = qos.reliable_reader;
    property->nackPeriod = protocol.nack_period;
    property->heartbeatSuppressionDuration = protocol.heartbeat_suppression_duration;
    property->noPositiveAcks = qos.disable_positive_acks ? QEL_TRUE : QEL_FALSE;
    property->receiveWindowSize = protocol.receive_window_size;
    property->roundTripTime = protocol.round_trip_time;
    property->appAckPeriod = protocol.app_ack_period;
    /* Any acknowledgment kind but the protocol's own has the protocol reader send APP_ACKs. */
    property->appAckMode = qos.reliability.acknowledgment_mode;
    property->volatileStart = qos.durability.kind == 0 ? QEL_TRUE : QEL_FALSE;
    int32_t value = 0;
    if (psEnableReaderInteger(self, reader, "dds.data_reader.protocol.receive_window_size", &value)) {
        property->receiveWindowSize = value;
    }
    if (psEnableReaderInteger(self, reader, "dds.data_reader.protocol.round_trip_time_sec", &value)) {
        property->roundTripTime.sec = value;
    }
    if (psEnableReaderInteger(self, reader, "dds.data_reader.protocol.round_trip_time_nanosec", &value)) {
        property->roundTripTime.frac = PRESPsService_nanosecondsToFractionI(value);
    }
    uint32_t epoch = 0;
    const char *initialAckEpoch = PRESPropertyQosPolicy_getValue(&qos.property, "dds.data_reader.initial_ack_epoch");
    if (QELOsapiUtility_strtoulDecimal(initialAckEpoch, &epoch)) {
        property->initialAckEpoch = epoch;
    }
    QELBool flag = QEL_FALSE;
    if (PRESPropertyQosPolicy_getBooleanValue(&qos.property, &flag, "dds.data_reader.timestamp_first_frag_only")) {
        base.timestampFirstFragOnly = flag;
    }
    return true;
}

bool psEnableDelegatesReliability(const PRESPsService *self, const PRESPsReader *reader)
{
    QELBool delegate = QEL_FALSE;
    const PRESPropertyQosPolicy *participant =
        self->participant != nullptr ? &self->participant->property.qos.property : nullptr;
    return PRESPropertyQosPolicy_getBooleanValueFromEither(participant, &reader->qos.property, &delegate,
                                                           "dds.data_reader.reliability.delegate_reliability") &&
           delegate;
}

/* The protocol readers: "anonr" with its peer pre-asserted, or "ber" and/or "srr" by reliability. */
bool psEnableProtocolReaders(PRESPsService *self, PRESPsReader *reader, REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    PRESPsReaderEnableState &state = reader->enabled;
    PRESPsEndpointEntity &entity = reader->endpointEntity;
    COMMENDSrReaderServiceReliableReaderProperty property;
    if (!psEnableReaderProperty(self, reader, &property, worker)) {
        return false;
    }
    PRESPsService_claimListenerParametersI(self, {&self->readerSampleListener.parameter,
                                                  &self->anonReaderSampleListener.parameter,
                                                  &self->readerActivityListener.parameter});
    /* What the protocol readers hand back with every sample: the reader's table key. */
    uint32_t reference[4] = {entity.group != nullptr ? entity.group->objectId : 0u, entity.guid.objectId, 0u, 0u};
    const uint32_t objectId = entity.guid.objectId;

    if ((reader->head.protocolFlags & 0x2u) != 0) {
        if (self->anonr == nullptr ||
            !self->anonr->createReader(self->anonr, &state.anonr, objectId, nullptr, &self->anonReaderSampleListener,
                                       &self->readerActivityListener, reference, &property.base, recordEA, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "Reader in anonrService");
            return false;
        }
        const uint32_t peer = reader->qos.peerEntityId;
        if (peer != PRES_PS_SERVICE_STATELESS_WRITER_ID) {
            MIGRtpsGuid remote;
            memset(&remote, 0, sizeof(remote));
            remote.objectId = peer;
            COMMENDBeReaderServiceRemoteWriterProperty remoteProperty;
            memset(&remoteProperty, 0, sizeof(remoteProperty));
            /* Its samples come back with the reader's own reference, which the anonymous new data opens. */
            if (!self->anonr->assertRemoteWriter(self->anonr, objectId, &remote, &entity.self, reference,
                                                 &remoteProperty, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonr->assertRemoteWriter");
                return false;
            }
        }
    }
    if ((reader->head.protocolFlags & 0x1u) == 0) {
        return true;
    }
    const bool reliable = reader->head.reliable != 0;
    const int32_t durability = reader->qos.durability.kind;
    const bool alsoBestEffort = reliable && (durability == 2 || durability == 3) && reader->qos.service.kind != 1 &&
                                psEnableDelegatesReliability(self, reader);
    if (reliable && (self->srr == nullptr ||
                     !self->srr->createReader(self->srr, &state.srr, objectId, nullptr, &self->readerSampleListener,
                                              &self->readerActivityListener, reference, &property, recordEA, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "Reader in srrService");
        return false;
    }
    if ((!reliable || alsoBestEffort) &&
        (self->ber == nullptr ||
         !self->ber->createReader(self->ber, &state.ber, objectId, nullptr, &self->readerSampleListener,
                                  &self->readerActivityListener, reference, &property.base, recordEA, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "Reader in berService");
        return false;
    }
    return true;
}

/* ((outstanding reads + 1) x instances + samples) x TopicQueries; unlimited when any of them is. */
int32_t psEnableReaderMaxPluginSamples(const PRESPsReaderQos &qos)
{
    const int64_t reads = qos.reader_resource_limits.max_outstanding_reads;
    const int64_t instances = qos.resource_limits.max_instances;
    const int64_t samples = qos.resource_limits.max_samples;
    const int64_t queries = qos.reader_resource_limits.max_topic_queries;
    if (reads < 0 || instances < 0 || samples < 0 || queries < 0) {
        return -1;
    }
    const int64_t total = ((reads + 1) * instances + samples) * queries;
    return total > INT32_MAX ? INT32_MAX : (int32_t)total;
}

/*
 * Gives the type plug-in the reader, once: its endpoint data sizes and builds every sample the queue holds. A plug-in
 * with an attach operation that returns nothing cannot serve the reader.
 */
bool psEnableAttachReaderTypePlugin(PRESPsService *self, PRESPsReader *reader, REDAWorker *worker)
{
    PRESPsEndpointHead &head = reader->head;
    if (head.typePluginAttached) {
        return true;
    }
    PRESPsEndpointEntity &entity = reader->endpointEntity;
    const PRESPsReaderQos &qos = reader->qos;
    const uint32_t kind = entity.guid.objectId & 0x3Fu;
    const uint32_t language = head.typePlugin->kind;
    const bool sampleBuffer = kind != 0x3Cu && kind != 0x3Du &&
                              (language == PRES_TYPEPLUGIN_KIND_SERIALIZED ||
                               (language == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 &&
                                qos.reader_resource_limits.disable_fragmentation_support == 0));
    PRESTypePluginEndpointInfo info;
    memset(&info, 0, sizeof(info));
    info.endpointKind = 1;
    PRESPsService_guidToNetworkBytesI(&entity.guid, info.guid);
    info.guidLength = 16;
    info.reservedOne = 1;
    info.initialSampleCount = qos.resource_limits.initial_samples;
    info.maxSampleCount = psEnableReaderMaxPluginSamples(qos);
    info.keyed = PRESPsService_isKeylessReaderKindI(entity.guid.objectId) ? QEL_FALSE : QEL_TRUE;
    info.initialInstanceCount = qos.resource_limits.initial_instances;
    info.maxInstanceCount = qos.resource_limits.max_instances;
    /* The two property records share their layout: name, value, propagate flag. */
    info.property.count = (int32_t)qos.property.length;
    info.property.entries = (const PRESTypePluginProperty *)qos.property.entries;
    QELBool md5 = QEL_FALSE;
    PRESPropertyQosPolicy_getBooleanValue(&qos.property, &md5, "dds.type_plugin.force_md5_keyhash");
    info.forceMd5KeyHash = (entity.security.attributes & 0x20u) != 0 || md5 ? QEL_TRUE : QEL_FALSE;
    info.typePlugin = head.typePlugin;
    info.participantUserObject = entity.ddsObject;
    info.serializedSizeTransform = sampleBuffer ? QEL_TRUE : QEL_FALSE;
    return PRESPsService_attachEndpointToTypePluginI(self, &head, &info, worker);
}

/*
 * The reader's queue, made once: a build that failed later keeps it and a retry reuses it. A keyless queue starts
 * its time-based filtering at the enable time.
 */
bool psEnableReaderQueue(PRESPsService *self, PRESPsReader *reader, PRESPsReaderGroup *subscriber,
                         const QELNtpTime *now, REDAWorker *worker)
{
    PRESPsReaderEnableState &state = reader->enabled;
    /* Without the type plug-in's endpoint data the queue cannot size or deserialize samples. */
    if (reader->head.typePlugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "failed to attach endpoint to typePlugin");
        return false;
    }
    if (!psEnableAttachReaderTypePlugin(self, reader, worker)) {
        return false;
    }
    if (state.queue == nullptr && state.collator == nullptr) {
        PRESTopic topic;
        memset(&topic, 0, sizeof(topic));
        topic.participant = self->participant;
        topic.self = reader->endpointEntity.topic;
        const char *topicName = PRESTopic_getTopicNameFromWR(&topic.self, self->participant, worker);
        const char *typeName = topicName != nullptr ? PRESTopic_getTypeName(&topic, worker) : nullptr;
        if (typeName == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "topic and type name");
            return false;
        }
        void *made =
            PRESPsService_createReaderQueue(self, nullptr, nullptr, subscriber, 0, reader, topicName, typeName, worker);
        if (made == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "Reader queue");
            return false;
        }
        if (PRESPsService_isKeylessReaderKindI(reader->endpointEntity.guid.objectId)) {
            state.queue = (PRESPsReaderQueue *)made;
        } else {
            state.collator = (PRESCstReaderCollator *)made;
        }
    }
    if (state.queue != nullptr) {
        PRESPsReaderQueue_setFirstSampleTime(state.queue, now);
    }
    return true;
}

} // namespace

void PRESPsService_deleteReaderQueueI(PRESPsReader *reader)
{
    PRESPsReader_deleteTopicQueryQueuesI(reader);
    PRESPsReaderEnableState &state = reader->enabled;
    if (state.queue != nullptr) {
        PRESPsReaderQueue_delete(state.queue);
        state.queue = nullptr;
    }
    if (state.collator != nullptr) {
        PRESCstReaderCollator_delete(state.collator);
        state.collator = nullptr;
    }
}

bool PRESPsService_enableLocalReaderI(PRESPsService *self, PRESPsReader *reader, PRESPsReaderGroup *subscriber,
                                      REDACursor *readerCursor, REDAExclusiveArea *recordEA, const QELNtpTime *now,
                                      REDAWorker *worker)
{
    PRESPsReaderEnableState &state = reader->enabled;
    const uint32_t kind = reader->endpointEntity.guid.objectId & 0x3Fu;
    state.isolated = kind == 0x3Cu || kind == 0x3Du ? 1 : 0;
    /* The queue comes first: the protocol readers deliver into it from the moment they exist. */
    if (!psEnableReaderQueue(self, reader, subscriber, now, worker)) {
        return false;
    }
    if (!state.isolated && !psEnableProtocolReaders(self, reader, recordEA, worker)) {
        return false;
    }
    state.enableTime = *now;
    /* Its first match starts the deadline check: before it no writer owes the reader anything. */
    reader->deadlineReschedule = PRESPsService_isInfiniteTimeI(reader->head.deadlinePeriod) ? 0 : 1;
    /* Released: application threads ask whether the endpoint is enabled without the table area. */
    __atomic_store_n(&reader->endpointEntity.state, 1, __ATOMIC_RELEASE);
    if (state.isolated) {
        return true;
    }
    const PRESPsServiceMatchingLayer *matching = PRESPsServiceMatchingLayer_get();
    int32_t failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    /* A matching layer installed above may enable them its own way. */
    if (!(matching != nullptr && matching->enableAllTopicQueriesWithCursor != nullptr
              ? matching->enableAllTopicQueriesWithCursor(self, &failReason, readerCursor, reader, worker)
              : PRESPsService_enableAllTopicQueriesWithCursor(self, &failReason, readerCursor, reader, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ENABLE_s, "topic queries in reader");
        return false;
    }
    ++reader->propertyChangeEpoch;
    return true;
}

bool PRESPsService_fillReaderProtocolPropertyI(PRESPsService *self, PRESPsReader *reader,
                                               COMMENDSrReaderServiceReliableReaderProperty *property,
                                               REDAWorker *worker)
{
    return psEnableReaderProperty(self, reader, property, worker);
}

bool PRESPsService_readerDelegatesReliabilityI(const PRESPsService *self, const PRESPsReader *reader)
{
    return psEnableDelegatesReliability(self, reader);
}
