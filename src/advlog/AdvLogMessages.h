#ifndef QEL_ADVLOG_ADVLOGMESSAGES_H
#define QEL_ADVLOG_ADVLOGMESSAGES_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in AdvLogMasks.cpp). */
extern QELLogModuleMasks ADVLOGLog_g_masks;
void ADVLOGLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Records of the advanced logger (module 0x205). */
static const QELLogMessage ADVLOG_LOG_INVALID_PARAMETER_s = {0x2052000u, "Invalid paramater %s\n"};
static const QELLogMessage ADVLOG_LOG_GET_FAILURE_s = {0x2052001u, "Failed to get %s\n"};
static const QELLogMessage ADVLOG_LOG_OPEN_FILE_FAILURE_s = {0x2052002u, "Failed to open file \"%s\"\n"};
static const QELLogMessage ADVLOG_LOG_INVALID_SLOT_dd = {0x2052003u, "Invalid slot: %d. Should be 0 <= slot <= %d\n"};

#endif
