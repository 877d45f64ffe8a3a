#ifndef QEL_TYPEOBJECT_TYPEOBJECTLOG_H
#define QEL_TYPEOBJECT_TYPEOBJECTLOG_H

#include "cdr/CdrLog.h"
#include "log/CommonMessages.h"

/*
 * The TypeObject code logs through the CDR module's masks with submodule bit
 * 0x4. Its own records, once: X(NAME, code, format); codes stay unique
 * within the CDR module (a test keeps them so).
 */
#define QEL_TYPE_OBJECT_LOG_MESSAGES(X)                                                                              \
    X(QEL_TYPE_OBJECT_LOG_SERIALIZATION_ERROR_s, 0x2072100u, "serialization error: %s\n")                            \
    X(QEL_TYPE_OBJECT_LOG_STRING_ALLOCATION_FAILURE_d, 0x2072101u, "no space on heap for string of %d characters\n") \
    X(QEL_TYPE_OBJECT_LOG_ALIGNED_ALLOCATION_FAILURE_dd, 0x2072102u,                                                 \
      "no space on heap for structure of size %d bytes aligned at %d bytes\n")                                       \
    X(QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, 0x2072103u,                                                   \
      "no space on heap for array with %d elements of size %d bytes\n")                                              \
    X(QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s, 0x2070006u, "types are not assignable: %s\n")                      \
    X(QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_ss, 0x2070002u, "types are not assignable: %s: %s\n")                 \
    X(QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss, 0x2070003u, "types are not assignable: %s: %s, %s\n")            \
    X(QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd, 0x2070004u, "members are not assignable: %s: %s (ID=%d)\n")    \
    X(QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_EQUAL_ssd, 0x207000au, "members are not equal: %s: %s (ID=%d)\n")              \
    X(QEL_TYPE_OBJECT_LOG_COLLECTION_BOUNDS_dd, 0x2070007u, "collection bounds are not assignable: %d, %d\n")        \
    X(QEL_TYPE_OBJECT_LOG_TYPES_NOT_EQUAL_s, 0x207000bu, "types are not equal: %s\n")                                \
    X(QEL_TYPE_OBJECT_LOG_TYPES_NOT_EQUAL_ss, 0x207000cu, "types are not equal: %s, %s\n")

QEL_TYPE_OBJECT_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
