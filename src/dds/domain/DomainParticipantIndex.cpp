#include <stdint.h>
#include <string.h>

#include "commend/Commend.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantPresentation.h"
#include "dds/qos/WireProtocol.h"
#include "netio/Configurator.h"
#include "osapi/NtpTime.h"
#include "osapi/Thread.h"
#include "pres/participant/Participant.h"
#include "transport/Transport.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* Where the log sends a reader whose shared-memory transport turned out unusable. */
const char DDS_PARTICIPANT_INDEX_SHMEM_HELP[] = "README.md#unusable-shared-memory-transport";
const int DDS_PARTICIPANT_INDEX_RELEASE_CHECKS = 300;
const uint32_t DDS_PARTICIPANT_INDEX_RELEASE_SLEEP_MS = 125;

/* With neither unicast bit: one port, for the locator of the smallest kind, keeps the index taken. */
DDS_Boolean DDS_ParticipantIndex_reserveSmallestKindI(DDS_DomainParticipantPresentation *self, const char *aliases,
                                                      REDAWorker *worker)
{
    const PRESLocatorQosPolicy &locators = self->metatrafficUnicastLocators;
    DDS_Long smallest = 0;
    for (DDS_Long i = 1; i < locators.count; ++i) {
        if (locators.locator[i].kind < locators.locator[smallest].kind) {
            smallest = i;
        }
    }
    if (!DDS_DomainParticipantPresentation_add_entryport(
            &locators.locator[smallest], worker, &self->builtinUnicastEntryports.entryports[0], self, aliases)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->builtinUnicastEntryports.count = 1;
    return DDS_BOOLEAN_TRUE;
}

/* One index: 0 taken, 1 move on, 11 no unicast locator at all, -1 a locator computation failed. */
int DDS_ParticipantIndex_tryI(DDS_DomainParticipantPresentation *self, DDS_Long index, DDS_Boolean trial,
                              REDAWorker *worker)
{
    const DDS_UnsignedLong mask = self->reservedPortMask;
    char aliases[QEL_NETIO_ALIAS_LIST_LENGTH_MAX + 1] = {0};
    if (DDS_DiscoveryQosPolicy_to_unicast_locators(
            &self->discovery.enabled_transports, &self->metatrafficUnicastLocators, aliases, &self->wellKnownPorts,
            self->maxAnnouncedLocatorListSize, self->domainId, index, self->configurator, worker) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_UNICAST_LOCATORS_FAILURE);
        return -1;
    }
    if (trial && self->metatrafficUnicastLocators.count > 0) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_TRYING_INDEX_dd, self->domainId, index);
        if (mask & DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST) {
            if (!DDS_DomainParticipantPresentation_add_entryport_list(
                    &self->metatrafficUnicastLocators, &self->builtinUnicastEntryports, self, aliases, worker)) {
                return 1;
            }
        } else if (!(mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST)) {
            if (!DDS_ParticipantIndex_reserveSmallestKindI(self, aliases, worker)) {
                return 1;
            }
        }
    }
    if (DDS_TransportUnicastQosPolicy_to_default_locators(
            &self->defaultUnicast, &self->defaultUnicastLocators, self->maxAnnouncedLocatorListSize, self->domainId,
            index, &self->wellKnownPorts, "", self->configurator, DDS_BOOLEAN_FALSE, worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_UNICAST_LOCATORS_FAILURE);
        return -1;
    }
    if ((mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) && self->defaultUnicastLocators.count > 0) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_TRYING_INDEX_dd, self->domainId, index);
        if (!DDS_DomainParticipantPresentation_add_entryport_list(&self->defaultUnicastLocators,
                                                                  &self->userUnicastEntryports, self, "", worker)) {
            DDS_DomainParticipantPresentation_remove_entryport_list(self, &self->builtinUnicastEntryports, worker);
            return 1;
        }
    }
    if (self->metatrafficUnicastLocators.count == 0 && self->defaultUnicastLocators.count == 0) {
        return 11;
    }
    return 0;
}

/*
 * Whether an index's unicast ports stay within its domain's block of ports. One past it would take the next domain's
 * discovery ports (its first is that domain's multicast port), and keep that domain's participants that listen for
 * discovery by multicast from being made, or be kept from being made by them. Without a block per domain (a domain
 * gain not above the participant gain) the ports run up to the last port number and nothing is checked here.
 */
bool DDS_ParticipantIndex_staysInDomainI(const DDS_RtpsWellKnownPorts_t &ports, DDS_Long index)
{
    if (ports.domain_id_gain <= ports.participant_id_gain) {
        return true;
    }
    const DDS_Long offset = ports.builtin_unicast_port_offset > ports.user_unicast_port_offset
                                ? ports.builtin_unicast_port_offset
                                : ports.user_unicast_port_offset;
    return (int64_t)ports.participant_id_gain * index + offset < (int64_t)ports.domain_id_gain;
}

} // namespace

DDS_ReturnCode_t
DDS_DomainParticipantPresentation_reserve_participant_index_entryports(DDS_DomainParticipantPresentation *self,
                                                                       DDS_Long *participantIndex, REDAWorker *worker)
{
    const DDS_RtpsWellKnownPorts_t &ports = self->wellKnownPorts;
    if (ports.participant_id_gain < 1 || ports.domain_id_gain < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
                "wire_protocol.rtps_well_known_ports must have gains > 0");
        return DDS_RETCODE_ERROR;
    }
    /* A given index is tried alone, as given: one whose ports leave its domain's is refused before any is opened. */
    if (*participantIndex >= 0 && !DDS_ParticipantIndex_staysInDomainI(ports, *participantIndex)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
                "wire_protocol.participant_id: its ports run into the next domain's");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DiscoveryQosPolicy_to_multicast_locators(&self->discovery, &self->metatrafficMulticastLocators, nullptr,
                                                     &ports, 1, self->domainId, self->configurator, worker) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_MULTICAST_LOCATORS_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantPresentation_set_user_multicast_port(self, &self->defaultMulticastLocators,
                                                              &self->metatrafficMulticastLocators);
    const DDS_UnsignedLong mask = self->reservedPortMask;
    if ((mask & DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST) && self->metatrafficMulticastLocators.count > 0 &&
        !DDS_DomainParticipantPresentation_add_entryport(&self->metatrafficMulticastLocators.locator[0], worker,
                                                         &self->builtinMulticastEntryport, self, nullptr)) {
        return DDS_RETCODE_ERROR;
    }
    if ((mask & DDS_RTPS_RESERVED_PORT_USER_MULTICAST) && self->defaultMulticastLocators.count > 0 &&
        !DDS_DomainParticipantPresentation_add_entryport(&self->defaultMulticastLocators.locator[0], worker,
                                                         &self->userMulticastEntryport, self, nullptr)) {
        DDS_DomainParticipantPresentation_remove_entryport(self, &self->builtinMulticastEntryport, worker);
        return DDS_RETCODE_ERROR;
    }
    const DDS_Boolean given = *participantIndex >= 0;
    DDS_Long first = *participantIndex;
    DDS_Long last = *participantIndex;
    if (!given) {
        first = 0;
        last = DDS_DomainParticipantPresentation_get_max_participant_index(&ports);
        if (last < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "reserve participant index");
            return DDS_RETCODE_ERROR;
        }
    }
    const DDS_Boolean trial =
        !given || (mask & (DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST | DDS_RTPS_RESERVED_PORT_USER_UNICAST)) != 0;
    DDS_Long chosen = -1;
    for (DDS_Long index = first; index <= last && chosen < 0; ++index) {
        int outcome = DDS_ParticipantIndex_tryI(self, index, trial, worker);
        if (outcome < 0) {
            return DDS_RETCODE_ERROR;
        }
        if (outcome == 11) {
            return DDS_RETCODE_NO_DATA;
        }
        if (outcome == 0) {
            chosen = index;
        }
    }
    if (chosen < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "reserve participant index");
        return DDS_RETCODE_ERROR;
    }
    if (chosen != *participantIndex) {
        *participantIndex = chosen;
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_USING_INDEX_dd, self->domainId, chosen);
    }
    self->entryportsReserved = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_wait_for_released_entryports(DDS_DomainParticipantPresentation *self,
                                                                                const REDAWeakReference *entryport,
                                                                                REDAWorker *worker)
{
    COMMENDFacade *facade = PRESParticipant_getFacade(self->presentationParticipant);
    QELBool active = QEL_TRUE;
    const QELNtpTime pause = {0, DDS_PARTICIPANT_INDEX_RELEASE_SLEEP_MS * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
    for (int check = 0; active; ++check) {
        if (check >= DDS_PARTICIPANT_INDEX_RELEASE_CHECKS) {
            return DDS_RETCODE_TIMEOUT;
        }
        if (facade == nullptr || facade->checkEntryports == nullptr ||
            !facade->checkEntryports(facade, &active, entryport, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "check active entry ports");
            return active ? DDS_RETCODE_TIMEOUT : DDS_RETCODE_OK;
        }
        if (active) {
            QELOsapiThread_sleep(&pause);
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_reserve_participant_index_entryports(DDS_DomainParticipant *self,
                                                                            REDAWorker *worker)
{
    DDS_DomainParticipantPresentation *presentation = &self->presentation;
    DDS_ReturnCode_t result = DDS_DomainParticipantPresentation_reserve_participant_index_entryports(
        presentation, &self->participantIndex, worker);
    if (result != DDS_RETCODE_ERROR) {
        return result;
    }
    HUVA_Transport_Plugin *shmem = nullptr;
    if (presentation->configurator == nullptr ||
        QELNetioConfiguratorUtil_isShmemPluginValid(presentation->configurator, &shmem, worker) || shmem == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantPresentation_release_entryports(presentation, worker);
    if (DDS_DomainParticipantPresentation_wait_for_released_entryports(presentation, nullptr, worker) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_REMOVE_FAILURE_s, "entryports");
        return DDS_RETCODE_ERROR;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_UNUSABLE_SHMEM_s, DDS_PARTICIPANT_INDEX_SHMEM_HELP);
    DDS_DomainParticipantConfigurator_remove_transport_plugin(&self->configurator, shmem, worker);
    return DDS_DomainParticipantPresentation_reserve_participant_index_entryports(presentation, &self->participantIndex,
                                                                                  worker);
}

DDS_Long DDS_DomainParticipant_get_participant_indexI(DDS_DomainParticipant *self)
{
    if (self->participantIndex >= 0) {
        return self->participantIndex;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    if (worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "worker");
        return self->participantIndex;
    }
    DDS_ReturnCode_t result = DDS_DomainParticipant_reserve_participant_index_entryports(self, worker);
    if (result == DDS_RETCODE_OK) {
        return self->participantIndex;
    }
    if (result == DDS_RETCODE_NO_DATA) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_NO_VALID_LOCATORS);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_AUTOMATIC_INDEX_FAILED_s,
                "\n  [NOTE: If the participant is running on a machine where the network interfaces can change, you "
                "should manually set wire protocol's participant id]");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_AUTOMATIC_INDEX_FAILED_s,
                "\n  [NOTE: On Windows, verify at least one network interface is enabled.]");
    }
    DDS_DomainParticipantPresentation_release_builtin_entryports(&self->presentation, worker);
    DDS_DomainParticipantPresentation_release_user_entryports(&self->presentation, worker);
    return self->participantIndex;
}

const DDS_RtpsWellKnownPorts_t *DDS_DomainParticipant_get_rtps_well_known_portsI(DDS_DomainParticipant *self)
{
    return &self->presentation.wellKnownPorts;
}

DDS_Long DDS_DomainParticipant_get_max_announced_locator_list_sizeI(DDS_DomainParticipant *self)
{
    return DDS_DomainParticipantPresentation_get_max_announced_locator_list_size(&self->presentation);
}

DDS_DiscoveryQosPolicy *DDS_DomainParticipant_get_discovery_qosI(DDS_DomainParticipant *self)
{
    return &self->presentation.discovery;
}
