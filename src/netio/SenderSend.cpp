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
 * cursors still stand; false on a lookup failure.
 */
template <typename Visit, typename Done>
static QELBool QELNetioSender_walkResources(QELNetioSender *self, QELNetioSenderDestinationGroup *group,
                                            const REDAWeakReference *destinations, int32_t destinationCount,
                                            REDAWorker *worker, bool *lookupFailedOut, Visit visit, Done done)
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
