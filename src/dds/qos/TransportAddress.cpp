/* Locator strings split into alias and address, and address texts parsed into transport addresses. */
#include "dds/qos/TransportAddress.h"

#include <arpa/inet.h>
#include <string.h>

QELBool QELNetioConfigurator_splitLocatorString(const char **alias, const char **address, char *aliasBuffer,
                                                const char *locatorString, const char *separator)
{
    const char *found = strstr(locatorString, separator);
    if (found == nullptr) {
        *alias = nullptr;
        *address = locatorString;
        return QEL_TRUE;
    }
    const size_t length = (size_t)(found - locatorString);
    if (length == 0 || length > QEL_NETIO_ALIAS_MAX_LENGTH) {
        return QEL_FALSE;
    }
    memcpy(aliasBuffer, locatorString, length);
    aliasBuffer[length] = '\0';
    *alias = aliasBuffer;
    *address = found + strlen(separator);
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_populateLocatorsFromLocatorString(
    QELNetioConfigurator *self, QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators, DDS_Long capacity,
    const char *locatorString, DDS_Long port, const char *transports, const char *enabledTransports,
    QELBool checkEntryPortRoutes, QELBool checkDestinationRoutes, QELBool multicastOnly, REDAWorker *worker)
{
    if (locatorString == nullptr || locatorString[0] == '\0') {
        return QEL_FALSE;
    }
    char aliasBuffer[QEL_NETIO_ALIAS_MAX_LENGTH + 1];
    const char *alias = nullptr;
    const char *address = nullptr;
    if (!QELNetioConfigurator_splitLocatorString(&alias, &address, aliasBuffer, locatorString,
                                                 QEL_NETIO_LOCATOR_SEPARATOR)) {
        return QEL_FALSE;
    }
    return QELNetioConfigurator_populateLocatorsFromAddressString(
        self, tooMany, count, locators, capacity, address, port, alias != nullptr ? alias : transports,
        enabledTransports, checkEntryPortRoutes, checkDestinationRoutes, multicastOnly, worker);
}

QELBool HUVA_Transport_Address_from_string(DDS_Octet address[16], const char *text)
{
    if (text == nullptr) {
        return QEL_FALSE;
    }
    struct in_addr v4;
    if (inet_pton(AF_INET, text, &v4) == 1) {
        memset(address, 0, 12);
        memcpy(address + 12, &v4.s_addr, 4);
        return QEL_TRUE;
    }
    struct in6_addr v6;
    if (inet_pton(AF_INET6, text, &v6) == 1) {
        memcpy(address, v6.s6_addr, 16);
        return QEL_TRUE;
    }
    return QEL_FALSE;
}
