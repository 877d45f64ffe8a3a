#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commend/BeReaderService.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "support/FailingHeap.h"

/*
 * The keyless reader queue short of memory: made with pools that start at
 * one record and grow one at a time, so that storing, reading and installing
 * conditions reach the heap; after each failure the queue holds what it held
 * before (checked against a model of its polled samples), and works again
 * once memory is back.
 */
namespace {

int ReaderQueueKeylessAllocationFailure_drop(const char *)
{
    return 0;
}

/* Every presentation line enabled, so that the failure logs run too, and printed nowhere. */
class ReaderQueueKeylessAllocationFailureQuiet {
public:
    ReaderQueueKeylessAllocationFailureQuiet()
    {
        saved_ = PRESLog_g_masks;
        PRESLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(ReaderQueueKeylessAllocationFailure_drop);
    }
    ~ReaderQueueKeylessAllocationFailureQuiet()
    {
        QELLog_setPrintFunction(nullptr);
        PRESLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }

private:
    QELLogModuleMasks saved_;
};

/* Passes samples whose first word is odd. */
QELBool ReaderQueueKeylessAllocationFailure_odd(void *, void *, void *, const void *sample, const void *)
{
    return (static_cast<const uint32_t *>(sample)[0] & 1u) != 0;
}

const int32_t ReaderQueueKeylessAllocationFailure_depth = 3;

/* Little-endian wire octets. */
struct ReaderQueueKeylessAllocationFailureBytes {
    std::vector<unsigned char> data;
    void u32(uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            data.push_back((unsigned char)(v >> shift));
        }
    }
};

/* A queue over the three-word type with one writer, the odd-word condition in slot 1, and a model. */
struct ReaderQueueKeylessAllocationFailureBench {
    PRESTypePlugin plugin;
    PRESPsReaderQueueProperty property;
    PRESPsReaderQueue *queue = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *writer = nullptr;
    std::vector<std::vector<unsigned char>> payloads;
    std::vector<uint32_t> model; /* the polled samples' first words, in polled order */
    uint32_t nextSn = 1;
    int reader = 0;

    PRESReaderQueueAvailabilityListener listener;
    int appAcks = 0;
    void *listenerContext[PRES_READER_QUEUE_LISTENER_CONTEXT_WORDS] = {&appAcks, nullptr, nullptr, nullptr, nullptr};
    static int countAppAck(PRESReaderQueueAvailabilityListener *, void **context, void *)
    {
        ++*static_cast<int *>(context[0]);
        return 1;
    }

    /* With availability, the samples of a virtual writer's writers go through the queue's own virtual writer list. */
    explicit ReaderQueueKeylessAllocationFailureBench(int32_t reliability, bool keepLast = true,
                                                      bool availability = false)
    {
        g_psTripleNext = 0;
        memset(&plugin, 0, sizeof(plugin));
        plugin.create_sample = PsTriple_createSample;
        plugin.destroy_sample = PsTriple_destroySample;
        plugin.get_sample = PsTriple_getSample;
        plugin.return_sample = PsTriple_returnSample;
        plugin.deserialize = PsTriple_deserialize;
        plugin.get_serialized_sample_max_size = PsQueueTest_maxSize;
        property = PsReaderQueueFixture_property();
        const PRESReaderQueueAllocation one = {1, -1, 1};
        property.sampleAllocation = one;
        property.infoAllocation = one;
        property.outstandingReadAllocation = {1, 4, 1};
        property.remoteWriterAllocation = {1, 8, 1};
        property.maxQueryConditionFilters = 2;
        property.readerGuid.prefix.hostId = 0x77;
        property.reliability.kind = reliability;
        property.history.kind = keepLast ? 0 : 1;
        property.history.depth = ReaderQueueKeylessAllocationFailure_depth;
        memset(&listener, 0, sizeof(listener));
        listener.sendAppAck = countAppAck;
        if (availability) {
            property.virtualWriterMode = 2;
            property.maxRemoteWritersPerSample = 4;
            property.samplesPerAppAck = -1;
            property.availability.dataAvailabilityWaitingTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
        }
        queue = PRESPsReaderQueue_new(&property, nullptr, &listener, listenerContext, &plugin, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, &reader);
        if (queue == nullptr) {
            return;
        }
        writer = addWriter(1);
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        PRESPsReaderQueue_setQueryCondition(queue, 1, nullptr, nullptr, ReaderQueueKeylessAllocationFailure_odd,
                                            nullptr, nullptr, nullptr, QEL_FALSE, &changes);
    }
    ~ReaderQueueKeylessAllocationFailureBench()
    {
        if (queue != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
            PRESPsReaderQueue_delete(queue);
        }
    }
    ReaderQueueKeylessAllocationFailureBench(const ReaderQueueKeylessAllocationFailureBench &) = delete;
    ReaderQueueKeylessAllocationFailureBench &operator=(const ReaderQueueKeylessAllocationFailureBench &) = delete;

    PRESPsReaderQueueRemoteWriterQueue *addWriter(uint32_t hostId)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = hostId;
        s.remoteWriterGuid.objectId = 0x102;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        return PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &s, QEL_FALSE);
    }

    /* A little-endian DATA numbered sn whose payload's first word is word. */
    COMMENDReceivedSample data(uint32_t sn, uint32_t word)
    {
        ReaderQueueKeylessAllocationFailureBytes payload;
        payload.data = {0, 1, 0, 0};
        payload.u32(word);
        payload.u32(2);
        payload.u32(3);
        payloads.push_back(payload.data);
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = {0, sn};
        r.sample.flags = 0x1 | 0x4;
        r.sample.data.pointer = reinterpret_cast<char *>(payloads.back().data());
        r.sample.data.length = static_cast<int32_t>(payloads.back().size());
        r.writerGuid.prefix.hostId = 1;
        r.writerGuid.objectId = 0x102;
        r.vendorId = 0x0101;
        return r;
    }

    /* A little-endian DATA_BATCH of one sample per word, numbered from firstSn on. */
    COMMENDReceivedSample batch(uint32_t firstSn, const std::vector<uint32_t> &words)
    {
        COMMENDReceivedSample r = data(firstSn, 0);
        ReaderQueueKeylessAllocationFailureBytes payload;
        payload.data = {0, 1, 0, 0};
        ReaderQueueKeylessAllocationFailureBytes records;
        for (uint32_t word : words) {
            payload.u32(word);
            payload.u32(2);
            payload.u32(3);
            /* Data, the inline QoS 4 octets on, 12 octets of payload. */
            records.data.insert(records.data.end(), {0, 0x8, 4, 0});
            records.u32(12);
        }
        ReaderQueueKeylessAllocationFailureBytes info;
        info.u32((uint32_t)records.data.size());
        info.data.insert(info.data.end(), records.data.begin(), records.data.end());
        payloads.push_back(payload.data);
        payloads.push_back(info.data);
        r.sample.data.pointer = reinterpret_cast<char *>(payloads[payloads.size() - 2].data());
        r.sample.data.length = static_cast<int32_t>(payloads[payloads.size() - 2].size());
        r.sample.secondSn = {0, firstSn};
        r.sample.batchSampleCount = (int32_t)words.size();
        r.sample.sampleInfo.pointer = reinterpret_cast<char *>(payloads.back().data());
        r.sample.sampleInfo.length = static_cast<int32_t>(payloads.back().size());
        return r;
    }

    struct Result {
        QELBool result;
        QELBool available;
        int32_t lost, rejected;
    };
    Result receive(PRESPsReaderQueueRemoteWriterQueue *from, const COMMENDReceivedSample &r, uint32_t firstRelevant)
    {
        Result out = {};
        int32_t lostReason = 0, rejectedReason = 0;
        uint32_t qosMask = 0, mask = 0;
        const REDASequenceNumber first = {0, firstRelevant};
        const REDASequenceNumber next = {0, firstRelevant + 1};
        const QELNtpTime now = {1, 0};
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        out.result = PRESPsReaderQueue_newData(queue, &out.available, &out.lost, &lostReason, &out.rejected,
                                               &rejectedReason, &qosMask, from, &first, &next, QEL_TRUE, &r, nullptr,
                                               nullptr, 0, -1, &now, &now, &mask, &changes, nullptr);
        return out;
    }

    /* Receives the next sample (numbered in order) of the word; whether it was stored. */
    bool store(uint32_t word)
    {
        const uint32_t sn = nextSn++;
        const Result out = receive(writer, data(sn, word), sn);
        return out.result && out.available && out.lost == 0 && out.rejected == 0;
    }

    /* The model after storing the word: keep-last pushes the oldest sample out. */
    std::vector<uint32_t> stored(std::vector<uint32_t> m, uint32_t word) const
    {
        if (property.history.kind == 0 && (int32_t)m.size() >= ReaderQueueKeylessAllocationFailure_depth) {
            m.erase(m.begin());
        }
        m.push_back(word);
        return m;
    }

    /* The first words of the polled samples with data, in polled order. */
    std::vector<uint32_t> polled() const
    {
        std::vector<uint32_t> words;
        for (PRESPsReaderQueueEntry *entry = queue->entryListHead; entry != nullptr; entry = entry->queueNext) {
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
                 node = node->next) {
                const PRESReaderQueueSample *sample = reinterpret_cast<const PRESReaderQueueSample *>(node);
                if (sample->hasData && !sample->isRemoved) {
                    words.push_back(static_cast<const uint32_t *>(sample->data)[0]);
                }
            }
        }
        return words;
    }

    int32_t passingCount(int32_t slot) const
    {
        const PRESPsReaderQueueQueryConditionContentFilterEntry &s = queue->queryConditionFilterInfo[slot];
        return s.readCount + s.notReadCount;
    }

    static int32_t oddCount(const std::vector<uint32_t> &words)
    {
        return (int32_t)std::count_if(words.begin(), words.end(), [](uint32_t w) { return (w & 1u) != 0; });
    }

    /*
     * The queue holds the model. A condition that could not file a sample for lack of memory goes without it (the
     * sample stays readable without the condition): with conditionMayLack, it holds at most the model's.
     */
    void expectModel(const char *when, uint64_t k, bool conditionMayLack = false)
    {
        EXPECT_EQ(polled(), model) << when << " k " << k;
        EXPECT_EQ(queue->cachedSampleCount, (int32_t)model.size()) << when << " k " << k;
        if (conditionMayLack) {
            EXPECT_LE(passingCount(1), oddCount(model)) << when << " k " << k;
        } else {
            EXPECT_EQ(passingCount(1), oddCount(model)) << when << " k " << k;
        }
    }

    struct Loan {
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0;
        int32_t infoCount = 0;
        int32_t status = -1;
        QELBool lent = QEL_FALSE;
        std::vector<uint32_t> words;
    };
    void lend(Loan &loan, bool take, int32_t maxSamples = -1)
    {
        uint32_t mask = 0;
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        loan.lent = (take ? PRESPsReaderQueue_take : PRESPsReaderQueue_read)(
            queue, nullptr, &loan.data, &loan.dataCount, &loan.infos, &loan.infoCount, &loan.status,
            maxSamples < 0 ? 100 : maxSamples, 0xFFFF, 0xFFFF, 0xFFFF, -1, &mask, &changes);
        for (int32_t i = 0; loan.lent && i < loan.dataCount; ++i) {
            if (loan.infos[i]->validData) {
                loan.words.push_back(static_cast<uint32_t *>(loan.data[i])[0]);
            }
        }
    }
    /* Ends a loan, once: finishes its records, then gives its arrays back. */
    void finish(Loan &loan)
    {
        if (!loan.lent) {
            return;
        }
        uint32_t mask = 0;
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        PRESPsReaderQueue_finish(queue, loan.infos, loan.infoCount, &mask, &changes);
        void **info = reinterpret_cast<void **>(loan.infos);
        PRESPsReaderQueue_returnSampleArray(queue, &info, &loan.data);
        loan.lent = QEL_FALSE;
    }
    std::vector<uint32_t> takeAll()
    {
        Loan loan;
        lend(loan, true);
        finish(loan);
        return loan.words;
    }
};

TEST(ReaderQueueKeylessAllocationFailure, CreationFailsWhole)
{
    for (bool andAllLater : {false, true}) {
        for (bool availability : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                ReaderQueueKeylessAllocationFailureQuiet quiet;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    ReaderQueueKeylessAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_RELIABLE, true,
                                                               availability);
                    fired = scope.end();
                    if (b.queue != nullptr) {
                        if (b.writer == nullptr) {
                            EXPECT_TRUE(fired) << "k " << k;
                            b.writer = b.addWriter(1);
                        }
                        EXPECT_TRUE(b.store(5)) << "k " << k;
                        EXPECT_EQ(b.takeAll(), std::vector<uint32_t>{5}) << "k " << k;
                    } else {
                        EXPECT_TRUE(fired) << "k " << k;
                    }
                }
                return fired;
            });
            EXPECT_GT(reached, 20u);
        }
    }
}

/* A sample stored short of memory is stored whole, or the queue holds what it held; the next store succeeds. */
TEST(ReaderQueueKeylessAllocationFailure, AStoreShortOfMemoryKeepsWhatTheQueueHeld)
{
    struct Case {
        const char *name;
        int32_t reliability;
        bool keepLast;
        std::vector<uint32_t> before;
        bool availability;
    };
    const Case cases[] = {
        {"best effort, keep all", PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, false, {1, 2, 3, 4}, false},
        {"reliable, keep all", PRES_READER_QUEUE_RELIABILITY_RELIABLE, false, {1, 2, 3, 4}, false},
        {"best effort, replacing the oldest", PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, true, {1, 2, 3, 4}, false},
        {"reliable, replacing the oldest", PRES_READER_QUEUE_RELIABILITY_RELIABLE, true, {1, 2, 3, 4}, false},
        {"reliable, keep all, availability", PRES_READER_QUEUE_RELIABILITY_RELIABLE, false, {1, 2, 3, 4}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                ReaderQueueKeylessAllocationFailureQuiet quiet;
                ReaderQueueKeylessAllocationFailureBench b(c.reliability, c.keepLast, c.availability);
                EXPECT_NE(b.queue, nullptr);
                if (b.queue == nullptr) {
                    return false;
                }
                for (uint32_t word : c.before) {
                    EXPECT_TRUE(b.store(word));
                    b.model = b.stored(b.model, word);
                }
                bool stored;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    stored = b.store(9);
                    fired = scope.end();
                }
                if (stored) {
                    b.model = b.stored(b.model, 9);
                } else {
                    EXPECT_TRUE(fired) << "k " << k;
                }
                b.expectModel("after the armed store", k);
                if (!stored && c.reliability == PRES_READER_QUEUE_RELIABILITY_RELIABLE) {
                    /* A reliable writer sends the sample again; it is stored once. */
                    const uint32_t sn = b.nextSn - 1;
                    const ReaderQueueKeylessAllocationFailureBench::Result again =
                        b.receive(b.writer, b.data(sn, 9), sn);
                    EXPECT_TRUE(again.result && again.available) << "k " << k;
                    b.model = b.stored(b.model, 9);
                }
                EXPECT_TRUE(b.store(11)) << "k " << k;
                b.model = b.stored(b.model, 11);
                b.expectModel("after the next store", k);
                EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
                return fired;
            });
            /* Replacing the oldest sample reuses its records. */
            EXPECT_EQ(reached > 0u, !c.keepLast);
        }
    }
}

/*
 * A read or take short of memory, beside an outstanding loan: nothing is lent, or the first samples are with the
 * out-of-resources status and the others stay; with memory back the same read lends what it would have.
 */
TEST(ReaderQueueKeylessAllocationFailure, AReadOrTakeShortOfMemoryLendsNothingOrTheFirstSamples)
{
    for (bool take : {false, true}) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                ReaderQueueKeylessAllocationFailureQuiet quiet;
                ReaderQueueKeylessAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, false);
                for (uint32_t word : {1, 2, 3, 4, 5}) {
                    EXPECT_TRUE(b.store(word));
                    b.model = b.stored(b.model, word);
                }
                ReaderQueueKeylessAllocationFailureBench::Loan held;
                b.lend(held, false, 1);
                EXPECT_TRUE(held.lent);
                ReaderQueueKeylessAllocationFailureBench::Loan loan;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    b.lend(loan, take);
                    fired = scope.end();
                }
                if (loan.lent && loan.status == PRES_PS_READER_QUEUE_STATUS_OK) {
                    EXPECT_EQ(loan.words, b.model) << "k " << k;
                    b.finish(loan);
                    b.finish(held);
                    if (take) {
                        b.model.clear();
                    }
                    b.expectModel("after the armed read", k);
                } else if (loan.lent) {
                    EXPECT_EQ(loan.status, PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES) << "k " << k;
                    EXPECT_TRUE(fired) << "k " << k;
                    EXPECT_LT(loan.words.size(), b.model.size()) << "k " << k;
                    EXPECT_TRUE(std::equal(loan.words.begin(), loan.words.end(), b.model.begin())) << "k " << k;
                    b.finish(loan);
                    b.finish(held);
                    if (take) {
                        b.model.erase(b.model.begin(), b.model.begin() + (long)loan.words.size());
                    }
                    b.expectModel("after the short read", k);
                } else {
                    EXPECT_TRUE(fired) << "k " << k;
                    b.finish(held);
                    b.expectModel("after the failed read", k);
                }
                EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
}

/* A condition installed over held samples short of memory still counts what it could; once installed again, all. */
TEST(ReaderQueueKeylessAllocationFailure, AQueryConditionShortOfMemoryIsWholeOnceInstalledAgain)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueKeylessAllocationFailureQuiet quiet;
            ReaderQueueKeylessAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, false);
            for (uint32_t word : {1, 2, 3, 5, 6, 7}) {
                EXPECT_TRUE(b.store(word));
                b.model = b.stored(b.model, word);
            }
            PRESReaderQueueQueryConditionChanges changes;
            memset(&changes, 0, sizeof(changes));
            auto install = [&] {
                PRESPsReaderQueue_setQueryCondition(b.queue, 0, nullptr, nullptr,
                                                    ReaderQueueKeylessAllocationFailure_odd, nullptr, nullptr, nullptr,
                                                    QEL_FALSE, &changes);
            };
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                install();
                fired = scope.end();
            }
            EXPECT_EQ(b.queue->installedQueryConditionMask, 3u) << "k " << k;
            EXPECT_LE(b.passingCount(0), b.oddCount(b.model)) << "k " << k;
            EXPECT_TRUE(fired || b.passingCount(0) == b.oddCount(b.model)) << "k " << k;
            b.expectModel("after the armed install", k);
            PRESPsReaderQueue_removeQueryCondition(b.queue, 0);
            EXPECT_EQ(b.passingCount(0), 0) << "k " << k;
            install();
            EXPECT_EQ(b.passingCount(0), b.oddCount(b.model)) << "k " << k;
            EXPECT_TRUE(b.store(9));
            b.model = b.stored(b.model, 9);
            EXPECT_EQ(b.passingCount(0), b.oddCount(b.model)) << "k " << k;
            EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
            EXPECT_EQ(b.passingCount(0), 0) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/* Remote writers made short of memory are made whole or not at all; a writer that leaves takes its waiting samples. */
TEST(ReaderQueueKeylessAllocationFailure, RemoteWritersAreMadeWholeOrNotAtAll)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueKeylessAllocationFailureQuiet quiet;
            ReaderQueueKeylessAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_RELIABLE, false);
            EXPECT_TRUE(b.store(5));
            /* Two samples that wait for the one missing before them. */
            for (uint32_t sn : {3, 4}) {
                b.receive(b.writer, b.data(sn, 20 + sn), 2);
            }
            PRESPsReaderQueueRemoteWriterQueue *others[3] = {};
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                for (uint32_t i = 0; i < 3; ++i) {
                    others[i] = b.addWriter(2 + i);
                }
                fired = scope.end();
            }
            for (uint32_t i = 0; i < 3; ++i) {
                if (others[i] == nullptr) {
                    EXPECT_TRUE(fired) << "k " << k;
                    others[i] = b.addWriter(2 + i);
                    EXPECT_NE(others[i], nullptr) << "k " << k;
                }
            }
            COMMENDReceivedSample r = b.data(1, 7);
            r.writerGuid.prefix.hostId = 2;
            EXPECT_TRUE(b.receive(others[0], r, 1).available) << "k " << k;
            uint32_t mask = 0;
            const QELNtpTime now = {2, 0};
            PRESPsReaderQueue_returnRemoteWriterQueue(b.queue, b.writer, &mask, nullptr, &now, &now);
            b.writer = nullptr;
            b.model = {5, 7};
            b.expectModel("after the writers changed", k);
            EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/*
 * A reliable writer's samples wait for the one missing before them; the store that closes the gap commits them
 * all. Short of memory, every sample is committed once, in order, or dropped and reported lost.
 */
TEST(ReaderQueueKeylessAllocationFailure, AGapClosedShortOfMemoryDropsOnlyWhatItReports)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueKeylessAllocationFailureQuiet quiet;
            ReaderQueueKeylessAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_RELIABLE, false);
            for (uint32_t sn : {2, 3, 4}) {
                const ReaderQueueKeylessAllocationFailureBench::Result out = b.receive(b.writer, b.data(sn, sn), 1);
                EXPECT_TRUE(out.result);
                EXPECT_FALSE(out.available);
            }
            ReaderQueueKeylessAllocationFailureBench::Result out;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                out = b.receive(b.writer, b.data(1, 1), 1);
                fired = scope.end();
            }
            EXPECT_TRUE(out.lost == 0 || fired) << "k " << k;
            const int32_t lost = out.lost;
            REDASequenceNumber first;
            PRESPsReaderQueue_getRemoteWriterQueueFirstRelevantSn(b.queue, &first, b.writer);
            /* The protocol hands the sample on again only while the writer still waits for it. */
            if (REDASequenceNumber_toInt64(&first) <= 1) {
                EXPECT_EQ(b.receive(b.writer, b.data(1, 1), 1).lost, 0) << "k " << k;
                PRESPsReaderQueue_getRemoteWriterQueueFirstRelevantSn(b.queue, &first, b.writer);
            }
            b.receive(b.writer, b.data(5, 5), (uint32_t)REDASequenceNumber_toInt64(&first));
            const std::vector<uint32_t> all = {1, 2, 3, 4, 5};
            b.model = b.polled();
            EXPECT_TRUE(std::includes(all.begin(), all.end(), b.model.begin(), b.model.end())) << "k " << k;
            EXPECT_EQ(all.size() - b.model.size(), (size_t)lost) << "k " << k;
            b.expectModel("after the gap closed", k);
            EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/*
 * A batch stored short of memory is stored whole or refused (a best-effort sample refused is counted lost by the
 * reader, a reliable one sent again): never dropped uncounted. The queue holds what it held, and stores again.
 */
TEST(ReaderQueueKeylessAllocationFailure, ABatchShortOfMemoryIsStoredWholeOrRefused)
{
    for (int32_t reliability : {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                ReaderQueueKeylessAllocationFailureQuiet quiet;
                ReaderQueueKeylessAllocationFailureBench b(reliability, false);
                EXPECT_TRUE(b.store(2));
                b.model = {2};
                const std::vector<uint32_t> words = {1, 3, 5, 7};
                ReaderQueueKeylessAllocationFailureBench::Result out;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    out = b.receive(b.writer, b.batch(2, words), 2);
                    fired = scope.end();
                }
                if (out.result) {
                    EXPECT_TRUE(out.available) << "k " << k;
                    EXPECT_EQ(out.lost, 0) << "k " << k;
                    b.model.insert(b.model.end(), words.begin(), words.end());
                } else {
                    EXPECT_TRUE(fired) << "k " << k;
                    /* Refused: a reliable writer sends it again. */
                    if (reliability == PRES_READER_QUEUE_RELIABILITY_RELIABLE) {
                        EXPECT_TRUE(b.receive(b.writer, b.batch(2, words), 2).result) << "k " << k;
                        b.model.insert(b.model.end(), words.begin(), words.end());
                    }
                }
                b.expectModel("after the armed batch", k, fired);
                b.nextSn = 6;
                EXPECT_TRUE(b.store(9)) << "k " << k;
                b.model.push_back(9);
                b.expectModel("after the next store", k, fired);
                EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 3u);
        }
    }
}

QELBool ReaderQueueKeylessAllocationFailure_copy(void *destination, const void *source, void *)
{
    memcpy(destination, source, 12);
    return QEL_TRUE;
}

/* A local sample (the reader's own writer's) added short of memory: added whole, or the queue holds what it held. */
TEST(ReaderQueueKeylessAllocationFailure, ALocalSampleShortOfMemoryKeepsWhatTheQueueHeld)
{
    auto add = [](ReaderQueueKeylessAllocationFailureBench &b, uint32_t word) {
        const uint32_t sample[3] = {word, 2, 3};
        MIGRtpsGuid writer = {};
        writer.objectId = 0x100C2;
        const QELNtpTime now = {10, 0};
        QELBool available = QEL_FALSE;
        QELBool rejected = QEL_FALSE;
        int32_t reason = 0;
        uint32_t mask = 0;
        const QELBool added = PRESPsReaderQueue_addSample(b.queue, &available, &rejected, &reason,
                                                          ReaderQueueKeylessAllocationFailure_copy, sample, nullptr,
                                                          &writer, &now, QEL_FALSE, &now, &now, &mask, nullptr);
        return added && available && !rejected;
    };
    for (bool keepLast : {false, true}) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                ReaderQueueKeylessAllocationFailureQuiet quiet;
                ReaderQueueKeylessAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, keepLast);
                for (uint32_t word : {1, 2, 3, 4}) {
                    EXPECT_TRUE(add(b, word));
                    b.model = b.stored(b.model, word);
                }
                bool added;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    added = add(b, 5);
                    fired = scope.end();
                }
                if (added) {
                    b.model = b.stored(b.model, 5);
                } else {
                    EXPECT_TRUE(fired) << "k " << k;
                }
                b.expectModel("after the armed add", k);
                EXPECT_TRUE(add(b, 7)) << "k " << k;
                b.model = b.stored(b.model, 7);
                b.expectModel("after the next add", k);
                EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
                return fired;
            });
            /* Replacing the oldest sample reuses its records. */
            EXPECT_EQ(reached > 0u, !keepLast);
        }
    }
}

} // namespace
