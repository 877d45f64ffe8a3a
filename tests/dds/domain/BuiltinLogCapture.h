#ifndef QEL_TESTS_DDS_DOMAIN_BUILTINLOGCAPTURE_H
#define QEL_TESTS_DDS_DOMAIN_BUILTINLOGCAPTURE_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"

using DdsLogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;
using PresLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

#endif
