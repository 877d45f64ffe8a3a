#ifndef QEL_DDS_QOS_LOCATORPINGPROPERTY_H
#define QEL_DDS_QOS_LOCATORPINGPROPERTY_H

#include <stdint.h>

#include "dds/qos/Transport.h"
#include "osapi/NtpTime.h"

/*
 * The property of the locator-ping channel, which checks which of the
 * participant's locators other participants reach: the service that owns
 * its endpoints, how often it pings and checks, and how it sends.
 */
struct PRESLocatorPingChannelProperty {
    int32_t serviceId;
    QELNtpTime pingPeriod;
    QELNtpTime checkPeriod;
    int32_t transportPriority;
    char transportAliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE]; /* empty: every transport */
};

#endif
