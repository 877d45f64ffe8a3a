#include <string.h>

#include "dds/qos/PolicyLog.h"
#include "dds/qos/TransportEncapsulation.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/* Whether the entry's encapsulations apply to this locator. */
static QELBool DDS_TransportEncapsulation_matchesI(const PRESTransportEncapsulationProperty *entry,
                                                   const QELNetioLocator *locator)
{
    if (entry->allTransports) {
        return QEL_TRUE;
    }
    const HUVA_Transport_Property_t *property = entry->plugin != nullptr ? entry->plugin->property : nullptr;
    return property != nullptr && locator->kind == property->classid &&
           DDS_TransportEncapsulationQosPolicy_is_locator_in_networkI(entry->networkAddress,
                                                                     property->address_bit_count, locator);
}

/* Adds the entry's ids to every matching locator of the list; true when one matched. */
static QELBool DDS_TransportEncapsulation_attachI(const PRESTransportEncapsulationProperty *entry,
                                                  PRESLocatorQosPolicy *locators)
{
    QELBool matched = QEL_FALSE;
    DDS_Long count = locators->count < 0 ? 0 : locators->count;
    if (count > PRES_LOCATOR_LIST_MAX) {
        count = PRES_LOCATOR_LIST_MAX;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        QELNetioLocator *locator = &locators->locator[i];
        if (!DDS_TransportEncapsulation_matchesI(entry, locator)) {
            continue;
        }
        matched = QEL_TRUE;
        QELBool overflow = QEL_FALSE;
        QELNetioLocator_addEncapsulations(locator, entry->encapsulationCount, entry->encapsulation, &overflow);
        if (overflow) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_ENCAPSULATION_CAPACITY_d, QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX);
        }
    }
    return matched;
}

DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
    const DDS_TransportEncapsulationQosPolicy *self, PRESLocatorQosPolicy *unicastLocatorInOut, DDS_Long capacity,
    PRESLocatorQosPolicy *multicastLocatorInOut, DDS_Long, DDS_Long domainId, DDS_Long participantIndex,
    const DDS_RtpsWellKnownPorts_t *ports, const char *enabledTransports, QELNetioConfigurator *configuratorIn,
    REDAWorker *worker)
{
    if (self == nullptr || unicastLocatorInOut == nullptr || multicastLocatorInOut == nullptr ||
        configuratorIn == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr                    ? "self"
                : unicastLocatorInOut == nullptr   ? "unicastLocatorInOut"
                : multicastLocatorInOut == nullptr ? "multicastLocatorInOut"
                : configuratorIn == nullptr        ? "configuratorIn"
                                                   : "worker");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    PRESTransportEncapsulationQosPolicy entries = PRES_TRANSPORT_ENCAPSULATION_QOS_POLICY_INITIALIZER;
    DDS_ReturnCode_t result = DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
        self, &entries, DDS_BOOLEAN_FALSE, configuratorIn, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "convert to presentation qos policy");
        DDS_TransportEncapsulationQosPolicy_finalize_presentation_qosI(&entries);
        return result;
    }
    if (unicastLocatorInOut->count == 0) {
        /* A reader without its own unicast locators receives on the default ones of every admitted transport. */
        DDS_TransportUnicastQosPolicy noSettings = DDS_TRANSPORT_UNICAST_QOS_POLICY_DEFAULT;
        result = DDS_TransportUnicastQosPolicy_to_default_locators(&noSettings, unicastLocatorInOut, capacity,
                                                                   domainId, participantIndex, ports,
                                                                   enabledTransports, configuratorIn,
                                                                   DDS_BOOLEAN_FALSE, worker);
    }
    if (result == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < entries.length; ++i) {
            QELBool matched = DDS_TransportEncapsulation_attachI(&entries.elements[i], unicastLocatorInOut);
            matched = DDS_TransportEncapsulation_attachI(&entries.elements[i], multicastLocatorInOut) || matched;
            if (!matched) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s,
                        "did not find locators for specified transport-encapsulation pair");
            }
        }
    }
    DDS_TransportEncapsulationQosPolicy_finalize_presentation_qosI(&entries);
    return result;
}
