/*
 * A transient-local reliable writer whose history holds more than a late-joining keep-all reader has room for: the
 * reader gets the history as its application takes, every sample the writer kept once and in order within its
 * instance, none lost, whether its samples limit or its per-instance limit is the smaller, and whether the writer
 * keeps all or the last few of each instance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"

namespace {
namespace late_joiner_limits {

const DDS_Long kRejectedBySamplesPerInstanceLimit = 3;

class TwoParticipantsLateJoinerLimits : public ::testing::Test, protected LoopbackPair {
protected:
    void TearDown() override { deleteAll(); }

    KeyedOctetsReaderEvents events;
    MatchedCounts writerMatched;
};

TEST_F(TwoParticipantsLateJoinerLimits, ALateReaderWithLessRoomGetsTheWholeHistoryAsItTakes)
{
    const DDS_Long U = DDS_LENGTH_UNLIMITED;
    const struct {
        const char *name;
        DDS_ResourceLimitsQosPolicy limits;
        DDS_Long writerDepth; /* 0 keeps all */
    } cases[] = {
        {"samples, keep all", {3, U, U, 1, 1, 1}, 0},
        {"per instance, keep all", {U, U, 2, 1, 1, 1}, 0},
        {"samples, keep last", {3, U, U, 1, 1, 1}, 4},
        {"per instance, keep last", {U, U, 2, 1, 1, 1}, 4},
    };
    const uint32_t kWritten = 12;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        events.reset();
        writerMatched.reset();
        makeDiscovering("TwoParticipantsLateJoinerLimits", "LateJoinerLimits", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type);
        ASSERT_FALSE(HasFatalFailure());
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched, [&](DDS_DataWriterQos &qos) {
                qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                if (c.writerDepth > 0) {
                    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                    qos.history.depth = c.writerDepth;
                }
            });
        ASSERT_NE(writer, nullptr);
        /* Two instances in turn: the writer keeps the last writerDepth of each. */
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 1; n <= kWritten; ++n) {
            const std::string key = "k" + std::to_string(n % 2);
            ASSERT_EQ(KeyedOctets_write(writer, key, n), DDS_RETCODE_OK);
            expected[key].push_back(n);
        }
        size_t kept = 0;
        for (auto &each : expected) {
            if (c.writerDepth > 0 && each.second.size() > (size_t)c.writerDepth)
                each.second.erase(each.second.begin(), each.second.end() - c.writerDepth);
            kept += each.second.size();
        }

        const DDS_DataReaderListener listener = KeyedOctetsReaderEvents_listener(&events);
        DDS_DataReader *reader = KeyedOctets_makeReader(
            subscriber, &topics[1]->description, nullptr,
            [&](DDS_DataReaderQos &qos) {
                qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                qos.resource_limits = c.limits;
            },
            &listener, kKeyedOctetsReaderEventsMask);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return events.matched.reader == 1 && writerMatched.writer == 1; }));

        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &took);
            return took.size() >= kept;
        });
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
        EXPECT_EQ(took.size(), kept);
        EXPECT_EQ(events.lost, 0);
        if (events.rejected > 0 && c.limits.max_samples_per_instance > 0)
            EXPECT_EQ(events.lastReason, kRejectedBySamplesPerInstanceLimit);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    }
}

} // namespace late_joiner_limits
} // namespace
