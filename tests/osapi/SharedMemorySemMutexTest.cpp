#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "SharedMemoryTestSupport.h"
#include "log/LogCapture.h"
#include "support/Watchdog.h"

namespace {

class SharedMemorySemMutexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    }
    static int count(const QELOsapiSharedMemorySemMutex &record)
    {
        int value = -1;
        sem_getvalue(&((QELOsapiSharedMemorySemMutexShared *)record.object)->semaphore, &value);
        return value;
    }
    LogCapture capture_;
};

} // namespace

TEST_F(SharedMemorySemMutexTest, BinarySemaphoreNeverCountsAboveOne)
{
    const uint32_t key = testKey(10);
    QELOsapiSharedMemorySemMutex record = {};
    uint32_t status = 0;
    const int32_t kind = QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE;
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_create(&record, &status, key, kind));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_CREATED);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_TAKEN_OR_GIVEN);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_take(&record, &status, kind));
    EXPECT_EQ(count(record), 0);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&record, kind));
}

TEST_F(SharedMemorySemMutexTest, CountingSemaphoreWakesAnotherProcess)
{
    const uint32_t key = testKey(11);
    const int32_t kind = QEL_OSAPI_SHARED_MEMORY_KIND_SEMAPHORE;
    QELOsapiSharedMemorySemMutex record = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_create(&record, &status, key, kind));
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    int result = runChild([key] {
        QELOsapiSharedMemorySemMutex other = {};
        uint32_t childStatus = 0;
        if (!QELOsapiSharedMemorySemMutex_attach(&other, &childStatus, key, kind) ||
            childStatus != QEL_OSAPI_SHARED_MEMORY_ATTACHED) {
            return 1;
        }
        bool taken = QELOsapiSharedMemorySemMutex_take(&other, &childStatus, kind) &&
                     QELOsapiSharedMemorySemMutex_take(&other, &childStatus, kind);
        QELOsapiSharedMemorySemMutex_detach(&other, kind);
        return taken ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count(record), 0);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&record, kind));
}

TEST_F(SharedMemorySemMutexTest, ExistingNameIsKeyInUseAndCreateOrAttachAttaches)
{
    const uint32_t key = testKey(12);
    const int32_t kind = QEL_OSAPI_SHARED_MEMORY_KIND_SEMAPHORE;
    QELOsapiSharedMemorySemMutex first = {};
    QELOsapiSharedMemorySemMutex second = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_createOrAttach(&first, &status, key, kind));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_CREATED);
    EXPECT_FALSE(QELOsapiSharedMemorySemMutex_create(&second, &status, key, kind));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_createOrAttach(&second, &status, key, kind));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_ATTACHED);
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_semMutexName(name, sizeof(name), kind, key);
    mode_t mode = 0;
    ASSERT_TRUE(shmExists(name, &mode));
    EXPECT_EQ(mode, 0600u);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_detach(&second, kind));
    EXPECT_TRUE(shmExists(name));
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&first, kind));
    EXPECT_FALSE(shmExists(name));
    EXPECT_FALSE(QELOsapiSharedMemorySemMutex_attach(&second, &status, key, kind));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST);
    EXPECT_EQ(LogCapture::joined(), "");
}

TEST_F(SharedMemorySemMutexTest, MutexLeftByADeadHolderIsTaken)
{
    const uint32_t key = testKey(13);
    const int32_t kind = QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX;
    QELOsapiSharedMemorySemMutex record = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_create(&record, &status, key, kind));
    int result = runChild([key] {
        QELOsapiSharedMemorySemMutex other = {};
        uint32_t childStatus = 0;
        if (QELOsapiSharedMemorySemMutex_attach(&other, &childStatus, key, kind) &&
            QELOsapiSharedMemorySemMutex_take(&other, &childStatus, kind)) {
            raise(SIGKILL);
        }
        return 1;
    });
    EXPECT_EQ(result, -1) << "the child died holding the mutex";
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_take(&record, &status, kind));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_TAKEN_OR_GIVEN);
    /* The mutex is recursive for its holder, as a system mutex is. */
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_take(&record, &status, kind));
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_FALSE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&record, kind));
}

/*
 * A giver of a binary semaphore killed while it held the semaphore's guard (between reading the count and posting):
 * the next give takes the guard over and counts, and the waiter wakes.
 */
TEST_F(SharedMemorySemMutexTest, BinarySemaphoreGuardLeftByADeadGiverIsTaken)
{
    const uint32_t key = testKey(19);
    const int32_t kind = QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE;
    QELOsapiSharedMemorySemMutex record = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_create(&record, &status, key, kind));
    int result = runChild([key] {
        QELOsapiSharedMemorySemMutex other = {};
        uint32_t childStatus = 0;
        if (QELOsapiSharedMemorySemMutex_attach(&other, &childStatus, key, kind) &&
            pthread_mutex_lock(&((QELOsapiSharedMemorySemMutexShared *)other.object)->guard) == 0) {
            raise(SIGKILL);
        }
        return 1;
    });
    EXPECT_EQ(result, -1) << "the child died holding the guard";
    Watchdog watchdog(60, "a give after the guard's holder died");
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_EQ(count(record), 1);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_EQ(count(record), 1);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_takeWithin(&record, &status, kind, 0));
    EXPECT_EQ(count(record), 0);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&record, kind));
}

/*
 * A bounded take of a semaphore: a give from another process ends the wait, one already given is taken at once, and
 * with none the wait ends as timed out (not as a failure). A mutex has no bounded take.
 */
TEST_F(SharedMemorySemMutexTest, BoundedTakeEndsOnAGiveOrTimesOut)
{
    const uint32_t key = testKey(14);
    const int32_t kind = QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE;
    QELOsapiSharedMemorySemMutex record = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_create(&record, &status, key, kind));
    EXPECT_FALSE(QELOsapiSharedMemorySemMutex_takeWithin(&record, &status, kind, 1000));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_TIMED_OUT);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_takeWithin(&record, &status, kind, 0));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_TAKEN_OR_GIVEN);
    EXPECT_EQ(count(record), 0);
    /* The child waits up to a minute; the parent's give, not the bound, ends its wait. */
    const pid_t child = fork();
    if (child == 0) {
        QELOsapiSharedMemorySemMutex other = {};
        uint32_t childStatus = 0;
        if (!QELOsapiSharedMemorySemMutex_attach(&other, &childStatus, key, kind))
            _exit(1);
        const bool taken = QELOsapiSharedMemorySemMutex_takeWithin(&other, &childStatus, kind, 60000000);
        QELOsapiSharedMemorySemMutex_detach(&other, kind);
        _exit(taken && childStatus == QEL_OSAPI_SHARED_MEMORY_TAKEN_OR_GIVEN ? 0 : 2);
    }
    usleep(20000);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    const int result = WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : -1;
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&record, kind));

    QELOsapiSharedMemorySemMutex mutex = {};
    ASSERT_TRUE(QELOsapiSharedMemorySemMutex_create(&mutex, &status, testKey(15), QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX));
    EXPECT_FALSE(QELOsapiSharedMemorySemMutex_takeWithin(&mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX, 0));
    EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX));
}

/* An object under the record's name that is not a whole record of this kind is refused, and never read past. */
TEST_F(SharedMemorySemMutexTest, ForeignObjectUnderTheNameIsRefused)
{
    const int32_t kind = QEL_OSAPI_SHARED_MEMORY_KIND_SEMAPHORE;
    const size_t whole = sizeof(QELOsapiSharedMemorySemMutexShared);
    const struct {
        const char *what;
        size_t size;
        bool marked; /* carries a created record's bytes */
        uint32_t status;
    } cases[] = {
        {"shorter than a record", 4, false, QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR},
        {"a record's size, never initialized", whole, false, QEL_OSAPI_SHARED_MEMORY_FAILED},
        {"longer than a record", whole + 4096, true, QEL_OSAPI_SHARED_MEMORY_FAILED},
    };
    uint32_t n = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t key = testKey(n++);
        char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
        QELOsapiSharedMemory_semMutexName(name, sizeof(name), kind, key);
        std::vector<unsigned char> bytes(c.size, 0);
        if (c.marked) {
            /* The bytes of a real record of this kind, in a larger object. */
            QELOsapiSharedMemorySemMutex real = {};
            uint32_t status = 0;
            ASSERT_TRUE(QELOsapiSharedMemorySemMutex_create(&real, &status, key, kind));
            memcpy(bytes.data(), real.object, whole);
            ASSERT_TRUE(QELOsapiSharedMemorySemMutex_delete(&real, kind));
        }
        int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
        close(fd);
        LogCapture::clear();
        QELOsapiSharedMemorySemMutex record = {};
        uint32_t status = 0;
        EXPECT_FALSE(QELOsapiSharedMemorySemMutex_attach(&record, &status, key, kind));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(nullptr, record.object);
        if (c.status == QEL_OSAPI_SHARED_MEMORY_FAILED) {
            EXPECT_NE(LogCapture::joined().find("invalid shared semaphore record"), std::string::npos)
                << LogCapture::joined();
            /* Mapped and let go by its last user, the name went as with a last handle: the key is free again. */
            EXPECT_FALSE(shmExists(name));
            ASSERT_TRUE(QELOsapiSharedMemorySemMutex_createOrAttach(&record, &status, key, kind));
            EXPECT_EQ(QEL_OSAPI_SHARED_MEMORY_CREATED, status);
            EXPECT_TRUE(QELOsapiSharedMemorySemMutex_give(&record, &status, kind));
            EXPECT_TRUE(QELOsapiSharedMemorySemMutex_take(&record, &status, kind));
            EXPECT_TRUE(QELOsapiSharedMemorySemMutex_delete(&record, kind));
        }
        shm_unlink(name);
    }
}

/* A record another user made under the name, which that user can change at will (hold its mutex for good), is refused. */
TEST_F(SharedMemorySemMutexTest, AnotherUsersRecordUnderTheNameIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "making another user's objects needs the superuser";
    }
    const int32_t kinds[] = {QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX, QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE};
    for (int32_t kind : kinds) {
        SCOPED_TRACE(kind);
        const uint32_t key = testKey(50);
        char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
        QELOsapiSharedMemory_semMutexName(name, sizeof(name), kind, key);
        ASSERT_EQ(0, runChildAsAnotherUser([&] {
                      QELOsapiSharedMemorySemMutex record = {};
                      uint32_t status = 0;
                      return QELOsapiSharedMemorySemMutex_create(&record, &status, key, kind) && openToEveryone(name)
                                 ? 0
                                 : 1; /* left, never deleted */
                  }));
        QELOsapiSharedMemorySemMutex record = {};
        uint32_t status = 0;
        EXPECT_FALSE(QELOsapiSharedMemorySemMutex_attach(&record, &status, key, kind));
        EXPECT_FALSE(QELOsapiSharedMemorySemMutex_createOrAttach(&record, &status, key, kind));
        EXPECT_EQ(nullptr, record.object);
        if (record.object != nullptr) {
            QELOsapiSharedMemorySemMutex_detach(&record, kind);
        }
        EXPECT_TRUE(shmExists(name));
        shm_unlink(name);
    }
    capture_.clear();
}

/* An open just before the last user's close and locked just after it must not keep a record no other process finds. */
TEST_F(SharedMemorySemMutexTest, AnOpenRacingTheLastUsersCloseNeverGivesARemovedRecord)
{
    const int32_t kind = QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX;
    const uint32_t key = testKey(51);
    const int removed = countOpensOfRemovedObjects(
        2000,
        [key] {
            QELOsapiSharedMemorySemMutex record = {};
            uint32_t status = 0;
            if (QELOsapiSharedMemorySemMutex_create(&record, &status, key, kind)) {
                QELOsapiSharedMemorySemMutex_delete(&record, kind);
            }
        },
        [key] {
            QELOsapiSharedMemorySemMutex record = {};
            uint32_t status = 0;
            bool gone = false;
            if (QELOsapiSharedMemorySemMutex_attach(&record, &status, key, kind)) {
                gone = !isStillNamed(record.handle);
                QELOsapiSharedMemorySemMutex_detach(&record, kind);
            }
            if (QELOsapiSharedMemorySemMutex_createOrAttach(&record, &status, key, kind)) {
                gone = gone || !isStillNamed(record.handle);
                QELOsapiSharedMemorySemMutex_delete(&record, kind);
            }
            return gone;
        });
    EXPECT_EQ(0, removed);
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_semMutexName(name, sizeof(name), kind, key);
    EXPECT_FALSE(shmExists(name));
    capture_.clear();
}
