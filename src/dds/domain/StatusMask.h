#ifndef QEL_DDS_DOMAIN_STATUSMASK_H
#define QEL_DDS_DOMAIN_STATUSMASK_H

#include "dds/infrastructure/Types.h"

/* A set of DDS status bits. */
typedef DDS_UnsignedLong DDS_StatusMask;

#define DDS_INCONSISTENT_TOPIC_STATUS 0x1u
#define DDS_OFFERED_DEADLINE_MISSED_STATUS 0x2u
#define DDS_REQUESTED_DEADLINE_MISSED_STATUS 0x4u
#define DDS_OFFERED_INCOMPATIBLE_QOS_STATUS 0x20u
#define DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS 0x40u
#define DDS_SAMPLE_LOST_STATUS 0x80u
#define DDS_SAMPLE_REJECTED_STATUS 0x100u
#define DDS_DATA_ON_READERS_STATUS 0x200u
#define DDS_DATA_AVAILABLE_STATUS 0x400u
#define DDS_LIVELINESS_LOST_STATUS 0x800u
#define DDS_LIVELINESS_CHANGED_STATUS 0x1000u
#define DDS_PUBLICATION_MATCHED_STATUS 0x2000u
#define DDS_SUBSCRIPTION_MATCHED_STATUS 0x4000u
#define DDS_SERVICE_REQUEST_ACCEPTED_STATUS 0x200000u
#define DDS_APPLICATION_ACKNOWLEDGMENT_STATUS 0x400000u
#define DDS_INSTANCE_REPLACED_STATUS 0x800000u
#define DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS 0x1000000u
#define DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS 0x2000000u
/* Destination unreachable, data request and data return share one bit. */
#define DDS_DATA_WRITER_PROTOCOL_STATUS 0x40000000u
#define DDS_SAMPLE_REMOVED_STATUS 0x80000000u
#define DDS_STATUS_MASK_ALL 0xFFFFFFFFu
#define DDS_STATUS_MASK_NONE 0x0u

/* DDS bits into the presentation layer's; bits without a presentation status are dropped. */
DDS_UnsignedLong DDS_StatusMask_to_presentation_maskI(DDS_StatusMask mask);
/* The reverse, for the entities' status changes; presentation bits without a DDS status are dropped. */
DDS_StatusMask DDS_StatusMask_from_presentation_maskI(DDS_UnsignedLong presentationMask);

#endif
