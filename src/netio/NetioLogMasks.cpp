#include "netio/NetioLog.h"

QEL_LOG_MODULE_DEFINE(QELNetioLog_g_masks, QELNetioLog_setMasks, 0x209u, 0xFFFFu)
