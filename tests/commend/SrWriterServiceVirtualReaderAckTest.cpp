#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrWriterReaderFixture.h"

namespace {

/*
 * Samples 1 to 10 pushed to two late-joining readers: ours, and one that
 * acknowledges for a virtual GUID (a reader that keeps its own record of
 * what it has, as a persistent one does).
 */
class SrWriterVirtualReaderAckTest : public SrWriterReaderFixture {
protected:
    static constexpr uint32_t kVirtualReader = 0x207;

    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        ASSERT_TRUE(createWriterHolding(10));
        ASSERT_TRUE(matchReader());
        const uint32_t guid[4] = {1, 2, 3, kVirtualReader};
        const uint32_t virtualGuid[4] = {9, 9, 9, kVirtualReader};
        const uint32_t info[5] = {0, 0, 0, 0, 0};
        int32_t existed = -1;
        REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
        ASSERT_TRUE(COMMENDSrWriterService_assertRemoteReader(&writerService->base, &reader, &existed, &srWriter,
                                                              nullptr, guid, virtualGuid, QEL_TRUE, info,
                                                              &readerProperty16, worker));
        firstUnackedChanges.clear();
    }
};

/*
 * While another reader holds the writer's first unacknowledged SN back, the
 * virtual reader's own progress is told per reader; once the writer's
 * moves, it is told writer-wide.
 */
TEST_F(SrWriterVirtualReaderAckTest, AcknowledgementsNotMovingTheWriterAreToldForTheVirtualReader)
{
    struct Step {
        uint32_t reader;
        int64_t lead;
        std::vector<std::string> told;
        int64_t firstUnacked;
    };
    const Step steps[] = {
        {kVirtualReader, 5, {"reader 5"}, 1}, /* ours still at 1 */
        {kReader, 3, {"writer 3"}, 3},        /* ours was the last at 1 */
        {kVirtualReader, 8, {"reader 8"}, 3}, /* ahead of the writer's, still held back by ours */
        {kReader, 11, {"writer 8"}, 8},       {kVirtualReader, 11, {"writer 11"}, 11},
    };
    int32_t count[2] = {1, 1};
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(step.reader) + " acknowledges up to " + std::to_string(step.lead));
        firstUnackedChanges.clear();
        ackNack(step.lead, 0, {}, count[step.reader == kReader ? 0 : 1]++, MIG_RTPS_ACKNACK_FLAG_F, step.reader);
        EXPECT_EQ(step.told, firstUnackedChanges);
        const COMMENDSrLocalWriterRW writer = writerArea();
        EXPECT_EQ(step.firstUnacked, REDASequenceNumber_toInt64(&writer.firstUnackedSn));
        EXPECT_EQ(0, writer.remoteReadersBehindCount);
    }
}

} // namespace
