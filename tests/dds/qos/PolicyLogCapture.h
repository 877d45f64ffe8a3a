#ifndef QEL_TESTS_DDS_QOS_POLICYLOGCAPTURE_H
#define QEL_TESTS_DDS_QOS_POLICYLOGCAPTURE_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "support/ModuleLogCapture.h"

/* Every log line of the DDS module, all levels and submodules, while alive. */
using PolicyLogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

#endif
