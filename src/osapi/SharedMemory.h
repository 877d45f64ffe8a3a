#ifndef QEL_OSAPI_SHAREDMEMORY_H
#define QEL_OSAPI_SHAREDMEMORY_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "osapi/Types.h"

/*
 * Named shared-memory segments and inter-process semaphores and mutexes,
 * identified by a 32-bit key. A segment's owner holds a lock that the kernel
 * releases when the owner ends, so that a segment left behind by a dead
 * process can be taken over. Every object is made readable and writable by
 * its user only, and another user's object under a name is never used.
 */

/* Status codes, written beside the boolean result. */
#define QEL_OSAPI_SHARED_MEMORY_FAILED 0x2028001u
#define QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE 0x2028002u
#define QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST 0x2028003u
#define QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR 0x2028004u
#define QEL_OSAPI_SHARED_MEMORY_CREATED 0x2028006u
#define QEL_OSAPI_SHARED_MEMORY_ATTACHED 0x2028007u
#define QEL_OSAPI_SHARED_MEMORY_TAKEN_OR_GIVEN 0x2028009u
/* A timed take whose time ran out before a give. */
#define QEL_OSAPI_SHARED_MEMORY_TIMED_OUT 0x20280F0u

/* The segment header in front of the user area; a format shared between processes. */
#define QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE 16
#define QEL_OSAPI_SHARED_MEMORY_HEADER_USER_SIZE_OFFSET 0
#define QEL_OSAPI_SHARED_MEMORY_HEADER_OWNER_HANDLE_OFFSET 4
#define QEL_OSAPI_SHARED_MEMORY_HEADER_KEY_OFFSET 8
#define QEL_OSAPI_SHARED_MEMORY_HEADER_MAPPED_SIZE_OFFSET 12

/* Kinds of named semaphore. */
#define QEL_OSAPI_SHARED_MEMORY_KIND_SEMAPHORE 0
#define QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE 1
#define QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX 2

/* Mode of every object: user read and write only, whatever the umask. */
#define QEL_OSAPI_SHARED_MEMORY_MODE 0600

/* Access settings of new objects. */
struct QELOsapiSharedMemorySecurityAttributes {
    mode_t mode;
    QELBool inheritHandle;
};

/* A segment as this process sees it; zero-filled before first use. */
struct QELOsapiSharedMemorySegment {
    int handle;        /* the segment's descriptor; meaningful only while header is set */
    void *header;      /* the mapped header, or null */
    void *address;     /* the user area: header + 16 */
    size_t mappedSize; /* as validated when mapped */
    QELBool owner;     /* this record holds the key's ownership lock */
    int ownerHandle;   /* that lock's descriptor, while owner is set */
    uint32_t key;      /* the key mapped: the header's word is any attached process's to change */
};

/* A named semaphore or mutex as this process sees it. */
struct QELOsapiSharedMemorySemMutex {
    int handle;
    int32_t key;
    int32_t kind;
    void *object; /* the mapped shared record, or null */
};

QELBool QELOsapiSharedMemory_setSecurity(QELOsapiSharedMemorySecurityAttributes *attributes);

/* The object names for a key (flat names: one leading '/' only). Give the length, or -1 when cut. */
int QELOsapiSharedMemory_segmentName(char *buffer, size_t size, uint32_t key);
int QELOsapiSharedMemory_segmentIdName(char *buffer, size_t size, uint32_t key);
int QELOsapiSharedMemory_semMutexName(char *buffer, size_t size, int32_t kind, uint32_t key);

QELBool QELOsapiSharedMemorySegment_createOrAttach(QELOsapiSharedMemorySegment *segment, uint32_t *status,
                                                   uint32_t key, uint32_t userSize);
QELBool QELOsapiSharedMemorySegment_attach(QELOsapiSharedMemorySegment *segment, uint32_t *status, uint32_t key);
QELBool QELOsapiSharedMemorySegment_detach(QELOsapiSharedMemorySegment *segment);
QELBool QELOsapiSharedMemorySegment_delete(QELOsapiSharedMemorySegment *segment);
/*
 * Whether a live process owns the key's segment (true too when that cannot be told). A segment given up by its
 * owner stays mapped, and can still be attached, while any other process maps it.
 */
QELBool QELOsapiSharedMemorySegment_isOwned(uint32_t key);

QELBool QELOsapiSharedMemorySemMutex_create(QELOsapiSharedMemorySemMutex *record, uint32_t *status, uint32_t key,
                                            int32_t kind);
QELBool QELOsapiSharedMemorySemMutex_attach(QELOsapiSharedMemorySemMutex *record, uint32_t *status, uint32_t key,
                                            int32_t kind);
QELBool QELOsapiSharedMemorySemMutex_createOrAttach(QELOsapiSharedMemorySemMutex *record, uint32_t *status,
                                                    uint32_t key, int32_t kind);
QELBool QELOsapiSharedMemorySemMutex_take(QELOsapiSharedMemorySemMutex *record, uint32_t *status, int32_t kind);
QELBool QELOsapiSharedMemorySemMutex_give(QELOsapiSharedMemorySemMutex *record, uint32_t *status, int32_t kind);
/* A semaphore's take that waits at most microseconds on the monotonic clock; false with TIMED_OUT when none came. */
QELBool QELOsapiSharedMemorySemMutex_takeWithin(QELOsapiSharedMemorySemMutex *record, uint32_t *status, int32_t kind,
                                                int64_t microseconds);
QELBool QELOsapiSharedMemorySemMutex_detach(QELOsapiSharedMemorySemMutex *record, int32_t kind);
QELBool QELOsapiSharedMemorySemMutex_delete(QELOsapiSharedMemorySemMutex *record, int32_t kind);

#endif
