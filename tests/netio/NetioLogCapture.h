#ifndef QEL_TESTS_NETIO_NETIOLOGCAPTURE_H
#define QEL_TESTS_NETIO_NETIOLOGCAPTURE_H

#include "netio/NetioLog.h"
#include "support/ModuleLogCapture.h"

/* Every network I/O log and debug line while alive. */
using NetioLogCapture = ModuleLogCapture<&QELNetioLog_g_masks, QELNetioLog_setMasks, true>;

#endif
