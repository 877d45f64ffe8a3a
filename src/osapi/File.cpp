#include "osapi/File.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "osapi/Heap.h"

/* Attempts at a free temporary name before giving up. */
#define QEL_OSAPI_FILE_TEMPORARY_ATTEMPTS 100
/* The longest part of the target's name a temporary name repeats, leaving room for its three suffixes. */
#define QEL_OSAPI_FILE_TEMPORARY_NAME_MAX (NAME_MAX - 32)
/* Links followed before a chain is taken for a loop, as the kernel does. */
#define QEL_OSAPI_FILE_LINK_HOPS 40

FILE *QELOsapiFile_open(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    return fopen(path, mode);
}

int QELOsapiFile_close(FILE *file)
{
    if (file == nullptr) {
        return EOF;
    }
    return fclose(file);
}

FILE *QELOsapiFile_openRegular(const char *path, QELOsapiFileOpenResult *result)
{
    *result = QEL_OSAPI_FILE_NOT_OPENED;
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    /* Non-blocking, so that a FIFO without a writer is seen for what it is instead of waited on. */
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        close(descriptor);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        *result = QEL_OSAPI_FILE_NOT_REGULAR;
        errno = EINVAL;
        return nullptr;
    }
    int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return nullptr;
    }
    FILE *file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        close(descriptor);
        return nullptr;
    }
    *result = QEL_OSAPI_FILE_OPENED;
    return file;
}

QELBool QELOsapiFile_getIdentity(const char *path, QELOsapiFileIdentity *identity)
{
    struct stat status;
    if (path == nullptr || stat(path, &status) != 0) {
        return QEL_FALSE;
    }
    identity->device = (uint64_t)status.st_dev;
    identity->inode = (uint64_t)status.st_ino;
    return QEL_TRUE;
}

QELBool QELOsapiFileIdentity_isAmong(const QELOsapiFileIdentity *identities, int32_t count,
                                     const QELOsapiFileIdentity *identity)
{
    for (int32_t i = 0; i < count; ++i) {
        if (identities[i].device == identity->device && identities[i].inode == identity->inode) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

QELBool QELOsapiFileIdentity_addUnique(QELOsapiFileIdentity **identities, int32_t *count, int32_t *maximum,
                                       const QELOsapiFileIdentity *identity)
{
    if (QELOsapiFileIdentity_isAmong(*identities, *count, identity)) {
        return QEL_TRUE;
    }
    if (*count == *maximum) {
        const int32_t grown = *maximum > 0 ? *maximum * 2 : 8;
        if (QELOsapiHeap_reallocateArray(identities, grown, QELOsapiFileIdentity) == nullptr) {
            return QEL_FALSE;
        }
        *maximum = grown;
    }
    (*identities)[(*count)++] = *identity;
    return QEL_TRUE;
}

static char *QELOsapiFile_duplicate(const char *text)
{
    size_t length = strlen(text);
    char *copy = nullptr;
    if (QELOsapiHeap_allocateString(&copy, length) != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

/*
 * Where a chain of links that ends in nothing would have the file created,
 * as opening the path for writing creates it: each relative link is taken
 * from its own directory. The path itself when the chain cannot be followed.
 */
static char *QELOsapiFile_followDanglingLink(const char *path)
{
    char current[PATH_MAX];
    size_t length = strlen(path);
    if (length >= sizeof(current)) {
        return QELOsapiFile_duplicate(path);
    }
    memcpy(current, path, length + 1);
    struct stat status;
    for (int hop = 0; hop < QEL_OSAPI_FILE_LINK_HOPS && lstat(current, &status) == 0 && S_ISLNK(status.st_mode);
         ++hop) {
        char target[PATH_MAX];
        ssize_t targetLength = readlink(current, target, sizeof(target));
        if (targetLength < 0 || (size_t)targetLength >= sizeof(target)) {
            return QELOsapiFile_duplicate(path);
        }
        const char *slash = strrchr(current, '/');
        size_t directoryLength = (target[0] != '/' && slash != nullptr) ? (size_t)(slash - current) + 1 : 0;
        if (directoryLength + (size_t)targetLength >= sizeof(current)) {
            return QELOsapiFile_duplicate(path);
        }
        memcpy(current + directoryLength, target, (size_t)targetLength);
        current[directoryLength + (size_t)targetLength] = '\0';
    }
    return QELOsapiFile_duplicate(current);
}

/* The file a path finally names: a symbolic link is replaced where it points, not itself. */
static char *QELOsapiFile_resolveTarget(const char *path)
{
    struct stat status;
    if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
        char *resolved = realpath(path, nullptr);
        if (resolved != nullptr) {
            char *copy = QELOsapiFile_duplicate(resolved);
            free(resolved);
            return copy;
        }
        if (errno == ENOENT) {
            return QELOsapiFile_followDanglingLink(path);
        }
    }
    return QELOsapiFile_duplicate(path);
}

static void QELOsapiFile_clearReplacement(QELOsapiFileReplacement *self)
{
    if (self->targetPath != nullptr) {
        QELOsapiHeap_freeString(self->targetPath);
    }
    if (self->temporaryPath != nullptr) {
        QELOsapiHeap_freeString(self->temporaryPath);
    }
    self->file = nullptr;
    self->targetPath = nullptr;
    self->temporaryPath = nullptr;
}

/* Creates "<directory>/.<name>.<pid>.<n>" exclusively, with the mode the target would get from a plain create. */
static int QELOsapiFile_createTemporary(QELOsapiFileReplacement *self)
{
    const char *slash = strrchr(self->targetPath, '/');
    size_t directoryLength = slash != nullptr ? (size_t)(slash - self->targetPath) + 1 : 0;
    const char *name = self->targetPath + directoryLength;
    /* The dot, the process id and the attempt must not make a name the directory cannot hold. */
    int nameLength = (int)strnlen(name, QEL_OSAPI_FILE_TEMPORARY_NAME_MAX);
    size_t size = strlen(self->targetPath) + 48;
    if (QELOsapiHeap_allocateString(&self->temporaryPath, size) == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    for (int attempt = 0; attempt < QEL_OSAPI_FILE_TEMPORARY_ATTEMPTS; ++attempt) {
        snprintf(self->temporaryPath, size + 1, "%.*s.%.*s.%ld.%d", (int)directoryLength, self->targetPath, nameLength,
                 name, (long)getpid(), attempt);
        int descriptor = open(self->temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

QELBool QELOsapiFile_beginReplacement(QELOsapiFileReplacement *self, const char *path)
{
    self->file = nullptr;
    self->targetPath = nullptr;
    self->temporaryPath = nullptr;
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return QEL_FALSE;
    }
    self->targetPath = QELOsapiFile_resolveTarget(path);
    if (self->targetPath == nullptr) {
        errno = ENOMEM;
        return QEL_FALSE;
    }
    /*
     * Asked of the path as given: the kernel follows a descriptor's link to a
     * pipe or socket (/dev/stdout of a piped program), which no resolved name
     * can reach, and the same file otherwise.
     */
    struct stat existing;
    QELBool exists = stat(path, &existing) == 0;
    /* A device or FIFO cannot be replaced (nor should /dev/null be): it is written in place. */
    if (exists && !S_ISREG(existing.st_mode)) {
        self->file = fopen(path, "w");
        if (self->file == nullptr) {
            int saved = errno;
            QELOsapiFile_clearReplacement(self);
            errno = saved;
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    /*
     * Whether the user may write a file is the file's own permission: one
     * that opening for writing would refuse is not replaced behind its back.
     * Opened without truncation, so a refused replacement changes nothing.
     */
    int inPlace = -1;
    if (exists) {
        inPlace = open(self->targetPath, O_WRONLY | O_CLOEXEC);
        if (inPlace < 0) {
            int saved = errno;
            QELOsapiFile_clearReplacement(self);
            errno = saved;
            return QEL_FALSE;
        }
    }
    int descriptor = QELOsapiFile_createTemporary(self);
    if (descriptor < 0 && inPlace >= 0 && (errno == EACCES || errno == EPERM)) {
        /*
         * The directory takes no new name, but the file may be written: it is
         * written in place, as a plain open would, without the all-or-nothing
         * guarantee that only a new name can give.
         */
        QELOsapiHeap_freeString(self->temporaryPath);
        self->temporaryPath = nullptr;
        if (ftruncate(inPlace, 0) == 0) {
            self->file = fdopen(inPlace, "w");
        }
        if (self->file == nullptr) {
            int saved = errno;
            close(inPlace);
            QELOsapiFile_clearReplacement(self);
            errno = saved;
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    int temporaryError = errno;
    if (inPlace >= 0) {
        close(inPlace);
    }
    if (descriptor < 0) {
        int saved = temporaryError;
        QELOsapiFile_clearReplacement(self);
        errno = saved;
        return QEL_FALSE;
    }
    /* The replacement keeps the permissions the user gave the old file. */
    if (exists) {
        (void)fchmod(descriptor, existing.st_mode & 07777);
    }
    self->file = fdopen(descriptor, "w");
    if (self->file == nullptr) {
        int saved = errno;
        close(descriptor);
        unlink(self->temporaryPath);
        QELOsapiFile_clearReplacement(self);
        errno = saved;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELOsapiFile_commitReplacement(QELOsapiFileReplacement *self)
{
    if (self->file == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = fflush(self->file) == 0 && !ferror(self->file);
    if (ok && self->temporaryPath != nullptr && fsync(fileno(self->file)) != 0) {
        ok = QEL_FALSE;
    }
    if (fclose(self->file) != 0) {
        ok = QEL_FALSE;
    }
    self->file = nullptr;
    if (self->temporaryPath != nullptr) {
        if (ok && rename(self->temporaryPath, self->targetPath) != 0) {
            ok = QEL_FALSE;
        }
        if (!ok) {
            int saved = errno;
            unlink(self->temporaryPath);
            errno = saved;
        }
    }
    QELOsapiFile_clearReplacement(self);
    return ok;
}

void QELOsapiFile_abandonReplacement(QELOsapiFileReplacement *self)
{
    if (self->file != nullptr) {
        fclose(self->file);
        self->file = nullptr;
    }
    if (self->temporaryPath != nullptr) {
        unlink(self->temporaryPath);
    }
    QELOsapiFile_clearReplacement(self);
}
