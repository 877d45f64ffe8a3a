#include "GeneratorFixture.h"
#include "reda/ExclusiveArea.h"

namespace generator_deferred_sends_test {

namespace {

/* The worker's messages, finished inside an area as a publishing thread finishes them inside its writers'. */
class GeneratorDeferredSendsTest : public GeneratorFixture {
protected:
    void SetUp() override
    {
        GeneratorFixture::SetUp();
        area = REDAWorkerFactory_createExclusiveArea(factory, 5);
        ASSERT_NE(nullptr, area);
    }
    void TearDown() override
    {
        GeneratorFixture::TearDown();
        REDAWorkerFactory_destroyExclusiveArea(factory, area);
    }
    /* One message holding one DATA of `length` bytes, each byte its sequence number's low byte. */
    void sendOne(int64_t number, int32_t length = 12)
    {
        payload.assign((size_t)length, (char)number);
        MIGGeneratorSerializedData data = {0, length, payload.data()};
        MIGGeneratorSample sample;
        const QELNtpTime time = {3, 4};
        const REDASequenceNumber writerSn = MIGRtps_snFromInt64(number);
        ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, &time, nullptr,
                                           MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, &data));
        const MIGRtpsGuid destination = {{0xA, 0xB, 0xC}, 0};
        ASSERT_TRUE(begin());
        ASSERT_TRUE(MIGGenerator_addData(generator, nullptr, &destination, 0x102, &sample, 0, worker));
        ASSERT_TRUE(finish());
        /* The caller's buffer is its own again once the message is finished: what was sent must not change. */
        payload.assign((size_t)length, (char)0xEE);
    }
    /* The last payload byte of each message sent so far: its sample's number. */
    std::vector<int> numbersSent() const
    {
        std::vector<int> numbers;
        for (const std::vector<unsigned char> &message : sender.messages) {
            numbers.push_back(message.back());
        }
        return numbers;
    }

    REDAExclusiveArea *area = nullptr;
    std::vector<char> payload;
};

} // namespace

TEST_F(GeneratorDeferredSendsTest, MessagesFinishedInsideAnAreaLeaveInOrderWhenSentAfterwards)
{
    for (int64_t number = 1; number <= 3; ++number) {
        sendOne(number);
    }
    const std::vector<std::vector<unsigned char>> sentAtOnce = sender.messages;
    sender.messages.clear();

    ASSERT_TRUE(MIGGenerator_deferSends(generator, worker));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area));
    for (int64_t number = 1; number <= 3; ++number) {
        sendOne(number);
    }
    EXPECT_TRUE(sender.messages.empty());
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area));
    EXPECT_TRUE(sender.messages.empty()) << "kept until the worker asks for them to be sent";

    ASSERT_TRUE(MIGGenerator_sendDeferred(generator, worker));
    EXPECT_EQ(sentAtOnce, sender.messages);
    ASSERT_TRUE(MIGGenerator_sendDeferred(generator, worker));
    EXPECT_EQ(3u, sender.messages.size()) << "each kept message is sent once";
}

TEST_F(GeneratorDeferredSendsTest, OutsideEveryAreaAMessageLeavesAtOnce)
{
    ASSERT_TRUE(MIGGenerator_deferSends(generator, worker));
    sendOne(1);
    EXPECT_EQ(std::vector<int>{1}, numbersSent());
    ASSERT_TRUE(MIGGenerator_sendDeferred(generator, worker));
    EXPECT_EQ(std::vector<int>{1}, numbersSent());
}

TEST_F(GeneratorDeferredSendsTest, KeptMessagesThatOutgrowTheirRoomLeaveFirstAndInOrder)
{
    ASSERT_TRUE(MIGGenerator_deferSends(generator, worker));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area));
    const int kMessages = 40;
    for (int64_t number = 1; number <= kMessages; ++number) {
        sendOne(number, 12000);
    }
    const size_t sentInside = sender.messages.size();
    EXPECT_GT(sentInside, 0u) << "40 messages of 12 kB are more than a run keeps";
    EXPECT_LT(sentInside, (size_t)kMessages);
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area));
    ASSERT_TRUE(MIGGenerator_sendDeferred(generator, worker));
    std::vector<int> expected;
    for (int number = 1; number <= kMessages; ++number) {
        expected.push_back(number);
    }
    EXPECT_EQ(expected, numbersSent());
    for (const std::vector<unsigned char> &message : sender.messages) {
        ASSERT_EQ((size_t)(20 + 12 + 16 + 24 + 12000), message.size());
        EXPECT_EQ(message.back(), message[message.size() - 12000]) << "the whole payload, not the caller's reuse";
    }
}

TEST_F(GeneratorDeferredSendsTest, ALargeMessageLeavesAtOnceAfterThoseKept)
{
    ASSERT_TRUE(MIGGenerator_deferSends(generator, worker));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area));
    sendOne(1);
    sendOne(2);
    EXPECT_TRUE(sender.messages.empty());
    sendOne(3, 60000);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), numbersSent());
    sendOne(4);
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area));
    ASSERT_TRUE(MIGGenerator_sendDeferred(generator, worker));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), numbersSent());
}

} // namespace generator_deferred_sends_test
