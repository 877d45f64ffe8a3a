#include "commend/CommendLogI.h"

QEL_LOG_MODULE_DEFINE(COMMENDLog_g_masks, COMMENDLog_setMasks, 0x20bu, 0xFFFFu)
