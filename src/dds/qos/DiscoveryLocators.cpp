/* The metatraffic locators a participant receives discovery traffic on. */
#include <string.h>

#include "dds/qos/Discovery.h"
#include "dds/qos/ParticipantPolicyLog.h"
#include "dds/qos/TransportAddress.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

/* The caller's maximum, never beyond what the list holds. */
DDS_Long capacityOf(DDS_Long maxLocators)
{
    if (maxLocators < 0) {
        return 0;
    }
    return maxLocators > PRES_LOCATOR_LIST_MAX ? PRES_LOCATOR_LIST_MAX : maxLocators;
}

DDS_Long joinAliases(char aliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE], const DDS_StringSeq *transports)
{
    const DDS_ReturnCode_t result = DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliasList, transports);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_ENABLED_TRANSPORTS_FAILURE);
    }
    return result;
}

void giveAliases(char *out, const char aliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE])
{
    if (out != nullptr) {
        memcpy(out, aliasList, DDS_TRANSPORT_ALIAS_LIST_SIZE);
    }
}

} // namespace

DDS_Long DDS_DiscoveryQosPolicy_to_unicast_locators(const DDS_StringSeq *enabledTransports,
                                                    PRESLocatorQosPolicy *locators, char *aliasList,
                                                    const DDS_RtpsWellKnownPorts_t *ports, DDS_Long maxLocators,
                                                    DDS_Long domainId, DDS_Long participantIndex,
                                                    QELNetioConfigurator *configurator, REDAWorker *worker)
{
    if (participantIndex < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_PRECONDITION_NOT_MET);
        return 1;
    }
    locators->count = 0;
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = {0};
    const DDS_Long joined = joinAliases(aliases, enabledTransports);
    if (joined != DDS_RETCODE_OK) {
        return joined;
    }
    const DDS_Long port = DDS_RtpsWellKnownPorts_portI(
        ports, domainId, (int64_t)ports->participant_id_gain * participantIndex, ports->builtin_unicast_port_offset);
    const DDS_Long capacity = capacityOf(maxLocators);
    QELBool tooMany = QEL_FALSE;
    if (port < 0 ||
        !DDS_TransportAddress_populateUnicastLocators(configurator, &tooMany, &locators->count, locators->locator,
                                                      capacity, aliases, port, "", worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNICAST_LOCATORS_FAILURE_ss, aliases, "");
        return 1;
    }
    if (tooMany) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_TOO_MANY_UNICAST_LOCATORS_dss, (int)capacity, aliases, "");
    }
    if (locators->count == 0 && aliases[0] != '\0') {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_NO_UNICAST_LOCATORS_ss, aliases, "");
    }
    giveAliases(aliasList, aliases);
    return 0;
}

DDS_Long DDS_DiscoveryQosPolicy_to_multicast_locators(const DDS_DiscoveryQosPolicy *self,
                                                      PRESLocatorQosPolicy *locators, char *aliasList,
                                                      const DDS_RtpsWellKnownPorts_t *ports, DDS_Long maxLocators,
                                                      DDS_Long domainId, QELNetioConfigurator *configurator,
                                                      REDAWorker *worker)
{
    locators->count = 0;
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = {0};
    const DDS_Long joined = joinAliases(aliases, &self->enabled_transports);
    if (joined != DDS_RETCODE_OK) {
        return joined;
    }
    const DDS_Long port = DDS_RtpsWellKnownPorts_portI(ports, domainId, 0, ports->builtin_multicast_port_offset);
    const DDS_Long capacity = capacityOf(maxLocators);
    DDS_StringSeq *addresses = const_cast<DDS_StringSeq *>(&self->multicast_receive_addresses);
    const DDS_Long length = DDS_StringSeq_get_length(addresses);
    for (DDS_Long i = 0; i < length; i++) {
        const char *address = DDS_StringSeq_get(addresses, i);
        const DDS_Long before = locators->count;
        QELBool tooMany = QEL_FALSE;
        if (port < 0 || !DDS_TransportAddress_populateLocatorsFromLocatorString(
                            configurator, &tooMany, &locators->count, locators->locator, capacity, address, port,
                            aliases, "", QEL_TRUE, QEL_FALSE, QEL_TRUE, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_MULTICAST_LOCATORS_FAILURE_sss, address != nullptr ? address : "",
                    aliases, "");
            return 1;
        }
        if (tooMany) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_TOO_MANY_MULTICAST_LOCATORS_dsss, (int)capacity, address, aliases,
                    "");
            break;
        }
        if (locators->count == before) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_NO_MULTICAST_LOCATORS_sss, address, aliases, "");
        }
    }
    giveAliases(aliasList, aliases);
    return 0;
}
