#include <stdio.h>

#include "commend/SrWriterServiceDestinationI.h"
#include "commend/SrWriterServiceI.h"
#include "netio/Configurator.h"
#include "netio/Sender.h"
#include "osapi/Heap.h"
#include "reda/Worker.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

/* Room for a locator as text. */
const int32_t kLocatorTextSize = 178;

bool isEmptyReference(const REDAWeakReference *reference)
{
    return REDAWeakReference_compare(reference, &kEmptyReference) == 0;
}

/* What one refresh shares between its steps. */
struct Refresh {
    COMMENDSrWriterService *self;
    REDAWorker *worker;
    const char *operation;
    const uint32_t *writerKey;
    const COMMENDSrLocalWriterRO *writerRO;
    COMMENDSrLocalWriterRW *writerRW;
    const uint32_t *guid;
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO;
    COMMENDSrWriterServiceRemoteReaderRW *readerRW;
    REDAWeakReference reader;
    bool unreachableLogged;
};

void printLocator(const Refresh *r, const QELNetioLocator *locator, bool added)
{
    char text[kLocatorTextSize];
    if (!QELNetioLocator_toString(locator, &r->writerRO->base.transportAliases, text, (int32_t)sizeof(text))) {
        snprintf(text, sizeof(text), "%s", "?");
    }
    const uint32_t *g = r->guid;
    if (added) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_LOCATOR_ADDED_ssxxxx, r->operation, text, g[0], g[1], g[2], g[3]);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_LOCATOR_DELETED_ssxxxx, r->operation, text, g[0], g[1], g[2], g[3]);
    }
}

int32_t findCandidate(const QELNetioLocator *candidates, int32_t count, const QELNetioLocator *locator)
{
    for (int32_t j = 0; j < count; ++j) {
        if (QELNetioLocator_compare(&candidates[j], locator) == 0) {
            return j;
        }
    }
    return -1;
}

/* A destination of the sender for the candidate; the plug-ins that reach it go into its plug-in info. */
bool addDestination(Refresh *r, REDAWeakReference *destinationOut, const QELNetioLocator *candidate,
                    COMMENDSrWriterServicePluginInfo *info, QELNetioSenderDestinationGroup *group)
{
    return COMMENDSrWriterService_addCandidateDestination(r->self, r->writerRO, r->writerRW, r->worker, destinationOut,
                                                          candidate, info, group);
}

bool reportUnreachable(Refresh *r, const QELNetioLocator *candidate, bool multicast)
{
    if (!r->unreachableLogged) {
        r->unreachableLogged = true;
        char guid[64];
        REDAOrderedDataType_quadIntText(r->guid, guid, sizeof(guid));
        QEL_LOG(QEL_LOG_LEVEL_ERROR,
                multicast ? COMMEND_LOG_NON_ADDRESSABLE_MULTICAST_LOCATOR_ss : COMMEND_LOG_NON_ADDRESSABLE_LOCATOR_ss,
                "remote reader", guid);
    }
    QELNetioLocatorInfo info;
    memset(&info, 0, sizeof(info));
    info.locator = *candidate;
    QELNetioLocatorInfo_print(&info, "can't reach", 0);
    COMMENDWriterSampleListener *listener = r->writerRW->sampleListener;
    if (listener != nullptr && listener->onDestinationUnreachable != nullptr &&
        !listener->onDestinationUnreachable(listener, &r->writerRO->base.presentationKey, r->guid, candidate,
                                            r->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onDestinationUnreachable");
        return false;
    }
    return true;
}

/*
 * A reader whose multicast reach appears or goes away moves between being
 * served by its unicast locator records and not: their usage and the
 * writer's count of unicast locators in use follow.
 */
bool rebalanceUnicastUsage(Refresh *r, REDACursor *locatorCursor, bool nowMulticast)
{
    COMMENDSrWriterServiceRemoteReaderRW *reader = r->readerRW;
    for (int32_t i = 0; i < reader->unicastLocatorCount && i < COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX; ++i) {
        if (isEmptyReference(&reader->unicastLocatorWR[i]) ||
            !REDACursor_gotoWeakReference(locatorCursor, nullptr, &reader->unicastLocatorWR[i])) {
            continue;
        }
        COMMENDSrWriterServiceLocatorRW *locator =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locatorCursor, nullptr);
        if (locator == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return false;
        }
        if (nowMulticast) {
            if (locator->usagecount > 0 && --locator->usagecount == 0) {
                --r->writerRW->unicastLocatorsInUse;
            }
        } else if (++locator->usagecount == 1) {
            ++r->writerRW->unicastLocatorsInUse;
        }
        REDACursor_finishReadWriteArea(locatorCursor);
    }
    return true;
}

bool start(Refresh *r, REDACursor *readerCursor)
{
    r->reader = kEmptyReference;
    if (!REDACursor_getWeakReference(readerCursor, nullptr, &r->reader)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_GET_WEAK_REFERENCE_s, "remote reader");
        return false;
    }
    return true;
}

} // namespace

QELBool COMMENDSrWriterService_updateRemoteReaderMulticastLocators(
    COMMENDSrWriterService *self, QELNetioLocator *reachableOut, int32_t *countOut, const QELNetioLocator *candidates,
    int32_t candidateCount, const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
    COMMENDSrWriterServiceRemoteReaderRW *readerRW, COMMENDSrWriterServicePluginInfo *pluginInfo,
    REDACursor *readerCursor, REDACursor *groupCursor, REDACursor *locatorCursor, REDACursor *writerReaderLocatorCursor,
    REDAExclusiveArea *writerEA, REDAWorker *worker)
{
    Refresh r = {self,
                 worker,
                 "updateRemoteReaderMulticastLocators",
                 writerKey,
                 writerRO,
                 writerRW,
                 (const uint32_t *)readerGuid,
                 readerRO,
                 readerRW,
                 kEmptyReference,
                 false};
    if (!start(&r, readerCursor)) {
        return QEL_FALSE;
    }
    if (candidateCount > COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX) {
        candidateCount = COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX;
    }
    const int32_t oldCount = readerRW->multicastLocatorCount;
    QELNetioLocator old[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    bool kept[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    memset(old, 0, sizeof(old));
    for (int32_t i = 0; i < oldCount; ++i) {
        kept[i] = QELNetioSender_getLocatorFromWR(self->facade->sender, &old[i], &readerRW->multicastDestinationWR[i],
                                                  worker) &&
                  findCandidate(candidates, candidateCount, &old[i]) >= 0;
        if (kept[i]) {
            continue;
        }
        printLocator(&r, &old[i], false);
        unlistReaderFromMulticastLocator(self, *writerKey, &readerRW->multicastDestinationWR[i], readerRO, readerRW,
                                         readerCursor, locatorCursor);
        if (!COMMENDSrWriterService_removeRemoteReaderMulticastLocator(self, &readerRW->multicastDestinationWR[i],
                                                                       writerKey, writerRO, writerRW, readerRO,
                                                                       readerRW, locatorCursor, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "removing locator associated to remote reader");
            return QEL_FALSE;
        }
        if (!COMMENDSrWriterService_removeWriterReaderLocator(
                writerKey, writerRO, &r.reader, &readerRW->multicastLocatorWR[i], writerReaderLocatorCursor)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove writer reader locator");
            return QEL_FALSE;
        }
    }
    REDAWeakReference destinations[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    REDAWeakReference locators[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    REDAWeakReference groups[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    uint16_t encapsulations[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    int32_t indexes[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    int32_t n = 0;
    for (int32_t j = 0; j < candidateCount; ++j) {
        const QELNetioLocator *candidate = &candidates[j];
        int32_t same = -1;
        for (int32_t i = 0; i < oldCount && same < 0; ++i) {
            same = kept[i] && QELNetioLocator_compare(&old[i], candidate) == 0 ? i : -1;
        }
        if (same >= 0) {
            destinations[n] = readerRW->multicastDestinationWR[same];
            locators[n] = readerRW->multicastLocatorWR[same];
            groups[n] = readerRW->groupWR[same];
            encapsulations[n] = readerRW->multicastDesignatedEncapsulation[same];
            indexes[n] = readerRW->multicastEncapsulationIndex[same];
            ++n;
            continue;
        }
        printLocator(&r, candidate, true);
        COMMENDSrWriterServicePluginInfo *info = pluginInfo != nullptr ? &pluginInfo[j] : nullptr;
        if (!addDestination(&r, &destinations[n], candidate, info, writerRO->base.destinationGroup)) {
            if (!reportUnreachable(&r, candidate, true)) {
                return QEL_FALSE;
            }
            continue;
        }
        COMMENDSrGroupKey groupKey;
        memset(&groupKey, 0, sizeof(groupKey));
        groupKey.writerObjectId = *writerKey;
        groupKey.maxMessageSize = -1;
        groupKey.destination = destinations[n];
        QELBool created = QEL_FALSE;
        if (!COMMENDSrWriterService_assertGroup(self, &groups[n], &created, &groupKey, writerRO, writerRW, groupCursor,
                                                writerEA, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "asserting GROUP");
            return QEL_FALSE;
        }
        if (!COMMENDSrWriterService_assertMulticastLocator(self, &locators[n], writerKey, writerRO, writerRW, readerRO,
                                                           readerRW, &destinations[n], locatorCursor, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "asserting multicast locator");
            return QEL_FALSE;
        }
        if (!COMMENDSrWriterService_addRemoteReaderToLocator(self, &r.reader, readerRO, readerRW, &locators[n],
                                                             locatorCursor)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "adding remote reader to multicast locator");
            return QEL_FALSE;
        }
        if (!COMMENDSrWriterService_assertReaderWriterMulticastLocator(
                writerKey, writerRO, info, candidate, &r.reader, &locators[n], writerReaderLocatorCursor, writerEA)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "asserting remote reader multicast locator");
            return QEL_FALSE;
        }
        if (!COMMENDSrWriterService_calculateDesignatedEncapsulationMulticast(
                &encapsulations[n], &indexes[n], writerKey, writerRO, writerRW, readerGuid, &locators[n], candidate,
                info, readerCursor, locatorCursor, writerReaderLocatorCursor, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s,
                    "!failed to calculate the designated encapsulation for remote reader");
            return QEL_FALSE;
        }
        if (reachableOut != nullptr) {
            reachableOut[n] = *candidate;
        }
        ++n;
    }
    const bool hadMulticast = oldCount > 0;
    for (int32_t i = 0; i < n; ++i) {
        readerRW->multicastDestinationWR[i] = destinations[i];
        readerRW->multicastLocatorWR[i] = locators[i];
        readerRW->groupWR[i] = groups[i];
        readerRW->multicastDesignatedEncapsulation[i] = encapsulations[i];
        readerRW->multicastEncapsulationIndex[i] = indexes[i];
    }
    for (int32_t i = n; i < COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX; ++i) {
        readerRW->multicastDestinationWR[i] = kEmptyReference;
        readerRW->multicastLocatorWR[i] = kEmptyReference;
        readerRW->groupWR[i] = kEmptyReference;
    }
    readerRW->multicastLocatorCount = n;
    readerRW->groupCount = n;
    if (countOut != nullptr) {
        *countOut = n;
    }
    if (hadMulticast != (n > 0) && !rebalanceUnicastUsage(&r, locatorCursor, n > 0)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_updateRemoteReaderUnicastLocators(
    COMMENDSrWriterService *self, QELNetioLocator *reachableOut, int32_t *countOut, const QELNetioLocator *candidates,
    int32_t candidateCount, const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
    COMMENDSrWriterServiceRemoteReaderRW *readerRW, COMMENDSrWriterServicePluginInfo *pluginInfo,
    REDACursor *readerCursor, REDACursor *locatorCursor, REDACursor *writerReaderLocatorCursor,
    REDAExclusiveArea *writerEA, void *, REDAWorker *worker)
{
    Refresh r = {self,
                 worker,
                 "updateRemoteReaderUnicastLocators",
                 writerKey,
                 writerRO,
                 writerRW,
                 (const uint32_t *)readerGuid,
                 readerRO,
                 readerRW,
                 kEmptyReference,
                 false};
    REDAWeakReference *workerDestinations =
        (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    if (workerDestinations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return QEL_FALSE;
    }
    if (!start(&r, readerCursor)) {
        return QEL_FALSE;
    }
    if (candidateCount > COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX) {
        candidateCount = COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX;
    }
    const bool readerHasMulticast = readerRW->multicastLocatorCount > 0;
    const int32_t oldCount = readerRW->unicastLocatorCount;
    QELNetioLocator old[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    bool kept[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    memset(old, 0, sizeof(old));
    for (int32_t i = 0; i < oldCount; ++i) {
        const REDAWeakReference *destination = &readerRW->unicastDestinationWR[i];
        kept[i] = QELNetioSender_getLocatorFromWR(self->facade->sender, &old[i], destination, worker) &&
                  !readerHasMulticast && findCandidate(candidates, candidateCount, &old[i]) >= 0;
        if (kept[i]) {
            continue;
        }
        printLocator(&r, &old[i], false);
        COMMENDSrWriterServiceLocatorKey key;
        memset(&key, 0, sizeof(key));
        key.writerObjectId = *writerKey;
        key.destination = *destination;
        key.multicast = 0;
        /*
         * An entry without a share of a record (the reader was served through its group) has none to give back,
         * though another reader may hold a record of the destination.
         */
        if (isEmptyReference(&readerRW->unicastLocatorWR[i]) ||
            !REDACursor_gotoKeyEqual(locatorCursor, nullptr, &key)) {
            /* No record holds the destination for this reader: its sender reference goes with the entry. */
            self->facade->removeDestination(
                self->facade, COMMENDSrWriterService_getUnicastDestinationGroup(writerRO, readerRW, destination),
                destination, worker);
            continue;
        }
        /*
         * Releasing the record clears the reader's filter index, yet the reader stays matched with the filter this
         * refresh gave it. The records it keeps, and those it joins below, count it by that index and must find the
         * same index when it leaves them: a cleared one would have them count a filtering reader for good.
         */
        const int32_t filterIndex = readerRW->filterIndex;
        if (!COMMENDSrWriterService_removeRemoteReaderLocator(self, destination, writerKey, writerRO, writerRW,
                                                              readerRO, readerRW, readerCursor, locatorCursor,
                                                              worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "removing locator associated to remote reader");
            return QEL_FALSE;
        }
        readerRW->filterIndex = filterIndex;
        if (!COMMENDSrWriterService_removeWriterReaderLocator(
                writerKey, writerRO, &r.reader, &readerRW->unicastLocatorWR[i], writerReaderLocatorCursor)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove writer reader locator");
            return QEL_FALSE;
        }
    }
    QELNetioSenderDestinationGroup *group = readerRW->groupCount < 1 ? writerRO->base.destinationGroup : nullptr;
    REDAWeakReference destinations[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    uint8_t inGroup[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    REDAWeakReference locators[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    uint16_t encapsulations[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    int32_t indexes[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    int32_t reachedCandidate[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    int32_t n = 0;
    for (int32_t j = 0; j < candidateCount; ++j) {
        const QELNetioLocator *candidate = &candidates[j];
        int32_t same = -1;
        for (int32_t i = 0; i < oldCount && same < 0; ++i) {
            same = kept[i] && QELNetioLocator_compare(&old[i], candidate) == 0 ? i : -1;
        }
        bool keep = false;
        if (same >= 0) {
            COMMENDSrWriterServiceLocatorKey key;
            memset(&key, 0, sizeof(key));
            key.writerObjectId = *writerKey;
            key.destination = readerRW->unicastDestinationWR[same];
            /*
             * An entry kept without a share of the record while the reader had a group takes its share again
             * below: the record another reader holds alive would not count, list or outlive this one.
             */
            const bool needsRecord = !readerHasMulticast || writerRO->asynchronousPublisher;
            keep = (!needsRecord || !isEmptyReference(&readerRW->unicastLocatorWR[same])) &&
                   REDACursor_gotoKeyEqual(locatorCursor, nullptr, &key) != 0;
            if (!keep) {
                /* The entry is made again below: its old sender reference is not carried over. */
                self->facade->removeDestination(self->facade,
                                                COMMENDSrWriterService_getUnicastDestinationGroup(
                                                    writerRO, readerRW, &readerRW->unicastDestinationWR[same]),
                                                &readerRW->unicastDestinationWR[same], worker);
            }
        }
        if (keep) {
            destinations[n] = readerRW->unicastDestinationWR[same];
            inGroup[n] = readerRW->unicastDestinationInGroup[same];
            locators[n] = readerRW->unicastLocatorWR[same];
            encapsulations[n] = readerRW->unicastDesignatedEncapsulation[same];
            indexes[n] = readerRW->unicastEncapsulationIndex[same];
        } else {
            printLocator(&r, candidate, true);
            COMMENDSrWriterServicePluginInfo *info = pluginInfo != nullptr ? &pluginInfo[j] : nullptr;
            if (!addDestination(&r, &destinations[n], candidate, info, group)) {
                if (QELNetioConfigurator_isShmemClassId(self->facade->configurator, candidate->kind)) {
                    continue;
                }
                if (!reportUnreachable(&r, candidate, false)) {
                    return QEL_FALSE;
                }
                continue;
            }
            inGroup[n] = group != nullptr ? 1 : 0;
            locators[n] = kEmptyReference;
            encapsulations[n] = COMMEND_SR_NO_ENCAPSULATION;
            indexes[n] = 0;
            if (!readerHasMulticast || writerRO->asynchronousPublisher) {
                if (!COMMENDSrWriterService_assertUnicastLocator(self, &locators[n], writerKey, writerRO, writerRW,
                                                                 readerRO, readerRW, &destinations[n], locatorCursor,
                                                                 worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, "!asserting locator associated to remote reader");
                    return QEL_FALSE;
                }
                if (!COMMENDSrWriterService_addRemoteReaderToLocator(self, &r.reader, readerRO, readerRW, &locators[n],
                                                                     locatorCursor)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, "!failed to associate remote reader to locator");
                    return QEL_FALSE;
                }
                if (!COMMENDSrWriterService_calculateDesignatedEncapsulationUnicast(
                        &encapsulations[n], &indexes[n], writerKey, writerRO, writerRW, readerGuid, &locators[n],
                        candidate, info, readerCursor, locatorCursor, writerReaderLocatorCursor, writerEA, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s,
                            "!failed to calculate the designated encapsulation for remote reader");
                    return QEL_FALSE;
                }
            }
        }
        if (n < self->destinationsPerWorker) {
            workerDestinations[n] = destinations[n];
        }
        reachedCandidate[n] = j;
        if (reachableOut != nullptr) {
            reachableOut[n] = *candidate;
        }
        ++n;
    }
    if (!writerRO->asynchronousPublisher) {
        for (int32_t k = 0; k < n; ++k) {
            const QELNetioLocator *candidate = &candidates[reachedCandidate[k]];
            if (candidate->encapsulationCount > 0) {
                encapsulations[k] = candidate->encapsulations[0];
            }
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        readerRW->unicastDestinationWR[k] = destinations[k];
        readerRW->unicastDestinationInGroup[k] = inGroup[k];
        readerRW->unicastLocatorWR[k] = locators[k];
        readerRW->unicastDesignatedEncapsulation[k] = encapsulations[k];
        readerRW->unicastEncapsulationIndex[k] = indexes[k];
    }
    for (int32_t k = n; k < COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX; ++k) {
        readerRW->unicastDestinationWR[k] = kEmptyReference;
        readerRW->unicastDestinationInGroup[k] = 0;
        readerRW->unicastLocatorWR[k] = kEmptyReference;
    }
    readerRW->unicastLocatorCount = n;
    if (countOut != nullptr) {
        *countOut = n;
    }
    return QEL_TRUE;
}
