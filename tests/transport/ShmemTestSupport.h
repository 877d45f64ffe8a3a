#ifndef QEL_TESTS_TRANSPORT_SHMEMTESTSUPPORT_H
#define QEL_TESTS_TRANSPORT_SHMEMTESTSUPPORT_H

#include <unistd.h>

#include "transport/Shmem.h"

/*
 * The first key of a window of keys that only the process `pid` uses, so that parallel test processes never meet:
 * every port below kPrivateKeyPorts stays inside it. A port past the window would take a key of the window above,
 * another process's: the test programs run side by side (and with their suites as separate processes), and a port
 * of one process met a port of the process started next.
 */
constexpr int32_t kPrivateKeyPorts = 0x4000;
inline int32_t privateKeyBase(pid_t pid)
{
    /* One window for every pid the system hands out up to 32768; each kind of key has its own 0x20000000. */
    return 0x10000000 + (int32_t)(((uint32_t)pid & 0x7FFFu) * (uint32_t)kPrivateKeyPorts);
}

/* The segment, semaphore and mutex keys of the window that starts at `base`. */
inline void privateKeyOffsets(HUVA_Transport_Shmem_Property_t *p, int32_t base)
{
    p->segmentKeyOffset = base;
    p->semaphoreKeyOffset = base + 0x20000000;
    p->mutexKeyOffset = base + 0x40000000;
}

/* Keys of this test process only, and small queues. */
inline void privateKeys(HUVA_Transport_Shmem_Property_t *p)
{
    privateKeyOffsets(p, privateKeyBase(getpid()));
    p->received_message_count_max = 8;
    p->receive_buffer_size = 65536;
    p->networkAddress[0] = 0xAB;
}

#endif
