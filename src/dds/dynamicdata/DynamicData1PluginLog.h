#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA1PLUGINLOG_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA1PLUGINLOG_H

#include "dds/dynamicdata/DynamicData1Log.h"

/*
 * Records of the first-generation type plug-in and its wire conversions:
 * X(NAME, code, format), codes 0x20f1880..0x20f18ff (the upper half of the
 * first generation's range). Messages carry no leading blank.
 */
#define DDS_DYNAMICDATA1_PLUGIN_LOG_MESSAGES(X)                                                                      \
    X(DDS_DD1PLUGIN_LOG_TEXT_s, 0x20f1880u, "%s\n")                                                                  \
    X(DDS_DD1PLUGIN_LOG_SERIALIZATION_ERROR_s, 0x20f1881u, "serialization error: %s\n")                              \
    X(DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, 0x20f1882u, "deserialization error: %s\n")                          \
    X(DDS_DD1PLUGIN_LOG_INVALID_ENCAPSULATION_d, 0x20f1883u, "invalid encapsulation id %d\n")                        \
    X(DDS_DD1PLUGIN_LOG_NO_HEAP_STRUCTURE_d, 0x20f1884u, "no space on heap for structure of size %d bytes\n")        \
    X(DDS_DD1PLUGIN_LOG_INIT_FAILURE_s, 0x20f1885u, "!init %s\n")                                                    \
    X(DDS_DD1PLUGIN_LOG_FAILURE_s, 0x20f1886u, "!%s\n")                                                              \
    X(DDS_DD1PLUGIN_LOG_CREATE_FAILURE_s, 0x20f1887u, "!create %s\n")                                                \
    X(DDS_DD1PLUGIN_LOG_NODE_FAILURE_s, 0x20f1888u, "ERROR: Failed to create %s\n")                                  \
    X(DDS_DD1PLUGIN_LOG_STRING_TOO_LONG_lus, 0x20f1889u,                                                             \
      "incoming string length (%lu) for a string member in type %s is too large. \n\tThis is indicative of "         \
      "possible stream corruption or an incorrect type being used for deserialization. \n")                          \
    X(DDS_DD1PLUGIN_LOG_UNKNOWN_ENUMERATOR_sssdd, 0x20f188au,                                                        \
      "Deserializing sample with type %s. Found unknown enumerator for type %s::%s with value %d, initializing the " \
      "enumeration to its default value: %d.\n")                                                                     \
    X(DDS_DD1PLUGIN_LOG_UNKNOWN_DISCRIMINATOR_s, 0x20f188bu,                                                         \
      "Deserializing sample with type %s. Found unknown union discriminator, initializing to the default "           \
      "discriminator.\n")                                                                                            \
    X(DDS_DD1PLUGIN_LOG_UNKNOWN_NESTED_DISCRIMINATOR_sss, 0x20f188cu,                                                \
      "Deserializing sample with type %s. Found unknown union discriminator for union with type %s::%s, "            \
      "initializing to the default discriminator.\n")                                                                \
    X(DDS_DD1PLUGIN_LOG_NO_HEAP_ALIGNED_dd, 0x20f188du,                                                              \
      "no space on heap for structure of size %d bytes aligned at %d bytes\n")                                       \
    X(DDS_DD1PLUGIN_LOG_NO_HEAP_ARRAY_dd, 0x20f188eu, "no space on heap for array with %d elements of size %d bytes\n")

DDS_DYNAMICDATA1_PLUGIN_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
