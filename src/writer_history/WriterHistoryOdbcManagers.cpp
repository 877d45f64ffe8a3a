#include "osapi/Heap.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

/*
 * The virtual writer list and the acknowledgement managers of a database
 * history: they keep their state in the history's tables, through its
 * connection.
 */

QELBool WriterHistoryOdbcPlugin_createManagers(WriterHistoryOdbc *history, const MIGRtpsGuid *virtualGuid)
{
    const char *method = "WriterHistoryOdbcPlugin_createHistory";
    const HUVA_WriterHistory_Property *p = &history->property;
    const QELBool durable = p->durableSubscriptionsEnabled ? QEL_TRUE : QEL_FALSE;
    /* A group-access writer announces the virtual writers whose numbers it holds: it needs the list for that too. */
    if (!history->appAck && !durable && !p->keepVirtualWriters && !p->keepVirtualWriterInfoList) {
        return QEL_TRUE;
    }
    /*
     * The remote reader manager made below, with application acknowledgement
     * or durable subscriptions, keeps in each reader's records a pointer to
     * the virtual writer it acknowledges: the list must then never delete an
     * emptied virtual writer, or a later acknowledgement would land on
     * whichever writer was given the freed record.
     */
    const QELBool readersReferToWriters = (history->appAck || durable) ? QEL_TRUE : QEL_FALSE;
    history->virtualWriterList = WriterHistoryVirtualWriterList_new(
        history->inMemoryState, p->ackKind, virtualGuid != nullptr ? virtualGuid : &history->writerGuid,
        &history->writerGuid, history->tableSuffix, p->maxSamples, p->initialSamples, p->initialVirtualWriters,
        p->maxVirtualWriters, history->connection, p->keepVirtualWriters ? QEL_TRUE : QEL_FALSE, readersReferToWriters);
    if (history->virtualWriterList == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "virtual writer list");
        return QEL_FALSE;
    }
    if (!history->appAck && !durable) {
        return QEL_TRUE;
    }
    const WriterHistoryRemoteReaderManagerSizes sizes = {p->maxRemoteReaders, p->maxAppAckRemoteReaders,
                                                         p->maxVirtualWriters, p->maxSamples};
    history->remoteReaderManager =
        WriterHistoryRemoteReaderManager_new(&sizes, history->virtualWriterList, history->tableSuffix,
                                             &history->writerGuid, history->connection, &history->nextSn);
    if (history->remoteReaderManager == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "remote reader manager");
        return QEL_FALSE;
    }
    if (durable) {
        const WriterHistoryDurableSubscriptionManagerSettings settings = {
            p->maxVirtualWriters, p->maxSamples, history->durSubMaxIntervals, history->writerGuid};
        history->durSubManager = WriterHistoryDurableSubscriptionManager_new(&settings, history->virtualWriterList,
                                                                             history->tableSuffix, history->connection);
        if (history->durSubManager == nullptr) {
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s,
                                   "durable subscription manager");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void WriterHistoryOdbcPlugin_deleteManagers(WriterHistoryOdbc *history)
{
    WriterHistoryDurableSubscriptionManager_delete(history->durSubManager);
    history->durSubManager = nullptr;
    WriterHistoryRemoteReaderManager_delete(history->remoteReaderManager);
    history->remoteReaderManager = nullptr;
    WriterHistoryVirtualWriterList_delete(history->virtualWriterList);
    history->virtualWriterList = nullptr;
    if (history->virtualWriterInfoArray != nullptr) {
        QELOsapiHeap_freeArray(history->virtualWriterInfoArray);
        history->virtualWriterInfoArray = nullptr;
    }
    history->virtualWriterInfoCapacity = 0;
    REDAInlineList_init(&history->virtualWriterInfos);
}
