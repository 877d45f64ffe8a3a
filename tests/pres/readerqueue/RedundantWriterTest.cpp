/*
 * Two remote writers of one virtual writer (writers given the same virtual GUID, or one writer restarted from its
 * stored history) deliver the same samples under the same numbers. A reader that filters redundant samples, the
 * default of every user reader, takes each of them once, whichever writer delivers it first and however the two
 * streams interleave; a reader that does not filter takes both copies. The keyed and the keyless queue behave
 * alike, each made by its own creation: alone, or as a later reader of a subscriber of GROUP access whose first
 * reader made the virtual writer list they share. That list is deleted once, by the subscriber, after its readers;
 * a reader that does not filter leaves it alone. The writers of a publisher of GROUP access share one virtual writer
 * too, the publisher, but each delivers other samples of it: none of them is taken for a copy of another's.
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

/*
 * A reader queue of either kind with two remote writers that share one virtual GUID, or (group members) that are
 * writers of one participant each of its own virtual GUID; the third writer, of another participant, is idle but
 * where a case relays through it.
 */
struct RedundantQueue {
    virtual ~RedundantQueue() = default;
    /* Made, with every writer. */
    virtual bool ready() const = 0;
    virtual bool hasVirtualWriterList() const = 0;
    /*
     * The writer's (0 to 2) sample numbered sn, its earlier samples all delivered, with the inline QoS given (none:
     * the writer's own stream); false when refused or lost.
     */
    virtual bool receive(int writer, int64_t sn, const std::vector<unsigned char> *inlineQos = nullptr) = 0;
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

const int kRedundantWriters = 3;

/* Writers 0 and 1 are of one participant, writer 2 of another. */
MIGRtpsGuid Redundant_writerGuid(int writer)
{
    return VirtualWriterFixture_guid(1 + (uint32_t)writer, writer < 2 ? 0xEEu : 0xEFu);
}

/* The publisher (a writer group: kind 0x08) of writers 0 and 1, which numbers their samples in one sequence. */
MIGRtpsGuid Redundant_publisherGuid()
{
    return VirtualWriterFixture_guid(0x0108u, 0xEEu);
}

void Redundant_putBigEndian(std::vector<unsigned char> &out, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back((unsigned char)(word >> shift));
    }
}

void Redundant_putLittleEndian(std::vector<unsigned char> &out, uint32_t word)
{
    for (int shift = 0; shift <= 24; shift += 8) {
        out.push_back((unsigned char)(word >> shift));
    }
}

/* The little-endian inline QoS of a sample that a writer sends as number sn of the virtual writer guid. */
std::vector<unsigned char> Redundant_originalWriterInfo(const MIGRtpsGuid &guid, int64_t sn)
{
    std::vector<unsigned char> q = {0x61, 0x00, 24, 0x00};
    Redundant_putBigEndian(q, guid.prefix.hostId);
    Redundant_putBigEndian(q, guid.prefix.appId);
    Redundant_putBigEndian(q, guid.prefix.instanceId);
    Redundant_putBigEndian(q, guid.objectId);
    Redundant_putLittleEndian(q, (uint32_t)(sn >> 32));
    Redundant_putLittleEndian(q, (uint32_t)sn);
    q.insert(q.end(), {0x01, 0x00, 0x00, 0x00}); /* the sentinel */
    return q;
}

struct RedundantKeyedQueue : RedundantQueue {
    CollatorReceiveBench bench;
    PRESCstReaderCollatorRemoteWriterQueue *writers[kRedundantWriters] = {};
    /* Handed over as a subscriber of GROUP access takes it, and deleted after the queue as the subscriber does. */
    PRESReaderQueueVirtualWriterList *subscriberList = nullptr;

    /* Given the list of the subscriber's other readers, or none. */
    RedundantKeyedQueue(const PRESCstReaderCollatorProperty &property, PRESReaderQueueVirtualWriterList *given,
                        bool groupMembers = false)
        : bench(property, given)
    {
        if (bench.collator == nullptr || !PRESCstReaderCollator_createVirtualState(bench.collator, nullptr)) {
            return;
        }
        if (given == nullptr && property.presentation.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP) {
            subscriberList = PRESCstReaderCollator_handOverVirtualWriterList(bench.collator);
        }
        const QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        const PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        for (int i = 0; i < kRedundantWriters; ++i) {
            const MIGRtpsGuid guid = Redundant_writerGuid(i);
            const MIGRtpsGuid virtualGuid = groupMembers ? guid : Redundant_sharedVirtualGuid();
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
    bool ready() const override
    {
        return std::all_of(std::begin(writers), std::end(writers), [](const void *w) { return w != nullptr; });
    }
    bool hasVirtualWriterList() const override
    {
        return PRESCstReaderCollator_getVirtualWriterList(bench.collator) != nullptr &&
               bench.collator->virtualReader != nullptr;
    }
    bool receive(int writer, int64_t sn, const std::vector<unsigned char> *inlineQos) override
    {
        /* Two instances, the samples alternating between them. */
        COMMENDReceivedSample received = bench.data((uint8_t)(1 + sn % 2), sn);
        received.writerGuid = writers[writer]->writerGuid;
        if (inlineQos != nullptr) {
            received.sample.flags |= PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS;
            received.sample.inlineQos.pointer = const_cast<char *>(reinterpret_cast<const char *>(inlineQos->data()));
            received.sample.inlineQos.length = (int32_t)inlineQos->size();
        }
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
    PRESPsReaderQueueRemoteWriterQueue *writers[kRedundantWriters] = {};
    int reader = 0;
    std::vector<unsigned char> payload;
    PRESReaderQueueVirtualWriterList *subscriberList = nullptr;

    /* Given the list of the subscriber's other readers, or none. */
    RedundantKeylessQueue(const PRESPsReaderQueueProperty &made, PRESReaderQueueVirtualWriterList *given,
                          bool groupMembers = false)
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
        for (int i = 0; i < kRedundantWriters; ++i) {
            PRESPsReaderQueueRemoteWriterSettings s;
            memset(&s, 0, sizeof(s));
            s.remoteWriterGuid = Redundant_writerGuid(i);
            s.virtualWriterGuid = groupMembers ? s.remoteWriterGuid : Redundant_sharedVirtualGuid();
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
    bool ready() const override
    {
        return std::all_of(std::begin(writers), std::end(writers), [](const void *w) { return w != nullptr; });
    }
    bool hasVirtualWriterList() const override
    {
        return PRESPsReaderQueue_getVirtualWriterList(queue) != nullptr && queue->virtualReader != nullptr;
    }
    bool receive(int writer, int64_t sn, const std::vector<unsigned char> *inlineQos) override
    {
        /* A little-endian DATA of three words, the first the sample's number. */
        payload = {0, 1, 0, 0, (unsigned char)sn, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = REDASequenceNumber_fromInt64(sn);
        r.sample.flags = 0x1 | 0x4;
        r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        r.sample.data.length = (int32_t)payload.size();
        if (inlineQos != nullptr) {
            r.sample.flags |= 0x2;
            r.sample.inlineQos.pointer = const_cast<char *>(reinterpret_cast<const char *>(inlineQos->data()));
            r.sample.inlineQos.length = (int32_t)inlineQos->size();
        }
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

/*
 * Two writers of one publisher of GROUP access number their samples in the publisher's one sequence, each sending its
 * own share: which writer's samples arrive first depends on the writers' repairs, not on those numbers. A reader
 * that filters redundant samples takes every sample of both, though one writer's come behind higher numbers of the
 * other's (of the same instance), and still drops the copies a writer of another participant relays of them.
 */
TEST(ReaderQueueRedundantWriters, AReaderTakesEverySampleOfTheWritersOfAGroupNumberedPublisherInAnyOrder)
{
    struct Step {
        int writer;
        /* The writer's own number, and the publisher's. */
        int64_t sn, publisherSn;
    };
    const Step members[] = {{1, 1, 2}, {1, 2, 3}, {0, 1, 1}, {1, 3, 5}, {0, 2, 4}, {0, 3, 6}};
    /* The copies keep their instances: the keyed queue takes a sample's instance from the writer's number. */
    const Step relayed[] = {{2, 1, 1}, {2, 3, 2}, {2, 4, 3}, {2, 6, 4}, {2, 7, 5}, {2, 9, 6}};
    struct Case {
        const char *name;
        bool keyed;
        int32_t accessScope;
    };
    const Case cases[] = {
        {"keyed, instance access", true, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE},
        {"keyed, topic access", true, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC},
        {"keyless, instance access", false, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE},
        {"keyless, topic access", false, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RedundantQueue> queue;
        if (c.keyed) {
            queue = std::make_unique<RedundantKeyedQueue>(Redundant_keyedProperty(c.accessScope, 1, 2), nullptr, true);
        } else {
            queue =
                std::make_unique<RedundantKeylessQueue>(Redundant_keylessProperty(c.accessScope, 1, 2), nullptr, true);
        }
        ASSERT_TRUE(queue->ready());
        for (const auto &steps : {std::vector<Step>(std::begin(members), std::end(members)),
                                  std::vector<Step>(std::begin(relayed), std::end(relayed))}) {
            for (const Step &step : steps) {
                const std::vector<unsigned char> q =
                    Redundant_originalWriterInfo(Redundant_publisherGuid(), step.publisherSn);
                EXPECT_TRUE(queue->receive(step.writer, step.sn, &q))
                    << "writer " << step.writer << ", " << step.sn << " of the publisher's " << step.publisherSn;
            }
        }
        EXPECT_EQ(6, queue->cachedSamples());
        EXPECT_EQ(queue->cachedSamples(), queue->chargedSamples());
        std::vector<int64_t> taken = queue->takeAll();
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ((std::vector<int64_t>{1, 1, 2, 2, 3, 3}), taken);
    }
}

} // namespace
