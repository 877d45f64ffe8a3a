#include <string.h>

#include "commend/SrWriterServiceI.h"
#include "mig/Rtps.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

/* Per-reader GAPs that share one message on a unicast locator. */
const int32_t kGapsPerMessage = 8;

const MIGRtpsGuid kEveryReader = {{0, 0, 0}, 0};

MIGRtpsBitmap gapSet(const REDASequenceNumber *gapEnd)
{
    MIGRtpsBitmap set;
    memset(&set, 0, sizeof(set));
    set.lead = *gapEnd;
    set.numBits = 0;
    return set;
}

MIGRtpsGuid guidOf(const COMMENDSrWriterServiceRemoteReaderKey *key)
{
    MIGRtpsGuid guid = {{key->remoteGuid[0], key->remoteGuid[1], key->remoteGuid[2]}, key->remoteGuid[3]};
    return guid;
}

void countGap(COMMENDStatisticsCounter *count, COMMENDStatisticsCounter *bytes, int32_t size)
{
    COMMENDStatisticsCounter_add(count, 1);
    COMMENDStatisticsCounter_add(bytes, (uint64_t)size);
}

void countReaderGap(COMMENDSrWriterServiceRemoteReaderRW *reader, int32_t size)
{
    /* The GAP pair of a reader's fifteen is the thirteenth and fourteenth. */
    countGap(&reader->statisticsBlock.counters[12], &reader->statisticsBlock.counters[13], size);
}

QELBool beginToLocator(COMMENDSrWriterService *self, COMMENDSrLocalWriterRW *writerRW,
                       const COMMENDSrWriterServiceLocatorKey *locatorKey, REDAWorker *worker)
{
    if (!MIGGenerator_beginMessage(self->facade->generator, -1, nullptr, &locatorKey->destination, 1,
                                   writerRW->transportPriority, &writerRW->interceptorHandleLists, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

QELBool COMMENDSrWriterService_sendGapToRR(COMMENDSrWriterService *self, int32_t *bytesOut, QELBool *messageBegun,
                                           const REDASequenceNumber *gapStart, const REDASequenceNumber *gapEnd,
                                           int32_t destinationCount, const REDAWeakReference *destinations,
                                           const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
                                           COMMENDSrLocalWriterRW *writerRW, const MIGRtpsGuid *destinationGuid,
                                           COMMENDSrWriterServiceRemoteReaderRW *readerRW, REDACursor *locatorCursor,
                                           const QELNtpTime *now, REDAWorker *worker)
{
    if (REDASequenceNumber_toInt64(gapEnd) - 1 < REDASequenceNumber_toInt64(gapStart)) {
        return QEL_TRUE;
    }
    if (messageBegun != nullptr && !*messageBegun) {
        if (!MIGGenerator_beginMessage(self->facade->generator, -1, nullptr, destinations, destinationCount,
                                       writerRW->transportPriority, &writerRW->interceptorHandleLists, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
            return QEL_FALSE;
        }
        if (readerRW != nullptr) {
            MIGInterceptorHandleList_addRemoteEndpoint(&writerRW->interceptorHandleLists,
                                                       &readerRW->interceptorHandles);
        }
        *messageBegun = QEL_TRUE;
    }
    const MIGRtpsGuid to = readerRW != nullptr && destinationGuid != nullptr ? *destinationGuid : kEveryReader;
    const MIGRtpsBitmap set = gapSet(gapEnd);
    int32_t size = 0;
    if (!MIGGenerator_addGap(self->facade->generator, &size, 0, &to, readerKey->localObjectId, gapStart, &set,
                             worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "GAP");
        return QEL_FALSE;
    }
    if (bytesOut != nullptr) {
        *bytesOut = size;
    }
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_SENDS_GAP_TO_READER_sduxdudux, "sendGapToRR",
            now != nullptr ? now->sec : 0, now != nullptr ? now->frac : 0u, readerKey->localObjectId, gapStart->high,
            gapStart->low, gapEnd->high, gapEnd->low, to.objectId);
    countGap(&writerRW->statisticsBlock.sentGap, &writerRW->statisticsBlock.sentGapBytes, size);
    if (readerRW != nullptr) {
        countReaderGap(readerRW, size);
        if (!COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
                (uint32_t)size, self, readerRW, COMMEND_SR_STATS_GAP, locatorCursor, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "update locator statistics");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_addUnsentGapToRR(COMMENDSrWriterService *self, int32_t *bytesOut,
                                                const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
                                                COMMENDSrLocalWriterRW *writerRW, const MIGRtpsGuid *destinationGuid,
                                                COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                REDACursor *locatorCursor, const QELNtpTime *now, REDAWorker *worker)
{
    if (bytesOut != nullptr) {
        *bytesOut = 0;
    }
    /* To the reader alone: others hearing it may have been sent some of those numbers. */
    if (destinationGuid == nullptr || memcmp(destinationGuid, &kEveryReader, sizeof(kEveryReader)) == 0) {
        return QEL_TRUE;
    }
    const REDASequenceNumber *start = &readerRW->unsentStart;
    if (REDASequenceNumber_compare(start, &readerRW->unsentEnd) >= 0 ||
        REDASequenceNumber_compare(start, &writerRW->firstSn) >= 0) {
        return QEL_TRUE;
    }
    /* What the writer still holds of the range, a repair answers as it answers any irrelevant number. */
    const REDASequenceNumber *end = REDASequenceNumber_compare(&readerRW->unsentEnd, &writerRW->firstSn) < 0
                                        ? &readerRW->unsentEnd
                                        : &writerRW->firstSn;
    QELBool begun = QEL_TRUE;
    return COMMENDSrWriterService_sendGapToRR(self, bytesOut, &begun, start, end, 0, nullptr, readerKey, writerRW,
                                              destinationGuid, readerRW, locatorCursor, now, worker);
}

QELBool COMMENDSrWriterService_sendGapToLocator(COMMENDSrWriterService *self, const uint32_t *writerKey,
                                                COMMENDSrLocalWriterRW *writerRW,
                                                const COMMENDSrWriterServiceLocatorKey *locatorKey,
                                                COMMENDSrWriterServiceLocatorRW *locatorRW, REDACursor *readerCursor,
                                                QELBool restart, const REDASequenceNumber *gapStart,
                                                const MIGGeneratorSample *gapEndSample, REDAWorker *worker)
{
    const REDASequenceNumber gapEnd = gapEndSample != nullptr
                                          ? gapEndSample->writerSn
                                          : REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(gapStart) + 1);
    const MIGRtpsBitmap set = gapSet(&gapEnd);
    MIGGenerator *generator = self->facade->generator;
    if (restart && !MIGGenerator_finishMessage(generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return QEL_FALSE;
    }
    if (!beginToLocator(self, writerRW, locatorKey, worker)) {
        return QEL_FALSE;
    }
    if (locatorRW->refcount < 0) {
        int32_t size = 0;
        if (!MIGGenerator_addGap(generator, &size, 0, &kEveryReader, *writerKey, gapStart, &set, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "GAP");
            MIGGenerator_finishMessage(generator, worker);
            return QEL_FALSE;
        }
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_GAP_sxxxxxdudu, "sendGapToLocator", *writerKey, 0u, 0u, 0u,
                0u, gapStart->high, gapStart->low, gapEnd.high, gapEnd.low);
        countGap(&writerRW->statisticsBlock.sentGap, &writerRW->statisticsBlock.sentGapBytes, size);
        countGap(&locatorRW->statisticsBlock.sentGap, &locatorRW->statisticsBlock.sentGapBytes, size);
        if (!COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator((uint32_t)size, locatorRW,
                                                                              COMMEND_SR_STATS_GAP, readerCursor)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "update remote reader statistics");
            MIGGenerator_finishMessage(generator, worker);
            return QEL_FALSE;
        }
    } else {
        int32_t served = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&locatorRW->remoteReaderList); node != nullptr;) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            COMMENDSrWriterWeakReferenceNode *entry = (COMMENDSrWriterWeakReferenceNode *)node;
            if (!REDACursor_gotoWeakReference(readerCursor, nullptr, &entry->reference)) {
                /* The reader went meanwhile: it leaves the list instead of failing the GAP. */
                REDAInlineList_removeNodeEA(node);
                REDAFastBufferPool_returnBuffer(self->weakReferencePool, node);
                node = next;
                continue;
            }
            const COMMENDSrWriterServiceRemoteReaderKey *key =
                (const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(readerCursor);
            COMMENDSrWriterServiceRemoteReaderRW *reader =
                key != nullptr
                    ? (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readerCursor, nullptr)
                    : nullptr;
            if (reader == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
                MIGGenerator_finishMessage(generator, worker);
                return QEL_FALSE;
            }
            ++served;
            const MIGRtpsGuid to = guidOf(key);
            MIGInterceptorHandleList_addRemoteEndpoint(&writerRW->interceptorHandleLists, &reader->interceptorHandles);
            int32_t size = 0;
            if (!MIGGenerator_addGap(generator, &size, 0, &to, *writerKey, gapStart, &set, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "GAP");
                REDACursor_finishReadWriteArea(readerCursor);
                MIGGenerator_finishMessage(generator, worker);
                return QEL_FALSE;
            }
            if (served % kGapsPerMessage == 0) {
                if (!MIGGenerator_finishMessage(generator, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage - filter GAP");
                    REDACursor_finishReadWriteArea(readerCursor);
                    return QEL_FALSE;
                }
                if (!beginToLocator(self, writerRW, locatorKey, worker)) {
                    REDACursor_finishReadWriteArea(readerCursor);
                    return QEL_FALSE;
                }
            }
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_GAP_sxxxxxdudu, "sendGapToLocator", *writerKey,
                    to.prefix.hostId, to.prefix.appId, to.prefix.instanceId, to.objectId, gapStart->high, gapStart->low,
                    gapEnd.high, gapEnd.low);
            countReaderGap(reader, size);
            countGap(&writerRW->statisticsBlock.sentGap, &writerRW->statisticsBlock.sentGapBytes, size);
            countGap(&locatorRW->statisticsBlock.sentGap, &locatorRW->statisticsBlock.sentGapBytes, size);
            REDACursor_finishReadWriteArea(readerCursor);
            node = next;
        }
    }
    if (!MIGGenerator_finishMessage(generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage - filter GAP");
        return QEL_FALSE;
    }
    if (restart && !beginToLocator(self, writerRW, locatorKey, worker)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_sendLazyGapIfNeeded(COMMENDSrWriterService *self, const uint32_t *writerKey,
                                                   COMMENDSrLocalWriterRW *writerRW,
                                                   const COMMENDSrWriterServiceLocatorKey *locatorKey,
                                                   COMMENDSrWriterServiceLocatorRW *locatorRW, REDACursor *readerCursor,
                                                   const MIGGeneratorSample *sample, QELBool restart,
                                                   REDAWorker *worker)
{
    const REDASequenceNumber next =
        REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&locatorRW->lastSnSent) + 1);
    if (REDASequenceNumber_compare(&sample->writerSn, &next) <= 0) {
        return QEL_TRUE;
    }
    if (!COMMENDSrWriterService_sendGapToLocator(self, writerKey, writerRW, locatorKey, locatorRW, readerCursor,
                                                 restart, &next, sample, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
