#ifndef QEL_OSAPI_FILE_H
#define QEL_OSAPI_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "osapi/Types.h"

FILE *QELOsapiFile_open(const char *path, const char *mode);
int QELOsapiFile_close(FILE *file);

/* What a regular-file open found at the path. */
enum QELOsapiFileOpenResult {
    QEL_OSAPI_FILE_OPENED,
    QEL_OSAPI_FILE_NOT_OPENED,  /* missing, unreadable, ...: errno tells */
    QEL_OSAPI_FILE_NOT_REGULAR  /* a directory, device, FIFO or socket: never read */
};

/*
 * Opens a regular file for reading in binary mode. Anything else is refused
 * before a byte is read, and without waiting: opening a FIFO does not block.
 */
FILE *QELOsapiFile_openRegular(const char *path, QELOsapiFileOpenResult *result);

/* The file system's identity of a file: two paths name one file when both fields match. */
struct QELOsapiFileIdentity {
    uint64_t device;
    uint64_t inode;
};

/* The identity of the file the path names, symbolic links followed; false when there is none. */
QELBool QELOsapiFile_getIdentity(const char *path, QELOsapiFileIdentity *identity);

/* Whether the identity is one of the first count in identities. */
QELBool QELOsapiFileIdentity_isAmong(const QELOsapiFileIdentity *identities, int32_t count,
                                     const QELOsapiFileIdentity *identity);

/*
 * Appends the identity to a growing array (count used of maximum) unless the
 * array holds it already; false, the array unchanged, when it cannot grow.
 */
QELBool QELOsapiFileIdentity_addUnique(QELOsapiFileIdentity **identities, int32_t *count, int32_t *maximum,
                                       const QELOsapiFileIdentity *identity);

/*
 * Replacing a file whole: the new content goes to a temporary file beside
 * the target (a symbolic link's own target when the path is a link), which
 * takes the target's name only once written and closed. A failed or
 * abandoned replacement removes the temporary file and leaves the target as
 * it was.
 */
struct QELOsapiFileReplacement {
    FILE *file;           /* where to write the new content */
    char *targetPath;     /* the file to replace, links resolved (heap string) */
    char *temporaryPath;  /* the file written (heap string) */
};

/* Opens the temporary file; false (errno set) when it cannot be made. */
QELBool QELOsapiFile_beginReplacement(QELOsapiFileReplacement *self, const char *path);
/* Flushes, syncs and closes the temporary file and renames it over the target; false when any step failed. */
QELBool QELOsapiFile_commitReplacement(QELOsapiFileReplacement *self);
/* Closes and removes the temporary file; the target is untouched. */
void QELOsapiFile_abandonReplacement(QELOsapiFileReplacement *self);

#endif
