#include <gtest/gtest.h>

#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

#include "pres/readerqueue/CollatorModelCoherentFixture.h"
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

/*
 * A batch counts as no more samples than its information block has records for, whatever count it announces: a full
 * KEEP_ALL queue refuses it for the samples it carries.
 */
TEST(PRESCstReaderCollatorReceive, AFullQueueRefusesABatchForTheSamplesItCarries)
{
    for (const int32_t announced : {2, 0x7FFFFFFF}) {
        SCOPED_TRACE(announced);
        CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 1, 2));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_TRUE(bench.receive(writer, bench.data(1, 1)).result);
        ASSERT_TRUE(bench.receive(writer, bench.data(2, 2)).result);
        CollatorReceiveBatch batch({3, 4});
        const CollatorReceiveBench::Result out = bench.receive(writer, batch.received(3, announced));
        EXPECT_FALSE(out.result);
        EXPECT_EQ(2, out.rejectedCount);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES, out.rejectedReason);
        EXPECT_EQ(std::vector<int>({1, 2}), bench.polledKeys());
        EXPECT_EQ(2, bench.collator->cachedSampleCount);
        EXPECT_EQ(2, bench.collator->remoteWriterSampleCount);
    }
}

/*
 * Redundant writers of one virtual writer, into a full KEEP_LAST queue: a copy of a sample already delivered pushes
 * nothing out and is not stored again; a sample the virtual writer had not delivered yet, of an instance held or
 * not, pushes the oldest out as any new sample does. Per instance or for the whole topic alike.
 */
TEST(PRESCstReaderCollatorReceive, ARedundantCopyInAFullKeepLastQueueLeavesItsSamples)
{
    const struct {
        const char *name;
        uint8_t key;
        int64_t sn;
        std::vector<int64_t> polled; /* sequence numbers */
    } cases[] = {
        {"a copy", 2, 2, {1, 2}},
        {"a new sample of a held instance", 2, 3, {1, 3}},
        {"a new sample of a new instance", 3, 3, {2, 3}},
    };
    for (const int32_t scope : {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(scope == PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC ? "topic scope" : "instance scope");
            PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterFixture_property();
            listProperty.accessScope = scope;
            VirtualWriterListHolder writers(listProperty);
            PRESCstReaderCollatorProperty property =
                CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, 2);
            property.presentation.accessScope = scope;
            CollatorReceiveBench bench(property, writers.list);
            ASSERT_NE(nullptr, bench.collator);
            bench.collator->virtualReader = writers.reader;
            PRESCstReaderCollatorRemoteWriterQueue *redundant[2] = {};
            for (uint32_t i = 0; i < 2; ++i) {
                MIGRtpsGuid guid = VirtualWriterFixture_guid(i + 1, 0xEEu);
                MIGRtpsGuid virtualGuid = VirtualWriterFixture_guid(9, 0xDDu);
                QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
                PRESCstReaderCollatorEntityName name = {"writer", nullptr};
                REDASequenceNumber first;
                int32_t reason = 0;
                redundant[i] = PRESCstReaderCollator_getRemoteWriterQueue(
                    bench.collator, &reason, &first, &guid, &virtualGuid, nullptr, &lifespan, 0, 0, &name,
                    PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, nullptr, QEL_FALSE, 0, QEL_FALSE);
                ASSERT_NE(nullptr, redundant[i]);
            }
            ASSERT_EQ(redundant[0]->virtualWriter, redundant[1]->virtualWriter);
            ASSERT_TRUE(bench.receive(redundant[0], bench.data(1, 1)).result);
            ASSERT_TRUE(bench.receive(redundant[0], bench.data(2, 2)).result);
            const CollatorReceiveBench::Result out = bench.receive(redundant[1], bench.data(c.key, c.sn));
            EXPECT_TRUE(out.result);
            EXPECT_EQ(0, out.lostCount);
            EXPECT_EQ(0, out.rejectedCount);
            EXPECT_EQ(c.sn == 3, out.dataAvailable != 0);
            std::vector<int64_t> polled;
            for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
                polled.push_back(REDASequenceNumber_toInt64(&e->sn));
            }
            EXPECT_EQ(c.polled, polled);
            EXPECT_EQ(2, bench.collator->cachedSampleCount);
            EXPECT_EQ(2, bench.collator->remoteWriterSampleCount);
        }
    }
}

/*
 * At the instance limit with alive instances replaceable, a new instance takes the place of the least recently
 * updated alive instance that holds no sample: that one goes, and the limit holds for every instance after it.
 * With no such instance left the new one's sample is rejected.
 */
TEST(PRESCstReaderCollatorReceive, ANewInstanceReplacesTheOldestEmptyAliveInstanceEachTime)
{
    PRESCstReaderCollatorProperty property =
        CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1);
    property.replaceAliveInstances = QEL_TRUE;
    property.instanceAllocation = {2, 2, 1};
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_TRUE(bench.receive(writer, bench.data(1, 1)).result);
    ASSERT_TRUE(bench.receive(writer, bench.data(2, 2)).result);
    ASSERT_EQ(2, bench.takeAll());
    /* The registered instance of the key a received sample carries, or null. */
    auto registered = [&bench](uint8_t key) -> PRESCstReaderCollatorInstanceEntry * {
        PRESCstReaderCollatorKeyHash keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        keyHash.value[0] = key;
        keyHash.length = 16;
        keyHash.kind = PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR;
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(bench.collator, &keyHash);
        return keyedEntry != nullptr ? keyedEntry->instanceEntry : nullptr;
    };
    ASSERT_NE(nullptr, registered(1));
    ASSERT_NE(nullptr, registered(2));
    const struct {
        uint8_t key;
        bool taken;
        uint8_t gone; /* the instance replaced, or 0 */
    } arrivals[] = {{3, true, 1}, {4, true, 2}, {5, false, 0}};
    int64_t sn = 3;
    for (const auto &a : arrivals) {
        SCOPED_TRACE((int)a.key);
        const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(a.key, sn++));
        EXPECT_TRUE(out.result); /* stored, or counted lost and rejected */
        EXPECT_EQ(a.taken, out.dataAvailable != 0);
        EXPECT_EQ(a.taken ? 0 : 1, out.rejectedCount);
        EXPECT_EQ(a.taken, registered(a.key) != nullptr);
        if (a.gone != 0) {
            EXPECT_EQ(nullptr, registered(a.gone)) << "the replaced instance stays";
        }
        EXPECT_EQ(2, bench.collator->registeredInstanceCount);
        EXPECT_EQ(nullptr, bench.collator->replacementInstance);
    }
    EXPECT_EQ(std::vector<int>({3, 4}), bench.polledKeys());
}

/*
 * Destination order by source timestamp: a sample stamped before the last one admitted is dropped, compared within
 * its instance, or across the topic when the order's scope is the topic; at an equal stamp the smaller writer GUID
 * wins.
 */
TEST(PRESCstReaderCollatorReceive, SourceOrderDropsOlderSamplesOfTheInstanceOrOfTheTopic)
{
    struct Arrival {
        uint32_t writer;
        uint8_t key;
        uint32_t stamp;  /* fraction of the second */
        int32_t sec = 1; /* the stamp's second */
    };
    const struct {
        const char *name;
        int32_t scope;
        std::vector<Arrival> arrivals;
        std::vector<int64_t> polled; /* sequence numbers, one per arrival from 1 */
    } cases[] = {
        {"older stamp, other instance", 0, {{1, 1, 5}, {1, 2, 4}}, {1, 2}},
        {"older stamp, other instance, topic scope", 1, {{1, 1, 5}, {1, 2, 4}}, {1}},
        {"older stamp, same instance", 0, {{1, 1, 5}, {1, 1, 4}}, {1}},
        {"same stamp, later writer GUID", 1, {{1, 1, 5}, {2, 2, 5}}, {1}},
        {"same stamp, earlier writer GUID", 1, {{2, 1, 5}, {1, 2, 5}}, {1, 2}},
        /* A writer whose clock starts at the epoch (a simulation's time): nothing came before its first stamp. */
        {"first stamps at the epoch", 0, {{2, 1, 0, 0}, {1, 2, 0, 0}}, {1, 2}},
        {"first stamp at the epoch, topic scope", 1, {{2, 1, 0, 0}, {2, 2, 0, 0}}, {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property =
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1);
        property.destinationOrder.kind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
        property.destinationOrder.scope = c.scope;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writers[3] = {nullptr, bench.writer(1), bench.writer(2)};
        int64_t sn = 1;
        for (const Arrival &a : c.arrivals) {
            COMMENDReceivedSample received = bench.data(a.key, sn++);
            received.sample.sourceTimestamp = {a.sec, a.stamp};
            received.writerGuid = writers[a.writer]->writerGuid;
            EXPECT_TRUE(bench.receive(writers[a.writer], received).result);
        }
        std::vector<int64_t> polled;
        for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
            polled.push_back(REDASequenceNumber_toInt64(&e->sn));
        }
        EXPECT_EQ(c.polled, polled);
        EXPECT_EQ((int32_t)c.polled.size(), bench.collator->cachedSampleCount);
    }
}

/*
 * A reliable writer's samples of one instance that waited behind a lost one are admitted together when the repair
 * comes. The time-based filter keeps those their writer stamped the minimum separation apart, among them a sample
 * written long after a burst; samples stamped closer, or stamped by a clock that went back, or stamped by another
 * writer whose clock the reader cannot compare, count at the time they are admitted and are dropped.
 */
TEST(PRESCstReaderCollatorReceive, SamplesReleasedTogetherByARepairKeepTheirWritersSpacingThroughTheTimeFilter)
{
    struct Arrival {
        uint32_t writer;
        int64_t stampMs;           /* source timestamp, from 1 s on */
        bool afterRelease = false; /* comes in order a millisecond after the repair */
    };
    const struct {
        const char *name;
        std::vector<Arrival> arrivals; /* sequence numbers 1 on of each writer; each writer's first comes last */
        std::vector<int64_t> polledStamps;
    } cases[] = {
        {"written apart", {{1, 0}, {1, 20}, {1, 40}, {1, 60}}, {0, 20, 40, 60}},
        {"a burst and one written long after", {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 100}}, {0, 100}},
        {"one written long after, coming just after the repair", {{1, 0}, {1, 1}, {1, 100, true}}, {0, 100}},
        {"written closer than the separation", {{1, 0}, {1, 5}, {1, 9}}, {0}},
        {"a clock that went back", {{1, 50}, {1, 0}, {1, 30}}, {50}},
        {"another writer's, stamped later", {{1, 0}, {2, 100}}, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property =
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 1, -1);
        property.minimumSeparation = CollatorAdmitFixture_ms(10);
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writers[3] = {nullptr, bench.writer(1), bench.writer(2)};
        /* All but each writer's first arrive a millisecond apart; the repair of the first comes a second later. */
        std::map<uint32_t, int64_t> sns;
        std::vector<std::pair<uint32_t, COMMENDReceivedSample>> firsts;
        std::vector<std::pair<uint32_t, COMMENDReceivedSample>> afterwards;
        int64_t arrivedMs = 10000;
        for (const Arrival &a : c.arrivals) {
            const int64_t sn = ++sns[a.writer];
            COMMENDReceivedSample received = bench.data(1, sn);
            received.sample.sourceTimestamp = CollatorAdmitFixture_ms(1000 + a.stampMs);
            received.writerGuid = writers[a.writer]->writerGuid;
            if (sn == 1) {
                firsts.push_back({a.writer, received});
            } else if (a.afterRelease) {
                afterwards.push_back({a.writer, received});
            } else {
                EXPECT_TRUE(
                    bench.receiveFrom(writers[a.writer], received, 1, 0, CollatorAdmitFixture_ms(arrivedMs++)).result);
            }
        }
        for (const auto &first : firsts) {
            EXPECT_TRUE(
                bench.receiveFrom(writers[first.first], first.second, 1, 0, CollatorAdmitFixture_ms(11000)).result);
        }
        for (size_t i = 0; i < afterwards.size(); ++i) {
            const auto &later = afterwards[i];
            const int64_t sn = REDASequenceNumber_toInt64(&later.second.sample.writerSn);
            EXPECT_TRUE(
                bench
                    .receiveFrom(writers[later.first], later.second, sn, 0, CollatorAdmitFixture_ms(11001 + (int64_t)i))
                    .result);
        }
        std::vector<int64_t> polledStamps;
        for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
            const QELNtpTime stamp = e->firstSample.sourceTimestamp;
            polledStamps.push_back((stamp.sec - 1) * 1000 +
                                   (int64_t)((((uint64_t)stamp.frac * 1000) + 0xFFFFFFFFu) >> 32));
        }
        EXPECT_EQ(c.polledStamps, polledStamps);
        EXPECT_EQ(0, writers[1]->queuedSampleCount);
    }
}

/*
 * In availability mode a writer's samples that wait in its virtual writer for another stream's count against the
 * writer's limit: the next sample past it is rejected and refused, to be sent again, and nothing of it is kept.
 */
TEST(PRESCstReaderCollatorReceive, SamplesWaitingForAvailabilityCountAgainstTheWritersLimit)
{
    PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterFixture_property();
    listProperty.dataAvailabilityWaitingTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
    VirtualWriterListHolder writers(listProperty);
    PRESCstReaderCollatorProperty property =
        CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 1, -1);
    property.virtualWriterMode = 2;
    property.maxSamplesPerRemoteWriter = 1;
    CollatorReceiveBench bench(property, writers.list);
    ASSERT_NE(nullptr, bench.collator);
    bench.collator->virtualReader = writers.reader;
    MIGRtpsGuid guid = VirtualWriterFixture_guid(1, 0xEEu);
    MIGRtpsGuid virtualGuid = VirtualWriterFixture_guid(9, 0xDDu);
    QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESCstReaderCollatorEntityName name = {"writer", nullptr};
    REDASequenceNumber first;
    int32_t reason = 0;
    PRESCstReaderCollatorRemoteWriterQueue *writer = PRESCstReaderCollator_getRemoteWriterQueue(
        bench.collator, &reason, &first, &guid, &virtualGuid, nullptr, &lifespan, 0, 0, &name,
        PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE);
    ASSERT_NE(nullptr, writer);
    /* The writer's stream begins at 2: the virtual writer still waits for 1. */
    CollatorReceiveBench::Result out = bench.receive(writer, bench.data(1, 2), 2);
    EXPECT_TRUE(out.result);
    EXPECT_FALSE(out.dataAvailable);
    ASSERT_EQ(1, writer->virtualQueueSampleCount);
    const int32_t cached = bench.collator->cachedSampleCount;
    const int32_t charged = bench.collator->remoteWriterSampleCount;
    out = bench.receive(writer, bench.data(1, 3), 3);
    EXPECT_FALSE(out.result);
    EXPECT_EQ(1, out.rejectedCount);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER, out.rejectedReason);
    EXPECT_EQ(1, writer->virtualQueueSampleCount);
    EXPECT_EQ(0, writer->entries.nodeCount);
    EXPECT_EQ(cached, bench.collator->cachedSampleCount);
    EXPECT_EQ(charged, bench.collator->remoteWriterSampleCount);
    EXPECT_TRUE(bench.polledKeys().empty());
}

/*
 * Under coherent access a best-effort writer's sample that belongs to a coherent set is refused, uncounted, and
 * nothing of it stays; outside a set, or without coherent access, it is read at once.
 */
TEST(PRESCstReaderCollatorReceive, ABestEffortSampleOfACoherentSetIsRefusedUnderCoherentAccess)
{
    /* COHERENT_SET (7), little-endian, then the sentinel. */
    unsigned char inSet[] = {0x56, 0, 8, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0};
    const struct {
        const char *name;
        QELBool coherentAccess;
        bool inSet;
        bool accepted;
    } cases[] = {
        {"in a set, coherent access", QEL_TRUE, true, false},
        {"in no set, coherent access", QEL_TRUE, false, true},
        {"in a set, no coherent access", QEL_FALSE, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property =
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1);
        property.presentation.coherentAccess = c.coherentAccess;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        COMMENDReceivedSample received = bench.data(1, 1);
        if (c.inSet) {
            received.sample.flags |= PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS;
            received.sample.inlineQos.pointer = reinterpret_cast<char *>(inSet);
            received.sample.inlineQos.length = (int32_t)sizeof(inSet);
        }
        const CollatorReceiveBench::Result out = bench.receive(writer, received);
        EXPECT_EQ(c.accepted, out.result != 0);
        EXPECT_EQ(c.accepted, out.dataAvailable != 0);
        EXPECT_EQ(0, out.rejectedCount);
        EXPECT_EQ(0, out.lostCount);
        EXPECT_EQ(c.accepted ? 1 : 0, bench.collator->cachedSampleCount);
        EXPECT_EQ(c.accepted ? 1 : 0, bench.collator->remoteWriterSampleCount);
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

/*
 * A reliable writer's batch that can never fit its writer limit: outside a coherent set, or in a set that began
 * at or before what the writer may still send, it is counted lost and rejected and the set is remembered as broken;
 * a set that begins later is refused uncounted, for the protocol to offer it again.
 */
TEST(PRESCstReaderCollatorReceive, AReliableWritersBatchBeyondItsLimitIsCountedUnlessItsSetIsStillToCome)
{
    const struct {
        const char *name;
        bool inSet;
        uint8_t setSn;
        QELBool result;
        int32_t counted;
        int64_t minCoherentSetSn;
    } cases[] = {
        /* Bringing the writer up to its first relevant number starts the sets it may still complete there. */
        {"in no set", false, 0, QEL_TRUE, 3, 9},
        {"in a set that began before", true, 5, QEL_TRUE, 3, 6},
        {"in a set that begins at the first relevant number", true, 9, QEL_TRUE, 3, 10},
        {"in a set still to come", true, 12, QEL_FALSE, 0, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property =
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 0, -1);
        property.presentation.coherentAccess = QEL_TRUE;
        property.maxSamplesPerRemoteWriter = 2;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        /* COHERENT_SET, little-endian, then the sentinel. */
        unsigned char inSet[] = {0x56, 0, 8, 0, 0, 0, 0, 0, c.setSn, 0, 0, 0, 1, 0, 0, 0};
        COMMENDReceivedSample received = bench.batch(20, 3);
        if (c.inSet) {
            received.sample.flags |= PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS;
            received.sample.inlineQos.pointer = reinterpret_cast<char *>(inSet);
            received.sample.inlineQos.length = (int32_t)sizeof(inSet);
        }
        ReaderQueueLog log;
        const CollatorReceiveBench::Result out = bench.receive(writer, received, 9);
        EXPECT_EQ(c.result, out.result);
        EXPECT_EQ(c.counted, out.lostCount);
        EXPECT_EQ(c.counted, out.rejectedCount);
        if (c.counted > 0) {
            EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER, out.lostReason);
            EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER, out.rejectedReason);
        }
        EXPECT_EQ(c.counted > 0, log.contains("Batch rejected. The number of samples in the batch, 3, exceeds the "
                                              "DataReader's max_samples_per_remote_writer resource limit, 2\n"));
        EXPECT_EQ(c.minCoherentSetSn, REDASequenceNumber_toInt64(&writer->minCoherentSetSn));
        EXPECT_EQ(9, REDASequenceNumber_toInt64(&writer->firstRelevantSn));
        EXPECT_TRUE(bench.polledKeys().empty());
        EXPECT_EQ(0, bench.collator->cachedSampleCount);
        EXPECT_EQ(0, writer->queuedSampleCount);
    }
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

/*
 * An instance that a writer without a queue registered stays, alive, for that writer's queue to take over, until
 * its owner gives it up: then it goes with its last sample's loan (at once when none is lent), unless a later
 * sample of it came meanwhile, before the owner gave it up or after. Nor does it go while the queue of the writer
 * the owner names as its keeper holds it; another writer's queue does not keep it.
 */
TEST(PRESCstReaderCollatorReceive, AnAnonymousWritersInstanceGoesOnceGivenUpAndItsSamplesAreBack)
{
    enum class GivenUp { Never, DuringTheLoan, AfterTheLoan, BeforeALaterSample, AfterALaterSample };
    const struct {
        const char *name;
        GivenUp givenUp;
        bool queued;     /* the writer's queue exists before its sample comes */
        uint32_t keeper; /* the writer named as the instance's keeper: 1 the one that wrote it */
        bool taken;      /* giving it up is taken */
        bool stays;      /* the instance is there after the loans */
        int32_t writers; /* writers on it once the writer's queue is made */
    } cases[] = {
        {"never given up: kept for the queue", GivenUp::Never, false, 1, false, true, 1},
        {"given up while lent", GivenUp::DuringTheLoan, false, 1, true, false, 0},
        {"given up with nothing lent", GivenUp::AfterTheLoan, false, 1, true, false, 0},
        {"a later sample after it was given up", GivenUp::BeforeALaterSample, false, 1, true, true, 1},
        {"a later sample before it was given up", GivenUp::AfterALaterSample, false, 1, false, true, 1},
        {"its keeper's queue holds it", GivenUp::DuringTheLoan, true, 1, false, true, 1},
        {"another writer's queue holds it", GivenUp::DuringTheLoan, true, 2, true, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *queue = c.queued ? bench.writer(1) : nullptr;
        const auto arrive = [&](int64_t sn) {
            COMMENDReceivedSample received = bench.data(3, sn);
            received.writerGuid = VirtualWriterFixture_guid(1, 0xEEu);
            if (queue != nullptr) {
                EXPECT_TRUE(bench.receive(queue, received, sn).result);
                return;
            }
            QELBool available = QEL_FALSE;
            int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
            PRESCstReaderCollatorKeyHash instance;
            uint32_t mask = 0;
            const QELNtpTime &now = CollatorReceiveTest_now;
            EXPECT_TRUE(PRESCstReaderCollator_newAnonData(bench.collator, &available, &lost, &lostReason, &rejected,
                                                          &rejectedReason, &instance, &received, &now, &now, &mask,
                                                          bench.changes, nullptr));
        };
        const PRESCstReaderCollatorKeyHash key = CollatorReceiveBench::keyHash(3);
        const MIGRtpsGuid keeper = VirtualWriterFixture_guid(c.keeper, 0xEEu);
        bool taken = false;
        arrive(1);
        CollatorReceiveLoan loan;
        ASSERT_TRUE(bench.take(loan));
        ASSERT_EQ(1, loan.dataCount);
        const REDASequenceNumber &seen = loan.infos[0]->receptionSequenceNumber;
        const uint64_t lentArrival = (uint64_t)(uint32_t)seen.high << 32 | seen.low;
        const auto giveUp = [&] {
            taken = PRESCstReaderCollator_endInstanceOnceReturned(bench.collator, &key, lentArrival, &keeper) != 0;
        };
        if (c.givenUp == GivenUp::AfterALaterSample) {
            arrive(2);
        }
        if (c.givenUp == GivenUp::DuringTheLoan || c.givenUp == GivenUp::BeforeALaterSample ||
            c.givenUp == GivenUp::AfterALaterSample) {
            giveUp();
            EXPECT_NE(nullptr, bench.instanceOf(3)) << "gone while its sample is lent";
        }
        if (c.givenUp == GivenUp::BeforeALaterSample) {
            arrive(2);
        }
        bench.finish(loan);
        if (c.givenUp == GivenUp::AfterTheLoan) {
            ASSERT_NE(nullptr, bench.instanceOf(3));
            giveUp();
        }
        if (c.givenUp == GivenUp::BeforeALaterSample || c.givenUp == GivenUp::AfterALaterSample) {
            EXPECT_EQ(1, bench.takeAll());
        }
        EXPECT_EQ(c.taken, taken);
        EXPECT_EQ(c.stays, bench.instanceOf(3) != nullptr);
        EXPECT_EQ(c.stays ? 1 : 0, bench.collator->instanceCount);
        if (queue == nullptr) {
            queue = bench.writer(1);
            ASSERT_NE(nullptr, queue);
        }
        const PRESCstReaderCollatorInstanceEntry *instance = bench.instanceOf(3);
        EXPECT_EQ(c.writers, instance != nullptr ? REDAInlineList_getSize(&instance->writers) : 0);
    }
}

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
 * The samples of a batch are numbered on from its first sample's number: from the last numbers there are, they wrap
 * as an increment does, and the batch is read whole.
 */
TEST(PRESCstReaderCollatorReceive, ABatchNumberedUpToTheLastSequenceNumbersIsReadWhole)
{
    const struct {
        int64_t first;
        int64_t second;
    } cases[] = {{20, 21}, {0xFFFFFFFFll, 0x100000000ll}, {INT64_MAX, INT64_MIN}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        CollatorReceiveBatch batch({1, 1});
        EXPECT_TRUE(bench.receive(writer, batch.received(10, 2, c.first)).result);
        ASSERT_NE(nullptr, bench.collator->entryListHead);
        const PRESCstReaderCollatorEntry *entry = bench.collator->entryListHead;
        ASSERT_EQ(2, REDAInlineList_getSize(&entry->samples));
        const PRESCstReaderCollatorSample *first =
            reinterpret_cast<const PRESCstReaderCollatorSample *>(REDAInlineList_getFirst(&entry->samples));
        const PRESCstReaderCollatorSample *second =
            reinterpret_cast<const PRESCstReaderCollatorSample *>(REDAInlineListNode_getNext(&first->node));
        EXPECT_EQ(c.first, REDASequenceNumber_toInt64(&first->sn));
        EXPECT_EQ(c.second, REDASequenceNumber_toInt64(&second->sn));
        EXPECT_EQ(2, bench.collator->cachedSampleCount);
    }
}

/*
 * KEEP_LAST per instance with a batch entry longer than the depth: the instance's older entries go first, then the
 * entry's own first samples, so the instance keeps the depth's newest samples.
 */
TEST(PRESCstReaderCollatorReceive, ABatchLongerThanTheDepthKeepsOnlyItsNewestSamples)
{
    const struct {
        const char *name;
        bool olderSample;
        std::vector<int64_t> kept;
    } cases[] = {{"alone", false, {12, 13}}, {"after an older sample", true, {12, 13}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property =
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, -1);
        property.history.depth = 2;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        if (c.olderSample) {
            ASSERT_TRUE(bench.receive(writer, bench.data(1, 1)).result);
        }
        CollatorReceiveBatch batch({1, 1, 1, 1});
        const CollatorReceiveBench::Result out = bench.receive(writer, batch.received(10, 4));
        EXPECT_TRUE(out.result);
        EXPECT_TRUE(out.dataAvailable);
        std::vector<int64_t> numbers;
        for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
            for (REDAInlineListNode *n = REDAInlineList_getFirst(&e->samples); n != nullptr; n = n->next) {
                numbers.push_back(REDASequenceNumber_toInt64(&reinterpret_cast<PRESCstReaderCollatorSample *>(n)->sn));
            }
        }
        EXPECT_EQ(c.kept, numbers);
        EXPECT_EQ(2, bench.collator->cachedSampleCount);
        EXPECT_EQ(2, bench.collator->remoteWriterSampleCount);
        EXPECT_EQ(2, bench.collator->entrySampleCount);
        ASSERT_NE(nullptr, bench.collator->entryListHead);
        EXPECT_EQ(2, bench.collator->entryListHead->instanceEntry->historyCount);
    }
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

/*
 * A batch sample that the type plug-in drops while its payload is read is never readable, whether the batch is built
 * in one pass or, in a full KEEP_LAST queue, first counted and then stored.
 */
TEST(PRESCstReaderCollatorReceive, ABatchSampleThePluginDropsIsNeverReadable)
{
    const struct {
        bool full;
        std::vector<int> polled;
    } cases[] = {{false, {1}}, {true, {7, 1}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.full);
        CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, 0, 3));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        if (c.full) {
            ASSERT_TRUE(bench.receive(writer, bench.data(5, 1)).result);
            ASSERT_TRUE(bench.receive(writer, bench.data(6, 2)).result);
            ASSERT_TRUE(bench.receive(writer, bench.data(7, 3)).result);
        }
        /* Sample 1 of key 1; then a sample of key 2 (by its KEY_HASH) whose four octets the plug-in drops. */
        CollatorReceiveBatch batch({1});
        batch.payload.insert(batch.payload.end(), 4, 0);
        const unsigned char record[8] = {0, 0x0A, 4, 0, 4, 0, 0, 0};
        batch.info.insert(batch.info.end(), record, record + 8);
        std::vector<unsigned char> qos(24, 0);
        qos[0] = 0x70; /* KEY_HASH */
        qos[2] = 16;
        qos[4] = 2;
        qos[20] = 0x01; /* the sentinel */
        batch.info.insert(batch.info.end(), qos.begin(), qos.end());
        EXPECT_TRUE(bench.receive(writer, batch.received(4, 2)).result);
        EXPECT_EQ(c.polled, bench.polledKeys());
        EXPECT_EQ((int32_t)c.polled.size(), bench.collator->cachedSampleCount);
        EXPECT_EQ((int32_t)c.polled.size(), bench.collator->remoteWriterSampleCount);
    }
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

/*
 * KEEP_LAST bounded by max_samples, from a reliable writer whose protocol reports what it has reserved: the next
 * awaited sample of an instance pushes that instance's oldest out; a later sample is refused and pushes nothing out
 * until its predecessor has come; a sample of an instance that holds nothing pushes out the queue's oldest.
 */
TEST(PRESCstReaderCollatorReceive, AReliableSampleInAFullKeepLastQueuePushesOutItsInstancesOldestOnlyInOrder)
{
    struct Arrival {
        uint8_t key;
        int64_t sn, firstRelevant;
        int32_t held;
        bool taken;
    };
    const struct {
        const char *name;
        std::vector<Arrival> arrivals;
        std::vector<int> polled;
    } cases[] = {
        {"in order", {{1, 1, 1, 1, true}, {2, 2, 2, 1, true}, {1, 3, 3, 1, true}}, {2, 1}},
        {"a later sample first",
         {{1, 1, 1, 1, true}, {2, 2, 2, 1, true}, {1, 4, 3, 2, false}, {1, 3, 3, 1, true}},
         {2, 1}},
        {"a new instance", {{1, 1, 1, 1, true}, {2, 2, 2, 1, true}, {3, 3, 3, 1, true}}, {2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 0, 2));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        for (const Arrival &a : c.arrivals) {
            const CollatorReceiveBench::Result out =
                bench.receive(writer, bench.data(a.key, a.sn), a.firstRelevant, a.held);
            EXPECT_EQ(a.taken, out.result != 0) << "sample " << a.sn;
            EXPECT_EQ(a.taken ? 0 : 1, out.rejectedCount) << "sample " << a.sn;
            if (!a.taken) {
                EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES, out.rejectedReason);
            }
            EXPECT_EQ(0, writer->queuedSampleCount) << "sample " << a.sn;
            EXPECT_EQ(bench.collator->cachedSampleCount, bench.collator->remoteWriterSampleCount) << "sample " << a.sn;
        }
        EXPECT_EQ(c.polled, bench.polledKeys());
        EXPECT_EQ(2, bench.collator->cachedSampleCount);
        EXPECT_EQ(0, writer->sampleCount);
    }
}

TEST(PRESCstReaderCollatorReceive, ASecondCopyOfAWaitingReliableSampleIsDropped)
{
    CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 0, -1));
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_TRUE(bench.receive(writer, bench.data(2, 2), 1, 2).result);
    {
        ReaderQueueLog log;
        const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(2, 2), 1, -1);
        EXPECT_TRUE(out.result);
        EXPECT_EQ(0, out.rejectedCount);
        EXPECT_TRUE(log.contains("node already created\n"));
    }
    EXPECT_EQ(1, writer->queuedSampleCount);
    EXPECT_EQ(2, writer->sampleCount);
    const CollatorReceiveBench::Result out = bench.receive(writer, bench.data(1, 1), 1, -1);
    EXPECT_TRUE(out.dataAvailable);
    EXPECT_EQ(std::vector<int>({1, 2}), bench.polledKeys());
    EXPECT_EQ(0, writer->queuedSampleCount);
    EXPECT_EQ(0, writer->sampleCount);
    EXPECT_EQ(2, bench.collator->cachedSampleCount);
    EXPECT_EQ(2, bench.collator->remoteWriterSampleCount);
}

QELBool CollatorReceiveTest_passAll(void *, void *, void *, const void *, const PRESCstReaderCollatorEntry *)
{
    return QEL_TRUE;
}

/*
 * With a query condition installed, an instance's first sample gives it its first state and the condition counts
 * it; neither that nor the instance's later samples are an illegal state change.
 */
TEST(PRESCstReaderCollatorReceive, AnInstancesFirstSamplesUnderAQueryConditionLogNoError)
{
    for (int32_t reliability : {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
        SCOPED_TRACE(reliability);
        PRESCstReaderCollatorProperty property = CollatorReceiveTest_property(reliability, 0, -1);
        property.maxQueryConditionFilters = 1;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        ASSERT_TRUE(CollatorFixture_setSlotZeroFilter(bench.collator, CollatorReceiveTest_passAll));
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ReaderQueueLog log;
        for (int64_t sn : {1, 2}) {
            EXPECT_TRUE(bench.receive(writer, bench.data(7, sn), sn).dataAvailable);
        }
        EXPECT_FALSE(log.contains("Illegal state change")) << log.output();
        EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, bench.instanceOf(7)->instanceState);
        uint32_t masks[33] = {};
        PRESCstReaderCollator_getQueryConditionStateMasks(bench.collator, masks);
        EXPECT_EQ(1u << 1, masks[1]); /* NOT_READ, NEW, ALIVE */
    }
}

} // namespace

/* The fake type's decoding, failing for the one key that stands for a payload nothing can read. */
QELBool CollatorReceiveTest_deserializeUnlessUnreadable(PRESTypePluginEndpointData data, void **sample,
                                                        QELBool *dropSample, QELCdrStream *stream, QELBool header,
                                                        QELBool whole, void *support)
{
    const unsigned char *position = reinterpret_cast<const unsigned char *>(stream->currentPosition);
    if (QELCdrStream_getRemainder(stream) >= 5 && position[4] == 0xEE) {
        return QEL_FALSE;
    }
    return TwelveByteKeyCodec::deserializeKey(data, sample, dropSample, stream, header, whole, support);
}

/*
 * A reliable writer's sample that cannot be read is dropped, and the samples that came before it and waited for it
 * go to the reader with it: they waited only for that number, which will not come again (a peer's announcement a
 * discovery reader cannot hold, arriving after the next one, held that next one back until a later sample came).
 */
TEST(PRESCstReaderCollatorReceive, AnUnreadableSampleAtTheGapLetsTheSamplesThatWaitedForItIn)
{
    const struct {
        const char *name;
        int32_t historyKind;
    } cases[] = {{"keep last", 0}, {"keep all", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CollatorReceiveBench bench(
            CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, c.historyKind, -1));
        ASSERT_NE(nullptr, bench.collator);
        bench.holder.type.plugin.deserialize = CollatorReceiveTest_deserializeUnlessUnreadable;
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        /* Numbers 2 and 3 come first, behind the hole at 1. */
        for (int64_t sn : {2, 3}) {
            const CollatorReceiveBench::Result out =
                bench.receiveBetween(writer, bench.data((uint8_t)sn, sn), 1, 1, 0, CollatorReceiveTest_now);
            EXPECT_TRUE(out.result);
            EXPECT_FALSE(out.dataAvailable);
        }
        ASSERT_EQ(2, writer->queuedSampleCount);
        const CollatorReceiveBench::Result out =
            bench.receiveBetween(writer, bench.data(0xEE, 1), 1, 4, 0, CollatorReceiveTest_now);
        EXPECT_TRUE(out.result) << "dropped, not refused: a reliable writer would send it again for ever";
        EXPECT_TRUE(out.dataAvailable);
        EXPECT_EQ(std::vector<int>({2, 3}), bench.polledKeys());
        EXPECT_EQ(0, writer->queuedSampleCount);
        EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer->firstRelevantSn));
        /* And the next sample in order is taken as any is. */
        const CollatorReceiveBench::Result next =
            bench.receiveBetween(writer, bench.data(4, 4), 4, 5, 0, CollatorReceiveTest_now);
        EXPECT_TRUE(next.dataAvailable);
        EXPECT_EQ(std::vector<int>({2, 3, 4}), bench.polledKeys());
    }
}

namespace {

/*
 * The fake type with a value: a sample's octet 12 holds the octet its payload carries after the key, where the
 * content filter below looks. The value is no part of the key.
 */
QELBool CollatorReceiveTest_deserializeValued(PRESTypePluginEndpointData, void **sample, QELBool *,
                                              QELCdrStream *stream, QELBool, QELBool, void *)
{
    if (!QELCdrStream_checkSize(stream, 16)) {
        return QEL_FALSE;
    }
    char header[4];
    QELCdrStream_getBytes(stream, header, 4);
    QELCdrStream_getBytes(stream, *sample, 12);
    static_cast<char *>(*sample)[12] = 0;
    if (QELCdrStream_getRemainder(stream) > 0) {
        QELCdrStream_getBytes(stream, static_cast<char *>(*sample) + 12, 1);
    }
    return QEL_TRUE;
}

/* The reader's content filter: even values pass. */
QELBool CollatorReceiveTest_evenValue(void *, const void *sample, const void *)
{
    return static_cast<const unsigned char *>(sample)[12] % 2 == 0 ? QEL_TRUE : QEL_FALSE;
}

/* The same filter on the serialized sample, whose value is the fourth octet from its end. */
QELBool CollatorReceiveTest_evenValueSerialized(void *, void *, void *, QELCdrStream *stream,
                                                const PRESCstReaderCollatorEntry *)
{
    const int32_t remainder = QELCdrStream_getRemainder(stream);
    return remainder >= 4 && (unsigned char)stream->currentPosition[remainder - 4] % 2 == 0 ? QEL_TRUE : QEL_FALSE;
}

/* (key, value) of a sample. */
typedef std::pair<int, int> CollatorReceiveTest_Valued;

/* A bench whose samples carry values and whose reader filters them, on deserialized or serialized samples. */
struct CollatorReceiveFilterBench : CollatorReceiveBench {
    PRESCstReaderCollatorContentFilter filter;

    CollatorReceiveFilterBench(const PRESCstReaderCollatorProperty &property, bool serialized)
        : CollatorReceiveBench(property)
    {
        holder.type.plugin.deserialize = CollatorReceiveTest_deserializeValued;
        memset(&filter, 0, sizeof(filter));
        if (serialized) {
            filter.evaluateSerialized = CollatorReceiveTest_evenValueSerialized;
        } else {
            filter.evaluate = CollatorReceiveTest_evenValue;
        }
        if (collator != nullptr) {
            PRESCstReaderCollator_setContentFilter(collator, &filter);
        }
    }

    /* A reader of at most three samples, of the kinds given, whose filter judges the form given. */
    CollatorReceiveFilterBench(int32_t reliability, int32_t historyKind, bool serialized)
        : CollatorReceiveFilterBench(filtering(reliability, historyKind, serialized), serialized)
    {}
    static PRESCstReaderCollatorProperty filtering(int32_t reliability, int32_t historyKind, bool serialized)
    {
        PRESCstReaderCollatorProperty property = CollatorReceiveTest_property(reliability, historyKind, 3);
        property.filterOnSerializedOnly = serialized ? QEL_TRUE : QEL_FALSE;
        return property;
    }

    /* A DATA of key carrying value after its key, and three octets of padding. */
    COMMENDReceivedSample valued(uint8_t key, uint8_t value, int64_t sn)
    {
        COMMENDReceivedSample received = data(key, sn);
        std::vector<unsigned char> &payload = payloads.back();
        payload.resize(20, 0);
        payload[16] = value;
        received.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        received.sample.data.length = (int32_t)payload.size();
        return received;
    }

    /* What the reader holds, in polled order. */
    std::vector<CollatorReceiveTest_Valued> held() const
    {
        std::vector<CollatorReceiveTest_Valued> samples;
        for (PRESCstReaderCollatorEntry *e = collator->entryListHead; e != nullptr; e = e->nextPolled) {
            for (REDAInlineListNode *n = REDAInlineList_getFirst(&e->samples); n != nullptr; n = n->next) {
                const unsigned char *u = static_cast<const unsigned char *>(
                    reinterpret_cast<const PRESCstReaderCollatorSample *>(n)->userSample);
                samples.push_back(CollatorReceiveTest_Valued(u[0], u[12]));
            }
        }
        return samples;
    }
};

/*
 * A keep-last reader at its samples limit, fed samples its content filter fails (odd values) among ones it passes,
 * as a writer that does not filter for it sends them: a failing sample pushes nothing out and is not rejected, and
 * is dropped on admission; a passing one still replaces its instance's oldest. A reliable writer's failing sample
 * that comes ahead of its turn is refused uncounted (it comes again), and takes no room once in order.
 */
TEST(PRESCstReaderCollatorReceive, AFullKeepLastReaderMakesNoRoomForASampleItsContentFilterFails)
{
    struct Arrival {
        uint8_t key, value;
        int64_t sn, firstRelevant;
        int32_t held;
        bool taken;
    };
    const struct {
        const char *name;
        bool reliableOnly;
        std::vector<Arrival> arrivals;
        std::vector<CollatorReceiveTest_Valued> kept;
        int64_t filtered;
    } cases[] = {
        {"a failing sample leaves its instance's samples",
         false,
         {{1, 0, 1, 1, 1, true}, {1, 2, 2, 2, 1, true}, {2, 0, 3, 3, 1, true}, {1, 1, 4, 4, 1, true}},
         {{1, 0}, {1, 2}, {2, 0}},
         1},
        {"a failing sample of another instance pushes out none of the held ones",
         false,
         {{1, 0, 1, 1, 1, true}, {1, 2, 2, 2, 1, true}, {1, 4, 3, 3, 1, true}, {2, 1, 4, 4, 1, true}},
         {{1, 0}, {1, 2}, {1, 4}},
         1},
        {"a passing sample among failing ones replaces its instance's oldest",
         false,
         {{1, 0, 1, 1, 1, true},
          {1, 1, 2, 2, 1, true},
          {2, 0, 3, 3, 1, true},
          {1, 2, 4, 4, 1, true},
          {2, 3, 5, 5, 1, true},
          {1, 5, 6, 6, 1, true},
          {1, 4, 7, 7, 1, true}},
         {{2, 0}, {1, 2}, {1, 4}},
         3},
        {"a failing sample ahead of its turn",
         true,
         {{1, 0, 1, 1, 1, true},
          {1, 2, 2, 2, 1, true},
          {2, 0, 3, 3, 1, true},
          {1, 1, 5, 4, 2, false},
          {1, 4, 4, 4, 1, true},
          {1, 1, 5, 5, 1, true}},
         {{1, 2}, {2, 0}, {1, 4}},
         1},
    };
    for (const int32_t reliability :
         {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
        for (const bool serialized : {false, true}) {
            for (const auto &c : cases) {
                if (c.reliableOnly && reliability != PRES_READER_QUEUE_RELIABILITY_RELIABLE) {
                    continue;
                }
                SCOPED_TRACE(testing::Message()
                             << c.name << (serialized ? ", serialized" : ", deserialized")
                             << (reliability == PRES_READER_QUEUE_RELIABILITY_RELIABLE ? ", reliable"
                                                                                       : ", best effort"));
                CollatorReceiveFilterBench bench(reliability, 0, serialized);
                ASSERT_NE(nullptr, bench.collator);
                PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
                const bool reliable = reliability == PRES_READER_QUEUE_RELIABILITY_RELIABLE;
                for (const Arrival &a : c.arrivals) {
                    const CollatorReceiveBench::Result out =
                        reliable ? bench.receive(writer, bench.valued(a.key, a.value, a.sn), a.firstRelevant, a.held)
                                 : bench.receive(writer, bench.valued(a.key, a.value, a.sn));
                    EXPECT_EQ(a.taken, out.result != 0) << "sample " << a.sn;
                    EXPECT_EQ(0, out.rejectedCount) << "sample " << a.sn;
                    EXPECT_EQ(0, out.lostCount) << "sample " << a.sn;
                }
                EXPECT_EQ(c.kept, bench.held());
                EXPECT_EQ((int32_t)c.kept.size(), bench.collator->cachedSampleCount);
                EXPECT_EQ((int32_t)c.kept.size(), bench.collator->remoteWriterSampleCount);
                EXPECT_EQ(c.filtered, bench.collator->contentFilterDroppedSampleCount[0]);
            }
        }
    }
}

/*
 * A keep-all reader at its samples limit lets a sample, or a batch, its content filter fails on to admission, which
 * drops it: it is not rejected, and a reliable writer need not send it again. A passing sample is still rejected
 * while there is no room.
 */
TEST(PRESCstReaderCollatorReceive, AFullKeepAllReaderRejectsNothingItsContentFilterFails)
{
    const std::vector<CollatorReceiveTest_Valued> kept = {{1, 0}, {2, 0}, {1, 2}};
    for (const bool serialized : {false, true}) {
        for (const int32_t reliability :
             {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
            const bool reliable = reliability == PRES_READER_QUEUE_RELIABILITY_RELIABLE;
            SCOPED_TRACE(testing::Message() << (serialized ? "serialized" : "deserialized")
                                            << (reliable ? ", reliable" : ", best effort"));
            CollatorReceiveFilterBench bench(reliability, 1, serialized);
            ASSERT_NE(nullptr, bench.collator);
            PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
            const auto receive = [&](const COMMENDReceivedSample &received, int64_t sn) {
                return reliable ? bench.receive(writer, received, sn, 1) : bench.receive(writer, received);
            };
            for (int64_t sn = 1; sn <= 3; ++sn) {
                const CollatorReceiveTest_Valued &each = kept[(size_t)sn - 1];
                ASSERT_TRUE(receive(bench.valued((uint8_t)each.first, (uint8_t)each.second, sn), sn).result);
            }
            CollatorReceiveBench::Result out = receive(bench.valued(2, 1, 4), 4);
            EXPECT_TRUE(out.result);
            EXPECT_EQ(0, out.rejectedCount);
            EXPECT_EQ(1, bench.collator->contentFilterDroppedSampleCount[0]);
            int64_t next = 5;
            if (!reliable) {
                CollatorReceiveBatch batch({1, 2}, {}, {}, {3, 5});
                out = bench.receive(writer, batch.received(next, 2));
                EXPECT_TRUE(out.result);
                EXPECT_EQ(0, out.rejectedCount);
                EXPECT_EQ(3, bench.collator->contentFilterDroppedSampleCount[0]);
                next += 2;
            }
            EXPECT_EQ(kept, bench.held());
            out = receive(bench.valued(1, 4, next), next);
            EXPECT_EQ(1, out.rejectedCount);
            EXPECT_EQ(kept, bench.held());
            EXPECT_EQ(3, bench.collator->cachedSampleCount);
        }
    }
}

/*
 * A reliable writer's batch is charged whole while the protocol holds it: a keep-all reader with room for its passing
 * samples, though not for all of them, takes the passing ones and rejects nothing.
 */
TEST(PRESCstReaderCollatorReceive, AKeepAllReaderTakesTheBatchWhosePassingSamplesFit)
{
    for (const bool serialized : {false, true}) {
        SCOPED_TRACE(serialized ? "serialized" : "deserialized");
        CollatorReceiveFilterBench bench(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 1, serialized);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_TRUE(bench.receive(writer, bench.valued(1, 0, 1), 1, 1).result);
        ASSERT_TRUE(bench.receive(writer, bench.valued(2, 0, 2), 2, 1).result);
        CollatorReceiveBatch batch({1, 2}, {}, {}, {3, 4});
        const CollatorReceiveBench::Result out = bench.receive(writer, batch.received(3, 2), 3, 2);
        EXPECT_TRUE(out.result);
        EXPECT_EQ(0, out.rejectedCount);
        EXPECT_EQ((std::vector<CollatorReceiveTest_Valued>{{1, 0}, {2, 0}, {2, 4}}), bench.held());
        EXPECT_EQ(3, bench.collator->remoteWriterSampleCount);
    }
}

/*
 * Each sample of a batch is judged on its own before the full keep-last reader makes room: the batch takes room only
 * for its passing samples, and only their instances give their oldest. A reliable writer's batch is charged whole
 * while the protocol holds it, and still makes room only for those.
 */
TEST(PRESCstReaderCollatorReceive, ABatchMakesRoomOnlyForTheSamplesItsReadersContentFilterPasses)
{
    const struct {
        const char *name;
        std::vector<uint8_t> keys, values;
        std::vector<CollatorReceiveTest_Valued> kept;
    } cases[] = {
        {"one passing sample after failing ones of both instances", {1, 2, 1}, {1, 1, 4}, {{2, 0}, {1, 2}, {1, 4}}},
        {"every sample failing", {1, 2}, {1, 3}, {{1, 0}, {2, 0}, {1, 2}}},
        {"two passing samples of one instance", {2, 1, 1}, {4, 1, 6}, {{1, 2}, {2, 4}, {1, 6}}},
    };
    for (const int32_t reliability :
         {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
        const bool reliable = reliability == PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        for (const bool serialized : {false, true}) {
            for (const auto &c : cases) {
                SCOPED_TRACE(testing::Message() << c.name << (serialized ? ", serialized" : ", deserialized")
                                                << (reliable ? ", reliable" : ", best effort"));
                CollatorReceiveFilterBench bench(reliability, 0, serialized);
                ASSERT_NE(nullptr, bench.collator);
                PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
                /* A reliable writer's samples come in order, each held by the protocol until it is taken. */
                const auto receive = [&](const COMMENDReceivedSample &received, int64_t sn, int32_t count) {
                    return reliable ? bench.receive(writer, received, sn, count) : bench.receive(writer, received);
                };
                ASSERT_TRUE(receive(bench.valued(1, 0, 1), 1, 1).result);
                ASSERT_TRUE(receive(bench.valued(2, 0, 2), 2, 1).result);
                ASSERT_TRUE(receive(bench.valued(1, 2, 3), 3, 1).result);
                const int32_t count = (int32_t)c.keys.size();
                CollatorReceiveBatch batch(c.keys, {}, {}, c.values);
                const CollatorReceiveBench::Result out = receive(batch.received(4, count), 4, count);
                EXPECT_TRUE(out.result);
                EXPECT_EQ(0, out.rejectedCount);
                EXPECT_EQ(0, out.lostCount);
                EXPECT_EQ(c.kept, bench.held());
                EXPECT_EQ((int32_t)c.kept.size(), bench.collator->cachedSampleCount);
                EXPECT_EQ((int32_t)c.kept.size(), bench.collator->remoteWriterSampleCount);
            }
        }
    }
}

/*
 * A coherent set is judged against its instances' room by the samples its reader's content filter passes: a set with
 * more samples of an instance than the instance may hold is read when the filter leaves few enough of them, and only
 * a set whose passing samples can never fit is lost.
 */
TEST(PRESCstReaderCollatorReceive, ACoherentSetFitsItsInstanceWithOnlyThePassingSamples)
{
    const struct {
        const char *name;
        std::vector<uint8_t> values; /* of the set's three samples of key 1 */
        std::vector<CollatorReceiveTest_Valued> kept;
    } cases[] = {
        {"one sample failing", {0, 1, 2}, {{1, 0}, {1, 2}, {2, 0}}},
        {"all passing", {0, 2, 4}, {{2, 0}}},
    };
    for (const bool serialized : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (serialized ? ", serialized" : ", deserialized"));
            PRESCstReaderCollatorProperty property =
                CollatorReceiveFilterBench::filtering(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 1, serialized);
            property.sampleAllocation.maximal = -1;
            property.maxSamplesPerInstance = 2;
            property.presentation.coherentAccess = QEL_TRUE;
            property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
            CollatorReceiveFilterBench bench(property, serialized);
            ASSERT_NE(nullptr, bench.collator);
            PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
            ASSERT_NE(nullptr, writer);
            int64_t sn = 1;
            for (const uint8_t value : c.values) {
                COMMENDReceivedSample received = bench.valued(1, value, sn);
                CollatorModelCoherent_inSet(bench, received, 1);
                ASSERT_TRUE(bench.receive(writer, received, sn, 1).result) << "sample " << sn;
                ++sn;
            }
            /* The next sample, in no set, closes the set. */
            const CollatorReceiveBench::Result out = bench.receive(writer, bench.valued(2, 0, sn), sn, 1);
            EXPECT_TRUE(out.result);
            EXPECT_EQ(0, out.rejectedCount);
            EXPECT_EQ(c.kept, bench.held());
            EXPECT_EQ(0, writer->queuedSampleCount);
            EXPECT_EQ((int32_t)c.kept.size(), bench.collator->cachedSampleCount);
            EXPECT_EQ((int32_t)c.kept.size(), bench.collator->remoteWriterSampleCount);
        }
    }
}

} // namespace

/*
 * A reliable writer's numbers may reach the last one (a peer's garbage or a forgery): the sample there is received
 * without the gap test's sum overflowing, whether its arrival moves the next relevant number past it or leaves it.
 */
TEST(PRESCstReaderCollatorReceive, ASampleAtTheLastSequenceNumberIsReceivedWithoutOverflow)
{
    for (int64_t next : {INT64_MIN, INT64_MAX}) {
        SCOPED_TRACE(next);
        CollatorReceiveBench bench(CollatorReceiveTest_property(PRES_READER_QUEUE_RELIABILITY_RELIABLE, 0, -1));
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        const QELNtpTime now = {10, 0};
        const CollatorReceiveBench::Result out =
            bench.receiveBetween(writer, bench.data(1, INT64_MAX), INT64_MAX, next, 0, now);
        EXPECT_TRUE(out.result);
        EXPECT_TRUE(out.dataAvailable);
        EXPECT_EQ(std::vector<int>({1}), bench.polledKeys());
    }
}
