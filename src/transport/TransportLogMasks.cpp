#include "transport/TransportLog.h"

QEL_LOG_MODULE_DEFINE(HUVA_Transport_Log_g_masks, HUVA_Transport_Log_setMasks, 0x208u, 0xFFFFu)
