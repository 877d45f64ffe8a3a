#ifndef QEL_DDS_QOS_PARTICIPANTPOLICYLOG_H
#define QEL_DDS_QOS_PARTICIPANTPOLICYLOG_H

#include "dds/qos/PolicyLog.h"

/* Records of the participant-side policies alone: discovery peers and their descriptors. */
static const QELLogMessage DDS_LOG_NO_ENVIRONMENT_VARIABLE_OR_FILE_s = {0x20f0300u,
                                                                        "no environment variable or file %s\n"};
static const QELLogMessage DDS_LOG_VALUE_OF_ss = {0x20f0301u, "value of: %s=\"%s\"\n"};
static const QELLogMessage DDS_LOG_SET_SEQUENCE_MAXIMUM_FAILURE_sd = {
    0x20f0302u, "ERROR: error setting %s sequence maximum to %d\n"};
static const QELLogMessage DDS_LOG_INVALID_s = {0x20f0303u, "invalid %s\n"};
static const QELLogMessage DDS_LOG_FORMAT_UNRECOGNIZED_ss = {0x20f0304u,
                                                             "%s format is unrecognized, string value = \"%s\"\n"};
static const QELLogMessage DDS_LOG_RTPS_PEER_WITHOUT_PORT_ss = {
    0x20f0305u, "%s: RTPS peer descriptor must specify a port. Found: %s\n"};
static const QELLogMessage DDS_LOG_LOCATOR_TOO_LONG_ss = {0x20f0306u, "%s: locator string too long: %s\n"};
static const QELLogMessage DDS_LOG_AVAILABLE_SPACE_dd = {0x20f0307u, "available space %d < %d\n"};
static const QELLogMessage DDS_LOG_FAILED_s = {0x20f0308u, "!%s\n"};
static const QELLogMessage DDS_LOG_PARTICIPANT_INDEX_LIMITED_sd = {
    0x20f0309u,
    "locator \"%s\" specifies out of range max participant index, limiting to legal range [0,%d]\n"};
static const QELLogMessage DDS_LOG_PARTICIPANT_INDEX_FORMAT_ss = {
    0x20f030au, "%s: unrecognized participant id descriptor format. Expected: %s\n"};
static const QELLogMessage DDS_LOG_ENABLED_TRANSPORTS_FAILURE = {0x20f030bu,
                                                                 "!determine enabled transport plugins\n"};

#endif
