#include "cdr/CdrLog.h"

QEL_LOG_MODULE_DEFINE(QELCdrLog_g_masks, QELCdrLog_setMasks, 0x207u, 0xFFFFu)
