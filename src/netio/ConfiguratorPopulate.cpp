#include <string.h>

#include "netio/ConfiguratorI.h"
#include "reda/String.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_CONFIGURATOR);

/* Locators from locator strings, address strings and the plug-ins' own interfaces. */

#define QEL_NETIO_PLUGINS QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME
#define QEL_NETIO_NETWORK_PART_MAX 40
#define QEL_NETIO_INTERFACE_CAPACITY 64

QELBool QELNetioConfigurator_composeAddress(uint8_t *addressOut, const uint8_t *networkAddress,
                                            const uint8_t *transportAddress, int32_t addressBitCount)
{
    int32_t magnitude = addressBitCount < 0 ? -addressBitCount : addressBitCount;
    if (magnitude > 128) return QEL_FALSE;
    int32_t prefixBits = 128 - magnitude;
    int32_t whole = prefixBits / 8;
    int32_t rest = prefixBits % 8;
    uint8_t result[16];
    if (addressBitCount >= 0) {
        for (int32_t i = 0; i < 16; ++i) result[i] = i < whole ? networkAddress[i] : transportAddress[i];
        if (whole < 16 && rest != 0) {
            uint8_t high = (uint8_t)(0xFFu << (8 - rest));
            result[whole] = (uint8_t)((networkAddress[whole] & high) | (transportAddress[whole] & ~high));
        }
    } else {
        for (int32_t i = 0; i < 16; ++i) result[i] = i >= 16 - whole ? networkAddress[i] : transportAddress[i];
        if (whole < 16 && rest != 0) {
            int32_t at = 15 - whole;
            uint8_t low = (uint8_t)(0xFFu >> (8 - rest));
            result[at] = (uint8_t)((networkAddress[at] & low) | (transportAddress[at] & ~low));
        }
    }
    memcpy(addressOut, result, 16);
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_splitLocatorString(const char **aliasOut, const char **restOut, char *aliasBuffer,
                                                const char *locatorString, const char *separator)
{
    *aliasOut = nullptr;
    *restOut = locatorString;
    size_t separatorLength = separator != nullptr ? strlen(separator) : 0;
    if (separatorLength == 0) return QEL_TRUE;
    const char *found = strstr(locatorString, separator);
    if (found == nullptr) return QEL_TRUE;
    int32_t position = (int32_t)(found - locatorString);
    if (position > QEL_NETIO_ALIAS_LIST_LENGTH_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_SPACE_dd, QEL_NETIO_ALIAS_LIST_LENGTH_MAX, position);
        return QEL_FALSE;
    }
    if (position == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNRECOGNIZED_ss, "<alias>", locatorString);
        return QEL_FALSE;
    }
    memcpy(aliasBuffer, locatorString, (size_t)position);
    aliasBuffer[position] = '\0';
    *aliasOut = aliasBuffer;
    *restOut = found + separatorLength;
    return QEL_TRUE;
}

static bool QELNetioConfigurator_passesFilters(const char *recordAliases, const QELNetioAliasList *aliasList,
                                               const QELNetioAliasList *enabledFilter)
{
    if (recordAliases[0] == '\0') return true;
    return QELNetioConfigurator_aliasMatches(recordAliases, enabledFilter != nullptr ? enabledFilter->text : nullptr) &&
           QELNetioConfigurator_aliasMatches(recordAliases, aliasList != nullptr ? aliasList->text : nullptr);
}

/* The multicast test of locator population: kind 2 means IPv6 here, whatever the compatible kinds say. */
static bool QELNetioConfigurator_isMulticastForKind(int32_t kind, const uint8_t *address)
{
    if (kind == 2) return address[0] == 0xFF;
    if (address[0] != 0) return address[0] == 0xFF;
    for (int i = 1; i < 12; ++i) {
        if (address[i] != 0) return false;
    }
    return (address[12] & 0xF0) == 0xE0;
}

/* Appends a locator unless it is already there; false when the array is full. */
static bool QELNetioConfigurator_append(QELNetioLocator *locators, int32_t *count, int32_t capacity,
                                        const QELNetioLocator *locator, bool *duplicate)
{
    *duplicate = QELNetioLocator_isInArray(locators, *count, locator) != 0;
    if (*duplicate) return true;
    if (*count >= capacity) return false;
    locators[(*count)++] = *locator;
    return true;
}

static void QELNetioConfigurator_makeLocator(QELNetioLocator *locator, int32_t kind, const uint8_t *address,
                                             uint32_t port)
{
    memset(locator, 0, sizeof(*locator));
    locator->kind = kind;
    memcpy(locator->address, address, 16);
    locator->port = port;
}

QELBool QELNetioConfigurator_populateLocators(QELNetioConfigurator *self, QELBool *excessOut, int32_t *countInOut,
                                              QELNetioLocator *locators, int32_t capacity,
                                              const uint8_t *networkAddress, const char *transportText, uint32_t port,
                                              const QELNetioAliasList *aliasList,
                                              const QELNetioAliasList *enabledFilter, QELBool checkEntryports,
                                              QELBool checkDestinations, QELBool multicastOnly, REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    *excessOut = QEL_FALSE;
    QELBool ok = QEL_TRUE;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const QELNetioConfiguratorInstalledPluginRO *ro =
            (const QELNetioConfiguratorInstalledPluginRO *)REDACursor_getReadOnlyArea(cursor);
        HUVA_Transport_Plugin *plugin = *(HUVA_Transport_Plugin **)REDACursor_getKey(cursor);
        if (!QELNetioConfigurator_passesFilters(ro->aliasList.text, aliasList, enabledFilter)) continue;
        REDAWeakReference handle;
        if (!REDACursor_getExistingWeakReference(cursor, nullptr, &handle)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GET_s, "plugin WR");
            ok = QEL_FALSE;
            break;
        }
        uint8_t address[16];
        if (transportText != nullptr) {
            uint8_t parsed[16];
            if (plugin->string_to_address == nullptr || !plugin->string_to_address(plugin, parsed, transportText)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_UNRECOGNIZED_ss, ro->aliasList.text, transportText);
                continue;
            }
            /* A plug-in whose address_bit_count is out of range gives no address: nothing to announce for it. */
            if (!QELNetioConfigurator_composeAddress(address,
                                                     networkAddress != nullptr ? networkAddress : ro->networkAddress,
                                                     parsed, plugin->property->address_bit_count)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_INVALID_s, "address_bit_count");
                continue;
            }
        } else {
            static const uint8_t zero[16] = {0};
            memcpy(address, networkAddress != nullptr ? networkAddress : zero, 16);
        }
        QELNetioLocator locator;
        QELNetioConfigurator_makeLocator(&locator, plugin->property->classid, address, port);
        if (checkEntryports && !QELNetioConfigurator_isAddressAllowedByRoutingTable(
                                   self, QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME, address, &handle, worker)) {
            continue;
        }
        if (checkDestinations &&
            !QELNetioConfigurator_isAddressAllowedByRoutingTable(
                self, QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME, address, &handle, worker)) {
            continue;
        }
        if (multicastOnly && !QELNetioConfigurator_isMulticastForKind(locator.kind, address)) continue;
        bool duplicate = false;
        if (!QELNetioConfigurator_append(locators, countInOut, capacity, &locator, &duplicate)) {
            *excessOut = QEL_TRUE;
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_EXCESS_LOCATORS_sd,
                    aliasList != nullptr ? aliasList->text : "", capacity);
            break;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool QELNetioConfigurator_populateUnicastLocators(QELNetioConfigurator *self, QELBool *excessOut,
                                                     int32_t *countInOut, QELNetioLocator *locators, int32_t capacity,
                                                     const QELNetioAliasList *aliasList, uint32_t port,
                                                     const QELNetioAliasList *enabledFilter, REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    *excessOut = QEL_FALSE;
    QELBool ok = QEL_TRUE;
    bool full = false;
    const char *aliasText = aliasList != nullptr ? aliasList->text : "";
    REDACursor_gotoTop(cursor);
    while (!full && REDACursor_gotoNext(cursor)) {
        const QELNetioConfiguratorInstalledPluginRO *ro =
            (const QELNetioConfiguratorInstalledPluginRO *)REDACursor_getReadOnlyArea(cursor);
        HUVA_Transport_Plugin *plugin = *(HUVA_Transport_Plugin **)REDACursor_getKey(cursor);
        if (!QELNetioConfigurator_passesFilters(ro->aliasList.text, aliasList, enabledFilter)) continue;
        HUVA_Transport_Interface interfaces[QEL_NETIO_INTERFACE_CAPACITY];
        int32_t more = 0;
        int32_t interfaceCount = 0;
        if (plugin->get_receive_interfaces == nullptr ||
            !plugin->get_receive_interfaces(plugin, &more, &interfaceCount, interfaces, QEL_NETIO_INTERFACE_CAPACITY)) {
            continue;
        }
        if (more) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_EXCESS_INTERFACES_sd, aliasText, QEL_NETIO_INTERFACE_CAPACITY);
            *excessOut = QEL_TRUE;
        }
        REDAWeakReference handle;
        if (!REDACursor_getExistingWeakReference(cursor, nullptr, &handle)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GET_s, "plugin WR");
            ok = QEL_FALSE;
            break;
        }
        if (interfaceCount > QEL_NETIO_INTERFACE_CAPACITY) interfaceCount = QEL_NETIO_INTERFACE_CAPACITY;
        for (int32_t i = 0; i < interfaceCount; ++i) {
            uint8_t address[16];
            if (!QELNetioConfigurator_composeAddress(address, ro->networkAddress, interfaces[i].address,
                                                     plugin->property->address_bit_count)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_INVALID_s, "address_bit_count");
                break;
            }
            if (!QELNetioConfigurator_isAddressAllowedByRoutingTable(
                    self, QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME, address, &handle, worker)) {
                continue;
            }
            QELNetioLocator locator;
            QELNetioConfigurator_makeLocator(&locator, plugin->property->classid, address, port);
            bool duplicate = false;
            if (!QELNetioConfigurator_append(locators, countInOut, capacity, &locator, &duplicate)) {
                *excessOut = QEL_TRUE;
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_EXCESS_LOCATORS_sd, aliasText, capacity);
                full = true;
                break;
            }
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool QELNetioConfigurator_populateLocatorsFromAddressString(
    QELNetioConfigurator *self, QELBool *excessOut, int32_t *countInOut, QELNetioLocator *locators, int32_t capacity,
    const char *addressString, uint32_t port, const QELNetioAliasList *aliasList,
    const QELNetioAliasList *enabledFilter, QELBool checkEntryports, QELBool checkDestinations, QELBool multicastOnly,
    REDAWorker *worker)
{
    if (addressString == nullptr || addressString[0] == '\0') {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNRECOGNIZED_ss, "<address>",
                addressString != nullptr ? addressString : "");
        return QEL_FALSE;
    }
    uint8_t networkAddress[16];
    bool haveNetwork = false;
    const char *transportPart = nullptr;
    const char *separator = strchr(addressString, self->property.networkAddressSeparator);
    if (separator != nullptr) {
        int32_t length = (int32_t)(separator - addressString);
        if (length > QEL_NETIO_NETWORK_PART_MAX) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_SPACE_dd, QEL_NETIO_NETWORK_PART_MAX, length);
            return QEL_FALSE;
        }
        if (length > 0) {
            char part[QEL_NETIO_NETWORK_PART_MAX + 1];
            memcpy(part, addressString, (size_t)length);
            part[length] = '\0';
            if (!HUVA_Transport_Address_from_string(networkAddress, part)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNRECOGNIZED_ss, "<network_address>", addressString);
                return QEL_FALSE;
            }
            haveNetwork = true;
        }
        transportPart = separator + 1;
    } else if (HUVA_Transport_Address_from_string(networkAddress, addressString)) {
        haveNetwork = true;
    } else {
        transportPart = addressString;
    }
    if (transportPart != nullptr) {
        if (transportPart[0] == '\0' ||
            !QELNetioConfigurator_populateLocators(self, excessOut, countInOut, locators, capacity,
                                                   haveNetwork ? networkAddress : nullptr, transportPart, port,
                                                   aliasList, enabledFilter, checkEntryports, checkDestinations,
                                                   multicastOnly, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNRECOGNIZED_ss, "<transport_address>", addressString);
            return QEL_FALSE;
        }
    } else if (!QELNetioConfigurator_populateLocators(self, excessOut, countInOut, locators, capacity, networkAddress,
                                                      nullptr, port, aliasList, enabledFilter, checkEntryports,
                                                      checkDestinations, multicastOnly, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNRECOGNIZED_ss, "<network_address>", addressString);
        return QEL_FALSE;
    }
    if (*excessOut) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_EXCESS_LOCATORS_sd, addressString, capacity);
    }
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_populateLocatorsFromLocatorString(
    QELNetioConfigurator *self, QELBool *excessOut, int32_t *countInOut, QELNetioLocator *locators, int32_t capacity,
    const char *locatorString, uint32_t port, const QELNetioAliasList *aliasList, const QELNetioAliasList *enabledFilter,
    QELBool checkEntryports, QELBool checkDestinations, QELBool multicastOnly, REDAWorker *worker)
{
    if (locatorString == nullptr || locatorString[0] == '\0') {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNRECOGNIZED_ss, "<locator>",
                locatorString != nullptr ? locatorString : "");
        return QEL_FALSE;
    }
    char aliasBuffer[QEL_NETIO_ALIAS_LIST_LENGTH_MAX + 1];
    const char *alias = nullptr;
    const char *rest = nullptr;
    if (!QELNetioConfigurator_splitLocatorString(&alias, &rest, aliasBuffer, locatorString,
                                                 self->property.aliasSeparator)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_FAILURE_s, "split locator into alias and address");
        return QEL_FALSE;
    }
    QELNetioAliasList aliases;
    memset(&aliases, 0, sizeof(aliases));
    const QELNetioAliasList *effective = aliasList;
    if (alias != nullptr) {
        snprintf(aliases.text, sizeof(aliases.text), "%s", alias);
        effective = &aliases;
    }
    if (rest[0] != '\0') {
        if (!QELNetioConfigurator_populateLocatorsFromAddressString(self, excessOut, countInOut, locators, capacity, rest,
                                                                    port, effective, enabledFilter, checkEntryports,
                                                                    checkDestinations, multicastOnly, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNRECOGNIZED_ss, "<address_string>", locatorString);
            return QEL_FALSE;
        }
    } else if (effective != nullptr && !multicastOnly) {
        if (!QELNetioConfigurator_populateUnicastLocators(self, excessOut, countInOut, locators, capacity, effective,
                                                          port, enabledFilter, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNRECOGNIZED_ss, "<alias>", locatorString);
            return QEL_FALSE;
        }
    }
    if (*excessOut) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_EXCESS_LOCATORS_sd, locatorString, capacity);
    }
    return QEL_TRUE;
}
