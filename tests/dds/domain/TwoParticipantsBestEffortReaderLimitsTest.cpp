/*
 * A best-effort keep-all reader on the other participant whose resource limits a reliable writer's samples exceed:
 * nothing comes again, so each sample that finds no room is rejected once, with the reason of the limit that was
 * full and the instance it was for, and counted lost; the reader goes on taking samples once it has room again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"

namespace {
namespace best_effort_reader_limits {

const DDS_Long kRejectedByInstancesLimit = 1;
const DDS_Long kRejectedBySamplesLimit = 2;
const DDS_Long kRejectedBySamplesPerInstanceLimit = 3;

/* What the reader's listeners were told: every sample-rejected call is summed, the last one kept. */
struct BestEffortRejected {
    MatchedCounts matched;
    std::atomic<int> calls{0};
    std::atomic<int> totalCount{0};
    std::atomic<int> changeSum{0};
    std::atomic<int> lastReason{0};
    std::atomic<int> lostCount{0};
    std::mutex lock;
    DDS_InstanceHandle_t lastInstance = {};
};

void BestEffort_onSampleRejected(void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *status)
{
    BestEffortRejected *self = static_cast<BestEffortRejected *>(data);
    std::lock_guard<std::mutex> guard(self->lock);
    ++self->calls;
    self->totalCount = status->total_count;
    self->changeSum += status->total_count_change;
    self->lastReason = status->last_reason;
    self->lastInstance = status->last_instance_handle;
}

void BestEffort_onSampleLost(void *data, DDS_DataReader *, const DDS_SampleLostStatus *status)
{
    static_cast<BestEffortRejected *>(data)->lostCount = status->total_count;
}

void BestEffort_onSubscriptionMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<BestEffortRejected *>(data)->matched, reader, status);
}

class TwoParticipantsBestEffortReaderLimits : public ::testing::Test, protected LoopbackPair {
protected:
    void TearDown() override { deleteAll(); }

    /* The pair on a keyed or an unkeyed topic, a best-effort keep-all reader of the limits given, a reliable writer. */
    void makeEndpoints(bool keyed, const DDS_ResourceLimitsQosPolicy &limits)
    {
        this->keyed = keyed;
        if (keyed)
            makeDiscovering("TwoParticipantsBestEffortReaderLimits", "BestEffortLimits", "DDS::KeyedOctets",
                            DDS_KeyedOctetsTypeSupport_register_type);
        else
            makeDiscovering("TwoParticipantsBestEffortReaderLimits", "BestEffortLimits", "DDS::Octets",
                            DDS_OctetsTypeSupport_register_type);
        if (HasFatalFailure())
            return;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &rejected;
        listener.on_subscription_matched = BestEffort_onSubscriptionMatched;
        listener.on_sample_rejected = BestEffort_onSampleRejected;
        listener.on_sample_lost = BestEffort_onSampleLost;
        reader = KeyedOctets_makeReader(
            subscriber, &topics[1]->description, nullptr,
            [&](DDS_DataReaderQos &qos) {
                qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                qos.resource_limits = limits;
            },
            &listener, DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_REJECTED_STATUS | DDS_SAMPLE_LOST_STATUS);
        ASSERT_NE(reader, nullptr);
        writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && rejected.matched.reader == 1; }));
    }

    DDS_ReturnCode_t write(const std::string &key, uint32_t number)
    {
        return keyed ? KeyedOctets_write(writer, key, number) : UnkeyedOctets_write(writer, number);
    }

    /* What the reader holds now, read, not taken. */
    size_t held()
    {
        std::vector<KeyedOctetsHeld> now;
        if (keyed)
            KeyedOctets_readOrTake(reader, false, &now);
        else
            UnkeyedOctets_readOrTake(reader, false, &now);
        return now.size();
    }

    bool keyed = true;
    BestEffortRejected rejected;
    MatchedCounts writerMatched;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/*
 * The reader filled to its limit, then samples it has no room for, each written once it held what came before: each is
 * rejected once (one call, a change of one, the total the count of them), named by the limit and by the instance of
 * the sample (the writer's handle of its key; for the unkeyed topic the handle of its one instance), and counted
 * lost. Once the application takes, a new sample is taken again.
 */
TEST_F(TwoParticipantsBestEffortReaderLimits, EachSampleWithoutRoomIsRejectedOnceAndNamed)
{
    const DDS_Long U = DDS_LENGTH_UNLIMITED;
    const struct {
        const char *name;
        bool keyed;
        DDS_ResourceLimitsQosPolicy limits;
        const char *fill;     /* the keys of the samples that fill the reader, one a character */
        const char *overflow; /* the keys of the samples that find no room */
        DDS_Long reason;
    } cases[] = {
        {"samples", true, {2, U, U, 1, 1, 1}, "ab", "abc", kRejectedBySamplesLimit},
        {"instances", true, {U, 2, U, 1, 1, 1}, "ab", "cd", kRejectedByInstancesLimit},
        {"per instance", true, {U, U, 1, 1, 1, 1}, "ab", "ba", kRejectedBySamplesPerInstanceLimit},
        {"unkeyed samples", false, {2, U, U, 1, 1, 1}, "..", "...", kRejectedBySamplesLimit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        rejected.matched.reset();
        rejected.calls = 0;
        rejected.totalCount = 0;
        rejected.changeSum = 0;
        rejected.lastReason = 0;
        rejected.lostCount = 0;
        writerMatched.reset();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.keyed, c.limits));
        uint32_t number = 0;
        for (const char *key = c.fill; *key != '\0'; ++key) {
            ASSERT_EQ(write(std::string(1, *key), ++number), DDS_RETCODE_OK);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return held() == number; }));
        }
        const size_t room = number;
        int expected = 0;
        for (const char *key = c.overflow; *key != '\0'; ++key) {
            const std::string keyText(1, *key);
            ASSERT_EQ(write(keyText, ++number), DDS_RETCODE_OK);
            ++expected;
            ASSERT_TRUE(KeyedOctets_eventually([&] { return rejected.totalCount == expected; }))
                << "rejected " << rejected.totalCount << " of " << expected;
            const DDS_InstanceHandle_t handle = c.keyed ? KeyedOctets_register(writer, keyText) : DDS_HANDLE_NIL;
            std::lock_guard<std::mutex> guard(rejected.lock);
            EXPECT_EQ(rejected.lastReason, c.reason) << keyText;
            EXPECT_EQ(KeyedOctets_handleText(rejected.lastInstance), KeyedOctets_handleText(handle)) << keyText;
        }
        KeyedOctets_pause(0.2);
        EXPECT_EQ(rejected.totalCount, expected);
        EXPECT_EQ(rejected.calls, expected);
        EXPECT_EQ(rejected.changeSum, expected);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return rejected.lostCount == expected; })) << rejected.lostCount;
        EXPECT_EQ(held(), room);

        std::vector<KeyedOctetsHeld> took;
        ASSERT_TRUE(KeyedOctets_takeEither(reader, c.keyed, &took));
        ASSERT_EQ(took.size(), room);
        ASSERT_EQ(write(std::string(1, c.fill[0]), ++number), DDS_RETCODE_OK);
        took.clear();
        ASSERT_TRUE(KeyedOctets_eventually([&] { return KeyedOctets_takeEither(reader, c.keyed, &took); }));
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].number, number);
        EXPECT_EQ(rejected.totalCount, expected);
    }
}

} // namespace best_effort_reader_limits
} // namespace
