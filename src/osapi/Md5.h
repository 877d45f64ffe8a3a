#ifndef QEL_OSAPI_MD5_H
#define QEL_OSAPI_MD5_H

#include <stddef.h>
#include <stdint.h>

/* The MD5 digest (RFC 1321) of a block, for host identities and GUID prefixes. */
void QELOsapiMd5_compute(uint8_t digest[16], const void *data, size_t length);

#endif
