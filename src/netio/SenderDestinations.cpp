#include <string.h>

#include "netio/ConfiguratorI.h"
#include "netio/SenderI.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_SENDER);

/* Adding and removing destinations: routes to plug-ins, shared and counted send resources. */

#define QEL_NETIO_SENDER_PAIRS_MAX 32

static const char *const QEL_NETIO_DESTINATION = QEL_NETIO_SENDER_DESTINATION_TABLE_NAME;
static const char *const QEL_NETIO_SEND_RESOURCE = QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME;

/* Both cursors started, destination table locked before the send-resource table. */
static bool QELNetioSender_startLocked(QELNetioSender *self, REDACursor **destinationOut, REDACursor **resourceOut,
                                       REDAWorker *worker)
{
    REDACursor *destination = REDACursorPerWorker_assertCursor(self->destinationCursor, worker);
    if (destination == nullptr || !REDACursor_startAndResetFlags(destination, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_DESTINATION);
        return false;
    }
    REDACursor *resource = REDACursorPerWorker_assertCursor(self->sendResourceCursor, worker);
    if (resource == nullptr || !REDACursor_startAndResetFlags(resource, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_SEND_RESOURCE);
        REDACursor_finish(destination);
        return false;
    }
    if (!REDACursor_lockTable(destination, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_DESTINATION);
    } else if (!REDACursor_lockTable(resource, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_SEND_RESOURCE);
    } else {
        *destinationOut = destination;
        *resourceOut = resource;
        return true;
    }
    REDACursor_finish(resource);
    REDACursor_finish(destination);
    return false;
}

/*
 * Finishes both cursors. When send-resource records were removed, their resources are destroyed now unless a send
 * on another thread found them before and is still inside the plug-in: those go at the first clean-up of the
 * table after that send has finished.
 */
static void QELNetioSender_finishLocked(REDACursor *destination, REDACursor *resource, bool resourceRemoved,
                                        REDAWorker *worker)
{
    REDATable *table = resource->table;
    REDACursor_finish(resource);
    REDACursor_finish(destination);
    /* Only an area can fail here, and the area code says so; the database's clean-up tries again. */
    if (resourceRemoved)
        (void)REDATable_cleanup(table, nullptr, worker);
}

/* Adds delta to the int read-write area of the cursor's current record; the new value, or INT32_MIN. */
static int32_t QELNetioSender_addToCount(REDACursor *cursor, int32_t delta, const char *tableName)
{
    int32_t *count = (int32_t *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (count == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, tableName);
        return INT32_MIN;
    }
    *count += delta;
    int32_t value = *count;
    REDACursor_finishReadWriteArea(cursor);
    return value;
}

/*
 * Gives back one use of a send resource: unshared while others use it, its record removed at 0 (*removedOut set).
 * The plug-in's resource goes with the record (QELNetioSender_onSendResourceFinalized), once no send that found
 * the record can still be inside the plug-in with it.
 */
static bool QELNetioSender_releaseResource(REDACursor *resource, const REDAWeakReference *resourceWR,
                                           const QELNetioLocatorInfo *info, bool *removedOut)
{
    if (!REDACursor_gotoWeakReference(resource, nullptr, resourceWR)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_SEND_RESOURCE);
        return false;
    }
    int32_t count = QELNetioSender_addToCount(resource, -1, QEL_NETIO_SEND_RESOURCE);
    if (count == INT32_MIN) return false;
    const QELNetioSenderSendResourceRO *ro = (const QELNetioSenderSendResourceRO *)REDACursor_getReadOnlyArea(resource);
    if (count <= 0) {
        if (!REDACursor_removeRecord(resource, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_RECORD_s, QEL_NETIO_SEND_RESOURCE);
            return false;
        }
        *removedOut = true;
        return true;
    }
    if (!ro->plugin->unshare_sendresource_srEA(ro->plugin, &ro->resource, info->locator.address,
                                               (int32_t)info->locator.port, info->transport_priority)) {
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_REF_COUNT_sd, QEL_NETIO_SEND_RESOURCE, count);
    return true;
}

static void QELNetioSender_fillPluginArray(HUVA_Transport_Plugin *plugin, const QELNetioAliasList *aliases,
                                           QELBool *excessOut, int32_t *pluginCountInOut,
                                           HUVA_Transport_Plugin **pluginArray, int32_t capacity)
{
    if (pluginArray == nullptr || pluginCountInOut == nullptr || capacity <= 0) return;
    if (*pluginCountInOut < capacity) {
        pluginArray[(*pluginCountInOut)++] = plugin;
        return;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_EXCESS_PLUGINS_sd, aliases->text, capacity);
    if (excessOut != nullptr) *excessOut = QEL_TRUE;
}

QELBool QELNetioSender_addDestination(QELNetioSender *self, QELBool *excessOut, int32_t *pluginCountInOut,
                                      HUVA_Transport_Plugin **pluginArray, int32_t pluginArrayCapacity,
                                      REDAWeakReference *destinationOut, QELNetioSenderDestinationGroup *group,
                                      const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker)
{
    static const REDAWeakReference nullReference = REDA_WEAK_REFERENCE_INITIALIZER;
    *destinationOut = nullReference;
    REDACursor *destination = nullptr;
    REDACursor *resource = nullptr;
    if (!QELNetioSender_startLocked(self, &destination, &resource, worker)) return QEL_FALSE;

    QELNetioLocatorResourceKey headKey;
    memset(&headKey, 0, sizeof(headKey));
    headKey.locatorInfo = *locatorInfo;
    headKey.resourceWR = nullReference;
    bool ok = true;
    bool headAsserted = false;
    bool existing = REDACursor_gotoKeyEqual(destination, nullptr, &headKey) != 0;
    REDAWeakReference pairs[QEL_NETIO_SENDER_PAIRS_MAX];
    int32_t pairCount = 0;
    bool fillOnly = existing;
    bool countRaised = false;
    bool resourceRemoved = false;
    if (existing) {
        countRaised = QELNetioSender_addToCount(destination, 1, QEL_NETIO_DESTINATION) != INT32_MIN;
        if (!countRaised) {
            ok = false;
        } else if (!REDACursor_getWeakReference(destination, nullptr, destinationOut)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_WR_s, QEL_NETIO_DESTINATION);
            ok = false;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_REUSED_s, QEL_NETIO_DESTINATION);
        }
    }
    bool walk = ok && (!existing || (pluginArray != nullptr && pluginCountInOut != nullptr && pluginArrayCapacity > 0));
    if (walk) {
        REDACursor *started[QEL_NETIO_CONFIGURATOR_MATCH_CURSOR_COUNT];
        int32_t startedCount = 0;
        REDACursor *routing = nullptr;
        REDACursor *plugins = nullptr;
        HUVA_Transport_Plugin *seen[QEL_NETIO_SENDER_PAIRS_MAX];
        int32_t seenCount = 0;
        if (!QELNetioConfigurator_startMatch(self->configurator, QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME,
                                             &routing, &plugins, started, &startedCount, worker)) {
            ok = false;
        }
        REDAWeakReference pluginHandle;
        while (ok && QELNetioConfigurator_gotoNextMatch(self->configurator, &pluginHandle, locatorInfo, routing, plugins,
                                                        worker)) {
            QELNetioAliasList aliases;
            HUVA_Transport_Plugin *plugin =
                QELNetioConfigurator_getTransportPlugin(self->configurator, &aliases, nullptr, &pluginHandle, plugins);
            if (plugin == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GET_s, "transport plugin");
                ok = false;
                break;
            }
            /* A plug-in reached by two routes serves the destination once. */
            bool duplicate = false;
            for (int32_t i = 0; i < seenCount; ++i) duplicate = duplicate || seen[i] == plugin;
            if (duplicate || seenCount >= QEL_NETIO_SENDER_PAIRS_MAX) continue;
            seen[seenCount++] = plugin;
            if (!fillOnly) {
                REDAWeakReference resourceWR = nullReference;
                bool haveResource = false;
                REDACursor_gotoTop(resource);
                while (REDACursor_gotoNext(resource)) {
                    const QELNetioSenderSendResourceRO *ro =
                        (const QELNetioSenderSendResourceRO *)REDACursor_getReadOnlyArea(resource);
                    if (ro->plugin == plugin &&
                        plugin->share_sendresource_srEA(plugin, &ro->resource, locatorInfo->locator.address,
                                                        (int32_t)locatorInfo->locator.port,
                                                        locatorInfo->transport_priority)) {
                        if (!REDACursor_getWeakReference(resource, nullptr, &resourceWR)) {
                            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_WR_s, QEL_NETIO_SEND_RESOURCE);
                            ok = false;
                        } else if (QELNetioSender_addToCount(resource, 1, QEL_NETIO_SEND_RESOURCE) == INT32_MIN) {
                            ok = false;
                        }
                        haveResource = true;
                        break;
                    }
                }
                if (!ok) break;
                if (!haveResource) {
                    QELNetioSenderSendResourceRO ro = {plugin, nullptr};
                    if (!plugin->create_sendresource_srEA(plugin, &ro.resource, locatorInfo->locator.address,
                                                          (int32_t)locatorInfo->locator.port,
                                                          locatorInfo->transport_priority)) {
                        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_CREATE_s, QEL_NETIO_SEND_RESOURCE);
                        if ((QELLogModuleMasks_getVerbosity(QELNetioLog_g_masks) & QEL_LOG_LEVEL_LOCAL) != 0 &&
                            (QELLogModuleMasks_getSubmodules(QELNetioLog_g_masks) & QEL_NETIO_SUBMODULE_MASK_SENDER) !=
                                0) {
                            QELNetioLocatorInfo_print(locatorInfo, "Send Resource", 0);
                        }
                        QELNetioSender_fillPluginArray(plugin, &aliases, excessOut, pluginCountInOut, pluginArray,
                                                       pluginArrayCapacity);
                        continue;
                    }
                    int32_t key = self->nextSendResourceKey;
                    int32_t one = 1;
                    if (!REDACursor_assertRecordWithReadWriteArea(resource, nullptr, nullptr, &resourceWR, &key, &ro,
                                                                  &one, self->exclusiveArea)) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ASSERT_s, QEL_NETIO_SEND_RESOURCE);
                        plugin->destroy_sendresource_srEA(plugin, &ro.resource);
                        ok = false;
                        break;
                    }
                    ++self->nextSendResourceKey;
                }
                if (!headAsserted) {
                    int32_t one = 1;
                    if (!REDACursor_assertRecordWithReadWriteArea(destination, nullptr, nullptr, destinationOut,
                                                                  &headKey, nullptr, &one, self->exclusiveArea)) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ASSERT_s, QEL_NETIO_DESTINATION);
                        QELNetioSender_releaseResource(resource, &resourceWR, locatorInfo, &resourceRemoved);
                        ok = false;
                        break;
                    }
                    headAsserted = true;
                }
                QELNetioLocatorResourceKey pairKey = headKey;
                pairKey.resourceWR = resourceWR;
                int32_t zero = 0;
                if (!REDACursor_assertRecordWithReadWriteArea(destination, nullptr, nullptr, nullptr, &pairKey, nullptr,
                                                              &zero, self->exclusiveArea)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ASSERT_s, QEL_NETIO_DESTINATION);
                    QELNetioSender_releaseResource(resource, &resourceWR, locatorInfo, &resourceRemoved);
                    ok = false;
                    break;
                }
                pairs[pairCount++] = resourceWR;
            }
            QELNetioSender_fillPluginArray(plugin, &aliases, excessOut, pluginCountInOut, pluginArray,
                                           pluginArrayCapacity);
        }
        while (startedCount > 0) REDACursor_finish(started[--startedCount]);
        if (ok && !existing && pairCount == 0) {
            ok = false;
            if (!QELNetioConfigurator_isShmemClassId(self->configurator, locatorInfo->locator.kind)) {
                char text[QEL_NETIO_LOCATOR_STRING_LENGTH_MAX];
                if (QELNetioLocator_toString(&locatorInfo->locator, &locatorInfo->aliasList, text, sizeof(text))) {
                    QEL_LOG(QEL_LOG_LEVEL_REMOTE, QEL_NETIO_LOG_NO_TRANSPORT_s, text);
                } else {
                    QEL_LOG(QEL_LOG_LEVEL_REMOTE, QEL_NETIO_LOG_NO_TRANSPORT);
                }
            }
        }
    }
    if (ok && group != nullptr) {
        QELNetioSenderGroupNode *found = nullptr;
        for (REDAInlineListNode *n = REDAInlineList_getFirst(&group->nodes); n != nullptr; n = REDAInlineListNode_getNext(n)) {
            QELNetioSenderGroupNode *node = (QELNetioSenderGroupNode *)n;
            if (node->destination.manager == destinationOut->manager && node->destination.slot == destinationOut->slot) {
                found = node;
                break;
            }
        }
        if (found != nullptr) {
            ++found->useCount;
        } else {
            QELNetioSenderGroupNode *node = (QELNetioSenderGroupNode *)REDAFastBufferPool_getBuffer(self->nodePool, -1);
            if (node == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MALLOC_lu, (unsigned long)sizeof(QELNetioSenderGroupNode));
                ok = false;
            } else {
                memset(node, 0, sizeof(*node));
                node->destination = *destinationOut;
                node->useCount = 1;
                REDAInlineList_addNodeToFrontEA(&group->nodes, &node->node);
            }
        }
    }
    if (!ok) {
        __atomic_add_fetch(&self->removals, 1, __ATOMIC_SEQ_CST);
        /* Undo everything this call made: its pairs with their resource uses, and the head it asserted. */
        for (int32_t i = 0; i < pairCount; ++i) {
            QELNetioLocatorResourceKey pairKey = headKey;
            pairKey.resourceWR = pairs[i];
            if (REDACursor_gotoKeyEqual(destination, nullptr, &pairKey)) {
                REDACursor_removeRecord(destination, nullptr, nullptr);
            }
            QELNetioSender_releaseResource(resource, &pairs[i], locatorInfo, &resourceRemoved);
        }
        if (headAsserted) {
            if (!REDACursor_gotoKeyEqual(destination, nullptr, &headKey)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_KEY_s, QEL_NETIO_DESTINATION);
            } else if (!REDACursor_removeRecord(destination, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_RECORD_s, QEL_NETIO_DESTINATION);
            }
        } else if (countRaised && REDACursor_gotoKeyEqual(destination, nullptr, &headKey)) {
            QELNetioSender_addToCount(destination, -1, QEL_NETIO_DESTINATION);
        }
        *destinationOut = nullReference;
    }
    QELNetioSender_finishLocked(destination, resource, resourceRemoved, worker);
    return ok ? QEL_TRUE : QEL_FALSE;
}

void QELNetioSender_removeDestination(QELNetioSender *self, QELNetioSenderDestinationGroup *group,
                                      const REDAWeakReference *destinationWR, REDAWorker *worker)
{
    if (self == nullptr || destinationWR == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return;
    }
    if (destinationWR->manager == nullptr || destinationWR->slot == REDA_WEAK_REFERENCE_SLOT_NONE) return;
    REDACursor *destination = nullptr;
    REDACursor *resource = nullptr;
    if (!QELNetioSender_startLocked(self, &destination, &resource, worker)) return;
    bool resourceRemoved = false;
    do {
        if (!REDACursor_gotoWeakReference(destination, nullptr, destinationWR)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_DESTINATION);
            break;
        }
        if (group != nullptr) {
            for (REDAInlineListNode *n = REDAInlineList_getFirst(&group->nodes); n != nullptr;
                 n = REDAInlineListNode_getNext(n)) {
                QELNetioSenderGroupNode *node = (QELNetioSenderGroupNode *)n;
                if (node->destination.manager == destinationWR->manager && node->destination.slot == destinationWR->slot) {
                    if (--node->useCount <= 0) {
                        REDAInlineList_removeNodeEA(&node->node);
                        REDAFastBufferPool_returnBuffer(self->nodePool, node);
                    }
                    break;
                }
            }
        }
        int32_t count = QELNetioSender_addToCount(destination, -1, QEL_NETIO_DESTINATION);
        if (count == INT32_MIN) break;
        if (count > 0) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_REF_COUNT_sd, QEL_NETIO_DESTINATION, count);
            break;
        }
        __atomic_add_fetch(&self->removals, 1, __ATOMIC_SEQ_CST);
        QELNetioLocatorResourceKey headKey = *(const QELNetioLocatorResourceKey *)REDACursor_getKey(destination);
        REDAWeakReference pairs[QEL_NETIO_SENDER_PAIRS_MAX];
        int32_t pairCount = 0;
        while (pairCount < QEL_NETIO_SENDER_PAIRS_MAX && REDACursor_gotoNext(destination)) {
            const QELNetioLocatorResourceKey *key = (const QELNetioLocatorResourceKey *)REDACursor_getKey(destination);
            if (key == nullptr || !QELNetioSender_sameDestination(&headKey, key)) break;
            pairs[pairCount++] = key->resourceWR;
        }
        bool ok = true;
        for (int32_t i = 0; ok && i < pairCount; ++i) {
            if (!QELNetioSender_releaseResource(resource, &pairs[i], &headKey.locatorInfo, &resourceRemoved)) {
                ok = false;
                break;
            }
            QELNetioLocatorResourceKey pairKey = headKey;
            pairKey.resourceWR = pairs[i];
            if (!REDACursor_gotoKeyEqual(destination, nullptr, &pairKey) ||
                !REDACursor_removeRecord(destination, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_RECORD_s, QEL_NETIO_DESTINATION);
                ok = false;
            }
        }
        if (!ok) break;
        if (!REDACursor_gotoWeakReference(destination, nullptr, destinationWR)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_DESTINATION);
        } else if (!REDACursor_removeRecord(destination, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_RECORD_s, QEL_NETIO_DESTINATION);
        }
    } while (false);
    QELNetioSender_finishLocked(destination, resource, resourceRemoved, worker);
}
