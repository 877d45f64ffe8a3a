#include "dds/infrastructure/DDSLogMessages.h"

QEL_LOG_MODULE_DEFINE(DDSLog_g_masks, DDSLog_setMasks, 0x20fu, 0xFFFFFFu)
