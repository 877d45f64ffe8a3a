#include <math.h>
#include <string.h>

#include "pres/participant/LocatorPingChannel.h"
#include "pres/psservice/PsServiceBuiltinChannel.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "reda/Cursor.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/* The forwarder's nodes come from the service's pool of list heads, whose buffers fit one reachable locator. */
static_assert(sizeof(PRESLocatorReachabilityNode) <= sizeof(REDAInlineList), "a reachability node fits the buffer");

namespace {

/* The service-request channel's endpoints carry the reachability reports themselves: they are never downgraded. */
const uint32_t kPsReachRequestReaderId = 0x00020087u;
const uint32_t kPsReachRequestWriterId = 0x00020082u;
const uint32_t kPsReachSecureRequestWriterId = 0xFF020082u;

bool psReachIsListed(const PRESPsServiceRemoteLocator &entry, const REDAInlineList *reachable)
{
    for (REDAInlineListNode *at = reachable != nullptr ? REDAInlineList_getFirst(reachable) : nullptr; at != nullptr;
         at = REDAInlineListNode_getNext(at)) {
        const PRESLocatorReachabilityNode *node = (const PRESLocatorReachabilityNode *)at;
        if (node->kind == entry.locator.kind && node->port == entry.locator.port &&
            memcmp(node->address, entry.locator.address, sizeof(node->address)) == 0) {
            return true;
        }
    }
    return false;
}

/* Readers and writers differ in their table, their lists and the texts of their lines. */
struct PsReachClass {
    int32_t table;
    const char *recordName;
    bool reader;
};

bool psReachSkipped(const PsReachClass &c, uint32_t objectId)
{
    if (c.reader) {
        return objectId == kPsReachRequestReaderId;
    }
    return objectId == kPsReachRequestWriterId || objectId == kPsReachSecureRequestWriterId;
}

QELBool psReachUpdate(PRESPsService *self, const PsReachClass &c, const MIGRtpsGuidPrefix *prefix,
                      const REDAInlineList *reachable, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, c.table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const MIGRtpsGuid first = {*prefix, 0};
    QELBool ok = QEL_TRUE;
    if (REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first)) {
        do {
            const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
            if (key == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, c.recordName);
                ok = QEL_FALSE;
                break;
            }
            if (memcmp(&key->prefix, prefix, sizeof(*prefix)) != 0) {
                break;
            }
            if (psReachSkipped(c, key->objectId)) {
                continue;
            }
            void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (area == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, c.recordName);
                ok = QEL_FALSE;
                break;
            }
            QELBool multicastChanged = QEL_FALSE;
            QELBool unicastChanged = QEL_FALSE;
            if (c.reader) {
                PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)area;
                PRESPsService_updateLocatorLossProbabilities(rw->multicastLocators.length, rw->multicastLocators.buffer,
                                                             &multicastChanged, reachable);
                PRESPsService_updateLocatorLossProbabilities(rw->unicastLocators.length, rw->unicastLocators.buffer,
                                                             &unicastChanged, reachable);
            } else {
                PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)area;
                PRESPsService_updateLocatorLossProbabilities(rw->unicastLocators.length, rw->unicastLocators.buffer,
                                                             &unicastChanged, reachable);
            }
            REDACursor_finishReadWriteArea(cursor);
            if (!multicastChanged && !unicastChanged) {
                continue;
            }
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_REACHABILITY_CHANGE_sxxxx, c.recordName,
                    key->prefix.hostId, key->prefix.appId, key->prefix.instanceId, key->objectId);
            PRESPsServiceLinkEventData event = {REDA_WEAK_REFERENCE_INITIALIZER, key->objectId & 0xFFu};
            if (!REDACursor_getWeakReference(cursor, nullptr, &event.remoteEndpoint) ||
                !PRESPsService_postEventI(self, PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT, &event,
                                          (int32_t)sizeof(event))) {
                ok = QEL_FALSE;
                break;
            }
        } while (REDACursor_gotoNext(cursor));
    }
    REDACursor_finish(cursor);
    return ok;
}

bool psReachPingEnabled(const PRESPsService *self)
{
    const PRESLocatorPingChannel *channel =
        self->participant != nullptr ? (const PRESLocatorPingChannel *)self->participant->locatorPingChannel : nullptr;
    return channel != nullptr && channel->enabled;
}

/* Copies a record's list into the caller's room; false when it would not fit. */
bool psReachCopy(int32_t *count, PRESPsServiceRemoteLocator *entries, const PRESPsServiceRemoteLocatorSeq &from)
{
    if (from.length < 0 || from.length > PRES_LOCATOR_LIST_MAX || (from.length > 0 && from.buffer == nullptr)) {
        return false;
    }
    *count = from.length;
    if (from.length > 0) {
        memcpy(entries, from.buffer, sizeof(*entries) * (size_t)from.length);
    }
    return true;
}

/* Opens the remote record of guid in table; null with the reason set when it cannot be read. */
REDACursor *psReachOpenRemote(PRESPsService *self, int32_t *status, int32_t table, const MIGRtpsGuid *guid,
                              const char *propertyName, void **area, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    int32_t reason = 0;
    if (!REDACursor_gotoKeyEqual(cursor, &reason, guid)) {
        if (status != nullptr) {
            *status = reason;
        }
        REDACursor_finish(cursor);
        return nullptr;
    }
    *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (*area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, propertyName);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

} // namespace

QELBool PRESPsService_updateLocatorLossProbabilities(int32_t count, PRESPsServiceRemoteLocator *locators,
                                                     QELBool *changed, const REDAInlineList *reachable)
{
    *changed = QEL_FALSE;
    for (int32_t i = 0; i < count && locators != nullptr; ++i) {
        const float value = psReachIsListed(locators[i], reachable) ? 0.0f : PRES_PS_SERVICE_LOCATOR_UNREACHABLE;
        const float stored = locators[i].lossProbability;
        if (isnan(stored) || stored != value) {
            *changed = QEL_TRUE;
        }
        locators[i].lossProbability = value;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_updateRemoteReadersLocatorsLossProbability(PRESPsService *self,
                                                                 const MIGRtpsGuidPrefix *participant,
                                                                 const REDAInlineList *reachable, REDAWorker *worker)
{
    const PsReachClass readers = {PRES_PS_SERVICE_TABLE_REMOTE_READER, "remote reader", true};
    return psReachUpdate(self, readers, participant, reachable, worker);
}

QELBool PRESPsService_updateRemoteWritersLocatorLossProbability(PRESPsService *self,
                                                                const MIGRtpsGuidPrefix *participant,
                                                                const REDAInlineList *reachable, REDAWorker *worker)
{
    const PsReachClass writers = {PRES_PS_SERVICE_TABLE_REMOTE_WRITER, "remote writer", false};
    return psReachUpdate(self, writers, participant, reachable, worker);
}

QELBool PRESPsService_dispatchLocatorReachability(PRESPsService *self, int32_t *, const MIGRtpsGuidPrefix *participant,
                                                  const REDAInlineList *reachable, REDAWorker *worker)
{
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_REACHABILITY_DISPATCH_xxx, participant->hostId, participant->appId,
            participant->instanceId);
    if (!PRESPsService_updateRemoteReadersLocatorsLossProbability(self, participant, reachable, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "update readers locator reachability");
        return QEL_FALSE;
    }
    if (!PRESPsService_updateRemoteWritersLocatorLossProbability(self, participant, reachable, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "update writers locator reachability");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_dispatchLocatorReachabilitySample(PRESPsService *self, const void *sampleInfo, REDAWorker *worker,
                                                        int32_t *status, const char *topicName, int32_t kind,
                                                        const void *sample)
{
    PRESPsServiceBuiltinChannelForwarder *forwarder =
        (PRESPsServiceBuiltinChannelForwarder *)self->builtinChannelListener;
    if (forwarder == nullptr || forwarder->transformSampleToPres == nullptr ||
        forwarder->returnPresSampleLoan == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "builtin channel forwarder");
        return QEL_FALSE;
    }
    REDAFastBufferPool *pool = self->pools[PRES_PS_SERVICE_POOL_LOCATOR_LIST];
    const PRESReaderQueueSampleInfo *info = (const PRESReaderQueueSampleInfo *)sampleInfo;
    PRESLocatorReachabilitySample form;
    memset(&form, 0, sizeof(form));
    QELBool ok = QEL_TRUE;
    if (psReachPingEnabled(self) && PRESPsService_isAliveValidSampleI(info)) {
        if (!forwarder->transformSampleToPres(forwarder, topicName, kind, pool, &form, sample)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TRANSFORM_SAMPLE_s, topicName);
            ok = QEL_FALSE;
        } else {
            const MIGRtpsGuidPrefix named = {form.participantGuid[0], form.participantGuid[1], form.participantGuid[2]};
            /*
             * A report only speaks for the participant that wrote it: another could mark our peers unreachable.
             * Our own reader is matched with our own writer and takes the reports we address to our peers too:
             * they tell what a peer reaches of ours, never what we reach of ourselves.
             */
            const MIGRtpsGuidPrefix &local = self->participant->guid.prefix;
            if (memcmp(&named, &local, sizeof(local)) != 0 && PRESPsService_isSampleFromI(info, &named, topicName) &&
                !PRESPsService_dispatchLocatorReachability(self, status, &named, &form.locatorList, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "dispatch");
                ok = QEL_FALSE;
            }
        }
    }
    if (!forwarder->returnPresSampleLoan(forwarder, topicName, kind, pool, &form)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_RETURN_SAMPLE_LOAN_s, topicName);
        ok = QEL_FALSE;
    }
    return ok;
}

QELBool PRESPsService_getRemoteReaderLocators(PRESPsService *self, int32_t *status, PRESPsServiceLocatorList *multicast,
                                              PRESPsServiceUnicastLocatorList *unicast, const MIGRtpsGuid *guid,
                                              REDAWorker *worker)
{
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    void *area = nullptr;
    REDACursor *cursor = psReachOpenRemote(self, status, PRES_PS_SERVICE_TABLE_REMOTE_READER, guid,
                                           "remote reader property", &area, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const PRESPsServiceRemoteReaderRW *rw = (const PRESPsServiceRemoteReaderRW *)area;
    QELBool ok = QEL_FALSE;
    if (!psReachCopy(&multicast->count, multicast->entries, rw->multicastLocators)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy multicastLocator");
    } else if (!psReachCopy(&unicast->count, unicast->entries, rw->unicastLocators)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "unicast locator copy");
    } else {
        unicast->leading = 0;
        ok = QEL_TRUE;
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    if (ok && status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_OK;
    }
    return ok;
}

QELBool PRESPsService_getRemoteWriterLocators(PRESPsService *self, int32_t *status,
                                              PRESPsServiceUnicastLocatorList *unicast, const MIGRtpsGuid *guid,
                                              REDAWorker *worker)
{
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    void *area = nullptr;
    REDACursor *cursor = psReachOpenRemote(self, status, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, guid,
                                           "remote writer property", &area, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const PRESPsServiceRemoteWriterRW *rw = (const PRESPsServiceRemoteWriterRW *)area;
    QELBool ok = QEL_FALSE;
    if (!psReachCopy(&unicast->count, unicast->entries, rw->unicastLocators)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "unicast address copy");
    } else {
        unicast->leading = 0;
        ok = QEL_TRUE;
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    if (ok && status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_OK;
    }
    return ok;
}

void PRESPsService_collectReachableLocators(int32_t *counter, COMMENDSrWriterServiceLocatorNode *nodes,
                                            REDAInlineList *list, const PRESPsServiceRemoteLocatorSeq *locators)
{
    memset(list, 0, sizeof(*list));
    for (int32_t i = 0; i < locators->length && locators->buffer != nullptr; ++i) {
        if (!(locators->buffer[i].lossProbability < PRES_PS_SERVICE_LOCATOR_UNREACHABLE)) {
            continue;
        }
        COMMENDSrWriterServiceLocatorNode *node = &nodes[*counter];
        memset(node, 0, sizeof(*node));
        node->locator = locators->buffer[i].locator;
        REDAInlineList_addNodeToBackEA(list, &node->node);
        ++*counter;
    }
}
