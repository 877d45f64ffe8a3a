#ifndef QEL_TESTS_CDR_CDRLOGCAPTURE_H
#define QEL_TESTS_CDR_CDRLOGCAPTURE_H

#include "cdr/CdrLog.h"
#include "support/ModuleLogCapture.h"

/* Every CDR log line while alive. */
using CdrLogCapture = ModuleLogCapture<&QELCdrLog_g_masks, QELCdrLog_setMasks, false>;

#endif
