#ifndef QEL_XCDR_XCDRLOGMESSAGES_H
#define QEL_XCDR_XCDRLOGMESSAGES_H

#include "log/Log.h"

/*
 * Every record of the interpreter (module 0x22c), once: X(kind, code,
 * argument tags, format). Tags: t text, i signed 32, u unsigned 32, I signed
 * 64, U unsigned 64, d double. Kinds 0 to 3 print the common precondition and
 * heap records. A test keeps the codes unique.
 */
#define QEL_XCDR_LOG_MESSAGES(X)                                                                          \
    X(4, 0x22C1004u, "t", "%s serialization error\n")                                                     \
    X(5, 0x22C1005u, "tt", "%s:%s serialization error\n")                                                 \
    X(6, 0x22C1006u, "ttuu", "%s:%s serialization error. String length %u is larger than maximum %u\n")   \
    X(7, 0x22C1007u, "ttuu", "%s:%s serialization error. Sequence length %u is larger than maximum %u\n") \
    X(8, 0x22C1008u, "tti", "%s:%s serialization error. Invalid enumerator value %d\n")                   \
    X(9, 0x22C1009u, "ttIII",                                                                             \
      "%s:%s serialization error. Primitive value %lld outside valid range [%lld, %lld]\n")               \
    X(10, 0x22C100Au, "ttUUU",                                                                            \
      "%s:%s serialization error. Primitive value %llu outside valid range [%llu, %llu]\n")               \
    X(11, 0x22C100Bu, "ttddd", "%s:%s serialization error. Primitive value %f outside valid range [%f, %f]\n") \
    X(12, 0x22C100Cu, "t", "%s deserialization error\n")                                                  \
    X(13, 0x22C100Du, "tt", "%s:%s deserialization error\n")                                              \
    X(14, 0x22C100Eu, "ttuu",                                                                             \
      "%s:%s deserialization error. Received string length %u is larger than maximum %u\n")               \
    X(15, 0x22C100Fu, "ttuu",                                                                             \
      "%s:%s deserialization error. Received sequence length %u is larger than maximum %u\n")             \
    X(16, 0x22C1010u, "tti", "%s:%s deserialization error. Received invalid enumerator value %d\n")       \
    X(17, 0x22C1011u, "tti", "%s:%s deserialization error. Unknown union discriminator value %d\n")       \
    X(18, 0x22C1012u, "tu",                                                                               \
      "%s deserialization error. Received unknown parameter ID %u marked as MUST_UNDERSTAND\n")           \
    X(19, 0x22C1013u, "ttiii", "%s:%s deserialization error. Primitive value %d outside valid range [%d, %d]\n") \
    X(20, 0x22C1014u, "ttuuu", "%s:%s deserialization error. Primitive value %u outside valid range [%u, %u]\n") \
    X(21, 0x22C1015u, "ttddd", "%s:%s deserialization error. Primitive value %f outside valid range [%f, %f]\n") \
    X(22, 0x22C1016u, "t", "%s skip error\n")                                                             \
    X(23, 0x22C1017u, "tt", "%s:%s skip error\n")                                                         \
    X(24, 0x22C1018u, "ttuu", "%s:%s skip error. Skipped string length %u is larger than maximum %u\n")   \
    X(25, 0x22C1019u, "ttuu", "%s:%s skip error. Skipped sequence length %u is larger than maximum %u\n") \
    X(26, 0x22C101Au, "t", "failure generating programs for type %s\n")                                   \
    X(27, 0x22C101Bu, "tt", "failure generating %s program for type %s\n")                                \
    X(28, 0x22C101Cu, "ttut",                                                                             \
      "failure generating %s program for type %s: String maximum length %u for member %s too large\n")    \
    X(29, 0x22C101Du, "tt", "failure generating %s program for type %s: too many primitive values\n")     \
    X(30, 0x22C101Eu, "tt", "failure generating %s program for type %s: too many elements\n")             \
    X(31, 0x22C101Fu, "t", "unsupported: %s\n")                                                           \
    X(32, 0x22C1020u, "tt", "failure creating %s for type %s\n")                                          \
    X(33, 0x22C1021u, "tt", "failure getting %s for type %s\n")                                           \
    X(34, 0x22C1022u, "t", "failure initializing %s\n")                                                   \
    X(35, 0x22C1023u, "tt", "%s:%s initialize error\n")                                                   \
    X(36, 0x22C1024u, "tt", "%s:%s finalize error\n")                                                     \
    X(37, 0x22C1025u, "tt", "%s:%s copy error\n")                                                         \
    X(38, 0x22C1026u, "t", "failure creating %s\n")                                                       \
    X(39, 0x22C1027u, "", "Builder reached end of buffer\n")                                              \
    X(40, 0x22C1028u, "tt", "%s:%s Unexpected NULL value\n")                                              \
    X(41, 0x22C1029u, "", "unknown failure\n")                                                            \
    X(42, 0x22C102Au, "ii", "sequence length (%d) exceeds maximum (%d)\n")

#endif
