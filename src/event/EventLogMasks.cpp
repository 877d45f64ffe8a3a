#include "event/EventLog.h"

QEL_LOG_MODULE_DEFINE(QELEventLog_g_masks, QELEventLog_setMasks, 0x206u, 0xFFFFu)
