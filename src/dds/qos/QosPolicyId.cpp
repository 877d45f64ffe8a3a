/* Maps between the core policy numbering, the DDS ids and the dense seen-flag index. */
#include "dds/qos/QosPolicyId.h"

#include "dds/infrastructure/DDSLogMessages.h"

namespace {

/* DDS id of each core id 0..32; -1 where the core id has none. */
const DDS_QosPolicyId_t FROM_CORE[] = {
    0,  1,  2,  3,  4,    5,  6,  7,  8,    9,    10,   11,   12,   13, 14, -1, 15,
    16, 17, 18, 19, 1022, 20, 21, 22, 1021, 1025, 1026, 1028, 1035, 24, 1038, 23,
};

/* Contiguous runs of DDS ids and the index of each run's first id. */
const struct {
    DDS_QosPolicyId_t first;
    DDS_QosPolicyId_t last;
    DDS_Long firstIndex;
} TO_INDEX[] = {
    {1, 22, 0}, {1000, 1001, 22}, {1003, 1023, 24}, {1025, 1037, 45},
    {24, 24, 58}, {1038, 1038, 59}, {25, 25, 60}, {23, 23, 61}, {1039, 1039, 62},
};

} // namespace

DDS_QosPolicyId_t DDS_QosPolicyId_from_presentation_idI(DDS_UnsignedLong coreId)
{
    if (coreId < sizeof FROM_CORE / sizeof FROM_CORE[0] && FROM_CORE[coreId] != -1) {
        return FROM_CORE[coreId];
    }
    QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s,
               "policy ID (unknown ID)");
    return -1;
}

DDS_Long DDS_QosPolicyId_to_indexI(DDS_QosPolicyId_t id)
{
    for (const auto &run : TO_INDEX) {
        if (id >= run.first && id <= run.last) {
            return run.firstIndex + (id - run.first);
        }
    }
    return -1;
}
