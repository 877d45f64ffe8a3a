#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <vector>

#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsWriterI.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char *const kLocalDurability = "dds.data_writer.history.local_durability";

const PRESPropertyQosPolicy *psHistoryParticipantProperties(const PRESPsService *self)
{
    return self->participant != nullptr ? &self->participant->property.qos.property : nullptr;
}

/* A boolean of the writer's own properties, or the default when absent or unreadable. */
int32_t psHistoryWriterBoolean(const PRESPsWriter *writer, const char *name, int32_t defaultValue)
{
    QELBool value = QEL_FALSE;
    return PRESPropertyQosPolicy_getBooleanValue(&writer->property, &value, name) ? (value ? 1 : 0) : defaultValue;
}

/* A boolean of the writer's properties, else the participant's, else the default. */
int32_t psHistoryEitherBoolean(const PRESPsService *self, const PRESPsWriter *writer, const char *name,
                               int32_t defaultValue)
{
    QELBool value = QEL_FALSE;
    return PRESPropertyQosPolicy_getBooleanValueFromEither(psHistoryParticipantProperties(self), &writer->property,
                                                           &value, name)
               ? (value ? 1 : 0)
               : defaultValue;
}

int32_t psHistoryWriterInteger(const PRESPsWriter *writer, const char *name, int32_t defaultValue)
{
    int32_t value = 0;
    return PRESPropertyQosPolicy_getLongValue(&writer->property, &value, name) ? value : defaultValue;
}

/*
 * The history's durability: for a durable writer the local-durability property decides (volatile or transient
 * local, anything else refused), else purging acknowledged samples makes it volatile.
 */
bool psHistoryDurability(const PRESPsService *self, const PRESPsWriter *writer, int32_t *kind)
{
    *kind = writer->qos.durability.kind;
    if (*kind < 1 || *kind > 3) {
        return true;
    }
    const char *local = PRESPropertyQosPolicy_getValueFromEither(psHistoryParticipantProperties(self),
                                                                 &writer->property, kLocalDurability);
    if (local != nullptr) {
        if (strcasecmp(local, "DDS_VOLATILE_DURABILITY_QOS") == 0) {
            *kind = 0;
        } else if (strcasecmp(local, "DDS_TRANSIENT_LOCAL_DURABILITY_QOS") == 0) {
            *kind = 1;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                    "unexpected value for dds.data_writer.history.local_durability property");
            return false;
        }
        return true;
    }
    if (psHistoryEitherBoolean(self, writer, "dds.data_writer.history.purge_samples_after_acknowledgment", 0)) {
        *kind = 0;
    }
    return true;
}

/* The send window the history enforces: the limit, or none (0) when the sample limit already bounds it. */
int32_t psHistorySendWindow(const PRESPsWriter *writer)
{
    const int32_t limit = writer->maxSendWindow;
    const int32_t minimum = writer->qos.reliable_writer.min_send_window_size;
    const int32_t initial = limit < minimum ? limit : minimum;
    const int32_t samples = writer->qos.resource_limits.max_samples;
    if (samples != -1 && samples == limit && samples == initial) {
        return 0;
    }
    return limit;
}

/*
 * The plug-in the writer's history lives in: the property names it (the writer's, then the participant's); the
 * database plug-in is made and registered on its first use.
 */
HUVA_WriterHistory_Plugin *psHistoryPlugin(PRESPsService *self, const PRESPsWriter *writer, bool batching,
                                           const char **nameOut)
{
    const char *name = PRESPropertyQosPolicy_getValueFromEither(psHistoryParticipantProperties(self), &writer->property,
                                                                PRES_WRITER_HISTORY_PLUGIN_NAME_PROPERTY);
    if (name == nullptr) {
        name = PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME;
    }
    *nameOut = name;
    const bool database = strcmp(name, PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME) == 0;
    if (database && batching) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "unsupported durable writer history and batching");
        return nullptr;
    }
    if (database && writer->qos.channels.length > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s,
                "unsupported durable writer history and multi-channel");
        return nullptr;
    }
    if (batching || database) {
        const PRESPsWriterEnableState &state = writer->enabled;
        for (int32_t i = 0; i < state.encapsulationCount; ++i) {
            const QELEncapsulationInfo &info = state.encapsulations[i];
            if (info.lazyGet != 0 || info.immediateReturn != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                        batching ? "Invalid allocation mode when batches are enabled"
                                 : "Invalid allocation mode when ODBC plugin is used");
                return nullptr;
            }
        }
    }
    HUVA_WriterHistory_Plugin *plugin = PRESPsWriterHistoryPluginList_findPlugin(&self->writerHistoryPlugins, name);
    if (plugin != nullptr) {
        return plugin;
    }
    if (!database) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_WH_PLUGIN);
        return nullptr;
    }
    if (HUVA_WriterHistory_OdbcPlugin_create(&plugin) != 0 || plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "builtin odbc writer history plugin");
        return nullptr;
    }
    int32_t result = 0;
    WriterHistoryOdbcPluginInitializeArg settings;
    PRESPsService_databaseHistorySettingsI(self, &settings);
    if (!PRESPsWriterHistoryPluginList_registerPlugin(&self->writerHistoryPlugins, &result, name, plugin,
                                                      psHistoryParticipantProperties(self), &settings)) {
        plugin->destroy(plugin);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "registerPlugin");
        return nullptr;
    }
    return plugin;
}

/*
 * Filter optimizations: allowed for a writer without locator filters, with an infinite lease, without batching and
 * with reader filters, whose type either is not a dynamic or serialized one or serializes plain CDR. Key-only
 * optimization needs a keyed type and no virtual heartbeats; full optimization no virtual heartbeats.
 */
void psHistoryFilterOptimization(const PRESPsService *self, PRESPsWriter *writer, bool batching,
                                 PRESWriterHistoryDriverProperty *property)
{
    PRESPsWriterWriteState &write = writer->write;
    const PRESTypePlugin *type = writer->head.typePlugin;
    const uint32_t language = type != nullptr ? type->kind : 0;
    const bool specialLanguage = language == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA1 || language == 0x4A415641u ||
                                 language == PRES_TYPEPLUGIN_KIND_SERIALIZED ||
                                 language == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2;
    const QELNtpTime &lease = writer->qos.liveliness.lease_duration;
    const bool infiniteLease = lease.sec == QEL_NTP_TIME_SEC_MAX;
    write.filterOptimizationAllowed = writer->qos.channels.length == 0 && infiniteLease && !batching &&
                                              writer->qos.writer_resource_limits.max_remote_reader_filters != 0 &&
                                              (!specialLanguage || writer->enabled.plainCdr)
                                          ? 1
                                          : 0;
    write.keyOnlyFilterOptimization =
        psHistoryWriterBoolean(writer, "dds.data_writer.enable_key_only_filter_optimization", 1);
    write.filterOptimization = psHistoryWriterBoolean(writer, "dds.data_writer.enable_filter_optimization", 1);
    const PRESReliableWriterProtocol &protocol = writer->qos.reliable_writer;
    const QELNtpTime &period = protocol.virtual_heartbeat_period;
    const bool unset = period.sec == -1 && period.frac == 0;
    const bool groupScope = writer->presentation.access_scope == 2;
    const bool virtualHeartbeats = writer->head.reliable && (protocol.samples_per_virtual_heartbeat != -1 ||
                                                             (!unset && period.sec != QEL_NTP_TIME_SEC_MAX) ||
                                                             (unset && groupScope && writer->qos.service.kind != 1));
    const bool keyed =
        type != nullptr && type->get_key_kind != nullptr && type->get_key_kind() != PRES_TYPEPLUGIN_NO_KEY;
    if (!(keyed && write.filterOptimizationAllowed && !virtualHeartbeats)) {
        write.keyOnlyFilterOptimization = 0;
    }
    if (!write.filterOptimizationAllowed || virtualHeartbeats) {
        write.filterOptimization = 0;
    }
    property->keyOnlyFilterOptimization = write.keyOnlyFilterOptimization;
    if (write.keyOnlyFilterOptimization) {
        const int32_t filters = property->maxRemoteReaderFilters;
        const int32_t instances = writer->qos.resource_limits.max_instances;
        property->keyOnlyFilterNodeInitial = writer->qos.resource_limits.initial_instances;
        const int64_t product = (int64_t)filters * instances;
        property->keyOnlyFilterNodeMax =
            filters == -1 || instances == -1 || product > 0x7FFFFFFF ? -1 : (int32_t)product;
        /* The index grows from its initial size towards its maximum: a pool with no growth step must not. */
        property->keyOnlyFilterNodeIncrement = -1;
    }
    (void)self;
}

/* The history property the driver receives, from the writer's QoS and properties. */
bool psHistoryProperty(PRESPsService *self, PRESPsWriter *writer, bool batching,
                       const HUVA_WriterHistory_Plugin *plugin, PRESWriterHistoryDriverProperty *p)
{
    const PRESPsWriterQos &qos = writer->qos;
    p->initialSamples = qos.resource_limits.initial_samples;
    p->maxSamples = qos.resource_limits.max_samples;
    p->maxSamplesPerInstance = qos.resource_limits.max_samples_per_instance;
    p->instanceHashBuckets =
        qos.resource_limits.instance_hash_buckets > 0 ? qos.resource_limits.instance_hash_buckets : 1;
    p->initialInstances = qos.resource_limits.initial_instances;
    p->maxInstances = qos.resource_limits.max_instances;
    p->initialBlockedWriters = qos.writer_resource_limits.initial_concurrent_blocking_threads;
    p->maxBlockedWriters = qos.writer_resource_limits.max_concurrent_blocking_threads;
    p->disposeAlsoUnregisters = 0;
    p->asynchronous = qos.publish_mode.flowController != nullptr ? 1 : 0;
    p->reliabilityKind = writer->head.reliable ? 2 : 1;
    p->deadlinePeriod = qos.deadline;
    p->historyKind = qos.history.kind;
    p->refilterKind = qos.history.refilter;
    p->historyDepth = qos.history.depth;
    p->orderBySourceTimestamp = qos.destination_order.kind;
    p->orderScopeTopic = qos.destination_order.scope;
    p->sourceTimestampTolerance = qos.destination_order.source_timestamp_tolerance;
    p->explicitAckAsAuto = 0;
    p->ackMode = qos.reliability.acknowledgment_mode;
    p->lifespan = qos.lifespan;
    p->disableInlineKeyHash = qos.disable_inline_keyhash;
    p->disableSerializeKeyInDispose = qos.serialize_key_with_dispose ? 0 : 1;
    p->disableInlineKeyHashInDispose =
        psHistoryEitherBoolean(self, writer, "dds.data_writer.protocol.disable_inline_keyhash_in_dispose", 0);
    p->sessionCount = writer->enabled.channelEntryCount;
    p->reserveTopicQuerySession = PRESPsService_writerTakesTopicQueriesI(writer) ? 1 : 0;
    p->batchingEnabled = batching ? 1 : 0;
    p->batchThreadSafeWrite = writer->effectiveBatch.threadSafeWrite;
    p->enforceBatchMaxDataBytes =
        psHistoryWriterBoolean(writer, "dds.data_writer.history.memory_manager.batch.enforce_max_data_bytes", 0);
    p->batchMaxDataBytes = writer->effectiveBatch.maxDataBytes;
    p->batchMaxMetaDataBytes = writer->effectiveBatch.maxMetaDataBytes;
    p->batchMaxSamples = writer->effectiveBatch.maxSamples;
    p->batchSourceTimestampResolution = writer->effectiveBatch.sourceTimestampResolution;
    /* The batch counts cover every channel entry; the first batch is always there. */
    const int32_t entries = writer->enabled.channelEntryCount;
    p->initialBatches = (qos.writer_resource_limits.initial_batches + 1) * entries;
    p->maxBatches = qos.writer_resource_limits.max_batches > 0 ? (qos.writer_resource_limits.max_batches + 1) * entries
                                                               : qos.writer_resource_limits.max_batches;
    p->sendWindowSize = writer->head.reliable ? psHistorySendWindow(writer) : -1;
    p->instanceReplacement = qos.writer_resource_limits.instance_replacement;
    p->replaceEmptyInstances = qos.writer_resource_limits.replace_empty_instances;
    p->initialVirtualWriters = qos.writer_resource_limits.initial_virtual_writers;
    p->maxVirtualWriters = qos.writer_resource_limits.max_virtual_writers;
    p->maxRemoteReaders = qos.writer_resource_limits.max_remote_readers;
    p->maxAppAckRemoteReaders = qos.writer_resource_limits.max_app_ack_remote_readers;
    p->keepReaderAppAckState = psHistoryWriterBoolean(writer, "dds.data_writer.protocol.keep_reader_appack_state", 1);
    /*
     * A reader acknowledging automatically sends no response data; without this switch the writer's listener would
     * hear only acknowledgments that carry some, and so none of them.
     */
    p->notifyEveryAppAck = p->ackMode != 0 ? 1 : 0;
    p->allowOutOfOrderWrite =
        psHistoryEitherBoolean(self, writer, "dds.data_writer.history.allow_out_of_order_write", 0);
    p->autopurgeUnregisteredInstancesDelay = qos.writer_data_lifecycle.autopurge_unregistered_instances_delay;
    p->autopurgeDisposedInstancesDelay = qos.writer_data_lifecycle.autopurge_disposed_instances_delay;
    p->autopurgeBySourceTimestamp = psHistoryEitherBoolean(
        self, writer, "dds.data_writer.history.source_timestamp_based_autopurge_instances_delay", 0);
    p->encodingAlignmentSwitch =
        psHistoryWriterBoolean(writer, "dds.data_writer.history.use_530_encoding_alignment", 0);
    p->forceMd5KeyHash = PRESPsWriter_forcesMd5KeyHashI(writer);
    int32_t endianness = -1;
    p->historyEndianness =
        PRESPropertyQosPolicy_getLongValueFromEither(psHistoryParticipantProperties(self), &writer->property,
                                                     &endianness, "dds.data_writer.history.endianness")
            ? endianness
            : -1;
    p->computeSampleSignature = psHistoryWriterBoolean(writer, "dds.data_writer.compute_sample_signature", 0);
    int32_t durability = 0;
    if (!psHistoryDurability(self, writer, &durability)) {
        return false;
    }
    p->durableSubscriptionsEnabled = 0;
    /* Application acknowledgements are kept per remote reader and virtual writer, as a durable history keeps its. */
    p->keepVirtualWriters = durability >= 1 || p->ackMode != 0 ? 1 : 0;
    /* A writer of group access announces, per session, the numbers of the publisher's sequence it holds. */
    p->keepVirtualWriterInfoList = writer->presentation.access_scope == 2 && qos.service.kind != 1 ? 1 : 0;
    /*
     * A durable history keeps what it acknowledged for late joiners (and re-announcements) until it needs the room;
     * left clear, an acknowledged sample went at once and a transient-local writer kept nothing.
     */
    p->dropAcknowledgedWhenFull = durability >= 1 ? 1 : 0;
    p->durable = durability >= 1 ? 1 : 0;
    p->poolBufferMaxSize = psHistoryWriterInteger(
        writer, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", p->poolBufferMaxSize);
    const char *keyMaterial = PRESPropertyQosPolicy_getValueFromEither(
        psHistoryParticipantProperties(self), &writer->property, "dds.data_writer.history.key_material_key");
    p->keyMaterialKey = (char *)keyMaterial;
    const int32_t filters = PRESPsWriter_getMaxRemoteReaderFilters(writer, plugin);
    p->maxRemoteReaderFilters = filters == -1 ? qos.writer_resource_limits.reserved2 : filters;
    p->finiteFilterFlag = filters != -1 ? 1 : 0;
    psHistoryFilterOptimization(self, writer, batching, p);
    return true;
}

/*
 * The channels as sessions of the history. A channel without a filter expression takes every sample; filters of
 * channel expressions are compiled by the filtering layer, so a writer with one keeps the history's own session
 * choice until that layer hands them over.
 */
bool psHistoryChannels(PRESPsWriter *writer, PRESWriterHistoryDriverProperty *property)
{
    const PRESChannelQosPolicy &channels = writer->qos.channels;
    if (channels.length <= 0 || channels.elements == nullptr) {
        return true;
    }
    for (int32_t i = 0; i < channels.length; ++i) {
        const PRESChannelFilterExpression &expression = channels.elements[i].filterExpression;
        if (expression.value != nullptr && expression.value[0] != '\0') {
            return true;
        }
    }
    PRESWriterHistoryDriverChannel *filters = nullptr;
    if (QELOsapiHeap_allocateArray(&filters, channels.length, PRESWriterHistoryDriverChannel) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)channels.length,
                (int)sizeof(PRESWriterHistoryDriverChannel));
        return false;
    }
    for (int32_t i = 0; i < channels.length; ++i) {
        memset(&filters[i], 0, sizeof(filters[i]));
        filters[i].acceptAll = 1;
        filters[i].filterFlag = 1;
    }
    writer->write.channelFilters = filters;
    property->channels.count = channels.length;
    property->channels.elements = filters;
    return true;
}

} // namespace

bool PRESPsService_attachEndpointToTypePluginI(PRESPsService *self, PRESPsEndpointHead *head,
                                               const PRESTypePluginEndpointInfo *info, REDAWorker *worker)
{
    void *participantData = nullptr;
    if (!PRESParticipant_lookupTypePluginParticipantData(self->participant, &head->entity->topic, &participantData,
                                                         worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOOKUP_PARTICIPANT_DATA);
        return false;
    }
    if (head->typePlugin->on_endpoint_attached != nullptr) {
        head->typePluginEndpointData = head->typePlugin->on_endpoint_attached(participantData, info, QEL_TRUE, nullptr);
        if (head->typePluginEndpointData == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "failed to attach endpoint to typePlugin");
            return false;
        }
    }
    head->typePluginAttached = 1;
    return true;
}

/*
 * Gives the type plug-in the writer, once: its endpoint data serializes and sizes every sample the history keeps. A
 * plug-in with an attach operation that returns nothing cannot serve the writer.
 */
bool psHistoryAttachTypePlugin(PRESPsService *self, PRESPsWriter *writer, REDAWorker *worker)
{
    PRESPsEndpointHead &head = writer->head;
    if (head.typePluginAttached) {
        return true;
    }
    PRESPsEndpointEntity &entity = writer->endpointEntity;
    const PRESPsWriterQos &qos = writer->qos;
    const PRESPsWriterEnableState &state = writer->enabled;
    std::vector<PRESTypePluginEncapsulationInfo> encapsulations(
        (size_t)(state.encapsulationCount > 0 ? state.encapsulationCount : 0));
    for (size_t i = 0; i < encapsulations.size(); ++i) {
        memset(&encapsulations[i], 0, sizeof(encapsulations[i]));
        encapsulations[i].encapsulationId = (QELCdrEncapsulationId)state.encapsulations[i].encapsulationId;
    }
    const int32_t entries = state.channelEntryCount > 0 ? state.channelEntryCount : 1;
    const uint32_t kind = entity.guid.objectId & 0x3Fu;
    PRESTypePluginEndpointInfo info;
    memset(&info, 0, sizeof(info));
    info.endpointKind = 2;
    PRESPsService_guidToNetworkBytesI(&entity.guid, info.guid);
    info.guidLength = 16;
    info.reservedOne = 1;
    info.batchingEnabled = writer->effectiveBatch.enable != 0 ? QEL_TRUE : QEL_FALSE;
    QELBool enforce = QEL_FALSE;
    PRESPropertyQosPolicy_getBooleanValue(&writer->property, &enforce,
                                          "dds.data_writer.history.memory_manager.batch.enforce_max_data_bytes");
    info.enforceMaxDataBytes = enforce;
    info.maxSamplesPerBatch = writer->effectiveBatch.maxSamples;
    info.maxDataBytesPerBatch = writer->effectiveBatch.maxDataBytes;
    info.initialBatchCount = (qos.writer_resource_limits.initial_batches + 1) * entries;
    info.maxBatchCount = qos.writer_resource_limits.max_batches > 0
                             ? (qos.writer_resource_limits.max_batches + 1) * entries
                             : qos.writer_resource_limits.max_batches;
    info.initialSampleCount = qos.resource_limits.initial_samples;
    info.maxSampleCount = qos.resource_limits.max_samples;
    info.keyed = kind == 0x02u || kind == 0x07u || kind == 0x3Du ? QEL_TRUE : QEL_FALSE;
    info.initialInstanceCount = qos.resource_limits.initial_instances;
    info.maxInstanceCount = qos.resource_limits.max_instances;
    /* The two property records share their layout: name, value, propagate flag. */
    info.property.count = (int32_t)writer->property.length;
    info.property.entries = (const PRESTypePluginProperty *)writer->property.entries;
    info.forceMd5KeyHash = PRESPsWriter_forcesMd5KeyHashI(writer);
    info.encapsulationCount = (int32_t)encapsulations.size();
    info.encapsulations = encapsulations.empty() ? nullptr : encapsulations.data();
    info.typePlugin = head.typePlugin;
    info.participantUserObject = entity.ddsObject;
    info.serializedSizeTransform = entity.security.handle != nullptr ? QEL_TRUE : QEL_FALSE;
    return PRESPsService_attachEndpointToTypePluginI(self, &head, &info, worker);
}

QELBool PRESPsWriter_forcesMd5KeyHashI(const PRESPsWriter *writer)
{
    return (writer->endpointEntity.security.attributes & 0x20u) != 0 || writer->md5KeyHashByProperty ? QEL_TRUE
                                                                                                     : QEL_FALSE;
}

bool PRESPsService_createWriterHistoryI(PRESPsService *self, PRESPsWriter *writer, PRESPsWriterGroup *group,
                                        REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    (void)group;
    if (writer->historyDriver != nullptr) {
        return true;
    }
    PRESPsWriterEnableState &state = writer->enabled;
    PRESPsWriterWriteState &write = writer->write;
    PRESWriterHistoryDriverProperty property;
    PRESWriterHistoryDriverProperty_initialize(&property);
    PRESPsService_applyTurboMode(writer, &property);
    const bool batching = writer->effectiveBatch.enable != 0;

    if (writer->head.typePlugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "failed to attach endpoint to typePlugin");
        return false;
    }
    writer->md5KeyHashByProperty =
        psHistoryWriterBoolean(writer, "dds.type_plugin.force_md5_keyhash", 0) != 0 ? QEL_TRUE : QEL_FALSE;
    if (!psHistoryAttachTypePlugin(self, writer, worker)) {
        return false;
    }
    if (!PRESPsService_getEncapsulationInfoFromProperties(self, state.encapsulations, state.encapsulationCount,
                                                          writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getSerializedBufferMemoryMgmtProperties");
        return false;
    }
    const char *pluginName = nullptr;
    HUVA_WriterHistory_Plugin *plugin = psHistoryPlugin(self, writer, batching, &pluginName);
    if (plugin == nullptr) {
        return false;
    }
    if (plugin->classId == 2 && writer->qos.writer_resource_limits.max_remote_reader_filters != -1 &&
        writer->qos.writer_resource_limits.max_remote_reader_filters != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s,
                "finite max_remote_reader_filters not supported with durable writer history. The value will be "
                "changed to UNLIMITED");
    }
    if (!psHistoryProperty(self, writer, batching, plugin, &property)) {
        return false;
    }
    if (batching) {
        property.batchMessagePayloadMax = PRESPsService_getWriterMessagePayloadMaxI(self, writer, worker);
    }
    /* A type whose samples filters must read serialized, as its readers do: the writer's filters too. */
    const PRESPsEndpointEntity *entity = writer->head.entity;
    int32_t typeFiltersSerialized = 0;
    if (entity->topic.manager != nullptr &&
        !PRESTopic_typeRequiresFilterOnSerialized(&entity->topic, &typeFiltersSerialized, self->participant, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "typeRequiresFilterOnSerialized property");
        return false;
    }
    property.filterOnSerializedOnly = typeFiltersSerialized != 0 ? 1 : 0;
    PRESFilterStatus_finalize(&writer->filterStatus);
    if (!PRESFilterStatus_initialize(&writer->filterStatus, property.maxRemoteReaderFilters)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "Could not initialize _filterStatus. Check maxRemoteReaderFilters");
        return false;
    }
    if (!psHistoryChannels(writer, &property)) {
        return false;
    }

    /* The write path's per-session arrays: inline for one session. */
    const int32_t sessions = state.channelEntryCount;
    write.sessionCount = sessions;
    write.samples = &write.inlineSample;
    write.sessionIndexes = &write.inlineSessionIndex;
    write.firstAvailableSns = &write.inlineFirstAvailableSn;
    write.secondSns = &write.inlineSecondSn;
    write.lastSns = &write.inlineLastSn;
    if (sessions > 1 &&
        (QELOsapiHeap_allocateArray(&write.samples, sessions, HUVA_WriterHistory_Sample *) == nullptr ||
         QELOsapiHeap_allocateArray(&write.sessionIndexes, sessions, int32_t) == nullptr ||
         QELOsapiHeap_allocateArray(&write.firstAvailableSns, sessions, REDASequenceNumber) == nullptr ||
         QELOsapiHeap_allocateArray(&write.secondSns, sessions, REDASequenceNumber) == nullptr ||
         QELOsapiHeap_allocateArray(&write.lastSns, sessions, REDASequenceNumber) == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)sessions,
                (int)sizeof(REDASequenceNumber));
        PRESPsService_deleteWriterHistoryI(writer);
        return false;
    }
    for (int32_t i = 0; i < sessions; ++i) {
        write.samples[i] = nullptr;
        write.sessionIndexes[i] = i;
        write.lastSns[i] = {0, 0};
    }

    /* The topic and type names the history logs and stores under. */
    PRESTopic topic;
    memset(&topic, 0, sizeof(topic));
    topic.participant = self->participant;
    topic.self = writer->endpointEntity.topic;
    const char *topicName =
        self->participant != nullptr ? PRESTopic_getTopicNameFromWR(&topic.self, self->participant, worker) : nullptr;
    const char *typeName = topicName != nullptr ? PRESTopic_getTypeName(&topic, worker) : nullptr;
    property.topicName = (char *)topicName;
    property.typeName = (char *)typeName;
    /* What every sample repeats of the writer's QoS, serialized once; a writer without it still writes. */
    if (write.immutableInlineQos.pointer == nullptr && topicName != nullptr &&
        !PRESPsWriter_serializeImmutableInlineQos(writer, topicName, &write.immutableInlineQos,
                                                  self->pools[PRES_PS_SERVICE_POOL_WRITER_INLINE_QOS], 0, 1, 1,
                                                  worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "serializeImmutableInlineQos");
        write.immutableInlineQos.length = 0;
    }

    PRESPsService_fillWriterHistoryDriverListener(self, writer, &writer->historyDriverListener,
                                                  &writer->historyDriverListenerContext);

    REDASequenceNumber *firsts = nullptr;
    REDASequenceNumber *lasts = nullptr;
    REDASequenceNumber *nonReclaimables = nullptr;
    if (QELOsapiHeap_allocateArray(&firsts, sessions, REDASequenceNumber) == nullptr ||
        QELOsapiHeap_allocateArray(&lasts, sessions, REDASequenceNumber) == nullptr ||
        QELOsapiHeap_allocateArray(&nonReclaimables, sessions, REDASequenceNumber) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)sessions,
                (int)sizeof(REDASequenceNumber));
    } else {
        const MIGRtpsGuid &guid = writer->endpointEntity.guid;
        const MIGRtpsGuid &virtualGuid = writer->qos.virtual_guid;
        const bool noVirtual = virtualGuid.prefix.hostId == 0 && virtualGuid.prefix.appId == 0 &&
                               virtualGuid.prefix.instanceId == 0 && virtualGuid.objectId == 0;
        QELClock *clock = self->internalClock;
        /* Stamps the history makes itself (batches, autopurge by source timestamp) are on the timestamp clock. */
        QELClock *timestampClock = PRESPsService_getTimestampClockI(self);
        PRESWriterHistoryDriverSecurity security;
        memset(&security, 0, sizeof(security));
        security.participant = PRESPsService_getPayloadSecurityI(self, &writer->endpointEntity);
        security.cryptoHandle = security.participant != nullptr ? writer->endpointEntity.security.handle : nullptr;
        writer->historyDriver = PRESWriterHistoryDriver_new(
            firsts, lasts, nonReclaimables, &property, noVirtual ? &guid : &virtualGuid, &guid, nullptr, nullptr, 0,
            psHistoryParticipantProperties(self), &writer->property, writer->head.typePlugin,
            writer->head.typePluginEndpointData, pluginName, plugin, sessions, write.sessionIndexes, clock,
            timestampClock, state.encapsulationCount, state.encapsulations, &writer->historyDriverListener,
            /*
             * The area the writer's operations run under: a plug-in that shares resources between histories (the
             * database one's shared connections) shares them only between writers of one area, whose calls never
             * overlap.
             */
            &writer->historyDriverListenerContext, recordEA, security.participant != nullptr ? &security : nullptr);
    }
    if (writer->historyDriver == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "WriterHistoryDriver");
    } else {
        for (int32_t i = 0; i < sessions; ++i) {
            PRESPsWriterChannelEntry &entry = state.channelEntries[i];
            entry.firstAvailableSn = firsts[i];
            entry.lastAvailableSn = lasts[i];
            entry.firstNonReclaimableSn = nonReclaimables[i];
            write.lastSns[i] = lasts[i];
        }
        if (writer->coherentSetAtCreation) {
            PRESWriterHistoryDriver_beginCoherentChanges(writer->historyDriver);
        }
    }
    QELOsapiHeap_freeArray(firsts);
    QELOsapiHeap_freeArray(lasts);
    QELOsapiHeap_freeArray(nonReclaimables);
    return writer->historyDriver != nullptr;
}

bool PRESPsService_enableWriterHistoryI(PRESPsWriter *writer, REDAWorker *worker)
{
    const uint32_t kind = writer->endpointEntity.guid.objectId & 0x3Fu;
    const bool keyless = kind == 0x03u || kind == 0x04u || kind == 0x3Cu;
    if (!keyless || writer->historyDriver == nullptr) {
        return true;
    }
    if (!PRESWriterHistoryDriver_enable(writer->historyDriver, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ENABLE_s, "Writer history driver");
        return false;
    }
    return true;
}

void PRESPsService_deleteWriterHistoryI(PRESPsWriter *writer)
{
    PRESPsWriterWriteState &write = writer->write;
    if (writer->historyDriver != nullptr) {
        PRESWriterHistoryDriver_delete(writer->historyDriver);
        writer->historyDriver = nullptr;
    }
    PRESFilterStatus_finalize(&writer->filterStatus);
    if (write.channelFilters != nullptr) {
        QELOsapiHeap_freeArray(write.channelFilters);
        write.channelFilters = nullptr;
    }
    if (write.samples != nullptr && write.samples != &write.inlineSample) {
        QELOsapiHeap_freeArray(write.samples);
    }
    if (write.sessionIndexes != nullptr && write.sessionIndexes != &write.inlineSessionIndex) {
        QELOsapiHeap_freeArray(write.sessionIndexes);
    }
    if (write.firstAvailableSns != nullptr && write.firstAvailableSns != &write.inlineFirstAvailableSn) {
        QELOsapiHeap_freeArray(write.firstAvailableSns);
    }
    if (write.secondSns != nullptr && write.secondSns != &write.inlineSecondSn) {
        QELOsapiHeap_freeArray(write.secondSns);
    }
    if (write.lastSns != nullptr && write.lastSns != &write.inlineLastSn) {
        QELOsapiHeap_freeArray(write.lastSns);
    }
    write.samples = nullptr;
    write.sessionIndexes = nullptr;
    write.firstAvailableSns = nullptr;
    write.secondSns = nullptr;
    write.lastSns = nullptr;
    write.sessionCount = 0;
}

void PRESPsService_databaseHistorySettingsI(const PRESPsService *self, WriterHistoryOdbcPluginInitializeArg *out)
{
    memset(out, 0, sizeof(*out));
    out->clock = self->internalClock;
    out->workerFactory = self->workerFactory;
    out->threadFactory = self->participant != nullptr ? self->participant->threadFactory : nullptr;
    /* No worker: the plug-in keeps it until its thread's shutdown, which another thread may run. */
    out->worker = nullptr;
    out->threadProperty = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
}
