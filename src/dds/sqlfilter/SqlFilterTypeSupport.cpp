#include "dds/sqlfilter/SqlFilterTypeSupport.h"

#include <string.h>

#include "dds/sqlfilter/SqlFilterLayout.h"

/*
 * The deserialization support of a compiled filter. The deserialization of
 * samples into the filter-sample layout is not available in this build:
 * initialization records the union map and builds nothing, so evaluation
 * on serialized samples reports them as not passing.
 */
DDS_Boolean DDS_SqlTypeSupport_initialize(DDS_SqlTypePlugin *self, DDS_SqlTypeSupportGlobalUnionMap *unionMap,
                                          DDS_SqlTypeSupport_DynamicType *, int32_t, DDS_Boolean, DDS_TypeCode *)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->unionMap = unionMap;
    return DDS_BOOLEAN_TRUE;
}

void DDS_SqlTypeSupport_finalize(DDS_SqlTypePlugin *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->rootPlugin != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_plugin(self->rootPlugin);
        self->rootPlugin = nullptr;
    }
}

DDS_Boolean DDS_SqlTypeSupport_initialize_sample(DDS_SqlTypePlugin *self)
{
    return self != nullptr && self->rootPlugin != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlTypeSupport_deserialize(DDS_SqlTypePlugin *self, QELCdrStream *, void **)
{
    (void)self;
    return DDS_BOOLEAN_FALSE;
}
