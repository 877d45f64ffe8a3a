#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SharedMemoryTestSupport.h"
#include "log/LogCapture.h"
#include "osapi/InterfaceTracker.h"
#include "osapi/OsapiTime.h"
#include "osapi/Semaphore.h"
#include "osapi/Socket.h"
#include "osapi/Thread.h"
#include "support/SignalStorm.h"

/*
 * The platform layer's blocking calls in a process whose signal handlers do not restart system calls, with signals
 * landing on every thread many times a millisecond: each call must end as it would without them.
 */
namespace {

int64_t InterruptedCalls_nowMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

class InterruptedCallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QEL_SIGNAL_STORM_UNSUPPORTED)
            GTEST_SKIP() << QEL_SIGNAL_STORM_UNSUPPORTED_REASON;
        QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
        SignalStorm_start(&storm_);
    }
    void TearDown() override
    {
        SignalStorm_stop(&storm_);
        for (int fd : descriptors_)
            close(fd);
    }
    /*
     * Runs call on a thread of its own while the signals keep coming. A call still running after the seconds given
     * (many times what it should take) waits for ever under the signals: the storm is then stopped so that the call
     * can end, and false comes back.
     */
    bool endsUnderSignals(const std::function<void()> &call, int seconds = 20)
    {
        std::atomic<bool> ended{false};
        std::thread caller([&] {
            call();
            ended.store(true);
        });
        const int64_t until = InterruptedCalls_nowMs() + seconds * 1000;
        while (!ended.load() && InterruptedCalls_nowMs() < until)
            usleep(10000);
        const bool inTime = ended.load();
        if (!inTime)
            SignalStorm_stop(&storm_);
        caller.join();
        return inTime;
    }
    /* Loopback UDP sockets on ports the system picks, closed at the end. */
    int udpSocket(struct sockaddr_in *address)
    {
        int fd = QELOsapiSocket_create(QEL_OSAPI_SOCKET_KIND_UDPV4);
        EXPECT_GE(fd, 0);
        descriptors_.push_back(fd);
        EXPECT_GT(QELOsapiSocket_bindWithIP(fd, address, INADDR_LOOPBACK, 0), 0);
        return fd;
    }
    /* A connected pair of datagram sockets whose sender blocks once the receiver's queue is full. */
    void datagramPair(int *sender, int *receiver)
    {
        int pair[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
        descriptors_.push_back(pair[0]);
        descriptors_.push_back(pair[1]);
        *sender = pair[0];
        *receiver = pair[1];
    }
    SignalStorm storm_;
    std::vector<int> descriptors_;
    LogCapture capture_;
};

/* Fills the receiver's queue: the next blocking send on sender waits until something is read. */
void InterruptedCalls_fill(int sender, const char *payload, size_t length)
{
    while (send(sender, payload, length, MSG_DONTWAIT) == (ssize_t)length) {
    }
}

/* Empties the queue of receiver from time to time until stop; gives how many datagrams it read. */
int InterruptedCalls_drainAfter(int receiver, int delayMs, const std::atomic<bool> *stop)
{
    SignalStorm_sleepMs(delayMs);
    int read = 0;
    char buffer[256];
    while (!stop->load()) {
        while (recv(receiver, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
            ++read;
        usleep(1000);
    }
    while (recv(receiver, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
        ++read;
    return read;
}

/* Counts the changes an interface tracker reports. */
void InterruptedCalls_countChange(void *userData, QELOsapiInterfaceTracker *, const QELOsapiInterfaceTrackerEvent *)
{
    ((std::atomic<int> *)userData)->fetch_add(1);
}

} // namespace

/* Every wait with a deadline waits out its whole time (never less, never from the start again) and says so. */
TEST_F(InterruptedCallsTest, WaitsWithADeadlineEndAtTheirDeadlineAndReportATimeOut)
{
    const int64_t waitMs = 300;
    const QELNtpTime timeout = {0, (uint32_t)(waitMs * QEL_NTP_TIME_FRAC_PER_MILLISECOND)};
    QELOsapiSemaphore *binary = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    QELOsapiSemaphore *counting = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    ASSERT_NE(binary, nullptr);
    ASSERT_NE(counting, nullptr);
    QELOsapiSharedMemorySemMutex shared = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_createOrAttach(&shared, &status, testKey(0x41),
                                                            QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE));
    struct sockaddr_in address = {};
    int one = udpSocket(&address);
    int many = udpSocket(&address);
    ASSERT_EQ(QELOsapiSocket_setReceiveTimeout(one, (int32_t)waitMs), 0);
    ASSERT_EQ(QELOsapiSocket_setReceiveTimeout(many, (int32_t)waitMs), 0);
    char buffers[4][64];
    struct iovec parts[4];
    QELOsapiSocketDatagram datagrams[4] = {};
    for (int i = 0; i < 4; ++i) {
        parts[i] = {buffers[i], sizeof(buffers[i])};
        datagrams[i].parts = &parts[i];
        datagrams[i].partCount = 1;
    }
    struct Case {
        const char *name;
        std::function<bool()> timedOut; /* waits; whether it ended as a time-out ends */
    };
    const Case cases[] = {
        {"binary semaphore",
         [&] { return QELOsapiSemaphore_take(binary, &timeout) == QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT; }},
        {"counting semaphore",
         [&] { return QELOsapiSemaphore_take(counting, &timeout) == QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT; }},
        {"sleep", [&] { return QELOsapiThread_sleep(&timeout) == QEL_TRUE; }},
        {"shared semaphore",
         [&] {
             uint32_t taken = 0;
             return !QELOsapiSharedMemorySemMutex_takeWithin(
                        &shared, &taken, QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE, waitMs * 1000) &&
                    taken == QEL_OSAPI_SHARED_MEMORY_TIMED_OUT;
         }},
        {"receive of one datagram",
         [&] {
             QELBool truncated = QEL_FALSE;
             int received =
                 QELOsapiSocket_recvMessage(one, buffers[0], sizeof(buffers[0]), nullptr, nullptr, &truncated);
             return received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
         }},
        {"receive of the first of one",
         [&] {
             return QELOsapiSocket_recvMessagesWaitForFirst(one, datagrams, 1) < 0 &&
                    (errno == EAGAIN || errno == EWOULDBLOCK);
         }},
        {"receive of the first of several",
         [&] {
             return QELOsapiSocket_recvMessagesWaitForFirst(many, datagrams, 4) < 0 &&
                    (errno == EAGAIN || errno == EWOULDBLOCK);
         }},
    };
    for (const Case &c : cases) {
        bool timedOut = false;
        int64_t waited = 0;
        const bool ended = endsUnderSignals([&] {
            const int64_t start = InterruptedCalls_nowMs();
            timedOut = c.timedOut();
            waited = InterruptedCalls_nowMs() - start;
        });
        EXPECT_TRUE(ended) << c.name << ": still waiting long after its deadline";
        EXPECT_TRUE(timedOut) << c.name;
        EXPECT_GE(waited, waitMs - 1) << c.name;
        if (!ended)
            SignalStorm_start(&storm_);
    }
    EXPECT_GT(SignalStorm_delivered().load(), 0u);
    QELOsapiSemaphore_delete(binary);
    QELOsapiSemaphore_delete(counting);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&shared, QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE));
    EXPECT_EQ(LogCapture::joined(), "");
}

/* A wait that ends early because its event came ends with the event, however often it was interrupted before. */
TEST_F(InterruptedCallsTest, WaitsWithoutADeadlineEndWithTheirEvent)
{
    QELOsapiSemaphore *binary = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    QELOsapiSemaphore *mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(binary, nullptr);
    ASSERT_NE(mutex, nullptr);
    QELOsapiSharedMemorySemMutex shared = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_createOrAttach(&shared, &status, testKey(0x42),
                                                            QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE));
    struct sockaddr_in to = {}, from = {};
    int receiver = udpSocket(&to);
    int sender = udpSocket(&from);
    char payload[32] = "after the signals";
    char buffer[64];
    struct iovec part = {buffer, sizeof(buffer)};
    QELOsapiSocketDatagram datagrams[4] = {};
    for (QELOsapiSocketDatagram &each : datagrams) {
        each.parts = &part;
        each.partCount = 1;
    }
    struct Case {
        const char *name;
        std::function<void()> cause;  /* makes the event, some time after the wait began */
        std::function<bool()> waited; /* waits; whether the wait ended with the event */
    };
    const auto sendOne = [&] {
        QELOsapiSocket_sendTo(sender, payload, (int32_t)sizeof(payload), (const struct sockaddr *)&to, sizeof(to));
    };
    const auto isPayload = [&](int length) {
        return length == (int)sizeof(payload) && memcmp(buffer, payload, sizeof(payload)) == 0;
    };
    const QELNtpTime forever = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const Case cases[] = {
        {"semaphore", [&] { QELOsapiSemaphore_give(binary); },
         [&] { return QELOsapiSemaphore_take(binary, &forever) == QEL_OSAPI_SEMAPHORE_STATUS_OK; }},
        {"mutex", [&] { QELOsapiSemaphore_give(mutex); },
         [&] {
             bool taken = QELOsapiSemaphore_take(mutex, nullptr) == QEL_OSAPI_SEMAPHORE_STATUS_OK;
             return taken && QELOsapiSemaphore_give(mutex) == QEL_OSAPI_SEMAPHORE_STATUS_OK;
         }},
        {"shared semaphore",
         [&] {
             uint32_t given = 0;
             QELOsapiSharedMemorySemMutex_give(&shared, &given, QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE);
         },
         [&] {
             uint32_t taken = 0;
             return QELOsapiSharedMemorySemMutex_take(&shared, &taken, QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE)
                        ? true
                        : false;
         }},
        {"receive from", sendOne,
         [&] {
             return isPayload(QELOsapiSocket_recvFrom(receiver, buffer, (int32_t)sizeof(buffer), nullptr, nullptr));
         }},
        {"receive of one datagram", sendOne,
         [&] {
             QELBool truncated = QEL_FALSE;
             return isPayload(
                 QELOsapiSocket_recvMessage(receiver, buffer, (int32_t)sizeof(buffer), nullptr, nullptr, &truncated));
         }},
        {"receive of the first of several", sendOne,
         [&] {
             return QELOsapiSocket_recvMessagesWaitForFirst(receiver, datagrams, 4) == 1 &&
                    isPayload(datagrams[0].length);
         }},
    };
    for (const Case &c : cases) {
        /* A datagram an earlier case left unread would be this case's event before its time. */
        while (recv(receiver, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0) {
        }
        /* The mutex is held by another thread, which gives it up when the event comes. */
        std::atomic<bool> holding{false}, release{false};
        std::thread holder;
        std::function<void()> cause = c.cause;
        if (strcmp(c.name, "mutex") == 0) {
            holder = std::thread([&] {
                QELOsapiSemaphore_take(mutex, nullptr);
                holding.store(true);
                while (!release.load())
                    usleep(1000);
                QELOsapiSemaphore_give(mutex);
            });
            while (!holding.load())
                usleep(1000);
            cause = [&] { release.store(true); };
        }
        std::thread causer([&] {
            SignalStorm_sleepMs(300);
            cause();
        });
        bool withEvent = false;
        int64_t waited = 0;
        const bool ended = endsUnderSignals([&] {
            const int64_t start = InterruptedCalls_nowMs();
            withEvent = c.waited();
            waited = InterruptedCalls_nowMs() - start;
        });
        causer.join();
        if (holder.joinable())
            holder.join();
        EXPECT_TRUE(ended) << c.name;
        EXPECT_TRUE(withEvent) << c.name << ": ended without its event (" << strerror(errno) << ")";
        EXPECT_GE(waited, 250) << c.name << ": did not wait for the event";
        if (!ended)
            SignalStorm_start(&storm_);
    }
    QELOsapiSemaphore_delete(binary);
    QELOsapiSemaphore_delete(mutex);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&shared, QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE));
    EXPECT_EQ(LogCapture::joined(), "");
}

/* A send that waits for room in the receiver's queue goes out whole once there is room, and is reported sent. */
TEST_F(InterruptedCallsTest, SendsThatWaitForRoomGoOutWhole)
{
    char payload[128];
    memset(payload, 'x', sizeof(payload));
    struct iovec parts[2] = {{payload, 64}, {payload + 64, 64}};
    QELOsapiSocketDatagram datagrams[3] = {};
    for (QELOsapiSocketDatagram &each : datagrams) {
        each.parts = parts;
        each.partCount = 2;
        each.addressLength = 0;
    }
    struct Case {
        const char *name;
        std::function<bool(int)> sent; /* sends on a socket whose peer is full; whether all went out whole */
    };
    const Case cases[] = {
        {"send to",
         [&](int fd) {
             return QELOsapiSocket_sendTo(fd, payload, (int32_t)sizeof(payload), nullptr, 0) == (int)sizeof(payload);
         }},
        {"send of a gather list",
         [&](int fd) { return QELOsapiSocket_sendGather(fd, parts, 2, nullptr, 0) == (int)sizeof(payload); }},
        {"send of several",
         [&](int fd) {
             if (QELOsapiSocket_sendMessages(fd, datagrams, 3) != 3)
                 return false;
             for (const QELOsapiSocketDatagram &each : datagrams) {
                 if (each.length != (int32_t)sizeof(payload))
                     return false;
             }
             return true;
         }},
    };
    for (const Case &c : cases) {
        int sender = -1, receiver = -1;
        datagramPair(&sender, &receiver);
        InterruptedCalls_fill(sender, payload, sizeof(payload));
        std::atomic<bool> stop{false};
        int drained = 0;
        std::thread drainer([&] { drained = InterruptedCalls_drainAfter(receiver, 300, &stop); });
        bool whole = false;
        int64_t waited = 0;
        const bool ended = endsUnderSignals([&] {
            const int64_t start = InterruptedCalls_nowMs();
            whole = c.sent(sender);
            waited = InterruptedCalls_nowMs() - start;
        });
        stop.store(true);
        drainer.join();
        EXPECT_TRUE(ended) << c.name;
        EXPECT_TRUE(whole) << c.name << " (" << strerror(errno) << ")";
        EXPECT_GT(drained, 0) << c.name;
        EXPECT_GE(waited, 250) << c.name << ": did not wait for room";
        if (!ended)
            SignalStorm_start(&storm_);
    }
}

/*
 * Reservations of memory for shared objects as a system that ends them at any signal makes them (fallocate may give
 * EINTR, and give back what it reserved): on such a system a call that takes longer than the time between two
 * signals never succeeds. While armed, every call for more than a megabyte is so interrupted. Newer systems let
 * ordinary signals be, and the unarmed rounds see this system's own behaviour.
 */
static std::atomic<bool> InterruptedCalls_g_interruptLargeReservations{false};

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    if (InterruptedCalls_g_interruptLargeReservations.load() && length > (off_t)(1 << 20)) {
        errno = EINTR;
        return -1;
    }
    return (int)syscall(SYS_fallocate, fd, mode, offset, length);
}

/* Disarms the interrupted reservations at the end of a round, also of one an assertion ends. */
struct InterruptedCallsReservationRound {
    explicit InterruptedCallsReservationRound(bool interrupted)
    {
        InterruptedCalls_g_interruptLargeReservations.store(interrupted);
    }
    ~InterruptedCallsReservationRound() { InterruptedCalls_g_interruptLargeReservations.store(false); }
};

/*
 * A segment large enough that reserving its memory takes many signals' time is made all the same, and whole: the
 * reservation is not lost to an interruption.
 */
TEST_F(InterruptedCallsTest, ALargeSegmentIsMadeWhole)
{
    const uint32_t size = 64u * 1024u * 1024u;
    for (uint32_t round = 0; round < 4; ++round) {
        InterruptedCallsReservationRound interrupted(round % 2 == 1);
        QELOsapiSharedMemorySegment segment = {};
        uint32_t status = 0;
        ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, testKey(0x43 + round), size))
            << "round " << round << ": " << LogCapture::joined();
        EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_CREATED);
        struct stat file;
        char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
        QELOsapiSharedMemory_segmentName(name, sizeof(name), testKey(0x43 + round));
        ASSERT_EQ(stat(shmPath(name).c_str(), &file), 0);
        /* Every page reserved, not only the size set. */
        EXPECT_GE((uint64_t)file.st_blocks * 512u, (uint64_t)size);
        memset(segment.address, 0x5A, size);
        EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&segment));
    }
    EXPECT_EQ(LogCapture::joined(), "");
}

/*
 * An open that has to wait for the object's use lock (the last user holds it while it removes the name) waits for it
 * instead of failing, and gets the object once the lock is let go of.
 */
TEST_F(InterruptedCallsTest, AnOpenWaitingForTheUseLockGetsTheObject)
{
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), testKey(0x47));
    int held = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    descriptors_.push_back(held);
    ASSERT_EQ(ftruncate(held, 4096), 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::thread letter([held] {
        SignalStorm_sleepMs(300);
        flock(held, LOCK_UN);
    });
    int fd = -1;
    void *mapped = nullptr;
    size_t mappedSize = 0;
    int error = 0;
    const char *failed = "";
    int64_t waited = 0;
    const bool ended = endsUnderSignals([&] {
        const int64_t start = InterruptedCalls_nowMs();
        fd = QELOsapiSharedMemory_openObject(name, 4096, &mapped, &mappedSize, &error, &failed);
        waited = InterruptedCalls_nowMs() - start;
    });
    letter.join();
    EXPECT_TRUE(ended);
    EXPECT_GE(waited, 250) << "did not wait for the lock";
    EXPECT_GE(fd, 0) << failed << ": " << strerror(error);
    if (fd >= 0) {
        EXPECT_EQ(mappedSize, 4096u);
        int closeError = 0;
        QELOsapiSharedMemory_closeObject(name, fd, mapped, mappedSize, &closeError);
    }
    shm_unlink(name);
}

/*
 * The interface tracker's thread, waiting for routing notifications or polling, sees no change the system did not
 * make because its waits are interrupted, and ends when the tracker is deleted.
 */
TEST_F(InterruptedCallsTest, TheInterfaceTrackerSeesNoChangeAndEnds)
{
    for (int32_t mode : {QEL_OSAPI_INTERFACE_TRACKER_MODE_POLL, QEL_OSAPI_INTERFACE_TRACKER_MODE_AUTO}) {
        QELOsapiInterfaceTrackerProperty settings;
        memset(&settings, 0, sizeof(settings));
        settings.familyKind = QEL_OSAPI_INTERFACE_FAMILY_IPV4;
        settings.mode = mode;
        settings.pollingPeriodMs = 20;
        snprintf(settings.threadName, sizeof(settings.threadName), "qIpMsig");
        std::atomic<int> changes{0};
        QELOsapiInterfaceTrackerListener listener = {&changes, InterruptedCalls_countChange};
        QELOsapiInterfaceTracker *tracker = nullptr;
        const bool ended = endsUnderSignals([&] {
            tracker = QELOsapiInterfaceTracker_new(&listener, &settings);
            if (tracker == nullptr)
                return;
            SignalStorm_sleepMs(500);
            QELOsapiInterfaceTracker_delete(tracker);
        });
        EXPECT_TRUE(ended) << mode;
        EXPECT_NE(tracker, nullptr) << mode;
        EXPECT_EQ(changes.load(), 0) << mode;
        if (!ended)
            SignalStorm_start(&storm_);
    }
    EXPECT_EQ(LogCapture::joined(), "");
}
