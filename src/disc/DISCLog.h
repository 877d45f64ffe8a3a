#ifndef QEL_DISC_DISCLOG_H
#define QEL_DISC_DISCLOG_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in DISCLogMasks.cpp). */
extern QELLogModuleMasks DISCLog_g_masks;
void DISCLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the discovery module (0x20c). */
#define DISC_SUBMODULE_MASK_BUILTIN 0x0001u
#define DISC_SUBMODULE_MASK_PARTICIPANT 0x0002u
#define DISC_SUBMODULE_MASK_ENDPOINT 0x0004u
#define DISC_SUBMODULE_MASK_PLUGGABLE 0x0008u

/*
 * Every record of the module, once: X(NAME, code, format). Add new ones at the
 * end with the next free code; a test keeps the codes unique.
 */
#define DISC_LOG_MESSAGES(X)                                                                                          \
    X(DISC_LOG_TEXT_s, 0x20c2000u, "%s\n")                                                                            \
    X(DISC_LOG_FAILURE_s, 0x20c2001u, "!%s\n")                                                                        \
    X(DISC_LOG_PRECONDITION, 0x20c2002u, "!precondition\n")                                                           \
    X(DISC_LOG_UNKNOWN_SERVICE_KIND_d, 0x20c2003u,                                                                    \
      "An unknown service kind has been received with value %d. Kind will be set to NO_SERVICE_QOS\n")                \
    X(DISC_LOG_DESERIALIZATION_ERROR_s, 0x20c2004u, "deserialization error: %s\n")                                    \
    X(DISC_LOG_UNMATCHED_MAX_LENGTH_d, 0x20c2005u, "unmatched max length in sequence: %d\n")                          \
    X(DISC_LOG_OUT_OF_BUFFERS, 0x20c2006u, "out of buffers\n")                                                        \
    X(DISC_LOG_LIST_NOT_RECEIVED_ss, 0x20c2007u,                                                                      \
      "Did not receive the %s list because domain participant's resource limit: %s = 0\n")                            \
    X(DISC_LOG_NOT_ENOUGH_RESOURCES_ss, 0x20c2008u, "!enough resources to store all the %s for entity in topic %s\n") \
    X(DISC_LOG_TOO_MANY_LOCATORS_dsd, 0x20c2009u,                                                                     \
      "Found %d %s locators. This number exceeds the maximum number of locators per list allowed in this "            \
      "version of the library (%d). This is usually caused because the remote participant has sent too many "         \
      "locators. In some cases, this may prevent communication with the remote participant. Please consider "         \
      "reviewing the network interfaces configured in the remote participant. Also, you can prevent this "            \
      "warning by changing the value of 'dds.domain_participant.max_announced_locator_list_size' property in "        \
      "the remote participant.\n")                                                                                    \
    X(DISC_LOG_TRANSPORT_INFO_CUT, 0x20c200au,                                                                        \
      "Will not receive the entire transport_info list. Check that the domain participant's resource limit, "         \
      "transport_info_list_max_length, is large enough\n")                                                            \
    X(DISC_LOG_SERIALIZATION_ERROR_s, 0x20c200bu, "serialization error: %s\n")                                        \
    X(DISC_LOG_CREATE_FAILURE_s, 0x20c200cu, "!create %s\n")                                                          \
    X(DISC_LOG_GET_FAILURE_s, 0x20c200du, "!get %s\n")                                                                \
    X(DISC_LOG_COMPRESSION_ERROR_s, 0x20c200eu, "compression error: %s\n")                                            \
    X(DISC_LOG_UNCOMPRESSION_ERROR_s, 0x20c200fu, "uncompression error: %s\n")                                        \
    X(DISC_LOG_REMOTE_TOO_MANY_LOCATORS_xxxsd, 0x20c2010u,                                                            \
      "Remote participant (host=0x%08X, app=0x%08X, instance=0x%08X) sent a number of %s locators that exceeds "      \
      "the maximum number of locators per list allowed in this version of the library (%d). This is usually "         \
      "caused because the remote participant has sent too many locators. In some cases, this may prevent "            \
      "communication with the remote participant. Please consider reviewing the network interfaces configured "       \
      "in the remote participant. Also, you can prevent this warning by changing the value of "                       \
      "'dds.domain_participant.max_announced_locator_list_size' property in the remote participant.\n")               \
    X(DISC_LOG_ADD_FAILURE_s, 0x20c2011u, "!add %s\n")                                                                \
    X(DISC_LOG_TYPE_CODE_NOT_SENT_s, 0x20c2012u,                                                                      \
      "Not sending the type code information associated with the topic %s, since type_code_max_serialized_length "    \
      "parameter in <domainQos>.resource_limits is set to 0\n")                                                       \
    X(DISC_LOG_TYPE_OBJECT_NOT_SENT_s, 0x20c2013u,                                                                    \
      "Not sending the type object information associated with the topic %s, since "                                  \
      "type_object_max_serialized_length parameter in <domainQos>.resource_limits is set to 0\n")                     \
    X(DISC_LOG_TYPE_CODE_SEND_PROBLEM_s, 0x20c2014u,                                                                  \
      "Problems sending the type code information associated with the topic %s. Check "                               \
      "type_code_max_serialized_length parameter in <domainQos>.resource_limits\n")                                   \
    X(DISC_LOG_TYPE_OBJECT_SEND_PROBLEM_s, 0x20c2015u,                                                                \
      "Problems sending the type object information associated with the topic %s. Check "                             \
      "type_object_max_serialized_length parameter in <domainQos>.resource_limits\n")                                 \
    X(DISC_LOG_TYPE_CODE_RECEIVE_PROBLEM, 0x20c2016u,                                                                 \
      "Problems receiving type code information. Check type_code_max_serialized_length parameter in "                 \
      "<domainQos>.resource_limits\n")                                                                                \
    X(DISC_LOG_TYPE_OBJECT_RECEIVE_PROBLEM, 0x20c2017u,                                                               \
      "Problems receiving type object information. Check type_object_max_deserialized_length parameter in "           \
      "<domainQos>.resource_limits\n")                                                                                \
    X(DISC_LOG_TYPE_OBJECT_COMPRESSION_UNSUPPORTED, 0x20c2018u,                                                       \
      "Received type information for a remote Participant that does not support TypeObject compression.\n"            \
      "TypeObject compression is currently enabled for the local participant, which may prevent communication "       \
      "between local and remote Participant if registered typenames are different.\nIn order to avoid this issue, "   \
      "please set DiscoveryConfigQosPolicy's endpoint_type_object_lb_serialization_threshold to -1 to disable "       \
      "TypeObject compression.\n")

DISC_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
