#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"

namespace {

const QELNtpTime CollatorReceiveTest_now = {10, 0};

PRESCstReaderCollatorProperty CollatorReceiveTest_property(int32_t reliability, int32_t historyKind, int32_t maxSamples)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = reliability;
    property.history.kind = historyKind;
    property.history.depth = 10;
    property.sampleAllocation.maximal = maxSamples;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    return property;
}

TEST(PRESCstReaderCollatorReceive, ABestEffortSampleIsReadableAtOnceWithItsInstanceFromThePayload)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1));
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(7, 1));
    EXPECT_TRUE(out.result);
    EXPECT_TRUE(out.dataAvailable);
    ASSERT_EQ(std::vector<int>({7}), bench.polledKeys());
    const PRESCstReaderCollatorEntry *entry = bench.collator->entryListHead;
    EXPECT_EQ(7, entry->keyHash.value[0]);
    ASSERT_NE(nullptr, entry->instanceEntry);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, entry->instanceEntry->instanceState);
    EXPECT_EQ(1, bench.collator->cachedSampleCount);
    EXPECT_EQ(1, bench.collator->remoteWriterSampleCount);
}

TEST(PRESCstReaderCollatorReceive, AReliableWritersSamplesAreCommittedInOrderOnceTheGapCloses)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 0, -1));
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    CollatorReceiveBench::Result out = bench.receive(writer, bench.data(2, 2));
    EXPECT_TRUE(out.result);
    EXPECT_FALSE(out.dataAvailable);
    EXPECT_EQ(1, writer->queuedSampleCount);
    EXPECT_TRUE(bench.polledKeys().empty());

    out = bench.receive(writer, bench.data(1, 1));
    EXPECT_TRUE(out.dataAvailable);
    EXPECT_EQ(std::vector<int>({1, 2}), bench.polledKeys());
    EXPECT_EQ(0, writer->queuedSampleCount);
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&writer->firstRelevantSn));
}

/*
 * The sample awaited next skips the writer's waiting list; whatever order the samples come in, the collator ends
 * as it does for samples in order. Each arrival passes the lowest number not yet received as the first relevant
 * one, as the protocol does. With a per-instance limit the second sample of an instance cannot be admitted yet:
 * it waits in the list, its writer filed for a retry, in either order.
 */
TEST(PRESCstReaderCollatorReceive, AReliableWritersSamplesEndAlikeInAnyArrivalOrder)
{
    struct Arrival {
        uint8_t key;
        int64_t sn;
        bool available; /* the call made samples readable */
        int32_t queued; /* the writer's waiting entries after it */
    };
    struct End {
        std::vector<int> polled;
        int32_t cached, charged, writerCount, queued, rejected;
        int64_t firstRelevant;
        bool retrying;
    };
    const struct {
        const char *name;
        bool perInstanceLimit;
        std::vector<Arrival> arrivals;
    } cases[] = {
        {"in order", false, {{1, 1, true, 0}, {2, 2, true, 0}, {3, 3, true, 0}, {4, 4, true, 0}}},
        {"one late", false, {{1, 1, true, 0}, {3, 3, false, 1}, {2, 2, true, 0}, {4, 4, true, 0}}},
        {"reversed", false, {{4, 4, false, 1}, {3, 3, false, 2}, {2, 2, false, 3}, {1, 1, true, 0}}},
        {"limited, in order", true, {{1, 1, true, 0}, {1, 2, false, 1}}},
        {"limited, reversed", true, {{1, 2, false, 1}, {1, 1, true, 1}}},
    };
    std::vector<End> ends;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property =
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, c.perInstanceLimit ? 1 : 0, -1);
        if (c.perInstanceLimit) {
            property.maxSamplesPerInstance = 1;
        }
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        std::vector<bool> received(8, false);
        auto lowestMissing = [&received] {
            int64_t sn = 1;
            while (received[(size_t)sn]) {
                ++sn;
            }
            return sn;
        };
        int32_t rejected = 0;
        for (const Arrival &a : c.arrivals) {
            const int64_t first = lowestMissing();
            received[(size_t)a.sn] = true;
            const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(a.key, a.sn), first);
            EXPECT_TRUE(out.result) << "sample " << a.sn;
            EXPECT_EQ(out.dataAvailable != QEL_FALSE, a.available) << "sample " << a.sn;
            EXPECT_EQ(writer->queuedSampleCount, a.queued) << "sample " << a.sn;
            rejected += out.rejectedCount;
        }
        ends.push_back({bench.polledKeys(), bench.collator->cachedSampleCount, bench.collator->remoteWriterSampleCount,
                        writer->sampleCount, writer->queuedSampleCount, rejected,
                        REDASequenceNumber_toInt64(&writer->firstRelevantSn), writer->retryNode.list != nullptr});
    }
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), ends[0].polled);
    EXPECT_EQ(5, ends[0].firstRelevant);
    EXPECT_EQ(std::vector<int>({1}), ends[3].polled);
    EXPECT_EQ(1, ends[3].queued);
    EXPECT_EQ(2, ends[3].firstRelevant);
    EXPECT_TRUE(ends[3].retrying);
    for (size_t i : {1u, 2u, 4u}) {
        const size_t reference = i < 3 ? 0 : 3;
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(ends[i].polled, ends[reference].polled);
        EXPECT_EQ(ends[i].cached, ends[reference].cached);
        EXPECT_EQ(ends[i].charged, ends[reference].charged);
        EXPECT_EQ(ends[i].writerCount, ends[reference].writerCount);
        EXPECT_EQ(ends[i].queued, ends[reference].queued);
        EXPECT_EQ(ends[i].firstRelevant, ends[reference].firstRelevant);
        EXPECT_EQ(ends[i].retrying, ends[reference].retrying);
    }
}

TEST(PRESCstReaderCollatorReceive, AFullQueueKeepsTheLastSamplesOrRefusesWithKeepAll)
{
    for (int32_t historyKind : {0, 1}) {
        SCOPED_TRACE(historyKind);
        CollatorReceiveBench bench(
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, historyKind, 2));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_TRUE(bench.receive(writer, bench.data(1, 1)).result);
        ASSERT_TRUE(bench.receive(writer, bench.data(2, 2)).result);
        const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(1, 3));
        if (historyKind == 0) {
            EXPECT_TRUE(out.result);
            EXPECT_EQ(0, out.rejectedCount);
            EXPECT_EQ(std::vector<int>({2, 1}), bench.polledKeys()); /* the incoming instance gave its oldest */
        } else {
            EXPECT_FALSE(out.result);
            EXPECT_EQ(1, out.rejectedCount);
            EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES, out.rejectedReason);
            EXPECT_EQ(std::vector<int>({1, 2}), bench.polledKeys());
        }
        EXPECT_EQ(2, bench.collator->cachedSampleCount);
        EXPECT_EQ(2, bench.collator->remoteWriterSampleCount);
    }
}

TEST(PRESCstReaderCollatorReceive, ABatchAboveTheWritersLimitIsCountedWhole)
{
    PRESCstReaderCollatorProperty property =
        CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1);
    property.maxSamplesPerRemoteWriter = 4;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    const CollatorReceiveBench::Result out = bench.receive(writer, bench.batch(1, 5));
    EXPECT_TRUE(out.result);
    EXPECT_EQ(5, out.lostCount);
    EXPECT_EQ(5, out.rejectedCount);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER, out.lostReason);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER, out.rejectedReason);
    EXPECT_TRUE(bench.polledKeys().empty());
}

TEST(PRESCstReaderCollatorReceive, AnonymousSamplesAreAdmittedUntilTheQueueIsFull)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, 1));
    ASSERT_NE(nullptr, bench.collator);
    QELBool available = QEL_FALSE;
    int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
    PRESCstReaderCollatorKeyHash instance;
    uint32_t mask = 0;
    const QELNtpTime &now = CollatorReceiveTest_now;
    const COMMENDReceivedSample first = bench.data(3, 1);
    EXPECT_TRUE(PRESCstReaderCollator_newAnonData(bench.collator, &available, &lost, &lostReason, &rejected,
                                                  &rejectedReason, &instance, &first, &now, &now, &mask, bench.changes,
                                                  nullptr));
    EXPECT_TRUE(available);
    EXPECT_TRUE(bench.collator->hasAnonymousData);
    EXPECT_EQ(std::vector<int>({3}), bench.polledKeys());
    EXPECT_NE(0u, mask);

    const COMMENDReceivedSample second = bench.data(4, 2);
    EXPECT_FALSE(PRESCstReaderCollator_newAnonData(bench.collator, &available, &lost, &lostReason, &rejected,
                                                   &rejectedReason, &instance, &second, &now, &now, &mask,
                                                   bench.changes, nullptr));
    EXPECT_EQ(1, rejected);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES, rejectedReason);
    EXPECT_EQ(4, instance.value[0]);
    EXPECT_EQ(std::vector<int>({3}), bench.polledKeys());
}

/* A DATA_BATCH of 16-octet samples, one key octet each: the header, the samples, and their information. */
struct CollatorReceiveBatch {
    std::vector<unsigned char> payload = {0, 1, 0, 0};
    std::vector<unsigned char> info = std::vector<unsigned char>(4, 0);

    explicit CollatorReceiveBatch(std::initializer_list<uint8_t> keys)
    {
        for (uint8_t key : keys) {
            std::vector<unsigned char> sample(16, 0);
            sample[4] = key;
            payload.insert(payload.end(), sample.begin(), sample.end());
            /* Data, the inline QoS (none) four octets on, 16 octets of payload; little-endian. */
            const unsigned char record[8] = {0, 0x08, 4, 0, 16, 0, 0, 0};
            info.insert(info.end(), record, record + 8);
        }
    }

    /* The writer gave the sample at index up in the batch: its information stays, flagged. */
    void invalidate(size_t index) { info[4 + 8 * index + 1] |= 0x10; }

    COMMENDReceivedSample received(int64_t sn, int32_t count)
    {
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = REDASequenceNumber_fromInt64(sn);
        r.sample.flags = 0x1;
        r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        r.sample.data.length = (int32_t)payload.size();
        r.sample.sampleInfo.pointer = reinterpret_cast<char *>(info.data());
        r.sample.sampleInfo.length = (int32_t)info.size();
        r.sample.batchSampleCount = count;
        return r;
    }
};

TEST(PRESCstReaderCollatorReceive, ABatchIsSplitIntoEntriesWhereItsInstanceChanges)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1));
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    CollatorReceiveBatch batch({1, 1, 2, 1});
    const CollatorReceiveBench::Result out = bench.receive(writer, batch.received(10, 4));
    EXPECT_TRUE(out.result);
    EXPECT_TRUE(out.dataAvailable);
    EXPECT_EQ(4, bench.collator->cachedSampleCount);
    std::vector<int> sizes;
    std::vector<int64_t> firstNumbers;
    for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
        sizes.push_back(REDAInlineList_getSize(&e->samples));
        const PRESCstReaderCollatorSample *first =
            reinterpret_cast<const PRESCstReaderCollatorSample *>(REDAInlineList_getFirst(&e->samples));
        firstNumbers.push_back(REDASequenceNumber_toInt64(&first->sn));
        EXPECT_EQ(static_cast<const unsigned char *>(first->userSample)[0], e->keyHash.value[0]);
    }
    EXPECT_EQ(std::vector<int>({2, 1, 1}), sizes);
    EXPECT_EQ(std::vector<int64_t>({10, 12, 13}), firstNumbers);
    EXPECT_EQ(4, bench.collator->entrySampleCount);
}

/*
 * The batch announces its live samples only: samples the writer invalidated (replaced while the batch was open)
 * take no part of that count, so the live ones after them are all stored.
 */
TEST(PRESCstReaderCollatorReceive, InvalidatedBatchSamplesDoNotUseUpTheAnnouncedCount)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1));
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    CollatorReceiveBatch batch({1, 1, 2, 2});
    batch.invalidate(0);
    batch.invalidate(2);
    const CollatorReceiveBench::Result out = bench.receive(writer, batch.received(10, 2));
    EXPECT_TRUE(out.result);
    EXPECT_TRUE(out.dataAvailable);
    EXPECT_EQ(2, bench.collator->cachedSampleCount);
    std::vector<int64_t> numbers;
    for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
        for (REDAInlineListNode *n = REDAInlineList_getFirst(&e->samples); n != nullptr; n = n->next) {
            numbers.push_back(REDASequenceNumber_toInt64(&reinterpret_cast<PRESCstReaderCollatorSample *>(n)->sn));
        }
    }
    EXPECT_EQ(std::vector<int64_t>({11, 13}), numbers);
}

TEST(PRESCstReaderCollatorReceive, AFullKeepLastQueueMakesRoomForABatchFromTheInstancesOfItsEntries)
{
    /*
     * Each pre-built entry's instance gives its oldest entry. A batch of one
     * instance frees only one sample here: it is refused, and the sample it
     * pushed out stays out.
     */
    const struct {
        std::initializer_list<uint8_t> keys;
        bool taken;
        std::vector<int> polled;
    } cases[] = {{{1, 2}, true, {3, 1, 2}}, {{1, 1}, false, {2, 3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.taken);
        CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, 3));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_TRUE(bench.receive(writer, bench.data(1, 1)).result);
        ASSERT_TRUE(bench.receive(writer, bench.data(2, 2)).result);
        ASSERT_TRUE(bench.receive(writer, bench.data(3, 3)).result);
        CollatorReceiveBatch batch(c.keys);
        const CollatorReceiveBench::Result out = bench.receive(writer, batch.received(4, 2));
        EXPECT_EQ(c.taken, out.result != 0);
        EXPECT_EQ(c.taken ? 0 : 2, out.rejectedCount);
        EXPECT_EQ(c.polled, bench.polledKeys());
        EXPECT_EQ((int32_t)c.polled.size(), bench.collator->cachedSampleCount);
    }
}

TEST(PRESCstReaderCollatorReceive, TheWritersChargeFollowsItsProtocolAndRefusesAboveItsLimit)
{
    const struct {
        int32_t held;
        bool taken;
        int32_t charge;
    } cases[] = {{-1, true, 1}, {2, true, 3}, {4, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        PRESCstReaderCollatorProperty property =
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1);
        property.maxSamplesPerRemoteWriter = 3;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(1, 1), 1, c.held);
        EXPECT_EQ(c.taken, out.result != 0);
        EXPECT_EQ(c.taken ? 0 : 1, out.rejectedCount);
        if (!c.taken) {
            EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER, out.rejectedReason);
        }
        /* A best-effort writer's samples are handed over: its own charge is what its protocol holds. */
        EXPECT_EQ(c.held < 0 ? 0 : (c.taken ? c.held : 0), writer->sampleCount);
        EXPECT_EQ(c.charge, bench.collator->remoteWriterSampleCount);
    }
}

QELBool CollatorReceiveTest_copy(PRESTypePluginEndpointData, void *destination, const void *source)
{
    memcpy(destination, source, 16);
    return QEL_TRUE;
}

TEST(PRESCstReaderCollatorReceive, LocalSamplesAreNumberedAfterTheWritersLastAndADisposeEndsTheirInstance)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1));
    ASSERT_NE(nullptr, bench.collator);
    bench.holder.type.plugin.copy_sample = CollatorReceiveTest_copy;
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    writer->lastLocalSn = REDASequenceNumber_fromInt64(6);
    char sample[16] = {5};
    PRESCstReaderCollatorLocalData local;
    memset(&local, 0, sizeof(local));
    local.keyHash = CollatorFixture_keyHash(5);
    local.originalWriterSn = {-1, 0xFFFFFFFFu};
    local.sn = {-1, 0xFFFFFFFFu};
    local.sourceNanoseconds = 500000000;
    const QELNtpTime &now = CollatorReceiveTest_now;
    const REDASequenceNumber first = REDASequenceNumber_fromInt64(1);
    for (int i = 0; i < 3; ++i) {
        local.sample = i < 2 ? sample : nullptr;
        local.instanceState = i < 2 ? 0 : 1; /* the last one disposes */
        QELBool available = QEL_FALSE;
        int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
        PRESCstReaderCollatorKeyHash rejectedInstance;
        uint32_t qosMask = 0, mask = 0;
        ASSERT_TRUE(PRESCstReaderCollator_newData(bench.collator, &available, &lost, &lostReason, &rejected,
                                                  &rejectedReason, &rejectedInstance, &qosMask, writer, &first, &first,
                                                  QEL_TRUE, nullptr, &local, nullptr, 0, -1, &now, &now, &mask,
                                                  bench.changes, nullptr));
        EXPECT_TRUE(available);
    }
    EXPECT_EQ(9, REDASequenceNumber_toInt64(&writer->lastLocalSn));
    std::vector<int64_t> numbers;
    for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
        numbers.push_back(REDASequenceNumber_toInt64(&e->sn));
    }
    EXPECT_EQ(std::vector<int64_t>({7, 8, 9}), numbers);
    const PRESCstReaderCollatorEntry *head = bench.collator->entryListHead;
    EXPECT_EQ(5, static_cast<const char *>(head->firstSample.userSample)[0]);
    /* Half a second, through the constant 2^61 / 10^9 rounded down: one below 2^31, as the keyless queue does. */
    EXPECT_EQ(0x7FFFFFFFu, head->firstSample.sourceTimestamp.frac);
    ASSERT_NE(nullptr, head->instanceEntry);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, head->instanceEntry->instanceState);
}

} // namespace
