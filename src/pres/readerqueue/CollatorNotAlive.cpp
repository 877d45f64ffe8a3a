#include <string.h>

#include "mig/Rtps.h"
#include "pres/common/SampleSignature.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

int PRESCstReaderCollatorNotAlive_compareTime(const QELNtpTime &left, const QELNtpTime &right)
{
    if (left.sec != right.sec) {
        return left.sec < right.sec ? -1 : 1;
    }
    return left.frac == right.frac ? 0 : (left.frac < right.frac ? -1 : 1);
}

QELBool PRESCstReaderCollatorNotAlive_accept(const PRESCstReaderCollator *self, const QELNtpTime &reference,
                                             const MIGRtpsGuid &referenceWriter,
                                             const PRESCstReaderCollatorEntry *entry, const QELNtpTime &stamp,
                                             const QELNtpTime &reception)
{
    int order = PRESCstReaderCollatorNotAlive_compareTime(stamp, reference);
    if (order < 0) {
        return QEL_FALSE;
    }
    /*
     * Before the first sample the reference is zero with no writer: a stamp of zero (a writer whose clock starts at
     * the epoch, as a simulation's does) follows nothing, where the tie with the zero writer refused it, and every
     * sample after it stamped zero as well.
     */
    const bool noReference = PRESReaderQueue_isZeroTime(reference) && MIGRtpsGuid_isZero(&referenceWriter);
    if (order == 0 && !noReference &&
        (!entry->hasWriter || PRESCstReaderCollator_compareGuid(&entry->writerGuid, &referenceWriter) > 0)) {
        return QEL_FALSE;
    }
    /* A stamp at least the tolerance ahead of its reception is refused. */
    const QELNtpTime &tolerance = self->property.destinationOrder.sourceTimestampTolerance;
    QELNtpTime earliest = {0, 0};
    if (tolerance.sec != QEL_NTP_TIME_SEC_MAX) {
        earliest.sec = stamp.sec - tolerance.sec;
        earliest.frac = stamp.frac - tolerance.frac;
        if (stamp.frac < tolerance.frac) {
            earliest.sec -= 1;
        }
    }
    return PRESCstReaderCollatorNotAlive_compareTime(earliest, reception) < 0;
}

} // namespace

QELBool PRESCstReaderCollator_acceptBySourceTimestamp(const PRESCstReaderCollator *self,
                                                      const PRESCstReaderCollatorEntry *entry,
                                                      const QELNtpTime *sourceTimestamp,
                                                      const QELNtpTime *receptionTime)
{
    return PRESCstReaderCollatorNotAlive_accept(self, self->lastSourceTimestamp, self->lastSourceWriterGuid, entry,
                                                *sourceTimestamp, *receptionTime);
}

QELBool PRESCstReaderCollator_acceptInstanceBySourceTimestamp(const PRESCstReaderCollator *self,
                                                              const PRESCstReaderCollatorInstanceEntry *instance,
                                                              const PRESCstReaderCollatorEntry *entry,
                                                              const QELNtpTime *sourceTimestamp,
                                                              const QELNtpTime *receptionTime)
{
    return PRESCstReaderCollatorNotAlive_accept(self, instance->keyedEntry->lastSourceTimestamp,
                                                instance->lastSourceTimestampWriterGuid, entry, *sourceTimestamp,
                                                *receptionTime);
}

PRESCstReaderCollatorEntry *
PRESCstReaderCollator_addNotAliveSample(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                        uint32_t *queryConditionChanges, const QELNtpTime *sourceTimestamp,
                                        const QELNtpTime *receptionTimestamp, const QELNtpTime *secondTimestamp,
                                        const MIGRtpsGuid *writerGuid, const MIGRtpsGuid *writerVirtualGuid,
                                        const PRESCstReaderCollatorEntry *templateEntry, const void *signature)
{
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *entry =
        PRESCstReaderCollator_getCollatorEntry(self, &reason, QEL_TRUE, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
        return nullptr;
    }
    PRESCstReaderCollatorSample *sample = &entry->firstSample;
    PRESCstReaderCollatorKeyedEntry *keyedEntry = instance->keyedEntry;
    PRESCstReaderCollator_copyPrimaryKeyHash(self, &entry->keyHash, keyedEntry);
    if (templateEntry != nullptr) {
        entry->sn = templateEntry->sn;
        entry->virtualSn = templateEntry->virtualSn;
        entry->writerGuid = templateEntry->writerGuid;
        entry->writerVirtualGuid = templateEntry->writerVirtualGuid;
        entry->hasWriter = templateEntry->hasWriter;
        entry->originalWriterGuid = templateEntry->originalWriterGuid;
        entry->relatedWriterGuid = templateEntry->relatedWriterGuid;
        entry->relatedSn = templateEntry->relatedSn;
        entry->sourceGuid = templateEntry->sourceGuid;
        entry->relatedSourceGuid = templateEntry->relatedSourceGuid;
        entry->relatedReaderGuid = templateEntry->relatedReaderGuid;
        sample->sn = templateEntry->sn;
        sample->virtualSn = templateEntry->virtualSn;
    } else {
        entry->sn.high = -1;
        entry->sn.low = 0xFFFFFFFFu;
        entry->virtualSn = entry->sn;
        sample->sn = entry->sn;
        sample->virtualSn = entry->sn;
        if (writerGuid != nullptr) {
            entry->writerGuid = *writerGuid;
            entry->hasWriter = QEL_TRUE;
        }
        if (writerVirtualGuid != nullptr) {
            entry->writerVirtualGuid = *writerVirtualGuid;
        }
        entry->relatedSn = entry->sn;
    }
    sample->relatedSn.high = -1;
    sample->relatedSn.low = 0xFFFFFFFFu;
    if (self->sampleSignaturePool != nullptr) {
        PRESSampleSignature *copy =
            static_cast<PRESSampleSignature *>(REDAFastBufferPool_getBuffer(self->sampleSignaturePool, -1));
        if (copy == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample signature");
            REDAFastBufferPool_returnBuffer(self->entryPool, entry);
            return nullptr;
        }
        const void *source = templateEntry != nullptr ? templateEntry->signature : signature;
        if (source != nullptr) {
            memcpy(copy, source, sizeof(*copy));
        } else {
            memset(copy, 0, sizeof(*copy));
            copy->flag = 1; /* empty */
        }
        entry->signature = copy;
    }
    entry->receptionTimestamp = *receptionTimestamp;
    entry->secondTimestamp = *secondTimestamp;
    if (sourceTimestamp != nullptr) {
        sample->sourceTimestamp = *sourceTimestamp;
        sample->hasSourceTimestamp = QEL_TRUE;
        if (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS &&
            self->property.destinationOrder.kind == PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE) {
            QELBool accepted =
                self->property.destinationOrder.scope == 0
                    ? PRESCstReaderCollator_acceptInstanceBySourceTimestamp(self, instance, entry, sourceTimestamp,
                                                                            receptionTimestamp)
                    : PRESCstReaderCollator_acceptBySourceTimestamp(self, entry, sourceTimestamp, receptionTimestamp);
            if (!accepted) {
                sample->hasSourceTimestamp = QEL_FALSE;
            }
        }
    }
    REDAInlineList_addNodeToBackEA(&instance->entries, &entry->instanceEntryNode);
    if (REDAInlineList_getSize(&instance->entries) == 1) {
        REDAInlineList_addNodeToBackEA(&self->instancesWithEntries, &instance->node);
    }
    entry->instanceEntry = instance;
    entry->viewState = &instance->viewState;
    entry->instanceState = &instance->instanceState;
    ++instance->entryCount;
    entry->disposedGenerationCount = instance->disposedGenerationCount;
    entry->noWritersGenerationCount = instance->noWritersGenerationCount;
    instance->lastEntry = entry;
    if (self->property.presentation.accessScope > PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC &&
        self->virtualWriterList != nullptr) {
        entry->groupSampleNode.runKey = self;
        entry->groupSampleNode.sampleState = &sample->sampleState;
        entry->groupSampleNode.viewState = &instance->viewState;
        entry->groupSampleNode.instanceState = &instance->instanceState;
        PRESReaderQueueEntryList_add(&self->virtualWriterList->groupSamples, &entry->groupSampleNode);
    }
    entry->previousPolled = self->entryListTail;
    if (self->entryListTail != nullptr) {
        self->entryListTail->nextPolled = entry;
    } else {
        self->entryListHead = entry;
    }
    self->entryListTail = entry;
    self->entrySampleCount += REDAInlineList_getSize(&entry->samples);
    if (sample->hasSourceTimestamp) {
        self->lastSourceTimestamp = sample->sourceTimestamp;
        self->lastSourceWriterGuid = entry->writerGuid;
        keyedEntry->lastSourceTimestamp = sample->sourceTimestamp;
        instance->lastSourceTimestampWriterGuid = entry->writerGuid;
    }
    if (self->entryIterator == nullptr) {
        self->entryIterator = entry;
    }
    if (instance->firstNotReadEntry == nullptr) {
        instance->firstNotReadEntry = entry;
    }
    PRESCstReaderCollator_incrementReadConditionNotReadCount(self, entry);
    /* The state change shows in the query conditions as well: a sample without data needs no filter buffer. */
    for (int32_t slot = 0; slot < 32 && self->installedQueryConditionMask != 0; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) != 0 &&
            !PRESCstReaderCollator_evaluateEntryForQueryCondition(slot, nullptr, self, nullptr, entry,
                                                                  queryConditionChanges, "addNotAliveSample")) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "evaluate samples for query condition");
            break;
        }
    }
    entry->queryConditionGeneration = self->queryConditionEpoch;
    ++self->sampleCounter;
    return entry;
}
