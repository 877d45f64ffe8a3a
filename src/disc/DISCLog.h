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
      "TypeObject compression.\n")                                                                                    \
    X(DISC_LOG_NO_HEAP_STRUCTURE_d, 0x20c2019u, "no space on heap for structure of size %d bytes\n")                  \
    X(DISC_LOG_NO_HEAP_STRING_d, 0x20c201au, "no space on heap for string of %d characters\n")                        \
    X(DISC_LOG_INIT_FAILURE_s, 0x20c201bu, "!init %s\n")                                                              \
    X(DISC_LOG_SET_LOCAL_PARTICIPANT_LISTENER, 0x20c201cu, "!set local participant config listener\n")                \
    X(DISC_LOG_SET_LOCAL_ENDPOINT_LISTENER, 0x20c201du, "!set local endpoint config listener\n")                      \
    X(DISC_LOG_CREATE_TABLE_s, 0x20c201eu, "!create table %s\n")                                                      \
    X(DISC_LOG_CREATE_WORKER_OBJECT, 0x20c201fu, "!create worker-specific object\n")                                  \
    X(DISC_LOG_MANAGER_DISABLED, 0x20c2020u, "Plugin manager already disabled, call has no effect\n")                 \
    X(DISC_LOG_WORKER_EA_s, 0x20c2021u, "worker %s !EA\n")                                                            \
    X(DISC_LOG_EXCEEDED_MAXIMUM_sd, 0x20c2022u, "%s exceeded maximum count %d\n")                                     \
    X(DISC_LOG_START_s, 0x20c2023u, "!start %s\n")                                                                    \
    X(DISC_LOG_LOCK_s, 0x20c2024u, "!lock %s\n")                                                                      \
    X(DISC_LOG_REMOVE_TABLE_s, 0x20c2025u, "!remove table %s\n")                                                      \
    X(DISC_LOG_MODIFY_s, 0x20c2026u, "!modify %s\n")                                                                  \
    X(DISC_LOG_REMOVE_RECORD_s, 0x20c2027u, "!remove record %s\n")                                                    \
    X(DISC_LOG_GOTO_WR_s, 0x20c2028u, "!goto WR %s\n")                                                                \
    X(DISC_LOG_BAD_PARAMETER_s, 0x20c2029u, "bad parameter %s\n")                                                     \
    X(DISC_LOG_AT_TIME_xx, 0x20c202au, "at {%08x,%08X}\n")                                                            \
    X(DISC_LOG_NEW_LOCAL_PARTICIPANT_s, 0x20c202bu, "announcing new local participant: %s\n")                         \
    X(DISC_LOG_MODIFIED_LOCAL_PARTICIPANT_s, 0x20c202cu, "announcing modified local participant: %s\n")               \
    X(DISC_LOG_BEFORE_DISPOSED_LOCAL_PARTICIPANT_s, 0x20c202du, "announcing before disposed local participant: %s\n") \
    X(DISC_LOG_AFTER_DISPOSED_LOCAL_PARTICIPANT_s, 0x20c202eu, "announcing after disposed local participant: %s\n")   \
    X(DISC_LOG_NEW_LOCAL_PUBLICATION_s, 0x20c202fu, "announcing new local publication: %s\n")                         \
    X(DISC_LOG_MODIFIED_LOCAL_PUBLICATION_s, 0x20c2030u, "announcing modified local publication: %s\n")               \
    X(DISC_LOG_DISPOSED_LOCAL_PUBLICATION_s, 0x20c2031u, "announcing disposed local publication: %s\n")               \
    X(DISC_LOG_NEW_LOCAL_SUBSCRIPTION_s, 0x20c2032u, "announcing new local subscription: %s\n")                       \
    X(DISC_LOG_MODIFIED_LOCAL_SUBSCRIPTION_s, 0x20c2033u, "announcing modified local subscription: %s\n")             \
    X(DISC_LOG_DISPOSED_LOCAL_SUBSCRIPTION_s, 0x20c2034u, "announcing disposed local subscription: %s\n")             \
    X(DISC_LOG_REMOTE_ENTITY_REMOVED_s, 0x20c2035u, "remote entity removed from database: %s\n")                      \
    X(DISC_LOG_NO_PDP_ASSERTER, 0x20c2036u, "!could not find PDP asserter for remote participant\n")                  \
    X(DISC_LOG_ACTIVATE_LISTENERS_s, 0x20c2037u, "!activate %s plugin listeners\n")                                   \
    X(DISC_LOG_ENDPOINT_DISCOVERY_NOT_ENABLED_ss, 0x20c2038u,                                                         \
      "endpoint discovery is not enabled for participant: %s (%s)\n")                                                 \
    X(DISC_LOG_PLUGIN_ACCEPTED_s, 0x20c2039u, "plugin accepted new remote participant: %s\n")                         \
    X(DISC_LOG_PLUGIN_REJECTED_s, 0x20c203au, "plugin rejected new remote participant: %s\n")                         \
    X(DISC_LOG_NO_EDP_ACCEPTED_s, 0x20c203bu, "no EDPs accepted new remote participant: %s\n")                        \
    X(DISC_LOG_FEW_EDPS_ACCEPTED_dds, 0x20c203cu,                                                                     \
      "only %d EDP(s) accepted new remote participant (desired redundancy %d): %s\n")                                 \
    X(DISC_LOG_ASSERT_REMOTE_ENDPOINT_s, 0x20c203du, "!assert remote endpoint: %s\n")                                 \
    X(DISC_LOG_OWN_ENTITY_s, 0x20c203eu, "plugin asserting participant's own entity (ignored): %s\n")                 \
    X(DISC_LOG_PARTICIPANT_NOT_ASSERTED_s, 0x20c203fu,                                                                \
      "remote participant of remote endpoint not previously asserted: %s\n")                                          \
    X(DISC_LOG_UNEXPECTED_NON_SECURE_DISCOVERY_xxxxxxxs, 0x20c2040u,                                                  \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] unexpected non-secure discovery received for "    \
      "remote endpoint %x (topic: %s)\n")                                                                             \
    X(DISC_LOG_DISCOVERED_REMOTE_ENDPOINT_s, 0x20c2041u, "plugin discovered/updated remote endpoint: %s\n")           \
    X(DISC_LOG_IGNORED_BY_USER_s, 0x20c2042u, "remote entity ignored by user: %s\n")                                  \
    X(DISC_LOG_COOKIE_ASSERT_FAILURE_s, 0x20c2043u, "could not assert remote entity with cookie: %s\n")               \
    X(DISC_LOG_ENDPOINT_NOT_KNOWN_s, 0x20c2044u, "remote endpoint not known by plugin: %s\n")                         \
    X(DISC_LOG_UNREGISTER_REMOTE_ENDPOINT_s, 0x20c2045u, "!unregister remote endpoint: %s\n")                         \
    X(DISC_LOG_ENDPOINT_NOT_ASSERTED_BY_PLUGIN_s, 0x20c2046u,                                                         \
      "remote endpoint not previously asserted by plugin: %s\n")                                                      \
    X(DISC_LOG_PLUGIN_UNREGISTERED_ENDPOINT_s, 0x20c2047u, "plugin unregistered remote endpoint: %s\n")               \
    X(DISC_LOG_FULLY_UNREGISTERED_ENDPOINT_s, 0x20c2048u, "fully unregistered remote endpoint: %s\n")                 \
    X(DISC_LOG_REMOTE_ENTITY_UNREGISTERED_s, 0x20c2049u, "remote entity unregistered: %s\n")                          \
    X(DISC_LOG_REMOVE_REMOTE_ENDPOINT_s, 0x20c204au, "!remove remote endpoint: %s\n")                                 \
    X(DISC_LOG_DISPOSED_REMOTE_ENDPOINT_s, 0x20c204bu, "plugin discovered disposed remote endpoint: %s\n")            \
    X(DISC_LOG_ASSERT_SECURE_REMOTE_xxxxxxs, 0x20c204cu,                                                              \
      "[Local Participant: %x %x %x] [Remote Participant: %x %x %x] !assert remote %s\n")                             \
    X(DISC_LOG_ASSERT_REMOTE_ENDPOINT, 0x20c204du, "!assert remote endpoint\n")                                       \
    X(DISC_LOG_DISCOVERED_REMOTE_PARTICIPANT_s, 0x20c204eu, "plugin discovered/updated remote participant: %s\n")     \
    X(DISC_LOG_REMOVED_BY_USER_s, 0x20c204fu, "remote entity removed by user: %s\n")                                  \
    X(DISC_LOG_ASSERT_REMOTE_PARTICIPANT_s, 0x20c2050u, "!assert remote participant: %s\n")                           \
    X(DISC_LOG_PARTICIPANT_NOT_ASSERTED_BY_PLUGIN_s, 0x20c2051u,                                                      \
      "remote participant not previously asserted by plugin: %s\n")                                                   \
    X(DISC_LOG_PARTICIPANT_NOT_KNOWN_s, 0x20c2052u, "remote participant not known by plugin: %s\n")                   \
    X(DISC_LOG_UNREGISTER_REMOTE_PARTICIPANT_s, 0x20c2053u, "!unregister remote participant: %s\n")                   \
    X(DISC_LOG_PLUGIN_UNREGISTERED_PARTICIPANT_s, 0x20c2054u, "plugin unregistered remote participant: %s\n")         \
    X(DISC_LOG_FULLY_UNREGISTERED_PARTICIPANT_s, 0x20c2055u, "fully unregistered remote participant: %s\n")           \
    X(DISC_LOG_REMOVE_REMOTE_PARTICIPANT_s, 0x20c2056u, "!remove remote participant: %s\n")                           \
    X(DISC_LOG_DISPOSED_REMOTE_PARTICIPANT_s, 0x20c2057u, "plugin discovered disposed remote participant: %s\n")      \
    X(DISC_LOG_REMOVE_PARTICIPANT_ENDPOINTS_s, 0x20c2058u, "!remove remote endpoints of remote participant: %s\n")    \
    X(DISC_LOG_REMOVING_BY_COOKIE_d, 0x20c2059u, "plugin removing %d remote entities by cookie\n")                    \
    X(DISC_LOG_REANNOUNCING_SELF_s, 0x20c205au, "re-announcing participant self: %s\n")                               \
    X(DISC_LOG_ADDING_PEER_xxx, 0x20c205bu, "adding peer participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")    \
    X(DISC_LOG_SET_WRITER_PROPERTY, 0x20c205cu, "!set writer property\n")                                             \
    X(DISC_LOG_RESEND, 0x20c205du, "!resend\n")                                                                       \
    X(DISC_LOG_PLUGIN_NOT_ENABLED, 0x20c205eu, "plugin not enabled\n")                                                \
    X(DISC_LOG_TAKE, 0x20c205fu, "!take\n")                                                                           \
    X(DISC_LOG_GET_KEY, 0x20c2060u, "!get key\n")                                                                     \
    X(DISC_LOG_PA_ONLY_IGNORED_xxx, 0x20c2061u,                                                                       \
      "PA-only mode, ignored discovered participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")                     \
    X(DISC_LOG_SPDP_ONLY_IGNORED_xxx, 0x20c2062u,                                                                     \
      "SPDP-only mode, ignored PA server participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")                    \
    X(DISC_LOG_NEW_PARTICIPANT_xxx, 0x20c2063u,                                                                       \
      "discovered new participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")                                       \
    X(DISC_LOG_ASSERT_REMOTE_PARTICIPANT, 0x20c2064u, "!assert remote participant\n")                                 \
    X(DISC_LOG_IGNORED_PARTICIPANT_xxx, 0x20c2065u,                                                                   \
      "ignored remote participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")                                       \
    X(DISC_LOG_MODIFIED_PARTICIPANT_xxx, 0x20c2066u,                                                                  \
      "discovered modified participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")                                  \
    X(DISC_LOG_DISPOSED_PARTICIPANT_xxx, 0x20c2067u,                                                                  \
      "discovered disposed participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")                                  \
    X(DISC_LOG_REMOVE_REMOTE_ENDPOINT, 0x20c2068u, "!remove remote endpoint\n")                                       \
    X(DISC_LOG_REMOVE_REMOTE_PARTICIPANT, 0x20c2069u, "!remove remote participant\n")                                 \
    X(DISC_LOG_UNREGISTERED_PARTICIPANT_xxx, 0x20c206au,                                                              \
      "discovered unregistered participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")                              \
    X(DISC_LOG_FOREIGN_PARTICIPANT_SAMPLE_xxxxxx, 0x20c206bu,                                                         \
      "dropped participant sample of host=0x%08X, app=0x%08X, instance=0x%08X sent by host=0x%08X, app=0x%08X, "      \
      "instance=0x%08X\n")                                                                                            \
    X(DISC_LOG_ANNOUNCING_NEW_PUBLICATION_s, 0x20c206cu, "announcing new publication: %s\n")                          \
    X(DISC_LOG_ANNOUNCING_MODIFIED_PUBLICATION_s, 0x20c206du, "announcing modified publication: %s\n")                \
    X(DISC_LOG_ANNOUNCING_DISPOSED_PUBLICATION_s, 0x20c206eu, "announcing disposed publication: %s\n")                \
    X(DISC_LOG_ANNOUNCING_NEW_SUBSCRIPTION_s, 0x20c206fu, "announcing new subscription: %s\n")                        \
    X(DISC_LOG_ANNOUNCING_MODIFIED_SUBSCRIPTION_s, 0x20c2070u, "announcing modified subscription: %s\n")              \
    X(DISC_LOG_ANNOUNCING_DISPOSED_SUBSCRIPTION_s, 0x20c2071u, "announcing disposed subscription: %s\n")              \
    X(DISC_LOG_REGISTER_INSTANCE, 0x20c2072u, "!register instance\n")                                                 \
    X(DISC_LOG_INVALID_INSTANCE_HANDLE, 0x20c2073u, "invalid instance handle\n")                                      \
    X(DISC_LOG_WRITE, 0x20c2074u, "!write\n")                                                                         \
    X(DISC_LOG_DISPOSE, 0x20c2075u, "!dispose\n")                                                                     \
    X(DISC_LOG_DISCOVERED_PUBLICATION_s, 0x20c2076u, "discovered publication: %s\n")                                  \
    X(DISC_LOG_DISCOVERED_DISPOSED_PUBLICATION_s, 0x20c2077u, "discovered disposed publication: %s\n")                \
    X(DISC_LOG_DISCOVERED_UNREGISTERED_PUBLICATION_s, 0x20c2078u, "discovered unregistered publication: %s\n")        \
    X(DISC_LOG_DISCOVERED_SUBSCRIPTION_s, 0x20c2079u, "discovered subscription: %s\n")                                \
    X(DISC_LOG_DISCOVERED_DISPOSED_SUBSCRIPTION_s, 0x20c207au, "discovered disposed subscription: %s\n")              \
    X(DISC_LOG_DISCOVERED_UNREGISTERED_SUBSCRIPTION_s, 0x20c207bu, "discovered unregistered subscription: %s\n")      \
    X(DISC_LOG_UNREGISTER_REMOTE_ENDPOINT, 0x20c207cu, "!unregister remote endpoint\n")                               \
    X(DISC_LOG_DESTROY_LOCAL_ENDPOINT, 0x20c207du, "!destroy local endpoint\n")                                       \
    X(DISC_LOG_DESTROY_GROUP_s, 0x20c207eu, "!destroy group %s\n")                                                    \
    X(DISC_LOG_DESTROY_TOPIC, 0x20c207fu, "!destroy topic\n")                                                         \
    X(DISC_LOG_FOREIGN_ENDPOINT_SAMPLE_ss, 0x20c2080u, "dropped endpoint sample of %s sent by %s\n")                  \
    X(DISC_LOG_REMOVE_COOKIE_PDF, 0x20c2081u, "!remove cookie (PDF)\n")                                               \
    X(DISC_LOG_ENABLE_TOPIC_s, 0x20c2082u, "!enable topic %s\n")                                                      \
    X(DISC_LOG_ENABLE_GROUP_s, 0x20c2083u, "!enable group %s\n")                                                      \
    X(DISC_LOG_ENABLE_ENDPOINT, 0x20c2084u, "!enable endpoint\n")                                                     \
    X(DISC_LOG_CREATE_LOCAL_ENDPOINT, 0x20c2085u, "!create local endpoint\n")                                         \
    X(DISC_LOG_KEY_PROTECTION_CLEARED_ss, 0x20c2086u,                                                                 \
      "%s is incompatible with key protection. %s's is_key_protected has been set to false.")                         \
    X(DISC_LOG_ENABLE_ANNOUNCER_s, 0x20c2087u, "!enable announcer %s\n")                                              \
    X(DISC_LOG_ENABLE_DETECTOR_s, 0x20c2088u, "!enable detector %s\n")                                                \
    X(DISC_LOG_CREATE_TYPE_s, 0x20c2089u, "!create type %s\n")                                                        \
    X(DISC_LOG_REGISTER_TYPE_s, 0x20c208au, "!register type %s\n")                                                    \
    X(DISC_LOG_CREATE_TOPIC_s, 0x20c208bu, "!create topic %s\n")                                                      \
    X(DISC_LOG_CREATE_GROUP_s, 0x20c208cu, "!create group %s\n")                                                      \
    X(DISC_LOG_REGISTER_PLUGIN, 0x20c208du, "!register plugin\n")                                                     \
    X(DISC_LOG_ASSERT_COOKIE_PDF, 0x20c208eu, "!assert cookie (PDF)\n")                                               \
    X(DISC_LOG_UNREGISTER_REMOTE_PARTICIPANT, 0x20c208fu, "!unregister remote participant\n")                         \
    X(DISC_LOG_RESTARTED_PARTICIPANT_xxx, 0x20c2090u,                                                                 \
      "discovered restarted participant: host=0x%08X, app=0x%08X, instance=0x%08X\n")                                 \
    X(DISC_LOG_NAME_TOO_LONG_u, 0x20c2091u,                                                                           \
      "received an entity name of %u characters, longer than the 255 kept: the entity is known without it\n")

DISC_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
