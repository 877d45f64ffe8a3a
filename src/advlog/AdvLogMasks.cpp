#include "advlog/AdvLogMessages.h"

QEL_LOG_MODULE_DEFINE(ADVLOGLog_g_masks, ADVLOGLog_setMasks, 0x205u, 0xFFFFu)
