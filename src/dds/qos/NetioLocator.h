#ifndef QEL_DDS_QOS_NETIOLOCATOR_H
#define QEL_DDS_QOS_NETIOLOCATOR_H

#include "dds/infrastructure/Types.h"
#include "netio/Configurator.h"
#include "netio/Locator.h"
#include "osapi/Types.h"
#include "transport/Transport.h"

/*
 * The core locator lists the transport policies derive, from the locators
 * and the configurator of installed transports of the network layer.
 */

/* Locators one core locator list holds. */
#define PRES_LOCATOR_LIST_MAX 16

/* A core locator list; a multicast count of -1 means the reader receives by unicast only. */
struct PRESLocatorQosPolicy {
    DDS_Long count;
    QELNetioLocator locator[PRES_LOCATOR_LIST_MAX];
};

/* A core locator sequence over a caller's array. */
struct PRESLocatorSeq {
    DDS_Long maximum;
    DDS_Long length;
    QELNetioLocator *buffer;
};

/* The count difference; equal counts compare locator by locator (QELNetioLocator_compare). */
int PRESLocatorQosPolicy_compare(const PRESLocatorQosPolicy *left, const PRESLocatorQosPolicy *right);
/* The count and that many locators (at most 16). */
void PRESLocatorQosPolicy_copy(PRESLocatorQosPolicy *destination, const PRESLocatorQosPolicy *source);
/* Length and locators; false, writing nothing, when the destination's maximum is below the source's length. */
QELBool PRESLocatorSeq_copy(PRESLocatorSeq *destination, const PRESLocatorSeq *source);
QELBool PRESLocatorQosPolicy_containsKindAndAddress(const PRESLocatorQosPolicy *self, DDS_Long kind,
                                                    const unsigned char address[16]);
/* False once a UDP locator (UDPv4, or the configurator's UDPv6 class) is local to this host; else whether one was seen. */
QELBool PRESLocatorQosPolicy_hasUdpLocatorsAllRemote(const PRESLocatorQosPolicy *self,
                                                     QELNetioConfigurator *configurator, REDAWorker *worker);

#endif
