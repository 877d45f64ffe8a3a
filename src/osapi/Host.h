#ifndef QEL_OSAPI_HOST_H
#define QEL_OSAPI_HOST_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#include "osapi/Types.h"

/* Flags of QELOsapiHost_getId. */
#define QEL_OSAPI_HOST_ID_IPV4 0x1
#define QEL_OSAPI_HOST_ID_IPV6 0x2

/* 127.0.0.1: the host id when no interface gives one. */
#define QEL_OSAPI_HOST_DEFAULT_ID 0x7F000001u

#define QEL_OSAPI_HOST_HW_ADDRESS_LENGTH 8
#define QEL_OSAPI_HOST_UNIQUE_ID_LENGTH 16
#define QEL_OSAPI_GUID_PREFIX_LENGTH 12

/* The first non-loopback address of the interfaces, as a host id. */
uint32_t QELOsapiHost_getId(int flags);
uint32_t QELOsapiHost_getDefaultId(void);

/* Hardware address of the first usable interface; all zero when none. */
void QELOsapiHost_getHWAddress(uint8_t address[QEL_OSAPI_HOST_HW_ADDRESS_LENGTH]);
/* With defaultSearch clear: the first Ethernet interface of all of them; untouched when none. */
void QELOsapiHost_getHWAddressEx(uint8_t address[QEL_OSAPI_HOST_HW_ADDRESS_LENGTH], QELBool defaultSearch);

/* MD5 of the hardware address, or 127.0.0.1 followed by zeros without one. */
void QELOsapiHost_getIdFromMacAddress(uint8_t id[QEL_OSAPI_HOST_UNIQUE_ID_LENGTH]);
void QELOsapiHost_getUniqueId(uint8_t id[QEL_OSAPI_HOST_UNIQUE_ID_LENGTH]);

/* 0, or -1 on failure. */
int QELOsapiHost_getHostName(char *buffer, size_t size);

/* IPv4 127.x.x.x and 192.168.55.101; IPv6 ::1 and fe80::1. */
QELBool QELOsapiHost_isLoopbackAddress(const struct sockaddr *address);

/* 12 bytes unique to this call: time, process, a counter. */
void QELOsapiUtility_generateGuidPrefix(uint8_t prefix[QEL_OSAPI_GUID_PREFIX_LENGTH]);

#endif
