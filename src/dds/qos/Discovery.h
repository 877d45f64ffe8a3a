#ifndef QEL_DDS_QOS_DISCOVERY_H
#define QEL_DDS_QOS_DISCOVERY_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/DiscoveryPluginProperty.h"
#include "dds/qos/NetioLocator.h"
#include "dds/qos/RtpsWellKnownPorts.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/Transport.h"

/*
 * Whom a participant announces itself to, where it listens for
 * announcements, and the peer descriptors: "[index part@]locator" or
 * "rtps@locator:port".
 */

struct DDS_DiscoveryQosPolicy {
    DDS_StringSeq enabled_transports;
    DDS_StringSeq initial_peers;
    DDS_StringSeq multicast_receive_addresses; /* at most 4 */
    DDS_Long metatraffic_transport_priority;
    DDS_Boolean accept_unknown_peers;
    DDS_Boolean enable_endpoint_discovery;
};

#define DDS_DISCOVERY_QOS_POLICY_INITIALIZER                                                             \
    {DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, 0, DDS_BOOLEAN_TRUE, \
     DDS_BOOLEAN_TRUE}

/* The name of the file and of the variable that give the default initial peers. */
#define DDS_DISCOVERY_PEERS_NAME "HUVA_DISCOVERY_PEERS"

#define DDS_DISCOVERY_MULTICAST_RECEIVE_ADDRESSES_MAX 4

enum DDS_DiscoveryPeerDescriptorKind : DDS_Long {
    DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR = 1,
    DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR = 2
};

/* Longest locator of a peer descriptor. */
#define DDS_DISCOVERY_PEER_LOCATOR_MAX_LENGTH 177

struct DDS_DiscoveryPeerDescriptor {
    DDS_DiscoveryPeerDescriptorKind kind;
    DDS_Long port; /* an RTPS peer's explicit port; -1 otherwise */
    DDS_Long minParticipantIndex;
    DDS_Long maxParticipantIndex; /* inclusive */
    char locator[DDS_DISCOVERY_PEER_LOCATOR_MAX_LENGTH + 1];
};

/* Results of the descriptor parsers. */
#define DDS_DISCOVERY_PEER_OK 0
#define DDS_DISCOVERY_PEER_ERROR 1
#define DDS_DISCOVERY_PEER_FORMAT_ERROR 3

void DDS_DiscoveryQosPolicy_initialize(DDS_DiscoveryQosPolicy *self);
void DDS_DiscoveryQosPolicy_finalize(DDS_DiscoveryQosPolicy *self);
DDS_DiscoveryQosPolicy *DDS_DiscoveryQosPolicy_copy(DDS_DiscoveryQosPolicy *self, const DDS_DiscoveryQosPolicy *from);
/* Initial peers from the HUVA_DISCOVERY_PEERS file in the working directory, else the variable, else the builtin three. */
DDS_ReturnCode_t DDS_DiscoveryQosPolicy_get_default(DDS_DiscoveryQosPolicy *self);
DDS_Boolean DDS_DiscoveryQosPolicy_is_consistentI(const DDS_DiscoveryQosPolicy *self);
DDS_Boolean DDS_DiscoveryQosPolicy_equals(const DDS_DiscoveryQosPolicy *left, const DDS_DiscoveryQosPolicy *right);
/* Writes every child; the context's extra peers follow the policy's own initial peers. */
void DDS_DiscoveryQosPolicy_save(const DDS_DiscoveryQosPolicy *self, const DDS_DiscoveryQosPolicy *base,
                                 QELXMLSaveContext *context);

/*
 * The metatraffic locators a participant receives on, at most maxLocators
 * of them (never more than the list holds); aliasList, when not null,
 * receives the joined enabled transports (129 bytes).
 */
DDS_Long DDS_DiscoveryQosPolicy_to_unicast_locators(const DDS_StringSeq *enabledTransports,
                                                    PRESLocatorQosPolicy *locators, char *aliasList,
                                                    const DDS_RtpsWellKnownPorts_t *ports, DDS_Long maxLocators,
                                                    DDS_Long domainId, DDS_Long participantIndex,
                                                    QELNetioConfigurator *configurator, REDAWorker *worker);
DDS_Long DDS_DiscoveryQosPolicy_to_multicast_locators(const DDS_DiscoveryQosPolicy *self,
                                                      PRESLocatorQosPolicy *locators, char *aliasList,
                                                      const DDS_RtpsWellKnownPorts_t *ports, DDS_Long maxLocators,
                                                      DDS_Long domainId, QELNetioConfigurator *configurator,
                                                      REDAWorker *worker);

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_spdp_property(const DDS_DiscoveryQosPolicy *self,
                                                         DISCSimpleParticipantDiscoveryPluginProperty *property);
DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_sedp_property(const DDS_DiscoveryQosPolicy *self,
                                                         DISCSimpleEndpointDiscoveryPluginProperty *property);

/* maxParticipantIndex 0 or less: no limit. */
DDS_Long DDS_DiscoveryQosPolicy_parsePeerDescriptorString(DDS_DiscoveryPeerDescriptor *descriptor, const char *text,
                                                          DDS_Long maxParticipantIndex);
DDS_Long DDS_DiscoveryQosPolicy_parseParticipantPeerDescriptor(DDS_DiscoveryPeerDescriptor *descriptor,
                                                               const char *text, DDS_Long maxParticipantIndex);
DDS_Long DDS_DiscoveryQosPolicy_parseParticipantIndexDescriptor(const char *text,
                                                                DDS_DiscoveryPeerDescriptor *descriptor);
/* text is what follows the '@' of "rtps@". */
DDS_Long DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor(DDS_DiscoveryPeerDescriptor *descriptor, const char *text);
/* Appends ":port" to the locator; null when it does not fit. */
char *DDS_DiscoveryQosPolicy_appendPeerDescriptorPort(DDS_DiscoveryPeerDescriptor *descriptor);
/* "[index@]alias://[address]" into buffer; nothing for a buffer below 6 bytes. */
void DDS_DiscoveryQosPolicy_buildPeerDescriptorString(const char *address, DDS_Long participantIndex, char *buffer,
                                                      DDS_Long bufferSize, const char *alias);
DDS_Long DDS_DiscoveryQosPolicy_count_multicast_addresses(const DDS_StringSeq *peers);
/* False when the list of addresses could not be made whole (memory). */
DDS_Boolean DDS_DiscoveryQosPolicy_copy_multicast_addresses(const DDS_StringSeq *peers, DDS_StringSeq *addresses);

#endif
