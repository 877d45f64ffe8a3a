#include "pres/psservice/PsWriterFixture.h"
#include "pres/psservice/PsWriterSends.h"

namespace {

class PsWriterWriteRefusedTest : public PsWriterFixture {};

/* A sample's lifespan runs from its write: with a zero lifespan it is over as soon as the history has it. */
TEST_F(PsWriterWriteRefusedTest, ASampleWhoseLifespanIsOverOnArrivalSucceedsWithoutLeavingOrStaying)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) { w.qos.lifespan = {0, 0}; });
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew, service->srw});
    for (int32_t value : {1, 2}) {
        int32_t reason = 0;
        EXPECT_TRUE(write(writer, 1, value, &reason)) << std::hex << reason;
    }
    EXPECT_TRUE(PsWriterSends::sends().empty()) << "an expired sample is not handed over";
    EXPECT_EQ(0, historySampleCount(writer));
    EXPECT_EQ(nullptr, writer->write.samples[0]);
}

TEST_F(PsWriterWriteRefusedTest, ACallerIdentityGoingBackInSequenceIsTheCallersFault)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    HUVA_WriterHistory_OriginalWriterInfo identity;
    memset(&identity, 0, sizeof(identity));
    identity.guid = {{0x0a0b0c0d, 0x01020304, 0x05060708}, 0x1c2};
    identity.sn = {0, 10};
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, 1, &reason, &params, &identity)) << std::hex << reason;
    const struct {
        uint32_t sn;
        bool accepted;
    } cases[] = {{5, false}, {10, false}, {11, true}};
    for (const auto &c : cases) {
        identity.sn = {0, c.sn};
        PsServiceLogCapture log;
        reason = 0;
        EXPECT_EQ(c.accepted, write(writer, 1, 2, &reason, &params, &identity)) << c.sn;
        if (!c.accepted) {
            EXPECT_EQ(0x20d100d, reason) << c.sn;
            EXPECT_TRUE(log.contains("sequence number order")) << c.sn << log.output();
        }
    }
    EXPECT_EQ(2, historySampleCount(writer));
}

} // namespace
