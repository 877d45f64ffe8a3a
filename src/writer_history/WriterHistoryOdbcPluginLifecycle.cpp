#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "osapi/Heap.h"
#include "pres/common/PropertyQosPolicy.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

extern REDAOrderedDataTypeCompareFunction WriterHistoryOdbcPlugin_g_compareConnections;

namespace {

const int32_t WriterHistoryOdbcPlugin_g_defaultTimeoutSeconds = 10;
const uint8_t WriterHistoryOdbcPlugin_g_listMaxLevel = 31;
const int32_t WriterHistoryOdbcPlugin_g_listExpectedCount = 10;

/* Slots 5, 15 and 55: not offered by the database history. */
int32_t WriterHistoryOdbcPlugin_unsupportedAddHistorical(HUVA_WHP *, HUVA_WHS **, int32_t *, REDASequenceNumber *,
                                                         REDASequenceNumber *, HUVA_WHH, HUVA_WHS *, const QELNtpTime *,
                                                         int32_t, void *, const QELNtpTime *, int32_t,
                                                         const HUVA_WriterHistory_RelatedIdentity *)
{
    return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
}
int32_t WriterHistoryOdbcPlugin_unsupportedCount(HUVA_WHP *, int32_t *, HUVA_WHH, int32_t, const int32_t *)
{
    return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
}
int32_t WriterHistoryOdbcPlugin_unsupportedSessionInfo(HUVA_WHP *, int32_t *, HUVA_WHH, int32_t)
{
    return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
}
/* Slots 33 and 38: batching is refused at creation, so a call is a caller's mistake worth a line. */
int32_t WriterHistoryOdbcPlugin_unsupportedFlushBatch(HUVA_WHP *, int32_t *, HUVA_WHS **, int32_t *,
                                                      REDASequenceNumber *, REDASequenceNumber *, HUVA_WHH, int32_t,
                                                      const int32_t *)
{
    WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcPlugin_flushBatch", "supported");
    return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
}
int32_t WriterHistoryOdbcPlugin_unsupportedBatchInProgress(HUVA_WHP *, HUVA_WHS **, HUVA_WHH, int32_t, const int32_t *,
                                                           int32_t, const MIGRtpsGuid *, int32_t, const QELNtpTime *,
                                                           const QELNtpTime *)
{
    WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcPlugin_getBatchInProgress", "supported");
    return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
}
/* Slots 42 and 43: samples are serialized into the history's own buffers. */
int32_t WriterHistoryOdbcPlugin_noSerializationBuffer(HUVA_WHP *, HUVA_WriterHistory_SerializedData *, HUVA_WHH,
                                                      const void *, const HUVA_WriterHistory_BufferParams *)
{
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}
int32_t WriterHistoryOdbcPlugin_noSerializationBufferReturn(HUVA_WHP *, HUVA_WriterHistory_SerializedData *, HUVA_WHH,
                                                            int32_t)
{
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

REDAFastBufferPool *WriterHistoryOdbcPlugin_newPool(int32_t size, int32_t alignment, QELBool zeroed)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 2;
    property.growth.maximal = -1;
    property.growth.increment = -1;
    /* The event thread returns tokens while writers take them. */
    property.multiThreadedAccess = QEL_TRUE;
    property.zeroBufferContent = zeroed;
    return REDAFastBufferPool_new(size, alignment, &property);
}

void WriterHistoryOdbcPlugin_onEventThreadStopped(QELEventActiveGenerator *, void *param, REDAWorker *)
{
    WriterHistoryOdbcPlugin *plugin = static_cast<WriterHistoryOdbcPlugin *>(param);
    QELOsapiSemaphore_give(plugin->eventThreadSemaphore);
}

} // namespace

const char *WriterHistoryOdbcPlugin_findAttributeValue(const HUVA_WriterHistory_AttributeSeq *attributes,
                                                       const char *name)
{
    if (attributes == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < attributes->length; ++i) {
        const HUVA_WriterHistory_Attribute &attribute = attributes->elements[i];
        if (attribute.name != nullptr && strcasecmp(attribute.name, name) == 0) {
            return attribute.value;
        }
    }
    return nullptr;
}

int32_t HUVA_WriterHistory_OdbcPlugin_create(HUVA_WriterHistory_Plugin **out)
{
    const char *method = "HUVA_WriterHistory_OdbcPlugin_create";
    *out = nullptr;
    WriterHistoryOdbcPlugin *plugin = nullptr;
    QELOsapiHeap_allocateStructure(&plugin, struct WriterHistoryOdbcPlugin);
    if (plugin == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_MALLOC_lu,
                               (unsigned long)sizeof(WriterHistoryOdbcPlugin));
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    HUVA_WriterHistory_Plugin &table = plugin->parent;
    table.classId = HUVA_WRITER_HISTORY_CLASS_ID_ODBC;
    table.add_historical_sample = WriterHistoryOdbcPlugin_unsupportedAddHistorical;
    table.get_app_ack_non_reclaimable_samples_count = WriterHistoryOdbcPlugin_unsupportedCount;
    table.get_session_info = WriterHistoryOdbcPlugin_unsupportedSessionInfo;
    table.flush_batch = WriterHistoryOdbcPlugin_unsupportedFlushBatch;
    table.get_batch_in_progress = WriterHistoryOdbcPlugin_unsupportedBatchInProgress;
    table.get_serialization_buffer = WriterHistoryOdbcPlugin_noSerializationBuffer;
    table.return_serialization_buffer = WriterHistoryOdbcPlugin_noSerializationBufferReturn;
    table.create_history = WriterHistoryOdbcPlugin_createHistory;
    table.add_sample = WriterHistoryOdbcPlugin_addSample;
    table.add_batch_sample_group = WriterHistoryOdbcPlugin_addBatchSampleGroup;
    table.return_sample_loan = WriterHistoryOdbcPlugin_returnSampleLoan;
    table.purge_instance = WriterHistoryOdbcPlugin_purgeInstance;
    table.setAutoPurgeInstanceOnUnregister = WriterHistoryOdbcPlugin_setAutopurgeInstanceOnUnregisterDelay;
    table.setAutoPurgeInstanceOnDispose = WriterHistoryOdbcPlugin_setAutopurgeInstanceOnDisposeDelay;
    table.check_deadline = WriterHistoryOdbcPlugin_checkDeadline;
    table.set_deadline = WriterHistoryOdbcPlugin_setDeadline;
    table.is_sample_app_ack = WriterHistoryOdbcPlugin_isSampleAppAck;
    table.assert_remote_reader = WriterHistoryOdbcPlugin_assertRemoteReader;
    table.remove_app_ack_reader = WriterHistoryOdbcPlugin_removeRemoteReader;
    table.assert_app_ack = WriterHistoryOdbcPlugin_assertAppAck;
    table.set_durable_subscriptions = WriterHistoryOdbcPlugin_setDurableSubscriptions;
    table.get_durable_subscription_info = WriterHistoryOdbcPlugin_getDurableSubscriptionInfo;
    table.set_durable_subscription_info = WriterHistoryOdbcPlugin_setDurableSubscriptionInfo;
    table.get_virtual_writer_info_list = WriterHistoryOdbcPlugin_getWriterInfo;
    table.get_crypto_tokens = WriterHistoryOdbcPlugin_getCryptoTokens;
    table.return_crypto_tokens = WriterHistoryOdbcPlugin_returnCryptoTokens;
    table.set_lifespan = WriterHistoryOdbcPlugin_setLifespan;
    table.prune_expired_samples = WriterHistoryOdbcPlugin_pruneExpiredSamples;
    table.set_sample_keep_duration = WriterHistoryOdbcPlugin_setSampleKeepDuration;
    table.check_sample_keep_duration = WriterHistoryOdbcPlugin_checkSampleKeepDuration;
    table.set_sample_keep_duration_mode = WriterHistoryOdbcPlugin_setSampleKeepDurationMode;
    table.scale_sample_keep_duration = WriterHistoryOdbcPlugin_scaleSampleKeepDuration;
    table.change_first_non_reclaimable_sn = WriterHistory_changeFirstNonReclaimableSn;
    table.make_sample_reclaimable = WriterHistoryOdbcPlugin_makeSampleReclaimable;
    table.find_sample = WriterHistoryOdbcPlugin_findSample;
    table.begin_sample_iteration = WriterHistoryOdbcPlugin_beginSampleIteration;
    table.next_sample = WriterHistoryOdbcPlugin_nextSample;
    table.end_sample_iteration = WriterHistoryOdbcPlugin_endSampleIterationForDriver;
    table.get_next_sn = WriterHistoryOdbcPlugin_getNextSn;
    table.destroy_history = WriterHistoryOdbcPlugin_destroyHistory;
    table.get_first_available_sn = WriterHistoryOdbcPlugin_getFirstAvailableSn;
    table.get_last_available_sn = WriterHistoryOdbcPlugin_getLastAvailableSn;
    table.get_first_non_reclaimable_sn = WriterHistory_getFirstNonReclaimableSn;
    table.get_non_reclaimable_samples_count = WriterHistoryOdbcPlugin_getNonReclaimableSamplesCount;
    table.get_last_available_virtual_sn = WriterHistoryOdbcPlugin_getLastAvailableVirtualSn;
    table.begin_coherent_changes = WriterHistoryOdbcPlugin_beginCoherentChanges;
    table.register_instance = WriterHistoryOdbcPlugin_registerInstance;
    table.unregister_instance = WriterHistoryOdbcPlugin_unregisterInstance;
    table.find_instance = WriterHistoryOdbcPlugin_findInstance;
    table.return_instance_loan = WriterHistoryOdbcPlugin_returnInstanceLoan;
    table.begin_instance_iteration = WriterHistoryOdbcPlugin_beginInstanceIteration;
    table.next_instance = WriterHistoryOdbcPlugin_nextInstance;
    table.end_instance_iteration = WriterHistoryOdbcPlugin_endInstanceIteration;
    table.get_statistics = WriterHistoryOdbcPlugin_getStatistics;
    table.set_statistics = WriterHistoryOdbcPlugin_setStatistics;
    table.initialize = WriterHistoryOdbcPlugin_initialize;
    table.destroy = WriterHistoryOdbcPlugin_destroy;
    plugin->mutexTimeout.sec = WriterHistoryOdbcPlugin_g_defaultTimeoutSeconds;

    QELBool ok = QEL_FALSE;
    plugin->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (plugin->mutex == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "connection mutex");
    }
    plugin->eventTokenPool = WriterHistoryOdbcPlugin_newPool(1, 1, QEL_TRUE);
    if (plugin->eventTokenPool == nullptr) {
        goto done;
    }
    plugin->historyPool = WriterHistoryOdbcPlugin_newPool((int32_t)sizeof(WriterHistoryOdbc), 8, QEL_FALSE);
    if (plugin->historyPool == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "allocate writer history handle buffer pool");
        goto done;
    }
    plugin->connectionPool =
        WriterHistoryOdbcPlugin_newPool((int32_t)sizeof(WriterHistoryOdbcDatabaseConnection),
                                        (int32_t)alignof(WriterHistoryOdbcDatabaseConnection), QEL_FALSE);
    if (plugin->connectionPool == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "allocate database connection buffer pool");
        goto done;
    }
    if (!REDASkiplist_newDefaultAllocator(&plugin->connectionListDescription, WriterHistoryOdbcPlugin_g_listMaxLevel,
                                          WriterHistoryOdbcPlugin_g_listExpectedCount)) {
        WRITERHISTORY_ODBC_FAIL(method, "create database connection skiplist");
        goto done;
    }
    plugin->connectionList = REDASkiplist_new(&plugin->connectionListDescription,
                                              WriterHistoryOdbcPlugin_g_compareConnections, nullptr, 0, 0);
    if (plugin->connectionList == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "create database connection skiplist");
        goto done;
    }
    ok = QEL_TRUE;
done:
    if (!ok) {
        WriterHistoryOdbcPlugin_cleanup(plugin, QEL_TRUE);
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryOdbcPlugin_installManagerDatabase();
    *out = &plugin->parent;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_initialize(HUVA_WriterHistory_Plugin *table,
                                           const HUVA_WriterHistory_AttributeSeq *attributes, const void *settings)
{
    const char *method = "WriterHistoryOdbcPlugin_initialize";
    WriterHistoryOdbcPlugin *plugin = reinterpret_cast<WriterHistoryOdbcPlugin *>(table);
    const char *timeout = WriterHistoryOdbcPlugin_findAttributeValue(attributes, "timeout");
    if (timeout != nullptr) {
        long long seconds = strtoll(timeout, nullptr, 10);
        if (seconds < 0) {
            WRITERHISTORY_ODBC_FAIL(method, "timeout should be nonnegative");
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        plugin->mutexTimeout.sec = seconds > INT32_MAX ? INT32_MAX : (int32_t)seconds;
        plugin->mutexTimeout.frac = 0;
    }
    if (settings == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    const WriterHistoryOdbcPluginInitializeArg *arg =
        static_cast<const WriterHistoryOdbcPluginInitializeArg *>(settings);
    plugin->clock = arg->clock;
    plugin->worker = arg->worker;
    plugin->eventTimer = QELEventSmartTimer_new();
    if (plugin->eventTimer == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "timer");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    plugin->eventThreadSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (plugin->eventThreadSemaphore == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "event semaphore");
        QELEventSmartTimer_delete(plugin->eventTimer);
        plugin->eventTimer = nullptr;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    plugin->eventThreadListener.onStopped = WriterHistoryOdbcPlugin_onEventThreadStopped;
    plugin->eventThreadListener.onStoppedParam = plugin;
    /*
     * The thread itself waits for the first event: a participant registers the plug-in for every writer that asks
     * for the database history, and one that never commits by a period nor acknowledges by one needs no thread.
     */
    plugin->eventSettings = *arg;
    plugin->eventStartMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (plugin->eventStartMutex == nullptr || arg->workerFactory == nullptr || arg->clock == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "event thread");
        if (plugin->eventStartMutex != nullptr) {
            QELOsapiSemaphore_delete(plugin->eventStartMutex);
            plugin->eventStartMutex = nullptr;
        }
        QELOsapiSemaphore_delete(plugin->eventThreadSemaphore);
        plugin->eventThreadSemaphore = nullptr;
        QELEventSmartTimer_delete(plugin->eventTimer);
        plugin->eventTimer = nullptr;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    plugin->commitTransactionListener.onEvent = HistoryOdbcPlugin_onCommitTransactionEvent;
    plugin->ackListener.onEvent = HistoryOdbcPlugin_onAckEvent;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

QELBool WriterHistoryOdbcPlugin_startEventThread(WriterHistoryOdbcPlugin *plugin)
{
    if (plugin->eventStartMutex == nullptr) {
        return QEL_FALSE;
    }
    const QELNtpTime wait = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    if (QELOsapiSemaphore_take(plugin->eventStartMutex, &wait) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        return QEL_FALSE;
    }
    if (plugin->eventGenerator == nullptr) {
        const WriterHistoryOdbcPluginInitializeArg &settings = plugin->eventSettings;
        plugin->eventGenerator = QELEventActiveGenerator_new(
            "WHODBC", settings.workerFactory, settings.clock, &plugin->eventTimer->parent, &plugin->eventThreadListener,
            &settings.threadProperty, settings.threadFactory, settings.worker);
        if (plugin->eventGenerator == nullptr) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, "WriterHistoryOdbcPlugin_startEventThread",
                                   WRITERHISTORY_LOG_CREATE_s, "event thread");
        }
    }
    const QELBool started = plugin->eventGenerator != nullptr ? QEL_TRUE : QEL_FALSE;
    QELOsapiSemaphore_give(plugin->eventStartMutex);
    return started;
}

QELBool WriterHistoryOdbcPlugin_cleanup(WriterHistoryOdbcPlugin *plugin, QELBool quiet)
{
    const char *method = "WriterHistoryOdbcPlugin_cleanup";
    QELBool ok = QEL_TRUE;
    /*
     * The event thread goes first: its pending events hold tokens and
     * connections that the pools below release.
     */
    if (plugin->eventGenerator != nullptr) {
        if (!QELEventActiveGenerator_shutdown(plugin->eventGenerator, plugin->worker)) {
            WRITERHISTORY_ODBC_FAIL(method, "event thread (active generator shutdown error)");
            return QEL_FALSE;
        }
        QELNtpTime wait = {10, 0};
        uint32_t status = QELOsapiSemaphore_take(plugin->eventThreadSemaphore, &wait);
        if (status != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            WRITERHISTORY_ODBC_FAIL(method, status == QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT ? "event thread (timeout)"
                                                                                         : "event thread");
            return QEL_FALSE;
        }
        QELEventActiveGenerator_delete(plugin->eventGenerator, plugin->worker);
        plugin->eventGenerator = nullptr;
    }
    if (plugin->eventThreadSemaphore != nullptr) {
        QELOsapiSemaphore_delete(plugin->eventThreadSemaphore);
        plugin->eventThreadSemaphore = nullptr;
    }
    if (plugin->eventStartMutex != nullptr) {
        QELOsapiSemaphore_delete(plugin->eventStartMutex);
        plugin->eventStartMutex = nullptr;
    }
    if (plugin->eventTimer != nullptr) {
        QELEventSmartTimer_delete(plugin->eventTimer);
        plugin->eventTimer = nullptr;
    }
    if (plugin->historyPool != nullptr) {
        REDAFastBufferPool_delete(plugin->historyPool);
        plugin->historyPool = nullptr;
    }
    if (plugin->connectionList != nullptr) {
        REDASkiplistNode *node;
        while ((node = REDASkiplist_getFirstNode(plugin->connectionList)) != nullptr) {
            WriterHistoryOdbcDatabaseConnection *connection =
                static_cast<WriterHistoryOdbcDatabaseConnection *>(node->userData);
            /* Every history's reference goes: the plug-in outlives none of them. */
            connection->refCount = 1;
            if (!WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin, connection, quiet, QEL_TRUE)) {
                if (!quiet) {
                    WRITERHISTORY_ODBC_FAIL(method, "cleanup database connection");
                }
                ok = QEL_FALSE;
            }
        }
        REDASkiplist_delete(plugin->connectionList);
        plugin->connectionList = nullptr;
        REDASkiplist_deleteDefaultAllocator(&plugin->connectionListDescription);
    }
    if (plugin->connectionPool != nullptr) {
        REDAFastBufferPool_delete(plugin->connectionPool);
    }
    if (plugin->eventTokenPool != nullptr) {
        REDAFastBufferPool_delete(plugin->eventTokenPool);
    }
    if (plugin->mutex != nullptr) {
        QELOsapiSemaphore_delete(plugin->mutex);
    }
    QELOsapiHeap_freeStructure(plugin);
    return ok;
}

int32_t WriterHistoryOdbcPlugin_destroy(HUVA_WriterHistory_Plugin *table)
{
    WriterHistoryOdbcPlugin *plugin = reinterpret_cast<WriterHistoryOdbcPlugin *>(table);
    if (!WriterHistoryOdbcPlugin_cleanup(plugin, QEL_FALSE)) {
        WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcPlugin_destroy", "cleanup writer history");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
