#include "reda/REDALog.h"

QEL_LOG_MODULE_DEFINE(REDALog_g_masks, REDALog_setMasks, 0x204u, 0xFFFFFu)
