#ifndef QEL_DDS_XML_QOS_HANDLERLOGMESSAGES_H
#define QEL_DDS_XML_QOS_HANDLERLOGMESSAGES_H

#include "log/Log.h"

/* Records of the participant, transport, property and thread element handlers: the block 0x20f4480 of the DDS module. */
static const QELLogMessage DDS_XMLQOS_LOG_UNSUPPORTED_VALUE_ds = {
    0x20f4480u, "Parse warning at line %d: value '%s' is not supported in QEL Bruvane DDS Pro\n"};
static const QELLogMessage DDS_XMLQOS_LOG_ADD_PROPERTY_FAILURE_s = {0x20f4481u,
                                                                   "Internal error adding the property: %s\n"};
static const QELLogMessage DDS_XMLQOS_LOG_ASSERT_TAG_FAILURE_s = {0x20f4482u, "!assert %s\n"};
static const QELLogMessage DDS_XMLQOS_LOG_ADD_TAG_FAILURE_s = {0x20f4483u, "!add %s\n"};
static const QELLogMessage DDS_XMLQOS_LOG_TZOP_PROPERTY_FAILURE = {0x20f4484u,
                                                                  "Error: unable to assert the TZOP property\n"};

#endif
