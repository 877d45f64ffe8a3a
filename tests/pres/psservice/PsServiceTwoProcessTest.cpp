#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "support/SelfProcess.h"

/*
 * A writer in another process reaches a reader through both services over UDPv4 loopback, each side asserting the
 * other's endpoint by hand. The other process is this program again, running only the writer test below; the reader
 * tells it through a pipe how many samples it has taken, and the writer keeps at most a case's few samples ahead of
 * that, so a reader waiting for a core on a loaded machine is not overrun (nothing fires the passive engines' timers,
 * so nothing lost would be repaired).
 */
namespace {

const char *const kPsTwoProcessRole = "QEL_PRES_TWO_PROCESS_WRITER";
const MIGRtpsGuidPrefix kPsTwoProcessReaderPrefix = {0xC1, 0xC2, 0xC3};
const MIGRtpsGuidPrefix kPsTwoProcessWriterPrefix = {0xD1, 0xD2, 0xD3};
const int kPsTwoProcessDeadlineSeconds = 60;
/* Room in each socket for a few large samples' fragments, within what the system allows without privilege. */
const int32_t kPsTwoProcessReceiveBuffer = 4 * 1024 * 1024;

int64_t psTwoProcessSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec;
}

/* What the writer process is told: the case, the ports and the pipe it reads the reader's progress from. */
struct PsWriterRole {
    int reliable;
    unsigned readerPort;
    unsigned writerPort;
    int progressFd;
    long long count;
    int padding;
    long long ahead;
    int partitioned; /* the reader is asserted in a partition the writer is not in */
    int keyless;     /* both endpoints of a type without a key */
};

bool psTwoProcessWriterRole(PsWriterRole *role)
{
    const char *value = getenv(kPsTwoProcessRole);
    return value != nullptr && sscanf(value, "%d:%u:%u:%d:%lld:%d:%lld:%d:%d", &role->reliable, &role->readerPort,
                                      &role->writerPort, &role->progressFd, &role->count, &role->padding, &role->ahead,
                                      &role->partitioned, &role->keyless) == 9;
}

/* Reads every progress word waiting in the non-blocking pipe; false once the reader has closed it. */
bool psTwoProcessReadProgress(int fd, int64_t *progress)
{
    for (;;) {
        int64_t word = 0;
        const ssize_t got = read(fd, &word, sizeof(word));
        if (got == (ssize_t)sizeof(word)) {
            *progress = word;
            continue;
        }
        return got != 0 && (got > 0 || errno == EAGAIN || errno == EINTR);
    }
}

/* The writer's QoS in both processes: keep all, the DDS default push, an open send window (no timer frees one). */
void psTwoProcessWriterQos(PRESPsWriterProperty &w)
{
    w.qos.history.kind = 1;
    w.qos.push_on_write = 1;
    w.qos.reliable_writer.min_send_window_size = -1;
    w.qos.reliable_writer.max_send_window_size = -1;
}

/* Bytes after {key, value} in every sample of a case with large samples: a pattern only that value has. */
int32_t g_psTwoProcessPadding = 0;

uint8_t psTwoProcessByte(int32_t value, int32_t i)
{
    return (uint8_t)(((uint32_t)value * 7u + (uint32_t)i) % 251u);
}

/* The test type with g_psTwoProcessPadding pattern bytes after its two members; a wrong byte negates the value. */
struct PsPaddedType {
    static QELBool serialize(PRESTypePluginEndpointData data, const void *sample, QELCdrStream *stream, QELBool header,
                             QELCdrEncapsulationId id, QELBool withSample, void *parameter)
    {
        if (!TestType::Serialize(data, sample, stream, header, id, withSample, parameter)) {
            return QEL_FALSE;
        }
        if (!withSample || sample == nullptr) {
            return QEL_TRUE;
        }
        const int32_t value = ((const TestSample *)sample)->value;
        for (int32_t i = 0; i < g_psTwoProcessPadding; ++i) {
            if (!QELCdrStream_serializeOctet(stream, psTwoProcessByte(value, i))) {
                return QEL_FALSE;
            }
        }
        return QEL_TRUE;
    }
    static QELBool deserialize(PRESTypePluginEndpointData data, void **sample, QELBool *dropped, QELCdrStream *stream,
                               QELBool encapsulation, QELBool withSample, void *parameter)
    {
        if (!PsLoopbackSampleType::deserialize(data, sample, dropped, stream, encapsulation, withSample, parameter)) {
            return QEL_FALSE;
        }
        if (!withSample) {
            return QEL_TRUE;
        }
        TestSample *s = (TestSample *)*sample;
        bool same = true;
        for (int32_t i = 0; i < g_psTwoProcessPadding; ++i) {
            uint8_t byte = 0;
            if (!QELCdrStream_deserializeOctet(stream, &byte)) {
                return QEL_FALSE;
            }
            same = same && byte == psTwoProcessByte(s->value, i);
        }
        if (!same) {
            s->value = -1 - s->value;
        }
        return QEL_TRUE;
    }
    /* Before the fixture's SetUp: the largest serialized size the writer's history is made for. */
    static void size() { TestType::maxSize() = 12u + (uint32_t)g_psTwoProcessPadding; }
    /* After it: the plug-in the participant registered. */
    static void install(PRESTypePlugin &plugin)
    {
        if (g_psTwoProcessPadding > 0) {
            plugin.serialize = serialize;
            plugin.deserialize = deserialize;
        }
    }
    static void reset()
    {
        g_psTwoProcessPadding = 0;
        TestType::maxSize() = 12u;
    }
};

struct PsTwoProcessCase {
    const char *name;
    bool reliable;
    int64_t count;
    int32_t padding; /* bytes beyond the 12 of the small sample */
    int64_t ahead;   /* samples the writer may run ahead of the reader */
    bool keyless;    /* a type without a key: the reader keeps a plain queue */
};

class PsServiceTwoProcessTest : public PsServiceLoopbackFixture,
                                public ::testing::WithParamInterface<PsTwoProcessCase> {
protected:
    void SetUp() override
    {
        reliable = GetParam().reliable;
        keyed = !GetParam().keyless;
        prefix = kPsTwoProcessReaderPrefix;
        writerHere = false;
        fragments = GetParam().padding > 0;
        receiveBufferSize = kPsTwoProcessReceiveBuffer;
        g_psTwoProcessPadding = GetParam().padding;
        PsPaddedType::size();
        PsServiceLoopbackFixture::SetUp();
        PsPaddedType::install(typePlugin);
    }
    void TearDown() override
    {
        PsServiceLoopbackFixture::TearDown();
        PsPaddedType::reset();
    }
    /* Starts this program again as the writer, reading the reader's progress from progressFd; its pid, or -1. */
    pid_t startWriter(int progressFd)
    {
        char value[160];
        snprintf(value, sizeof(value), "%d:%u:%u:%d:%lld:%d:%lld:%d:%d", reliable ? 1 : 0, (unsigned)readerPort,
                 (unsigned)writerPort, progressFd, (long long)GetParam().count, (int)GetParam().padding,
                 (long long)GetParam().ahead, remotePartition[0] != 0 ? 1 : 0, keyed ? 0 : 1);
        const pid_t pid = SelfProcess_start("test_pres_psservice", "PsServiceTwoProcessWriter.SendsEverySample",
                                            kPsTwoProcessRole, value);
        return pid;
    }
    /* The writer process's exit status once it has ended (killed after a few seconds more); -1 when it failed. */
    static int endOf(pid_t pid)
    {
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(20000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
};

/* The other process: skipped unless this program was started as the writer. */
class PsServiceTwoProcessWriter : public PsServiceLoopbackFixture {
protected:
    void SetUp() override
    {
        if (!psTwoProcessWriterRole(&role)) {
            GTEST_SKIP() << "runs only as the writer process of PsServiceTwoProcessTest";
        }
        reliable = role.reliable != 0;
        keyed = role.keyless == 0;
        prefix = kPsTwoProcessWriterPrefix;
        writerPort = role.writerPort;
        receiveBufferSize = kPsTwoProcessReceiveBuffer;
        g_psTwoProcessPadding = role.padding;
        PsPaddedType::size();
        started = true;
        PsServiceLoopbackFixture::SetUp();
        PsPaddedType::install(typePlugin);
    }
    void TearDown() override
    {
        if (started) {
            PsServiceLoopbackFixture::TearDown();
            PsPaddedType::reset();
        }
    }
    PsWriterRole role = {};
    bool started = false; /* nothing to take apart when skipped */
};

} // namespace

TEST_F(PsServiceTwoProcessWriter, SendsEverySample)
{
    PRESPsWriter *writer = enabledWriter(writerId(), reliable, psTwoProcessWriterQos);
    ASSERT_NE(nullptr, writer);
    addRemoteParticipant(kPsTwoProcessReaderPrefix);
    if (role.partitioned) {
        snprintf(remotePartition, sizeof(remotePartition), "B");
    }
    assertRemoteReader(kPsTwoProcessReaderPrefix, role.readerPort);
    if (HasFatalFailure()) {
        return;
    }
    if (role.partitioned) {
        /* Nothing linked: the writes go nowhere, and the reader waits for nothing. */
        EXPECT_EQ(0, writer->publicationMatched.currentCount);
        for (int64_t i = 0; i < role.count; ++i) {
            int32_t reason = 0;
            ASSERT_TRUE(writeAsDds(writer, (int32_t)i, &reason)) << "sample " << i << " reason " << std::hex << reason;
            pump();
        }
        return;
    }
    ASSERT_EQ(0, fcntl(role.progressFd, F_SETFL, O_NONBLOCK));
    int64_t progress = 0;
    int64_t written = 0;
    const int64_t deadline = psTwoProcessSeconds() + kPsTwoProcessDeadlineSeconds;
    bool open = true;
    while (open && progress < role.count && psTwoProcessSeconds() < deadline) {
        open = psTwoProcessReadProgress(role.progressFd, &progress);
        const int64_t before = written;
        while (written < role.count && written < progress + role.ahead) {
            int32_t reason = 0;
            ASSERT_TRUE(writeAsDds(writer, (int32_t)written, &reason))
                << "sample " << written << " reason " << std::hex << reason;
            ++written;
        }
        /* The reliable reader's acknowledgements. */
        if (pump() == 0 && written == before) {
            usleep(200);
        }
    }
    EXPECT_EQ(role.count, written);
    EXPECT_EQ(role.count, progress);
}

TEST_P(PsServiceTwoProcessTest, EverySampleIsTakenOnceInOrderWithItsStates)
{
    signal(SIGPIPE, SIG_IGN);
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    /* A keyless reader keeps a plain queue, a keyed one a collator. */
    EXPECT_EQ(GetParam().keyless, reader->enabled.queue != nullptr);
    EXPECT_EQ(!GetParam().keyless, reader->enabled.collator != nullptr);
    addRemoteParticipant(kPsTwoProcessWriterPrefix);
    assertRemoteWriter(kPsTwoProcessWriterPrefix, writerPort);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(1, reader->subscriptionMatched.currentCount);
    int fds[2] = {-1, -1};
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = startWriter(fds[0]);
    close(fds[0]);
    ASSERT_GT(pid, 0);

    std::vector<int32_t> taken;
    std::vector<PsLoopbackTaken> told;
    const int64_t deadline = psTwoProcessSeconds() + kPsTwoProcessDeadlineSeconds;
    int status = 0;
    bool writerRunning = true;
    const int64_t total = GetParam().count;
    while ((int64_t)taken.size() < total && psTwoProcessSeconds() < deadline && writerRunning) {
        const size_t before = taken.size();
        pump();
        const std::vector<int32_t> now = takeAll(&told);
        taken.insert(taken.end(), now.begin(), now.end());
        if (taken.size() != before) {
            const int64_t progress = (int64_t)taken.size();
            ASSERT_EQ((ssize_t)sizeof(progress), ::write(fds[1], &progress, sizeof(progress)));
        } else {
            writerRunning = waitpid(pid, &status, WNOHANG) == 0;
            usleep(200);
        }
    }
    close(fds[1]);
    EXPECT_EQ(0, writerRunning ? endOf(pid) : (WIFEXITED(status) ? WEXITSTATUS(status) : -1));

    ASSERT_EQ((size_t)total, taken.size());
    ASSERT_EQ(taken.size(), told.size());
    for (size_t i = 0; i < taken.size(); ++i) {
        ASSERT_EQ((int32_t)i, taken[i]) << "position " << i;
        ASSERT_EQ((int64_t)i + 1, told[i].sn) << "position " << i;
        ASSERT_EQ(PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ, told[i].sampleState) << "position " << i;
        ASSERT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, told[i].instanceState) << "position " << i;
        ASSERT_EQ(1, told[i].validData) << "position " << i;
    }
    /* One instance: new until its first take, not new after. */
    EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, told.front().viewState);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW, told.back().viewState);
}

/* The writer's publisher and the reader's subscriber in the default partition, each asserting the other in "A"/"B". */
class PsServiceTwoProcessPartitionTest : public PsServiceTwoProcessTest {};

TEST_P(PsServiceTwoProcessPartitionTest, MismatchedPartitionsLinkNothing)
{
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    addRemoteParticipant(kPsTwoProcessWriterPrefix);
    snprintf(remotePartition, sizeof(remotePartition), "A");
    assertRemoteWriter(kPsTwoProcessWriterPrefix, writerPort);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
    const pid_t pid = startWriter(-1);
    ASSERT_GT(pid, 0);
    /* Whatever reached the reader's port while the writer ran, and a little after. */
    std::vector<int32_t> taken;
    int status = 0;
    bool running = true;
    const int64_t deadline = psTwoProcessSeconds() + kPsTwoProcessDeadlineSeconds;
    while (running && psTwoProcessSeconds() < deadline) {
        pump();
        const std::vector<int32_t> now = takeAll();
        taken.insert(taken.end(), now.begin(), now.end());
        running = waitpid(pid, &status, WNOHANG) == 0;
    }
    EXPECT_EQ(0, running ? endOf(pid) : (WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    usleep(50000);
    pump();
    const std::vector<int32_t> late = takeAll();
    taken.insert(taken.end(), late.begin(), late.end());
    EXPECT_TRUE(taken.empty()) << taken.size() << " samples taken";
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(0, reader->subscriptionMatched.totalCount);
}

namespace {

const PsTwoProcessCase kPsTwoProcessPartitionCases[] = {
    {"BestEffort", false, 100, 0, 100, false},
    {"Reliable", true, 100, 0, 100, false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, PsServiceTwoProcessPartitionTest, ::testing::ValuesIn(kPsTwoProcessPartitionCases),
                         [](const ::testing::TestParamInfo<PsTwoProcessCase> &info) {
                             return std::string(info.param.name);
                         });

const PsTwoProcessCase kPsTwoProcessCases[] = {
    {"BestEffort12B", false, 10000, 0, 200, false},
    {"Reliable12B", true, 10000, 0, 200, false},
    {"BestEffort200KB", false, 100, 200 * 1024 - 12, 4, false},
    {"BestEffortKeyless12B", false, 10000, 0, 200, true},
    /* No reliable case of large samples: a reliable writer sends fragments only asynchronously, a thread not run here. */
};

INSTANTIATE_TEST_SUITE_P(Kinds, PsServiceTwoProcessTest, ::testing::ValuesIn(kPsTwoProcessCases),
                         [](const ::testing::TestParamInfo<PsTwoProcessCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
