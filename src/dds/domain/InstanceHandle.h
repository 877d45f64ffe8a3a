#ifndef QEL_DDS_DOMAIN_INSTANCEHANDLE_H
#define QEL_DDS_DOMAIN_INSTANCEHANDLE_H

#include "dds/infrastructure/Types.h"

/*
 * An instance or entity handle: a 16-octet key hash, its length (always 16)
 * and a kind word (0 for the nil handle; for instances how the key hash was
 * made: 1 XCDR, 2 XCDR with key protection, 3 XCDR2, 4 XCDR2 with key
 * protection; entity handles carry 1).
 */
struct DDS_InstanceHandle_t {
    DDS_Octet value[16];
    DDS_Long length;
    DDS_Long kind;
};

#endif
