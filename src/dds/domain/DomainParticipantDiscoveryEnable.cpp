#include <string.h>

#include "dds/domain/ParticipantDiscovery.h"
#include "dds/domain/ParticipantDiscoveryPart.h"
#include "dds/domain/ParticipantLogI.h"
#include "netio/Locator.h"
#include "pres/participant/Participant.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* The joined peers are only logged; a longer list is cut where it reaches this length. */
#define DDS_DOMAIN_PARTICIPANT_JOINED_PEERS_MAX 4096

namespace {

/* The sequence operations take no const record; reading never changes it. */
DDS_Long DDS_DomainParticipantDiscovery_peerCountI(const DDS_StringSeq *peers)
{
    return peers != nullptr ? DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(peers)) : 0;
}

const char *DDS_DomainParticipantDiscovery_peerI(const DDS_StringSeq *peers, DDS_Long i)
{
    return DDS_StringSeq_get(const_cast<DDS_StringSeq *>(peers), i);
}

struct DDS_DomainParticipantDiscoveryPeerTarget {
    DDS_DomainParticipantDiscovery *discovery;
    PRESParticipant *participant;
};

DDS_Boolean DDS_DomainParticipantDiscovery_assertPeerDestinationsI(void *parameter, const QELNetioLocator *locators,
                                                                   DDS_Long count, REDAWorker *worker)
{
    const DDS_DomainParticipantDiscoveryPeerTarget *target =
        static_cast<const DDS_DomainParticipantDiscoveryPeerTarget *>(parameter);
    /* A peer named explicitly is wanted again even if it was ignored before. */
    for (DDS_Long i = 0; i < count; ++i) {
        if (!PRESParticipant_unignoreLocator(target->participant, &locators[i], worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_IGNORE_FAILURE_s, "participant");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_ParticipantDiscovery_g_pluginOperations.spdpAssertDestinations(target->discovery->spdpPlugin, locators,
                                                                              count, worker)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_DomainParticipantDiscovery_joinPeersI(char *joined, size_t size, const DDS_StringSeq *peers)
{
    joined[0] = '\0';
    size_t used = 0;
    const DDS_Long count = DDS_DomainParticipantDiscovery_peerCountI(peers);
    for (DDS_Long i = 0; i < count && used + 1 < size; ++i) {
        const char *peer = DDS_DomainParticipantDiscovery_peerI(peers, i);
        const char *parts[2] = {i > 0 ? "," : "", peer != nullptr ? peer : ""};
        for (const char *part : parts) {
            const size_t length = strlen(part);
            const size_t room = size - 1 - used;
            const size_t taken = length < room ? length : room;
            memcpy(joined + used, part, taken);
            used += taken;
        }
        joined[used] = '\0';
    }
}

/* The transports participant discovery announces over, as the participant plug-in keeps them. */
void DDS_DomainParticipantDiscovery_aliasesI(QELNetioAliasList *aliases, const DDS_DomainParticipantDiscovery *self)
{
    static_assert(sizeof(aliases->text) == sizeof(self->spdpProperty.selfAnnouncer.aliasList),
                  "an alias list has one length everywhere");
    memcpy(aliases->text, self->spdpProperty.selfAnnouncer.aliasList, sizeof(aliases->text));
    aliases->text[sizeof(aliases->text) - 1] = '\0';
}

} // namespace

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_add_peer(DDS_DomainParticipantDiscovery *self, DDS_Long *locatorCount,
                                                         const char *peer, const DDS_RtpsWellKnownPorts_t *ports,
                                                         PRESParticipant *presentationParticipant,
                                                         QELNetioConfigurator *configurator, REDAWorker *worker)
{
    QELNetioAliasList aliases;
    DDS_DomainParticipantDiscovery_aliasesI(&aliases, self);
    DDS_DomainParticipantDiscoveryPeerTarget target = {self, presentationParticipant};
    DDS_Long count = 0;
    const DDS_ReturnCode_t result = DDS_DomainParticipantDiscovery_expand_peerI(
        peer, self->domainId, ports, configurator, &aliases, DDS_DomainParticipantDiscovery_assertPeerDestinationsI,
        &target, &count, worker);
    if (result != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    if (locatorCount != nullptr) {
        *locatorCount += count;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_enableI(DDS_DomainParticipantDiscovery *self, DDS_Boolean broadcast,
                                                        const DDS_StringSeq *initialPeers,
                                                        const DDS_RtpsWellKnownPorts_t *ports,
                                                        PRESParticipant *presentationParticipant,
                                                        QELNetioConfigurator *configurator, REDAWorker *worker)
{
    if (self == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (self->spdpEnabled || self->paClientEnabled) {
        char joined[DDS_DOMAIN_PARTICIPANT_JOINED_PEERS_MAX + 1];
        DDS_DomainParticipantDiscovery_joinPeersI(joined, sizeof(joined), initialPeers);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_VALUE_OF_ss, "initial_peers", joined);
        DDS_Long locators = 0;
        const DDS_Long peerCount = DDS_DomainParticipantDiscovery_peerCountI(initialPeers);
        for (DDS_Long i = 0; i < peerCount; ++i) {
            if (DDS_DomainParticipantDiscovery_add_peer(
                    self, &locators, DDS_DomainParticipantDiscovery_peerI(initialPeers, i), ports,
                    presentationParticipant, configurator, worker) != DDS_RETCODE_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_PEER_LOCATORS_FAILURE);
            }
        }
        if (locators == 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_NO_PEER_LOCATORS_sss, joined,
                    self->spdpProperty.selfAnnouncer.aliasList, "");
        }
        if (broadcast) {
            QELNetioLocator locator;
            memset(&locator, 0, sizeof(locator));
            locator.kind = 1;
            const unsigned char group[4] = {239, 255, 0, 1};
            memcpy(&locator.address[12], group, sizeof(group));
            locator.port = 7400;
            if (!DDS_ParticipantDiscovery_g_pluginOperations.spdpAssertDomainBroadcastDestination(self->spdpPlugin,
                                                                                                  &locator, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error asserting domain broadcast locator");
            }
        }
        if (!DDS_ParticipantDiscovery_g_pluginOperations.spdpEnable(self->spdpPlugin, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "simple participant discovery plugin");
            return DDS_RETCODE_ERROR;
        }
    }
    if (self->sedpEnabled || self->paClientEnabled) {
        if (!DDS_ParticipantDiscovery_g_pluginOperations.sedpEnable(self->sedpPlugin, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "simple endpoint discovery plugin");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}
