#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "osapi/SharedMemoryI.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SHARED_MEMORY);

/* Where named shared objects live; their names are flat files here. */
#define QEL_OSAPI_SHARED_MEMORY_DIRECTORY "/dev/shm"
#define QEL_OSAPI_SHARED_MEMORY_PATH_SIZE (QEL_OSAPI_SHARED_MEMORY_NAME_SIZE + 16)
#define QEL_OSAPI_SHARED_MEMORY_ERROR_TEXT_SIZE 128

void QELOsapiSharedMemory_logOsFailure(const char *method, const char *function, int error)
{
    char text[QEL_OSAPI_SHARED_MEMORY_ERROR_TEXT_SIZE];
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_OS_FAILURE_sXs, function, (unsigned int)error,
                  QELOsapiUtility_getErrorString(text, sizeof(text), error));
}

void QELOsapiSharedMemory_setStatus(uint32_t *status, uint32_t value)
{
    if (status != nullptr) {
        *status = value;
    }
}

QELBool QELOsapiSharedMemory_setSecurity(QELOsapiSharedMemorySecurityAttributes *attributes)
{
    if (attributes == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELOsapiSharedMemory_setSecurity", QEL_LOG_PRECONDITION_s,
                      "attributes == NULL");
        return QEL_FALSE;
    }
    /* Only the user's own processes may open the objects: no permissive access list. */
    attributes->mode = QEL_OSAPI_SHARED_MEMORY_MODE;
    attributes->inheritHandle = QEL_FALSE;
    return QEL_TRUE;
}

int QELOsapiSharedMemory_segmentName(char *buffer, size_t size, uint32_t key)
{
    return QELOsapiUtility_snprintf(buffer, size, "/QELOsapiSharedMemorySegment_%x", key);
}

int QELOsapiSharedMemory_segmentIdName(char *buffer, size_t size, uint32_t key)
{
    return QELOsapiUtility_snprintf(buffer, size, "/QELOsapiSharedMemorySegmentID_%x", key);
}

int QELOsapiSharedMemory_semMutexName(char *buffer, size_t size, int32_t kind, uint32_t key)
{
    return QELOsapiUtility_snprintf(buffer, size, "/QELOsapiSharedMemorySemMutex%d-%x", kind, key);
}

static void QELOsapiSharedMemory_path(char *path, const char *name)
{
    snprintf(path, QEL_OSAPI_SHARED_MEMORY_PATH_SIZE, "%s%s", QEL_OSAPI_SHARED_MEMORY_DIRECTORY, name);
}

/*
 * Takes the shared use lock: 0, or -1 with errno. It waits while the last user holds the exclusive lock to remove
 * the name; a signal in that wait is no failure, the wait goes on.
 */
static int QELOsapiSharedMemory_lockForUse(int fd)
{
    int locked;
    do {
        locked = flock(fd, LOCK_SH);
    } while (locked != 0 && errno == EINTR);
    return locked;
}

/*
 * Reserves every page of the object: 0, or -1 with errno. A signal may end a reservation early (EINTR), and the
 * system then gives back what that call had reserved: the rest is asked for again in smaller pieces, down to a
 * page, so that a large object is still made whole under signals that come faster than it could be reserved at
 * once. A piece reserved stays so.
 */
static int QELOsapiSharedMemory_reserve(int fd, size_t size)
{
    const off_t page = (off_t)sysconf(_SC_PAGESIZE) > 0 ? (off_t)sysconf(_SC_PAGESIZE) : (off_t)4096;
    const off_t end = (off_t)size;
    off_t done = 0;
    off_t piece = end;
    while (done < end) {
        const off_t length = end - done < piece ? end - done : piece;
        if (fallocate(fd, 0, done, length) == 0) {
            done += length;
        } else if (errno != EINTR) {
            return -1;
        } else if (piece > page) {
            piece = piece / 2 > page ? piece / 2 : page;
        }
    }
    return 0;
}

/* Sets mode and size, maps, initialises and takes the use lock; gives the failed step, or null. */
static const char *QELOsapiSharedMemory_prepareObject(int fd, size_t size, QELOsapiSharedMemoryInitializeFunction init,
                                                      void *parameter, void **memory)
{
    /* The umask may only have taken permissions away; the object is set to exactly the user's. */
    if (fchmod(fd, QEL_OSAPI_SHARED_MEMORY_MODE) != 0) {
        return "fchmod";
    }
    if (ftruncate(fd, (off_t)size) != 0) {
        return "ftruncate";
    }
    /*
     * The size alone reserves no memory: a process that later touched a page the shared memory could no longer
     * give (a small or full /dev/shm) would be killed by SIGBUS, a sender in the middle of a send. Every page is
     * had now, or the object is not made. A file system that cannot reserve ahead is taken as it is.
     */
    if (QELOsapiSharedMemory_reserve(fd, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        return "fallocate";
    }
    void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        return "mmap";
    }
    *memory = mapped;
    if (init != nullptr && !init(mapped, parameter)) {
        errno = EINVAL;
        return "initialize";
    }
    if (QELOsapiSharedMemory_lockForUse(fd) != 0) {
        return "flock";
    }
    return nullptr;
}

/*
 * Makes the object as a file without a name, which the system removes with its last descriptor, and links it to
 * its name once whole: a process killed while making it (making a large one takes a while) leaves nothing behind.
 * Gives the descriptor, -1 with *error set, or -2 when files without a name cannot be made or linked here.
 */
static int QELOsapiSharedMemory_createUnnamed(const char *name, size_t size,
                                              QELOsapiSharedMemoryInitializeFunction init, void *parameter,
                                              void **mapped, int *error, const char **failedFunction)
{
    int fd = open(QEL_OSAPI_SHARED_MEMORY_DIRECTORY, O_RDWR | O_TMPFILE | O_CLOEXEC, QEL_OSAPI_SHARED_MEMORY_MODE);
    if (fd < 0) {
        return -2;
    }
    void *memory = nullptr;
    const char *step = QELOsapiSharedMemory_prepareObject(fd, size, init, parameter, &memory);
    if (step == nullptr) {
        char from[QEL_OSAPI_SHARED_MEMORY_PATH_SIZE];
        char to[QEL_OSAPI_SHARED_MEMORY_PATH_SIZE];
        snprintf(from, sizeof(from), "/proc/self/fd/%d", fd);
        QELOsapiSharedMemory_path(to, name);
        /* Linking publishes the object whole, and fails when the name exists. */
        if (linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0) {
            *mapped = memory;
            return fd;
        }
        step = "link";
    }
    const int failure = errno != 0 ? errno : EINVAL;
    if (memory != nullptr) {
        munmap(memory, size);
    }
    close(fd);
    /* Without the process's descriptor folder a file without a name cannot be linked: made under a name then. */
    if (step != nullptr && strcmp(step, "link") == 0 && failure != EEXIST && failure != ENOSPC && failure != EDQUOT) {
        return -2;
    }
    *error = failure;
    *failedFunction = step;
    return -1;
}

int QELOsapiSharedMemory_createObject(const char *name, size_t size, QELOsapiSharedMemoryInitializeFunction init,
                                      void *parameter, void **mapped, int *error, const char **failedFunction)
{
    *mapped = nullptr;
    const int unnamed = QELOsapiSharedMemory_createUnnamed(name, size, init, parameter, mapped, error, failedFunction);
    if (unnamed != -2) {
        return unnamed;
    }
    static uint32_t counter = 0;
    char privateName[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    snprintf(privateName, sizeof(privateName), "/.QELOsapiSharedMemoryNew-%d-%u", (int)getpid(),
             __atomic_add_fetch(&counter, 1u, __ATOMIC_RELAXED));
    int fd = shm_open(privateName, O_RDWR | O_CREAT | O_EXCL, QEL_OSAPI_SHARED_MEMORY_MODE);
    if (fd < 0) {
        *error = errno;
        *failedFunction = "shm_open";
        return -1;
    }
    void *memory = nullptr;
    const char *step = QELOsapiSharedMemory_prepareObject(fd, size, init, parameter, &memory);
    if (step == nullptr) {
        /* Linking publishes the object whole, and fails when the name exists. */
        char from[QEL_OSAPI_SHARED_MEMORY_PATH_SIZE];
        char to[QEL_OSAPI_SHARED_MEMORY_PATH_SIZE];
        QELOsapiSharedMemory_path(from, privateName);
        QELOsapiSharedMemory_path(to, name);
        if (link(from, to) == 0) {
            shm_unlink(privateName);
            *mapped = memory;
            return fd;
        }
        step = "link";
    }
    *error = errno != 0 ? errno : EINVAL;
    *failedFunction = step;
    if (memory != nullptr) {
        munmap(memory, size);
    }
    close(fd);
    shm_unlink(privateName);
    return -1;
}

int QELOsapiSharedMemory_openObject(const char *name, size_t minSize, void **mapped, size_t *mappedSize,
                                    int *error, const char **failedFunction)
{
    *mapped = nullptr;
    int fd = shm_open(name, O_RDWR, 0);
    if (fd < 0) {
        *error = errno;
        *failedFunction = "shm_open";
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *error = errno;
        *failedFunction = "fstat";
        close(fd);
        return -1;
    }
    /*
     * The names are known to every local user, who may make an object under one first: another user's object is
     * open to that user, whatever its mode now, and is never taken for this user's.
     */
    if (status.st_uid != geteuid()) {
        *error = EPERM;
        *failedFunction = "fstat";
        close(fd);
        return -1;
    }
    /* The size comes from another process's object: check it before mapping. */
    if (status.st_size < (off_t)minSize || (uint64_t)status.st_size > (uint64_t)SIZE_MAX) {
        *error = EINVAL;
        *failedFunction = "fstat";
        close(fd);
        return -1;
    }
    size_t size = (size_t)status.st_size;
    void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        *error = errno;
        *failedFunction = "mmap";
        close(fd);
        return -1;
    }
    if (QELOsapiSharedMemory_lockForUse(fd) != 0) {
        *error = errno;
        *failedFunction = "flock";
        munmap(memory, size);
        close(fd);
        return -1;
    }
    /*
     * A last user that closed between the open and the lock has removed the name: the object is gone for every
     * other process, and one that makes the name again makes another.
     */
    struct stat locked;
    if (fstat(fd, &locked) != 0 || locked.st_nlink == 0) {
        *error = ENOENT;
        *failedFunction = "shm_open";
        munmap(memory, size);
        close(fd);
        return -1;
    }
    *mapped = memory;
    *mappedSize = size;
    return fd;
}

QELBool QELOsapiSharedMemory_closeObject(const char *name, int fd, void *mapped, size_t size, int *closeError)
{
    *closeError = 0;
    if (mapped != nullptr) {
        munmap(mapped, size);
    }
    /* Only the last user gets the exclusive lock: it removes the name, as the last handle would. */
    QELBool last = flock(fd, LOCK_EX | LOCK_NB) == 0 ? QEL_TRUE : QEL_FALSE;
    if (last) {
        shm_unlink(name);
    }
    if (close(fd) != 0) {
        *closeError = errno;
    }
    return last;
}
