#include "writer_history/odbc/DriverOdbcLog.h"

QEL_LOG_MODULE_DEFINE(DLDRIVERLog_g_masks, DLDRIVERLog_setMasks, 0x215u, 0xFFFFu)
