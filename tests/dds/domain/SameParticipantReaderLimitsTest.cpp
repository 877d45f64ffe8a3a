/*
 * A reliable keep-all writer and a full keep-all reader of the same participant, synchronous or asynchronous, keyed
 * or unkeyed: every write succeeds (the writer's history has room), the reader holds what its limits allow and tells
 * the limit it rejected by, and once the application takes, the samples it rejected come in: every one once and in
 * order, none lost.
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
namespace same_participant_reader_limits {

const DDS_Long kRejectedBySamplesLimit = 2;
const DDS_Long kRejectedBySamplesPerInstanceLimit = 3;

class SameParticipantReaderLimits : public ::testing::Test, protected LoopbackPair {
protected:
    void TearDown() override
    {
        if (ownSubscriber != nullptr) {
            LoopbackParticipant_deleteGroups(participants[0], nullptr, ownSubscriber);
            ownSubscriber = nullptr;
        }
        deleteAll();
    }

    KeyedOctetsReaderEvents events;
    MatchedCounts writerMatched;
    DDS_Subscriber *ownSubscriber = nullptr;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

TEST_F(SameParticipantReaderLimits, RejectedSamplesComeInOnceTheApplicationTakes)
{
    const DDS_Long U = DDS_LENGTH_UNLIMITED;
    const struct {
        const char *name;
        bool keyed;
        DDS_ResourceLimitsQosPolicy limits;
        bool asynchronous;
        DDS_Long reason;
    } cases[] = {
        {"samples", true, {2, U, U, 1, 1, 1}, false, kRejectedBySamplesLimit},
        {"per instance", true, {U, U, 2, 1, 1, 1}, false, kRejectedBySamplesPerInstanceLimit},
        {"per instance, asynchronous", true, {U, U, 2, 1, 1, 1}, true, kRejectedBySamplesPerInstanceLimit},
        {"unkeyed samples", false, {2, U, U, 1, 1, 1}, false, kRejectedBySamplesLimit},
        {"unkeyed samples, asynchronous", false, {2, U, U, 1, 1, 1}, true, kRejectedBySamplesLimit},
    };
    const uint32_t kWritten = 7;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        events.reset();
        writerMatched.reset();
        if (c.keyed)
            makeDiscovering("SameParticipantReaderLimits", "OwnLimits", "DDS::KeyedOctets",
                            DDS_KeyedOctetsTypeSupport_register_type);
        else
            makeDiscovering("SameParticipantReaderLimits", "OwnLimits", "DDS::Octets",
                            DDS_OctetsTypeSupport_register_type);
        ASSERT_FALSE(HasFatalFailure());
        ownSubscriber =
            DDS_DomainParticipant_create_subscriber(participants[0], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(ownSubscriber, nullptr);
        const DDS_DataReaderListener listener = KeyedOctetsReaderEvents_listener(&events);
        reader = KeyedOctets_makeReader(
            ownSubscriber, &topics[0]->description, nullptr,
            [&](DDS_DataReaderQos &qos) { qos.resource_limits = c.limits; }, &listener, kKeyedOctetsReaderEventsMask);
        ASSERT_NE(reader, nullptr);
        writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched, [&](DDS_DataWriterQos &qos) {
            qos.reliability.max_blocking_time = {0, 300000000u};
            if (c.asynchronous)
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && events.matched.reader == 1; }));

        for (uint32_t n = 1; n <= kWritten; ++n)
            ASSERT_EQ(c.keyed ? KeyedOctets_write(writer, "a", n) : UnkeyedOctets_write(writer, n), DDS_RETCODE_OK)
                << n;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return events.rejected > 0; }));
        EXPECT_EQ(events.lastReason, c.reason);
        std::vector<KeyedOctetsHeld> now;
        KeyedOctets_eventually([&] {
            now.clear();
            return c.keyed ? KeyedOctets_readOrTake(reader, false, &now)
                           : UnkeyedOctets_readOrTake(reader, false, &now);
        });
        EXPECT_EQ(now.size(), 2u);

        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, c.keyed, &took);
            return took.size() >= kWritten;
        });
        KeyedOctets_pause(0.2);
        KeyedOctets_takeEither(reader, c.keyed, &took);
        std::vector<uint32_t> numbers;
        for (const KeyedOctetsHeld &each : took)
            numbers.push_back(each.number);
        std::vector<uint32_t> expected;
        for (uint32_t n = 1; n <= kWritten; ++n)
            expected.push_back(n);
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(events.lost, 0);
    }
}

} // namespace same_participant_reader_limits
} // namespace
