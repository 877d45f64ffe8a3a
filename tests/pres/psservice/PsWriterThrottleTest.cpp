#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "pres/common/PropertyQosPolicy.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsWriterThrottle.h"

namespace {

/* A writer record with the throttle's defaults switched on and a send window of ten. */
class PsWriterThrottleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writer = (PRESPsWriter *)calloc(1, sizeof(PRESPsWriter));
        PRESPropertyQosPolicy &list = writer->property;
        list.maximum = 12;
        list.entries = entries;
        list.stringArea = strings;
        list.stringCapacity = sizeof(strings);
        writer->qos.reliable_writer.min_send_window_size = 10;
        writer->currentSendWindow = 40;
    }
    void TearDown() override { free(writer); }
    void enable()
    {
        set("dds.data_writer.auto_throttle.enable", "true");
        PRESPsWriter_readAutoThrottleSettings(writer);
    }
    void set(const char *name, const char *value)
    {
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&writer->property, name, value));
    }
    /* One step a microsecond after the previous one: the application writes fast. */
    void step(int32_t unacknowledged)
    {
        now.frac += 4295u;
        PRESPsWriter_spin(writer, unacknowledged, 1, &now);
    }

    PRESPsWriter *writer = nullptr;
    PRESProperty entries[12];
    char strings[1024];
    QELNtpTime now = {100, 0};
};

TEST_F(PsWriterThrottleTest, TheDefaultThresholdsOfATenSampleWindowRaiseAtFiveAndLowerAtOne)
{
    enable();
    ASSERT_EQ(10, writer->currentSendWindow);
    const struct {
        int32_t unacknowledged;
        uint64_t spinTime;
    } steps[] = {
        {5, 5}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 8}, {0, 5}, {10, 10},
    };
    for (const auto &s : steps) {
        step(s.unacknowledged);
        EXPECT_EQ(s.spinTime, writer->autoThrottle.spinTime) << "u = " << s.unacknowledged;
    }
}

/*
 * With a send window of 4 samples or fewer the default low threshold (20 %) truncates to no sample at all; a writer
 * whose samples are all acknowledged is still below it, and sheds the spin time its backlog raised.
 */
TEST_F(PsWriterThrottleTest, ASmallWindowAllAcknowledgedShedsItsSpinTime)
{
    set("dds.data_writer.auto_throttle.enable", "true");
    for (int32_t window : {1, 2, 3, 4, 5}) {
        writer->qos.reliable_writer.min_send_window_size = window;
        PRESPsWriter_readAutoThrottleSettings(writer);
        ASSERT_EQ(window, writer->currentSendWindow);
        step(window);
        ASSERT_EQ(5u, writer->autoThrottle.spinTime) << "window " << window;
        for (int i = 0; i < 10; ++i) {
            step(0);
        }
        EXPECT_EQ(0u, writer->autoThrottle.spinTime) << "window " << window;
    }
}

TEST_F(PsWriterThrottleTest, TheSpinTimeChangesOnlyEveryUpdateCountCallsAndStaysBelowItsMaximum)
{
    set("dds.data_writer.auto_throttle.spin_update_sample_count", "3");
    set("dds.data_writer.auto_throttle.spin_increment", "400");
    enable();
    const uint64_t expected[] = {400, 400, 400, 800, 800, 800, 1000, 1000, 1000, 1000};
    for (uint64_t spinTime : expected) {
        step(9);
        EXPECT_EQ(spinTime, writer->autoThrottle.spinTime);
    }
}

TEST_F(PsWriterThrottleTest, AFullFactorShrinksByTheDecrementDownToZero)
{
    set("dds.data_writer.auto_throttle.spin_factor_decrement", "100");
    set("dds.data_writer.auto_throttle.spin_decrement", "2");
    enable();
    step(9);
    ASSERT_EQ(5u, writer->autoThrottle.spinTime);
    const uint64_t expected[] = {3, 1, 0, 0};
    for (uint64_t spinTime : expected) {
        step(0);
        EXPECT_EQ(spinTime, writer->autoThrottle.spinTime);
    }
}

TEST_F(PsWriterThrottleTest, WithoutAPositiveSendWindowOrUnacknowledgedSamplesTheSpinTimeStays)
{
    enable();
    for (int32_t window : {0, -1}) {
        writer->currentSendWindow = window;
        step(1000);
        EXPECT_EQ(0u, writer->autoThrottle.spinTime) << window;
    }
    writer->currentSendWindow = 10;
    for (int i = 0; i < 5; ++i) {
        step(0);
    }
    EXPECT_EQ(0u, writer->autoThrottle.spinTime);
}

TEST_F(PsWriterThrottleTest, ASlowWriterSkipsTheSpinUnlessTheSpinTimeRises)
{
    enable();
    step(9);
    ASSERT_EQ(5u, writer->autoThrottle.spinTime);
    /* Two seconds later, inside the thresholds: no spin, so the elapsed time is not kept. */
    const uint64_t kept = writer->autoThrottle.lastElapsed;
    now.sec += 2;
    PRESPsWriter_spin(writer, 3, 1, &now);
    EXPECT_EQ(kept, writer->autoThrottle.lastElapsed);
    /* Two seconds again with a rise: it spins and keeps the elapsed time. */
    now.sec += 2;
    PRESPsWriter_spin(writer, 9, 1, &now);
    EXPECT_EQ(10u, writer->autoThrottle.spinTime);
    EXPECT_EQ(2000000u, writer->autoThrottle.lastElapsed);
}

TEST_F(PsWriterThrottleTest, SpansConvertToMicrosecondsByTheShiftFormula)
{
    const struct {
        QELNtpTime span;
        uint64_t micro;
    } cases[] = {
        {{0, 0}, 0},
        {{0, 0x1000u}, 1},
        {{0, 0x418937u}, 1000},
        {{0, 0x80000000u}, 500000},
        {{0, 0xFFFFF000u}, 999999},
        {{0, 0xFFFFFFFFu}, 1000000},
        {{3, 0xFFFFFFFFu}, 4000000},
        {{2, 0x80000000u}, 2500000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.micro, PRESPsWriter_spanToMicroseconds(&c.span)) << c.span.sec << " " << c.span.frac;
    }
}

TEST_F(PsWriterThrottleTest, SettingsOutsideTheirRangesFallBackAndAnEnabledThrottleStartsAtTheMinimalWindow)
{
    const struct {
        const char *name;
        const char *value;
    } properties[] = {
        {"dds.data_writer.auto_throttle.spin_update_sample_count", "0"},
        {"dds.data_writer.auto_throttle.spin_increment", "0"},
        {"dds.data_writer.auto_throttle.spin_decrement", "-1"},
        {"dds.data_writer.auto_throttle.spin_low_threshold", "30"},
        {"dds.data_writer.auto_throttle.spin_high_threshold", "10"},
        {"dds.data_writer.auto_throttle.slow_throughput_detection_enable", "false"},
        {"dds.data_writer.auto_throttle.slow_throughput_detection_delta", "-3"},
        {"dds.data_writer.auto_throttle.max_spin_time", "0"},
        {"dds.data_writer.auto_throttle.spin_factor_decrement", "101"},
    };
    for (const auto &p : properties) {
        set(p.name, p.value);
    }
    enable();
    const PRESPsWriterAutoThrottleSettings &s = writer->autoThrottle.settings;
    EXPECT_TRUE(s.enable);
    EXPECT_EQ(1, s.spinUpdateSampleCount);
    EXPECT_EQ(5, s.spinIncrement);
    EXPECT_EQ(1, s.spinDecrement);
    EXPECT_EQ(30, s.spinLowThreshold);
    EXPECT_EQ(40, s.spinHighThreshold);
    EXPECT_FALSE(s.slowThroughputDetectionEnable);
    EXPECT_EQ(0, s.slowThroughputDetectionDelta);
    EXPECT_EQ(1000, s.maxSpinTime);
    EXPECT_EQ(70, s.spinFactorDecrement);
    EXPECT_EQ(10, writer->currentSendWindow);
}

TEST_F(PsWriterThrottleTest, ADisabledThrottleKeepsItsDefaultsAndTheWindow)
{
    set("dds.data_writer.auto_throttle.spin_increment", "9");
    PRESPsWriter_readAutoThrottleSettings(writer);
    EXPECT_FALSE(writer->autoThrottle.settings.enable);
    EXPECT_EQ(5, writer->autoThrottle.settings.spinIncrement);
    EXPECT_EQ(40, writer->currentSendWindow);
}

} // namespace
