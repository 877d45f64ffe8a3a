#include <string.h>

#include "commend/SrWriterServiceReadersI.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

/* Steps 1 to 3 for one reader whose area the caller holds. */
void listReader(COMMENDSrLocalWriterRW *writerRW, const COMMENDSrWriterServiceLocatorRW *locatorRW,
                const REDASequenceNumber *sn, COMMENDSrWriterServiceRemoteReaderRW *readerRW)
{
    if (readerRW->pendingAckNode.list == &writerRW->unicastPendingAckList) {
        return;
    }
    /*
     * A reader on the multicast list stays there, counted where it stands since it joined it; counting it again at
     * every sample its unicast locator carries (an asynchronous writer's, or a reader list's) would keep the writer
     * from ever seeing no reader at or behind its first unacknowledged SN, which then stops following the ACKs.
     */
    const bool joins = readerRW->pendingAckNode.list == nullptr;
    if (joins) {
        REDAInlineList_addNodeToBackEA(&writerRW->unicastPendingAckList, &readerRW->pendingAckNode);
    }
    if (sn != nullptr && locatorRW != nullptr && REDASequenceNumber_compare(&readerRW->lowestUnackedSn, sn) > 0) {
        readerRW->lowestUnackedSn = locatorRW->lastSnSent;
    }
    if (joins && (readerRW->flags & COMMEND_SR_READER_FLAG_ACTIVE) != 0) {
        countReaderAt(writerRW, REDASequenceNumber_compare(&readerRW->lowestUnackedSn, &writerRW->firstUnackedSn));
    }
}

} // namespace

QELBool COMMENDSrWriterService_resetHighestSnAnnounced(const COMMENDSrLocalWriterRW *writerRW,
                                                       REDACursor *locatorCursor,
                                                       const COMMENDSrWriterServiceRemoteReaderRO *,
                                                       const COMMENDSrWriterServiceRemoteReaderRW *readerRW)
{
    const bool multicast = readerRW->multicastLocatorCount > 0;
    const int32_t count = multicast ? readerRW->multicastLocatorCount : readerRW->unicastLocatorCount;
    const REDAWeakReference *records = multicast ? readerRW->multicastLocatorWR : readerRW->unicastLocatorWR;
    for (int32_t i = 0; i < count; ++i) {
        if (!REDACursor_gotoWeakReference(locatorCursor, nullptr, &records[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            continue;
        }
        COMMENDSrWriterServiceLocatorRW *locator =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locatorCursor, nullptr);
        if (locator == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return QEL_FALSE;
        }
        locator->lastSnSent = writerRW->lastSn;
        locator->lastVirtualSnSent = writerRW->lastVirtualSn;
        locator->highestSnSent = writerRW->lastSn;
        REDACursor_finishReadWriteArea(locatorCursor);
    }
    return QEL_TRUE;
}

QELBool COMMENDWriterService_addRRToUnicastPendingAckList(COMMENDSrLocalWriterRW *writerRW,
                                                          const COMMENDSrWriterServiceLocatorRW *locatorRW,
                                                          const REDASequenceNumber *sn, REDACursor *readerCursor,
                                                          COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                          uint32_t notPiggybackDue, uint32_t)
{
    if (readerRW != nullptr) {
        listReader(writerRW, locatorRW, sn, readerRW);
        return QEL_TRUE;
    }
    if (locatorRW == nullptr) {
        return QEL_TRUE;
    }
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&locatorRW->remoteReaderList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const COMMENDSrWriterWeakReferenceNode *entry = (const COMMENDSrWriterWeakReferenceNode *)node;
        if (!REDACursor_gotoWeakReference(readerCursor, nullptr, &entry->reference)) {
            continue; /* the reader went meanwhile */
        }
        COMMENDSrWriterServiceRemoteReaderRW *reader =
            (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readerCursor, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            return QEL_FALSE;
        }
        listReader(writerRW, locatorRW, sn, reader);
        reader->pendingAckMark = notPiggybackDue;
        reader->pendingAckSn = locatorRW->highestSnSent;
        REDACursor_finishReadWriteArea(readerCursor);
    }
    return QEL_TRUE;
}
