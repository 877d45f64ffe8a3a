#ifndef QEL_TESTS_DDS_QOS_LOGCAPTURETESTSUPPORT_H
#define QEL_TESTS_DDS_QOS_LOGCAPTURETESTSUPPORT_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "support/ModuleLogCapture.h"

/* The error lines of the DDS module while alive (method name, colon, text). */
using LogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false, QEL_LOG_VERBOSITY_ERROR>;

#endif
