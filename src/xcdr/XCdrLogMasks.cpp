#include "xcdr/XCdrLog.h"

QEL_LOG_MODULE_DEFINE(QELXCdrLog_g_masks, QELXCdrLog_setMasks, 0x22cu, 0xFFFFu)
