#include <stdio.h>
#include <string.h>

#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/ParticipantDiscovery.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantPresentation.h"
#include "dds/qos/Discovery.h"
#include "netio/Configurator.h"
#include "netio/Locator.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static DDS_Boolean DDS_DomainParticipantDiscovery_isMulticastLocatorI(const QELNetioLocator &locator)
{
    static const unsigned char zeros[12] = {0};
    if (memcmp(locator.address, zeros, sizeof(zeros)) == 0 && locator.address[12] >= 224 &&
        locator.address[12] <= 239) {
        return DDS_BOOLEAN_TRUE;
    }
    return locator.address[0] == 255 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_expand_peerI(
    const char *peer, DDS_Long domainId, const DDS_RtpsWellKnownPorts_t *ports, QELNetioConfigurator *configurator,
    const QELNetioAliasList *discoveryTransports, DDS_DomainParticipantDiscoveryPeerSink sink, void *sinkParameter,
    DDS_Long *locatorCount, REDAWorker *worker)
{
    *locatorCount = 0;
    DDS_DiscoveryPeerDescriptor descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    if (peer == nullptr || DDS_DiscoveryQosPolicy_parsePeerDescriptorString(
                               &descriptor, peer, DDS_DomainParticipantPresentation_get_max_participant_index(ports)) !=
                               DDS_DISCOVERY_PEER_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s, "peer descriptor");
        return DDS_RETCODE_ERROR;
    }
    /* Transports addressed by port keep the port in the address text itself. */
    if (descriptor.kind == DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR &&
        DDS_DomainParticipantConfigurator_is_port_address_locator(configurator, descriptor.locator, worker) &&
        DDS_DiscoveryQosPolicy_appendPeerDescriptorPort(&descriptor) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s, "peer descriptor");
        return DDS_RETCODE_ERROR;
    }
    const char *transports = discoveryTransports != nullptr ? discoveryTransports->text : "";
    QELNetioLocator locators[DDS_PARTICIPANT_PEER_LOCATORS_MAX + 1];
    memset(locators, 0, sizeof(locators));
    int32_t count = 0;
    QELBool excess = QEL_FALSE;
    if (!QELNetioConfigurator_populateLocatorsFromLocatorString(
            configurator, &excess, &count, locators, DDS_PARTICIPANT_PEER_LOCATORS_MAX + 1, descriptor.locator, 0,
            discoveryTransports, nullptr, QEL_FALSE, QEL_FALSE, QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_PEER_LOCATORS_FAILURE_sss, peer, transports, "");
        return DDS_RETCODE_ERROR;
    }
    if (count == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_NO_PEER_LOCATORS_sss, peer, transports, "");
        return DDS_RETCODE_OK;
    }
    if (excess || count > DDS_PARTICIPANT_PEER_LOCATORS_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_TOO_MANY_PEER_LOCATORS_dsss,
                DDS_PARTICIPANT_PEER_LOCATORS_MAX, peer, transports, "");
        if (count > DDS_PARTICIPANT_PEER_LOCATORS_MAX) {
            count = DDS_PARTICIPANT_PEER_LOCATORS_MAX;
        }
    }
    const int64_t domainBase = (int64_t)ports->port_base + (int64_t)ports->domain_id_gain * domainId;
    const bool rtps = descriptor.kind == DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR;
    const int64_t multicastPort = rtps ? descriptor.port : domainBase + ports->builtin_multicast_port_offset;
    bool portsEnded = false;
    /*
     * Counted in 64 bits: ports that give the domain no highest index leave a range to the last 32-bit index uncut,
     * and a 32-bit count would wrap there instead of ending.
     */
    for (int64_t index = descriptor.minParticipantIndex; index <= descriptor.maxParticipantIndex; ++index) {
        const int64_t unicastPort =
            rtps ? descriptor.port
                 : domainBase + (int64_t)ports->participant_id_gain * index + ports->builtin_unicast_port_offset;
        /*
         * The last domains' index ranges run past the last port number: a port beyond it would be cut to 16 bits by
         * the transport, sending announcements to some unrelated low port of the peer's host. Such locators are left
         * out; the ports only rise with the index, so once the unicast ones end, only the multicast ones go on.
         */
        QELNetioLocator usable[DDS_PARTICIPANT_PEER_LOCATORS_MAX];
        int32_t usableCount = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int64_t port =
                DDS_DomainParticipantDiscovery_isMulticastLocatorI(locators[i]) ? multicastPort : unicastPort;
            if (port < 0 || port > 65535) {
                if (!portsEnded) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_PEER_PORTS_BEYOND_LAST_sd, peer, (int)index);
                    portsEnded = true;
                }
                continue;
            }
            usable[usableCount] = locators[i];
            usable[usableCount].port = (uint32_t)port;
            ++usableCount;
        }
        if (usableCount == 0) {
            /* Past the last unicast port with no multicast locator: no higher index has a port either. */
            if (portsEnded) {
                break;
            }
            continue;
        }
        if (!sink(sinkParameter, usable, usableCount, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, peer);
            return DDS_RETCODE_ERROR;
        }
    }
    *locatorCount = count;
    return DDS_RETCODE_OK;
}
