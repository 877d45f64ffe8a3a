#ifndef QEL_TRANSPORT_SHMEM_H
#define QEL_TRANSPORT_SHMEM_H

#include <stdint.h>

#include "osapi/Types.h"
#include "transport/Transport.h"

struct QELClock;

/*
 * The built-in transport between participants of one host: every receive
 * port is a named shared-memory segment holding a message queue, its named
 * mutex and its named semaphore, all derived from the port through keys.
 */
struct HUVA_Transport_Shmem;

struct HUVA_Transport_Shmem_Property_t {
    HUVA_Transport_Property_t parent;
    int32_t received_message_count_max;
    int32_t receive_buffer_size;
    int32_t enable_udp_debugging;
    HUVA_Transport_Address_t udp_debugging_address;
    uint32_t udp_debugging_port; /* the top bit selects protocol version 1 */
    int32_t segmentKeyOffset;
    int32_t segmentKeyFactor;
    int32_t semaphoreKeyOffset;
    int32_t semaphoreKeyFactor;
    int32_t mutexKeyOffset;
    int32_t mutexKeyFactor;
    uint32_t maxAllowedWriterDurationMillisec;
    int32_t disabled; /* tests only: every receive-resource creation fails and marks the plug-in broken */
    HUVA_Transport_Address_t networkAddress;
};

#define HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT 0x80000000u
#define HUVA_TRANSPORT_SHMEM_MAGIC 0xC8555641u
#define HUVA_TRANSPORT_SHMEM_PROTOCOL_MAJOR 2
#define HUVA_TRANSPORT_SHMEM_PROTOCOL_MINOR 0

/*
 * The head of every segment, read by every process of the host: its layout
 * is fixed (host byte order) and the queue follows at queueOffset.
 */
struct HUVA_Transport_Shmem_SegmentHeader {
    uint32_t magic;
    uint16_t majorVersion;
    uint16_t minorVersion;
    uint32_t queueOffset; /* 36 */
    uint32_t epoch;       /* moved by the owner when it gives the segment up or finds it unusable */
    uint32_t totalSize;
    uint8_t networkAddress[16];
};
static_assert(sizeof(HUVA_Transport_Shmem_SegmentHeader) == 36, "the segment header is 36 bytes");

void HUVA_Transport_Shmem_Property_getDefault(HUVA_Transport_Shmem_Property_t *propertyOut);
QELBool HUVA_Transport_Shmem_Property_verify(const HUVA_Transport_Shmem_Property_t *property);

HUVA_Transport_Plugin *HUVA_Transport_Shmem_newI(const HUVA_Transport_Shmem_Property_t *property, QELClock *clock);
QELBool HUVA_Transport_Shmem_check_locator_reachability(HUVA_Transport_Plugin *plugin, QELBool *reachableOut,
                                                        const uint8_t *address, int32_t port);
QELBool HUVA_Transport_Shmem_isValid(HUVA_Transport_Plugin *plugin);

/* The keys of a port's segment, semaphore and mutex. */
uint32_t HUVA_Transport_Shmem_segmentKey(const HUVA_Transport_Shmem_Property_t *property, int32_t port);
uint32_t HUVA_Transport_Shmem_semaphoreKey(const HUVA_Transport_Shmem_Property_t *property, int32_t port);
uint32_t HUVA_Transport_Shmem_mutexKey(const HUVA_Transport_Shmem_Property_t *property, int32_t port);

#endif
