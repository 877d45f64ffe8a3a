#include <string.h>

#include "mig/AppAck.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

/*
 * The readers a database history waits for: remote readers that acknowledge
 * by application or belong to a durable subscription, and the application
 * acknowledgements they send.
 */

namespace {

/* A failed step: logged in the operation's name, and the history takes no more operations. */
int32_t WriterHistoryOdbcRemoteReaders_fail(WriterHistoryOdbc *history, const char *method, const char *text)
{
    WRITERHISTORY_ODBC_FAIL(method, text);
    history->error = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

QELBool WriterHistoryOdbcRemoteReaders_isZero(const QELNtpTime &time)
{
    return time.sec == 0 && time.frac == 0 ? QEL_TRUE : QEL_FALSE;
}

/* Hands the samples of the message's intervals to the driver's callback; false on an iteration failure. */
QELBool WriterHistoryOdbcRemoteReaders_notify(WriterHistoryOdbc *history, MIGRtpsAppAckPerVirtualWriter *appAck,
                                              const MIGRtpsGuid *readerGuid, int32_t sessionIndex, REDAWorker *worker,
                                              const char *method)
{
    const HUVA_WriterHistory_Callbacks *callbacks = &history->driverListener;
    if (WriterHistoryVirtualWriterList_findVirtualWriter(history->virtualWriterList, &appAck->virtualGuid) == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_GET_s, "virtual writer");
        return QEL_TRUE;
    }
    for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(appAck); interval != nullptr;
         interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(appAck)) {
        WriterHistoryOdbcPlugin_guidToNetworkOrder(reinterpret_cast<unsigned char *>(&history->odbcSample->virtualGuid),
                                                   &appAck->virtualGuid);
        history->virtualGuidIndicator = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
        if (WriterHistoryOdbcPlugin_beginVirtualSampleIteration(history, sessionIndex, &interval->firstSn, QEL_TRUE) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
            WRITERHISTORY_ODBC_FAIL(method, "begin virtual sample iteration");
            return QEL_FALSE;
        }
        for (;;) {
            WriterHistoryOdbcSample *sample = nullptr;
            if (WriterHistoryOdbcPlugin_nextSampleI(history, &sample) != HUVA_WRITER_HISTORY_RETCODE_OK) {
                WRITERHISTORY_ODBC_FAIL(method, "get next virtual sample");
                WriterHistoryOdbcPlugin_endSampleIteration(history);
                return QEL_FALSE;
            }
            if (sample == nullptr || REDASequenceNumber_compare(&sample->virtualSn, &interval->lastSn) > 0) {
                break;
            }
            const REDABuffer cookie = {0, nullptr};
            const REDABuffer response = {interval->hasResponse ? interval->responseLength : 0,
                                         (char *)interval->responseData};
            if (callbacks->onApplicationAcknowledgement(callbacks, &appAck->virtualGuid, &sample->virtualSn, &cookie,
                                                        &response, interval->hasResponse, (void *)readerGuid, 0,
                                                        &sample->parent, worker) != 0) {
                WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "calling on_app_ack");
            }
        }
        WriterHistoryOdbcPlugin_endSampleIteration(history);
    }
    return QEL_TRUE;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_removeRemoteReader(HUVA_WriterHistory_Plugin *, int32_t *reclaimed,
                                                   HUVA_WriterHistory_Handle handle, void *,
                                                   const MIGRtpsGuid *readerGuid)
{
    const char *method = "WriterHistoryOdbcPlugin_removeRemoteReader";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (reclaimed != nullptr) {
        *reclaimed = 0;
    }
    if (WriterHistoryOdbc_refuses(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryRemoteReaderManager *manager = history->remoteReaderManager;
    if (manager == nullptr || WriterHistoryRemoteReaderManager_findRemoteReader(
                                  manager, readerGuid, WRITERHISTORY_REMOTE_READER_LIST_ALL) == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (!WriterHistoryOdbc_enter(history, method)) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryRemoteReaderManager_removeRemoteReader(manager, readerGuid, nullptr, QEL_FALSE);
    if (WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(manager) > 0 &&
        !WriterHistoryRemoteReaderManager_updateAppAckState(manager, nullptr)) {
        return WriterHistoryOdbcRemoteReaders_fail(history, method, "update app ack state");
    }
    if (WriterHistoryOdbcPlugin_changeAppAckState(history, reclaimed, QEL_TRUE) != HUVA_WRITER_HISTORY_RETCODE_OK) {
        return WriterHistoryOdbcRemoteReaders_fail(history, method, "change app ack state");
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_assertRemoteReader(HUVA_WriterHistory_Plugin *plugin, int32_t *reclaimed,
                                                   HUVA_WriterHistory_Handle handle, void *ignored,
                                                   const MIGRtpsGuid *readerGuid, const char *durableSubscriptionName,
                                                   int32_t usesAppAck, int32_t, int32_t alive)
{
    const char *method = "WriterHistoryOdbcPlugin_assertRemoteReader";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (reclaimed != nullptr) {
        *reclaimed = 0;
    }
    if (!usesAppAck) {
        /* A reader that acknowledges by protocol only: the writer's own samples no longer wait for the application. */
        history->appAck = QEL_FALSE;
        if (durableSubscriptionName == nullptr) {
            return HUVA_WRITER_HISTORY_RETCODE_OK;
        }
    }
    WriterHistoryRemoteReaderManager *manager = history->remoteReaderManager;
    if (manager == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (!alive) {
        const int32_t result =
            WriterHistoryOdbcPlugin_removeRemoteReader(plugin, reclaimed, handle, ignored, readerGuid);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            return WriterHistoryOdbcRemoteReaders_fail(history, method, "remove virtual reader");
        }
        return result;
    }
    int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
    QELBool existed = QEL_FALSE;
    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_assertRemoteReader(
        manager, &reason, &existed, ignored, readerGuid, durableSubscriptionName, usesAppAck ? QEL_TRUE : QEL_FALSE);
    if (reader == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "virtual reader");
        if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
            return HUVA_WRITER_HISTORY_RETCODE_OK;
        }
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (!existed && reader->statement == nullptr) {
        DLDRIVEROdbcHandle statement = nullptr;
        if (!WriterHistoryOdbcPlugin_createFindSampleStatementForm(history, &statement, QEL_TRUE)) {
            if (statement != nullptr) {
                history->connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_DROP);
            }
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "find sample");
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        reader->statement = statement;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_assertAppAck(HUVA_WriterHistory_Plugin *, int32_t *reclaimedOut,
                                             HUVA_WriterHistory_Handle handle, MIGRtpsAppAckPerVirtualWriter *appAck,
                                             void *, const MIGRtpsGuid *readerGuid, int32_t sessionIndex,
                                             const QELNtpTime *, REDAWorker *worker)
{
    const char *method = "WriterHistoryOdbcPlugin_assertAppAck";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (reclaimedOut != nullptr) {
        *reclaimedOut = 0;
    }
    if (WriterHistoryOdbc_refuses(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryRemoteReaderManager *manager = history->remoteReaderManager;
    WriterHistoryRemoteReader *reader =
        manager != nullptr ? WriterHistoryRemoteReaderManager_findRemoteReader(manager, readerGuid,
                                                                               WRITERHISTORY_REMOTE_READER_LIST_APP_ACK)
                           : nullptr;
    if (reader == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_GET_s, "remote reader");
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    REDASequenceNumberIntervalList *newly = nullptr;
    if (!WriterHistoryRemoteReaderManager_updateRemoteReaderAppAckState(manager, &newly, reader, readerGuid, appAck)) {
        return WriterHistoryOdbcRemoteReaders_fail(history, method, "update remote reader app ack state");
    }
    if (newly == nullptr || REDASequenceNumberIntervalList_getFirstInterval(newly) == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    WriterHistoryDurableSubscriptionManager *durable =
        history->property.durableSubscriptionsEnabled ? history->durSubManager : nullptr;
    const QELBool durableReader = durable != nullptr && reader->hasDurableSubscription ? QEL_TRUE : QEL_FALSE;
    QELBool moved = QEL_FALSE;
    if (durableReader) {
        if (!WriterHistoryDurableSubscriptionManager_updateDurSubAckState(durable, nullptr, reader,
                                                                          &appAck->virtualGuid, nullptr, newly)) {
            return WriterHistoryOdbcRemoteReaders_fail(history, method, "update durable subscription app ack state");
        }
        if (!WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(manager, reader, readerGuid)) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s,
                                   "refresh remote reader info from database");
        }
        REDASequenceNumberInterval interval;
        memset(&interval, 0, sizeof(interval));
        const REDASequenceNumber to = reader->firstNonAppAckSn;
        WriterHistoryRemoteReaderManager_advanceFirstNonAckedSn(manager, &moved, &interval, &to, reader);
        if (moved && !WriterHistoryDurableSubscriptionManager_updateDurSubAckState(
                         durable, nullptr, reader, &history->writerGuid, &interval, nullptr)) {
            return WriterHistoryOdbcRemoteReaders_fail(history, method, "update durable subscription app ack state");
        }
    }
    const QELBool immediate = WriterHistoryOdbcRemoteReaders_isZero(history->ackPeriod);
    if (immediate) {
        if (!WriterHistoryOdbc_enter(history, method)) {
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        if (!WriterHistoryRemoteReaderManager_updateAppAckState(manager, &appAck->virtualGuid)) {
            return WriterHistoryOdbcRemoteReaders_fail(history, method, "update app ack state");
        }
        if (durableReader &&
            (!WriterHistoryDurableSubscriptionManager_updateDurAckState(durable, &appAck->virtualGuid) ||
             (moved && !WriterHistoryDurableSubscriptionManager_updateDurAckState(durable, &history->writerGuid)))) {
            return WriterHistoryOdbcRemoteReaders_fail(history, method, "update dur ack state");
        }
    }
    if (history->driverListener.onApplicationAcknowledgement != nullptr &&
        !WriterHistoryOdbcRemoteReaders_notify(history, appAck, readerGuid, sessionIndex, worker, method)) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (immediate &&
        WriterHistoryOdbcPlugin_changeAppAckState(history, reclaimedOut, QEL_FALSE) != HUVA_WRITER_HISTORY_RETCODE_OK) {
        return WriterHistoryOdbcRemoteReaders_fail(history, method, "change app ack state");
    }
    if (history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        return WriterHistoryOdbcRemoteReaders_fail(history, method, "commit transaction");
    }
    if (WriterHistoryOdbc_isAutopurgeAtOnce(history) &&
        !WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstances(nullptr, history)) {
        return WriterHistoryOdbcRemoteReaders_fail(history, method, "purge reclaimable disposed instances");
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
