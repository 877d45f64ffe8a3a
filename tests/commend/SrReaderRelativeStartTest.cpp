#include <gtest/gtest.h>

#include "SrReaderFixture.h"

namespace {

/* A reader that joins a writer a few samples below its newest one instead of at its first. */
class SrReaderRelativeStartTest : public SrReaderFixture {
protected:
    static constexpr int32_t kDepth = 3;
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *property) override
    {
        property->relativeStartDepth = kDepth;
    }
    int64_t lastReserved()
    {
        COMMENDSrRemoteWriterRW *rw = writerRecord();
        EXPECT_NE(nullptr, rw);
        const int64_t value = rw != nullptr ? REDASequenceNumber_toInt64(&rw->lastReservedSn) : -1;
        if (rw != nullptr) {
            release();
        }
        return value;
    }
    /* The sequence numbers the reader's ACKNACKs name as missing, in order. */
    std::vector<int64_t> nacked()
    {
        std::vector<int64_t> out;
        for (const SentSubmessage &s : sentByReader()) {
            if (s.id == MIG_RTPS_ACKNACK) {
                for (int64_t n : s.named()) {
                    out.push_back(n);
                }
            }
        }
        return out;
    }
};

TEST_F(SrReaderRelativeStartTest, FirstHeartbeatPlacesTheWindowTheDepthBelowTheWritersLast)
{
    writerProperty.relativeStart = QEL_TRUE;
    ASSERT_TRUE(assertWriter());
    sentByReader();
    /* Before the writer said where it stands, nothing can be placed: samples wait for the heartbeat. */
    data(2);
    EXPECT_TRUE(queue.delivered.empty());
    EXPECT_EQ(1, lead());

    heartbeat(1, 10);
    EXPECT_EQ(10 - kDepth + 1, lead());
    EXPECT_EQ(10 - kDepth, lastReserved());
    /* Only the last kDepth samples are asked for, never the older ones. */
    EXPECT_EQ((std::vector<int64_t>{8, 9, 10}), nacked());

    data(9);
    data(8);
    data(10);
    EXPECT_EQ((std::vector<int64_t>{9, 8, 10}), queue.delivered);
    EXPECT_EQ(11, lead());
}

TEST_F(SrReaderRelativeStartTest, WriterWithFewerSamplesThanTheDepthIsTakenFromItsStart)
{
    writerProperty.relativeStart = QEL_TRUE;
    ASSERT_TRUE(assertWriter());
    sentByReader();
    heartbeat(1, 2);
    EXPECT_EQ(1, lead());
    EXPECT_EQ((std::vector<int64_t>{1, 2}), nacked());
    /* Placed once: a later heartbeat does not move the window again. */
    data(1);
    heartbeat(1, 20);
    EXPECT_EQ(2, lead());
    EXPECT_EQ((std::vector<int64_t>{1}), queue.delivered);
}

TEST_F(SrReaderRelativeStartTest, WriterThatDoesNotAskForItStartsAtItsFirstSample)
{
    ASSERT_TRUE(assertWriter());
    sentByReader();
    data(2);
    EXPECT_EQ((std::vector<int64_t>{2}), queue.delivered);
    heartbeat(1, 10);
    EXPECT_EQ(1, lead());
}

TEST_F(SrReaderRelativeStartTest, PositioningRequestPlacesTheWindowAfterTheWritersLastPlusTheOffset)
{
    ASSERT_TRUE(assertWriter());
    sentByReader();
    int32_t code = -1;
    const REDASequenceNumber two = sn(2);
    ASSERT_TRUE(service->base.setLastReceivedSn(&service->base, &code, kReader, &writerGuid, 1, &two, worker));
    EXPECT_EQ(0, code);
    data(5);
    EXPECT_TRUE(queue.delivered.empty());
    heartbeat(1, 10);
    EXPECT_EQ(13, lead());
    EXPECT_EQ(12, lastReserved());
    data(11);
    EXPECT_TRUE(queue.delivered.empty());
    data(13);
    EXPECT_EQ((std::vector<int64_t>{13}), queue.delivered);
}

} // namespace
