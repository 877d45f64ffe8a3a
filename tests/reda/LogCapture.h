#ifndef QEL_TESTS_REDA_LOGCAPTURE_H
#define QEL_TESTS_REDA_LOGCAPTURE_H

#include "reda/REDALog.h"
#include "support/ModuleLogCapture.h"

/* Every data-structure log and debug line while alive. */
using LogCapture = ModuleLogCapture<&REDALog_g_masks, REDALog_setMasks, true>;

#endif
