#ifndef QEL_DDS_INFRASTRUCTURE_DDSLOGMESSAGES_H
#define QEL_DDS_INFRASTRUCTURE_DDSLOGMESSAGES_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in DDSLogMasks.cpp). */
extern QELLogModuleMasks DDSLog_g_masks;
void DDSLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/*
 * Records of the DDS interface module (0x20f) shared by its folders.
 * Submodule bits of the DDS interface module.
 */
#define DDS_SUBMODULE_MASK_SEQUENCE 0x1u
#define DDS_SUBMODULE_MASK_WSTRING 0x2u
#define DDS_SUBMODULE_MASK_INFRASTRUCTURE 0x4u
#define DDS_SUBMODULE_MASK_DOMAIN 0x8u
#define DDS_SUBMODULE_MASK_TOPIC 0x20u
#define DDS_SUBMODULE_MASK_SUBSCRIPTION 0x40u
#define DDS_SUBMODULE_MASK_PUBLICATION 0x80u
#define DDS_SUBMODULE_MASK_CONFIG 0x200u
#define DDS_SUBMODULE_MASK_XML 0x20000u

/*
 * Records keep the system's published codes. A record without one takes the next
 * free code from 0x20f0f00 upward; add it at the end.
 */
static const QELLogMessage DDS_LOG_BAD_PARAMETER_s = {0x20f0000u, "ERROR: Bad parameter: %s\n"};
static const QELLogMessage DDS_LOG_OUT_OF_RESOURCES_s = {0x20f0f00u, "ERROR: Out of resources for %s\n"};
static const QELLogMessage DDS_LOG_COPY_FAILURE_s = {0x20f0024u, "ERROR: Failed to copy %s\n"};
static const QELLogMessage DDS_LOG_SET_FAILURE_s = {0x20f0006u, "ERROR: Failed to set %s\n"};
static const QELLogMessage DDS_LOG_GET_FAILURE_s = {0x20f0005u, "ERROR: Failed to get %s\n"};
static const QELLogMessage DDS_LOG_INCONSISTENT_POLICY_s = {0x20f002eu, "inconsistent QoS policy: %s\n"};
static const QELLogMessage DDS_LOG_INCONSISTENT_POLICIES_ss = {0x20f002fu, "inconsistent QoS policies: %s and %s\n"};
/* Published with the bad-parameter code; a code of its own tells the two apart. */
static const QELLogMessage DDS_LOG_SEQUENCE_NOT_OWNER = {0x20f00ffu, "ERROR: Sequence does not own element buffer\n"};
static const QELLogMessage DDS_LOG_MEMORY_ALLOCATION_dd = {0x20f000cu, "memory allocation: original %d, new %d\n"};
static const QELLogMessage DDS_LOG_SET_SEQUENCE_LENGTH_FAILURE_sd = {0x20f0f01u,
                                                                    "ERROR: error setting %s sequence length to %d\n"};
static const QELLogMessage DDS_LOG_INITIALIZE_FAILURE_s = {0x20f0f02u, "ERROR: Failed to initialize %s\n"};
static const QELLogMessage DDS_LOG_INCONSISTENT_ENTITY_FIELD_ss = {0x20f0810u,
                                                                   "found inconsistent entity %s, field %s\n"};
static const QELLogMessage DDS_LOG_IMMUTABLE_POLICY_s = {0x20f0f03u, "ERROR: Trying to change immutable policy %s\n"};

static const QELLogMessage DDS_LOG_XML_PARSE_ERROR_ds = {0x20f0f04u, "Parse error at line %d: %s\n"};
static const QELLogMessage DDS_LOG_XML_PARSE_ERROR_s = {0x20f0f05u, "Parse error: %s\n"};
static const QELLogMessage DDS_LOG_XML_INTERNAL_PARSE_ERROR_ds = {0x20f0f06u,
                                                                  "Internal error while parsing line %d: %s\n"};
static const QELLogMessage DDS_LOG_XML_INTERNAL_ERROR_s = {0x20f0f07u, "Internal error: %s\n"};
static const QELLogMessage DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds = {0x20f0f08u,
                                                                "Parse error at line %d: Attribute '%s' is required\n"};
static const QELLogMessage DDS_LOG_UNSUPPORTED_s = {0x20f0f09u, "unsupported %s\n"};
static const QELLogMessage DDS_LOG_RESIZE_SEQUENCE_FAILURE_ll = {0x20f0f0au, " Could not resize sequence to length = %lu with max = %lu. \n"};
static const QELLogMessage DDS_LOG_GET_SEQUENCE_REFERENCE_FAILURE_d = {0x20f0f0bu,
                                                                       "ERROR: error getting sequence reference %d\n"};
static const QELLogMessage DDS_LOG_CUT_LAST_ELEMENT_LEFT_OUT_sds = {
    0x20f0f0cu, "%s: the value reaches the %d characters kept, its last element \"%s\" may be cut and is left out\n"};

#endif
