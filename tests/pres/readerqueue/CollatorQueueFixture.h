#ifndef QEL_TESTS_PRES_READERQUEUE_COLLATORQUEUEFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_COLLATORQUEUEFIXTURE_H

#include "pres/readerqueue/CollatorFixture.h"
#include "pres/readerqueue/CollatorQueue.h"

/* A counted data entry of the writer (may be null) filed in the instance and the polled list, as admission leaves it. */
inline PRESCstReaderCollatorEntry *CollatorQueueFixture_admit(PRESCstReaderCollator *collator,
                                                              PRESCstReaderCollatorInstanceEntry *instance,
                                                              const PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                              const QELNtpTime &baseTime)
{
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *entry =
        PRESCstReaderCollator_getCollatorEntry(collator, &reason, QEL_TRUE, QEL_TRUE, QEL_FALSE, QEL_TRUE, QEL_TRUE);
    if (entry == nullptr) {
        return nullptr;
    }
    memcpy(entry->keyHash.value, instance->keyedEntry->keyHash.value, 16);
    if (writer != nullptr) {
        entry->writerGuid = writer->writerGuid;
        entry->lifespan = writer->lifespan;
    } else {
        entry->lifespan = QELNtpTime(QEL_NTP_TIME_INFINITE_INITIALIZER);
    }
    entry->baseTime = baseTime;
    entry->expirationTime = QELNtpTime(QEL_NTP_TIME_INFINITE_INITIALIZER);
    PRESCstReaderCollator_addEntryToInstance(&entry->instanceEntryNode, collator, instance, &reason, QEL_FALSE);
    ++instance->historyCount;
    entry->previousPolled = collator->entryListTail;
    if (collator->entryListTail != nullptr) {
        collator->entryListTail->nextPolled = entry;
    } else {
        collator->entryListHead = entry;
    }
    collator->entryListTail = entry;
    collator->entrySampleCount += 1;
    PRESCstReaderCollator_incrementReadConditionNotReadCount(collator, entry);
    return entry;
}

#endif
