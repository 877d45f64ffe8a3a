#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "SharedMemoryTestSupport.h"
#include "log/LogCapture.h"

namespace {

class SharedMemorySegmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    }
    LogCapture capture_;
};

} // namespace

TEST_F(SharedMemorySegmentTest, NamesAreFlatWithTheKeyInHexadecimal)
{
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), 0x1234);
    EXPECT_STREQ(name, "/QELOsapiSharedMemorySegment_1234");
    QELOsapiSharedMemory_segmentIdName(name, sizeof(name), 0x1234);
    EXPECT_STREQ(name, "/QELOsapiSharedMemorySegmentID_1234");
    QELOsapiSharedMemory_semMutexName(name, sizeof(name), 2, 0xABCDEF01u);
    EXPECT_STREQ(name, "/QELOsapiSharedMemorySemMutex2-abcdef01");
}

TEST_F(SharedMemorySegmentTest, SecondProcessAttachesAndSeesTheCreatorsData)
{
    const uint32_t key = testKey(1);
    QELOsapiSharedMemorySegment segment = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 64));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_CREATED);
    EXPECT_EQ(((uint32_t *)segment.header)[0], 64u);
    EXPECT_EQ(((uint32_t *)segment.header)[2], key);
    EXPECT_EQ(((uint32_t *)segment.header)[3], 80u);
    strcpy((char *)segment.address, "from the creator");

    int result = runChild([key] {
        QELOsapiSharedMemorySegment other = {};
        uint32_t childStatus = 0;
        /* The creator runs: creating again is refused as key in use. */
        if (QELOsapiSharedMemorySegment_createOrAttach(&other, &childStatus, key, 64) ||
            childStatus != QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE) {
            return 1;
        }
        if (!QELOsapiSharedMemorySegment_attach(&other, &childStatus, key) ||
            childStatus != QEL_OSAPI_SHARED_MEMORY_ATTACHED) {
            return 2;
        }
        if (strcmp((char *)other.address, "from the creator") != 0) {
            return 3;
        }
        strcpy((char *)other.address, "answer");
        return QELOsapiSharedMemorySegment_detach(&other) ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
    EXPECT_STREQ((char *)segment.address, "answer");
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&segment));
    EXPECT_EQ(LogCapture::joined(), "");
}

TEST_F(SharedMemorySegmentTest, SegmentOfAKilledOwnerIsTakenOverWithItsData)
{
    const uint32_t key = testKey(2);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        QELOsapiSharedMemorySegment segment = {};
        uint32_t status = 0;
        char flag = QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 32) ? 'y' : 'n';
        if (flag == 'y') {
            strcpy((char *)segment.address, "left behind");
        }
        (void)!write(ready[1], &flag, 1);
        for (;;) {
            pause();
        }
    }
    char flag = 0;
    ASSERT_EQ(read(ready[0], &flag, 1), 1);
    ASSERT_EQ(flag, 'y');
    QELOsapiSharedMemorySegment segment = {};
    uint32_t status = 0;
    EXPECT_FALSE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 32));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 32));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_ATTACHED);
    EXPECT_STREQ((char *)segment.address, "left behind");
    /* The new owner keeps the key: another record cannot take it. */
    QELOsapiSharedMemorySegment other = {};
    EXPECT_FALSE(QELOsapiSharedMemorySegment_createOrAttach(&other, &status, key, 32));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&segment));
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    EXPECT_FALSE(shmExists(name));
    close(ready[0]);
    close(ready[1]);
}

/*
 * An owner that forked before it died: the child it forked still lives with a copy of every descriptor, and must
 * not keep the key owned, else the owner's restart would find its own segment in use. The child's copy of the
 * record still maps the segment, and as its last user removes the names when deleted.
 */
TEST_F(SharedMemorySegmentTest, SegmentOfAKilledOwnerIsTakenOverWhileAChildItForkedLives)
{
    const uint32_t key = testKey(47);
    int ready[2];
    int go[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t owner = fork();
    if (owner == 0) {
        QELOsapiSharedMemorySegment segment = {};
        uint32_t status = 0;
        char flag = QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 32) ? 'y' : 'n';
        if (flag == 'y') {
            strcpy((char *)segment.address, "left behind");
            if (fork() == 0) {
                alarm(20); /* a test that failed before letting it go does not leave it waiting */
                /*
                 * Told from here, once fork has returned in this child: until its after-fork handler ran, the
                 * child shared the owner's lock, and a take-over found the key still in use.
                 */
                (void)!write(ready[1], &flag, 1);
                char byte = 0;
                (void)!read(go[0], &byte, 1);
                char answer = QELOsapiSharedMemorySegment_delete(&segment) ? 'd' : 'n';
                (void)!write(done[1], &answer, 1);
                _exit(0);
            }
        } else {
            (void)!write(ready[1], &flag, 1);
        }
        for (;;) {
            pause();
        }
    }
    ASSERT_GT(owner, 0);
    /* Only the children write these: a child that ended early gives an end of file, not a wait. */
    close(ready[1]);
    close(done[1]);
    close(go[0]);
    char flag = 0;
    ASSERT_EQ(read(ready[0], &flag, 1), 1);
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    ASSERT_EQ(flag, 'y');

    QELOsapiSharedMemorySegment segment = {};
    uint32_t status = 0;
    EXPECT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 32));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_ATTACHED);
    if (segment.address != nullptr) {
        EXPECT_STREQ((char *)segment.address, "left behind");
        EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&segment));
    }
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    char idName[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    QELOsapiSharedMemory_segmentIdName(idName, sizeof(idName), key);
    EXPECT_TRUE(shmExists(name)) << "the forked child still maps it";

    char byte = 'g';
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    char answer = 0;
    EXPECT_EQ(read(done[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'd');
    EXPECT_FALSE(shmExists(name));
    EXPECT_FALSE(shmExists(idName));
    for (int fd : {ready[0], go[1], done[0]}) {
        close(fd);
    }
}

TEST_F(SharedMemorySegmentTest, FilesAreUserOnlyWhateverTheUmaskAndGoWithTheLastUser)
{
    const uint32_t key = testKey(3);
    mode_t savedMask = umask(0);
    QELOsapiSharedMemorySegment segment = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 16));
    umask(savedMask);
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    char idName[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    QELOsapiSharedMemory_segmentIdName(idName, sizeof(idName), key);
    mode_t mode = 0;
    ASSERT_TRUE(shmExists(name, &mode));
    EXPECT_EQ(mode, 0600u);
    ASSERT_TRUE(shmExists(idName, &mode));
    EXPECT_EQ(mode, 0600u);

    QELOsapiSharedMemorySegment attached = {};
    ASSERT_TRUE(QELOsapiSharedMemorySegment_attach(&attached, &status, key));
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&segment));
    EXPECT_TRUE(shmExists(name)) << "still attached elsewhere";
    EXPECT_TRUE(QELOsapiSharedMemorySegment_detach(&attached));
    EXPECT_FALSE(shmExists(name));
    EXPECT_FALSE(shmExists(idName));
    EXPECT_FALSE(QELOsapiSharedMemorySegment_detach(&attached));
    EXPECT_FALSE(QELOsapiSharedMemorySegment_delete(&attached));
}

TEST_F(SharedMemorySegmentTest, MissingKeyIsReportedWithoutError)
{
    QELOsapiSharedMemorySegment segment = {};
    uint32_t status = 0;
    EXPECT_FALSE(QELOsapiSharedMemorySegment_attach(&segment, &status, testKey(4)));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST);
    EXPECT_EQ(LogCapture::joined(), "");
}

TEST_F(SharedMemorySegmentTest, HeaderThatDisagreesWithTheSegmentIsRefused)
{
    const uint32_t key = testKey(5);
    QELOsapiSharedMemorySegment segment = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 64));
    const struct {
        size_t word;
        uint32_t value;
    } damages[] = {{0, 0x7FFFFFF0u}, {2, key + 1}, {3, 4096u}};
    for (const auto &damage : damages) {
        uint32_t saved = ((uint32_t *)segment.header)[damage.word];
        ((uint32_t *)segment.header)[damage.word] = damage.value;
        QELOsapiSharedMemorySegment other = {};
        EXPECT_FALSE(QELOsapiSharedMemorySegment_attach(&other, &status, key)) << damage.word;
        EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
        EXPECT_EQ(other.header, nullptr);
        /* Its owner lives: the key is in use, as any live owner's. */
        EXPECT_FALSE(QELOsapiSharedMemorySegment_createOrAttach(&other, &status, key, 64)) << damage.word;
        EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
        EXPECT_EQ(other.header, nullptr);
        ((uint32_t *)segment.header)[damage.word] = saved;
    }
    EXPECT_NE(LogCapture::joined().find("invalid shared memory segment header\n"), std::string::npos);
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&segment));
}

/*
 * The same header left by an owner that is gone (a broken peer wrote over it before the owner died): the segment can
 * be neither used nor taken over, and must not keep the key from every later owner. It goes, and the key is made
 * afresh.
 */
TEST_F(SharedMemorySegmentTest, HeaderThatDisagreesWithASegmentLeftByADeadOwnerIsMadeAfresh)
{
    const struct {
        size_t word;
        uint32_t delta;
    } damages[] = {{0, 0x7FFFFF00u}, {2, 1}, {3, 4096u}};
    uint32_t n = 60;
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.word);
        const uint32_t key = testKey(n++);
        ASSERT_EQ(0, runChild([&] {
                      QELOsapiSharedMemorySegment left = {};
                      uint32_t status = 0;
                      if (!QELOsapiSharedMemorySegment_createOrAttach(&left, &status, key, 64))
                          return 1;
                      ((uint32_t *)left.header)[damage.word] += damage.delta;
                      return 0; /* never deleted */
                  }));
        QELOsapiSharedMemorySegment segment = {};
        uint32_t status = 0;
        ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 64));
        EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_CREATED);
        EXPECT_EQ(((uint32_t *)segment.header)[0], 64u);
        EXPECT_EQ(((uint32_t *)segment.header)[2], key);
        EXPECT_EQ(((uint32_t *)segment.header)[3], 80u);
        EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&segment));
        char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
        QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
        EXPECT_FALSE(shmExists(name));
        shm_unlink(name);
        QELOsapiSharedMemory_segmentIdName(name, sizeof(name), key);
        EXPECT_FALSE(shmExists(name));
        shm_unlink(name);
    }
    EXPECT_NE(LogCapture::joined().find("invalid shared memory segment header\n"), std::string::npos);
}

TEST_F(SharedMemorySegmentTest, DeletingAnAttachedRecordLeavesTheOwnerInPlace)
{
    const uint32_t key = testKey(6);
    QELOsapiSharedMemorySegment owner = {};
    QELOsapiSharedMemorySegment attached = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&owner, &status, key, 16));
    ASSERT_TRUE(QELOsapiSharedMemorySegment_attach(&attached, &status, key));
    uint32_t ownerWord = ((uint32_t *)owner.header)[1];
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&attached));
    EXPECT_EQ(((uint32_t *)owner.header)[1], ownerWord) << "only the owner gives the key up";
    QELOsapiSharedMemorySegment other = {};
    EXPECT_FALSE(QELOsapiSharedMemorySegment_createOrAttach(&other, &status, key, 16));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&owner));
}

/* A segment given up stays attachable while another record maps it, but nobody owns it until it is taken over. */
TEST_F(SharedMemorySegmentTest, OwnershipEndsWithTheOwnersDeleteAndComesBackWithTheTakeOver)
{
    const uint32_t key = testKey(7);
    EXPECT_FALSE(QELOsapiSharedMemorySegment_isOwned(key));
    QELOsapiSharedMemorySegment owner = {};
    QELOsapiSharedMemorySegment attached = {};
    QELOsapiSharedMemorySegment late = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&owner, &status, key, 16));
    EXPECT_TRUE(QELOsapiSharedMemorySegment_isOwned(key));
    ASSERT_TRUE(QELOsapiSharedMemorySegment_attach(&attached, &status, key));
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&owner));
    EXPECT_FALSE(QELOsapiSharedMemorySegment_isOwned(key));
    ASSERT_TRUE(QELOsapiSharedMemorySegment_attach(&late, &status, key)) << "the mapping outlives its owner";
    EXPECT_TRUE(QELOsapiSharedMemorySegment_detach(&late));
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&owner, &status, key, 16));
    EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_ATTACHED);
    EXPECT_TRUE(QELOsapiSharedMemorySegment_isOwned(key));
    EXPECT_TRUE(QELOsapiSharedMemorySegment_detach(&attached));
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&owner));
    EXPECT_FALSE(QELOsapiSharedMemorySegment_isOwned(key));
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    EXPECT_FALSE(shmExists(name));
}

/* The header's key word is any attached process's to write: the names a detach removes are those it mapped. */
TEST_F(SharedMemorySegmentTest, TheLastDetachRemovesTheNamesItMappedWhateverTheHeaderSays)
{
    const uint32_t key = testKey(8);
    const uint32_t otherKey = testKey(9);
    QELOsapiSharedMemorySegment segment = {};
    QELOsapiSharedMemorySegment other = {};
    uint32_t status = 0;
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 16));
    ASSERT_TRUE(QELOsapiSharedMemorySegment_createOrAttach(&other, &status, otherKey, 16));
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    char idName[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    char otherName[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    char otherIdName[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    QELOsapiSharedMemory_segmentIdName(idName, sizeof(idName), key);
    QELOsapiSharedMemory_segmentName(otherName, sizeof(otherName), otherKey);
    QELOsapiSharedMemory_segmentIdName(otherIdName, sizeof(otherIdName), otherKey);

    ((uint32_t *)segment.header)[2] = otherKey;
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&segment));
    EXPECT_FALSE(shmExists(name));
    EXPECT_FALSE(shmExists(idName));
    EXPECT_TRUE(shmExists(otherName));
    EXPECT_TRUE(shmExists(otherIdName));
    EXPECT_TRUE(QELOsapiSharedMemorySegment_isOwned(otherKey));
    EXPECT_TRUE(QELOsapiSharedMemorySegment_delete(&other));
    EXPECT_FALSE(shmExists(otherName));
}

/*
 * Names are known to every local user, who may make objects under them first: an object of another user, which that
 * user can read and write, must not be taken as a segment or as its ownership lock, or that user would read and
 * inject the traffic of the port and could end this process's ownership at will.
 */
TEST_F(SharedMemorySegmentTest, AnotherUsersObjectsUnderTheNamesAreNotTrusted)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "making another user's objects needs the superuser";
    }
    const struct {
        const char *what;
        bool segment; /* the other user left a segment */
        bool lock;    /* and the ownership lock */
    } cases[] = {
        {"the ownership lock only", false, true},
        {"the segment only", true, false},
        {"both", true, true},
    };
    uint32_t n = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t key = testKey(n++);
        char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
        char idName[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
        QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
        QELOsapiSharedMemory_segmentIdName(idName, sizeof(idName), key);
        const int left = runChildAsAnotherUser([&] {
            if (c.segment) {
                QELOsapiSharedMemorySegment segment = {};
                uint32_t status = 0;
                if (!QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 64) || !openToEveryone(name) ||
                    !openToEveryone(idName)) {
                    return 1;
                }
                strcpy((char *)segment.address, "the other user's");
                return (c.lock || shm_unlink(idName) == 0) ? 0 : 2; /* left, never detached */
            }
            int fd = shm_open(idName, O_RDWR | O_CREAT | O_EXCL, 0666);
            return fd >= 0 && close(fd) == 0 ? 0 : 3;
        });
        ASSERT_EQ(0, left);

        QELOsapiSharedMemorySegment attached = {};
        uint32_t status = 0;
        EXPECT_FALSE(QELOsapiSharedMemorySegment_attach(&attached, &status, key));
        if (attached.header != nullptr) {
            QELOsapiSharedMemorySegment_detach(&attached);
        }
        QELOsapiSharedMemorySegment segment = {};
        EXPECT_FALSE(QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 64));
        EXPECT_EQ(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
        EXPECT_EQ(nullptr, segment.header);
        if (segment.header != nullptr) {
            QELOsapiSharedMemorySegment_delete(&segment);
        }
        EXPECT_EQ(c.segment, shmExists(name)) << "the other user's objects stay theirs";
        shm_unlink(name);
        shm_unlink(idName);
    }
}

/*
 * The last user removes the names as it closes: a process that opened the name just before, and locked it just
 * after, holds a segment, or an ownership lock, that no other process can find any more (a receiver nobody reaches,
 * or a second owner of a live segment). It must get one under the name, or none.
 */
TEST_F(SharedMemorySegmentTest, AnOpenRacingTheLastUsersCloseNeverGivesARemovedSegment)
{
    const uint32_t key = testKey(45);
    int refused = 0; /* for another reason than the other process's ownership */
    const int removed = countOpensOfRemovedObjects(
        2000,
        [key] {
            QELOsapiSharedMemorySegment segment = {};
            uint32_t status = 0;
            if (QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 64)) {
                QELOsapiSharedMemorySegment_delete(&segment);
            }
        },
        [key, &refused] {
            QELOsapiSharedMemorySegment segment = {};
            uint32_t status = 0;
            bool gone = false;
            if (QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 64)) {
                gone = !isStillNamed(segment.handle) || !isStillNamed(segment.ownerHandle);
                QELOsapiSharedMemorySegment_delete(&segment);
            } else if (status != QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE) {
                ++refused;
            } else if (QELOsapiSharedMemorySegment_attach(&segment, &status, key)) {
                gone = !isStillNamed(segment.handle);
                QELOsapiSharedMemorySegment_detach(&segment);
            }
            return gone;
        });
    EXPECT_EQ(0, removed);
    EXPECT_EQ(0, refused);
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    EXPECT_FALSE(shmExists(name));
    LogCapture::clear();
}

/* The files under /dev/shm that the process has open, by what its descriptors name, the ID locks left out. */
static std::vector<std::string> openSharedMemoryFiles(pid_t process)
{
    std::vector<std::string> found;
    const std::string folder = "/proc/" + std::to_string(process) + "/fd";
    DIR *directory = opendir(folder.c_str());
    if (directory == nullptr)
        return found;
    while (dirent *entry = readdir(directory)) {
        char target[512];
        const ssize_t length = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        if (strncmp(target, "/dev/shm/", 9) == 0 && strstr(target, "SegmentID_") == nullptr)
            found.push_back(target);
    }
    closedir(directory);
    return found;
}

/*
 * A process killed while it makes a segment (here while its memory is had, which takes long for a large one) leaves
 * no file behind: not a half-made object under a name of its own, holding that memory for as long as the host runs.
 */
TEST_F(SharedMemorySegmentTest, AProcessKilledWhileMakingASegmentLeavesNothingBehind)
{
    const uint32_t key = testKey(46);
    const pid_t child = fork();
    if (child == 0) {
        QELOsapiSharedMemorySegment segment = {};
        uint32_t status = 0;
        QELOsapiSharedMemorySegment_createOrAttach(&segment, &status, key, 512u << 20);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    /* Killed as soon as it has the object's file open. */
    std::vector<std::string> making;
    for (int i = 0; i < 200000 && making.empty(); ++i) {
        making = openSharedMemoryFiles(child);
        if (making.empty())
            usleep(50);
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_FALSE(making.empty()) << "the child never had the object open";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child made its segment before it was killed";
    /* What it was making: gone, unless it was made whole under the segment's name (a dead owner's segment). */
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    std::vector<std::string> left;
    DIR *directory = opendir("/dev/shm");
    ASSERT_NE(directory, nullptr);
    const std::string mark = "-" + std::to_string(child) + "-";
    while (dirent *entry = readdir(directory)) {
        if (strstr(entry->d_name, mark.c_str()) != nullptr)
            left.push_back(entry->d_name);
    }
    closedir(directory);
    for (const std::string &each : left)
        unlink(("/dev/shm/" + each).c_str());
    EXPECT_EQ(left, std::vector<std::string>()) << "while making " << making.front();
    unlink(shmPath(name).c_str());
    QELOsapiSharedMemory_segmentIdName(name, sizeof(name), key);
    unlink(shmPath(name).c_str());
}
