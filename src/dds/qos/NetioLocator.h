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

#endif
