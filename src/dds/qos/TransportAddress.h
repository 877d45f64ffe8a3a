#ifndef QEL_DDS_QOS_TRANSPORTADDRESS_H
#define QEL_DDS_QOS_TRANSPORTADDRESS_H

#include <stddef.h>

#include "dds/infrastructure/Types.h"
#include "dds/qos/NetioLocator.h"
#include "osapi/Types.h"

/*
 * Locator strings ("alias://address", or a bare address) and transport
 * addresses as text: the pieces the discovery peers and receive addresses
 * are read with.
 */

/* The separator between a transport alias and an address. */
#define QEL_NETIO_LOCATOR_SEPARATOR "://"
/* Longest alias of a locator string. */
#define QEL_NETIO_ALIAS_MAX_LENGTH 128

/*
 * With the separator present: *alias points at aliasBuffer holding the
 * alias (1 to 128 characters) and *address after the separator; without
 * it: no alias and the whole string as the address. False for an empty or
 * overlong alias. aliasBuffer holds QEL_NETIO_ALIAS_MAX_LENGTH + 1 bytes.
 */
QELBool QELNetioConfigurator_splitLocatorString(const char **alias, const char **address, char *aliasBuffer,
                                                const char *locatorString, const char *separator);

/*
 * Appends the locators of one locator string; its own alias, when it has
 * one, takes the place of the transports alias list. An empty string fails.
 */
QELBool QELNetioConfigurator_populateLocatorsFromLocatorString(
    QELNetioConfigurator *self, QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators, DDS_Long capacity,
    const char *locatorString, DDS_Long port, const char *transports, const char *enabledTransports,
    QELBool checkEntryPortRoutes, QELBool checkDestinationRoutes, QELBool multicastOnly, REDAWorker *worker);

/* An IPv4 dotted address (in the last four bytes, the first twelve 0) or an IPv6 address. */
QELBool HUVA_Transport_Address_from_string(DDS_Octet address[16], const char *text);

/* Room for the text of any one address, IPv6 with an embedded IPv4 part included. */
#define HUVA_TRANSPORT_ADDRESS_TEXT_SIZE 64

/*
 * Address lists: comma-separated IPv4 or IPv6 addresses and ranges
 * "[first,last]" of one family, first not above last. Empty elements are
 * skipped. The count is refused (0) for a malformed text or when it passes
 * 2^31 - 1.
 */
int HUVA_Transport_get_number_of_addresses_in_string(const char *text, DDS_Long *count);
/* The index-th address of the list, ranges expanded, as text into buffer; 0 when beyond or malformed. */
int HUVA_Transport_get_address(const char *text, DDS_Long index, char *buffer, size_t bufferSize);

#endif
