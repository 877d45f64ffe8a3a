/*
 * The reliable reader hands a sample to the reader queue with its holds given up; meanwhile another receive thread
 * of the reader (the same writer heard over a second transport) delivers the next sample. The queue must not be told
 * that everything below a lead past the first sample arrived while that one is still on its way to it: it would
 * commit the second ahead of the first and drop the first as older than what its instance holds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "SrReaderFixture.h"

namespace {

class SrReaderDeliveryInFlightTest : public SrReaderFixture {
protected:
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        ASSERT_TRUE(assertWriter());
        sentByReader();
        queue.calls.clear();
        g_self = this;
        queue.sample.onNewData = onNewDataWithSecondThread;
    }
    void TearDown() override
    {
        g_self = nullptr;
        SrReaderFixture::TearDown();
    }
    bool dropToReader(size_t index) override { return index == held; }

    /* While sample 1 is with the queue, a second worker on its own thread parses the message held back. */
    static QELBool onNewDataWithSecondThread(COMMENDReaderSampleListener *listener, void *window, void *next,
                                             const MIGGeneratorSample *sample, int32_t reserved, const QELNtpTime *time,
                                             const void *ro, REDAWorker *worker)
    {
        SrReaderDeliveryInFlightTest *self = g_self;
        const int64_t number = REDASequenceNumber_toInt64(&sample->writerSn);
        if (number == 2) {
            self->leadSeenBySecond = REDASequenceNumber_toInt64(&static_cast<COMMENDBitmap *>(window)->lead);
        }
        const QELBool accepted = SrTestQueue::onNewData(listener, window, next, sample, reserved, time, ro, worker);
        if (number == 1 && !self->heldBytes.empty()) {
            std::packaged_task<void()> second([self] {
                REDAWorker *other = REDAWorkerFactory_createWorker(self->factory, "srSecondReceiver");
                QELNetioReceivedMessage message = {};
                message.message.buffer.length = (int32_t)self->heldBytes.size();
                message.message.buffer.pointer = (char *)self->heldBytes.data();
                message.message.loanToken = -1;
                message.receptionTime = self->clock.now;
                MIGInterpreterContext *context = MIGInterpreter_getContext(self->interpreter, other);
                if (context != nullptr) {
                    MIGInterpreter_parse(self->interpreter, context, &message, other);
                }
                REDAWorkerFactory_destroyWorker(self->factory, other);
            });
            std::future<void> done = second.get_future();
            std::thread thread(std::move(second));
            self->secondFinished = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            thread.join();
        }
        return accepted;
    }

    static SrReaderDeliveryInFlightTest *g_self;
    size_t held = (size_t)-1;
    std::vector<unsigned char> heldBytes;
    int64_t leadSeenBySecond = -1;
    bool secondFinished = false;
};

SrReaderDeliveryInFlightTest *SrReaderDeliveryInFlightTest::g_self = nullptr;

TEST_F(SrReaderDeliveryInFlightTest, TheLeadWaitsForASampleStillBeingDeliveredAndIsCommittedAfterIt)
{
    /* Sample 2's message is made now and parsed by the second thread during sample 1's delivery. */
    held = writerSender.messages.size();
    data(2);
    ASSERT_EQ(held + 1, writerSender.messages.size());
    heldBytes = writerSender.messages[held];
    queue.calls.clear();

    data(1);
    EXPECT_TRUE(secondFinished);
    /* Sample 2 was told nothing below 2 is settled: sample 1 had not reached the queue. */
    EXPECT_EQ(1, leadSeenBySecond);
    ASSERT_EQ(3u, queue.calls.size()) << ::testing::PrintToString(queue.calls);
    EXPECT_EQ("new 1 reserved 1 next 2", queue.calls[0]);
    EXPECT_EQ("new 2 reserved 1 next 1", queue.calls[1]);
    /* Once sample 1 is in, the queue learns that both are. */
    EXPECT_EQ("commit 3", queue.calls[2]);
    EXPECT_EQ(3, lead());
    EXPECT_EQ((std::vector<int64_t>{1, 2}), queue.delivered);
}

} // namespace
