#ifndef QEL_TESTS_SUPPORT_WATCHDOG_H
#define QEL_TESTS_SUPPORT_WATCHDOG_H

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

/*
 * Aborts the test program, naming what never ended, unless it is destroyed within the given time. For inputs on
 * which a fault would hold the caller for many minutes or for ever: the limit is far above what the work takes, so
 * it says nothing of speed, only that the work ends.
 */
class Watchdog {
public:
    Watchdog(int seconds, const char *what) : what_(what)
    {
        thread_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> guard(lock_);
            if (!ended_.wait_for(guard, std::chrono::seconds(seconds), [this] { return done_; })) {
                fprintf(stderr, "watchdog: %s did not end within %d s\n", what_, seconds);
                abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    const char *what_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

#endif
