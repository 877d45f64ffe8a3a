#include <string.h>

#include "netio/SenderI.h"
#include "reda/Worker.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_SENDER);

/*
 * Sending and the capability query: both walk every resource of every
 * destination through per-worker cursors, without locking the tables.
 * (Kept alone in this file: a test may stand in for these two.)
 */

/*
 * Calls visit(plug-in, resource, locator info) for every resource of every destination, then done() while the
 * cursors still stand; false on a lookup failure. *missedOut (when given) counts the destinations that are gone.
 */
template <typename Visit, typename Done>
static QELBool QELNetioSender_walkResources(QELNetioSender *self, QELNetioSenderDestinationGroup *group,
                                            const REDAWeakReference *destinations, int32_t destinationCount,
                                            REDAWorker *worker, bool *lookupFailedOut, Visit visit, Done done,
                                            int32_t *missedOut = nullptr)
{
    REDACursor *destinationCursor = REDACursorPerWorker_assertCursor(self->destinationCursor, worker);
    if (destinationCursor == nullptr || !REDACursor_startAndResetFlags(destinationCursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_SENDER_DESTINATION_TABLE_NAME);
        return QEL_FALSE;
    }
    REDACursor *resourceCursor = REDACursorPerWorker_assertCursor(self->sendResourceCursor, worker);
    if (resourceCursor == nullptr || !REDACursor_startAndResetFlags(resourceCursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME);
        REDACursor_finish(destinationCursor);
        return QEL_FALSE;
    }
    const REDAWeakReference *array = nullptr;
    QELNetioSenderGroupNode *node = nullptr;
    int32_t count = QELNetioSender_collectDestinations(group, destinations, destinationCount, &array, &node);
    for (int32_t i = 0; i < count; ++i) {
        const REDAWeakReference *destination = array != nullptr ? &array[i] : &node->destination;
        if (array == nullptr) node = (QELNetioSenderGroupNode *)REDAInlineListNode_getNext(&node->node);
        if (!REDACursor_gotoWeakReference(destinationCursor, nullptr, destination)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_SENDER_DESTINATION_TABLE_NAME);
            if (missedOut != nullptr)
                ++*missedOut;
            continue;
        }
        const QELNetioLocatorResourceKey *head = (const QELNetioLocatorResourceKey *)REDACursor_getKey(destinationCursor);
        QELNetioLocatorResourceKey headKey = *head;
        while (REDACursor_gotoNext(destinationCursor)) {
            const QELNetioLocatorResourceKey *key =
                (const QELNetioLocatorResourceKey *)REDACursor_getKey(destinationCursor);
            if (key == nullptr || !QELNetioSender_sameDestination(&headKey, key)) break;
            if (!REDACursor_gotoWeakReference(resourceCursor, nullptr, &key->resourceWR)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME);
                *lookupFailedOut = true;
                continue;
            }
            const QELNetioSenderSendResourceRO *ro =
                (const QELNetioSenderSendResourceRO *)REDACursor_getReadOnlyArea(resourceCursor);
            visit(ro, &headKey.locatorInfo);
        }
    }
    done();
    REDACursor_finish(resourceCursor);
    REDACursor_finish(destinationCursor);
    return QEL_TRUE;
}

/* The most destinations of one plug-in gathered for one call that sends them the message together. */
#define QEL_NETIO_SENDER_SEND_MANY_MAX 16

/* Destinations of one plug-in gathered during the walk, sent the message together when the plug-in can. */
struct QELNetioSenderSendMany {
    HUVA_Transport_Plugin *plugin;
    HUVA_Transport_SendManyFcn sendMany;
    int32_t count;
    HUVA_Transport_SendDestination destinations[QEL_NETIO_SENDER_SEND_MANY_MAX];
    QELNetioLocatorInfo infos[QEL_NETIO_SENDER_SEND_MANY_MAX];
};

static void QELNetioSender_reportFailedSend(const QELNetioLocatorInfo *info)
{
    if ((QELNetioLog_g_masks.verbosityMask & QEL_LOG_LEVEL_PERIODIC) != 0 &&
        (QELNetioLog_g_masks.submoduleMask & QEL_NETIO_SUBMODULE_MASK_SENDER) != 0) {
        QELNetioLocatorInfo_print(info, "send failed", 0);
    }
}

/* Sends the gathered destinations the message; a lone one through the plug-in's send, as always. Counts successes. */
static void QELNetioSender_flushSendMany(QELNetioSenderSendMany *many, const HUVA_Transport_Buffer *buffers,
                                         int32_t bufferCount, int32_t transportPriority, REDAWorker *worker,
                                         int32_t *sentInOut)
{
    if (many->count == 1) {
        HUVA_Transport_SendDestination *one = &many->destinations[0];
        one->sent = many->plugin->send(many->plugin, &one->resource, one->address, one->port, transportPriority,
                                       buffers, bufferCount, worker);
    } else if (many->count > 1) {
        many->sendMany(many->plugin, many->destinations, many->count, transportPriority, buffers, bufferCount, worker);
    }
    for (int32_t i = 0; i < many->count; ++i) {
        if (many->destinations[i].sent) {
            ++*sentInOut;
        } else {
            QELNetioSender_reportFailedSend(&many->infos[i]);
        }
    }
    many->count = 0;
}

QELBool QELNetioSender_send(QELNetioSender *self, QELNetioSenderDestinationGroup *group,
                            const REDAWeakReference *destinations, int32_t destinationCount,
                            const HUVA_Transport_Buffer *buffers, int32_t bufferCount, int32_t transportPriority,
                            REDAWorker *worker)
{
    bool lookupFailed = false;
    int32_t sent = 0;
    QELNetioSenderSendMany many;
    many.plugin = nullptr;
    many.sendMany = nullptr;
    many.count = 0;
    QELBool walked = QELNetioSender_walkResources(
        self, group, destinations, destinationCount, worker, &lookupFailed,
        [&](const QELNetioSenderSendResourceRO *ro, const QELNetioLocatorInfo *info) {
            HUVA_Transport_SendManyFcn sendMany = HUVA_Transport_Plugin_getSendMany(ro->plugin);
            if (sendMany == nullptr) {
                if (ro->plugin->send(ro->plugin, &ro->resource, info->locator.address, (int32_t)info->locator.port,
                                     transportPriority, buffers, bufferCount, worker)) {
                    ++sent;
                } else {
                    QELNetioSender_reportFailedSend(info);
                }
                return;
            }
            /* Several destinations of one plug-in take the message together, in few system calls. */
            if (many.count > 0 && (many.plugin != ro->plugin || many.count == QEL_NETIO_SENDER_SEND_MANY_MAX)) {
                QELNetioSender_flushSendMany(&many, buffers, bufferCount, transportPriority, worker, &sent);
            }
            many.plugin = ro->plugin;
            many.sendMany = sendMany;
            HUVA_Transport_SendDestination *destination = &many.destinations[many.count];
            destination->resource = ro->resource;
            memcpy(destination->address, info->locator.address, sizeof(destination->address));
            destination->port = (int32_t)info->locator.port;
            destination->sent = QEL_FALSE;
            many.infos[many.count++] = *info;
        },
        [&] { QELNetioSender_flushSendMany(&many, buffers, bufferCount, transportPriority, worker, &sent); });
    if (!walked) return QEL_FALSE;
    return (sent > 0 || !lookupFailed) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELNetioSender_queryLeastCommonCapability(QELNetioSender *self, int32_t *messageSizeMaxOut,
                                                  int32_t *gatherSendBufferCountMaxOut,
                                                  QELNetioSenderDestinationGroup *group,
                                                  const REDAWeakReference *destinations, int32_t destinationCount,
                                                  REDAWorker *worker)
{
    int32_t messageSize = QEL_NETIO_SENDER_CAPABILITY_UNLIMITED;
    int32_t gatherCount = QEL_NETIO_SENDER_CAPABILITY_UNLIMITED;
    bool lookupFailed = false;
    QELBool walked = QELNetioSender_walkResources(
        self, group, destinations, destinationCount, worker, &lookupFailed,
        [&](const QELNetioSenderSendResourceRO *ro, const QELNetioLocatorInfo *) {
            const HUVA_Transport_Property_t *property = ro->plugin->property;
            if (property->message_size_max < messageSize)
                messageSize = property->message_size_max;
            if (property->gather_send_buffer_count_max < gatherCount)
                gatherCount = property->gather_send_buffer_count_max;
        },
        [] {});
    if (messageSizeMaxOut != nullptr) *messageSizeMaxOut = messageSize;
    if (gatherSendBufferCountMaxOut != nullptr) *gatherSendBufferCountMaxOut = gatherCount;
    return (walked && !lookupFailed) ? QEL_TRUE : QEL_FALSE;
}

static bool QELNetioSender_sameReference(const REDAWeakReference *a, const REDAWeakReference *b)
{
    return a->manager == b->manager && a->slot == b->slot && a->epoch == b->epoch;
}

QELBool QELNetioSender_queryLeastCommonCapabilityCached(QELNetioSender *self, QELNetioSenderCapabilityCache *cache,
                                                        int32_t *messageSizeMaxOut,
                                                        int32_t *gatherSendBufferCountMaxOut,
                                                        const REDAWeakReference *destinations, int32_t destinationCount,
                                                        REDAWorker *worker)
{
    if (cache == nullptr || destinations == nullptr || destinationCount < 1 ||
        destinationCount > QEL_NETIO_SENDER_CAPABILITY_CACHE_DESTINATIONS) {
        return QELNetioSender_queryLeastCommonCapability(self, messageSizeMaxOut, gatherSendBufferCountMaxOut, nullptr,
                                                         destinations, destinationCount, worker);
    }
    const uint32_t removals = __atomic_load_n(&self->removals, __ATOMIC_ACQUIRE);
    bool hit = cache->destinationCount == destinationCount && cache->removals == removals;
    for (int32_t i = 0; hit && i < destinationCount; ++i) {
        hit = QELNetioSender_sameReference(&cache->destinations[i], &destinations[i]);
    }
    int32_t messageSize = QEL_NETIO_SENDER_CAPABILITY_UNLIMITED;
    int32_t gatherCount = QEL_NETIO_SENDER_CAPABILITY_UNLIMITED;
    if (!hit) {
        /* The walk, keeping the plug-ins it meets (not when too many). */
        cache->destinationCount = 0;
        bool lookupFailed = false;
        bool keep = true;
        int32_t missed = 0;
        int32_t pluginCount = 0;
        HUVA_Transport_Plugin *plugins[QEL_NETIO_SENDER_CAPABILITY_CACHE_PLUGINS];
        QELBool walked = QELNetioSender_walkResources(
            self, nullptr, destinations, destinationCount, worker, &lookupFailed,
            [&](const QELNetioSenderSendResourceRO *ro, const QELNetioLocatorInfo *) {
                const HUVA_Transport_Property_t *property = ro->plugin->property;
                if (property->message_size_max < messageSize)
                    messageSize = property->message_size_max;
                if (property->gather_send_buffer_count_max < gatherCount)
                    gatherCount = property->gather_send_buffer_count_max;
                bool known = false;
                for (int32_t i = 0; i < pluginCount && !known; ++i)
                    known = plugins[i] == ro->plugin;
                if (known)
                    return;
                if (pluginCount == QEL_NETIO_SENDER_CAPABILITY_CACHE_PLUGINS) {
                    keep = false;
                } else {
                    plugins[pluginCount++] = ro->plugin;
                }
            },
            [] {}, &missed);
        if (messageSizeMaxOut != nullptr)
            *messageSizeMaxOut = messageSize;
        if (gatherSendBufferCountMaxOut != nullptr)
            *gatherSendBufferCountMaxOut = gatherCount;
        if (!walked || lookupFailed)
            return QEL_FALSE;
        /* A gone destination is walked (and reported) again at each query, as without the cache. */
        if (keep && missed == 0 && pluginCount > 0) {
            cache->removals = removals;
            for (int32_t i = 0; i < destinationCount; ++i)
                cache->destinations[i] = destinations[i];
            for (int32_t i = 0; i < pluginCount; ++i)
                cache->plugins[i] = plugins[i];
            cache->pluginCount = pluginCount;
            cache->destinationCount = destinationCount;
        }
        return QEL_TRUE;
    }
    for (int32_t i = 0; i < cache->pluginCount; ++i) {
        const HUVA_Transport_Property_t *property = cache->plugins[i]->property;
        if (property->message_size_max < messageSize)
            messageSize = property->message_size_max;
        if (property->gather_send_buffer_count_max < gatherCount)
            gatherCount = property->gather_send_buffer_count_max;
    }
    if (messageSizeMaxOut != nullptr)
        *messageSizeMaxOut = messageSize;
    if (gatherSendBufferCountMaxOut != nullptr)
        *gatherSendBufferCountMaxOut = gatherCount;
    return QEL_TRUE;
}
