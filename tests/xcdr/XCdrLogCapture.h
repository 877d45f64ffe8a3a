#ifndef QEL_TESTS_XCDR_XCDRLOGCAPTURE_H
#define QEL_TESTS_XCDR_XCDRLOGCAPTURE_H

#include "support/ModuleLogCapture.h"
#include "xcdr/XCdrLog.h"

/* Every interpreter log line while alive. */
using XCdrLogCapture = ModuleLogCapture<&QELXCdrLog_g_masks, QELXCdrLog_setMasks, false>;

#endif
