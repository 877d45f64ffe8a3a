#ifndef QEL_TESTS_SUPPORT_SIGNALSTORM_H
#define QEL_TESTS_SUPPORT_SIGNALSTORM_H

#include <dirent.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/Sanitizers.h"

/*
 * ThreadSanitizer's runtime runs a handler at once when the signal lands in a call it counts as blocking, and
 * pthread_join frees the joined thread's stack inside such a call: a signal that lands there finds the runtime's
 * own lock taken and waits on it for ever (the whole test program stops). The tests that storm skip there.
 */
#define QEL_SIGNAL_STORM_UNSUPPORTED QEL_TEST_THREAD_SANITIZER
#define QEL_SIGNAL_STORM_UNSUPPORTED_REASON "ThreadSanitizer's runtime deadlocks on a signal inside pthread_join"

/*
 * What an application that handles signals does to the threads of its process: handlers installed without
 * SA_RESTART, so that every blocking system call a signal lands in returns EINTR, whichever thread it is (the
 * middleware's own included). One thread sends SIGUSR1 to every thread of the process listed in /proc/self/task,
 * round after round; a profiler-like timer (ITIMER_PROF) adds SIGPROF on whichever thread runs. The handlers only
 * count. Started and stopped by one thread; the previous handlers and timer come back at the stop (a default
 * handler as an ignoring one).
 */
struct SignalStorm {
    std::atomic<bool> stopping{false};
    std::thread sender;
    struct sigaction previousUser;
    struct sigaction previousProfiler;
    struct itimerval previousTimer;
    bool running = false;
};

inline std::atomic<uint64_t> &SignalStorm_delivered()
{
    static std::atomic<uint64_t> delivered{0};
    return delivered;
}

inline void SignalStorm_count(int)
{
    SignalStorm_delivered().fetch_add(1, std::memory_order_relaxed);
}

/* Sleeps the whole time whatever signals come (usleep and the like end at the first). */
inline void SignalStorm_sleepMs(int64_t milliseconds)
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += (time_t)(milliseconds / 1000);
    until.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        until.tv_sec += 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

/* The kernel ids of this process's threads now. */
inline std::vector<pid_t> SignalStorm_threads()
{
    std::vector<pid_t> threads;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *each = readdir(tasks)) {
            if (each->d_name[0] != '.')
                threads.push_back((pid_t)atoi(each->d_name));
        }
        closedir(tasks);
    }
    return threads;
}

/* Every round signals each thread once and then pauses periodMicroseconds; the thread list is read again often. */
inline void SignalStorm_start(SignalStorm *self, int periodMicroseconds = 200)
{
    struct sigaction handler;
    memset(&handler, 0, sizeof(handler));
    handler.sa_handler = SignalStorm_count;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0; /* no SA_RESTART: interrupted calls return EINTR */
    sigaction(SIGUSR1, &handler, &self->previousUser);
    sigaction(SIGPROF, &handler, &self->previousProfiler);
    struct itimerval timer;
    memset(&timer, 0, sizeof(timer));
    timer.it_interval.tv_usec = 500;
    timer.it_value.tv_usec = 500;
    setitimer(ITIMER_PROF, &timer, &self->previousTimer);
    self->stopping.store(false);
    self->running = true;
    const pid_t process = getpid();
    self->sender = std::thread([self, process, periodMicroseconds] {
        const pid_t me = (pid_t)syscall(SYS_gettid);
        std::vector<pid_t> threads;
        const struct timespec pause = {0, (long)periodMicroseconds * 1000L};
        for (uint64_t round = 0; !self->stopping.load(std::memory_order_relaxed); ++round) {
            if (round % 16 == 0)
                threads = SignalStorm_threads();
            for (pid_t thread : threads) {
                if (thread != me)
                    syscall(SYS_tgkill, process, thread, SIGUSR1);
            }
            nanosleep(&pause, nullptr);
        }
    });
}

/* Ends the storm; the signals already sent are handled before the handlers go back to the previous ones. */
inline void SignalStorm_stop(SignalStorm *self)
{
    if (!self->running)
        return;
    self->running = false;
    self->stopping.store(true);
    self->sender.join();
    struct itimerval off;
    memset(&off, 0, sizeof(off));
    setitimer(ITIMER_PROF, &off, nullptr);
    SignalStorm_sleepMs(20);
    setitimer(ITIMER_PROF, &self->previousTimer, nullptr);
    /* A signal still pending in a thread not yet scheduled would meet a default handler, which ends the process. */
    struct sigaction *previous[] = {&self->previousUser, &self->previousProfiler};
    for (struct sigaction *each : previous) {
        if (each->sa_handler == SIG_DFL && (each->sa_flags & SA_SIGINFO) == 0)
            each->sa_handler = SIG_IGN;
    }
    sigaction(SIGUSR1, &self->previousUser, nullptr);
    sigaction(SIGPROF, &self->previousProfiler, nullptr);
}

#endif
