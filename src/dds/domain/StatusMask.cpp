#include "dds/domain/StatusMask.h"

namespace {

struct StatusMaskRow {
    DDS_StatusMask ddsBit;
    DDS_UnsignedLong presentationBit;
};

const StatusMaskRow kStatusMaskRows[] = {
    {DDS_INCONSISTENT_TOPIC_STATUS, 0x1u},
    {DDS_OFFERED_DEADLINE_MISSED_STATUS, 0x200u},
    {DDS_REQUESTED_DEADLINE_MISSED_STATUS, 0x20u},
    {DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, 0x400u},
    {DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, 0x40u},
    {DDS_SAMPLE_LOST_STATUS, 0x2u},
    {DDS_SAMPLE_REJECTED_STATUS, 0x8u},
    {DDS_DATA_ON_READERS_STATUS, 0x4u},
    {DDS_DATA_AVAILABLE_STATUS, 0x80u},
    {DDS_LIVELINESS_LOST_STATUS, 0x100u},
    {DDS_LIVELINESS_CHANGED_STATUS, 0x10u},
    {DDS_PUBLICATION_MATCHED_STATUS, 0x2000u},
    {DDS_SUBSCRIPTION_MATCHED_STATUS, 0x4000u},
    {DDS_SERVICE_REQUEST_ACCEPTED_STATUS, 0x100000u},
    {DDS_APPLICATION_ACKNOWLEDGMENT_STATUS, 0x80000u},
    {DDS_INSTANCE_REPLACED_STATUS, 0x40000u},
    {DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS, 0x8000u},
    {DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, 0x800u},
    {DDS_DATA_WRITER_PROTOCOL_STATUS, 0x10000u},
    {DDS_SAMPLE_REMOVED_STATUS, 0x20000u},
};

} // namespace

DDS_UnsignedLong DDS_StatusMask_to_presentation_maskI(DDS_StatusMask mask)
{
    DDS_UnsignedLong result = 0;
    for (const StatusMaskRow &row : kStatusMaskRows) {
        if ((mask & row.ddsBit) != 0) {
            result |= row.presentationBit;
        }
    }
    return result;
}

DDS_StatusMask DDS_StatusMask_from_presentation_maskI(DDS_UnsignedLong presentationMask)
{
    DDS_StatusMask result = 0;
    for (const StatusMaskRow &row : kStatusMaskRows) {
        if ((presentationMask & row.presentationBit) != 0) {
            result |= row.ddsBit;
        }
    }
    return result;
}
