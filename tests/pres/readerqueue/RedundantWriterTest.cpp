/*
 * Two remote writers of one virtual writer (writers given the same virtual GUID, or one writer restarted from its
 * stored history) deliver the same samples under the same numbers. A reader that filters redundant samples, the
 * default of every user reader, takes each of them once, whichever writer delivers it first and however the two
 * streams interleave; a reader that does not filter takes both copies. The keyed and the keyless queue behave
 * alike, each made by its own creation: alone, or as a later reader of a subscriber of GROUP access whose first
 * reader made the virtual writer list they share. That list is deleted once, by the subscriber, after its readers;
 * a reader that does not filter leaves it alone.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pres/readerqueue/CollatorReceiveFixture.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"

namespace {

const QELNtpTime kRedundantNow = {10, 0};

/* A reader queue of either kind with two remote writers that share one virtual GUID. */
struct RedundantQueue {
    virtual ~RedundantQueue() = default;
    /* Made, with both writers. */
    virtual bool ready() const = 0;
    virtual bool hasVirtualWriterList() const = 0;
    /* The writer's (0 or 1) sample numbered sn, its earlier samples all delivered; false when refused or lost. */
    virtual bool receive(int writer, int64_t sn) = 0;
    /* The numbers of the samples taken, in the order taken. */
    virtual std::vector<int64_t> takeAll() = 0;
    /* The samples the queue holds, and those it charges to its writers. */
    virtual int32_t cachedSamples() const = 0;
    virtual int32_t chargedSamples() const = 0;
};

MIGRtpsGuid Redundant_sharedVirtualGuid()
{
    return VirtualWriterFixture_guid(9, 0xDDu);
}

struct RedundantKeyedQueue : RedundantQueue {
    CollatorReceiveBench bench;
    PRESCstReaderCollatorRemoteWriterQueue *writers[2] = {};
    /* Handed over as a subscriber of GROUP access takes it, and deleted after the queue as the subscriber does. */
    PRESReaderQueueVirtualWriterList *subscriberList = nullptr;

    /* Given the list of the subscriber's other readers, or none. */
    RedundantKeyedQueue(const PRESCstReaderCollatorProperty &property, PRESReaderQueueVirtualWriterList *given)
        : bench(property, given)
    {
        if (bench.collator == nullptr || !PRESCstReaderCollator_createVirtualState(bench.collator, nullptr)) {
            return;
        }
        if (given == nullptr && property.presentation.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP) {
            subscriberList = PRESCstReaderCollator_handOverVirtualWriterList(bench.collator);
        }
        const MIGRtpsGuid virtualGuid = Redundant_sharedVirtualGuid();
        const QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        const PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        for (uint32_t i = 0; i < 2; ++i) {
            const MIGRtpsGuid guid = VirtualWriterFixture_guid(1 + i, 0xEEu);
            REDASequenceNumber first;
            int32_t reason = 0;
            writers[i] = PRESCstReaderCollator_getRemoteWriterQueue(
                bench.collator, &reason, &first, &guid, &virtualGuid, nullptr, &lifespan, 0, 0, &name,
                PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE);
        }
    }
    ~RedundantKeyedQueue() override
    {
        PRESCstReaderCollator_returnAllRemoteWriterQueues(bench.collator);
        PRESCstReaderCollator_delete(bench.collator);
        bench.holder.collator = nullptr;
        bench.collator = nullptr;
        if (subscriberList != nullptr) {
            PRESReaderQueueVirtualWriterList_delete(subscriberList);
        }
    }
    bool ready() const override { return writers[0] != nullptr && writers[1] != nullptr; }
    bool hasVirtualWriterList() const override
    {
        return PRESCstReaderCollator_getVirtualWriterList(bench.collator) != nullptr &&
               bench.collator->virtualReader != nullptr;
    }
    bool receive(int writer, int64_t sn) override
    {
        /* Two instances, the samples alternating between them. */
        COMMENDReceivedSample received = bench.data((uint8_t)(1 + sn % 2), sn);
        received.writerGuid = writers[writer]->writerGuid;
        /* The writer's protocol holds the sample it delivers, and nothing more. */
        const CollatorReceiveBench::Result out = bench.receive(writers[writer], received, sn, 1);
        return out.result && out.lostCount == 0 && out.rejectedCount == 0;
    }
    std::vector<int64_t> takeAll() override
    {
        std::vector<int64_t> numbers;
        CollatorReceiveLoan loan;
        if (!bench.take(loan)) {
            return numbers;
        }
        for (int32_t i = 0; i < loan.infoCount; ++i) {
            numbers.push_back(REDASequenceNumber_toInt64(&loan.infos[i]->publicationSequenceNumber));
        }
        bench.finish(loan);
        return numbers;
    }
    int32_t cachedSamples() const override { return bench.collator->cachedSampleCount; }
    int32_t chargedSamples() const override { return bench.collator->remoteWriterSampleCount; }
};

struct RedundantKeylessQueue : RedundantQueue {
    PRESTypePlugin plugin;
    PRESPsReaderQueueProperty property;
    PRESPsReaderQueue *queue = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *writers[2] = {};
    int reader = 0;
    std::vector<unsigned char> payload;
    PRESReaderQueueVirtualWriterList *subscriberList = nullptr;

    /* Given the list of the subscriber's other readers, or none. */
    RedundantKeylessQueue(const PRESPsReaderQueueProperty &made, PRESReaderQueueVirtualWriterList *given)
        : property(made)
    {
        PsTriple_install(&plugin);
        plugin.get_serialized_sample_max_size = PsTriple_maxSize;
        queue = PRESPsReaderQueue_new(&property, nullptr, nullptr, nullptr, &plugin, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, given, nullptr, &reader);
        if (queue == nullptr) {
            return;
        }
        if (given == nullptr && property.presentation.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP) {
            subscriberList = PRESPsReaderQueue_getVirtualWriterList(queue);
        }
        for (uint32_t i = 0; i < 2; ++i) {
            PRESPsReaderQueueRemoteWriterSettings s;
            memset(&s, 0, sizeof(s));
            s.remoteWriterGuid = VirtualWriterFixture_guid(1 + i, 0xEEu);
            s.virtualWriterGuid = Redundant_sharedVirtualGuid();
            s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
            writers[i] = PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &s, QEL_FALSE);
        }
    }
    ~RedundantKeylessQueue() override
    {
        if (queue != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
            PRESPsReaderQueue_delete(queue);
        }
        if (subscriberList != nullptr) {
            PRESReaderQueueVirtualWriterList_delete(subscriberList);
        }
    }
    bool ready() const override { return writers[0] != nullptr && writers[1] != nullptr; }
    bool hasVirtualWriterList() const override
    {
        return PRESPsReaderQueue_getVirtualWriterList(queue) != nullptr && queue->virtualReader != nullptr;
    }
    bool receive(int writer, int64_t sn) override
    {
        /* A little-endian DATA of three words, the first the sample's number. */
        payload = {0, 1, 0, 0, (unsigned char)sn, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = REDASequenceNumber_fromInt64(sn);
        r.sample.flags = 0x1 | 0x4;
        r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        r.sample.data.length = (int32_t)payload.size();
        r.writerGuid = writers[writer]->remoteWriterGuid;
        const REDASequenceNumber first = REDASequenceNumber_fromInt64(sn);
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(sn + 1);
        QELBool available = QEL_FALSE;
        int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
        uint32_t qosMask = 0, mask = 0;
        const QELBool result = PRESPsReaderQueue_newData(
            queue, &available, &lost, &lostReason, &rejected, &rejectedReason, &qosMask, writers[writer], &first, &next,
            QEL_TRUE, &r, nullptr, nullptr, 0, 1, &kRedundantNow, &kRedundantNow, &mask, nullptr, nullptr);
        return result && lost == 0 && rejected == 0;
    }
    std::vector<int64_t> takeAll() override
    {
        std::vector<int64_t> numbers;
        void **values = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t valueCount = 0, infoCount = 0, status = 0;
        uint32_t mask = 0;
        if (!PRESPsReaderQueue_take(queue, nullptr, &values, &valueCount, &infos, &infoCount, &status, 64, 0xFFFF,
                                    0xFFFF, 0xFFFF, -1, &mask, nullptr)) {
            return numbers;
        }
        for (int32_t i = 0; i < valueCount; ++i) {
            numbers.push_back(static_cast<uint32_t *>(values[i])[0]);
        }
        PRESPsReaderQueue_finish(queue, infos, infoCount, &mask, nullptr);
        return numbers;
    }
    int32_t cachedSamples() const override { return queue->cachedSampleCount; }
    int32_t chargedSamples() const override { return queue->remoteWriterSampleCount; }
};

/* Each reader of a subscriber registers in its list under its own GUID. */
MIGRtpsGuid Redundant_readerGuid(uint32_t id)
{
    return VirtualWriterFixture_guid(id, 0xC7u);
}

PRESCstReaderCollatorProperty Redundant_keyedProperty(int32_t accessScope, int32_t mode, uint32_t readerId)
{
    PRESCstReaderCollatorProperty p = CollatorFixture_property();
    p.readerVirtualGuid = Redundant_readerGuid(readerId);
    p.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    p.reliability.acknowledgmentKind = PRES_READER_QUEUE_PROTOCOL_ACKNOWLEDGMENT;
    p.presentation.accessScope = accessScope;
    p.virtualWriterMode = mode;
    p.history.kind = 1; /* KEEP_ALL */
    p.maxRemoteWritersPerSample = 4;
    return p;
}

PRESPsReaderQueueProperty Redundant_keylessProperty(int32_t accessScope, int32_t mode, uint32_t readerId)
{
    PRESPsReaderQueueProperty p = PsReaderQueueFixture_property();
    p.readerVirtualGuid = Redundant_readerGuid(readerId);
    p.reliability.acknowledgmentKind = PRES_READER_QUEUE_PROTOCOL_ACKNOWLEDGMENT;
    p.presentation.accessScope = accessScope;
    p.virtualWriterMode = mode;
    p.history.kind = 1; /* KEEP_ALL */
    p.maxRemoteWritersPerSample = 4;
    return p;
}

/* Who delivers which number when: writer 0 or 1, and the number. */
struct RedundantStep {
    int writer;
    int64_t sn;
};

struct RedundantSchedule {
    const char *name;
    std::vector<RedundantStep> steps;
};

TEST(ReaderQueueRedundantWriters, AReaderFilteringRedundantSamplesTakesEachOnceAndOtherwiseBothCopies)
{
    const RedundantSchedule schedules[] = {
        {"one stream, then its copy", {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"interleaved", {{0, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {1, 4}, {0, 4}}},
        {"the copy ahead", {{1, 1}, {1, 2}, {1, 3}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}}},
    };
    struct Case {
        const char *name;
        bool keyed;
        int32_t accessScope;
        int32_t mode;
        /* Created after a filtering keyed reader of its subscriber of GROUP access made the list they share. */
        bool besideFilteringReader;
    };
    const int32_t instance = PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE;
    const int32_t topic = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    const int32_t group = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    const Case cases[] = {
        {"keyed, instance access, filtering", true, instance, 1, false},
        {"keyed, topic access, filtering", true, topic, 1, false},
        {"keyed, group access, filtering", true, group, 1, false},
        {"keyed, group access, filtering, beside another", true, group, 1, true},
        {"keyed, topic access, not filtering", true, topic, 0, false},
        {"keyed, group access, not filtering, beside a filtering one", true, group, 0, true},
        {"keyless, instance access, filtering", false, instance, 1, false},
        {"keyless, topic access, filtering", false, topic, 1, false},
        {"keyless, group access, filtering, beside a keyed one", false, group, 1, true},
        {"keyless, topic access, not filtering", false, topic, 0, false},
        {"keyless, group access, not filtering, beside a filtering one", false, group, 0, true},
    };
    for (const Case &c : cases) {
        for (const RedundantSchedule &schedule : schedules) {
            SCOPED_TRACE(std::string(c.name) + "; " + schedule.name);
            /* The subscriber's first reader: deleted last, with the list it handed over. */
            std::unique_ptr<RedundantKeyedQueue> first;
            PRESReaderQueueVirtualWriterList *given = nullptr;
            if (c.besideFilteringReader) {
                first = std::make_unique<RedundantKeyedQueue>(Redundant_keyedProperty(group, 1, 1), nullptr);
                ASSERT_NE(nullptr, first->subscriberList);
                given = first->subscriberList;
            }
            std::unique_ptr<RedundantQueue> queue;
            if (c.keyed) {
                queue = std::make_unique<RedundantKeyedQueue>(Redundant_keyedProperty(c.accessScope, c.mode, 2), given);
            } else {
                queue =
                    std::make_unique<RedundantKeylessQueue>(Redundant_keylessProperty(c.accessScope, c.mode, 2), given);
            }
            ASSERT_TRUE(queue->ready());
            EXPECT_EQ(c.mode != 0, queue->hasVirtualWriterList());
            for (const RedundantStep &step : schedule.steps) {
                EXPECT_TRUE(queue->receive(step.writer, step.sn)) << "writer " << step.writer << ", " << step.sn;
            }
            /* A copy that was let go is neither held nor charged to its writer. */
            EXPECT_EQ(c.mode != 0 ? 4 : 8, queue->cachedSamples());
            EXPECT_EQ(queue->cachedSamples(), queue->chargedSamples());
            std::vector<int64_t> taken = queue->takeAll();
            std::sort(taken.begin(), taken.end());
            const std::vector<int64_t> once = {1, 2, 3, 4};
            const std::vector<int64_t> twice = {1, 1, 2, 2, 3, 3, 4, 4};
            EXPECT_EQ(c.mode != 0 ? once : twice, taken);
            EXPECT_EQ(0, queue->cachedSamples());
            EXPECT_EQ(0, queue->chargedSamples());
            queue.reset();
            first.reset();
        }
    }
}

} // namespace
