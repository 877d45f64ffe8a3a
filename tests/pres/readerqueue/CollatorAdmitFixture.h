#ifndef QEL_TESTS_PRES_READERQUEUE_COLLATORADMITFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_COLLATORADMITFIXTURE_H

#include "pres/readerqueue/CollatorQueueFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

/* A reliable remote writer queue of the writer with that object id, and its strength. */
inline PRESCstReaderCollatorRemoteWriterQueue *CollatorAdmitFixture_writer(PRESCstReaderCollator *collator, uint32_t id,
                                                                           int32_t strength = 0)
{
    MIGRtpsGuid guid = VirtualWriterFixture_guid(id, 0xEEu);
    MIGRtpsGuid virtualGuid;
    memset(&virtualGuid, 0, sizeof(virtualGuid));
    QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESCstReaderCollatorEntityName name = {"writer", nullptr};
    REDASequenceNumber first;
    int32_t reason = 0;
    PRESCstReaderCollatorRemoteWriterQueue *queue = PRESCstReaderCollator_getRemoteWriterQueue(
        collator, &reason, &first, &guid, &virtualGuid, nullptr, &lifespan, 0, 0, &name,
        PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE);
    if (queue != nullptr) {
        queue->ownershipStrength = strength;
    }
    return queue;
}

/* A collator with remote writers and entries built as storage leaves them, ready for admission and committal. */
struct CollatorAdmitBench {
    CollatorHolder holder;
    PRESCstReaderCollator *collator;
    uint32_t changes[33] = {};

    explicit CollatorAdmitBench(const PRESCstReaderCollatorProperty &property,
                                PRESReaderQueueVirtualWriterList *virtualWriters = nullptr)
        : holder(property, virtualWriters), collator(holder.collator)
    {}

    PRESCstReaderCollatorRemoteWriterQueue *writer(uint32_t id, int32_t strength = 0)
    {
        return CollatorAdmitFixture_writer(collator, id, strength);
    }

    /* Takes every sample, ends the loan and gives the arrays back; the number of samples with data, -1 on failure. */
    int32_t takeAll(uint32_t *mask = nullptr, int32_t *infoCountOut = nullptr)
    {
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0;
        int32_t infoCount = 0;
        uint32_t ignored = 0;
        uint32_t *readState = mask != nullptr ? mask : &ignored;
        if (!PRESCstReaderCollator_take(collator, nullptr, &data, &dataCount, &infos, &infoCount, nullptr, -1,
                                        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, readState, changes)) {
            return -1;
        }
        PRESCstReaderCollator_finish(collator, data, dataCount, infos, infoCount, readState, nullptr);
        void **infoArray = reinterpret_cast<void **>(infos);
        PRESCstReaderCollator_returnSampleArrays(collator, &infoArray, &data);
        if (infoCountOut != nullptr) {
            *infoCountOut = infoCount;
        }
        return dataCount;
    }

    /*
     * A counted entry of the writer (null: anonymous) for the instance of key:
     * data, or with change (1 unregister, 2 dispose, 3 both) a key only.
     */
    PRESCstReaderCollatorEntry *entry(uint8_t key, const PRESCstReaderCollatorRemoteWriterQueue *from, int64_t sn,
                                      int32_t change = 0, int32_t strength = 0, const QELNtpTime *stamp = nullptr)
    {
        const QELBool data = change == 0 ? QEL_TRUE : QEL_FALSE;
        int32_t reason = 0;
        PRESCstReaderCollatorEntry *e =
            PRESCstReaderCollator_getCollatorEntry(collator, &reason, QEL_TRUE, data, !data, QEL_TRUE, QEL_TRUE);
        if (e == nullptr) {
            return nullptr;
        }
        static_cast<char *>(e->firstSample.userSample)[0] = (char)key;
        e->keyHash = CollatorFixture_keyHash(key);
        e->sn = REDASequenceNumber_fromInt64(sn);
        e->virtualSn = e->sn;
        e->firstSample.sn = e->sn;
        e->firstSample.virtualSn = e->sn;
        if (from != nullptr) {
            e->writerGuid = from->writerGuid;
            e->writerVirtualGuid = from->virtualGuid;
            e->originalWriterGuid = from->virtualGuid;
            e->firstSample.virtualWriterGuid = from->virtualGuid;
            e->hasWriter = QEL_TRUE;
        }
        e->directedWriteMatch = QEL_TRUE;
        e->firstSample.serializedSize = 16;
        e->ownershipStrength = strength;
        e->instanceStateChange = change;
        if (stamp != nullptr) {
            e->firstSample.sourceTimestamp = *stamp;
            e->firstSample.hasSourceTimestamp = QEL_TRUE;
        }
        ++collator->remoteWriterSampleCount;
        return e;
    }

    /* Admits the entry at now, returning it to the pool when admission consumed it. */
    QELBool admit(PRESCstReaderCollatorEntry *e, PRESCstReaderCollatorRemoteWriterQueue *from,
                  PRESCstReaderCollatorAdmission *admission, const QELNtpTime &now,
                  const MIGRtpsGuid *anonymous = nullptr)
    {
        PRESCstReaderCollatorAdmission local;
        if (admission == nullptr) {
            admission = &local;
        }
        const QELBool result = PRESCstReaderCollator_addCollatorEntryToPolled(collator, admission, e, from, anonymous,
                                                                              &now, &now, changes);
        if (admission->consumed) {
            collator->remoteWriterSampleCount -= REDAInlineList_getSize(&e->samples);
            PRESCstReaderCollator_returnCollatorEntry(collator, e);
        }
        return result;
    }

    PRESCstReaderCollatorInstanceEntry *instance(uint8_t key)
    {
        PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(key);
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(collator, &keyHash);
        return keyedEntry != nullptr ? keyedEntry->instanceEntry : nullptr;
    }

    int32_t polledCount() const
    {
        int32_t count = 0;
        for (PRESCstReaderCollatorEntry *e = collator->entryListHead; e != nullptr; e = e->nextPolled) {
            ++count;
        }
        return count;
    }
};

inline QELNtpTime CollatorAdmitFixture_ms(int64_t milliseconds)
{
    QELNtpTime time;
    time.sec = (int32_t)(milliseconds / 1000);
    time.frac = (uint32_t)(((milliseconds % 1000) << 32) / 1000);
    return time;
}

#endif
