#include "disc/DISCLog.h"

QEL_LOG_MODULE_DEFINE(DISCLog_g_masks, DISCLog_setMasks, 0x20cu, 0xFFFFu)
