#include "mig/AppAck.h"
#include "osapi/NtpTime.h"
#include "osapi/Thread.h"
#include "writer_history/WriterHistoryManagersI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

static const WriterHistoryManagerDatabaseOps *WriterHistoryManagerDatabase_g_ops = nullptr;

void WriterHistoryManagerDatabase_install(const WriterHistoryManagerDatabaseOps *ops)
{
    WriterHistoryManagerDatabase_g_ops = ops;
}

const WriterHistoryManagerDatabaseOps *WriterHistoryManagerDatabase_get(void)
{
    return WriterHistoryManagerDatabase_g_ops;
}

REDAFastBufferPool *WriterHistoryManager_newPool(int32_t size, int32_t initial, int32_t maximal, QELBool zeroed)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.maximal = maximal > 0 ? maximal : -1;
    property.growth.initial = (maximal > 0 && initial > maximal) ? maximal : initial;
    property.growth.increment = -1;
    property.zeroBufferContent = zeroed;
    return REDAFastBufferPool_new(size, 8, &property);
}

QELBool WriterHistoryManager_copyIntervals(REDASequenceNumberIntervalList *dst,
                                           const REDASequenceNumberIntervalList *src)
{
    REDASequenceNumberIntervalList_clear(dst);
    QELBool changed = QEL_FALSE;
    return REDASequenceNumberIntervalList_merge(dst, &changed, src);
}

QELBool WriterHistoryManager_publishIntervals(REDASequenceNumberIntervalList *lists)
{
    if (!REDASequenceNumberIntervalList_substract(&lists[WRITERHISTORY_VIRTUAL_WRITER_NEWLY_ACKED_INTERVAL_LIST],
                                                  &lists[WRITERHISTORY_VIRTUAL_WRITER_RUNNING_INTERVAL_LIST],
                                                  &lists[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST])) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "substract sequence number interval list");
        return QEL_FALSE;
    }
    if (!WriterHistoryManager_copyIntervals(&lists[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST],
                                            &lists[WRITERHISTORY_VIRTUAL_WRITER_RUNNING_INTERVAL_LIST])) {
        /*
         * A published set copied in part would hide from the next publication the newly acknowledged intervals
         * that were never applied: an empty one hands every acknowledged interval over again.
         */
        REDASequenceNumberIntervalList_clear(&lists[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST]);
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "merge sequence number interval");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryManager_intervalsFromAppAck(REDASequenceNumberIntervalList *list,
                                                 MIGRtpsAppAckPerVirtualWriter *appAck,
                                                 const REDASequenceNumber *lastWritten)
{
    for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(appAck); interval != nullptr;
         interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(appAck)) {
        REDASequenceNumber last = interval->lastSn;
        if (lastWritten != nullptr && REDASequenceNumber_compare(&last, lastWritten) > 0) {
            last = *lastWritten;
        }
        if (REDASequenceNumber_compare(&interval->firstSn, &last) > 0) {
            continue; /* an empty interval acknowledges nothing */
        }
        QELBool added = QEL_FALSE;
        if (!REDASequenceNumberIntervalList_assertInterval(list, &added, &interval->firstSn, &last, nullptr, nullptr)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/*
 * The name comes from remote discovery data: a name that does not fit the
 * record's field is refused whole rather than cut, so two long names that
 * share a prefix never become one subscription.
 */
QELBool WriterHistoryManager_checkDurableSubscriptionName(const char *name)
{
    if (name == nullptr || strnlen(name, WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE) <
                               (size_t)WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_DURABLE_SUBSCRIPTION_NAME_TOO_LONG_d,
            WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE - 1);
    return QEL_FALSE;
}

#define WRITERHISTORY_MANAGER_MAX_PREPARE_RETRIES 5
#define WRITERHISTORY_MANAGER_RETRY_WAIT_MS 100

static void WriterHistoryManager_waitBeforeRetry(const WriterHistoryManagerDatabaseOps *ops,
                                                 WriterHistoryOdbcDatabaseConnection *database)
{
    if (ops->waitBeforeRetry != nullptr) {
        ops->waitBeforeRetry(database, WRITERHISTORY_MANAGER_RETRY_WAIT_MS);
        return;
    }
    QELNtpTime wait = {0, WRITERHISTORY_MANAGER_RETRY_WAIT_MS * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
    QELOsapiThread_sleep(&wait);
}

void *WriterHistoryManager_prepareStatement(WriterHistoryOdbcDatabaseConnection *database, QELBool autocommit,
                                            const char *text, const char *tooLongMessage,
                                            WriterHistoryManagerBindFunction bind, void *owner)
{
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_g_ops;
    if (ops == nullptr || database == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "create database stmt");
        return nullptr;
    }
    if (text == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, tooLongMessage);
        return nullptr;
    }
    void *statement = ops->allocateStatement(database, autocommit, "allocate statement");
    QELBool ok = statement != nullptr && bind(owner, statement);
    for (int32_t retries = 0; ok;) {
        if (ops->prepare(database, statement, text, "prepare statement")) {
            break;
        }
        if (!ops->lockConflict(database)) {
            ok = QEL_FALSE;
            break;
        }
        if (retries == WRITERHISTORY_MANAGER_MAX_PREPARE_RETRIES) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s,
                    "maximum number of retries reached when encountering locking problem");
            ok = QEL_FALSE;
            break;
        }
        ++retries;
        ops->rollback(database, QEL_TRUE, "rollback transaction (locking problem)");
        WriterHistoryManager_waitBeforeRetry(ops, database);
    }
    if (!autocommit) {
        if (ok) {
            ok = ops->commit(database, QEL_FALSE, "commit transaction");
        } else {
            ops->rollback(database, QEL_FALSE, "rollback transaction");
        }
    }
    if (!ok && statement != nullptr) {
        ops->dropStatement(database, statement, "drop statement");
        statement = nullptr;
    }
    return statement;
}
