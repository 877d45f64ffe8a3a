#ifndef QEL_DDS_QOS_NETIOLOCATOR_H
#define QEL_DDS_QOS_NETIOLOCATOR_H

#include "dds/infrastructure/Types.h"
#include "osapi/Types.h"

/*
 * The core locators the transport policies derive, and the small view of the
 * installed transports those derivations need. The transports themselves
 * live outside this program's libraries: whoever owns them fills a
 * QELNetioConfigurator with its operations.
 */

#define QEL_NETIO_LOCATOR_ENCAPSULATION_MAX 8

struct QELNetioLocator {
    DDS_Long kind; /* transport class id */
    DDS_Octet address[16]; /* IPv4 in the last four octets */
    DDS_UnsignedLong port;
    DDS_Long encapsulationCount;
    DDS_UnsignedShort encapsulation[QEL_NETIO_LOCATOR_ENCAPSULATION_MAX];
    DDS_Long transportPriority;
};

/* Locators one core locator list holds. */
#define PRES_LOCATOR_LIST_MAX 16

/* A core locator list; a multicast count of -1 means the reader receives by unicast only. */
struct PRESLocatorQosPolicy {
    DDS_Long count;
    QELNetioLocator locator[PRES_LOCATOR_LIST_MAX];
};

/* Appends each id not yet present while fewer than 8 are held; an id that does not fit sets *overflow. */
void QELNetioLocator_addEncapsulations(QELNetioLocator *self, DDS_Long count, const DDS_UnsignedShort *ids,
                                       QELBool *overflow);

struct HUVA_Transport_Property {
    DDS_Long classid;
    DDS_Long address_bit_count;
};

struct HUVA_Transport_Plugin {
    const HUVA_Transport_Property *property;
};

struct REDAWorker;
struct QELNetioConfigurator;

/* The operations of the installed transports; the counts are in/out, the lists are alias lists. */
struct QELNetioConfiguratorOperations {
    QELBool (*populateUnicastLocators)(QELNetioConfigurator *self, QELBool *tooMany, DDS_Long *count,
                                       QELNetioLocator *locators, DDS_Long capacity, const char *transports,
                                       DDS_Long port, const char *enabledTransports, REDAWorker *worker);
    QELBool (*populateLocatorsFromAddressString)(QELNetioConfigurator *self, QELBool *tooMany, DDS_Long *count,
                                                 QELNetioLocator *locators, DDS_Long capacity,
                                                 const char *address, DDS_Long port, const char *transports,
                                                 const char *enabledTransports, QELBool checkEntryPortRoutes,
                                                 QELBool checkDestinationRoutes, QELBool multicastOnly,
                                                 REDAWorker *worker);
    HUVA_Transport_Plugin *(*getTransportPluginFromAlias)(QELNetioConfigurator *self, DDS_Octet networkAddress[16],
                                                          const char *alias, REDAWorker *worker);
};

struct QELNetioConfigurator {
    const QELNetioConfiguratorOperations *operations;
    void *userData;
};

QELBool QELNetioConfigurator_populateUnicastLocators(QELNetioConfigurator *self, QELBool *tooMany,
                                                     DDS_Long *count, QELNetioLocator *locators,
                                                     DDS_Long capacity, const char *transports, DDS_Long port,
                                                     const char *enabledTransports, REDAWorker *worker);
QELBool QELNetioConfigurator_populateLocatorsFromAddressString(
    QELNetioConfigurator *self, QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators, DDS_Long capacity,
    const char *address, DDS_Long port, const char *transports, const char *enabledTransports,
    QELBool checkEntryPortRoutes, QELBool checkDestinationRoutes, QELBool multicastOnly, REDAWorker *worker);
HUVA_Transport_Plugin *QELNetioConfigurator_getTransportPluginFromAlias(QELNetioConfigurator *self,
                                                                       DDS_Octet networkAddress[16],
                                                                       const char *alias, REDAWorker *worker);

#endif
