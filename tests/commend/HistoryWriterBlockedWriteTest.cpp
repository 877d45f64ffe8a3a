#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "HistoryWriterGlue.h"

namespace {

/*
 * Keep all with room for 10 samples: the 11th write finds the history full
 * of unacknowledged samples and waits, as a blocked writer, until the
 * reader's acknowledgement frees room; it is woken once and nothing is lost.
 * The mutex stands for the writer's exclusive area: the writing thread and
 * the thread that carries the acknowledgements hold it while they touch the
 * writer or its history.
 */
class HistoryWriterBlockedWriteTest : public HistoryWriterGlue {
protected:
    /* An unblock owner: its first word is the function the history calls when room was freed. */
    struct BlockedWriter {
        PRESWriterHistoryDriverUnblockFunction unblock;
        HistoryWriterBlockedWriteTest *test;
        int wakes;
        std::vector<std::string> acknowledgedBeforeWake;
        unsigned char identity[16];
    };
    static void onUnblock(void *owner, const unsigned char *identity, REDAWorker *)
    {
        BlockedWriter *w = static_cast<BlockedWriter *>(owner);
        EXPECT_EQ(0, memcmp(w->identity, identity, sizeof(w->identity)));
        ++w->wakes;
        w->acknowledgedBeforeWake = w->test->firstUnackedChanges;
        w->test->changed.notify_all();
    }

    std::mutex area;
    std::condition_variable changed;
};

TEST_F(HistoryWriterBlockedWriteTest, EleventhWriteWaitsForTheAcknowledgementAndIsWokenOnce)
{
    LossyPath toReader(7);
    LossyPath toWriter(7 * 7919u + 1u);
    queue.freeCount = 100;
    historyProperty.historyKind = 1;
    historyProperty.maxSamples = 10;
    historyProperty.initialSamples = 10;
    ASSERT_TRUE(createHistory());
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(assertWriter());
    ASSERT_TRUE(matchReader());
    for (int32_t i = 1; i <= 10; ++i) {
        ASSERT_TRUE(write(1, i)); /* sent, but not carried yet: nothing is acknowledged */
    }
    EXPECT_EQ(10, sampleCount());

    BlockedWriter owner = {onUnblock, this, 0, {}, {0}};
    memcpy(owner.identity, "blocked writer 1", 16);
    REDAWorker *writerWorker = REDAWorkerFactory_createWorker(factory, "blockedWriter");
    ASSERT_NE(nullptr, writerWorker);
    bool blocked = false, done = false, wokenInTime = false, written = false;
    int32_t firstReason = -1, secondReason = -1;
    std::thread writer([&] {
        std::unique_lock<std::mutex> hold(area);
        if (!publish(HUVA_WRITER_HISTORY_KIND_WRITE, 1, 11, &firstReason, writerWorker) &&
            firstReason == PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL &&
            PRESWriterHistoryDriver_addUnblockRequest(driver, &owner, owner.identity, writerWorker)) {
            blocked = true;
            changed.notify_all();
            /* condition_variable waits on the steady (monotonic) clock. */
            wokenInTime = changed.wait_for(hold, std::chrono::seconds(30), [&] { return owner.wakes > 0; });
            written = wokenInTime && publish(HUVA_WRITER_HISTORY_KIND_WRITE, 1, 11, &secondReason, writerWorker);
        }
        done = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> hold(area);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return blocked || done; }));
    }
    EXPECT_TRUE(blocked) << "first attempt reason " << firstReason;
    EXPECT_EQ(0, owner.wakes) << "nothing acknowledged, nothing freed";

    /* The acknowledgements travel; the writer thread takes its turn between rounds. */
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool finished = false; !finished && std::chrono::steady_clock::now() < deadline;) {
        std::unique_lock<std::mutex> hold(area);
        pump(toReader, toWriter, true);
        clock.advance(0, 1u << 28);
        fireDueWriterEvents();
        for (int i = 0; i < 4 && pump(toReader, toWriter, true); ++i) {
        }
        finished = done && (!written || firstUnacked() > 11);
        if (!finished && !done) {
            changed.wait_for(hold, std::chrono::milliseconds(10), [&] { return done; });
        }
    }
    writer.join();
    REDAWorkerFactory_destroyWorker(factory, writerWorker);

    EXPECT_TRUE(wokenInTime);
    EXPECT_TRUE(written) << "second attempt reason " << secondReason;
    EXPECT_EQ(1, owner.wakes);
    ASSERT_FALSE(owner.acknowledgedBeforeWake.empty()) << "woken only by an acknowledgement";
    EXPECT_EQ(12, firstUnacked());
    EXPECT_EQ(0, loans);
    std::vector<int64_t> delivered = queue.delivered;
    std::sort(delivered.begin(), delivered.end());
    ASSERT_EQ(11u, delivered.size()) << "nothing lost, nothing twice";
    for (int64_t i = 0; i < 11; ++i) {
        EXPECT_EQ(i + 1, delivered[(size_t)i]);
    }
    std::sort(received.begin(), received.end(), [](const Received &a, const Received &b) { return a.sn < b.sn; });
    ASSERT_EQ(11u, received.size());
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ((int32_t)i + 1, received[i].value);
    }
}

} // namespace
