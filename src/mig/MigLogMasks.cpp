#include "mig/MigLog.h"

QEL_LOG_MODULE_DEFINE(MIGLog_g_masks, MIGLog_setMasks, 0x20au, 0xFFFFu)
