#ifndef QEL_NETIO_LOCATOR_H
#define QEL_NETIO_LOCATOR_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/WeakReference.h"

/* Transport class ids a locator's kind names. */
#define QEL_NETIO_LOCATOR_KIND_UDPv4 1
#define QEL_NETIO_LOCATOR_KIND_UDPv6 2
#define QEL_NETIO_LOCATOR_KIND_WAN 7
#define QEL_NETIO_LOCATOR_KIND_TCPV4_LAN 8
#define QEL_NETIO_LOCATOR_KIND_TCPV4_WAN 9
#define QEL_NETIO_LOCATOR_KIND_TLSV4_LAN 10
#define QEL_NETIO_LOCATOR_KIND_TLSV4_WAN 11
#define QEL_NETIO_LOCATOR_KIND_SHMEM 0x1000000
/* The same transports under the older locator kinds. */
#define QEL_NETIO_LOCATOR_KIND_UDPv6_510 5
#define QEL_NETIO_LOCATOR_KIND_SHMEM_510 2

#define QEL_NETIO_LOCATOR_ADDRESS_LENGTH 16
#define QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX 8
#define QEL_NETIO_ALIAS_LIST_LENGTH_MAX 128
/* Large enough for the text of any locator. */
#define QEL_NETIO_LOCATOR_STRING_LENGTH_MAX 178

/* One transport endpoint; a plain value. The address is in network order, IPv4 in its last four octets. */
struct QELNetioLocator {
    int32_t kind;
    unsigned char address[QEL_NETIO_LOCATOR_ADDRESS_LENGTH];
    uint32_t port;
    int32_t encapsulationCount;
    uint16_t encapsulations[QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX]; /* in insertion order */
};

#define QEL_NETIO_LOCATOR_INVALID {-1, {0}, 0, 0, {0}}

/*
 * Transport aliases separated by ','; empty means any plug-in. Compared as
 * all its octets, so the octets after the terminating zero stay zero.
 */
struct QELNetioAliasList {
    char text[QEL_NETIO_ALIAS_LIST_LENGTH_MAX + 1];
};

struct QELNetioLocatorInfo {
    QELNetioLocator locator;
    int32_t transport_priority; /* 0 when none */
    QELNetioAliasList aliasList;
};

/*
 * Key of the sender's destinations and the receiver's entry ports. The null
 * resource names the head record, which sorts right before the records that
 * pair the same locator with each of its resources.
 */
struct QELNetioLocatorResourceKey {
    QELNetioLocatorInfo locatorInfo;
    REDAWeakReference resourceWR;
};

/* -1, 0, 1 by kind, the address as four host-order words, then the port; encapsulations are ignored. */
int QELNetioLocator_compare(const void *left, const void *right);
/* The compare, then, when asked, the encapsulation counts and ids. */
int QELNetioLocator_compareEx(const QELNetioLocator *left, const QELNetioLocator *right,
                              QELBool withEncapsulations);
int QELNetioLocator_compareWithEncapsulations(const void *left, const void *right);

QELBool QELNetioLocator_isInArray(const QELNetioLocator *array, int32_t count, const QELNetioLocator *locator);
/* IPv4 224.0.0.0/4 in the last four octets, or an IPv6 address starting with 0xFF. */
QELBool QELNetioLocator_isMulticast(const QELNetioLocator *locator);

/* Appends the ids not yet listed; ids beyond the eighth are dropped and set *overflow (null allowed). */
void QELNetioLocator_addEncapsulations(QELNetioLocator *self, int32_t count, const uint16_t *ids,
                                       QELBool *overflow);

/* "scheme://address:port"; false when the buffer is too small (its content is then undefined). */
QELBool QELNetioLocator_toString(const QELNetioLocator *self, const QELNetioAliasList *aliasList, char *buffer,
                                 int32_t bufferLength);

void QELNetioLocator_print(const QELNetioLocator *self, const char *name, int indent);
/* Table print callback of a locator. */
void QELNetioLocator_printCallback(const void *locator, const char *name, int indent);
void QELNetioLocatorInfo_print(const QELNetioLocatorInfo *self, const char *name, int indent);

int QELNetioLocatorResourceKey_compare(const void *left, const void *right);
void QELNetioLocatorResourceKey_print(const void *key, const char *name, int indent);

/* False when the alias did not fit whole (what fits is kept) or the list was full. A null alias: true. */
QELBool QELNetioAliasList_append(QELNetioAliasList *self, const char *alias);
/* The part of the string before the first "://"; empty without one. */
void QELNetioAliasList_fromLocatorString(QELNetioAliasList *self, const char *locatorString);
int QELNetioAliasList_compare(const QELNetioAliasList *left, const QELNetioAliasList *right);

#endif
