#include <functional>

#include "pres/psservice/PsWriterLossyLoopbackFixture.h"
#include "support/Eventually.h"

namespace {

/*
 * A keep-last writer of depth 1 and a volatile reader matched with it: a sample the path drops, and that the writer
 * then replaces before the reader could ask for it again, is lost to the reader, and its status counts it once.
 */
class PsReaderLossAfterMatchTest : public PsWriterLossyLoopbackFixture {};

TEST_F(PsReaderLossAfterMatchTest, ASampleTheWriterSentAndThenLetGoIsCountedLostOnce)
{
    PRESPsWriter *writer = connect([](PRESPsWriterProperty &w) {
        fastReliableQos(w);
        w.qos.history.kind = 0;
        w.qos.history.depth = 1;
    });
    ASSERT_NE(nullptr, writer);
    LossyPath toReader(1, 0, 0, 1);
    LossyPath toWriter(2, 0, 0, 1);
    /* Each step sleeps 5 ms, fires the due events and pumps the lossy paths; the helper adds no pause of its own. */
    const auto carryUntil = [&](const std::function<bool()> &done) {
        return Test_eventually(done, 20, 0, [&] {
            sleepMilliseconds(5);
            fireDueEvents();
            for (int i = 0; i < 4 && lossyPump(toReader, toWriter, true); ++i) {
            }
        });
    };
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 7, 1, &reason)) << std::hex << reason;
    ASSERT_TRUE(carryUntil([&] { return lead() == 2 && firstUnacked(writer) == 2; }));

    ASSERT_TRUE(write(writer, 7, 2, &reason)) << std::hex << reason;
    /* What the writer sent of the second sample goes missing on the way. */
    discardArrived();
    ASSERT_TRUE(write(writer, 7, 3, &reason)) << std::hex << reason;
    EXPECT_TRUE(carryUntil([&] { return lead() == 4 && firstUnacked(writer) == 4; }));

    EXPECT_EQ(1, reader->statuses.sampleLost.totalCount);
    EXPECT_EQ((std::vector<int32_t>{1, 3}), takeAll());
}

} // namespace
