#ifndef QEL_DDS_DOMAIN_PARTICIPANTDISCOVERY_H
#define QEL_DDS_DOMAIN_PARTICIPANTDISCOVERY_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/RtpsWellKnownPorts.h"

struct QELNetioAliasList;
struct QELNetioConfigurator;
struct QELNetioLocator;
struct REDAWorker;

#define DDS_PARTICIPANT_PEER_LOCATORS_MAX 51

/* Told the destinations of one participant index of a peer; false stops the expansion. */
typedef DDS_Boolean (*DDS_DomainParticipantDiscoveryPeerSink)(void *parameter, const QELNetioLocator *locators,
                                                              DDS_Long count, REDAWorker *worker);

/*
 * An initial peer as participant-announcement destinations: its locators
 * (at most 51) for each participant index it names, multicast groups (IPv4
 * 224 to 239, IPv6 ff) at the domain's metatraffic multicast port, the
 * others at the index's metatraffic unicast port, an "rtps@" peer at its own
 * port. 0 with *locatorCount the locators of one index (0 when the peer
 * names none, which is only warned), or 1 when the peer does not parse or
 * the sink refuses.
 */
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_expand_peerI(
    const char *peer, DDS_Long domainId, const DDS_RtpsWellKnownPorts_t *ports, QELNetioConfigurator *configurator,
    const QELNetioAliasList *discoveryTransports, DDS_DomainParticipantDiscoveryPeerSink sink, void *sinkParameter,
    DDS_Long *locatorCount, REDAWorker *worker);

#endif
