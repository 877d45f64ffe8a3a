#include "xml/XmlLog.h"

QEL_LOG_MODULE_DEFINE(QELXMLLog_g_masks, QELXMLLog_setMasks, 0x21bu, 0xFFFFu)
