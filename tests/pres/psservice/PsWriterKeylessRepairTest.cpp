#include <tuple>

#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

const int32_t kBurst = 20;

/*
 * A reliable keep-all writer and reader of a keyless type, written as the DDS
 * writer writes: its samples have no inline QoS of their own, only the
 * writer's fixed parameters the service keeps for them. The path to the
 * reader loses the first DATA of one sample of a burst, the rest arrive.
 * Parameters: the lost sample's SN; the reader's max_samples (0: room for
 * the burst), which the samples after the hole must leave room in.
 */
class PsWriterKeylessRepairTest : public PsWriterLossyLoopbackFixture,
                                  public ::testing::WithParamInterface<std::tuple<int32_t, int32_t>> {
protected:
    PsWriterKeylessRepairTest()
    {
        keyed = false;
        readerMaxSamples = std::get<1>(GetParam());
        remoteWriterSendQueueSize = 1; /* as the DDS writer announces it */
    }

    /* The writer SN of the datagram's DATA; 0 when it carries none. */
    static int64_t dataSn(const std::vector<unsigned char> &m)
    {
        for (size_t at = 20; at + 4 <= m.size();) {
            const bool little = (m[at + 1] & 1) != 0;
            const size_t length = little ? (size_t)(m[at + 2] | m[at + 3] << 8) : (size_t)(m[at + 3] | m[at + 2] << 8);
            if (m[at] == 0x15 && at + 24 <= m.size()) {
                const int64_t high = (int32_t)read32(&m[at + 16], little);
                return high * 4294967296ll + read32(&m[at + 20], little);
            }
            at += 4 + length;
        }
        return 0;
    }
};

/* Once the reader has the lost sample again, every sample is taken once, in the order written. */
TEST_P(PsWriterKeylessRepairTest, TheRepairFillsTheHoleAndEverySampleIsTakenInOrder)
{
    const int64_t lost = std::get<0>(GetParam());
    SCOPED_TRACE("lost sn " + std::to_string(lost) + ", reader max_samples " + std::to_string(readerMaxSamples));
    PRESPsWriter *writer = connect([](PRESPsWriterProperty &w) {
        fastReliableQos(w);
        w.qos.history.kind = 1; /* keep all */
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_GE(writer->write.immutableInlineQos.length, 1) << "the writer keeps parameters for its samples";

    for (int32_t i = 1; i <= kBurst; ++i) {
        int32_t reason = 0;
        ASSERT_TRUE(writeAsDds(writer, i, &reason)) << "write " << i << std::hex << reason;
    }
    bool dropped = false;
    std::vector<int32_t> taken;
    const int64_t deadline = monotonicMilliseconds() + 10000;
    while ((firstUnacked(writer) <= kBurst || lead() <= kBurst) && monotonicMilliseconds() < deadline) {
        for (const Datagram &d : receiveAll()) {
            if (!dropped && dataSn(d.bytes) == lost) {
                dropped = true;
                continue;
            }
            parse(d);
        }
        const std::vector<int32_t> now = takeAll();
        taken.insert(taken.end(), now.begin(), now.end());
        sleepMilliseconds(5);
        fireDueEvents();
    }
    const std::vector<int32_t> last = takeAll();
    taken.insert(taken.end(), last.begin(), last.end());

    EXPECT_TRUE(dropped);
    EXPECT_EQ(kBurst + 1, lead());
    EXPECT_EQ(kBurst + 1, firstUnacked(writer));
    std::vector<int32_t> expected;
    for (int32_t i = 1; i <= kBurst; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(expected, taken);
    EXPECT_EQ(0, viewsOut());
}

/* The first, one in the middle and the last sample of the burst; a reader with room for all, and one with room for 8. */
INSTANTIATE_TEST_SUITE_P(LostSample, PsWriterKeylessRepairTest,
                         ::testing::Combine(::testing::Values(1, kBurst / 2, kBurst), ::testing::Values(0, 8)));

} // namespace
