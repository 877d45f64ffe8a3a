#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

/*
 * A reliable writer whose send window adapts between 2 and 10 samples writes steadily over a path that first loses
 * half of what it carries, then nothing. The repairs shrink the window, never below its minimum; once the losses
 * stop it grows back to its maximum, and the history's window, the writer's own and its watermarks follow it.
 */
class PsWriterSendWindowRecoveryTest : public PsWriterLossyLoopbackFixture {
protected:
    static void windowQos(PRESPsWriterProperty &w)
    {
        watermarkedQos(w, 100, {0, 0});
        PRESReliableWriterProtocol &p = w.qos.reliable_writer;
        p.min_send_window_size = 2;
        p.max_send_window_size = 10;
        p.send_window_update_period = {0, 1u << 28}; /* about 60 ms */
        p.send_window_increase_factor = 200;
        p.send_window_decrease_factor = 50;
    }
    /*
     * Writes whatever the window takes, moves the messages, fires the events, until done() holds or a long bound
     * passes; the smallest window seen.
     */
    template <typename Done>
    int32_t runUntil(PRESPsWriter *writer, LossyPath &toReader, LossyPath &toWriter, Done done)
    {
        int32_t smallest = writer->currentSendWindow;
        const int64_t end = monotonicMilliseconds() + 30000;
        while (!done() && monotonicMilliseconds() < end) {
            int32_t reason = 0;
            ++value;
            if (!write(writer, 1, value, &reason)) {
                --value;
            }
            lossyPump(toReader, toWriter, false);
            sleepMilliseconds(1);
            fireDueEvents();
            smallest = std::min(smallest, writer->currentSendWindow);
            /* The watermarks scale with the window: 6 and 2 of 10. */
            const int32_t window = writer->currentSendWindow;
            int32_t high = 6 * window / 10;
            const int32_t low = 2 * window / 10;
            if (high == low) {
                ++high;
            }
            EXPECT_EQ(high, writer->highWatermark) << "window " << window;
            EXPECT_EQ(low, writer->lowWatermark) << "window " << window;
            EXPECT_EQ(window, writer->historyDriver->sendWindowSize);
        }
        return smallest;
    }
    int32_t value = 0;
};

TEST_F(PsWriterSendWindowRecoveryTest, LossesShrinkTheWindowDownToItsMinimumAndItGrowsBackWhenTheyStop)
{
    LossyPath toReader(5, 50, 0, 1);
    LossyPath toWriter(5 * 7919u + 1u, 50, 0, 1);
    PRESPsWriter *writer = connect(windowQos);
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(10, writer->currentSendWindow);

    const int32_t smallest = runUntil(writer, toReader, toWriter, [&] { return writer->currentSendWindow < 10; });
    EXPECT_LT(smallest, 10) << "the repairs shrank the window";
    /* Some more lossy periods: the window may shrink further, never below its minimum. */
    const int64_t lossyUntil = monotonicMilliseconds() + 1000;
    EXPECT_GE(
        std::min(smallest, runUntil(writer, toReader, toWriter, [&] { return monotonicMilliseconds() >= lossyUntil; })),
        2)
        << "never below its minimum";
    EXPECT_GE(protocolWriter(writer).sendWindowSize, 2);

    toReader.dropPercent = 0;
    toWriter.dropPercent = 0;
    runUntil(writer, toReader, toWriter, [&] { return protocolWriter(writer).sendWindowSize == 10; });
    const COMMENDSrLocalWriterRW healed = protocolWriter(writer);
    EXPECT_EQ(10, healed.sendWindowSize) << "back at the maximum once the losses stopped";
    EXPECT_EQ(10, writer->currentSendWindow);
    EXPECT_EQ(10, writer->historyDriver->sendWindowSize);
    EXPECT_EQ(6, writer->highWatermark);
    EXPECT_EQ(2, writer->lowWatermark);
    EXPECT_GT(value, 20);
}

} // namespace
