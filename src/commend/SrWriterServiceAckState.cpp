#include <stddef.h>
#include <string.h>

#include "commend/SrWriterServiceI.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

bool isKnown(const REDASequenceNumber *sn)
{
    return !(sn->high == -1 && sn->low == 0xFFFFFFFFu);
}

REDASequenceNumber next(const REDASequenceNumber *sn)
{
    return REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(sn) + 1);
}

const REDASequenceNumber &maxOf(const REDASequenceNumber &a, const REDASequenceNumber &b)
{
    return REDASequenceNumber_compare(&a, &b) >= 0 ? a : b;
}

bool isLater(const QELNtpTime *a, const QELNtpTime *b)
{
    return QELEvent_compareTime(a, b) > 0;
}

/* The reader's locators: its multicast ones when it has any, else its unicast ones. */
void locatorsOf(const COMMENDSrWriterServiceRemoteReaderRW *reader, const REDAWeakReference **records, int32_t *count)
{
    if (reader->multicastLocatorCount > 0) {
        *records = reader->multicastLocatorWR;
        *count = reader->multicastLocatorCount;
    } else {
        *records = reader->unicastLocatorWR;
        *count = reader->unicastLocatorCount;
    }
}

/* Claims one of the reader's locators: null with *skip when it cannot be found, null alone when it cannot be claimed. */
COMMENDSrWriterServiceLocatorRW *claim(REDACursor *cursor, const REDAWeakReference *record, bool *skip)
{
    *skip = false;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, record)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        *skip = true;
        return nullptr;
    }
    COMMENDSrWriterServiceLocatorRW *locator =
        (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (locator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
    }
    return locator;
}

COMMENDSrWriterServiceRemoteReaderRW *readerOfNode(REDAInlineListNode *node)
{
    return (COMMENDSrWriterServiceRemoteReaderRW *)((char *)node -
                                                    offsetof(COMMENDSrWriterServiceRemoteReaderRW, pendingAckNode));
}

bool isActive(const COMMENDSrWriterServiceRemoteReaderRW *reader)
{
    return (reader->flags & COMMEND_SR_READER_FLAG_ACTIVE) != 0;
}

bool positiveAcksDisabled(const COMMENDSrWriterServiceRemoteReaderRW *reader)
{
    const COMMENDSrWriterServiceRemoteReaderRO *ro = (const COMMENDSrWriterServiceRemoteReaderRO *)reader->roPtr;
    return ro != nullptr && ro->positiveAcksDisabled;
}

} // namespace

void COMMENDSrWriterServicePendingReaderIterator_init(COMMENDSrWriterServicePendingReaderIterator *self,
                                                      COMMENDSrLocalWriterRW *writerRW)
{
    self->unicastList = &writerRW->unicastPendingAckList;
    self->inFirstList = writerRW->multicastPendingAckList.size > 0 ? QEL_TRUE : QEL_FALSE;
    self->current = self->inFirstList ? REDAInlineList_getFirst(&writerRW->multicastPendingAckList)
                                      : REDAInlineList_getFirst(&writerRW->unicastPendingAckList);
}

COMMENDSrWriterServiceRemoteReaderRW *
COMMENDSrWriterServicePendingReaderIterator_next(COMMENDSrWriterServicePendingReaderIterator *self)
{
    if (self->current == nullptr) {
        return nullptr;
    }
    REDAInlineListNode *node = self->current;
    self->current = REDAInlineListNode_getNext(node);
    if (self->current == nullptr && self->inFirstList) {
        self->inFirstList = QEL_FALSE;
        self->current = REDAInlineList_getFirst(self->unicastList);
    }
    return readerOfNode(node);
}

QELBool COMMENDSrWriterService_updateLowestUnackSn(
    REDASequenceNumber *highestSnAnnouncedOut, REDASequenceNumber *highestVirtualSnAnnouncedOut, QELBool pushOnWrite,
    COMMENDSrLocalWriterRW *writerRW, REDACursor *locatorCursor, const COMMENDSrWriterServiceRemoteReaderRO *,
    COMMENDSrWriterServiceRemoteReaderRW *readerRW, const REDASequenceNumber *ackSn)
{
    const REDASequenceNumber pastLast = next(&writerRW->lastSn);
    readerRW->lowestUnackedSn = REDASequenceNumber_compare(ackSn, &writerRW->lastSn) <= 0 ? *ackSn : pastLast;
    const REDAWeakReference *records = nullptr;
    int32_t count = 0;
    locatorsOf(readerRW, &records, &count);
    bool allSentAcknowledged = count > 0;
    const REDASequenceNumber zero = {0, 0};
    const bool useLocators = pushOnWrite && count > 0;
    REDASequenceNumber announced = useLocators ? zero : writerRW->lastSn;
    REDASequenceNumber virtualAnnounced = useLocators ? zero : writerRW->lastVirtualSn;
    REDASequenceNumber sent = useLocators ? zero : writerRW->lastSn;
    for (int32_t i = 0; i < count; ++i) {
        bool skip = false;
        COMMENDSrWriterServiceLocatorRW *locator = claim(locatorCursor, &records[i], &skip);
        if (skip) {
            continue;
        }
        if (locator == nullptr) {
            return QEL_FALSE;
        }
        if (REDASequenceNumber_compare(ackSn, &locator->highestSnSent) <= 0) {
            allSentAcknowledged = false;
        }
        if (isLater(&locator->lastHeartbeatTime, &readerRW->lastHeartbeatTime)) {
            readerRW->lastHeartbeatTime = locator->lastHeartbeatTime;
        }
        if (isLater(&locator->lastVirtualHeartbeatTime, &readerRW->lastVirtualHeartbeatTime)) {
            readerRW->lastVirtualHeartbeatTime = locator->lastVirtualHeartbeatTime;
        }
        if (pushOnWrite) {
            announced = maxOf(announced, locator->lastSnSent);
            sent = maxOf(sent, locator->highestSnSent);
            virtualAnnounced = maxOf(virtualAnnounced, locator->lastVirtualSnSent);
        }
        REDACursor_finishReadWriteArea(locatorCursor);
    }
    if (pushOnWrite && allSentAcknowledged && REDASequenceNumber_compare(ackSn, &writerRW->lastSn) <= 0) {
        /* A range the reader has not yet acknowledged past grows; otherwise this one replaces it. */
        const bool open = REDASequenceNumber_compare(&readerRW->unsentStart, &readerRW->unsentEnd) < 0 &&
                          REDASequenceNumber_compare(ackSn, &readerRW->unsentEnd) <= 0;
        if (!open) {
            readerRW->unsentStart = *ackSn;
        }
        readerRW->unsentEnd = pastLast;
        readerRW->lowestUnackedSn = pastLast;
    }
    readerRW->statisticsBlock.lowestUnackedSn = readerRW->lowestUnackedSn;
    if (REDASequenceNumber_compare(&readerRW->lowestUnackedSn, &sent) > 0 &&
        readerRW->pendingAckNode.list == &writerRW->unicastPendingAckList && !readerRW->behindStart &&
        readerRW->pendingAckEligible) {
        REDAInlineList_removeNodeEA(&readerRW->pendingAckNode);
        readerRW->unansweredHeartbeatCount = 0;
    }
    if (highestSnAnnouncedOut != nullptr) {
        *highestSnAnnouncedOut = announced;
    }
    if (highestVirtualSnAnnouncedOut != nullptr) {
        *highestVirtualSnAnnouncedOut = virtualAnnounced;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_getHighestSnAnnounced(REDASequenceNumber *snOut, REDASequenceNumber *virtualSnOut,
                                                     QELBool pushOnWrite, const COMMENDSrLocalWriterRW *writerRW,
                                                     REDACursor *locatorCursor,
                                                     const COMMENDSrWriterServiceRemoteReaderRO *,
                                                     const COMMENDSrWriterServiceRemoteReaderRW *readerRW)
{
    REDASequenceNumber announced = {0, 0};
    REDASequenceNumber virtualAnnounced = {0, 0};
    if (!pushOnWrite) {
        announced = writerRW->lastSn;
        virtualAnnounced = writerRW->lastVirtualSn;
    } else {
        const REDAWeakReference *records = nullptr;
        int32_t count = 0;
        locatorsOf(readerRW, &records, &count);
        for (int32_t i = 0; i < count; ++i) {
            bool skip = false;
            COMMENDSrWriterServiceLocatorRW *locator = claim(locatorCursor, &records[i], &skip);
            if (skip) {
                continue;
            }
            if (locator == nullptr) {
                return QEL_FALSE;
            }
            announced = maxOf(announced, locator->lastSnSent);
            virtualAnnounced = maxOf(virtualAnnounced, locator->lastVirtualSnSent);
            REDACursor_finishReadWriteArea(locatorCursor);
        }
    }
    if (snOut != nullptr) {
        *snOut = announced;
    }
    if (virtualSnOut != nullptr) {
        *virtualSnOut = virtualAnnounced;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_updateLowestUnackedSnByAll(COMMENDSrLocalWriterRW *writerRW,
                                                          const COMMENDSrLocalWriterRO *writerRO,
                                                          QELBool passReaderVirtualGuid, REDAWorker *worker)
{
    const REDASequenceNumber first = writerRW->firstUnackedSn;
    int32_t behind = 0;
    int32_t at = 0;
    REDASequenceNumber minimum = next(&writerRW->lastSn);
    int32_t atMinimum = 0;
    bool haveJoiner = false;
    REDASequenceNumber joiner = {0, 0};
    bool haveTarget = false;
    REDASequenceNumber target = {0, 0};
    const COMMENDSrWriterServiceRemoteReaderRW *last = nullptr;
    COMMENDSrWriterServicePendingReaderIterator iterator;
    COMMENDSrWriterServicePendingReaderIterator_init(&iterator, writerRW);
    for (COMMENDSrWriterServiceRemoteReaderRW *reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator);
         reader != nullptr; reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator)) {
        last = reader;
        if (!isActive(reader) || positiveAcksDisabled(reader)) {
            continue;
        }
        const REDASequenceNumber *lowest = &reader->lowestUnackedSn;
        const int cmp = REDASequenceNumber_compare(lowest, &first);
        if (cmp < 0) {
            ++behind;
        } else if (cmp == 0) {
            ++at;
        } else if (behind == 0 && at == 0) {
            const int toMinimum = REDASequenceNumber_compare(lowest, &minimum);
            if (toMinimum < 0) {
                minimum = *lowest;
                atMinimum = 1;
                const COMMENDSrWriterServiceRemoteReaderKey *key =
                    (const COMMENDSrWriterServiceRemoteReaderKey *)reader->keyPtr;
                if (key != nullptr) {
                    memcpy(writerRW->statisticsBlock.firstUnackedReaderGuid, key->remoteGuid, sizeof(key->remoteGuid));
                }
            } else if (toMinimum == 0) {
                ++atMinimum;
            }
        }
        /*
         * A late joiner told to stop waiting by time but given no target (its
         * first ACKNACK fell behind its start) holds the first unacknowledged SN
         * at its own, as any reader does: nothing else would.
         */
        const bool holdsAtOwn = reader->lateJoinerWaitByTime || !isKnown(&reader->lateJoinerTargetSn);
        if (holdsAtOwn && (!haveJoiner || REDASequenceNumber_compare(lowest, &joiner) < 0)) {
            joiner = *lowest;
            haveJoiner = true;
        }
        if (isKnown(&reader->lateJoinerTargetSn) &&
            (!haveTarget || REDASequenceNumber_compare(&reader->lateJoinerTargetSn, &target) < 0)) {
            target = reader->lateJoinerTargetSn;
            haveTarget = true;
        }
    }
    writerRW->remoteReadersBehindCount = behind;
    writerRW->remoteReadersAtLowestCount = at;
    if (!haveJoiner || REDASequenceNumber_compare(&joiner, &first) <= 0 ||
        REDASequenceNumber_compare(&joiner, &minimum) <= 0) {
        if (at > 0 || behind > 0 || REDASequenceNumber_compare(&minimum, &first) <= 0) {
            return QEL_TRUE;
        }
        writerRW->firstUnackedSn = minimum;
        writerRW->remoteReadersAtLowestCount = atMinimum;
        writerRW->remoteReadersBehindCount = 0;
    } else {
        /* Late joiners that have not caught up hold the first unacknowledged SN down. */
        const REDASequenceNumber held =
            haveTarget && REDASequenceNumber_compare(&target, &joiner) < 0 ? target : joiner;
        writerRW->firstUnackedSn = held;
        behind = 0;
        at = 0;
        COMMENDSrWriterServicePendingReaderIterator_init(&iterator, writerRW);
        for (COMMENDSrWriterServiceRemoteReaderRW *reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator);
             reader != nullptr; reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator)) {
            if (!isActive(reader)) {
                continue;
            }
            const int cmp = REDASequenceNumber_compare(&reader->lowestUnackedSn, &held);
            behind += cmp < 0 ? 1 : 0;
            at += cmp == 0 ? 1 : 0;
        }
        writerRW->remoteReadersBehindCount = behind;
        writerRW->remoteReadersAtLowestCount = at;
    }
    COMMENDWriterSampleListener *listener = writerRW->sampleListener;
    if (listener != nullptr && listener->onFirstUnackedSnChange != nullptr) {
        const COMMENDSrWriterServiceRemoteReaderRO *lastRO =
            last != nullptr ? (const COMMENDSrWriterServiceRemoteReaderRO *)last->roPtr : nullptr;
        COMMENDWriterSampleListenerOnFirstUnackedSnChangeFcn change = listener->onFirstUnackedSnChange;
        change(listener, &writerRW->firstUnackedVirtualSn, &writerRO->base.presentationKey,
               lastRO != nullptr && passReaderVirtualGuid ? lastRO->virtualGuid : nullptr, 0, &writerRW->firstUnackedSn,
               worker);
    }
    writerRW->statisticsBlock.firstUnackedSn = writerRW->firstUnackedSn;
    return QEL_TRUE;
}
