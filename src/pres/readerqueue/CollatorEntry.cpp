#include <string.h>

#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* The user sample of an entry's first sample, by the flags; false after logging what was missing. */
QELBool PRESCstReaderCollator_takeUserSample(PRESCstReaderCollator *self, PRESCstReaderCollatorSample *sample,
                                             QELBool hasData, QELBool hasKey, QELBool createUserSample)
{
    if (hasData || hasKey) {
        if (createUserSample) {
            sample->userSample =
                self->typePlugin->get_sample != nullptr
                    ? self->typePlugin->get_sample(self->typePluginEndpointData, &sample->userSampleHandle)
                    : nullptr;
            if (sample->userSample == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "userData");
                return QEL_FALSE;
            }
        }
    } else {
        if (self->sharedSample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "shared userData");
            return QEL_FALSE;
        }
        sample->userSample = self->sharedSample;
    }
    if (hasData) {
        sample->hasData = QEL_TRUE;
    } else if (hasKey) {
        sample->keyOnly = QEL_TRUE;
    }
    return QEL_TRUE;
}

} // namespace

PRESCstReaderCollatorEntry *PRESCstReaderCollator_getCollatorEntry(PRESCstReaderCollator *self, int32_t *reason,
                                                                   QELBool withSample, QELBool hasData, QELBool hasKey,
                                                                   QELBool createUserSample, QELBool countAsSample)
{
    if (countAsSample && self->maxSamples >= 0 && self->cachedSampleCount >= self->maxSamples) {
        *reason = PRES_CST_READER_COLLATOR_REASON_LIMIT;
        return nullptr;
    }
    PRESCstReaderCollatorEntry *entry =
        static_cast<PRESCstReaderCollatorEntry *>(REDAFastBufferPool_getBuffer(self->entryPool, -1));
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
        *reason = PRES_CST_READER_COLLATOR_REASON_OUT_OF_RESOURCES;
        return nullptr;
    }
    memset(entry, 0, sizeof(*entry));
    if (withSample) {
        PRESCstReaderCollatorSample *sample = &entry->firstSample;
        if (!PRESCstReaderCollator_takeUserSample(self, sample, hasData, hasKey, createUserSample)) {
            REDAFastBufferPool_returnBuffer(self->entryPool, entry);
            *reason = PRES_CST_READER_COLLATOR_REASON_OUT_OF_RESOURCES;
            return nullptr;
        }
        sample->entry = entry;
        sample->sampleState = PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
        REDAInlineList_addNodeToBackEA(&entry->samples, &sample->node);
        entry->hasData = hasData;
        entry->hasKey = hasKey;
    }
    entry->collator = self;
    entry->self = entry;
    entry->ownerWord = self->entryOwnerWord;
    entry->sn.high = INT32_MAX;
    entry->sn.low = 0xFFFFFFFFu;
    entry->virtualSn = entry->sn;
    /* No related identity until the sample's inline QoS gives one: the unknown one, not sequence number 0. */
    entry->relatedSn.high = -1;
    entry->relatedSn.low = 0xFFFFFFFFu;
    entry->firstSample.relatedSn = entry->relatedSn;
    entry->keyHash.length = 16;
    entry->secondaryKeyHash.length = 16;
    entry->encapsulationId = 0xFFFF;
    entry->expirationTime.sec = QEL_NTP_TIME_SEC_MAX; /* kept until admission or an autopurge sets a time */
    entry->expirationTime.frac = QEL_NTP_TIME_FRAC_MAX;
    if (countAsSample && withSample) {
        entry->countedAsSample = QEL_TRUE;
        ++self->cachedSampleCount;
        self->currentSampleCount = self->cachedSampleCount;
        if (self->currentSampleCount > self->peakSampleCount) {
            self->peakSampleCount = self->currentSampleCount;
        }
    }
    return entry;
}

REDAInlineListNode *PRESCstReaderCollator_addEntryToInstance(REDAInlineListNode *entryNode, PRESCstReaderCollator *self,
                                                             PRESCstReaderCollatorInstanceEntry *instance,
                                                             int32_t *reason, QELBool checkLimit)
{
    const int32_t limit = self->property.maxSamplesPerInstance;
    PRESCstReaderCollatorEntry *entry = reinterpret_cast<PRESCstReaderCollatorEntry *>(entryNode);
    /* An entry of a batch brings all its samples at once: it fits only whole. */
    const int32_t incoming = entry->countedAsSample ? REDAInlineList_getSize(&entry->samples) : 1;
    if (checkLimit && limit >= 0 && (instance->sampleCount < 0 || instance->sampleCount > limit - incoming)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_EXCEEDED_MAX_s, "entriesPerInstance");
        *reason = PRES_CST_READER_COLLATOR_REASON_LIMIT;
        return nullptr;
    }
    REDAInlineList_addNodeToBackEA(&instance->entries, entryNode);
    if (REDAInlineList_getSize(&instance->entries) == 1) {
        REDAInlineList_addNodeToBackEA(&self->instancesWithEntries, &instance->node);
    }
    entry->instanceEntry = instance;
    entry->viewState = &instance->viewState;
    entry->instanceState = &instance->instanceState;
    ++instance->entryCount;
    if (entry->countedAsSample) {
        ++instance->sampleCount;
    }
    return entryNode;
}

QELBool PRESCstReaderCollator_getSampleArrays(PRESCstReaderCollator *self, void ***infoArray, void ***dataArray)
{
    *dataArray = static_cast<void **>(REDAFastBufferPool_getBuffer(self->ptrArrayPool, -1));
    if (*dataArray == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "data array");
        return QEL_FALSE;
    }
    *infoArray = static_cast<void **>(REDAFastBufferPool_getBuffer(self->ptrArrayPool, -1));
    if (*infoArray == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "info array");
        REDAFastBufferPool_returnBuffer(self->ptrArrayPool, *dataArray);
        *dataArray = nullptr;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESCstReaderCollator_returnSampleArrays(PRESCstReaderCollator *self, void ***infoArray, void ***dataArray)
{
    if (*infoArray != nullptr) {
        REDAFastBufferPool_returnBuffer(self->ptrArrayPool, *infoArray);
        *infoArray = nullptr;
    }
    if (*dataArray != nullptr) {
        REDAFastBufferPool_returnBuffer(self->ptrArrayPool, *dataArray);
        *dataArray = nullptr;
    }
}

QELBool PRESCstReaderCollator_hasOutstandingLoans(const PRESCstReaderCollator *self)
{
    return self->outstandingLoanCount != 0;
}

PRESCstReaderCollatorSample *PRESCstReaderCollator_findSampleByVirtualIdentity(const PRESCstReaderCollator *self,
                                                                               const MIGRtpsGuid *virtualWriterGuid,
                                                                               const REDASequenceNumber *virtualSn)
{
    for (PRESCstReaderCollatorEntry *entry = self->entryListHead; entry != nullptr; entry = entry->nextPolled) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr; node = node->next) {
            PRESCstReaderCollatorSample *sample = reinterpret_cast<PRESCstReaderCollatorSample *>(node);
            if (sample->virtualSn.high == virtualSn->high && sample->virtualSn.low == virtualSn->low &&
                memcmp(&sample->virtualWriterGuid, virtualWriterGuid, sizeof(*virtualWriterGuid)) == 0) {
                return sample;
            }
        }
    }
    return nullptr;
}

QELBool PRESCstReaderCollator_addFurtherIdentity(
    PRESCstReaderCollatorSample *sample, PRESReaderQueueVirtualWriter *virtualWriter,
    PRESCstReaderCollatorInstanceVirtualWriterEntry *instanceVirtualWriterEntry, const REDASequenceNumber *sn)
{
    if (sample->furtherIdentityCount >= PRES_CST_READER_COLLATOR_FURTHER_IDENTITY_MAX) {
        return QEL_FALSE;
    }
    PRESCstReaderCollatorFurtherIdentity &identity = sample->furtherIdentities[sample->furtherIdentityCount++];
    identity.virtualWriter = nullptr;
    PRESReaderQueueVirtualWriter_setReference(&identity.virtualWriter, virtualWriter);
    identity.instanceVirtualWriterEntry = instanceVirtualWriterEntry;
    identity.sn = *sn;
    return QEL_TRUE;
}
