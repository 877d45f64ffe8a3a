#include "osapi/Heap.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

int32_t WriterHistoryOdbcPlugin_isSampleAppAck(HUVA_WriterHistory_Plugin *, int32_t *acknowledged,
                                               HUVA_WriterHistory_Handle handle,
                                               const HUVA_WriterHistory_SampleIdentity *identity)
{
    const char *method = "WriterHistoryOdbcPlugin_isSampleAppAck";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (WriterHistoryOdbc_refuses(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (history->property.ackKind == 0 || history->virtualWriterList == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_PRECONDITION);
        return 1;
    }
    *acknowledged = WriterHistoryVirtualWriterList_isSampleAppAck(history->virtualWriterList, nullptr, &identity->guid,
                                                                  &identity->sn);
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_getCryptoTokens(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_CryptoTokens **tokens,
                                                HUVA_WriterHistory_Handle handle)
{
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    *tokens = nullptr;
    if (WriterHistoryOdbc_refuses(history, "WriterHistoryOdbcPlugin_getCryptoTokens")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->cryptoTokensLoan.length = history->property.cryptoTokensLength;
    history->cryptoTokensLoan.data = history->property.cryptoTokens;
    *tokens = &history->cryptoTokensLoan;
    ++history->cryptoTokensLoanCount;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_returnCryptoTokens(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle)
{
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (WriterHistoryOdbc_refuses(history, "WriterHistoryOdbcPlugin_returnCryptoTokens")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (history->cryptoTokensLoanCount > 0) {
        --history->cryptoTokensLoanCount;
    }
    /* The tokens are needed once, by the writer coming back: after the last loan no copy stays behind. */
    if (history->cryptoTokensLoanCount == 0 && history->property.cryptoTokens != nullptr) {
        WriterHistoryOdbc_wipe(history->property.cryptoTokens, (size_t)history->property.cryptoTokensLength);
        QELOsapiHeap_freeBufferNotAligned(history->property.cryptoTokens);
        history->property.cryptoTokens = nullptr;
        history->property.cryptoTokensLength = 0;
    }
    history->cryptoTokensLoan.length = history->property.cryptoTokensLength;
    history->cryptoTokensLoan.data = history->property.cryptoTokens;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_setAutopurgeInstanceOnUnregisterDelay(HUVA_WriterHistory_Plugin *,
                                                                      HUVA_WriterHistory_Handle,
                                                                      const QELNtpTime *delay)
{
    if (delay == nullptr || WriterHistoryTime_isInfinite(delay) || delay->sec == QEL_NTP_TIME_SEC_MAX) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, "WriterHistoryOdbcPlugin_setAutopurgeInstanceOnUnregisterDelay",
                           WRITERHISTORY_LOG_MESSAGE_s,
                           "autopurge_instance_on_unregister_delay not supported with ODBC writer history");
    return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
}

int WriterHistoryOdbcPlugin_compareGuid(const void *left, const void *right)
{
    const auto *a = static_cast<const MIGRtpsGuid *>(left);
    const auto *b = static_cast<const MIGRtpsGuid *>(right);
    const uint32_t leftWords[4] = {a->prefix.hostId, a->prefix.appId, a->prefix.instanceId, a->objectId};
    const uint32_t rightWords[4] = {b->prefix.hostId, b->prefix.appId, b->prefix.instanceId, b->objectId};
    for (int i = 0; i < 4; ++i) {
        if (leftWords[i] != rightWords[i]) {
            return leftWords[i] < rightWords[i] ? -1 : 1;
        }
    }
    return 0;
}

int32_t WriterHistoryOdbcPlugin_getDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *, void **info,
                                                           HUVA_WriterHistory_Handle handle, const char *name)
{
    const char *method = "WriterHistoryOdbcPlugin_getDurableSubscriptionInfo";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    *info = nullptr;
    if (!history->property.durableSubscriptionsEnabled || history->durSubManager == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (WriterHistoryOdbc_refuses(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryDurableSubscription *subscription =
        WriterHistoryDurableSubscriptionManager_findDurSub(history->durSubManager, name);
    if (subscription == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_FAILURE_s,
                               "found durable subscription");
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    /* The record from its name on, as the in-memory history hands it out. */
    *info = subscription->name;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
