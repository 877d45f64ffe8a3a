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
        /* The head's key stays where it is while the cursor stands: read in place, as the pairs' keys are. */
        const QELNetioLocatorResourceKey *head =
            (const QELNetioLocatorResourceKey *)REDACursor_getKey(destinationCursor);
        while (REDACursor_gotoNext(destinationCursor)) {
            const QELNetioLocatorResourceKey *key =
                (const QELNetioLocatorResourceKey *)REDACursor_getKey(destinationCursor);
            if (key == nullptr || !QELNetioSender_sameDestination(head, key))
                break;
            if (!REDACursor_gotoWeakReference(resourceCursor, nullptr, &key->resourceWR)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME);
                *lookupFailedOut = true;
                continue;
            }
            const QELNetioSenderSendResourceRO *ro =
                (const QELNetioSenderSendResourceRO *)REDACursor_getReadOnlyArea(resourceCursor);
            visit(ro, &head->locatorInfo);
        }
    }
    done();
    REDACursor_finish(resourceCursor);
    REDACursor_finish(destinationCursor);
    return QEL_TRUE;
}

/* The most destinations of one plug-in gathered for one call that sends them the message together. */
#define QEL_NETIO_SENDER_SEND_MANY_MAX 16

/*
 * Destinations of one plug-in gathered during the walk, sent the message together when the plug-in can. Their
 * locator infos are the destination records' own, read while the walk's cursors stand.
 */
struct QELNetioSenderSendMany {
    HUVA_Transport_Plugin *plugin;
    HUVA_Transport_SendManyFcn sendMany;
    int32_t count;
    HUVA_Transport_SendDestination destinations[QEL_NETIO_SENDER_SEND_MANY_MAX];
    const QELNetioLocatorInfo *infos[QEL_NETIO_SENDER_SEND_MANY_MAX];
};

static void QELNetioSender_reportFailedSend(const QELNetioLocatorInfo *info)
{
    if ((QELLogModuleMasks_getVerbosity(QELNetioLog_g_masks) & QEL_LOG_LEVEL_PERIODIC) != 0 &&
        (QELLogModuleMasks_getSubmodules(QELNetioLog_g_masks) & QEL_NETIO_SUBMODULE_MASK_SENDER) != 0) {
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
            QELNetioSender_reportFailedSend(many->infos[i]);
        }
    }
    many->count = 0;
}

/* One message on its way: the destinations gathered so far and the successes. */
struct QELNetioSenderSending {
    const HUVA_Transport_Buffer *buffers;
    int32_t bufferCount;
    int32_t transportPriority;
    REDAWorker *worker;
    int32_t sent;
    QELNetioSenderSendMany many;
};

/* Sends the message to one resource of a destination, or gathers it with the others of its plug-in. */
static void QELNetioSender_sendTo(QELNetioSenderSending *s, HUVA_Transport_Plugin *plugin,
                                  const HUVA_Transport_SendResource_t *resource, const QELNetioLocatorInfo *info)
{
    HUVA_Transport_SendManyFcn sendMany = HUVA_Transport_Plugin_getSendMany(plugin);
    if (sendMany == nullptr) {
        if (plugin->send(plugin, resource, info->locator.address, (int32_t)info->locator.port, s->transportPriority,
                         s->buffers, s->bufferCount, s->worker)) {
            ++s->sent;
        } else {
            QELNetioSender_reportFailedSend(info);
        }
        return;
    }
    /* Several destinations of one plug-in take the message together, in few system calls. */
    QELNetioSenderSendMany &many = s->many;
    if (many.count > 0 && (many.plugin != plugin || many.count == QEL_NETIO_SENDER_SEND_MANY_MAX)) {
        QELNetioSender_flushSendMany(&many, s->buffers, s->bufferCount, s->transportPriority, s->worker, &s->sent);
    }
    many.plugin = plugin;
    many.sendMany = sendMany;
    HUVA_Transport_SendDestination *destination = &many.destinations[many.count];
    destination->resource = *resource;
    memcpy(destination->address, info->locator.address, sizeof(destination->address));
    destination->port = (int32_t)info->locator.port;
    destination->sent = QEL_FALSE;
    many.infos[many.count++] = info;
}

static void QELNetioSender_startSending(QELNetioSenderSending *s, const HUVA_Transport_Buffer *buffers,
                                        int32_t bufferCount, int32_t transportPriority, REDAWorker *worker)
{
    s->buffers = buffers;
    s->bufferCount = bufferCount;
    s->transportPriority = transportPriority;
    s->worker = worker;
    s->sent = 0;
    s->many.plugin = nullptr;
    s->many.sendMany = nullptr;
    s->many.count = 0;
}

QELBool QELNetioSender_send(QELNetioSender *self, QELNetioSenderDestinationGroup *group,
                            const REDAWeakReference *destinations, int32_t destinationCount,
                            const HUVA_Transport_Buffer *buffers, int32_t bufferCount, int32_t transportPriority,
                            REDAWorker *worker)
{
    bool lookupFailed = false;
    QELNetioSenderSending sending;
    QELNetioSender_startSending(&sending, buffers, bufferCount, transportPriority, worker);
    QELBool walked = QELNetioSender_walkResources(
        self, group, destinations, destinationCount, worker, &lookupFailed,
        [&](const QELNetioSenderSendResourceRO *ro, const QELNetioLocatorInfo *info) {
            QELNetioSender_sendTo(&sending, ro->plugin, &ro->resource, info);
        },
        [&] {
            QELNetioSender_flushSendMany(&sending.many, buffers, bufferCount, transportPriority, worker, &sending.sent);
        });
    if (!walked) return QEL_FALSE;
    return (sending.sent > 0 || !lookupFailed) ? QEL_TRUE : QEL_FALSE;
}

/* The least limits of the plug-ins a message goes through, narrowed plug-in by plug-in. */
struct QELNetioSenderCapability {
    int32_t messageSize;
    int32_t gatherCount;
};

static QELNetioSenderCapability QELNetioSender_unlimitedCapability(void)
{
    return QELNetioSenderCapability{QEL_NETIO_SENDER_CAPABILITY_UNLIMITED, QEL_NETIO_SENDER_CAPABILITY_UNLIMITED};
}

static void QELNetioSender_narrowCapability(QELNetioSenderCapability *self, const HUVA_Transport_Plugin *plugin)
{
    const HUVA_Transport_Property_t *property = plugin->property;
    if (property->message_size_max < self->messageSize)
        self->messageSize = property->message_size_max;
    if (property->gather_send_buffer_count_max < self->gatherCount)
        self->gatherCount = property->gather_send_buffer_count_max;
}

static void QELNetioSender_reportCapability(const QELNetioSenderCapability *self, int32_t *messageSizeMaxOut,
                                            int32_t *gatherSendBufferCountMaxOut)
{
    if (messageSizeMaxOut != nullptr)
        *messageSizeMaxOut = self->messageSize;
    if (gatherSendBufferCountMaxOut != nullptr)
        *gatherSendBufferCountMaxOut = self->gatherCount;
}

QELBool QELNetioSender_queryLeastCommonCapability(QELNetioSender *self, int32_t *messageSizeMaxOut,
                                                  int32_t *gatherSendBufferCountMaxOut,
                                                  QELNetioSenderDestinationGroup *group,
                                                  const REDAWeakReference *destinations, int32_t destinationCount,
                                                  REDAWorker *worker)
{
    QELNetioSenderCapability least = QELNetioSender_unlimitedCapability();
    bool lookupFailed = false;
    QELBool walked = QELNetioSender_walkResources(
        self, group, destinations, destinationCount, worker, &lookupFailed,
        [&](const QELNetioSenderSendResourceRO *ro, const QELNetioLocatorInfo *) {
            QELNetioSender_narrowCapability(&least, ro->plugin);
        },
        [] {});
    QELNetioSender_reportCapability(&least, messageSizeMaxOut, gatherSendBufferCountMaxOut);
    return (walked && !lookupFailed) ? QEL_TRUE : QEL_FALSE;
}

static bool QELNetioSender_sameReference(const REDAWeakReference *a, const REDAWeakReference *b)
{
    return a->manager == b->manager && a->slot == b->slot && a->epoch == b->epoch;
}

/* True when the cache holds these destinations and no destination was removed since it was filled. */
static bool QELNetioSender_cacheHolds(QELNetioSender *self, const QELNetioSenderDestinationCache *cache,
                                      const REDAWeakReference *destinations, int32_t destinationCount)
{
    if (cache == nullptr || destinationCount < 1 || cache->destinationCount != destinationCount ||
        cache->removals != __atomic_load_n(&self->removals, __ATOMIC_SEQ_CST)) {
        return false;
    }
    for (int32_t i = 0; i < destinationCount; ++i) {
        if (!QELNetioSender_sameReference(&cache->destinations[i], &destinations[i]))
            return false;
    }
    return true;
}

QELBool QELNetioSender_queryLeastCommonCapabilityCached(QELNetioSender *self, QELNetioSenderDestinationCache *cache,
                                                        int32_t *messageSizeMaxOut,
                                                        int32_t *gatherSendBufferCountMaxOut,
                                                        const REDAWeakReference *destinations, int32_t destinationCount,
                                                        REDAWorker *worker)
{
    if (cache == nullptr || destinations == nullptr || destinationCount < 1 ||
        destinationCount > QEL_NETIO_SENDER_DESTINATION_CACHE_DESTINATIONS) {
        return QELNetioSender_queryLeastCommonCapability(self, messageSizeMaxOut, gatherSendBufferCountMaxOut, nullptr,
                                                         destinations, destinationCount, worker);
    }
    QELNetioSenderCapability least = QELNetioSender_unlimitedCapability();
    QELBool result = QEL_TRUE;
    if (QELNetioSender_cacheHolds(self, cache, destinations, destinationCount)) {
        for (int32_t i = 0; i < cache->targetCount; ++i) {
            QELNetioSender_narrowCapability(&least, cache->targets[i].plugin);
        }
    } else {
        /* The walk, keeping the resources it meets (not when there are too many). */
        const uint32_t removals = __atomic_load_n(&self->removals, __ATOMIC_ACQUIRE);
        cache->destinationCount = 0;
        bool lookupFailed = false;
        bool keep = true;
        int32_t missed = 0;
        int32_t targetCount = 0;
        QELBool walked = QELNetioSender_walkResources(
            self, nullptr, destinations, destinationCount, worker, &lookupFailed,
            [&](const QELNetioSenderSendResourceRO *ro, const QELNetioLocatorInfo *info) {
                QELNetioSender_narrowCapability(&least, ro->plugin);
                if (targetCount == QEL_NETIO_SENDER_DESTINATION_CACHE_TARGETS) {
                    keep = false;
                    return;
                }
                QELNetioSenderCachedTarget *target = &cache->targets[targetCount++];
                target->plugin = ro->plugin;
                target->resource = ro->resource;
                target->info = *info;
            },
            [] {}, &missed);
        result = (walked && !lookupFailed) ? QEL_TRUE : QEL_FALSE;
        /* A gone destination is walked (and reported) again each time, as without the cache. */
        if (result && keep && missed == 0 && targetCount > 0) {
            cache->removals = removals;
            for (int32_t i = 0; i < destinationCount; ++i) {
                cache->destinations[i] = destinations[i];
            }
            cache->targetCount = targetCount;
            cache->destinationCount = destinationCount;
        }
    }
    QELNetioSender_reportCapability(&least, messageSizeMaxOut, gatherSendBufferCountMaxOut);
    return result;
}

QELBool QELNetioSender_sendCached(QELNetioSender *self, const QELNetioSenderDestinationCache *cache,
                                  const REDAWeakReference *destinations, int32_t destinationCount,
                                  const HUVA_Transport_Buffer *buffers, int32_t bufferCount, int32_t transportPriority,
                                  REDAWorker *worker)
{
    /*
     * The cached resources are sent through with the send-resource cursor started, as the walk does: a resource
     * whose last use is given back meanwhile is destroyed only once the cursor is finished. Its removal is counted
     * before its record goes, so a count read after the start that still matches the cache's means that every
     * cached resource was still there when the cursor started.
     */
    REDACursor *resourceCursor =
        destinations != nullptr ? REDACursorPerWorker_assertCursor(self->sendResourceCursor, worker) : nullptr;
    if (resourceCursor == nullptr || !REDACursor_startAndResetFlags(resourceCursor, nullptr)) {
        return QELNetioSender_send(self, nullptr, destinations, destinationCount, buffers, bufferCount,
                                   transportPriority, worker);
    }
    if (!QELNetioSender_cacheHolds(self, cache, destinations, destinationCount)) {
        REDACursor_finish(resourceCursor);
        return QELNetioSender_send(self, nullptr, destinations, destinationCount, buffers, bufferCount,
                                   transportPriority, worker);
    }
    QELNetioSenderSending sending;
    QELNetioSender_startSending(&sending, buffers, bufferCount, transportPriority, worker);
    for (int32_t i = 0; i < cache->targetCount; ++i) {
        const QELNetioSenderCachedTarget *target = &cache->targets[i];
        QELNetioSender_sendTo(&sending, target->plugin, &target->resource, &target->info);
    }
    QELNetioSender_flushSendMany(&sending.many, buffers, bufferCount, transportPriority, worker, &sending.sent);
    REDACursor_finish(resourceCursor);
    /* Every resource was found: the walk's answer whatever the plug-ins said. */
    return QEL_TRUE;
}
