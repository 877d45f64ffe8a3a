#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_w_optimization_level(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                                DDS_Long level, DDS_TCError *ex)
{
    if (level < 0 || level > 2) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid optimization level");
        return nullptr;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *clone = level == 0 ? DDS_TypeCodeFactory_clone_tc(self, tc, &error)
                                     : DDS_TypeCodeFactory_clone_tc_optimizedI(self, tc, level == 2, &error);
    DDS_TypeCode_setErrorI(ex, error);
    if (error != DDS_TC_ERROR_NONE || clone == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "clone typecode");
        if (clone != nullptr) {
            DDS_TCError ignored = DDS_TC_ERROR_NONE;
            DDS_TypeCode_deleteI(clone, &ignored);
        }
        if (error == DDS_TC_ERROR_NONE) {
            DDS_TypeCode_setErrorI(ex, DDS_TC_ERROR_BAD_TYPECODE);
        }
        return nullptr;
    }
    return clone;
}

DDS_TypeCode *DDS_TypeCode_clone_with_factory(const DDS_TypeCode *tc, DDS_Long level)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    return DDS_TypeCodeFactory_clone_tc_w_optimization_level(DDS_TypeCodeFactory_get_instance(), tc, level, &error);
}

void DDS_TypeCode_delete_with_factory(DDS_TypeCode *tc)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &error);
}
