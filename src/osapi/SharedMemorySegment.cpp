#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "osapi/SharedMemoryI.h"

QEL_LOG_SITE(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_SHARED_MEMORY);

struct QELOsapiSharedMemorySegmentHeaderValues {
    uint32_t userSize;
    uint32_t key;
};

static uint32_t QELOsapiSharedMemorySegment_readWord(const void *header, size_t offset)
{
    uint32_t value;
    memcpy(&value, (const char *)header + offset, sizeof(value));
    return value;
}

static void QELOsapiSharedMemorySegment_writeWord(void *header, size_t offset, uint32_t value)
{
    memcpy((char *)header + offset, &value, sizeof(value));
}

static QELBool QELOsapiSharedMemorySegment_initializeHeader(void *mapped, void *parameter)
{
    const QELOsapiSharedMemorySegmentHeaderValues *values =
        (const QELOsapiSharedMemorySegmentHeaderValues *)parameter;
    QELOsapiSharedMemorySegment_writeWord(mapped, QEL_OSAPI_SHARED_MEMORY_HEADER_USER_SIZE_OFFSET, values->userSize);
    QELOsapiSharedMemorySegment_writeWord(mapped, QEL_OSAPI_SHARED_MEMORY_HEADER_OWNER_HANDLE_OFFSET, 0);
    QELOsapiSharedMemorySegment_writeWord(mapped, QEL_OSAPI_SHARED_MEMORY_HEADER_KEY_OFFSET, values->key);
    QELOsapiSharedMemorySegment_writeWord(mapped, QEL_OSAPI_SHARED_MEMORY_HEADER_MAPPED_SIZE_OFFSET,
                                          values->userSize + QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE);
    return QEL_TRUE;
}

/* The ID lock's whole-file write lock; the kernel drops it with the last descriptor of its owner. */
static int QELOsapiSharedMemorySegment_setIdLock(int fd, short type, int command)
{
    struct flock lock;
    memset(&lock, 0, sizeof(lock));
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, command, &lock);
}

/* Opens the key's ID lock file, made when missing, and takes its lock: gives the descriptor, or -1 with *error. */
static int QELOsapiSharedMemorySegment_lockIdName(const char *name, int *error)
{
    int fd = shm_open(name, O_RDWR | O_CREAT, QEL_OSAPI_SHARED_MEMORY_MODE);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    /* Another user's lock file under the name is that user's to remove and make again: no ownership rests on it. */
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *error = errno;
        close(fd);
        return -1;
    }
    if (status.st_uid != geteuid()) {
        *error = EPERM;
        close(fd);
        return -1;
    }
    if (fchmod(fd, QEL_OSAPI_SHARED_MEMORY_MODE) != 0 ||
        QELOsapiSharedMemorySegment_setIdLock(fd, F_WRLCK, F_OFD_SETLK) != 0) {
        *error = (errno == EACCES) ? EAGAIN : errno;
        close(fd);
        return -1;
    }
    return fd;
}

/* Takes ownership of the key: gives the ID lock's descriptor, or -1 (EAGAIN when a live owner holds it). */
static int QELOsapiSharedMemorySegment_lockId(uint32_t key, int *error)
{
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentIdName(name, sizeof(name), key);
    for (int round = 0; round < QEL_OSAPI_SHARED_MEMORY_OPEN_ROUNDS; ++round) {
        int fd = QELOsapiSharedMemorySegment_lockIdName(name, error);
        if (fd < 0) {
            return -1;
        }
        /*
         * The segment's last user removes the lock's name, holding the lock: a file opened before that and locked
         * after it is one no other process finds, and an owner nobody sees is no owner.
         */
        struct stat status;
        if (fstat(fd, &status) == 0 && status.st_nlink > 0) {
            return fd;
        }
        close(fd);
    }
    *error = EAGAIN;
    return -1;
}

/*
 * The ID locks this process holds. The lock belongs to the descriptor's open file, which a child of fork shares
 * through its copy of the descriptor: an owner that died would leave its keys held for as long as any child it
 * forked lives, and its restart would find its own ports in use. A forked child lets go of its copies.
 */
#define QEL_OSAPI_SHARED_MEMORY_ID_LOCKS_MAX 1024
static int QELOsapiSharedMemorySegment_g_idLocks[QEL_OSAPI_SHARED_MEMORY_ID_LOCKS_MAX]; /* descriptor + 1; 0: free */
static pthread_mutex_t QELOsapiSharedMemorySegment_g_idLocksGuard = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t QELOsapiSharedMemorySegment_g_forkWatch = PTHREAD_ONCE_INIT;

/* A fork waits for a lock being taken or given up, so that the child sees each one listed or closed. */
static void QELOsapiSharedMemorySegment_beforeFork(void)
{
    pthread_mutex_lock(&QELOsapiSharedMemorySegment_g_idLocksGuard);
}

static void QELOsapiSharedMemorySegment_afterForkInParent(void)
{
    pthread_mutex_unlock(&QELOsapiSharedMemorySegment_g_idLocksGuard);
}

/*
 * The child's descriptors of the locks are pointed at /dev/null rather than closed: the child's copy of each
 * segment record still names the number, and closes it when deleted.
 */
static void QELOsapiSharedMemorySegment_afterForkInChild(void)
{
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (int &entry : QELOsapiSharedMemorySegment_g_idLocks) {
        if (entry != 0 && null >= 0) {
            dup3(null, entry - 1, O_CLOEXEC);
        }
        entry = 0;
    }
    if (null >= 0) {
        close(null);
    }
    pthread_mutex_unlock(&QELOsapiSharedMemorySegment_g_idLocksGuard);
}

static void QELOsapiSharedMemorySegment_watchForks(void)
{
    pthread_atfork(QELOsapiSharedMemorySegment_beforeFork, QELOsapiSharedMemorySegment_afterForkInParent,
                   QELOsapiSharedMemorySegment_afterForkInChild);
}

/* Takes ownership of the key, the lock listed before any fork can copy it. */
static int QELOsapiSharedMemorySegment_createIdLock(uint32_t key, int *error)
{
    pthread_once(&QELOsapiSharedMemorySegment_g_forkWatch, QELOsapiSharedMemorySegment_watchForks);
    pthread_mutex_lock(&QELOsapiSharedMemorySegment_g_idLocksGuard);
    int fd = QELOsapiSharedMemorySegment_lockId(key, error);
    if (fd >= 0) {
        /* With every entry taken, the lock is only not let go of in children. */
        for (int &entry : QELOsapiSharedMemorySegment_g_idLocks) {
            if (entry == 0) {
                entry = fd + 1;
                break;
            }
        }
    }
    pthread_mutex_unlock(&QELOsapiSharedMemorySegment_g_idLocksGuard);
    return fd;
}

/* Gives ownership up: unlisted and closed at once, so that no child forked in between keeps it. */
static void QELOsapiSharedMemorySegment_closeIdLock(int fd)
{
    pthread_mutex_lock(&QELOsapiSharedMemorySegment_g_idLocksGuard);
    for (int &entry : QELOsapiSharedMemorySegment_g_idLocks) {
        if (entry == fd + 1) {
            entry = 0;
            break;
        }
    }
    close(fd);
    pthread_mutex_unlock(&QELOsapiSharedMemorySegment_g_idLocksGuard);
}

/*
 * Removes the key's ID lock name as the segment's last user goes. An owner holds the lock; any other user takes it
 * first, so that the name of a lock a new owner has taken meanwhile stays.
 */
static void QELOsapiSharedMemorySegment_removeIdName(uint32_t key, QELBool owner)
{
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentIdName(name, sizeof(name), key);
    if (owner) {
        shm_unlink(name);
        return;
    }
    int fd = shm_open(name, O_RDWR, 0);
    if (fd < 0) {
        return;
    }
    /*
     * A lock file the owner removed before this process locked it no longer bears the name, which may be a new
     * owner's by now: only a file still named is the name's.
     */
    struct stat status;
    if (QELOsapiSharedMemorySegment_setIdLock(fd, F_WRLCK, F_OFD_SETLK) == 0 && fstat(fd, &status) == 0 &&
        status.st_nlink > 0) {
        shm_unlink(name);
    }
    close(fd);
}

QELBool QELOsapiSharedMemorySegment_isOwned(uint32_t key)
{
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentIdName(name, sizeof(name), key);
    int fd = shm_open(name, O_RDWR, 0);
    if (fd < 0) {
        return errno != ENOENT;
    }
    struct flock lock;
    memset(&lock, 0, sizeof(lock));
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    QELBool owned = (fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK) ? QEL_TRUE : QEL_FALSE;
    close(fd);
    return owned;
}

/* Maps an existing segment; the header comes from another process and is checked before use. */
static QELBool QELOsapiSharedMemorySegment_attachInternal(QELOsapiSharedMemorySegment *segment, uint32_t *status,
                                                          uint32_t key, const char *method)
{
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    void *mapped = nullptr;
    size_t mappedSize = 0;
    int error = 0;
    const char *failed = "";
    int fd = QELOsapiSharedMemory_openObject(name, QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE, &mapped, &mappedSize,
                                             &error, &failed);
    if (fd < 0) {
        if (error == ENOENT) {
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST);
            QEL_LOG_NAMED(QEL_LOG_LEVEL_PERIODIC, method, QEL_OSAPI_LOG_SHM_KEY_DOES_NOT_EXIST_X, key);
        } else if (error == EPERM) {
            /* Another user's segment holds the name. */
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
            QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_KEY_IN_USE_X, key);
        } else {
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR);
            QELOsapiSharedMemory_logOsFailure(method, failed, error);
        }
        return QEL_FALSE;
    }
    uint32_t userSize = QELOsapiSharedMemorySegment_readWord(mapped, QEL_OSAPI_SHARED_MEMORY_HEADER_USER_SIZE_OFFSET);
    uint32_t headerKey = QELOsapiSharedMemorySegment_readWord(mapped, QEL_OSAPI_SHARED_MEMORY_HEADER_KEY_OFFSET);
    uint32_t headerMapped =
        QELOsapiSharedMemorySegment_readWord(mapped, QEL_OSAPI_SHARED_MEMORY_HEADER_MAPPED_SIZE_OFFSET);
    if (headerKey != key || (uint64_t)userSize + QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE != headerMapped ||
        (uint64_t)headerMapped > (uint64_t)mappedSize) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_INVALID_s, "shared memory segment header");
        /*
         * Such a segment can be neither used nor taken over. Left under its name by an owner that is gone, it would
         * refuse every later owner of the key for good: its last user removes it, as a last detach does, and the
         * key is free to be made afresh.
         */
        int closeError = 0;
        const QELBool last = QELOsapiSharedMemory_closeObject(name, fd, mapped, mappedSize, &closeError);
        if (last) {
            QELOsapiSharedMemorySegment_removeIdName(key, QEL_FALSE);
        }
        QELOsapiSharedMemory_setStatus(status, last ? QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST
                                                    : QEL_OSAPI_SHARED_MEMORY_FAILED);
        return QEL_FALSE;
    }
    segment->handle = fd;
    segment->header = mapped;
    segment->address = (char *)mapped + QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE;
    segment->mappedSize = mappedSize;
    segment->key = key;
    segment->owner = QEL_FALSE;
    segment->ownerHandle = -1;
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_ATTACHED);
    return QEL_TRUE;
}

/* Unmaps and closes; the last user removes the segment's names. */
static QELBool QELOsapiSharedMemorySegment_detachInternal(QELOsapiSharedMemorySegment *segment, const char *method)
{
    if (segment == nullptr || segment->header == nullptr) {
        return QEL_FALSE;
    }
    const uint32_t key = segment->key;
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    int closeError = 0;
    QELBool last =
        QELOsapiSharedMemory_closeObject(name, segment->handle, segment->header, segment->mappedSize, &closeError);
    if (last) {
        QELOsapiSharedMemorySegment_removeIdName(key, segment->owner);
    }
    segment->header = nullptr;
    segment->address = nullptr;
    segment->mappedSize = 0;
    segment->handle = -1;
    if (closeError != 0) {
        QELOsapiSharedMemory_logOsFailure(method, "close", closeError);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Key in use: attach, and take the segment over when its owner has ended. */
static QELBool QELOsapiSharedMemorySegment_takeOver(QELOsapiSharedMemorySegment *segment, uint32_t *status,
                                                    uint32_t key, const char *method)
{
    if (!QELOsapiSharedMemorySegment_attachInternal(segment, status, key, method)) {
        /*
         * A live owner's segment this process cannot read is still that owner's key: in use, as any other owner's,
         * not a failure of this process's shared memory.
         */
        if (status != nullptr && *status == QEL_OSAPI_SHARED_MEMORY_FAILED &&
            QELOsapiSharedMemorySegment_isOwned(key)) {
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
        }
        return QEL_FALSE;
    }
    int error = 0;
    int idFd = QELOsapiSharedMemorySegment_isOwned(key) ? -1 : QELOsapiSharedMemorySegment_createIdLock(key, &error);
    if (idFd < 0) {
        QELOsapiSharedMemorySegment_detachInternal(segment, method);
        QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_KEY_IN_USE_X, key);
        return QEL_FALSE;
    }
    QELOsapiSharedMemorySegment_writeWord(segment->header, QEL_OSAPI_SHARED_MEMORY_HEADER_OWNER_HANDLE_OFFSET,
                                          (uint32_t)idFd);
    segment->owner = QEL_TRUE;
    segment->ownerHandle = idFd;
    QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_ATTACHED_X, key);
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_ATTACHED);
    return QEL_TRUE;
}

/* One round of createOrAttach; writes the status. */
static QELBool QELOsapiSharedMemorySegment_createOrTakeOver(QELOsapiSharedMemorySegment *segment, uint32_t *status,
                                                            uint32_t key, uint32_t userSize, const char *method);

QELBool QELOsapiSharedMemorySegment_createOrAttach(QELOsapiSharedMemorySegment *segment, uint32_t *status,
                                                   uint32_t key, uint32_t userSize)
{
    static const char method[] = "QELOsapiSharedMemorySegment_createOrAttach";
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
    QELOsapiSharedMemorySecurityAttributes security;
    if (segment == nullptr || !QELOsapiSharedMemory_setSecurity(&security)) {
        QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR);
        return QEL_FALSE;
    }
    if (userSize > UINT32_MAX - QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_PRECONDITION_s, "userSize too large");
        return QEL_FALSE;
    }
    /*
     * A take-over is tried only while another process holds the key or its name: one that finds no segment met
     * that process making it or its last user's close, and the name may be free to make again. Found so round after
     * round, the key is still another process's.
     */
    uint32_t outcome = QEL_OSAPI_SHARED_MEMORY_FAILED;
    for (int round = 0; round < QEL_OSAPI_SHARED_MEMORY_OPEN_ROUNDS; ++round) {
        if (QELOsapiSharedMemorySegment_createOrTakeOver(segment, &outcome, key, userSize, method)) {
            QELOsapiSharedMemory_setStatus(status, outcome);
            return QEL_TRUE;
        }
        if (outcome != QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST) {
            break;
        }
    }
    QELOsapiSharedMemory_setStatus(
        status, outcome == QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST ? QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE : outcome);
    return QEL_FALSE;
}

static QELBool QELOsapiSharedMemorySegment_createOrTakeOver(QELOsapiSharedMemorySegment *segment, uint32_t *status,
                                                            uint32_t key, uint32_t userSize, const char *method)
{
    /* Ownership is taken before the segment is published, so nobody can see it without an owner. */
    int error = 0;
    int idFd = QELOsapiSharedMemorySegment_createIdLock(key, &error);
    if (idFd < 0) {
        if (error == EPERM) {
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
            QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_KEY_IN_USE_X, key);
            return QEL_FALSE;
        }
        if (error != EAGAIN) {
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR);
            QELOsapiSharedMemory_logOsFailure(method, "fcntl", error);
            return QEL_FALSE;
        }
        QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_KEY_IN_USE_X, key);
        return QELOsapiSharedMemorySegment_takeOver(segment, status, key, method);
    }
    char name[QEL_OSAPI_SHARED_MEMORY_NAME_SIZE];
    QELOsapiSharedMemory_segmentName(name, sizeof(name), key);
    QELOsapiSharedMemorySegmentHeaderValues values = {userSize, key};
    size_t mappedSize = (size_t)userSize + QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE;
    void *mapped = nullptr;
    const char *failed = "";
    int fd = QELOsapiSharedMemory_createObject(name, mappedSize, QELOsapiSharedMemorySegment_initializeHeader, &values,
                                               &mapped, &error, &failed);
    if (fd < 0) {
        if (error == EEXIST) {
            QELOsapiSharedMemorySegment_closeIdLock(idFd);
            QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE);
            QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_KEY_IN_USE_X, key);
            return QELOsapiSharedMemorySegment_takeOver(segment, status, key, method);
        }
        /* No segment came of it: its lock's name goes too, removed while held, as its last user would. */
        QELOsapiSharedMemorySegment_removeIdName(key, QEL_TRUE);
        QELOsapiSharedMemorySegment_closeIdLock(idFd);
        QELOsapiSharedMemory_logOsFailure(method, failed, error);
        QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR);
        return QEL_FALSE;
    }
    QELOsapiSharedMemorySegment_writeWord(mapped, QEL_OSAPI_SHARED_MEMORY_HEADER_OWNER_HANDLE_OFFSET, (uint32_t)idFd);
    segment->handle = fd;
    segment->header = mapped;
    segment->address = (char *)mapped + QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE;
    segment->mappedSize = mappedSize;
    segment->key = key;
    segment->owner = QEL_TRUE;
    segment->ownerHandle = idFd;
    QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_CREATED_X, key);
    QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_CREATED);
    return QEL_TRUE;
}

QELBool QELOsapiSharedMemorySegment_attach(QELOsapiSharedMemorySegment *segment, uint32_t *status, uint32_t key)
{
    static const char method[] = "QELOsapiSharedMemorySegment_attach";
    if (segment == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_PRECONDITION_s, "segment == NULL");
        QELOsapiSharedMemory_setStatus(status, QEL_OSAPI_SHARED_MEMORY_FAILED);
        return QEL_FALSE;
    }
    if (!QELOsapiSharedMemorySegment_attachInternal(segment, status, key, method)) {
        return QEL_FALSE;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_ATTACHED_X, key);
    return QEL_TRUE;
}

QELBool QELOsapiSharedMemorySegment_detach(QELOsapiSharedMemorySegment *segment)
{
    static const char method[] = "QELOsapiSharedMemorySegment_detach";
    if (segment == nullptr || segment->header == nullptr) {
        return QEL_FALSE;
    }
    uint32_t key = QELOsapiSharedMemorySegment_readWord(segment->header, QEL_OSAPI_SHARED_MEMORY_HEADER_KEY_OFFSET);
    if (!QELOsapiSharedMemorySegment_detachInternal(segment, method)) {
        return QEL_FALSE;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_DETACHED_X, key);
    return QEL_TRUE;
}

QELBool QELOsapiSharedMemorySegment_delete(QELOsapiSharedMemorySegment *segment)
{
    static const char method[] = "QELOsapiSharedMemorySegment_delete";
    if (segment == nullptr || segment->header == nullptr) {
        return QEL_FALSE;
    }
    uint32_t key = QELOsapiSharedMemorySegment_readWord(segment->header, QEL_OSAPI_SHARED_MEMORY_HEADER_KEY_OFFSET);
    /*
     * The header's handle word is only meaningful in the owner's process: the
     * lock to give up is the one this record holds, and a record that does
     * not own the key only detaches.
     */
    QELBool owner = segment->owner;
    int ownerHandle = segment->ownerHandle;
    if (owner) {
        QELOsapiSharedMemorySegment_writeWord(segment->header, QEL_OSAPI_SHARED_MEMORY_HEADER_OWNER_HANDLE_OFFSET, 0);
    }
    QELOsapiSharedMemorySegment_detachInternal(segment, method);
    if (owner && ownerHandle >= 0) {
        QELOsapiSharedMemorySegment_closeIdLock(ownerHandle);
    }
    segment->owner = QEL_FALSE;
    segment->ownerHandle = -1;
    QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, QEL_OSAPI_LOG_SHM_DELETED_X, key);
    return QEL_TRUE;
}
