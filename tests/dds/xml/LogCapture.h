#ifndef QEL_TESTS_DDS_XML_LOGCAPTURE_H
#define QEL_TESTS_DDS_XML_LOGCAPTURE_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "support/ModuleLogCapture.h"

/* Every printed log and debug line while alive; warnings of the DDS module included. */
using LogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, true, QEL_LOG_VERBOSITY_WARNING>;

#endif
