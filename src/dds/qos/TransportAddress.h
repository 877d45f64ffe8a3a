#ifndef QEL_DDS_QOS_TRANSPORTADDRESS_H
#define QEL_DDS_QOS_TRANSPORTADDRESS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/NetioLocator.h"
#include "osapi/Types.h"

/*
 * The configurator's locator population called with this layer's alias
 * lists: comma-separated texts, null or empty admitting every transport. A
 * text longer than a core alias list fails.
 */

/* The separator between a transport alias and an address. */
#define QEL_NETIO_LOCATOR_SEPARATOR "://"

QELBool DDS_TransportAddress_populateUnicastLocators(QELNetioConfigurator *configurator, QELBool *tooMany,
                                                     DDS_Long *count, QELNetioLocator *locators, DDS_Long capacity,
                                                     const char *transports, DDS_Long port,
                                                     const char *enabledTransports, REDAWorker *worker);
QELBool DDS_TransportAddress_populateLocatorsFromAddressString(
    QELNetioConfigurator *configurator, QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators,
    DDS_Long capacity, const char *address, DDS_Long port, const char *transports, const char *enabledTransports,
    QELBool checkEntryPortRoutes, QELBool checkDestinationRoutes, QELBool multicastOnly, REDAWorker *worker);
/* One locator string; its own alias, when it has one, takes the place of the transports list. */
QELBool DDS_TransportAddress_populateLocatorsFromLocatorString(
    QELNetioConfigurator *configurator, QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators,
    DDS_Long capacity, const char *locatorString, DDS_Long port, const char *transports,
    const char *enabledTransports, QELBool checkEntryPortRoutes, QELBool checkDestinationRoutes,
    QELBool multicastOnly, REDAWorker *worker);

#endif
