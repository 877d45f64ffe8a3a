#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "pres/psservice/PsWriterLossyLoopbackFixture.h"
#include "support/SelfProcess.h"

/*
 * A keep-all writer with room for a few samples, in another process, writes to a reader that takes its samples only
 * every few tens of milliseconds, over UDPv4 loopback: the writer's history fills, its writes block, and the reader's
 * acknowledgements wake them, each well before its max blocking time. The other process is this program again,
 * running only the writer test below; a thread of it receives the acknowledgements and fires the engine's timers
 * while the test's thread writes.
 */
namespace {

const char *const kPsBlockRole = "QEL_PRES_TWO_PROCESS_BLOCKED_WRITER";
const MIGRtpsGuidPrefix kPsBlockReaderPrefix = {0xB1, 0xB2, 0xB3};
const MIGRtpsGuidPrefix kPsBlockWriterPrefix = {0xE1, 0xE2, 0xE3};
const int32_t kPsBlockSamples = 200;
const int32_t kPsBlockHistory = 8;
const int32_t kPsBlockMaxBlockingSeconds = 10;
const int64_t kPsBlockReaderPauseMs = 30;
/* Longer than a write takes unblocked, shorter than a reader's pause: the writes that waited for room. */
const int64_t kPsBlockWaitedMs = 10;

struct PsBlockRole {
    unsigned readerPort;
    unsigned writerPort;
};

bool psBlockRole(PsBlockRole *role)
{
    const char *value = getenv(kPsBlockRole);
    return value != nullptr && sscanf(value, "%u:%u", &role->readerPort, &role->writerPort) == 2;
}

/* The reader's process. */
class PsWriterTwoProcessBlockTest : public PsServiceLoopbackFixture {
protected:
    void SetUp() override
    {
        reliable = true;
        prefix = kPsBlockReaderPrefix;
        writerHere = false;
        PsServiceLoopbackFixture::SetUp();
    }
    pid_t startWriter()
    {
        char value[64];
        snprintf(value, sizeof(value), "%u:%u", (unsigned)readerPort, (unsigned)writerPort);
        const pid_t pid =
            SelfProcess_start("test_pres_psservice",
                              "PsWriterTwoProcessBlockWriter.BlockedWritesWakeOnAcknowledgements", kPsBlockRole, value);
        return pid;
    }
};

/* The writer's process: skipped unless this program was started as it. */
class PsWriterTwoProcessBlockWriter : public PsWriterLossyLoopbackFixture {
protected:
    void SetUp() override
    {
        if (!psBlockRole(&role)) {
            GTEST_SKIP() << "runs only as the writer process of PsWriterTwoProcessBlockTest";
        }
        prefix = kPsBlockWriterPrefix;
        writerPort = role.writerPort;
        started = true;
        PsWriterLossyLoopbackFixture::SetUp();
    }
    void TearDown() override
    {
        if (started) {
            PsWriterLossyLoopbackFixture::TearDown();
        }
    }
    static void blockingQos(PRESPsWriterProperty &w)
    {
        fastReliableQos(w);
        w.qos.history.kind = 1;
        w.qos.resource_limits.initial_samples = kPsBlockHistory;
        w.qos.resource_limits.max_samples = kPsBlockHistory;
        w.qos.reliability.max_blocking_time = {kPsBlockMaxBlockingSeconds, 0};
    }
    PsBlockRole role = {};
    bool started = false;
};

} // namespace

TEST_F(PsWriterTwoProcessBlockWriter, BlockedWritesWakeOnAcknowledgements)
{
    PRESPsWriter *writer = enabledWriter(writerId(), true, blockingQos);
    ASSERT_NE(nullptr, writer);
    addRemoteParticipant(kPsBlockReaderPrefix);
    assertRemoteReader(kPsBlockReaderPrefix, role.readerPort);
    if (HasFatalFailure()) {
        return;
    }
    REDAWorker *pumpWorker = REDAWorkerFactory_createWorker(factory, "acknowledgements");
    ASSERT_NE(nullptr, pumpWorker);
    std::atomic<bool> writing{true};
    std::thread acknowledgements([&] {
        while (writing) {
            if (pumpOn(pumpWorker) == 0) {
                sleepMilliseconds(1);
            }
            fireDueEvents(pumpWorker);
        }
    });
    int32_t waited = 0;
    int64_t longest = 0;
    for (int32_t i = 0; i < kPsBlockSamples; ++i) {
        int32_t reason = 0;
        const int64_t start = monotonicMilliseconds();
        const bool ok = write(writer, 7, i, &reason);
        const int64_t took = monotonicMilliseconds() - start;
        EXPECT_TRUE(ok) << "sample " << i << " reason " << std::hex << reason;
        if (!ok) {
            break;
        }
        waited += took >= kPsBlockWaitedMs ? 1 : 0;
        longest = took > longest ? took : longest;
    }
    /* The last samples' acknowledgements, so that the reader has every one before the writer goes. */
    const int64_t deadline = monotonicMilliseconds() + 20000;
    while (firstUnacked(writer) <= kPsBlockSamples && monotonicMilliseconds() < deadline) {
        sleepMilliseconds(5);
    }
    writing = false;
    acknowledgements.join();
    REDAWorkerFactory_destroyWorker(factory, pumpWorker);
    EXPECT_GT(waited, 0) << "no write found the history full";
    EXPECT_LT(longest, kPsBlockMaxBlockingSeconds * 1000) << "a write waited out its max blocking time";
    EXPECT_EQ(kPsBlockSamples + 1, firstUnacked(writer));
}

TEST_F(PsWriterTwoProcessBlockTest, ASlowReaderGetsEverySampleOfABlockedWriter)
{
    signal(SIGPIPE, SIG_IGN);
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    addRemoteParticipant(kPsBlockWriterPrefix);
    assertRemoteWriter(kPsBlockWriterPrefix, writerPort);
    if (HasFatalFailure()) {
        return;
    }
    const pid_t pid = startWriter();
    ASSERT_GT(pid, 0);
    std::vector<int32_t> taken;
    std::vector<PsLoopbackTaken> told;
    int status = 0;
    bool running = true;
    timespec begin = {};
    clock_gettime(CLOCK_MONOTONIC, &begin);
    for (;;) {
        pump();
        const std::vector<int32_t> now = takeAll(&told);
        taken.insert(taken.end(), now.begin(), now.end());
        running = running && waitpid(pid, &status, WNOHANG) == 0;
        timespec at = {};
        clock_gettime(CLOCK_MONOTONIC, &at);
        if (!running || at.tv_sec - begin.tv_sec > 90) {
            break;
        }
        /* A slow reader: what arrives waits, and the writer's history stays full meanwhile. */
        const timespec pause = {0, (long)kPsBlockReaderPauseMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
    if (running) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pump();
    const std::vector<int32_t> late = takeAll(&told);
    taken.insert(taken.end(), late.begin(), late.end());
    EXPECT_FALSE(running) << "the writer process did not end in time";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer process failed: " << status;
    ASSERT_EQ((size_t)kPsBlockSamples, taken.size());
    for (size_t i = 0; i < taken.size(); ++i) {
        ASSERT_EQ((int32_t)i, taken[i]) << "position " << i;
        ASSERT_EQ((int64_t)i + 1, told[i].sn) << "position " << i;
    }
}
