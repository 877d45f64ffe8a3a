#include "xmlutils/XMLUTILSLogMessages.h"

QEL_LOG_MODULE_DEFINE(QELXMLUTILSLog_g_masks, QELXMLUTILSLog_setMasks, 0x22au, 0xFFFFu)
