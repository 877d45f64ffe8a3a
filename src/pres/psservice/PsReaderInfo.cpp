#include <string.h>

#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/readerqueue/CollatorQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* 1 found and copied, 0 not known here, -1 failed. */
int psKeyFromCollator(PRESCstReaderCollator *collator, int32_t keyKind, void *keySample,
                      const PRESCstReaderCollatorKeyHash &keyHash)
{
    const PRESCstReaderCollatorKeyedEntry *keyed = PRESCstReaderCollator_findKeyedEntry(collator, &keyHash);
    if (keyed == nullptr || keyed->instanceEntry == nullptr) {
        return 0;
    }
    int32_t reason = 0;
    const QELBool ok = keyKind == PRES_CST_READER_COLLATOR_KEY_KIND_HASH
                           ? PRESCstReaderCollator_getKeyX(collator, keySample, &keyHash)
                           : PRESCstReaderCollator_getKey(collator, &reason, keySample, &keyHash);
    return ok ? 1 : -1;
}

} // namespace

QELBool PRESPsReader_copyToSampleArray(PRESLocalEndpoint *reader, void *destination, void **samples,
                                       int32_t elementSize, int32_t count, REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (area->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "endpoint not enabled");
        ok = QEL_FALSE;
    }
    const PRESTypePlugin *plugin = area->head.typePlugin;
    char *out = (char *)destination;
    for (int32_t i = 0; ok && i < count; ++i, out += elementSize) {
        if (plugin == nullptr || plugin->copy_sample == nullptr ||
            !plugin->copy_sample(area->head.typePluginEndpointData, out, samples[i])) {
            ok = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsReader_getReaderKey(PRESLocalEndpoint *reader, int32_t *failReason, void *keySample,
                                  const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t &reason = failReason != nullptr ? *failReason : ignored;
    reason = PRES_PS_SERVICE_RETCODE_ERROR;
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    const uint32_t kind = area->endpointEntity.guid.objectId & 0x3Fu;
    if ((kind == 0x02u || kind == 0x07u || kind == 0x3Du) && area->enabled.collator != nullptr) {
        const PRESTypePlugin *plugin = area->head.typePlugin;
        const int32_t keyKind = plugin != nullptr && plugin->get_key_kind != nullptr
                                    ? plugin->get_key_kind()
                                    : PRES_CST_READER_COLLATOR_KEY_KIND_NONE;
        PRESCstReaderCollatorKeyHash keyHash = {};
        memcpy(keyHash.value, instance->value, sizeof(keyHash.value));
        keyHash.length = instance->length < 0 || instance->length > 16 ? 16u : (uint32_t)instance->length;
        int found = 0;
        if (keyKind != PRES_CST_READER_COLLATOR_KEY_KIND_HASH &&
            keyKind != PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED) {
            found = -1;
        } else {
            found = psKeyFromCollator(area->enabled.collator, keyKind, keySample, keyHash);
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&area->topicQueryQueues);
                 found == 0 && node != nullptr; node = REDAInlineListNode_getNext(node)) {
                PRESCstReaderCollator *collator = ((PRESPsReaderTopicQueryQueue *)node)->collator;
                found = collator != nullptr ? psKeyFromCollator(collator, keyKind, keySample, keyHash) : 0;
            }
        }
        if (found == 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "collator getKey no instance");
            reason = PRES_CST_READER_COLLATOR_STATUS_NO_SUCH_INSTANCE;
        }
        ok = found == 1 ? QEL_TRUE : QEL_FALSE;
    }
    if (ok) {
        reason = PRES_PS_SERVICE_RETCODE_OK;
    }
    REDACursor_finish(cursor);
    return ok;
}

void PRESPsReader_endInstanceOnceReturned(PRESLocalEndpoint *reader, const PRESReaderQueueSampleInfo *lent,
                                          const MIGRtpsGuid *keeper, REDAWorker *worker)
{
    const PRESReaderQueueSampleInfoHandle *instance = &lent->instanceHandle;
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return;
    }
    if (area->enabled.collator != nullptr) {
        PRESCstReaderCollatorKeyHash keyHash = {};
        memcpy(keyHash.value, instance->value, sizeof(keyHash.value));
        keyHash.length = instance->length < 0 || instance->length > 16 ? 16u : (uint32_t)instance->length;
        const uint64_t arrival =
            (uint64_t)(uint32_t)lent->receptionSequenceNumber.high << 32 | lent->receptionSequenceNumber.low;
        PRESCstReaderCollator_endInstanceOnceReturned(area->enabled.collator, &keyHash, arrival, keeper);
    }
    REDACursor_finish(cursor);
}

uint32_t PRESPsReader_getStatusChange(PRESLocalEndpoint *reader, REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterI(reader, &cursor, worker);
    if (area == nullptr) {
        return 0;
    }
    const PRESPsReaderStatusChanges &c = area->changes;
    uint32_t mask = 0;
    mask |= c.sampleRejected != 0 ? 0x8u : 0;
    mask |= c.requestedDeadlineMissed != 0 ? 0x20u : 0;
    mask |= c.livelinessChanged[0] != 0 || c.livelinessChanged[1] != 0 ? 0x10u : 0;
    mask |= c.requestedIncompatibleQos != 0 ? 0x40u : 0;
    mask |= c.sampleLost != 0 ? 0x2u : 0;
    mask |= c.subscriptionMatched[0] != 0 || c.subscriptionMatched[1] != 0 ? 0x4000u : 0;
    mask |= area->endpointEntity.dataAvailable != 0 ? 0x80u : 0;
    REDACursor_finish(cursor);
    return mask;
}
