#ifndef QEL_DDS_FACTORY_FACTORYLOG_H
#define QEL_DDS_FACTORY_FACTORYLOG_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"

/* Submodule bits of the DDS module that only the factory's sites use. */
#define DDS_SUBMODULE_MASK_ASYNC_WAITSET 0x800u
#define DDS_SUBMODULE_MASK_FACTORY_XML_PLUGIN 0x200000u

/*
 * Records only the factory uses. They take the code block 0x20f5000 of the
 * DDS module so that the shared records can grow without meeting them.
 */
static const QELLogMessage DDS_FACTORY_LOG_RECURSIVE_CALLBACK_dd = {
    0x20f5000u, "INTERNAL ERROR: recursive callback detected, previous status kind: %d current status kind: %d\n"};
static const QELLogMessage DDS_FACTORY_LOG_CALLBACK_FORBIDS_ALL = {
    0x20f5001u, "ERROR: Callback does not allow recursive operation\n"};
static const QELLogMessage DDS_FACTORY_LOG_ILLEGAL_IN_CALLBACK = {0x20f5002u,
                                                                  "ERROR: This operation is illegal in callback\n"};
static const QELLogMessage DDS_FACTORY_LOG_DELETE_IN_OWN_CALLBACK = {
    0x20f5003u, "ERROR: Cannot delete entity within the entity's callback\n"};
static const QELLogMessage DDS_FACTORY_LOG_EA_LEVEL_dd = {
    0x20f5004u,
    "INTERNAL ERROR: illegal operation due to exclusive area problem. Cannot enter EA from level %d to level %d\n"};
static const QELLogMessage DDS_FACTORY_LOG_REGISTRY_NOT_EMPTY = {0x20f5005u, "The list of records is not empty\n"};
static const QELLogMessage DDS_FACTORY_LOG_REGISTRY_LOCKING = {0x20f5006u, "Locking the storage service\n"};
static const QELLogMessage DDS_FACTORY_LOG_REGISTRY_UNLOCKING = {0x20f5007u, "Unlocking the storage service\n"};
static const QELLogMessage DDS_FACTORY_LOG_RECORD_NOT_FOUND_s = {0x20f5008u,
                                                                 "The record with key %s was not found\n"};
static const QELLogMessage DDS_FACTORY_LOG_CREATE_FAILURE_s = {0x20f5009u, "ERROR: Failed to create %s\n"};
static const QELLogMessage DDS_FACTORY_LOG_WELCOME_s = {0x20f500au, "Welcome to HUVA\n%s\r\n"};
static const QELLogMessage DDS_FACTORY_LOG_INCONSISTENT_QOS = {0x20f500bu, "ERROR: Inconsistent QoS\n"};
static const QELLogMessage DDS_FACTORY_LOG_LOADING_PROFILES = {0x20f500cu, "ERROR: loading profiles\n"};
static const QELLogMessage DDS_FACTORY_LOG_LOADING_PROFILES_FILE_s = {0x20f500du,
                                                                      "ERROR: loading profiles file '%s'\n"};
static const QELLogMessage DDS_FACTORY_LOG_MALFORMED_URL_s = {0x20f500eu, "ERROR: malformed URL '%s'\n"};
static const QELLogMessage DDS_FACTORY_LOG_OPENING_GROUP_s = {0x20f500fu,
                                                              "ERROR: opening profiles group files '%s'\n"};
static const QELLogMessage DDS_FACTORY_LOG_PROFILE_NOT_FOUND_ss = {0x20f5010u,
                                                                   "ERROR: Profile '%s::%s' not found\n"};
static const QELLogMessage DDS_FACTORY_LOG_NOT_FOUND_s = {0x20f5011u, "ERROR: %s not found\n"};
/* A value that does not fit its buffer is refused rather than cut into another name. */
static const QELLogMessage DDS_FACTORY_LOG_VALUE_TOO_LONG_sd = {
    0x20f5012u, "ERROR: value of %s is longer than %d characters\n"};
static const QELLogMessage DDS_FACTORY_LOG_PATH_TOO_LONG_sd = {
    0x20f5013u, "ERROR: profile path '%.64s...' is longer than %d characters\n"};

#endif
