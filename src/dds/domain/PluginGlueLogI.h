#ifndef QEL_DDS_DOMAIN_PLUGINGLUELOGI_H
#define QEL_DDS_DOMAIN_PLUGINGLUELOGI_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"

/*
 * Log records of the participant's plug-in glue (loaded discovery plug-ins,
 * the monitoring library, locator updates on interface changes):
 * X(NAME, code, format), codes 0x20f1f00..0x20f1f7f. A test keeps the codes
 * of the module's registers unique.
 */
#define DDS_PLUGIN_GLUE_LOG_LIST(X)                                                                      \
    X(DDS_PLUGIN_GLUE_LOG_TOO_MANY_DISCOVERY_PLUGINS, 0x20f1f00u,                                        \
      "More discovery plugins specified than allowed. Only allowed number of plugins will be loaded.\n") \
    X(DDS_PLUGIN_GLUE_LOG_ATTACH_FAILURE_s, 0x20f1f01u, "Failed to attach %s\n")                         \
    X(DDS_PLUGIN_GLUE_LOG_DETACH_FAILURE_s, 0x20f1f02u, "Failed to detach %s\n")                         \
    X(DDS_PLUGIN_GLUE_LOG_LIBRARY_NOT_ATTACHED, 0x20f1f03u, "Library is not attached\n")                 \
    X(DDS_PLUGIN_GLUE_LOG_UPDATE_LOCATORS_FAILURE_s, 0x20f1f04u, "Failed to update locators: %s\n")

DDS_PLUGIN_GLUE_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
