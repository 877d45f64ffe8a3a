#include "osapi/Heap.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

QELBool WriterHistoryOdbcAckAccess_refuse(const WriterHistoryOdbc *history, const char *method)
{
    if (!history->error) {
        return QEL_FALSE;
    }
    WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_ODBC_PREVIOUS_ERROR);
    return QEL_TRUE;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_isSampleAppAck(HUVA_WriterHistory_Plugin *, int32_t *acknowledged,
                                               HUVA_WriterHistory_Handle handle,
                                               const HUVA_WriterHistory_SampleIdentity *identity)
{
    const char *method = "WriterHistoryOdbcPlugin_isSampleAppAck";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (WriterHistoryOdbcAckAccess_refuse(history, method)) {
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
    if (WriterHistoryOdbcAckAccess_refuse(history, "WriterHistoryOdbcPlugin_getCryptoTokens")) {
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
    if (WriterHistoryOdbcAckAccess_refuse(history, "WriterHistoryOdbcPlugin_returnCryptoTokens")) {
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
