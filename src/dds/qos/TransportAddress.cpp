/* Locator population through the configurator, with alias lists given as text. */
#include "dds/qos/TransportAddress.h"

#include <string.h>

/* False when the text does not fit; a null or empty text gives an empty list. */
static bool DDS_TransportAddress_aliasListI(QELNetioAliasList *list, const char *text)
{
    memset(list, 0, sizeof(*list));
    if (text == nullptr) {
        return true;
    }
    const size_t length = strlen(text);
    if (length > QEL_NETIO_ALIAS_LIST_LENGTH_MAX) {
        return false;
    }
    memcpy(list->text, text, length);
    return true;
}

QELBool DDS_TransportAddress_populateUnicastLocators(QELNetioConfigurator *configurator, QELBool *tooMany,
                                                     DDS_Long *count, QELNetioLocator *locators, DDS_Long capacity,
                                                     const char *transports, DDS_Long port,
                                                     const char *enabledTransports, REDAWorker *worker)
{
    QELNetioAliasList aliases;
    QELNetioAliasList enabled;
    if (configurator == nullptr || port < 0 || !DDS_TransportAddress_aliasListI(&aliases, transports) ||
        !DDS_TransportAddress_aliasListI(&enabled, enabledTransports)) {
        return QEL_FALSE;
    }
    return QELNetioConfigurator_populateUnicastLocators(configurator, tooMany, count, locators, capacity, &aliases,
                                                        (uint32_t)port, &enabled, worker);
}

QELBool DDS_TransportAddress_populateLocatorsFromAddressString(
    QELNetioConfigurator *configurator, QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators,
    DDS_Long capacity, const char *address, DDS_Long port, const char *transports, const char *enabledTransports,
    QELBool checkEntryPortRoutes, QELBool checkDestinationRoutes, QELBool multicastOnly, REDAWorker *worker)
{
    QELNetioAliasList aliases;
    QELNetioAliasList enabled;
    if (configurator == nullptr || port < 0 || !DDS_TransportAddress_aliasListI(&aliases, transports) ||
        !DDS_TransportAddress_aliasListI(&enabled, enabledTransports)) {
        return QEL_FALSE;
    }
    return QELNetioConfigurator_populateLocatorsFromAddressString(configurator, tooMany, count, locators, capacity,
                                                                  address, (uint32_t)port, &aliases, &enabled,
                                                                  checkEntryPortRoutes, checkDestinationRoutes,
                                                                  multicastOnly, worker);
}

QELBool DDS_TransportAddress_populateLocatorsFromLocatorString(
    QELNetioConfigurator *configurator, QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators,
    DDS_Long capacity, const char *locatorString, DDS_Long port, const char *transports,
    const char *enabledTransports, QELBool checkEntryPortRoutes, QELBool checkDestinationRoutes,
    QELBool multicastOnly, REDAWorker *worker)
{
    QELNetioAliasList aliases;
    QELNetioAliasList enabled;
    if (configurator == nullptr || port < 0 || !DDS_TransportAddress_aliasListI(&aliases, transports) ||
        !DDS_TransportAddress_aliasListI(&enabled, enabledTransports)) {
        return QEL_FALSE;
    }
    return QELNetioConfigurator_populateLocatorsFromLocatorString(configurator, tooMany, count, locators, capacity,
                                                                  locatorString, (uint32_t)port, &aliases, &enabled,
                                                                  checkEntryPortRoutes, checkDestinationRoutes,
                                                                  multicastOnly, worker);
}
