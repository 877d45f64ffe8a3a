#include <string.h>

#include "commend/AnonWriterService.h"
#include "commend/BeWriterService.h"
#include "commend/SrWriterService.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListedLocatorsI.h"
#include "pres/psservice/PsWriterSampleView.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

bool psCommendIsZeroSn(const REDASequenceNumber &sn)
{
    return sn.high == 0 && sn.low == 0;
}

/*
 * What the best-effort write reads and fills: the sequence number it completed, the sample's session and the
 * sample's per-sample word.
 */
struct PsCommendBeRecord {
    REDASequenceNumber sn;
    int32_t session;
    int32_t sampleWord;
};

} // namespace

const REDASequenceNumber *PRESPsWriter_getSecondSnI(const HUVA_WriterHistory_Sample *sample)
{
    /* A session sample's number in the whole history; a history that keeps none numbers both alike. */
    const REDASequenceNumber &history = sample->historySn;
    return history.high != 0 || history.low != 0 ? &history : &sample->sn;
}

QELBool PRESPsWriter_writeCommend(PRESPsWriter *writer, int32_t index, PRESPsService *service,
                                  REDASequenceNumber *firstUnackedSn, QELBool applyFilterResult,
                                  const QELNtpTime *remainingBlockingTime, const QELNtpTime *now, REDAWorker *worker)
{
    PRESPsWriterWriteState &write = writer->write;
    HUVA_WriterHistory_Sample *sample = write.samples[index];
    const int32_t session = write.sessionIndexes[index];
    /* The protocol writers keep no reference to a handed-over view past their write: it lives on this frame. */
    PRESPsWriterSampleView handedOver;
    PRESPsWriterSampleView *view = &handedOver;
    PRESPsWriterSampleView_fill(view, writer, sample);
    /* A directed write: the protocol writers read its list's locators as an array, for this hand-over. */
    PRESPsWriterListedLocators listed;
    if (write.destinationList != nullptr) {
        if (!listed.copy(write.destinationList, [](const REDAInlineListNode *node) {
                return &((const PRESPsWriterLocatorNode *)node)->locator;
            })) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "locator node");
            PRESPsWriterSampleView_finishHandOver(view);
            return QEL_FALSE;
        }
        view->destinationLocators = listed.array;
        view->destinationLocatorCount = listed.count;
        view->sample.flagWord |= COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS;
    }
    /*
     * The writer-side filter verdicts of the first 32 reader filters in each service's own form; readers above them
     * count as not evaluated and filter for themselves.
     */
    COMMENDBeWriterFilterResult beFilter;
    memset(&beFilter, 0, sizeof(beFilter));
    beFilter.rejectedMask = writer->filterStatus.rejected;
    beFilter.noVerdictMask = writer->filterStatus.unevaluated;
    COMMENDSrWriterServiceWriteReaderLists srFilter;
    memset(&srFilter, 0, sizeof(srFilter));
    srFilter.filteredBits = writer->filterStatus.rejected;
    const void *beFilterStatus = applyFilterResult ? &beFilter : nullptr;
    const void *srFilterStatus = applyFilterResult ? &srFilter : nullptr;
    QELBool ok = QEL_FALSE;
    (void)remainingBlockingTime;
    (void)now;

    if ((writer->head.protocolFlags & 0x2u) != 0) {
        COMMENDWriterService *anonw = service->anonw;
        REDASequenceNumber ignored = {0, 0};
        ok = anonw != nullptr && anonw->write(anonw, &ignored, &writer->enabled.anonw, &write.firstAvailableSns[0],
                                              &write.secondSns[0], &view->sample, 0, nullptr, nullptr, worker);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonw->write");
        }
        PRESPsWriterSampleView_finishHandOver(view);
        return ok;
    }

    const PRESPsWriterChannelEntry &entry = writer->enabled.channelEntries[session];
    PsCommendBeRecord record = {{0, 0}, session, sample->protocolFlag};
    COMMENDWriterService *bew = service->bew;
    const bool beSent =
        bew != nullptr && bew->write(bew, &record.sn, &entry.bew, &write.firstAvailableSns[index],
                                     &write.secondSns[index], &view->sample, 0, nullptr, beFilterStatus, worker);
    ok = beSent ? QEL_TRUE : QEL_FALSE;
    if (!beSent) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew->write");
        if (!writer->head.reliable) {
            PRESPsWriterSampleView_finishHandOver(view);
            return QEL_FALSE;
        }
        /*
         * The hand-over fails, but the sample is in the history and numbered, and the write that added it reports
         * success: the reliable protocol still takes it, or its readers would never get it. What the best-effort
         * send missed is what a lost datagram would have.
         */
    } else if (!psCommendIsZeroSn(record.sn) && writer->qos.publish_mode.flowController != nullptr &&
               !PRESPsWriter_completeBeAsynchPub(service, writer, sample, session, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew remove no reader sn");
        ok = QEL_FALSE;
    }
    if (!writer->head.reliable) {
        PRESPsWriterSampleView_finishHandOver(view);
        return ok;
    }
    if (record.sampleWord != 0) {
        sample->protocolFlag = record.sampleWord;
    }
    COMMENDWriterService *srw = service->srw;
    REDASequenceNumber firstUnacked = {0, 0};
    const QELBool reliableOk =
        srw != nullptr && srw->write(srw, &firstUnacked, &entry.srw, &write.firstAvailableSns[index],
                                     &write.secondSns[index], &view->sample, 0, nullptr, srFilterStatus, worker);
    if (!reliableOk) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw->write");
        ok = QEL_FALSE;
    } else if (firstUnackedSn != nullptr) {
        *firstUnackedSn = firstUnacked;
    }
    PRESPsWriterSampleView_finishHandOver(view);
    return ok;
}
