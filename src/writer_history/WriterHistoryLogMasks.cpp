#include "writer_history/WriterHistoryLog.h"

QEL_LOG_MODULE_DEFINE(WriterHistoryLog_g_masks, WriterHistoryLog_setMasks, 0x216u, 0xFFFFu)
