#include <string.h>

#include "netio/ConfiguratorI.h"
#include "netio/ReceiverI.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_RECEIVER);

/* Entry ports: routed to plug-ins whose receive resources they share and count. */

#define QEL_NETIO_RECEIVER_PAIRS_MAX 32

static const char *const QEL_NETIO_ENTRYPORT = QEL_NETIO_RECEIVER_ENTRYPORT_TABLE_NAME;
static const char *const QEL_NETIO_RESOURCE = QEL_NETIO_RECEIVER_RECEIVE_RESOURCE_TABLE_NAME;

bool QELNetioReceiver_sameEntryport(const QELNetioLocatorResourceKey *head, const QELNetioLocatorResourceKey *key)
{
    return QELNetioLocator_compare(&head->locatorInfo.locator, &key->locatorInfo.locator) == 0 &&
           head->locatorInfo.transport_priority == key->locatorInfo.transport_priority &&
           QELNetioAliasList_compare(&head->locatorInfo.aliasList, &key->locatorInfo.aliasList) == 0;
}

void QELNetioReceiver_destroyCurrentResource(REDACursor *resource)
{
    QELNetioReceiverResourceRO copy = *(const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(resource);
    if (!REDACursor_removeRecord(resource, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_RECORD_s, QEL_NETIO_RESOURCE);
        return;
    }
    copy.plugin->destroy_recvresource_rrEA(copy.plugin, &copy.resourceStorage);
}

int32_t QELNetioReceiver_releaseResource(QELNetioReceiver *self, REDACursor *resource,
                                         const REDAWeakReference *resourceWR, const QELNetioLocatorInfo *info,
                                         REDAWorker *worker)
{
    int32_t reason = QEL_NETIO_RECEIVER_RESULT_OK;
    if (!REDACursor_gotoWeakReference(resource, &reason, resourceWR)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_RESOURCE);
        return reason != QEL_NETIO_RECEIVER_RESULT_OK ? reason : QEL_NETIO_RECEIVER_RESULT_STALE;
    }
    QELNetioReceiverResourceRW *rw = (QELNetioReceiverResourceRW *)REDACursor_modifyReadWriteArea(resource, &reason);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_RESOURCE);
        return reason != QEL_NETIO_RECEIVER_RESULT_OK ? reason : QEL_NETIO_RECEIVER_RESULT_HELD;
    }
    int32_t count = --rw->refCount;
    bool served = rw->worker != nullptr;
    bool lent = rw->lent.buffer.pointer != nullptr;
    REDACursor_finishReadWriteArea(resource);
    const QELNetioReceiverResourceRO *ro = (const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(resource);
    if (count <= 0) {
        if ((self->property.resourceSelectionPolicy & QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED) == 0 &&
            !ro->plugin->unblock_receive_rrEA(ro->plugin, &ro->resourceStorage, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_FAILURE_s, "unblock_receive_rrEA");
            return QEL_NETIO_RECEIVER_RESULT_PRECONDITION;
        }
        if (!served && !lent) QELNetioReceiver_destroyCurrentResource(resource);
        return QEL_NETIO_RECEIVER_RESULT_OK;
    }
    bool multicast = QELNetioLocator_isMulticast(&info->locator) != 0;
    if (!ro->plugin->unshare_recvresource_rrEA(ro->plugin, &ro->resourceStorage, (int32_t)info->locator.port,
                                               multicast ? info->locator.address : nullptr, 0)) {
        return QEL_NETIO_RECEIVER_RESULT_OK;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_REF_COUNT_sd, QEL_NETIO_RESOURCE, count);
    return QEL_NETIO_RECEIVER_RESULT_OK;
}

static bool QELNetioReceiver_startBoth(QELNetioReceiver *self, REDACursor **entryportOut, REDACursor **resourceOut,
                                       REDAWorker *worker)
{
    REDACursor *entryport = REDACursorPerWorker_assertCursor(self->entryportCursor, worker);
    if (entryport == nullptr || !REDACursor_startAndResetFlags(entryport, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_ENTRYPORT);
        return false;
    }
    REDACursor *resource = REDACursorPerWorker_assertCursor(self->resourceCursor, worker);
    if (resource == nullptr || !REDACursor_startAndResetFlags(resource, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_RESOURCE);
        REDACursor_finish(entryport);
        return false;
    }
    *entryportOut = entryport;
    *resourceOut = resource;
    return true;
}

QELBool QELNetioReceiver_addEntryport(QELNetioReceiver *self, REDAWeakReference *entryportOut,
                                      const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker)
{
    static const REDAWeakReference nullReference = REDA_WEAK_REFERENCE_INITIALIZER;
    *entryportOut = nullReference;
    REDACursor *entryport = nullptr;
    REDACursor *resource = nullptr;
    if (!QELNetioReceiver_startBoth(self, &entryport, &resource, worker)) return QEL_FALSE;
    bool ok = true;
    QELNetioLocatorResourceKey headKey;
    memset(&headKey, 0, sizeof(headKey));
    headKey.locatorInfo = *locatorInfo;
    headKey.resourceWR = nullReference;
    REDAWeakReference pairs[QEL_NETIO_RECEIVER_PAIRS_MAX];
    int32_t pairCount = 0;
    do {
        if (!REDACursor_lockTable(entryport, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_ENTRYPORT);
            ok = false;
            break;
        }
        if (REDACursor_gotoKeyEqual(entryport, nullptr, &headKey)) {
            int32_t *count = (int32_t *)REDACursor_modifyReadWriteArea(entryport, nullptr);
            if (count == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_ENTRYPORT);
                ok = false;
                break;
            }
            ++*count;
            REDACursor_finishReadWriteArea(entryport);
            if (!REDACursor_getWeakReference(entryport, nullptr, entryportOut)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_WR_s, QEL_NETIO_ENTRYPORT);
                ok = false;
                break;
            }
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_REUSED_s, QEL_NETIO_ENTRYPORT);
            break;
        }
        if (!REDACursor_lockTable(resource, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_RESOURCE);
            ok = false;
            break;
        }
        const uint8_t *multicast =
            QELNetioLocator_isMulticast(&locatorInfo->locator) ? locatorInfo->locator.address : nullptr;
        REDACursor *started[QEL_NETIO_CONFIGURATOR_MATCH_CURSOR_COUNT];
        int32_t startedCount = 0;
        REDACursor *routing = nullptr;
        REDACursor *plugins = nullptr;
        HUVA_Transport_Plugin *seen[QEL_NETIO_RECEIVER_PAIRS_MAX];
        int32_t seenCount = 0;
        if (!QELNetioConfigurator_startMatch(self->configurator, QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME,
                                             &routing, &plugins, started, &startedCount, worker)) {
            ok = false;
        }
        REDAWeakReference pluginHandle;
        while (ok && QELNetioConfigurator_gotoNextMatch(self->configurator, &pluginHandle, locatorInfo, routing, plugins,
                                                        worker)) {
            HUVA_Transport_Plugin *plugin =
                QELNetioConfigurator_getTransportPlugin(self->configurator, nullptr, nullptr, &pluginHandle, plugins);
            if (plugin == nullptr) {
                ok = false;
                break;
            }
            bool duplicate = false;
            for (int32_t i = 0; i < seenCount; ++i) duplicate = duplicate || seen[i] == plugin;
            if (duplicate || seenCount >= QEL_NETIO_RECEIVER_PAIRS_MAX) continue;
            seen[seenCount++] = plugin;
            REDAWeakReference resourceWR = nullReference;
            bool haveResource = false;
            REDACursor_gotoTop(resource);
            while (REDACursor_gotoNext(resource)) {
                const QELNetioReceiverResourceRO *ro = (const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(resource);
                if (ro->plugin != plugin ||
                    !plugin->share_recvresource_rrEA(plugin, &ro->resourceStorage, (int32_t)locatorInfo->locator.port,
                                                     multicast, locatorInfo->transport_priority)) {
                    continue;
                }
                haveResource = true;
                QELNetioReceiverResourceRW *rw =
                    (QELNetioReceiverResourceRW *)REDACursor_modifyReadWriteArea(resource, nullptr);
                if (!REDACursor_getWeakReference(resource, nullptr, &resourceWR)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_WR_s, QEL_NETIO_RESOURCE);
                    ok = false;
                } else if (rw == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_RESOURCE);
                    ok = false;
                } else {
                    ++rw->refCount;
                }
                if (rw != nullptr) REDACursor_finishReadWriteArea(resource);
                break;
            }
            if (!ok) break;
            if (!haveResource) {
                QELNetioReceiverResourceRO ro = {plugin, nullptr};
                int32_t port = (int32_t)locatorInfo->locator.port;
                if (!plugin->create_recvresource_rrEA(plugin, &ro.resourceStorage, &port, multicast,
                                                      locatorInfo->transport_priority)) {
                    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_CREATE_s, QEL_NETIO_RESOURCE);
                    if ((QELLogModuleMasks_getVerbosity(QELNetioLog_g_masks) & QEL_LOG_LEVEL_LOCAL) != 0 &&
                        (QELLogModuleMasks_getSubmodules(QELNetioLog_g_masks) & QEL_NETIO_SUBMODULE_MASK_RECEIVER) !=
                            0) {
                        QELNetioLocatorInfo_print(locatorInfo, "Recv Resource", 0);
                    }
                    ok = false;
                    break;
                }
                QELNetioReceiverResourceRW rw;
                memset(&rw, 0, sizeof(rw));
                rw.refCount = 1;
                int32_t key = self->nextReceiveResourceKey;
                if (!REDACursor_assertRecordWithReadWriteArea(resource, nullptr, nullptr, &resourceWR, &key, &ro, &rw,
                                                              self->exclusiveArea)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ASSERT_s, QEL_NETIO_RESOURCE);
                    plugin->destroy_recvresource_rrEA(plugin, &ro.resourceStorage);
                    ok = false;
                    break;
                }
                ++self->nextReceiveResourceKey;
            }
            QELNetioLocatorResourceKey pairKey = headKey;
            pairKey.resourceWR = resourceWR;
            int32_t zero = 0;
            if (!REDACursor_assertRecordWithReadWriteArea(entryport, nullptr, nullptr, nullptr, &pairKey, nullptr, &zero,
                                                          self->exclusiveArea)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ASSERT_s, QEL_NETIO_ENTRYPORT);
                QELNetioReceiver_releaseResource(self, resource, &resourceWR, locatorInfo, worker);
                ok = false;
                break;
            }
            pairs[pairCount++] = resourceWR;
        }
        while (startedCount > 0) REDACursor_finish(started[--startedCount]);
        if (!ok) break;
        int32_t one = 1;
        if (!REDACursor_assertRecordWithReadWriteArea(entryport, nullptr, nullptr, entryportOut, &headKey, nullptr, &one,
                                                      self->exclusiveArea)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ASSERT_s, QEL_NETIO_ENTRYPORT);
            ok = false;
        }
    } while (false);
    if (!ok) {
        for (int32_t i = 0; i < pairCount; ++i) {
            QELNetioLocatorResourceKey pairKey = headKey;
            pairKey.resourceWR = pairs[i];
            if (REDACursor_gotoKeyEqual(entryport, nullptr, &pairKey)) REDACursor_removeRecord(entryport, nullptr, nullptr);
            QELNetioReceiver_releaseResource(self, resource, &pairs[i], locatorInfo, worker);
        }
        *entryportOut = nullReference;
    }
    REDACursor_finish(resource);
    REDACursor_finish(entryport);
    return ok ? QEL_TRUE : QEL_FALSE;
}

int32_t QELNetioReceiver_removeEntryport(QELNetioReceiver *self, const REDAWeakReference *entryportWR,
                                         REDAWorker *worker)
{
    if (self == nullptr || entryportWR == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return QEL_NETIO_RECEIVER_RESULT_PRECONDITION;
    }
    if (entryportWR->manager == nullptr || entryportWR->slot == REDA_WEAK_REFERENCE_SLOT_NONE) {
        return QEL_NETIO_RECEIVER_RESULT_OK;
    }
    REDACursor *entryport = nullptr;
    REDACursor *resource = nullptr;
    if (!QELNetioReceiver_startBoth(self, &entryport, &resource, worker)) return QEL_NETIO_RECEIVER_RESULT_PRECONDITION;
    int32_t result = QEL_NETIO_RECEIVER_RESULT_OK;
    do {
        int32_t reason = QEL_NETIO_RECEIVER_RESULT_OK;
        if (!REDACursor_lockTable(entryport, &reason)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_ENTRYPORT);
            result = reason;
            break;
        }
        if (!REDACursor_lockTable(resource, &reason)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_RESOURCE);
            result = reason;
            break;
        }
        if (!REDACursor_gotoWeakReference(entryport, &reason, entryportWR)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_ENTRYPORT);
            result = reason != QEL_NETIO_RECEIVER_RESULT_OK ? reason : QEL_NETIO_RECEIVER_RESULT_STALE;
            break;
        }
        int32_t *count = (int32_t *)REDACursor_modifyReadWriteArea(entryport, &reason);
        if (count == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_ENTRYPORT);
            result = reason != QEL_NETIO_RECEIVER_RESULT_OK ? reason : QEL_NETIO_RECEIVER_RESULT_HELD;
            break;
        }
        int32_t remaining = --*count;
        REDACursor_finishReadWriteArea(entryport);
        if (remaining > 0) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_REF_COUNT_sd, QEL_NETIO_ENTRYPORT, remaining);
            break;
        }
        QELNetioLocatorResourceKey headKey = *(const QELNetioLocatorResourceKey *)REDACursor_getKey(entryport);
        REDAWeakReference pairs[QEL_NETIO_RECEIVER_PAIRS_MAX];
        int32_t pairCount = 0;
        while (pairCount < QEL_NETIO_RECEIVER_PAIRS_MAX && REDACursor_gotoNext(entryport)) {
            const QELNetioLocatorResourceKey *key = (const QELNetioLocatorResourceKey *)REDACursor_getKey(entryport);
            if (key == nullptr || !QELNetioReceiver_sameEntryport(&headKey, key)) break;
            pairs[pairCount++] = key->resourceWR;
        }
        if (!REDACursor_gotoWeakReference(entryport, &reason, entryportWR) ||
            !REDACursor_removeRecord(entryport, &reason, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_RECORD_s, QEL_NETIO_ENTRYPORT);
            result = reason != QEL_NETIO_RECEIVER_RESULT_OK ? reason : QEL_NETIO_RECEIVER_RESULT_STALE;
            break;
        }
        /*
         * The head is gone: a pair left now could never be found again, nor its resource released. A release that
         * fails is reported, and the other plug-ins' pairs still go.
         */
        for (int32_t i = 0; i < pairCount; ++i) {
            QELNetioLocatorResourceKey pairKey = headKey;
            pairKey.resourceWR = pairs[i];
            if (!REDACursor_gotoKeyEqual(entryport, &reason, &pairKey) ||
                !REDACursor_removeRecord(entryport, &reason, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_RECORD_s, QEL_NETIO_ENTRYPORT);
                result = reason != QEL_NETIO_RECEIVER_RESULT_OK ? reason : QEL_NETIO_RECEIVER_RESULT_STALE;
                break;
            }
            const int32_t released =
                QELNetioReceiver_releaseResource(self, resource, &pairs[i], &headKey.locatorInfo, worker);
            if (result == QEL_NETIO_RECEIVER_RESULT_OK)
                result = released;
        }
    } while (false);
    REDACursor_finish(resource);
    REDACursor_finish(entryport);
    return result;
}
