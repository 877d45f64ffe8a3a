#ifndef QEL_DDS_QOS_ALLOCATIONSETTINGS_H
#define QEL_DDS_QOS_ALLOCATIONSETTINGS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"

/* How a pool grows: first allocation, upper bound, step. -1 unlimited, -2 automatic. */
struct DDS_AllocationSettings_t {
    DDS_Long initial_count;
    DDS_Long max_count;
    DDS_Long incremental_count;
};

#define DDS_AUTO_COUNT ((DDS_Long)-2)
#define DDS_ALLOCATION_SETTINGS_AUTO {DDS_AUTO_COUNT, DDS_AUTO_COUNT, DDS_AUTO_COUNT}

/* The core allocation record: the same three counts in the same order. */
struct PRESAllocationSettings {
    DDS_Long initial_count;
    DDS_Long max_count;
    DDS_Long incremental_count;
};

DDS_Boolean DDS_AllocationSettings_is_consistentI(const DDS_AllocationSettings_t *self);
/* Counts scaled by a positive factor (negative counts pass); factor <= 0 gives {initial, -1, -1}. */
void DDS_AllocationSettings_to_presentation_settings(const DDS_AllocationSettings_t *self,
                                                     PRESAllocationSettings *core, DDS_Long factor);
void DDS_AllocationSettings_from_presentation_settings(DDS_AllocationSettings_t *self,
                                                       const PRESAllocationSettings *core, DDS_Long factor);
DDS_Boolean DDS_AllocationSettings_equals(const DDS_AllocationSettings_t *left, const DDS_AllocationSettings_t *right);
void DDS_AllocationSettings_t_save(const char *name, const DDS_AllocationSettings_t *self,
                                   QELXMLSaveContext *context);

#endif
