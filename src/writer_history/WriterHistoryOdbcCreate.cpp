#include <stdlib.h>
#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

namespace {

const char *const WriterHistoryOdbcCreate_g_method = "WriterHistoryOdbcPlugin_createHistory";
const int32_t WriterHistoryOdbcCreate_g_minInstanceCache = 32;

/* One attribute of the table: its default, the values accepted and the refusal. */
struct WriterHistoryOdbcAttributeRule {
    const char *name;
    size_t offset;
    int32_t minimum;        /* accepted: minimum and above ... */
    QELBool allowUnlimited; /* ... and -1 */
    int32_t maximum;        /* ... up to this */
    const char *refusal;
};

#define WRITERHISTORY_ODBC_FIELD(FIELD) offsetof(WriterHistoryOdbc, FIELD)
const WriterHistoryOdbcAttributeRule WriterHistoryOdbcCreate_g_rules[] = {
    {"instance_cache_max_size", WRITERHISTORY_ODBC_FIELD(instanceCacheMax), 1, QEL_TRUE, INT32_MAX,
     "instanceCacheMax is too small"},
    {"instance_cache_init_size", WRITERHISTORY_ODBC_FIELD(instanceCacheInitial), 0, QEL_FALSE, INT32_MAX,
     "instanceCacheInitial is too small"},
    {"sample_cache_max_size", WRITERHISTORY_ODBC_FIELD(sampleCacheMax), 1, QEL_TRUE, INT32_MAX,
     "sampleCacheMax is too small"},
    {"sample_cache_init_size", WRITERHISTORY_ODBC_FIELD(sampleCacheInitial), 1, QEL_FALSE, INT32_MAX,
     "sampleCacheInitial is too small"},
    {"database_sample_buffer_max_size", WRITERHISTORY_ODBC_FIELD(databaseSampleBufferMaxSize), 1, QEL_TRUE, INT32_MAX,
     "databaseSampleBufferMaxSize is too small"},
    {"cleanup_on_destroy", WRITERHISTORY_ODBC_FIELD(cleanupOnDestroy), 0, QEL_FALSE, 1,
     "cleanupOnDestroy is not 0 or 1"},
    {"restore", WRITERHISTORY_ODBC_FIELD(restore), 0, QEL_FALSE, 1, "restore is not 0 or 1"},
    {"durable_subscription_max_intervals", WRITERHISTORY_ODBC_FIELD(durSubMaxIntervals), 0, QEL_FALSE, INT32_MAX,
     "durable_subscription_max_intervals must be greater than zero"},
    {"read_batch", WRITERHISTORY_ODBC_FIELD(readBatch), 1, QEL_FALSE, INT32_MAX, "read_batch is too small"},
    {"disposed_cache_max_size", WRITERHISTORY_ODBC_FIELD(disposedInstanceCacheMax), 0, QEL_FALSE, INT32_MAX,
     "disposed_instance_cache_max_size can't be negative"},
};
#undef WRITERHISTORY_ODBC_FIELD

QELBool WriterHistoryOdbcCreate_readAttributes(WriterHistoryOdbc *history,
                                               const HUVA_WriterHistory_AttributeSeq *attributes)
{
    /* Defaults, in the rules' order. */
    history->instanceCacheMax = history->property.maxInstances;
    history->instanceCacheInitial = history->property.initialInstances;
    history->sampleCacheMax = 32;
    history->sampleCacheInitial = 32;
    history->databaseSampleBufferMaxSize = -1;
    history->cleanupOnDestroy = 0;
    history->restore = 1;
    history->durSubMaxIntervals = 2048;
    history->readBatch = 20000;
    history->disposedInstanceCacheMax = 32;
    for (const WriterHistoryOdbcAttributeRule &rule : WriterHistoryOdbcCreate_g_rules) {
        int32_t *field = reinterpret_cast<int32_t *>(reinterpret_cast<char *>(history) + rule.offset);
        const char *text = WriterHistoryOdbcPlugin_findAttributeValue(attributes, rule.name);
        if (text == nullptr) {
            continue;
        }
        int32_t value = 0;
        QELBool accepted = QELOsapiUtility_strtolDecimal(text, &value) &&
                           ((value >= rule.minimum && value <= rule.maximum) || (rule.allowUnlimited && value == -1));
        if (!accepted) {
            WRITERHISTORY_ODBC_FAIL(WriterHistoryOdbcCreate_g_method, rule.refusal);
            return QEL_FALSE;
        }
        *field = value;
    }
    if (history->instanceCacheMax > 0 && history->instanceCacheMax < WriterHistoryOdbcCreate_g_minInstanceCache) {
        history->instanceCacheMax = WriterHistoryOdbcCreate_g_minInstanceCache;
    }
    return QEL_TRUE;
}

/* The keep-duration step: the duration over the maximum samples, in 16.16 fixed-point seconds. */
void WriterHistoryOdbcCreate_setKeepDuration(WriterHistoryOdbc *history)
{
    history->sampleKeepDuration = history->property.minSampleKeepDuration;
    history->sampleKeepDurationExcess.sec = 0;
    history->sampleKeepDurationExcess.frac = 0;
    if (history->property.maxSamples > 0) {
        int32_t fixed =
            (int32_t)(((uint32_t)history->sampleKeepDuration.sec << 16) | (history->sampleKeepDuration.frac >> 16));
        int32_t step = fixed / history->property.maxSamples;
        history->sampleKeepDurationStep.sec = step >> 16;
        history->sampleKeepDurationStep.frac = ((uint32_t)step & 0xFFFFu) << 16;
    } else {
        history->sampleKeepDurationStep.sec = 0;
        history->sampleKeepDurationStep.frac = 429496u;
    }
}

QELBool WriterHistoryOdbcCreate_readFlag(QELBool *flag, const HUVA_WriterHistory_AttributeSeq *attributes,
                                         const char *name, QELBool byDefault, const char *refusal)
{
    *flag = byDefault;
    const char *text = WriterHistoryOdbcPlugin_findAttributeValue(attributes, name);
    if (text == nullptr) {
        return QEL_TRUE;
    }
    int32_t value = -1;
    if (!QELOsapiUtility_strtolDecimal(text, &value) || (value != 0 && value != 1)) {
        WRITERHISTORY_ODBC_FAIL(WriterHistoryOdbcCreate_g_method, refusal);
        return QEL_FALSE;
    }
    *flag = value;
    return QEL_TRUE;
}

/* The property's copy owns its encapsulation array and crypto tokens. */
QELBool WriterHistoryOdbcCreate_copyProperty(WriterHistoryOdbc *history, const HUVA_WriterHistory_Property *property)
{
    history->property = *property;
    history->property.encapsulations = nullptr;
    history->property.cryptoTokens = nullptr;
    int32_t count = property->encapsulationCount;
    if (count > 0) {
        QELOsapiHeap_allocateArray(&history->property.encapsulations, count, QELEncapsulationInfo);
        if (history->property.encapsulations == nullptr) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, WriterHistoryOdbcCreate_g_method,
                                   WRITERHISTORY_LOG_NO_HEAP_ARRAY_dd, count, (int)sizeof(QELEncapsulationInfo));
            return QEL_FALSE;
        }
        for (int32_t i = 0; i < count; ++i) {
            history->property.encapsulations[i] = property->encapsulations[i];
        }
    }
    if (property->keyless) {
        history->property.autopurgeDisposedInstancesDelay.sec = QEL_NTP_TIME_SEC_MAX;
        history->property.autopurgeDisposedInstancesDelay.frac = QEL_NTP_TIME_FRAC_MAX;
    }
    if (property->cryptoTokens != nullptr && property->cryptoTokensLength > 0) {
        QELOsapiHeap_allocateBufferNotAligned(&history->property.cryptoTokens, property->cryptoTokensLength);
        if (history->property.cryptoTokens == nullptr) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, WriterHistoryOdbcCreate_g_method,
                                   WRITERHISTORY_LOG_NO_HEAP_STRUCTURE_d, property->cryptoTokensLength);
            return QEL_FALSE;
        }
        memcpy(history->property.cryptoTokens, property->cryptoTokens, (size_t)property->cryptoTokensLength);
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCreate_takeMutex(WriterHistoryOdbcPlugin *plugin, const char *method)
{
    if (QELOsapiSemaphore_take(plugin->mutex, &plugin->mutexTimeout) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "take plugin mutex");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCreate_giveMutex(WriterHistoryOdbcPlugin *plugin, const char *method)
{
    if (QELOsapiSemaphore_give(plugin->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "give plugin mutex");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCreate_tables(WriterHistoryOdbc *history)
{
    const char *method = WriterHistoryOdbcCreate_g_method;
    struct Step {
        QELBool (*create)(WriterHistoryOdbc *);
        const char *failure;
        QELBool keyedOnly;
    };
    const Step steps[] = {
        {WriterHistoryOdbcPlugin_createWriterHistoryTable, "create writer history table", QEL_FALSE},
        {WriterHistoryOdbcPlugin_createWriterHistoryRow, "create writer history row", QEL_FALSE},
        {WriterHistoryOdbcPlugin_createInstanceTable, "create instance table", QEL_TRUE},
        {WriterHistoryOdbcPlugin_createSampleTable, "create sample table", QEL_FALSE},
    };
    for (const Step &step : steps) {
        if (step.keyedOnly && history->property.keyless) {
            continue;
        }
        if (!step.create(history)) {
            WRITERHISTORY_ODBC_FAIL(method, step.failure);
            return QEL_FALSE;
        }
    }
    if (history->property.durableSubscriptionsEnabled && history->durSubMaxIntervals >= 1) {
        if (!WriterHistoryOdbcPlugin_createDurSubTable(history)) {
            WRITERHISTORY_ODBC_FAIL(method, "create durable subscription table");
            return QEL_FALSE;
        }
    } else {
        WriterHistoryOdbcPlugin_dropDurSubTable(history, QEL_TRUE);
    }
    if (!history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcCreate_isZeroOrInfinite(const QELNtpTime &time)
{
    return (time.sec == 0 && time.frac == 0) || time.sec == QEL_NTP_TIME_SEC_MAX ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcCreate_updateInstanceAuto(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcPlugin_createUpdateInstanceStatement(history, QEL_FALSE);
}

QELBool WriterHistoryOdbcCreate_updateInstanceManual(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcPlugin_createUpdateInstanceStatement(history, QEL_TRUE);
}

QELBool WriterHistoryOdbcCreate_sampleIteration(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcPlugin_createSelectSampleIterationStatement(history, QEL_FALSE);
}

QELBool WriterHistoryOdbcCreate_virtualSampleIteration(WriterHistoryOdbc *history)
{
    return WriterHistoryOdbcPlugin_createSelectSampleIterationStatement(history, QEL_TRUE);
}

/*
 * "ack_period" (milliseconds): with a period the acknowledgement event applies
 * the managers' verdicts; a history bounded in samples applies them at once.
 */
QELBool WriterHistoryOdbcCreate_startAckEvent(WriterHistoryOdbc *history,
                                              const HUVA_WriterHistory_AttributeSeq *attributes)
{
    const char *method = WriterHistoryOdbcCreate_g_method;
    history->ackPeriod.sec = 0;
    history->ackPeriod.frac = 0;
    const char *text = WriterHistoryOdbcPlugin_findAttributeValue(attributes, "ack_period");
    int32_t millis = 0;
    if (text != nullptr && (!QELOsapiUtility_strtolDecimal(text, &millis) || millis < 0)) {
        WRITERHISTORY_ODBC_FAIL(method, "ack_period must be greater or equal to 0");
        return QEL_FALSE;
    }
    if (millis == 0 || history->property.maxSamples > 0) {
        return QEL_TRUE;
    }
    history->ackPeriod.sec = millis / 1000;
    history->ackPeriod.frac = (uint32_t)(((uint64_t)(millis % 1000) << 32) / 1000);
    QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
    QELClock *clock = history->plugin->clock != nullptr ? history->plugin->clock : history->clock;
    if (clock == nullptr || !clock->getTime(clock, &now)) {
        WRITERHISTORY_ODBC_FAIL(method, "get time");
        return QEL_FALSE;
    }
    const QELNtpTime first = WriterHistoryTime_add(&now, &history->ackPeriod);
    /* Marked first: the event may fire before the post returns, and must not find its token idle. */
    WriterHistoryOdbc_storeToken(history->ackEventToken, WRITERHISTORY_ODBC_EVENT_POSTED);
    if (!WriterHistoryOdbcPlugin_postAckEvent(history, &first)) {
        WriterHistoryOdbc_storeToken(history->ackEventToken, WRITERHISTORY_ODBC_EVENT_IDLE);
        WRITERHISTORY_ODBC_FAIL(method, "post event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Takes over the rows an earlier run of the writer left. */
QELBool WriterHistoryOdbcCreate_restore(WriterHistoryOdbc *history)
{
    const char *method = WriterHistoryOdbcCreate_g_method;
    history->appAck = QEL_FALSE;
    if (!WriterHistoryOdbcRestore_restoreCryptoTokens(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "restore crypto tokens");
        return QEL_FALSE;
    }
    if (history->property.keyless) {
        /*
         * The one instance of a keyless topic is registered from the start, the instance record too: one left
         * unregistered made the first write register it again, through the instance table a keyless topic does
         * not have.
         */
        history->instanceCount = 1;
        history->registeredInstanceCount = 1;
        history->odbcInstance->parent.registered = 1;
        /* Like every restored instance of a keyed topic, it is due one period after the restore, not at once. */
        const QELNtpTime &period = history->property.deadlinePeriod;
        QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
        if (!WriterHistoryTime_isInfinite(&period)) {
            history->odbcInstance->nextDeadline = history->clock != nullptr &&
                                                          history->clock->getTime(history->clock, &now) &&
                                                          !WriterHistoryTime_isInfinite(&now)
                                                      ? WriterHistoryTime_add(&now, &period)
                                                      : WriterHistoryTime_infinite();
        }
    } else if (!WriterHistoryOdbcRestore_restoreInstances(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "restore instances");
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcRestore_restoreSamples(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "restore samples");
        return QEL_FALSE;
    }
    REDASequenceNumber first;
    if (history->firstAvailableSn.high == -1 && history->firstAvailableSn.low == 0xFFFFFFFFu &&
        !WriterHistoryOdbcPlugin_computeFirstAvailableSn(&first, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "compute first available sn");
        return QEL_FALSE;
    }
    /*
     * Making room starts at the oldest stored sample: the cursor was set at the first number before the rows were
     * read, and a first number the QoS set after the stored ones would leave them below it, never to make way.
     */
    if (!(history->firstAvailableSn.high == -1 && history->firstAvailableSn.low == 0xFFFFFFFFu) &&
        REDASequenceNumber_compare(&history->firstAvailableSn, &history->reclaimCursorSn) < 0) {
        history->reclaimCursorSn = history->firstAvailableSn;
    }
    if (WriterHistoryOdbc_isAutopurgeAtOnce(history)) {
        /* Without the cache the purge reads the table: it still runs, only slower. */
        if (!history->inMemoryState && !history->property.keyless &&
            !WriterHistoryOdbcPlugin_restoreDisposedInstanceCache(history)) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s,
                                   "restore disposed-instance cache");
        }
        if (!WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstances(nullptr, history)) {
            WRITERHISTORY_ODBC_FAIL(method, "purge reclaimable disposed instances");
            return QEL_FALSE;
        }
    }
    history->statistics.sampleCount = history->sampleCount;
    history->statistics.peakSampleCount = history->sampleCount;
    return QEL_TRUE;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_createHistory(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle *out,
                                              const HUVA_WriterHistory_Property *property,
                                              const HUVA_WriterHistory_Callbacks *driverListener,
                                              const MIGRtpsGuid *driverContext, const MIGRtpsGuid *writerGuid,
                                              const HUVA_WriterHistory_AttributeSeq *attributes, QELClock *clock,
                                              QELClock *ignored, void *exclusiveArea)
{
    (void)ignored;
    const char *method = WriterHistoryOdbcCreate_g_method;
    WriterHistoryOdbcPlugin *plugin = reinterpret_cast<WriterHistoryOdbcPlugin *>(table);
    *out = nullptr;
    if (property->batchingEnabled) {
        WRITERHISTORY_ODBC_FAIL(method, "batching is not supported for ODBC writer history");
        return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
    }
    if (WriterHistoryOdbcPlugin_findAttributeValue(attributes, "dsn") == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "dsn attribute is required");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (!WriterHistoryOdbcCreate_takeMutex(plugin, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryOdbc *history =
        static_cast<WriterHistoryOdbc *>(REDAFastBufferPool_getBuffer(plugin->historyPool, -1));
    if (history == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "get buffer for writer history handle");
        WriterHistoryOdbcCreate_giveMutex(plugin, method);
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    memset(static_cast<void *>(history), 0, sizeof(*history));
    WriterHistoryOdbcCreate_giveMutex(plugin, method);

    history->plugin = plugin;
    QELBool ok = QEL_FALSE;
    QELBool shared = QEL_FALSE;
    const REDASequenceNumber unknownSn = MIG_RTPS_SEQUENCE_NUMBER_UNKNOWN;
    history->ackEventToken = static_cast<char *>(REDAFastBufferPool_getBuffer(plugin->eventTokenPool, -1));
    if (history->ackEventToken == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_GET_s, "event token");
        goto done;
    }
    WriterHistoryOdbc_storeToken(history->ackEventToken, WRITERHISTORY_ODBC_EVENT_IDLE);
    history->driverListener = *driverListener;
    history->clock = clock;
    history->appAck = property->ackKind != 0 ? QEL_TRUE : QEL_FALSE;
    if (property->initialSn.high == unknownSn.high && property->initialSn.low == unknownSn.low) {
        history->nextSn.high = 0;
        history->nextSn.low = 1;
    } else {
        history->nextSn = property->initialSn;
    }
    history->firstAvailableSn.high = 0;
    history->firstAvailableSn.low = 1;
    history->reclaimCursorSn = history->nextSn;
    history->firstNonReclaimableSn = history->nextSn;
    history->firstKeepDurationSn = history->nextSn;
    history->keepDurationWithAck = QEL_TRUE;
    history->coherentSetFirstSn.high = -1;
    history->coherentSetFirstSn.low = 0xFFFFFFFFu;
    history->coherentSetEndSn = history->coherentSetFirstSn;
    if (!WriterHistoryOdbcCreate_copyProperty(history, property) ||
        !WriterHistoryOdbcCreate_readAttributes(history, attributes)) {
        goto done;
    }
    WriterHistoryOdbcCreate_setKeepDuration(history);
    history->writerGuid = *writerGuid;
    WriterHistoryOdbcPlugin_guidToTableSuffix(writerGuid, history->tableSuffix);
    history->tableSuffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH] = '\0';
    if (history->appAck || property->durableSubscriptionsEnabled) {
        history->inMemoryState = QEL_FALSE;
    } else if (!WriterHistoryOdbcCreate_readFlag(&history->inMemoryState, attributes, "in_memory_state", QEL_TRUE,
                                                 "inMemoryState is not 0 or 1")) {
        goto done;
    }
    if (history->inMemoryState) {
        history->instanceCacheMax = -1;
    }
    if (!WriterHistoryOdbcCreate_readFlag(&shared, attributes, "shared", QEL_FALSE, "shared is not 0 or 1")) {
        goto done;
    }
    if (!WriterHistoryOdbcCreate_takeMutex(plugin, method)) {
        goto done;
    }
    if (!WriterHistoryOdbcPlugin_getDatabaseConnection(attributes, &history->connection, plugin, shared,
                                                       static_cast<REDAExclusiveArea *>(exclusiveArea))) {
        WriterHistoryOdbcCreate_giveMutex(plugin, method);
        WRITERHISTORY_ODBC_FAIL(method, "create database connection");
        goto done;
    }
    if (!WriterHistoryOdbcCreate_giveMutex(plugin, method)) {
        goto done;
    }
    if (!WriterHistoryOdbcPlugin_createPools(history)) {
        goto done;
    }
    if (!WriterHistoryOdbcPlugin_handleOdbcError(
            nullptr,
            history->connection->driver.SQLAllocStmt(history->connection->autocommitConnection, &history->hStmt),
            WRITERHISTORY_ODBC_HANDLE_CONNECTION, history->connection->autocommitConnection, history->connection,
            QEL_FALSE, QEL_TRUE, method, "allocate statement")) {
        history->hStmt = nullptr;
        WRITERHISTORY_ODBC_FAIL(method, "allocate statement");
        goto done;
    }
    {
        /* TimesTen's DDL and preparations of one database are not run side by side. */
        QELBool serialized = history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_TIMESTEN ? QEL_TRUE : QEL_FALSE;
        if (serialized && !WriterHistoryOdbcCreate_takeMutex(plugin, method)) {
            goto done;
        }
        QELBool made = WriterHistoryOdbcCreate_tables(history);
        /* The statements, in their order of preparation. */
        struct Statement {
            QELBool (*create)(WriterHistoryOdbc *);
            const char *failure;
        };
        const QELBool keyed = history->property.keyless ? QEL_FALSE : QEL_TRUE;
        const QELBool appAckStatements = history->property.ackKind != 0 ? QEL_TRUE : QEL_FALSE;
        const QELBool durAckStatements = history->property.durableSubscriptionsEnabled ? QEL_TRUE : QEL_FALSE;
        const Statement statements[] = {
            {keyed ? WriterHistoryOdbcPlugin_createSelectInstanceStatement : nullptr,
             "create select instance statement"},
            {keyed ? WriterHistoryOdbcPlugin_createSelectInstanceIterationStatement : nullptr,
             "create select instance iteration statement"},
            {keyed ? WriterHistoryOdbcPlugin_createSelectUnregisteredInstanceStatement : nullptr,
             "create select unregistered instance statement"},
            {keyed ? WriterHistoryOdbcPlugin_createSelectAliveOrDisposedInstancesStatement : nullptr,
             "create select alive or disposed instances statement"},
            {keyed ? WriterHistoryOdbcPlugin_createFindInstanceStatement : nullptr, "create find instance statement"},
            {keyed ? WriterHistoryOdbcPlugin_createGetInstancesStatement : nullptr, "create get instances statement"},
            {keyed ? WriterHistoryOdbcPlugin_createInsertInstanceStatement : nullptr,
             "create insert instance statement"},
            {keyed ? WriterHistoryOdbcCreate_updateInstanceAuto : nullptr,
             "create update instance statement (autocommit handle)"},
            {keyed ? WriterHistoryOdbcCreate_updateInstanceManual : nullptr,
             "create update instance statement (manual commit handle)"},
            {keyed ? WriterHistoryOdbcPlugin_createDeleteInstanceStatement : nullptr,
             "create delete instance statement"},
            {keyed ? WriterHistoryOdbcPlugin_createDeleteInstanceSamplesStatement : nullptr,
             "create delete instance samples statement"},
            {keyed ? WriterHistoryOdbcPlugin_createReplacementInstanceStatements : nullptr,
             "create replacement instance statements"},
            {WriterHistoryOdbcPlugin_createSelectSampleStatement, "create select sample statement"},
            {WriterHistoryOdbcPlugin_createFindSampleStatement, "create find sample statement"},
            {WriterHistoryOdbcPlugin_createSelectNextRelevantStatement, "create select next relevant statement"},
            {WriterHistoryOdbcCreate_sampleIteration, "create select sample iteration statement"},
            {WriterHistoryOdbcCreate_virtualSampleIteration, "create select virtual sample iteration statement"},
            {keyed ? WriterHistoryOdbcPlugin_createGetSampleInstanceStatement : nullptr,
             "create get sample instance statement"},
            {WriterHistoryOdbcPlugin_createSetReclaimableStatement, "create set reclaimable statement"},
            {keyed ? WriterHistoryOdbcPlugin_createLastInstanceDeadlineExpiredStatement : nullptr,
             "create last instance deadline expired statement"},
            {keyed ? WriterHistoryOdbcPlugin_createUpdateNextDeadlineStatement : nullptr,
             "create update next deadline statement"},
            {keyed ? WriterHistoryOdbcPlugin_createEarliestDeadlineStatement : nullptr,
             "create earliest deadline statement"},
            {WriterHistoryOdbcPlugin_createPruneLifespanExpiredStatement, "create prune lifespan expired statement"},
            {keyed ? WriterHistoryOdbcPlugin_pruneLifespanExpiredPerInstanceStatement : nullptr,
             "create prune lifespan expired per instance statement"},
            {WriterHistoryOdbcPlugin_createChangeFromKeepToNotElapsedForReclaimableSnUpdateStatement,
             "create change from keep to not elapsed statement"},
            {WriterHistoryOdbcPlugin_createChangeFromKeepToPossibleForReclaimableSnUpdateStatement,
             "create change from keep to possible statement"},
            {WriterHistoryOdbcPlugin_createChangeFromElapsedToPossibleForReclaimableSnUpdateStatement,
             "create change from elapsed to possible statement"},
            {WriterHistoryOdbcPlugin_createChangeFromKeepToKeepIfPossibleIfAckStatement,
             "create change from keep to keep if possible if ack statement"},
            {WriterHistoryOdbcPlugin_createChangeFromElapsedToKeepIfPossibleIfAckStatement,
             "create change from elapsed to keep if possible if ack statement"},
            {WriterHistoryOdbcPlugin_createChangeFromKeepToElapsedForKeepDurationUpdateStatement,
             "create change from keep to elapsed for keep duration statement"},
            {WriterHistoryOdbcPlugin_createChangeFromKeepToPossibleForKeepDurationUpdateStatement,
             "create change from keep to possible for keep duration statement"},
            {WriterHistoryOdbcPlugin_createChangeFromNotElapsedToPossibleForKeepDurationUpdateStatement,
             "create change from not elapsed to possible for keep duration statement"},
            {WriterHistoryOdbcPlugin_createChangeFromKeepToKeepIfPossibleForKeepDurationIfAckStatement,
             "create change from keep to keep if possible for keep duration if ack statement"},
            {WriterHistoryOdbcPlugin_createChangeFromNotElapsedToKeepIfPossibleForKeepDurationIfAckStatement,
             "create change from not elapsed to keep if possible for keep duration if ack statement"},
            {WriterHistoryOdbcPlugin_createFindOldestNonExpiredSampleStatement,
             "create find oldest non expired sample statement"},
            {appAckStatements ? WriterHistoryOdbcPlugin_createChangeAppAckStateIfAckStatement : nullptr,
             "create change app ack state if ack statement"},
            {appAckStatements ? WriterHistoryOdbcPlugin_createChangeAppAckStateStatement : nullptr,
             "create change app ack state statement"},
            {durAckStatements ? WriterHistoryOdbcPlugin_createChangeDurAckStateIfAckStatement : nullptr,
             "create change dur ack state if ack statement"},
            {durAckStatements ? WriterHistoryOdbcPlugin_createChangeDurAckStateIfAckForProtocolStatement : nullptr,
             nullptr},
            {durAckStatements ? WriterHistoryOdbcPlugin_createChangeDurAckStateStatement : nullptr,
             "create change dur ack state statement"},
            {durAckStatements ? WriterHistoryOdbcPlugin_createChangeDurAckStateForProtocolStatement : nullptr, nullptr},
            {WriterHistoryOdbcPlugin_createInsertSampleStatement, "create insert sample statement"},
            {WriterHistoryOdbcPlugin_createUpdateSampleStatement, "create update sample statement"},
            {WriterHistoryOdbcPlugin_createDeleteSampleStatement, "create delete sample statement"},
            {keyed ? WriterHistoryOdbcPlugin_createCountInstanceSamplesStatement : nullptr,
             "create statement to count instance samples"},
            {keyed ? WriterHistoryOdbcPlugin_createFindOldestInstanceSampleStatement : nullptr,
             "create statement to find the oldest instance sample"},
            {keyed ? WriterHistoryOdbcPlugin_createCountInstanceNonReclaimableSamplesStatement : nullptr,
             "create statement to count instance nonreclaimable samples"},
            {keyed ? WriterHistoryOdbcPlugin_createFindDisposedInstancesStatement : nullptr,
             "create find disposed instances statement"},
            {keyed ? WriterHistoryOdbcPlugin_createFindOldestDisposedInstanceStatement : nullptr,
             "create find oldest disposed instance statement"},
            {keyed ? WriterHistoryOdbcPlugin_createFindOldestAliveInstanceStatement : nullptr,
             "create find oldest alive instance statement"},
            {WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleSampleStatement,
             "create statement to find the oldest keepIfPossible sample"},
            {keyed ? WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleInstanceSampleStatement : nullptr,
             "create statement to find the oldest keepIfPossible instance sample"},
            {WriterHistoryOdbcPlugin_createCountNonReclaimableSamplesStatement,
             "create count nonreclaimable samples statement"},
            {WriterHistoryOdbcPlugin_createCountProtocolUnackedSamplesStatement,
             "create count protocol unacked samples statement"},
            {WriterHistoryOdbcPlugin_createUpdateWriterHistoryRowStatement,
             "create statement to update the writer history row"},
            {WriterHistoryOdbcPlugin_createFindOldestNonReclaimableSampleStatement,
             "create statement to find the oldest nonreclaimable sample"},
        };
        for (const Statement &statement : statements) {
            if (made && statement.create != nullptr && !statement.create(history)) {
                if (statement.failure != nullptr) {
                    WRITERHISTORY_ODBC_FAIL(method, statement.failure);
                }
                made = QEL_FALSE;
            }
        }
        if (serialized && !WriterHistoryOdbcCreate_giveMutex(plugin, method)) {
            made = QEL_FALSE;
        }
        if (!made) {
            goto done;
        }
    }
    if (!WriterHistoryOdbcPlugin_createManagers(history, driverContext)) {
        goto done;
    }
    if (history->remoteReaderManager != nullptr && !WriterHistoryOdbcCreate_startAckEvent(history, attributes)) {
        goto done;
    }
    if (!WriterHistoryOdbcCreate_isZeroOrInfinite(history->property.autopurgeDisposedInstancesDelay)) {
        WRITERHISTORY_ODBC_FAIL(method, "The ODBC writer-history plugin only supports an "
                                        "autopurge_disposed_instances_delay value of zero or infinite");
        goto done;
    }
    {
        const QELNtpTime &delay = history->property.autopurgeDisposedInstancesDelay;
        const QELBool purgedAtOnce =
            delay.sec == 0 && delay.frac == 0 && !history->inMemoryState ? QEL_TRUE : QEL_FALSE;
        if (!WriterHistoryOdbcDisposedCache_initialize(&history->disposedInstanceCache,
                                                       purgedAtOnce ? history->disposedInstanceCacheMax : 0)) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "disposed instance cache");
            goto done;
        }
        if (!purgedAtOnce) {
            WriterHistoryOdbcDisposedCache_invalidate(&history->disposedInstanceCache);
        }
    }
    if (!history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
        goto done;
    }
    if (history->restoring && !WriterHistoryOdbcCreate_restore(history)) {
        goto done;
    }
    history->previousFirstNonReclaimableSn = history->nextSn;
    ok = QEL_TRUE;
done:
    if (!ok) {
        WriterHistoryOdbcDatabaseConnection *connection = history->connection;
        if (!WriterHistoryOdbcPlugin_handleCleanup(history, QEL_TRUE)) {
            WRITERHISTORY_ODBC_FAIL(method, "cleanup handle");
        }
        if (connection != nullptr) {
            WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin, connection, QEL_TRUE, QEL_FALSE);
        }
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    *out = history;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

QELBool WriterHistoryOdbcPlugin_handleCleanup(WriterHistoryOdbc *history, QELBool quiet)
{
    const char *method = "WriterHistoryOdbcPlugin_handleCleanup";
    WriterHistoryOdbcPlugin *plugin = history->plugin;
    QELBool ok = QEL_TRUE;
    if (history->ackEventToken != nullptr) {
        if (WriterHistoryOdbc_loadToken(history->ackEventToken) == WRITERHISTORY_ODBC_EVENT_POSTED) {
            /*
             * The pending event owns the token now: its next firing finds it idle and releases it. Another event
             * posted to hurry that would fire too and release the token a second time, and the pool would then
             * hand one token to two histories.
             */
            WriterHistoryOdbc_storeToken(history->ackEventToken, WRITERHISTORY_ODBC_EVENT_IDLE);
        } else {
            REDAFastBufferPool_returnBuffer(plugin->eventTokenPool, history->ackEventToken);
        }
        history->ackEventToken = nullptr;
    }
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    /* Rows found for a restore are the writer's durable data: a failed creation never drops them. */
    if (connection != nullptr && history->hStmt != nullptr && (history->cleanupOnDestroy || quiet) &&
        !history->restoring) {
        struct Removal {
            QELBool (*remove)(WriterHistoryOdbc *, QELBool);
            const char *failure;
            QELBool wanted;
        };
        const Removal removals[] = {
            {WriterHistoryOdbcPlugin_dropInstanceTable, "dropInstanceTable", history->property.keyless ? 0 : 1},
            {WriterHistoryOdbcPlugin_dropSampleTable, "dropSampleTable", QEL_TRUE},
            {WriterHistoryOdbcPlugin_dropDurSubTable, "dropDurSubTable", history->property.durableSubscriptionsEnabled},
            {WriterHistoryOdbcPlugin_deleteWriterHistoryRow, "delete writer history row", QEL_TRUE},
        };
        QELBool serialized = connection->dbmsKind == DLDRIVER_ODBC_DBMS_TIMESTEN ? QEL_TRUE : QEL_FALSE;
        if (serialized && !WriterHistoryOdbcCreate_takeMutex(plugin, method)) {
            ok = QEL_FALSE;
        } else {
            for (const Removal &removal : removals) {
                if (removal.wanted && !removal.remove(history, quiet)) {
                    ok = QEL_FALSE;
                    if (!quiet) {
                        WRITERHISTORY_ODBC_FAIL(method, removal.failure);
                    }
                }
            }
            if (serialized && !WriterHistoryOdbcCreate_giveMutex(plugin, method)) {
                ok = QEL_FALSE;
            }
        }
    }
    if (connection != nullptr) {
        struct Statement {
            DLDRIVEROdbcHandle *handle;
            const char *failure;
        };
        const Statement statements[] = {
            {&history->hStmt, "drop hStmt"},
            {&history->selectInstanceStmt, "drop selectInstanceStmt"},
            {&history->selectInstanceIterationStmt, "drop selectInstanceIterationStmt"},
            {&history->selectUnregisteredInstanceStmt, "drop selectUnregisteredInstanceStmt"},
            {&history->selectAliveOrDisposedInstanceStmt, "drop selectAliveOrDisposedInstanceStmt"},
            {&history->insertInstanceStmt, "drop insertInstanceStmt"},
            {&history->findInstanceStmt, "drop findInstanceStmt"},
            {&history->getInstancesStmt, "drop getInstancesStmt"},
            {&history->updateInstanceAutoStmt, "drop updateInstanceAutoStmt"},
            {&history->updateInstanceManualStmt, "drop updateInstanceManualStmt"},
            {&history->deleteInstanceStmt, "drop deleteInstanceStmt"},
            {&history->deleteInstanceSamplesStmt, "drop deleteInstanceSamplesStmt"},
            {&history->deleteInstanceSamplesManualStmt, "drop deleteInstanceSamplesManualStmt"},
            {&history->deleteInstanceManualStmt, "drop deleteInstanceManualStmt"},
            {&history->insertInstanceManualStmt, "drop insertInstanceManualStmt"},
            {&history->countInstanceSamplesStmt, "drop countInstanceSamplesStmt"},
            {&history->countInstanceNonReclaimableSamplesStmt, "drop countInstanceNonReclaimableSamplesStmt"},
            {&history->findDisposedInstancesStmt, "drop findDisposedInstancesStmt"},
            {&history->findOldestDisposedInstanceStmt, "drop findOldestDisposedInstanceStmt"},
            {&history->findOldestAliveInstanceStmt, "drop findOldestAliveInstanceStmt"},
            {&history->selectSampleStmt, "drop selectSampleStmt"},
            {&history->insertSampleStmt, "drop insertSampleStmt"},
            {&history->findSampleStmt, "drop findSampleStmt"},
            {&history->selectNextRelevantStmt, "drop selectNextRelevantStmt"},
            {&history->selectSampleIterationStmt, "drop selectSampleIterationStmt"},
            {&history->selectVirtualSampleIterationStmt, "drop selectVirtualSampleIterationStmt"},
            {&history->getSampleInstanceStmt, "drop getSampleInstanceStmt"},
            {&history->setReclaimableStmt, "drop setReclaimableStmt"},
            {&history->lastInstanceDeadlineExpiredStmt, "drop lastInstanceDeadlineExpiredStmt"},
            {&history->updateNextDeadlineStmt, "drop updateNextDeadlineStmt"},
            {&history->earliestDeadlineStmt, "drop earliestDeadlineStmt"},
            {&history->pruneLifespanExpiredStmt, "drop pruneLifespanExpiredStmt"},
            {&history->pruneLifespanExpiredPerInstanceStmt, "drop pruneLifespanExpiredPerInstanceStmt"},
            {&history->changeKeepToNotElapsedForReclaimSnStmt, "drop changeKeepToNotElapsedForReclaimSnStmt"},
            {&history->changeKeepToPossibleForReclaimSnStmt, "drop changeKeepToPossibleForReclaimSnStmt"},
            {&history->changeElapsedToPossibleForReclaimSnStmt, "drop changeElapsedToPossibleForReclaimSnStmt"},
            {&history->changeKeepToKeepIfPossibleIfAckStmt, "drop changeKeepToKeepIfPossibleIfAckStmt"},
            {&history->changeElapsedToKeepIfPossibleIfAckStmt, "drop changeElapsedToKeepIfPossibleIfAckStmt"},
            {&history->changeKeepToElapsedForKeepDurationStmt, "drop changeKeepToElapsedForKeepDurationStmt"},
            {&history->changeKeepToPossibleForKeepDurationStmt, "drop changeKeepToPossibleForKeepDurationStmt"},
            {&history->changeNotElapsedToPossibleForKeepDurationStmt,
             "drop changeNotElapsedToPossibleForKeepDurationStmt"},
            {&history->changeKeepToKeepIfPossibleForKeepDurationIfAckStmt,
             "drop changeKeepToKeepIfPossibleForKeepDurationIfAckStmt"},
            {&history->changeNotElapsedToKeepIfPossibleForKeepDurationIfAckStmt,
             "drop changeNotElapsedToKeepIfPossibleForKeepDurationIfAckStmt"},
            {&history->findOldestNonExpiredSampleStmt, "drop findOldestNonExpiredSampleStmt"},
            {&history->updateSampleStmt, "drop updateSampleStmt"},
            {&history->deleteSampleStmt, "drop deleteSampleStmt"},
            {&history->findOldestInstanceSampleStmt, "drop findOldestInstanceSampleStmt"},
            {&history->findOldestKeepIfPossibleSampleStmt, "drop findOldestKeepIfPossibleSampleStmt"},
            {&history->findOldestKeepIfPossibleInstanceSampleStmt, "drop findOldestKeepIfPossibleInstanceSampleStmt"},
            {&history->countNonReclaimableSamplesStmt, "drop countNonReclaimableSamplesStmt"},
            {&history->findOldestNonReclaimableSampleStmt, "drop findOldestNonReclaimableSampleStmt"},
            {&history->updateWriterHistoryRowStmt, "drop updateWriterHistoryRowStmt"},
            {&history->countProtocolUnackedSamplesStmt, "drop countProtocolUnackedSamplesStmt"},
            {&history->changeAppAckStateIfAckStmt, "drop changeAppAckStateIfAckStmt"},
            {&history->changeDurAckStateIfAckStmt, "drop changeDurAckStateIfAckStmt"},
            {&history->changeDurAckStateIfAckForProtocolStmt, "drop changeDurAckStateIfAckForProtocolStmt"},
            {&history->changeAppAckStateStmt, "drop changeAppAckStateStmt"},
            {&history->changeDurAckStateStmt, "drop changeDurAckStateStmt"},
            {&history->changeDurAckStateForProtocolStmt, "drop changeDurAckStateForProtocolStmt"},
        };
        for (const Statement &statement : statements) {
            if (*statement.handle == nullptr) {
                continue;
            }
            DLDRIVEROdbcReturn result = connection->driver.SQLFreeStmt(*statement.handle, DLDRIVER_ODBC_DROP);
            if (!WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT,
                                                         *statement.handle, connection, QEL_FALSE,
                                                         quiet ? QEL_FALSE : QEL_TRUE, method, statement.failure)) {
                ok = QEL_FALSE;
                WRITERHISTORY_ODBC_FAIL(method, statement.failure);
            }
            *statement.handle = nullptr;
        }
    }
    if (history->property.cryptoTokens != nullptr) {
        if (history->cryptoTokensLoanCount > 0) {
            WRITERHISTORY_ODBC_FAIL(method, "cannot free cryptoTokens because of outstanding loan");
        } else {
            WriterHistoryOdbc_wipe(history->property.cryptoTokens, (size_t)history->property.cryptoTokensLength);
            QELOsapiHeap_freeBufferNotAligned(history->property.cryptoTokens);
        }
        history->property.cryptoTokens = nullptr;
    }
    if (!WriterHistoryOdbcPlugin_deletePools(history, quiet)) {
        ok = QEL_FALSE;
    }
    if (!WriterHistoryOdbcCreate_takeMutex(plugin, method)) {
        return QEL_FALSE;
    }
    if (history->property.encapsulations != nullptr) {
        QELOsapiHeap_freeArray(history->property.encapsulations);
    }
    memset(&history->property, 0, sizeof(history->property));
    WriterHistoryOdbcPlugin_deleteManagers(history);
    WriterHistoryOdbcDisposedCache_finalize(&history->disposedInstanceCache);
    REDAFastBufferPool_returnBuffer(plugin->historyPool, history);
    if (!WriterHistoryOdbcCreate_giveMutex(plugin, method)) {
        ok = QEL_FALSE;
    }
    return ok;
}

int32_t WriterHistoryOdbcPlugin_destroyHistory(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle)
{
    const char *method = "WriterHistoryOdbcPlugin_destroyHistory";
    WriterHistoryOdbcPlugin *plugin = reinterpret_cast<WriterHistoryOdbcPlugin *>(table);
    WriterHistoryOdbc *history = static_cast<WriterHistoryOdbc *>(handle);
    WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    if (connection == nullptr || connection->connection == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    QELBool ok = QEL_TRUE;
    if (!connection->autocommitMode && !WriterHistoryOdbcPlugin_commitTx(connection, "commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
        ok = QEL_FALSE;
    }
    if (!WriterHistoryOdbcPlugin_handleCleanup(history, QEL_FALSE)) {
        WRITERHISTORY_ODBC_FAIL(method, "handle cleanup");
        ok = QEL_FALSE;
    }
    if (!WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin, connection, QEL_FALSE, QEL_FALSE)) {
        WRITERHISTORY_ODBC_FAIL(method, "connection cleanup");
        ok = QEL_FALSE;
    }
    return ok ? HUVA_WRITER_HISTORY_RETCODE_OK : HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

int32_t WriterHistoryOdbcPlugin_getStatistics(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Statistics *statistics,
                                              HUVA_WriterHistory_Handle history)
{
    *statistics = static_cast<WriterHistoryOdbc *>(history)->statistics;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_setStatistics(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle history,
                                              const HUVA_WriterHistory_Statistics *statistics)
{
    static_cast<WriterHistoryOdbc *>(history)->statistics = *statistics;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
