#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "log/Log.h"
#include "osapi/File.h"
#include "osapi/Heap.h"
#include "osapi/HighResolutionClock.h"
#include "osapi/InterfaceTracker.h"
#include "osapi/Interfaces.h"
#include "osapi/JoinableThread.h"
#include "osapi/Library.h"
#include "osapi/MonotonicClock.h"
#include "osapi/Semaphore.h"
#include "osapi/SystemClock.h"
#include "osapi/Thread.h"
#include "osapi/ThreadFactory.h"
#include "support/FailingHeap.h"

namespace {

int OsapiAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

class QuietLog {
public:
    QuietLog() { QELLog_setPrintFunction(OsapiAllocationFailureTest_dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

const bool kExhaustion[] = {false, true};

TEST(OsapiSemaphoreAllocationFailure, EveryKindFailsCleanly)
{
    QuietLog quiet;
    const uint32_t kinds[] = {QEL_OSAPI_SEMAPHORE_KIND_MUTEX, QEL_OSAPI_SEMAPHORE_KIND_BINARY,
                              QEL_OSAPI_SEMAPHORE_KIND_COUNTING};
    for (bool exhausted : kExhaustion) {
        for (uint32_t kind : kinds) {
            FailingHeap_sweep([&](uint64_t k) {
                QELOsapiSemaphore *semaphore;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    semaphore = QELOsapiSemaphore_new(kind, nullptr);
                    fired = scope.end();
                }
                EXPECT_EQ(semaphore == nullptr, fired) << "k " << k;
                if (semaphore != nullptr) {
                    /* A mutex is taken first; the others start empty and are given first. */
                    if (kind == QEL_OSAPI_SEMAPHORE_KIND_MUTEX) {
                        EXPECT_EQ(QELOsapiSemaphore_take(semaphore, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
                        EXPECT_EQ(QELOsapiSemaphore_give(semaphore), QEL_OSAPI_SEMAPHORE_STATUS_OK);
                    } else {
                        EXPECT_EQ(QELOsapiSemaphore_give(semaphore), QEL_OSAPI_SEMAPHORE_STATUS_OK);
                        EXPECT_EQ(QELOsapiSemaphore_take(semaphore, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
                    }
                    QELOsapiSemaphore_delete(semaphore);
                }
                return fired;
            });
        }
    }
}

struct Ran {
    std::atomic<int> count{0};
    QELOsapiSemaphore *done = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    ~Ran() { QELOsapiSemaphore_delete(done); }
    bool waitOnce()
    {
        const QELNtpTime bound = {30, 0};
        return QELOsapiSemaphore_take(done, &bound) == QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }
};

void *OsapiAllocationFailureTest_run(void *parameter)
{
    Ran *ran = (Ran *)parameter;
    ++ran->count;
    QELOsapiSemaphore_give(ran->done);
    return nullptr;
}

/* A thread that could not be made never runs; one that was made runs its function once. */
TEST(OsapiThreadAllocationFailure, ThreadsJoinableThreadsAndFactoryThreadsFailCleanly)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        for (int kind = 0; kind < 3; ++kind) {
            FailingHeap_sweep([&](uint64_t k) {
                Ran ran;
                QELOsapiThread *thread = nullptr;
                QELOsapiJoinableThread *joinable = nullptr;
                QELOsapiThreadFactory *factory = nullptr;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    if (kind == 0) {
                        thread = QELOsapiThread_new("afThread", QEL_OSAPI_THREAD_PRIORITY_DEFAULT, 0, 0, nullptr,
                                                    OsapiAllocationFailureTest_run, &ran);
                    } else if (kind == 1) {
                        joinable = QELOsapiJoinableThread_new("afJoinable", QEL_OSAPI_THREAD_PRIORITY_DEFAULT, 0, 0,
                                                              nullptr, OsapiAllocationFailureTest_run, &ran);
                    } else {
                        factory = QELOsapiThreadFactory_newDefault();
                        if (factory != nullptr) {
                            thread = QELOsapiThreadFactory_createThread(factory, "afFactory",
                                                                        QEL_OSAPI_THREAD_PRIORITY_DEFAULT, 0, 0,
                                                                        nullptr, OsapiAllocationFailureTest_run, &ran);
                        }
                    }
                    fired = scope.end();
                }
                const bool made = thread != nullptr || joinable != nullptr;
                if (!fired) {
                    EXPECT_TRUE(made);
                }
                if (made) {
                    EXPECT_TRUE(ran.waitOnce()) << "k " << k;
                }
                QELOsapiJoinableThread_delete(joinable);
                if (factory != nullptr) {
                    if (thread != nullptr) {
                        QELOsapiThreadFactory_deleteThread(factory, thread);
                    }
                    EXPECT_EQ(QELOsapiThreadFactory_delete(factory), 1);
                } else {
                    QELOsapiThread_delete(thread);
                }
                /* Whatever was made ran once; whatever was not has not run. */
                EXPECT_EQ(ran.count.load(), made ? 1 : 0) << "k " << k << " kind " << kind;
                return fired;
            });
        }
    }
}

TEST(OsapiInterfacesAllocationFailure, ListingGrowsItsBuffersOrKeepsThemForTheNextCall)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        for (bool reuse : {false, true}) {
            void *buffer = nullptr;
            int32_t bufferSize = 0;
            QELOsapiSocket_InterfaceDescription *descriptions = nullptr;
            int32_t count = 0;
            if (reuse) {
                ASSERT_TRUE(
                    QELOsapiInterfaces_getIPv4Interfaces(&buffer, &bufferSize, &descriptions, &count, 0, QEL_FALSE));
            }
            const int32_t expected = count;
            FailingHeap_sweep([&](uint64_t k) {
                QELBool listed;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    listed =
                        QELOsapiInterfaces_getIPv4Interfaces(&buffer, &bufferSize, &descriptions, &count, 0, QEL_FALSE);
                    fired = scope.end();
                }
                if (!fired) {
                    EXPECT_TRUE(listed);
                }
                /* The buffers left are consistent: the next call lists every interface again. */
                EXPECT_TRUE((buffer == nullptr) == (bufferSize == 0)) << "k " << k;
                EXPECT_TRUE(
                    QELOsapiInterfaces_getIPv4Interfaces(&buffer, &bufferSize, &descriptions, &count, 0, QEL_FALSE));
                if (reuse) {
                    EXPECT_EQ(count, expected);
                }
                for (int32_t i = 0; i < count; ++i) {
                    EXPECT_NE(descriptions[i].name, nullptr);
                    EXPECT_EQ(descriptions[i].address->sa_family, AF_INET);
                }
                if (!reuse) {
                    QELOsapiInterfaces_free(buffer, descriptions);
                    buffer = nullptr;
                    bufferSize = 0;
                    descriptions = nullptr;
                    count = 0;
                }
                return fired;
            });
            QELOsapiInterfaces_free(buffer, descriptions);
        }
    }
}

TEST(OsapiInterfacesAllocationFailure, TrackerCreationAndUpdateFailCleanly)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        /* Polled, and told of changes by the system, each with a thread of its own. */
        for (int32_t mode : {QEL_OSAPI_INTERFACE_TRACKER_MODE_POLL, QEL_OSAPI_INTERFACE_TRACKER_MODE_AUTO}) {
            QELOsapiInterfaceTrackerProperty property;
            memset(&property, 0, sizeof(property));
            property.familyKind = QEL_OSAPI_INTERFACE_FAMILY_IPV4;
            property.mode = mode;
            property.pollingPeriodMs = 1000;
            snprintf(property.threadName, sizeof(property.threadName), "afIpTrack");
            FailingHeap_sweep([&](uint64_t k) {
                QELOsapiInterfaceTracker *tracker;
                QELBool updated = QEL_FALSE;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    tracker = QELOsapiInterfaceTracker_new(nullptr, &property);
                    if (tracker != nullptr) {
                        updated = QELOsapiInterfaceTracker_updateInterfaces(tracker);
                    }
                    fired = scope.end();
                }
                (void)updated;
                if (!fired) {
                    EXPECT_NE(tracker, nullptr);
                }
                if (tracker != nullptr) {
                    QELOsapiInterfaceTracker_updateInterfaces(tracker);
                    QELOsapiSocket_InterfaceDescription *descriptions = nullptr;
                    int32_t count = -1;
                    EXPECT_TRUE(QELOsapiInterfaceTracker_takeInterfaces(tracker, &descriptions, &count)) << "k " << k;
                    for (int32_t i = 0; i < count; ++i) {
                        EXPECT_NE(descriptions[i].name, nullptr);
                    }
                    EXPECT_TRUE(QELOsapiInterfaceTracker_returnInterfaces(tracker));
                    QELOsapiInterfaceTracker_delete(tracker);
                }
                return fired;
            });
        }
    }
}

TEST(OsapiFileAllocationFailure, IdentityListsAndReplacementsFailCleanly)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        QELOsapiFileIdentity *identities = nullptr;
        int32_t count = 0;
        int32_t maximum = 0;
        for (uint64_t inode = 1; inode <= 20; ++inode) {
            const QELOsapiFileIdentity identity = {7, inode};
            FailingHeap_sweep([&](uint64_t k) {
                QELBool added;
                bool fired;
                const int32_t before = count;
                {
                    FailingHeapScope scope(k, exhausted);
                    added = QELOsapiFileIdentity_addUnique(&identities, &count, &maximum, &identity);
                    fired = scope.end();
                }
                EXPECT_EQ(count, before + (added ? 1 : 0)) << "k " << k;
                EXPECT_LE(count, maximum);
                for (int32_t i = 0; i < before; ++i) {
                    EXPECT_EQ(identities[i].inode, (uint64_t)i + 1) << "k " << k;
                }
                if (added) {
                    --count; /* so that the next attempt adds it again */
                }
                return fired;
            });
            ASSERT_TRUE(QELOsapiFileIdentity_addUnique(&identities, &count, &maximum, &identity));
        }
        EXPECT_EQ(count, 20);
        QELOsapiHeap_freeArray(identities);

        char directory[] = "/tmp/qelAllocFailXXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        const std::string path = std::string(directory) + "/target.txt";
        FILE *original = fopen(path.c_str(), "w");
        ASSERT_NE(original, nullptr);
        fputs("old", original);
        fclose(original);
        FailingHeap_sweep([&](uint64_t k) {
            QELOsapiFileReplacement replacement = {};
            QELBool begun;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                begun = QELOsapiFile_beginReplacement(&replacement, path.c_str());
                fired = scope.end();
            }
            if (!fired) {
                EXPECT_TRUE(begun);
            }
            if (begun) {
                fputs("new", replacement.file);
                QELOsapiFile_abandonReplacement(&replacement);
            }
            /* The target keeps its content, and no temporary file is left beside it. */
            FILE *kept = fopen(path.c_str(), "r");
            char text[8] = {};
            EXPECT_NE(kept, nullptr);
            if (kept != nullptr) {
                EXPECT_NE(fgets(text, sizeof(text), kept), nullptr);
                fclose(kept);
            }
            EXPECT_STREQ(text, "old") << "k " << k;
            return fired;
        });
        EXPECT_EQ(unlink(path.c_str()), 0);
        EXPECT_EQ(rmdir(directory), 0) << "a temporary file was left behind";
    }
}

TEST(OsapiClockAllocationFailure, ClocksAndLibrariesFailCleanly)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        for (int kind = 0; kind < 4; ++kind) {
            FailingHeap_sweep([&](uint64_t k) {
                QELClock *clock = nullptr;
                QELOsapiLibrary *library = nullptr;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    if (kind == 0) {
                        clock = QELHighResolutionClock_new();
                    } else if (kind == 1) {
                        clock = QELMonotonicClock_new();
                    } else if (kind == 2) {
                        clock = QELSystemClock_init();
                    } else {
                        library = QELOsapiLibrary_open("libm.so.6", QEL_OSAPI_LIBRARY_MODE_NOW);
                    }
                    fired = scope.end();
                }
                const bool made = clock != nullptr || library != nullptr;
                EXPECT_EQ(!made, fired) << "k " << k << " kind " << kind;
                if (clock != nullptr) {
                    QELNtpTime now = {0, 0};
                    EXPECT_TRUE(clock->getTime(clock, &now));
                }
                if (kind == 0) {
                    QELHighResolutionClock_delete(clock);
                } else if (kind == 1) {
                    QELMonotonicClock_delete(clock);
                } else if (kind == 2) {
                    QELSystemClock_finalize(clock);
                } else if (library != nullptr) {
                    EXPECT_NE(QELOsapiLibrary_getSymbolAddress(library, "cos"), nullptr);
                    QELOsapiLibrary_close(library);
                }
                return fired;
            });
        }
    }
}

} // namespace
