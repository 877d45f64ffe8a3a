#ifndef QEL_TESTS_TRANSPORT_SHMEMTESTSUPPORT_H
#define QEL_TESTS_TRANSPORT_SHMEMTESTSUPPORT_H

#include <unistd.h>

#include "transport/Shmem.h"

/* Keys of this test process only, so that parallel runs never meet; ports below 4096 stay within them. */
inline void privateKeys(HUVA_Transport_Shmem_Property_t *p)
{
    int32_t base = 0x10000000 + (int32_t)((getpid() & 0x3FFF) << 12);
    p->segmentKeyOffset = base;
    p->semaphoreKeyOffset = base + 0x04000000;
    p->mutexKeyOffset = base + 0x08000000;
    p->received_message_count_max = 8;
    p->receive_buffer_size = 65536;
    p->networkAddress[0] = 0xAB;
}

#endif
