#include "dds/qos/NetioLocator.h"

void QELNetioLocator_addEncapsulations(QELNetioLocator *self, DDS_Long count, const DDS_UnsignedShort *ids,
                                       QELBool *overflow)
{
    for (DDS_Long i = 0; i < count; ++i) {
        QELBool present = QEL_FALSE;
        for (DDS_Long j = 0; j < self->encapsulationCount && !present; ++j) {
            present = self->encapsulation[j] == ids[i];
        }
        if (present) {
            continue;
        }
        if (self->encapsulationCount >= QEL_NETIO_LOCATOR_ENCAPSULATION_MAX) {
            if (overflow != nullptr) {
                *overflow = QEL_TRUE;
            }
            continue;
        }
        self->encapsulation[self->encapsulationCount++] = ids[i];
    }
}

QELBool QELNetioConfigurator_populateUnicastLocators(QELNetioConfigurator *self, QELBool *tooMany,
                                                     DDS_Long *count, QELNetioLocator *locators,
                                                     DDS_Long capacity, const char *transports, DDS_Long port,
                                                     const char *enabledTransports, REDAWorker *worker)
{
    if (self == nullptr || self->operations == nullptr || self->operations->populateUnicastLocators == nullptr) {
        return QEL_FALSE;
    }
    return self->operations->populateUnicastLocators(self, tooMany, count, locators, capacity, transports, port,
                                                     enabledTransports, worker);
}

QELBool QELNetioConfigurator_populateLocatorsFromAddressString(
    QELNetioConfigurator *self, QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators, DDS_Long capacity,
    const char *address, DDS_Long port, const char *transports, const char *enabledTransports,
    QELBool checkEntryPortRoutes, QELBool checkDestinationRoutes, QELBool multicastOnly, REDAWorker *worker)
{
    if (self == nullptr || self->operations == nullptr ||
        self->operations->populateLocatorsFromAddressString == nullptr) {
        return QEL_FALSE;
    }
    return self->operations->populateLocatorsFromAddressString(self, tooMany, count, locators, capacity, address,
                                                               port, transports, enabledTransports,
                                                               checkEntryPortRoutes, checkDestinationRoutes,
                                                               multicastOnly, worker);
}

HUVA_Transport_Plugin *QELNetioConfigurator_getTransportPluginFromAlias(QELNetioConfigurator *self,
                                                                       DDS_Octet networkAddress[16],
                                                                       const char *alias, REDAWorker *worker)
{
    if (self == nullptr || self->operations == nullptr || self->operations->getTransportPluginFromAlias == nullptr) {
        return nullptr;
    }
    return self->operations->getTransportPluginFromAlias(self, networkAddress, alias, worker);
}
