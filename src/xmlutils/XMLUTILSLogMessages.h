#ifndef QEL_XMLUTILS_XMLUTILSLOGMESSAGES_H
#define QEL_XMLUTILS_XMLUTILSLOGMESSAGES_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in XMLUTILSLogMasks.cpp). */
extern QELLogModuleMasks QELXMLUTILSLog_g_masks;
void QELXMLUTILSLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Records of the XML utilities module (0x22a); its sites use one submodule bit. */
#define QEL_XMLUTILS_SUBMODULE_MASK_DOM 0x1000u

static const QELLogMessage QEL_XMLUTILS_LOG_PARSE_FAILURE_sd = {0x22a1003u, "!parse '%s' (reason=%d)\n"};
static const QELLogMessage QEL_XMLUTILS_LOG_DUPLICATE_NAME_ds = {
    0x22a1007u, "line=%d: an element with name=%s already exists\n"};

#endif
