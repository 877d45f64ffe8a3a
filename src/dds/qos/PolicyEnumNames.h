#ifndef QEL_DDS_QOS_POLICYENUMNAMES_H
#define QEL_DDS_QOS_POLICYENUMNAMES_H

#include "dds/qos/PolicyHelpers.h"

/*
 * The names of the enumerations that more than one policy field, or a
 * policy's save and its XML element, use: each list is written once, here
 * given with its length so that field rows can count it.
 */
extern const DDS_QosEnumName DDS_RELIABILITY_KIND_NAMES[2];
extern const DDS_QosEnumName DDS_HISTORY_KIND_NAMES[2];
extern const DDS_QosEnumName DDS_ACCESS_SCOPE_NAMES[4];
extern const DDS_QosEnumName DDS_IGNORED_ENTITY_REPLACEMENT_KIND_NAMES[2];
extern const DDS_QosEnumName DDS_PUBLISH_MODE_KIND_NAMES[2];
extern const DDS_QosEnumName DDS_REMOTE_PARTICIPANT_PURGE_KIND_NAMES[2];
extern const DDS_QosEnumName DDS_RTPS_AUTO_ID_KIND_NAMES[3];
extern const DDS_QosEnumName DDS_CDR_PADDING_KIND_NAMES[3];

/* A names list as the (names, count) pair the readers take. */
#define DDS_QOS_ENUM_NAMES(ARRAY) (ARRAY), DDS_QOS_COUNT_OF(ARRAY)

#endif
