#include <string.h>

#include "dds/qos/PolicyLog.h"
#include "dds/qos/RtpsWellKnownPorts.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportAddress.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/* Port rules: a receive_port of 0 is derived from the participant's well-known ports. */
static DDS_Long DDS_TransportPorts_unicastI(const DDS_RtpsWellKnownPorts_t *ports, DDS_Long domainId,
                                            DDS_Long participantIndex, DDS_Boolean builtin)
{
    return DDS_RtpsWellKnownPorts_portI(ports, domainId, (int64_t)ports->participant_id_gain * participantIndex,
                                        builtin ? ports->builtin_unicast_port_offset : ports->user_unicast_port_offset);
}

static DDS_Long DDS_TransportPorts_multicastI(const DDS_RtpsWellKnownPorts_t *ports, DDS_Long domainId)
{
    return DDS_RtpsWellKnownPorts_portI(ports, domainId, 0, ports->user_multicast_port_offset);
}

/* The list never holds more than its array, whatever capacity the caller names. */
static DDS_Long DDS_TransportLocators_capacityI(DDS_Long capacity)
{
    if (capacity < 0) {
        return 0;
    }
    return capacity > PRES_LOCATOR_LIST_MAX ? PRES_LOCATOR_LIST_MAX : capacity;
}

/*
 * Adds the unicast locators of aliases at port (enabled transports only).
 * A failure is logged under methodName and refused; a list that ran out of
 * room is logged as a warning and *tooMany set.
 */
static DDS_ReturnCode_t DDS_TransportLocators_addUnicastI(const char *methodName, QELNetioConfigurator *configurator,
                                                          PRESLocatorQosPolicy *locators, DDS_Long room,
                                                          const char *aliases, DDS_Long port,
                                                          const char *enabledTransports, REDAWorker *worker,
                                                          QELBool *tooMany)
{
    *tooMany = QEL_FALSE;
    if (!DDS_TransportAddress_populateUnicastLocators(configurator, tooMany, &locators->count, locators->locator, room,
                                                      aliases, port, enabledTransports, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_UNICAST_LOCATORS_FAILURE_ss, aliases, enabledTransports);
        return DDS_RETCODE_ERROR;
    }
    if (*tooMany) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, methodName, DDS_LOG_TOO_MANY_UNICAST_LOCATORS_dss, (int)room, aliases,
                      enabledTransports);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_locators_without_default(
    const char *enabledTransports, QELNetioConfigurator *configurator, PRESLocatorQosPolicy *locators,
    const DDS_TransportUnicastQosPolicy *self, DDS_Long capacity, DDS_Long domainId, DDS_Long participantIndex,
    const DDS_RtpsWellKnownPorts_t *ports, REDAWorker *worker)
{
    DDS_TransportUnicastSettingsSeq *settings = (DDS_TransportUnicastSettingsSeq *)&self->value;
    DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(settings);
    DDS_Long room = DDS_TransportLocators_capacityI(capacity);
    locators->count = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportUnicastSettings_t *setting = DDS_TransportUnicastSettingsSeq_get_reference(settings, i);
        char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE];
        DDS_ReturnCode_t joined =
            DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, &setting->transports);
        if (joined != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "determine enabled transport plugins");
            return joined;
        }
        DDS_Long port = setting->receive_port != 0
                            ? setting->receive_port
                            : DDS_TransportPorts_unicastI(ports, domainId, participantIndex, DDS_BOOLEAN_FALSE);
        DDS_Long before = locators->count;
        QELBool tooMany = QEL_FALSE;
        if (DDS_TransportLocators_addUnicastI(__func__, configurator, locators, room, aliases, port, enabledTransports,
                                              worker, &tooMany) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
        if (tooMany) {
            return DDS_RETCODE_OK;
        }
        if (locators->count == before && DDS_StringSeq_get_length((DDS_StringSeq *)&setting->transports) > 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_NO_UNICAST_LOCATORS_ss, aliases, enabledTransports);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_default_locators(
    const DDS_TransportUnicastQosPolicy *self, PRESLocatorQosPolicy *locators, DDS_Long capacity, DDS_Long domainId,
    DDS_Long participantIndex, const DDS_RtpsWellKnownPorts_t *ports, const char *enabledTransports,
    QELNetioConfigurator *configurator, DDS_Boolean builtin, REDAWorker *worker)
{
    if (participantIndex < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_PRECONDITION_NOT_MET);
        return DDS_RETCODE_ERROR;
    }
    locators->count = 0;
    if (DDS_TransportUnicastSettingsSeq_get_length((DDS_TransportUnicastSettingsSeq *)&self->value) > 0) {
        return DDS_TransportUnicastQosPolicy_to_locators_without_default(
            enabledTransports, configurator, locators, self, capacity, domainId, participantIndex, ports, worker);
    }
    DDS_Long room = DDS_TransportLocators_capacityI(capacity);
    DDS_Long port = DDS_TransportPorts_unicastI(ports, domainId, participantIndex, builtin);
    QELBool tooMany = QEL_FALSE;
    return DDS_TransportLocators_addUnicastI(__func__, configurator, locators, room, "", port, enabledTransports,
                                             worker, &tooMany);
}

DDS_ReturnCode_t DDS_TransportMulticastSettingsSeq_to_locatorsI(
    const DDS_TransportMulticastSettingsSeq *settings, PRESLocatorQosPolicy *locators, DDS_Long capacity,
    DDS_Long domainId, const DDS_RtpsWellKnownPorts_t *ports, const char *enabledTransports,
    QELNetioConfigurator *configurator, DDS_Boolean multicastOnly, REDAWorker *worker, const char *methodName)
{
    DDS_TransportMulticastSettingsSeq *list = (DDS_TransportMulticastSettingsSeq *)settings;
    DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(list);
    DDS_Long room = DDS_TransportLocators_capacityI(capacity);
    locators->count = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportMulticastSettings_t *setting = DDS_TransportMulticastSettingsSeq_get_reference(list, i);
        char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE];
        DDS_ReturnCode_t joined =
            DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, &setting->transports);
        if (joined != DDS_RETCODE_OK) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, QEL_LOG_ANY_FAILURE_s,
                          "determine enabled transport plugins");
            return joined;
        }
        const char *address = setting->receive_address != nullptr ? setting->receive_address : "";
        DDS_Long port =
            setting->receive_port != 0 ? setting->receive_port : DDS_TransportPorts_multicastI(ports, domainId);
        DDS_Long before = locators->count;
        QELBool tooMany = QEL_FALSE;
        if (!DDS_TransportAddress_populateLocatorsFromAddressString(
                configurator, &tooMany, &locators->count, locators->locator, room, address, port, aliases,
                enabledTransports, QEL_TRUE, QEL_FALSE, multicastOnly ? QEL_TRUE : QEL_FALSE, worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_MULTICAST_LOCATORS_FAILURE_sss, address, aliases,
                          enabledTransports);
            return DDS_RETCODE_ERROR;
        }
        if (tooMany) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, methodName, DDS_LOG_TOO_MANY_MULTICAST_LOCATORS_dsss, (int)room,
                          address, aliases, enabledTransports);
            return DDS_RETCODE_OK;
        }
        if (locators->count == before && DDS_StringSeq_get_length((DDS_StringSeq *)&setting->transports) > 0) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_NO_MULTICAST_LOCATORS_sss, address, aliases,
                          enabledTransports);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TransportMulticastQosPolicy_to_locators(const DDS_TransportMulticastQosPolicy *self,
                                                             PRESLocatorQosPolicy *locators, DDS_Long capacity,
                                                             DDS_Long domainId, const DDS_RtpsWellKnownPorts_t *ports,
                                                             const char *enabledTransports,
                                                             QELNetioConfigurator *configurator, REDAWorker *worker)
{
    if (self->kind == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS) {
        locators->count = -1;
        return DDS_RETCODE_OK;
    }
    return DDS_TransportMulticastSettingsSeq_to_locatorsI(&self->value, locators, capacity, domainId, ports,
                                                          enabledTransports, configurator, DDS_BOOLEAN_TRUE, worker,
                                                          "DDS_TransportMulticastQosPolicy_to_locators");
}
