#ifndef QEL_TESTS_SUPPORT_PARTICIPANTDISPOSAL_H
#define QEL_TESTS_SUPPORT_PARTICIPANTDISPOSAL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "cdr/Guid.h"

/*
 * One RTPS message from a participant of GUID prefix sender: a DATA of the discovery writer writerId to its reader
 * readerId, sequence number {sequenceHigh, sequenceLow}, that disposes and unregisters the entity of GUID disposed
 * (status info 3, the serialized key its GUID under keyParameter), as Cyclone words the disposal of its own
 * participant and endpoints.
 */
inline std::vector<uint8_t> DiscoveryDisposal_datagram(const MIGRtpsGuidPrefix &sender, uint32_t writerId,
                                                       uint32_t readerId, uint16_t keyParameter,
                                                       const MIGRtpsGuid &disposed, uint32_t sequenceHigh,
                                                       uint32_t sequenceLow)
{
    std::vector<uint8_t> m;
    const auto big32 = [&m](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            m.push_back((uint8_t)(v >> shift));
    };
    const auto little16 = [&m](uint16_t v) {
        m.push_back((uint8_t)v);
        m.push_back((uint8_t)(v >> 8));
    };
    const auto little32 = [&](uint32_t v) {
        little16((uint16_t)v);
        little16((uint16_t)(v >> 16));
    };
    /* Header: protocol 2.3, Cyclone's vendor id (the words of its disposals), the sender's prefix. */
    for (char c : std::string("RTPS"))
        m.push_back((uint8_t)c);
    m.insert(m.end(), {2, 3, 0x01, 0x10});
    big32(sender.hostId);
    big32(sender.appId);
    big32(sender.instanceId);
    /* DATA, little endian, inline QoS, serialized key. */
    m.insert(m.end(), {0x15, 0x0b});
    little16(20 + 12 + 28);
    little16(0);  /* extra flags */
    little16(16); /* octets to the inline QoS */
    big32(readerId);
    big32(writerId);
    little32(sequenceHigh);
    little32(sequenceLow);
    little16(0x0071); /* status info: disposed and unregistered */
    little16(4);
    m.insert(m.end(), {0, 0, 0, 3});
    little16(0x0001); /* sentinel */
    little16(0);
    m.insert(m.end(), {0, 3, 0, 0}); /* the key as a little-endian parameter list */
    little16(keyParameter);
    little16(16);
    big32(disposed.prefix.hostId);
    big32(disposed.prefix.appId);
    big32(disposed.prefix.instanceId);
    big32(disposed.objectId);
    little16(0x0001);
    little16(0);
    return m;
}

/* The disposal of the participant of GUID disposed: participant announcer to participant detector, its GUID. */
inline std::vector<uint8_t> ParticipantDisposal_datagram(const MIGRtpsGuidPrefix &sender, const MIGRtpsGuid &disposed,
                                                         uint32_t sequenceHigh, uint32_t sequenceLow)
{
    return DiscoveryDisposal_datagram(sender, 0x000100c2u, 0x000100c7u, 0x0050, disposed, sequenceHigh, sequenceLow);
}

/* The disposal of a writer (publication announcer to detector) or a reader (subscription's), its endpoint GUID. */
inline std::vector<uint8_t> EndpointDisposal_datagram(const MIGRtpsGuidPrefix &sender, bool writer,
                                                      const MIGRtpsGuid &disposed, uint32_t sequenceLow)
{
    return DiscoveryDisposal_datagram(sender, writer ? 0x000003c2u : 0x000004c2u, writer ? 0x000003c7u : 0x000004c7u,
                                      0x005a, disposed, 0, sequenceLow);
}

#endif
