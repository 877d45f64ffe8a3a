#include "pres/common/PRESLog.h"

QEL_LOG_MODULE_DEFINE(PRESLog_g_masks, PRESLog_setMasks, 0x20du, 0xFFFFu)
