#ifndef QEL_DDS_DOMAIN_PARTICIPANTTRANSPORTPROPERTY_H
#define QEL_DDS_DOMAIN_PARTICIPANTTRANSPORTPROPERTY_H

#include <stddef.h>
#include <stdint.h>

#include "dds/qos/PropertyQosPolicy.h"
#include "transport/Shmem.h"
#include "transport/Udp.h"

struct DDS_RtpsAppIdGenerator;
struct DDS_WireProtocolQosPolicy;

/*
 * The builtin transports' property records filled from name/value
 * properties. Only what a property set-up allocated is freed by the
 * clean-ups: the flags say which lists (and the public address) it made.
 */
struct HUVA_Transport_PropertyListOwnership {
    int32_t allowInterfacesList;
    int32_t denyInterfacesList;
    int32_t allowMulticastInterfacesList;
    int32_t denyMulticastInterfacesList;
    int32_t publicAddress;
};

/*
 * Each returns how many properties it consumed, or -1 at the first value
 * that does not parse (fields set before it keep their new values, lists made
 * stay marked). A key K with a prefix P is the property "P.K".
 */
int32_t DDS_DomainParticipantConfigurator_setupParentTransportProperty(HUVA_Transport_Property_t *property,
                                                                       HUVA_Transport_PropertyListOwnership *owned,
                                                                       DDS_PropertyQosPolicy *properties,
                                                                       const char *prefix);
int32_t HUVA_Transport_setupUDPProperty(HUVA_Transport_UDP_Property_t *property,
                                        HUVA_Transport_PropertyListOwnership *owned, DDS_PropertyQosPolicy *properties,
                                        const char *prefix);
/* The host id comes from "host_id", else from the wire protocol and the generator (0 without a wire protocol). */
int32_t HUVA_Transport_setupShmemProperty(HUVA_Transport_Shmem_Property_t *property,
                                          HUVA_Transport_PropertyListOwnership *owned,
                                          DDS_PropertyQosPolicy *properties,
                                          const DDS_WireProtocolQosPolicy *wireProtocol,
                                          DDS_RtpsAppIdGenerator *generator);

/* Twelve bytes of one octal digit each from a (class id), b (host id), c, d and e; bytes 12-15 are kept. */
QELBool HUVA_Transport_Shmem_makeDefaultAddress(uint8_t address[16], int32_t a, uint32_t b, uint32_t c, uint32_t d,
                                                uint32_t e);

/* The first bytes (at most 16) of the host's unique id into the start of a shared-memory address, never one that
 * reads as multicast. */
void HUVA_Transport_Shmem_addressFromUniqueId(uint8_t address[16], const uint8_t *uniqueId, size_t bytes);

/* Transport create functions: the properties of one transport, the network address left untouched. */
HUVA_Transport_Plugin *HUVA_Transport_UDPv4_create_from_properties_with_prefix(uint8_t *networkAddress,
                                                                               DDS_PropertyQosPolicy *properties,
                                                                               const char *prefix);
HUVA_Transport_Plugin *HUVA_Transport_UDPv6_create_from_properties_with_prefix(uint8_t *networkAddress,
                                                                               DDS_PropertyQosPolicy *properties,
                                                                               const char *prefix);
HUVA_Transport_Plugin *HUVA_Transport_UDPv4_create_from_properties(uint8_t *networkAddress,
                                                                   DDS_PropertyQosPolicy *properties);
HUVA_Transport_Plugin *HUVA_Transport_UDPv6_create_from_properties(uint8_t *networkAddress,
                                                                   DDS_PropertyQosPolicy *properties);
HUVA_Transport_Plugin *HUVA_Transport_Shmem_create(uint8_t *networkAddress, DDS_PropertyQosPolicy *properties);

/* Free what the flags mark; a missing record does nothing. */
void HUVA_Transport_Property_cleanup(HUVA_Transport_Property_t *property, HUVA_Transport_PropertyListOwnership *owned);
void HUVA_Transport_UDP_cleanupProperty(HUVA_Transport_UDP_Property_t *property,
                                        HUVA_Transport_PropertyListOwnership *owned);
void HUVA_Transport_Shmem_cleanupProperty(HUVA_Transport_Shmem_Property_t *property,
                                          HUVA_Transport_PropertyListOwnership *owned);

#endif
