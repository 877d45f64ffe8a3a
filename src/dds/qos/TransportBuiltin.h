#ifndef QEL_DDS_QOS_TRANSPORTBUILTIN_H
#define QEL_DDS_QOS_TRANSPORTBUILTIN_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"

/*
 * Which builtin transports a participant installs. Their settings are
 * participant properties ("dds.transport.UDPv4.builtin." and the others),
 * not fields of this policy.
 */
#define DDS_TRANSPORTBUILTIN_UDPv4 0x1u
#define DDS_TRANSPORTBUILTIN_SHMEM 0x2u
#define DDS_TRANSPORTBUILTIN_UDPv6 0x8u
#define DDS_TRANSPORTBUILTIN_MASK_NONE 0x0u
#define DDS_TRANSPORTBUILTIN_MASK_DEFAULT (DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM)

struct DDS_TransportBuiltinQosPolicy {
    DDS_UnsignedLong mask;
};

#define DDS_TRANSPORT_BUILTIN_QOS_POLICY_DEFAULT {DDS_TRANSPORTBUILTIN_MASK_DEFAULT}

/* The mask as the names of its builtin bits joined by " | ", or MASK_NONE; other bits are not written. */
void DDS_TransportBuiltinQosPolicy_save(const DDS_TransportBuiltinQosPolicy *self,
                                        const DDS_TransportBuiltinQosPolicy *base, QELXMLSaveContext *context);

#endif
