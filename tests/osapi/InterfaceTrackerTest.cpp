#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "log/LogCapture.h"
#include "osapi/InterfaceTracker.h"
#include "osapi/OsapiLogMessages.h"
#include "support/Eventually.h"

namespace {

/* What a listener saw, for checks from the test thread. */
struct SeenEvents {
    std::atomic<int> added{0};
    std::atomic<int> removed{0};
    std::atomic<int> changed{0};
    std::atomic<bool> loopbackAdded{false};
    std::atomic<bool> aliasAdded{false};
    std::atomic<bool> aliasRemoved{false};
};

const char kAliasAddress[] = "10.7.7.7";

void recordEvent(void *userData, QELOsapiInterfaceTracker *, const QELOsapiInterfaceTrackerEvent *event)
{
    SeenEvents *seen = static_cast<SeenEvents *>(userData);
    const struct sockaddr_in *address = (const struct sockaddr_in *)event->interfaceDescription->address;
    switch (event->kind) {
    case QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED:
        seen->added++;
        if (address->sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
            seen->loopbackAdded = true;
        }
        if (address->sin_addr.s_addr == inet_addr(kAliasAddress)) {
            seen->aliasAdded = true;
        }
        break;
    case QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED:
        seen->removed++;
        if (address->sin_addr.s_addr == inet_addr(kAliasAddress)) {
            seen->aliasRemoved = true;
        }
        break;
    default:
        seen->changed++;
        break;
    }
}

QELOsapiInterfaceTrackerProperty property(int32_t mode)
{
    QELOsapiInterfaceTrackerProperty result;
    memset(&result, 0, sizeof(result));
    result.familyKind = QEL_OSAPI_INTERFACE_FAMILY_IPV4;
    result.mode = mode;
    result.pollingPeriodMs = 50;
    snprintf(result.threadName, sizeof(result.threadName), "qIpM%s", "test");
    return result;
}

bool setLoopbackUp(bool up)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    struct ifreq request;
    memset(&request, 0, sizeof(request));
    snprintf(request.ifr_name, sizeof(request.ifr_name), "lo");
    bool done = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags = up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP);
        done = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return done;
}

/* Adds the alias address on lo, or removes it by taking the alias down. */
bool setAlias(bool present)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    struct ifreq request;
    memset(&request, 0, sizeof(request));
    snprintf(request.ifr_name, sizeof(request.ifr_name), "lo:1");
    bool done;
    if (present) {
        struct sockaddr_in *address = (struct sockaddr_in *)&request.ifr_addr;
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = inet_addr(kAliasAddress);
        done = ioctl(fd, SIOCSIFADDR, &request) == 0;
    } else {
        request.ifr_flags = 0;
        done = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return done;
}

/* Waits for a condition the tracker's thread brings about; generous, as the system decides when it reports. */
bool eventually(const std::function<bool()> &condition)
{
    return Test_eventually(condition, 10, 0.01);
}

/*
 * A burst of thousands of addresses is listed again and again while it goes on, each listing under the sanitizers
 * costing a good part of a second on a loaded machine: the tracker has longer to catch up with it.
 */
bool eventuallyAfterBurst(const std::function<bool()> &condition)
{
    return Test_eventually(condition, 60, 0.05);
}

const int kSkip = 77;

/* The notification thread's lines, as a child process collects them. */
std::mutex g_linesMutex;
std::string g_lines;

int collectLine(const char *text)
{
    std::lock_guard<std::mutex> guard(g_linesMutex);
    g_lines += text;
    return 0;
}

bool linesContain(const char *text)
{
    std::lock_guard<std::mutex> guard(g_linesMutex);
    return g_lines.find(text) != std::string::npos;
}

} // namespace

TEST(InterfaceTrackerTest, CurrentListIsReadAtCreationAndLoaned)
{
    for (int32_t mode : {QEL_OSAPI_INTERFACE_TRACKER_MODE_POLL, QEL_OSAPI_INTERFACE_TRACKER_MODE_AUTO}) {
        QELOsapiInterfaceTrackerProperty settings = property(mode);
        QELOsapiInterfaceTracker *tracker = QELOsapiInterfaceTracker_new(nullptr, &settings);
        ASSERT_NE(tracker, nullptr);
        QELOsapiSocket_InterfaceDescription *descriptions = nullptr;
        int32_t count = 0;
        ASSERT_TRUE(QELOsapiInterfaceTracker_takeInterfaces(tracker, &descriptions, &count));
        bool loopback = false;
        for (int32_t i = 0; i < count; ++i) {
            loopback = loopback || (descriptions[i].flags & QEL_OSAPI_INTERFACE_FLAG_LOOPBACK) != 0;
        }
        EXPECT_TRUE(QELOsapiInterfaceTracker_returnInterfaces(tracker));
        EXPECT_TRUE(loopback);
        EXPECT_FALSE(QELOsapiInterfaceTracker_updateInterfaces(tracker)) << "nothing changed";
        QELOsapiInterfaceTracker_delete(tracker);
    }
}

const char kNamespaceModeVariable[] = "QEL_TEST_TRACKER_NAMESPACE_MODE";

/*
 * In a private network namespace the loopback interface starts down and
 * without addresses; bringing it up adds 127.0.0.1, which the tracker must
 * report, by notification and by polling; an alias address comes and goes;
 * and taking lo down changes its flags.
 *
 * The parent may still run threads of earlier tests (platform threads are
 * detached and leave on their own time), and a child of a multi-threaded
 * fork must not start threads. So the child only enters the namespaces and
 * executes this program again, where the test below runs the tracker.
 */
TEST(InterfaceTrackerTest, AddressAddedInAPrivateNamespaceIsReported)
{
    for (int32_t mode : {QEL_OSAPI_INTERFACE_TRACKER_MODE_NOTIFY, QEL_OSAPI_INTERFACE_TRACKER_MODE_POLL}) {
        std::string modeText = std::to_string(mode);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
                _exit(kSkip);
            }
            setenv(kNamespaceModeVariable, modeText.c_str(), 1);
            execl("/proc/self/exe", "test_osapi", "--gtest_filter=InterfaceTrackerNamespaceChild.*", (char *)nullptr);
            _exit(6);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kSkip) {
            GTEST_SKIP() << "no private network namespace here";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << "mode " << mode;
    }
}

/* Runs only as the executed child of the test above, inside its namespace. */
TEST(InterfaceTrackerNamespaceChild, ReportsLoopbackAliasAndFlagChanges)
{
    const char *modeText = getenv(kNamespaceModeVariable);
    if (modeText == nullptr) {
        GTEST_SKIP() << "runs inside a private namespace only";
    }
    int32_t mode = (int32_t)atoi(modeText);
    QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_STATUS_LOCAL};
    QELLog_setPrintFunction(collectLine);
    SeenEvents seen;
    QELOsapiInterfaceTrackerListener listener = {&seen, recordEvent};
    QELOsapiInterfaceTrackerProperty settings = property(mode);
    QELOsapiInterfaceTracker *tracker = QELOsapiInterfaceTracker_new(&listener, &settings);
    if (tracker == nullptr) {
        _exit(1);
    }
    if (!setLoopbackUp(true)) {
        QELOsapiInterfaceTracker_delete(tracker);
        _exit(kSkip);
    }
    bool reported = eventually([&seen] { return seen.loopbackAdded.load(); });
    bool aliasSeen = setAlias(true) && eventually([&seen] { return seen.aliasAdded.load(); }) && setAlias(false) &&
                     eventually([&seen] { return seen.aliasRemoved.load(); });
    /* Down again, the address stays with other flags: a change. */
    bool changed = setLoopbackUp(false) && eventually([&seen] { return seen.changed.load() > 0; });
    QELOsapiInterfaceTracker_delete(tracker);
    bool told = mode != QEL_OSAPI_INTERFACE_TRACKER_MODE_NOTIFY ||
                (linesContain("Add Instance Notification\n") && linesContain("IPv4 \n") &&
                 linesContain("Interface LUID IfType: \n") && linesContain("software loopback\n"));
    _exit(!reported ? 2 : !aliasSeen ? 4 : !changed ? 3 : !told ? 5 : 0);
}

TEST(InterfaceTrackerTest, FailedFirstReadIsLoggedAndCreationGoesOn)
{
    LogCapture capture;
    QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    QELOsapiInterfaceTrackerProperty settings = property(QEL_OSAPI_INTERFACE_TRACKER_MODE_POLL);
    settings.familyKind = 7;
    /* The first read fails but creation goes on: the thread tries again at each period. */
    QELOsapiInterfaceTracker *tracker = QELOsapiInterfaceTracker_new(nullptr, &settings);
    EXPECT_NE(tracker, nullptr);
    QELOsapiInterfaceTracker_delete(tracker);
    EXPECT_NE(LogCapture::joined().find("!get interfaces failed\n"), std::string::npos);
}

namespace {

const char kBurstVariable[] = "QEL_TEST_TRACKER_BURST";
const int kBurstAddresses = 3000;

/* Adds (or deletes) 10.8.x.y/32 on lo for the first count numbers, in one batch of the `ip` command. */
bool changeBurst(bool add, int count)
{
    FILE *batch = popen("ip -batch - >/dev/null 2>&1", "w");
    if (batch == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        fprintf(batch, "addr %s 10.8.%d.%d/32 dev lo\n", add ? "add" : "del", 1 + i / 250, 1 + i % 250);
    }
    return pclose(batch) == 0;
}

/* The listener holds the tracker's thread in its first call until released, so notifications pile up unread. */
struct HeldListener {
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
    std::atomic<int> added{0};
    std::atomic<int> removed{0};
};

void holdFirstEvent(void *userData, QELOsapiInterfaceTracker *, const QELOsapiInterfaceTrackerEvent *event)
{
    HeldListener *held = static_cast<HeldListener *>(userData);
    if (!held->entered.exchange(true)) {
        for (int i = 0; i < 3000 && !held->released; ++i) {
            usleep(10000);
        }
    }
    if (event->kind == QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED) {
        held->added++;
    } else if (event->kind == QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED) {
        held->removed++;
    }
}

int32_t trackedCount(QELOsapiInterfaceTracker *tracker)
{
    QELOsapiSocket_InterfaceDescription *descriptions = nullptr;
    int32_t count = -1;
    if (QELOsapiInterfaceTracker_takeInterfaces(tracker, &descriptions, &count)) {
        QELOsapiInterfaceTracker_returnInterfaces(tracker);
    }
    return count;
}

} // namespace

/*
 * More changes than the routing-notification socket holds, made while the tracker's thread is busy, overrun it:
 * the notifications lost in between must not leave the tracker's list behind the system's. Listings read while
 * the burst goes on must not tell of changes that did not happen. The child runs in a namespace of its own, as the
 * test above's does.
 */
TEST(InterfaceTrackerTest, ABurstThatOverrunsTheNotificationsIsFollowed)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            _exit(kSkip);
        }
        setenv(kBurstVariable, "1", 1);
        execl("/proc/self/exe", "test_osapi", "--gtest_filter=InterfaceTrackerBurstChild.*", (char *)nullptr);
        _exit(6);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkip) {
        GTEST_SKIP() << "no private network namespace (or no ip command) here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's own output above says what failed";
}

/* Runs only as the executed child of the test above, inside its namespace. */
TEST(InterfaceTrackerBurstChild, FollowsTheSystemAfterAnOverrun)
{
    if (getenv(kBurstVariable) == nullptr) {
        GTEST_SKIP() << "runs inside a private namespace only";
    }
    if (!setLoopbackUp(true) || system("ip -V >/dev/null 2>&1") != 0) {
        _exit(kSkip);
    }
    HeldListener held;
    QELOsapiInterfaceTrackerListener listener = {&held, holdFirstEvent};
    QELOsapiInterfaceTrackerProperty settings = property(QEL_OSAPI_INTERFACE_TRACKER_MODE_NOTIFY);
    QELOsapiInterfaceTracker *tracker = QELOsapiInterfaceTracker_new(&listener, &settings);
    ASSERT_NE(tracker, nullptr);
    ASSERT_TRUE(eventually([&] { return trackedCount(tracker) == 1; })) << "lo's 127.0.0.1 alone at first";
    ASSERT_TRUE(setAlias(true));
    ASSERT_TRUE(eventually([&] { return held.entered.load(); }));
    ASSERT_TRUE(changeBurst(true, kBurstAddresses));
    held.released = true;
    const int32_t all = 2 + kBurstAddresses;
    EXPECT_TRUE(eventuallyAfterBurst([&] { return trackedCount(tracker) == all; }))
        << trackedCount(tracker) << " tracked of " << all;
    EXPECT_TRUE(eventuallyAfterBurst([&] { return held.added == 1 + kBurstAddresses; }))
        << held.added << " additions told of " << 1 + kBurstAddresses;
    /* Taken away as fast, the listener keeping up this time. */
    ASSERT_TRUE(changeBurst(false, kBurstAddresses));
    EXPECT_TRUE(eventuallyAfterBurst([&] { return trackedCount(tracker) == 2; }))
        << trackedCount(tracker) << " tracked of 2";
    EXPECT_TRUE(eventuallyAfterBurst([&] { return held.removed == kBurstAddresses; }))
        << held.removed << " removals told of " << kBurstAddresses;
    /* A listing read while the burst went on misses addresses that stay: none may be told removed and added back. */
    EXPECT_EQ(held.added, 1 + kBurstAddresses) << "additions told while addresses were only taken away";
    QELOsapiInterfaceTracker_delete(tracker);
}

namespace {

/* The processor time, in seconds, the process's thread of the name has used; -1 when there is none. */
double threadProcessorSeconds(const char *name)
{
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    double seconds = -1;
    while (dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        char path[300];
        char comm[64] = {};
        snprintf(path, sizeof(path), "/proc/self/task/%s/comm", task->d_name);
        FILE *file = fopen(path, "r");
        if (file == nullptr) {
            continue;
        }
        const bool named = fgets(comm, sizeof(comm), file) != nullptr && strncmp(comm, name, strlen(name)) == 0;
        fclose(file);
        snprintf(path, sizeof(path), "/proc/self/task/%s/stat", task->d_name);
        file = named ? fopen(path, "r") : nullptr;
        if (file == nullptr) {
            continue;
        }
        char line[1024] = {};
        if (fgets(line, sizeof(line), file) != nullptr) {
            /* utime and stime are the 14th and 15th fields, counted after the name's closing parenthesis. */
            const char *rest = strrchr(line, ')');
            unsigned long utime = 0;
            unsigned long stime = 0;
            if (rest != nullptr &&
                sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2) {
                seconds = (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
            }
        }
        fclose(file);
    }
    closedir(tasks);
    return seconds;
}

} // namespace

/*
 * A pending error on the routing-notification socket with nothing to read (an overrun the kernel reports without
 * queueing anything, as when it could not copy a notification) wakes the poll at once, again and again until
 * someone reads: the tracker's thread must take the error, not spin on it. A datagram socket whose peer refused
 * a datagram stands in for the notification socket, as it polls the same way.
 */
TEST(InterfaceTrackerTest, APendingErrorOnTheNotificationsDoesNotSpinTheThread)
{
    QELOsapiInterfaceTrackerProperty settings = property(QEL_OSAPI_INTERFACE_TRACKER_MODE_NOTIFY);
    snprintf(settings.threadName, sizeof(settings.threadName), "qIpMerr");
    QELOsapiInterfaceTracker *tracker = QELOsapiInterfaceTracker_new(nullptr, &settings);
    if (tracker == nullptr) {
        GTEST_SKIP() << "no routing notifications here";
    }
    /* A port nobody listens on, and a socket that sends there and so holds the refusal. */
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int closed = socket(AF_INET, SOCK_DGRAM, 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(closed, (struct sockaddr *)&address, sizeof(address)), 0);
    ASSERT_EQ(getsockname(closed, (struct sockaddr *)&address, &length), 0);
    close(closed);
    int refused = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(refused, 0);
    ASSERT_EQ(connect(refused, (struct sockaddr *)&address, sizeof(address)), 0);
    ASSERT_EQ(send(refused, "x", 1, 0), 1);
    struct pollfd pending = {refused, POLLIN, 0};
    ASSERT_TRUE(eventually([&] { return poll(&pending, 1, 0) == 1 && (pending.revents & POLLERR) != 0; }));
    ASSERT_EQ(pending.revents & POLLIN, 0);

    ASSERT_GE(dup2(refused, tracker->notificationHandle), 0);
    close(refused);
    /* The thread names itself once it runs. */
    double before = -1;
    ASSERT_TRUE(eventually([&] { return (before = threadProcessorSeconds("qIpMerr")) >= 0; }))
        << "no tracker thread found";
    usleep(1000000);
    const double used = threadProcessorSeconds("qIpMerr") - before;
    /* A thread that spins takes most of a processor over that second; one that waits, next to nothing. */
    EXPECT_LT(used, 0.25) << "the tracker's thread used " << used << " s of processor time in 1 s";
    QELOsapiInterfaceTracker_delete(tracker);
}
