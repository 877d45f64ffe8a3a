#include "osapi/OsapiLogMessages.h"

QEL_LOG_MODULE_DEFINE(QELOsapiLog_g_masks, QELOsapiLog_setMasks, 0x202u, 0xFFFFu)
QEL_LOG_MODULE_DEFINE(QELClockLog_g_masks, QELClockLog_setMasks, 0x203u, 0xFFFFu)
