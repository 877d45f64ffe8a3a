#include <string.h>

#include "commend/SrWriterService.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsWriterI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char *const kPsWriteWriterTable = "pres psWriter";

bool psWriteIsZeroGuid(const MIGRtpsGuid &guid)
{
    return guid.prefix.hostId == 0 && guid.prefix.appId == 0 && guid.prefix.instanceId == 0 && guid.objectId == 0;
}

bool psWriteIsNilHandle(const HUVA_WriterHistory_InstanceHandle *handle)
{
    static const unsigned char kZero[HUVA_WRITER_HISTORY_KEY_HASH_LENGTH] = {};
    return handle->kind == 0 && handle->length == HUVA_WRITER_HISTORY_KEY_HASH_LENGTH &&
           memcmp(handle->keyHash, kZero, sizeof(kZero)) == 0;
}

/* Writer-side filtering is present while the writer has filter records of matched readers. */
bool psWriteHasFilterRecords(REDACursor *filtered, const uint32_t writerKey[2])
{
    /* Without content filters anywhere in the service the table is empty: no search. */
    if (REDACursor_getTableRecordCount(filtered) == 0) {
        return false;
    }
    const PRESPsServiceFilteredWrrKey first = {{writerKey[0], writerKey[1]}, 0u, 0, 0};
    if (!REDACursor_gotoKeyLargerOrEqual(filtered, nullptr, &first)) {
        return false;
    }
    const PRESPsServiceFilteredWrrKey *at = (const PRESPsServiceFilteredWrrKey *)REDACursor_getKey(filtered);
    return at != nullptr && at->writerKey[0] == writerKey[0] && at->writerKey[1] == writerKey[1];
}

/* Encapsulations of a writer whose samples the check below measures: writers have one or two. */
const int32_t kPsWriteMeasuredEncapsulations = 8;

/*
 * A reliable writer that publishes synchronously sends no sample in fragments, so that no reliable reader would get
 * a sample larger than its fragment size: the write of one is refused before the history takes it. Checked for
 * writes to every reader of a writer of one session that no reader filters on the writer's side and that has no
 * best-effort reader (which takes such a sample); true when the write is refused.
 */
bool psWriteRefusesUnsendable(PRESPsService *service, PRESPsWriter *writer, const PRESPsWriteParams *params,
                              const void *sample, bool filtering, REDAWorker *worker)
{
    PRESPsWriterWriteState &write = writer->write;
    const PRESPsWriterEnableState &enabled = writer->enabled;
    if (!writer->head.reliable || (writer->head.protocolFlags & 0x2u) != 0 || filtering || sample == nullptr ||
        params->destinationList != nullptr || !psWriteIsZeroGuid(params->guids[0]) ||
        !psWriteIsZeroGuid(params->guids[3]) || service->srw == nullptr || service->bew == nullptr ||
        write.synchronousFragmentLimit < 0 || enabled.encapsulationCount > kPsWriteMeasuredEncapsulations) {
        return false;
    }
    int32_t session = -1;
    for (int32_t i = 0; i < enabled.channelEntryCount; ++i) {
        if (PRESPsWriter_isTopicQuerySessionI(writer, i)) {
            continue;
        }
        if (session >= 0) {
            return false;
        }
        session = i;
    }
    if (session < 0) {
        return false;
    }
    const PRESPsWriterChannelEntry &entry = enabled.channelEntries[session];
    if (write.synchronousFragmentLimit == 0) {
        int32_t limit = 0;
        if (!COMMENDSrWriterService_getSynchronousFragmentLimit(service->srw, &limit, &entry.srw, worker)) {
            return false;
        }
        write.synchronousFragmentLimit = limit > 0 ? limit : -1;
        if (limit <= 0) {
            return false;
        }
    }
    int32_t lengths[kPsWriteMeasuredEncapsulations] = {};
    if (!PRESWriterHistoryDriver_getSerializedLengthsAbove(writer->historyDriver, lengths,
                                                           write.synchronousFragmentLimit, sample)) {
        return false;
    }
    bool large = false;
    for (int32_t i = 0; i < enabled.encapsulationCount; ++i) {
        large = large || lengths[i] > write.synchronousFragmentLimit;
    }
    if (!large) {
        return false;
    }
    int32_t bestEffortDestinations = 0;
    COMMENDWriterService *bew = service->bew;
    if (bew->getMatchedDestinations == nullptr ||
        !bew->getMatchedDestinations(bew, &bestEffortDestinations, nullptr, &entry.bew, worker) ||
        bestEffortDestinations != 0) {
        return false;
    }
    QELBool refused = QEL_FALSE;
    return COMMENDSrWriterService_refusesSample(service->srw, &refused, &entry.srw, lengths, enabled.encapsulationCount,
                                                worker) &&
           refused;
}

/*
 * One write: the cursors it started, what it obtained and how far it got. The end of the write (finish) gives
 * everything back in one order, whatever step stopped it.
 */
struct PsWrite {
    PRESPsService *service = nullptr;
    PRESPsEndpointEntity *entity = nullptr;
    REDAWorker *worker = nullptr;
    int32_t *reason = nullptr;
    REDACursor *remoteReaders = nullptr;
    REDACursor *writers = nullptr;
    REDACursor *filteredReaders = nullptr;
    PRESPsWriter *writer = nullptr;
    QELNtpTime start = {0, 0};
    QELNtpTime now = {0, 0};
    QELNtpTime timestamp = {0, 0};
    bool timestampRead = false; /* the timestamp came from a clock other than the internal one */
    const PRESPsWriteParams *params = nullptr;
    /* The semaphore of this write's blocks, obtained at the first. */
    QELOsapiSemaphore *semaphore = nullptr;
    REDACursor *semaphoreCursor = nullptr;
    REDAWeakReference semaphoreRecord = {};
    REDACursor *cursorStack[4] = {};
    int32_t cursorCount = 0;
    bool skipSendWindowCheck = false;
    bool added = false;
    bool succeeded = false;
    int32_t count = 0;

    PRESWriterHistoryDriver *driver() const { return writer->historyDriver; }

    void readNow()
    {
        QELClock *clock = service->internalClock;
        clock->getTime(clock, &now);
        if (params->sourceTimestamp != nullptr) {
            timestamp = *params->sourceTimestamp;
        } else if (!timestampRead) {
            /*
             * An unset timestamp comes from the service's timestamp clock, the wall clock readers compare stamps
             * with: on the internal clock it is now itself and follows every re-read, on another it is read once.
             */
            PRESPsService_getSampleTimestampI(service, &timestamp, &now);
            timestampRead = PRESPsService_getTimestampClockI(service) != clock;
        }
    }

    /*
     * The remote-reader cursor only serves writer-side filtering: it is started by startRemoteReaders when needed.
     * Each cursor is one no one on this worker has started: a write also runs inside the walk that links a writer
     * with a remote reader (the pair's crypto tokens go out), which holds the filtered records' table through the
     * first, and inside an application's listener called from another write, whose cursors stand on its writer.
     */
    bool startCursors()
    {
        const int32_t filtered = PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER;
        writers = PRESPsService_startFreeCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
        filteredReaders = writers != nullptr ? PRESPsService_startFreeCursorI(service, filtered, 0, worker) : nullptr;
        return filteredReaders != nullptr;
    }

    bool startRemoteReaders()
    {
        remoteReaders = PRESPsService_startFreeCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
        return remoteReaders != nullptr;
    }

    bool openWriter()
    {
        if (!REDACursor_gotoWeakReference(writers, nullptr, &entity->self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, kPsWriteWriterTable);
            return false;
        }
        writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(writers, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, kPsWriteWriterTable);
            return false;
        }
        if (entity->state != 1 || writer->historyDriver == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, kPsWriteWriterTable);
            return false;
        }
        return !PRESPsWriter_refuseInsideHistoryCallbackI(writer, worker, reason);
    }

    /*
     * A history that stays full: no wait with a zero max_blocking_time; otherwise a block on the write's semaphore.
     * True: try the add again. A block that fails other than by timeout ends the write with its reason, and a
     * timeout ends it unless a KEEP_LAST writer waited for its send window, which then adds without the check.
     */
    bool block(int32_t driverReason)
    {
        const QELNtpTime &maxBlocking = writer->qos.reliability.max_blocking_time;
        if (maxBlocking.sec == 0 && maxBlocking.frac == 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "max blocking time expired");
            *reason = PRES_PS_WRITE_RETCODE_TIMEOUT;
            if ((QELLogModuleMasks_getVerbosity(PRESLog_g_masks) & QEL_LOG_LEVEL_REMOTE) != 0) {
                PRESPsReaderWriter_logTrailingReader(worker, writer, service);
            }
            return false;
        }
        if (semaphore == nullptr) {
            semaphore = PRESPsReaderWriter_obtainSemaphore(service, worker, cursorStack, &cursorCount, &semaphoreCursor,
                                                           &semaphoreRecord);
            if (semaphore == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "semaphore");
                return false;
            }
        }
        const bool windowWait =
            writer->qos.history.kind == 0 && driverReason == PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL;
        if (windowWait) {
            skipSendWindowCheck = true;
        }
        int32_t blockReason = PRES_PS_WRITE_RETCODE_ERROR;
        if (PRESPsReaderWriter_blockWriter(&now, &start, service, &blockReason, writers, writer, semaphore,
                                           &semaphoreRecord, worker)) {
            return true;
        }
        *reason = blockReason;
        return blockReason == PRES_PS_WRITE_RETCODE_TIMEOUT && windowWait;
    }

    /* A refused add by the history's reason: true when the write goes on with another round. */
    bool onRefused(int32_t driverReason, bool identityUsed)
    {
        switch (driverReason) {
        case PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "sequence number order");
            *reason = identityUsed ? PRES_PS_WRITE_RETCODE_BAD_PARAMETER : PRES_PS_WRITE_RETCODE_SN_ORDER;
            return false;
        case PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "timestamp order");
            *reason = params->sourceTimestamp != nullptr ? PRES_PS_WRITE_RETCODE_BAD_PARAMETER
                                                         : PRES_PS_WRITE_RETCODE_TIMESTAMP_ORDER;
            return false;
        case PRES_WRITER_HISTORY_DRIVER_REASON_LIFESPAN_EXPIRED:
            succeeded = true;
            return false;
        case PRES_WRITER_HISTORY_DRIVER_REASON_RESOURCE_CONTENTION:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "unexpected outstanding loans");
            return block(PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL);
        case PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "collator out of resources");
            *reason = PRES_PS_WRITE_RETCODE_OUT_OF_RESOURCES;
            return false;
        case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_NOT_FOUND:
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "collator write no instance");
            *reason = PRES_PS_WRITE_RETCODE_NO_INSTANCE;
            return false;
        case PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL:
        case PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_HISTORY_FULL:
        case PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL:
            return block(driverReason);
        default:
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "collator addWrite");
            return false;
        }
    }

    /* Hands every returned sample to the protocol writers; false when one hand-over failed. */
    bool handOver(bool filtered)
    {
        PRESPsWriterWriteState &write = writer->write;
        write.lastWriteTime = now;
        if ((entity->guid.objectId & 0x80u) == 0 && service->participant != nullptr) {
            PRESParticipant_updateLiveliness(service->participant, &now, worker);
        }
        QELNtpTime remaining = {0, 0};
        PRESPsWriter_remainingBlockingTimeI(&remaining, &writer->qos.reliability.max_blocking_time, &start, &now);
        for (int32_t i = 0; i < count; ++i) {
            if (write.samples[i] == nullptr) {
                continue;
            }
            const int32_t session = write.sessionIndexes[i];
            const QELBool apply =
                filtered && !PRESPsWriter_isTopicQuerySessionI(writer, session) ? QEL_TRUE : QEL_FALSE;
            REDASequenceNumber firstUnacked = {0, 0};
            if (!PRESPsWriter_writeCommend(writer, i, service, &firstUnacked, apply, &remaining, &now, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "failed to write sample in Commend");
                return false;
            }
            if ((writer->head.protocolFlags & 0x2u) == 0 && writer->head.reliable &&
                (firstUnacked.high != 0 || firstUnacked.low != 0) &&
                !PRESPsWriter_updateFirstUnackedSn(service, nullptr, writer, &firstUnacked, session, nullptr, 0,
                                                   worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw update first unacked sn");
                return false;
            }
            PRESPsWriter_advanceWrittenSnsI(writer, i);
        }
        if (PRESPsService_writerTakesTopicQueriesI(writer) && write.continuousTopicQueries &&
            !PRESPsWriter_postTopicQueryPublicationEvent(writer, &now)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "post event for continuous TopicQuery");
        }
        return true;
    }

    /* The end of every write, in one order. */
    QELBool finish()
    {
        if (writer != nullptr && writer->historyDriver != nullptr) {
            PRESPsWriterWriteState &write = writer->write;
            for (int32_t i = 0; i < count; ++i) {
                if (write.samples[i] != nullptr) {
                    PRESWriterHistoryDriver_finish(writer->historyDriver, write.samples[i], &now, worker);
                    write.samples[i] = nullptr;
                }
            }
            const PRESReliableWriterProtocol &protocol = writer->qos.reliable_writer;
            if (succeeded && writer->qos.disable_positive_acks && protocol.disable_positive_acks_enable_spin_wait &&
                writer->enabled.sampleKeepThreshold != -1 &&
                writer->queueStatus.unacknowledgedSampleCount >= writer->enabled.sampleKeepThreshold) {
                PRESPsWriter_throttleI(service, writer, writers);
            }
        }
        if (filteredReaders != nullptr) {
            REDACursor_finish(filteredReaders);
        }
        if (remoteReaders != nullptr) {
            REDACursor_finish(remoteReaders);
        }
        QELBool result = succeeded || added ? QEL_TRUE : QEL_FALSE;
        if (semaphore != nullptr && !PRESPsReaderWriter_releaseSemaphore(semaphoreCursor)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "return semaphore");
            result = QEL_FALSE;
        }
        for (int32_t i = cursorCount - 1; i >= 0; --i) {
            REDACursor_finish(cursorStack[i]);
        }
        if (writers != nullptr) {
            REDACursor_finish(writers);
        }
        return result;
    }
};

} // namespace

QELBool PRESPsWriter_writeInternal(PRESLocalEndpoint *endpoint, int32_t *failReason, int32_t historyValue,
                                   const unsigned char *keyHash, const HUVA_WriterHistory_OriginalWriterInfo *identity,
                                   const void *sample, PRESPsWriteParams *params, REDAWorker *worker)
{
    int32_t ignored = 0;
    PsWrite w;
    w.reason = failReason != nullptr ? failReason : &ignored;
    *w.reason = PRES_PS_WRITE_RETCODE_ERROR;
    PRESPsWriteParams defaults;
    memset(&defaults, 0, sizeof(defaults));
    w.params = params != nullptr ? params : &defaults;
    w.entity = (PRESPsEndpointEntity *)endpoint;
    w.service = (PRESPsService *)endpoint->service;
    w.worker = worker;
    (void)historyValue;
    if (!w.startCursors() || !w.openWriter()) {
        return w.finish();
    }
    /* Read once the write holds its writer: timestamps follow the order in which writes take the writer. */
    w.readNow();
    w.start = w.now;
    PRESPsWriter *writer = w.writer;
    PRESPsWriterWriteState &write = writer->write;
    /* The writer's filter records are keyed by its table key, not by its GUID. */
    uint32_t writerKey[2] = {0, 0};
    const uint32_t *tableKey = (const uint32_t *)REDACursor_getKey(w.writers);
    if (tableKey != nullptr) {
        writerKey[0] = tableKey[0];
        writerKey[1] = tableKey[1];
    }

    /* Loans: a writer that lends samples from a pool needs the type's loan operations, which none offers here. */
    if (write.loanState == 0) {
        write.loanState = 2;
    }
    if (write.loanState == 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "writer loaned sample pool not supported");
        *w.reason = PRES_PS_WRITE_RETCODE_UNSUPPORTED;
        return w.finish();
    }

    HUVA_WriterHistory_OriginalWriterInfo identityStorage;
    memset(&identityStorage, 0, sizeof(identityStorage));
    const HUVA_WriterHistory_OriginalWriterInfo *resolved =
        PRESPsWriter_resolveGroupIdentityI(writer, &identityStorage, identity);
    /* The history completes the identity in place: it works on a copy of the caller's. */
    HUVA_WriterHistory_OriginalWriterInfo original;
    memset(&original, 0, sizeof(original));
    if (resolved != nullptr) {
        original = *resolved;
    }

    /* The filters take the application sample only when they need not see its serialized form. */
    const bool onApplicationSample = !PRESWriterHistoryDriver_mustFilterSerialized(w.driver());
    const bool filterNow = onApplicationSample || writer->enabled.plainCdr;
    writer->filterStatus.passedReaders = nullptr;
    writer->filterStatus.unfilteredReaders = nullptr;
    write.filterPresent = psWriteHasFilterRecords(w.filteredReaders, writerKey) ? 1 : 0;
    /*
     * Every write of a writer with filter records is filtered, on its serialized form when the filters cannot take
     * the application sample: the protocol writers apply the writer's filter status to every write, and a status
     * left from an earlier sample would skip readers this one was never tested for.
     */
    const bool filtering = write.filterPresent != 0;
    if (filtering && !w.startRemoteReaders()) {
        return w.finish();
    }

    HUVA_WriterHistory_InstanceHandle handle;
    if (w.params->instanceHandle != nullptr) {
        handle = *w.params->instanceHandle;
    } else {
        PRESPsWriter_keyHashToHandleI(&handle, keyHash);
        if (keyHash != nullptr) {
            const HUVA_WriterHistory_InstanceHandle raw = handle;
            PRESWriterHistoryDriver_getInstanceHandle(w.driver(), &handle, &raw);
        }
    }

    HUVA_WriterHistory_Instance *instance = nullptr;
    if (filtering && filterNow && write.keyOnlyFilterOptimization) {
        REDACursor_clearReadWriteAreaOwner(w.writers);
        if (!psWriteIsNilHandle(&handle)) {
            PRESWriterHistoryDriver_getInstance(w.driver(), sample, &handle, &instance, worker);
            if (instance == nullptr && !writer->qos.writer_resource_limits.autoregister_instances) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "collator write no instance");
                *w.reason = PRES_PS_WRITE_RETCODE_NO_INSTANCE;
                return w.finish();
            }
        }
        while (instance == nullptr) {
            w.readNow();
            int32_t driverReason = 0;
            HUVA_WriterHistory_InstanceHandle registered;
            memset(&registered, 0, sizeof(registered));
            if (PRESWriterHistoryDriver_registerInstance(w.driver(), &driverReason, &registered, sample, &handle,
                                                         &w.timestamp, worker)) {
                PRESWriterHistoryDriver_getInstance(w.driver(), sample, &registered, &instance, worker);
                if (instance == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, "collator write no instance");
                    *w.reason = PRES_PS_WRITE_RETCODE_NO_INSTANCE;
                    return w.finish();
                }
            } else if (driverReason == PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER ||
                       driverReason == PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES ||
                       driverReason == PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL) {
                if (!w.onRefused(driverReason, resolved != nullptr)) {
                    return w.finish();
                }
                REDACursor_clearReadWriteAreaOwner(w.writers);
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "collator addWrite");
                return w.finish();
            }
        }
    }

    PRESFilterSampleInfo filterInfo;
    memset(&filterInfo, 0, sizeof(filterInfo));
    if (filtering) {
        PRESCommon_fillSampleOriginRecord(&filterInfo, (const uint32_t *)&w.params->relatedSampleIdentity.guid,
                                          &w.params->relatedSampleIdentity.sn, (const uint32_t *)&w.params->guids[2],
                                          (const uint32_t *)&w.params->guids[0], w.params->flags);
    }
    const HUVA_WriterHistory_OriginalWriterInfo *related =
        psWriteIsZeroGuid(w.params->relatedSampleIdentity.guid) ? nullptr : &w.params->relatedSampleIdentity;
    HUVA_WriterHistory_RelatedIdentity relatedIdentity;
    memset(&relatedIdentity, 0, sizeof(relatedIdentity));
    relatedIdentity.relatedReaderGuid = w.params->guids[0];
    relatedIdentity.sourceGuid = w.params->guids[1];
    relatedIdentity.relatedSourceGuid = w.params->guids[2];
    relatedIdentity.topicQueryGuid = w.params->guids[3];
    REDABuffer cookie = {0, nullptr};
    if (w.params->cookie != nullptr) {
        cookie.length = w.params->cookie->length;
        cookie.pointer = (char *)w.params->cookie->value;
    }
    if (psWriteRefusesUnsendable(w.service, writer, w.params, sample, filtering, w.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "sample cannot be sent");
        *w.reason = PRES_PS_WRITE_RETCODE_ERROR;
        return w.finish();
    }
    const QELNtpTime &maxBlocking = writer->qos.reliability.max_blocking_time;
    w.skipSendWindowCheck = writer->qos.history.kind == 0 && maxBlocking.sec == 0 && maxBlocking.frac == 0;

    bool spun = false;
    bool filtered = true;
    /* The first round goes on with the clock read when the writer was taken; every further round reads it again. */
    for (bool firstRound = true;; firstRound = false) {
        if (!firstRound) {
            w.readNow();
        }
        int32_t before[2] = {0, 0};
        const bool reliable = writer->head.reliable != 0;
        if (reliable) {
            PRESPsWriter_getUnackedCountsI(writer, before);
        }
        if (!spun && writer->autoThrottle.settings.enable && w.service->spinsPerMicrosecond != 0) {
            PRESPsWriter_spin(writer, reliable ? before[1] : 0, w.service->spinsPerMicrosecond, &w.now);
            spun = true;
        }
        REDACursor_clearReadWriteAreaOwner(w.writers);
        PRESWriterHistoryDriverWriteParams add;
        memset(&add, 0, sizeof(add));
        w.count = 0;
        add.sessionSampleCount = &w.count;
        add.sessionSamples = write.samples;
        add.sessionIndexes = write.sessionIndexes;
        add.firstAvailableSns = write.firstAvailableSns;
        add.secondSns = write.secondSns;
        add.handle = &handle;
        add.sourceTimestamp = &w.timestamp;
        add.endianness = 1;
        add.userSample = sample;
        add.handedOn1 = w.params->cookie != nullptr ? &cookie : nullptr;
        add.filterStatus = &writer->filterStatus;
        add.originalWriterInfo = resolved != nullptr ? &original : nullptr;
        add.relatedSampleIdentity = related;
        add.now = &w.now;
        add.relatedIdentity = &relatedIdentity;
        add.skipSendWindowCheck = w.skipSendWindowCheck ? QEL_TRUE : QEL_FALSE;
        int32_t driverReason = 0;
        HUVA_WriterHistory_VirtualWriterInfo written;
        memset(&written, 0, sizeof(written));
        w.added = PRESWriterHistoryDriver_addWrite(w.driver(), &driverReason, &written, &add, worker) != 0;
        if (w.added) {
            if (w.params != &defaults) {
                params->writtenIdentity.guid = written.guid;
                params->writtenIdentity.sn = written.nextSn;
            }
            if (filtering && w.count > 0 &&
                PRESPsWriter_filterWrittenSample(w.service, writer, writerKey, w.remoteReaders, w.filteredReaders,
                                                 write.samples[0], instance, sample,
                                                 onApplicationSample ? QEL_TRUE : QEL_FALSE, &filterInfo,
                                                 worker) != PRES_PS_WRITER_FILTER_DONE) {
                /* The readers filter for themselves: the sample goes to all of them rather than to none. */
                filtered = false;
            }
        }
        if (reliable) {
            int32_t after[2] = {0, 0};
            PRESPsWriter_getUnackedCountsI(writer, after);
            PRESPsService_checkReliableQueueStatus(w.service, writer, before[0], after[0], before[1], after[1], worker);
        }
        if (w.added) {
            break;
        }
        if (!w.onRefused(driverReason, resolved != nullptr)) {
            return w.finish();
        }
    }
    /* A directed write's list is read by each session sample's hand-over and stays the caller's. */
    write.destinationList = (const REDAInlineList *)w.params->destinationList;
    const bool handedOver = w.handOver(filtered);
    write.destinationList = nullptr;
    if (!handedOver) {
        return w.finish();
    }
    w.succeeded = true;
    return w.finish();
}
