/*
 * Keyed samples of several fragments between two participants of ours over loopback datagrams of 1400 octets (888
 * of them a fragment), every datagram either way liable to be dropped, doubled, held back or reordered: the key
 * travels in each sample's first fragment, and the samples' sizes are no multiple of the fragment size.
 *
 * A reliable keep-all writer's samples arrive once each, whole and in order within their instance. A reliable
 * keep-last writer that replaces samples under way sends GAPs over what it no longer has, partly reassembled on the
 * reader's side, whose table holds only two samples under reassembly: the reader still takes each instance's last
 * sample, and only whole samples, in order. A best-effort reader drops a sample with a lost fragment whole and goes
 * on with the later ones.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/TestDomain.h"

namespace {

const char *const kLossyFragmentsTopic = "LossyFragmentsOctets";
const char *const kLossyFragmentsType = "DDS::KeyedOctets";
/* Five fragments and a part of a sixth. */
const DDS_Long kLossyFragmentsLength = 5000;
const int kLossyFragmentsKeys = 4;
const uint32_t kLossyFragmentsSamples = 120;

/* Keys longer than a key hash, so that their hash is a digest. */
std::string lossyFragmentsKeyOf(uint32_t number)
{
    return "lossy-fragments-instance-key-" + std::to_string(number % kLossyFragmentsKeys);
}

class TwoParticipantsLossyFragments : public LossyPairTest {
protected:
    MatchedCounts matched; /* the endpoints' listeners', until the participants go */
};

TEST_F(TwoParticipantsLossyFragments, OnlyWholeSamplesArriveInOrderAndTheLastOfEachInstance)
{
    const struct {
        const char *name;
        bool reliable;
        DDS_Long depth; /* 0: keep all */
        DDS_Long reassemblingPerWriter;
    } cases[] = {
        {"reliable, keep all", true, 0, 256},
        {"reliable, keep last 1, two samples reassembled at a time", true, 1, 2},
        {"best effort", false, 0, 256},
    };
    uint32_t seed = 9100;
    uint64_t reliableReaderSideDrops = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const DDS_Long domain = TestDomain_for("TwoParticipantsLossyFragments");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (LossyParticipant &side : sides) {
            side.withReorder = true;
            side.quickDiscovery = true;
            side.udpProperty.property.parent.message_size_max = 1400;
        }
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(
            sides, factory, domain, seed, kLossyFragmentsTopic, kLossyFragmentsType,
            DDS_KeyedOctetsTypeSupport_register_type, [](DDS_DomainParticipantQos &qos) {
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.keyed_octets.max_size",
                                                         "8192", DDS_BOOLEAN_FALSE);
            }));
        seed += 2;
        matched.reset();
        DDS_DataReader *reader = KeyedOctets_makeReader(
            sides[1].subscriber, &sides[1].topic->description, &matched, [&](DDS_DataReaderQos &qos) {
                if (!c.reliable)
                    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                qos.reader_resource_limits.max_fragmented_samples_per_remote_writer = c.reassemblingPerWriter;
            });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &matched, [&](DDS_DataWriterQos &qos) {
                if (c.reliable) {
                    /* Fragments of a reliable sample leave from the publisher's thread. */
                    qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
                } else {
                    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                }
                if (c.depth > 0) {
                    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                    qos.history.depth = c.depth;
                }
            });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));

        std::vector<KeyedOctetsHeld> took;
        for (uint32_t n = 0; n < kLossyFragmentsSamples; ++n) {
            ASSERT_EQ(KeyedOctets_write(writer, lossyFragmentsKeyOf(n), n, nullptr, kLossyFragmentsLength),
                      DDS_RETCODE_OK)
                << n;
            if (!c.reliable || n % 8 == 7) {
                /* Paced, so that loss is the transport's and not an overflowing socket's. */
                KeyedOctets_pause(0.005);
                KeyedOctets_readOrTake(reader, true, &took, kLossyFragmentsLength);
            }
        }
        /* The last sample of each key: reliable readers must get them, a best-effort one gets what it gets. */
        const auto haveLast = [&] {
            const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
            for (uint32_t n = kLossyFragmentsSamples - kLossyFragmentsKeys; n < kLossyFragmentsSamples; ++n) {
                const auto at = byKey.find(lossyFragmentsKeyOf(n));
                if (at == byKey.end() || at->second.empty() || at->second.back() != n)
                    return false;
            }
            return true;
        };
        KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(reader, true, &took, kLossyFragmentsLength);
                return c.reliable ? haveLast() : false;
            },
            c.reliable ? kKeyedOctetsBound : 1.0);
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &took, kLossyFragmentsLength);

        const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
        size_t whole = 0;
        for (const auto &entry : byKey) {
            uint32_t previous = 0;
            bool first = true;
            for (uint32_t number : entry.second) {
                ASSERT_NE(number, 0xFFFFFFFFu) << entry.first << ": a sample not as written";
                EXPECT_EQ(entry.first, lossyFragmentsKeyOf(number)) << number << " under another key";
                if (!first)
                    EXPECT_GT(number, previous) << entry.first << ": out of order or again";
                first = false;
                previous = number;
                ++whole;
            }
        }
        if (c.reliable) {
            EXPECT_TRUE(haveLast()) << whole << " samples taken";
            if (c.depth == 0)
                EXPECT_EQ(whole, (size_t)kLossyFragmentsSamples);
        } else {
            /* Later samples flow after those lost. */
            EXPECT_GT(whole, (size_t)0);
            size_t late = 0;
            for (const auto &entry : byKey)
                for (uint32_t number : entry.second)
                    late += number >= kLossyFragmentsSamples / 2 ? 1 : 0;
            EXPECT_GT(late, (size_t)0);
        }
        /* The writer's side lost some of its fragments. */
        EXPECT_GT(sides[0].lossy->drops.load(), 0u);
        if (c.reliable)
            reliableReaderSideDrops += sides[1].lossy->drops.load();
    }
    /*
     * The reliable readers' acknowledgements were lost too. A reliable reader's side sends some 50 to 80 datagrams
     * a case: at one in twenty lost, a case may lose none of them; the reliable cases together do.
     */
    EXPECT_GT(reliableReaderSideDrops, 0u);
}

} // namespace
