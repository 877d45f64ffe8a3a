/*
 * Asynchronous writers that send through a flow controller of their
 * participant, a token bucket that lets a few samples out per period, to a
 * reader on the other participant over UDPv4 loopback: every sample arrives
 * once and in order, whole, no sooner than the bucket lets its octets out; two writers
 * sharing one controller both get through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/FlowController.h"
#include "dds/infrastructure/String.h"
#include "support/Watchdog.h"

namespace {

const char *const kFlowControllerName = "TwoParticipantsBucket";
/* A token of 16384 octets every 10 ms, at most two saved. */
const DDS_Duration_t kFlowPeriod = {0, 10000000u};
const DDS_Long kFlowBytesPerToken = 16384;
const DDS_Long kFlowMaxTokens = 2;

long long Flow_nanoseconds(const DDS_Time_t &t)
{
    return (long long)t.sec * 1000000000ll + (long long)t.nanosec;
}

class TwoParticipantsFlowController : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        readerMatched.reset();
        for (MatchedCounts &each : writerMatched)
            each.reset();
        makeDiscovering("TwoParticipantsFlowController", "FlowOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type, {{"dds.builtin_type.keyed_octets.max_size", "9000"}});
        if (HasFatalFailure())
            return;
        DDS_FlowControllerProperty property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        property.token_bucket.period = kFlowPeriod;
        property.token_bucket.tokens_added_per_period = 1;
        property.token_bucket.max_tokens = kFlowMaxTokens;
        property.token_bucket.bytes_per_token = kFlowBytesPerToken;
        controller = DDS_DomainParticipant_create_flowcontroller(participants[0], kFlowControllerName, &property);
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        if (publisher != nullptr) {
            EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], publisher), DDS_RETCODE_OK);
            publisher = nullptr;
        }
        if (controller != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participants[0], controller), DDS_RETCODE_OK);
        controller = nullptr;
        deleteAll();
    }

    void makeReader(bool reliable)
    {
        reader =
            KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched, [&](DDS_DataReaderQos &qos) {
                if (!reliable)
                    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
            });
        ASSERT_NE(reader, nullptr);
    }

    /* An asynchronous writer through the bucket, reliable and keep-all or best effort. */
    DDS_DataWriter *makeWriter(int index, bool reliable, const char *controllerName = kFlowControllerName,
                               DDS_Long maxSamples = DDS_LENGTH_UNLIMITED,
                               DDS_Duration_t maxBlocking = {(DDS_Long)kKeyedOctetsBound, 0u},
                               DDS_Long priority = DDS_PUBLICATION_PRIORITY_UNDEFINED, DDS_Long batchSamples = 0)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = maxBlocking;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        DDS_PublishModeQosPolicy_free_flow_controller_nameI(&qos.publish_mode);
        qos.publish_mode.flow_controller_name = DDS_String_dup(controllerName);
        qos.publish_mode.priority = priority;
        if (batchSamples > 0) {
            qos.batch.enable = DDS_BOOLEAN_TRUE;
            qos.batch.max_samples = batchSamples;
            qos.batch.max_data_bytes = DDS_LENGTH_UNLIMITED;
            qos.batch.max_flush_delay = {0, 5000000u};
        }
        qos.resource_limits.max_samples = maxSamples;
        qos.resource_limits.max_samples_per_instance = maxSamples;
        if (maxSamples != DDS_LENGTH_UNLIMITED && qos.resource_limits.initial_samples > maxSamples)
            qos.resource_limits.initial_samples = maxSamples;
        if (maxSamples != DDS_LENGTH_UNLIMITED)
            qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
        qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &writerMatched[index];
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *made =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    MatchedCounts readerMatched;
    MatchedCounts writerMatched[2];
    DDS_FlowController *controller = nullptr;
    DDS_DataReader *reader = nullptr;
};

/*
 * Sixty samples, small or of 8000 octets (within one token), through a reliable or best-effort asynchronous writer:
 * each arrives once, whole, in order within its instance, and the last no sooner than the bucket's periods allow
 * after the first write.
 */
TEST_F(TwoParticipantsFlowController, EverySampleGetsThroughTheBucketOnceInOrder)
{
    const struct {
        const char *name;
        bool reliable;
        DDS_Long length;
    } cases[] = {
        {"reliable, small", true, 16},
        {"reliable, 8000 octets", true, 8000},
        {"best effort, small", false, 16},
    };
    const uint32_t kSamples = 60;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(makeReader(c.reliable));
        DDS_DataWriter *writer = makeWriter(0, c.reliable);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader == 1 && writerMatched[0].writer == 1; }));
        std::map<std::string, std::vector<uint32_t>> written;
        const double started = TestClock_seconds();
        for (uint32_t n = 0; n < kSamples; ++n) {
            const std::string key = "k" + std::to_string(n % 2);
            ASSERT_EQ(KeyedOctets_write(writer, key, n, nullptr, c.length), DDS_RETCODE_OK) << n;
            written[key].push_back(n);
        }
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, kSamples, c.length);
        const double lasted = TestClock_seconds() - started;
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took, c.length);
        if (c.reliable) {
            EXPECT_EQ(KeyedOctets_numbersByKey(took), written);
            EXPECT_EQ(took.size(), (size_t)kSamples);
        } else {
            /* Best effort: on loopback nothing is lost, but what arrives must be in order and once. */
            EXPECT_GE(took.size(), (size_t)kSamples / 2);
            for (const auto &each : KeyedOctets_numbersByKey(took)) {
                for (size_t i = 1; i < each.second.size(); ++i)
                    EXPECT_LT(each.second[i - 1], each.second[i]) << each.first;
            }
        }
        for (const KeyedOctetsHeld &each : took)
            EXPECT_NE(each.number, 0xFFFFFFFFu) << "a sample arrived altered";
        /* A token lets out its bytes, one a period after the two saved ones: a lower bound by the payloads alone. */
        const double tokens = (double)took.size() * (double)c.length / (double)kFlowBytesPerToken;
        const double periods = tokens > kFlowMaxTokens ? tokens - kFlowMaxTokens : 0;
        EXPECT_GE(lasted, periods * (kFlowPeriod.nanosec / 1e9) * 0.8)
            << "the samples came sooner than the bucket lets them out";
    }
}

/* Two writers of one publisher share the bucket: both writers' samples arrive, each in its order. */
TEST_F(TwoParticipantsFlowController, TwoWritersShareOneBucket)
{
    ASSERT_NO_FATAL_FAILURE(makeReader(true));
    DDS_DataWriter *writers[2] = {makeWriter(0, true), makeWriter(1, true)};
    ASSERT_NE(writers[0], nullptr);
    ASSERT_NE(writers[1], nullptr);
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return readerMatched.reader == 2 && writerMatched[0].writer == 1 && writerMatched[1].writer == 1; }));
    std::map<std::string, std::vector<uint32_t>> written;
    for (uint32_t n = 0; n < 30; ++n) {
        const int w = (int)(n % 2);
        const std::string key = "w" + std::to_string(w);
        ASSERT_EQ(KeyedOctets_write(writers[w], key, n), DDS_RETCODE_OK) << n;
        written[key].push_back(n);
    }
    std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 30);
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(reader, true, &took);
    EXPECT_EQ(KeyedOctets_numbersByKey(took), written);
    EXPECT_EQ(took.size(), 30u);
}

/*
 * The on-demand controller lets nothing out: a reliable keep-all writer's queue fills, a write past it blocks for its
 * max_blocking_time and times out, and the writer is then deleted with its samples still waiting in the controller.
 */
TEST_F(TwoParticipantsFlowController, FullQueueBehindTheOnDemandControllerTimesOutAndTheWriterGoes)
{
    ASSERT_NO_FATAL_FAILURE(makeReader(true));
    const DDS_Long kQueue = 4;
    DDS_DataWriter *writer = makeWriter(0, true, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME, kQueue, {0, 100000000u});
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader == 1 && writerMatched[0].writer == 1; }));
    Watchdog watchdog(60, "writes and deletion behind the on-demand controller");
    for (uint32_t n = 0; n < (uint32_t)kQueue; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK) << n;
    EXPECT_EQ(KeyedOctets_write(writer, "k", (uint32_t)kQueue), DDS_RETCODE_TIMEOUT);
    std::vector<KeyedOctetsHeld> took;
    KeyedOctets_readOrTake(reader, true, &took);
    EXPECT_TRUE(took.empty()) << "the on-demand controller let a sample out";
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(
                  participants[0],
                  DDS_DomainParticipant_lookup_flowcontroller(participants[0], DDS_ON_DEMAND_FLOW_CONTROLLER_NAME)),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
}

/*
 * Another thread changes the controller's bytes per token and period over and over while a reliable writer sends
 * through it: every sample still arrives once and in order, and every change is accepted.
 */
TEST_F(TwoParticipantsFlowController, PropertyChangedWhileTheWriterSendsLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(makeReader(true));
    DDS_DataWriter *writer = makeWriter(0, true);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader == 1 && writerMatched[0].writer == 1; }));
    std::atomic<bool> changing{true};
    std::atomic<int> refused{0};
    std::thread changer([&] {
        DDS_FlowControllerProperty property;
        if (DDS_FlowController_get_property(controller, &property) != DDS_RETCODE_OK) {
            ++refused;
            return;
        }
        for (int n = 0; changing.load(); ++n) {
            property.token_bucket.bytes_per_token = (n % 2) ? kFlowBytesPerToken / 2 : kFlowBytesPerToken;
            property.token_bucket.period.nanosec = (n % 2) ? kFlowPeriod.nanosec / 2 : kFlowPeriod.nanosec;
            if (DDS_FlowController_set_property(controller, &property) != DDS_RETCODE_OK)
                ++refused;
            KeyedOctets_pause(0.001);
        }
    });
    const uint32_t kSamples = 40;
    std::map<std::string, std::vector<uint32_t>> written;
    for (uint32_t n = 0; n < kSamples; ++n) {
        ASSERT_EQ(KeyedOctets_write(writer, "k", n, nullptr, 6000), DDS_RETCODE_OK) << n;
        written["k"].push_back(n);
    }
    std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, kSamples, 6000);
    changing = false;
    changer.join();
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(reader, true, &took, 6000);
    EXPECT_EQ(KeyedOctets_numbersByKey(took), written);
    EXPECT_EQ(refused.load(), 0);
}

/*
 * Under each scheduling policy, two writers of different publication priorities share a bucket too small for both:
 * neither writer's samples are lost, duplicated or reordered, and the one of lower priority is not starved for good.
 */
TEST_F(TwoParticipantsFlowController, EveryPolicyServesTwoWritersOfDifferentPriorities)
{
    const struct {
        const char *name;
        DDS_FlowControllerSchedulingPolicy policy;
    } cases[] = {
        {"SharedRoundRobin", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
        {"SharedEarliestDeadline", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
        {"SharedHighestPriority", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        DDS_FlowControllerProperty property;
        ASSERT_EQ(DDS_FlowController_get_property(controller, &property), DDS_RETCODE_OK);
        property.scheduling_policy = c.policy;
        DDS_FlowController *shared = DDS_DomainParticipant_create_flowcontroller(participants[0], c.name, &property);
        ASSERT_NE(shared, nullptr);
        ASSERT_NO_FATAL_FAILURE(makeReader(true));
        DDS_DataWriter *writers[2] = {
            makeWriter(0, true, c.name, DDS_LENGTH_UNLIMITED, {(DDS_Long)kKeyedOctetsBound, 0u}, 1),
            makeWriter(1, true, c.name, DDS_LENGTH_UNLIMITED, {(DDS_Long)kKeyedOctetsBound, 0u}, 5)};
        ASSERT_NE(writers[0], nullptr);
        ASSERT_NE(writers[1], nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return readerMatched.reader == 2 && writerMatched[0].writer == 1 && writerMatched[1].writer == 1; }));
        std::map<std::string, std::vector<uint32_t>> written;
        for (uint32_t n = 0; n < 40; ++n) {
            const int w = (int)(n % 2);
            const std::string key = "w" + std::to_string(w);
            ASSERT_EQ(KeyedOctets_write(writers[w], key, n, nullptr, 6000), DDS_RETCODE_OK) << n;
            written[key].push_back(n);
        }
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 40, 6000);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took, 6000);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), written);
        EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participants[0], shared), DDS_RETCODE_OK);
    }
}

/*
 * Two writers share a bucket that lets about two of their samples out every 10 ms, each writing twenty at once in
 * turn with the other: the one of higher publication priority gets its samples out first under the highest-priority
 * policy, with few of the other's among them, while round robin lets them out in turn.
 */
TEST_F(TwoParticipantsFlowController, ThePolicyDecidesWhoseWaitingSamplesLeaveFirst)
{
    const struct {
        const char *name;
        DDS_FlowControllerSchedulingPolicy policy;
        bool urgentFirst;
        bool reliable;
    } cases[] = {
        {"OrderRoundRobin", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY, false, true},
        {"OrderHighestPriority", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY, true, true},
        {"OrderHighestPriorityBestEffort", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY, true, false},
    };
    const uint32_t kEach = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        DDS_FlowControllerProperty property;
        ASSERT_EQ(DDS_FlowController_get_property(controller, &property), DDS_RETCODE_OK);
        property.scheduling_policy = c.policy;
        DDS_FlowController *shared = DDS_DomainParticipant_create_flowcontroller(participants[0], c.name, &property);
        ASSERT_NE(shared, nullptr);
        ASSERT_NO_FATAL_FAILURE(makeReader(c.reliable));
        /* Writer 1 is the urgent one. */
        DDS_DataWriter *writers[2] = {
            makeWriter(0, c.reliable, c.name, DDS_LENGTH_UNLIMITED, {(DDS_Long)kKeyedOctetsBound, 0u}, 1),
            makeWriter(1, c.reliable, c.name, DDS_LENGTH_UNLIMITED, {(DDS_Long)kKeyedOctetsBound, 0u}, 5)};
        ASSERT_NE(writers[0], nullptr);
        ASSERT_NE(writers[1], nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return readerMatched.reader == 2 && writerMatched[0].writer == 1 && writerMatched[1].writer == 1; }));
        for (uint32_t n = 0; n < 2 * kEach; ++n) {
            const int w = (int)(n % 2);
            ASSERT_EQ(KeyedOctets_write(writers[w], "w" + std::to_string(w), n, nullptr, 6000), DDS_RETCODE_OK) << n;
        }
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 2 * kEach, 6000);
        ASSERT_EQ(took.size(), (size_t)(2 * kEach));
        /* In the order they arrived: how many of the other writer's came before the urgent one's last. */
        std::stable_sort(took.begin(), took.end(), [](const KeyedOctetsHeld &a, const KeyedOctetsHeld &b) {
            return Flow_nanoseconds(a.info.reception_timestamp) < Flow_nanoseconds(b.info.reception_timestamp);
        });
        size_t lastUrgent = 0;
        for (size_t i = 0; i < took.size(); ++i) {
            if (took[i].key == "w1")
                lastUrgent = i;
        }
        const size_t otherBefore = lastUrgent + 1 - kEach;
        std::string order;
        for (const KeyedOctetsHeld &each : took)
            order += each.key == "w1" ? "U" : "o";
        SCOPED_TRACE("arrival order " + order);
        if (c.urgentFirst)
            EXPECT_LE(otherBefore, kEach / 4) << "the urgent writer waited behind the other";
        else
            EXPECT_GE(otherBefore, kEach / 2) << "round robin served one writer first";
        EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participants[0], shared), DDS_RETCODE_OK);
    }
}

/*
 * Two writers behind one slow bucket (about twenty small samples a second), each with forty written at once, and the
 * first deleted while the controller still holds most of them (its deletion waits a while for acknowledgements of
 * samples the bucket has not let out yet): the deletion succeeds, the reader sees the
 * first writer go with what it got of it whole and in order, and every sample of the second still comes through the
 * bucket, in order. The controller can then go. The same when the writers send their samples in batches.
 */
TEST_F(TwoParticipantsFlowController, AWriterDeletedWithSamplesHeldInTheBucketLeavesItsNeighbourFlowing)
{
    const uint32_t kEach = 40;
    const DDS_Long kLength = 700;
    /* Unbatched, and with the writers' samples gathered two a batch. */
    for (const DDS_Long batchSamples : {0, 2}) {
        SCOPED_TRACE(batchSamples == 0 ? "unbatched" : "two samples a batch");
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        DDS_FlowControllerProperty property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        property.token_bucket.period = {0, 50000000u};
        property.token_bucket.tokens_added_per_period = 1;
        property.token_bucket.max_tokens = 1;
        property.token_bucket.bytes_per_token = 1024;
        DDS_FlowController *slow =
            DDS_DomainParticipant_create_flowcontroller(participants[0], "SlowBucket", &property);
        ASSERT_NE(slow, nullptr);
        ASSERT_NO_FATAL_FAILURE(makeReader(true));
        DDS_DataWriter *doomed =
            makeWriter(0, true, "SlowBucket", DDS_LENGTH_UNLIMITED, {(DDS_Long)kKeyedOctetsBound, 0u},
                       DDS_PUBLICATION_PRIORITY_UNDEFINED, batchSamples);
        DDS_DataWriter *staying =
            makeWriter(1, true, "SlowBucket", DDS_LENGTH_UNLIMITED, {(DDS_Long)kKeyedOctetsBound, 0u},
                       DDS_PUBLICATION_PRIORITY_UNDEFINED, batchSamples);
        ASSERT_NE(doomed, nullptr);
        ASSERT_NE(staying, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return readerMatched.reader == 2 && writerMatched[0].writer == 1 && writerMatched[1].writer == 1; }));
        Watchdog watchdog(120, "a writer deleted behind a slow bucket");
        std::vector<uint32_t> stayingWritten;
        for (uint32_t n = 0; n < kEach; ++n) {
            ASSERT_EQ(KeyedOctets_write(doomed, "doomed", n, nullptr, kLength), DDS_RETCODE_OK) << n;
            ASSERT_EQ(KeyedOctets_write(staying, "staying", n, nullptr, kLength), DDS_RETCODE_OK) << n;
            stayingWritten.push_back(n);
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, doomed), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> took;
        EXPECT_TRUE(KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(reader, true, &took, kLength);
                const auto byKey = KeyedOctets_numbersByKey(took);
                return readerMatched.reader == 1 && byKey.count("staying") == 1 && byKey.at("staying").size() >= kEach;
            },
            60))
            << readerMatched.reader;
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took, kLength);
        const auto byKey = KeyedOctets_numbersByKey(took);
        EXPECT_EQ(byKey.count("staying") == 1 ? byKey.at("staying") : std::vector<uint32_t>(), stayingWritten);
        if (byKey.count("doomed") == 1) {
            const std::vector<uint32_t> &got = byKey.at("doomed");
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(got[i], (uint32_t)i) << "not the deleted writer's first samples in order";
        }
        for (const KeyedOctetsHeld &each : took)
            EXPECT_NE(each.number, 0xFFFFFFFFu) << "a sample arrived altered";
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, staying), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participants[0], slow), DDS_RETCODE_OK);
    }
}

} // namespace
