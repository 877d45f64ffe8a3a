#include "dds/dynamicdata/DynamicData2Settings.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "xcdr/Program.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const uint32_t kEveryProgramKind = 0x1FFu;

DDS_TypeCode *cloneForDynamicData(const DDS_TypeCode *type, DDS_Long level)
{
    DDS_TypeCode *clone = DDS_TypeCode_clone_with_factory(type, level);
    if (clone == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_CREATE_FAILURE_s, "typecode");
    }
    return clone;
}

} // namespace

DDS_TypeCode *DDS_DynamicData2_createTypeCodeWithoutOffsets(const DDS_TypeCode *type, DDS_Long level)
{
    return cloneForDynamicData(type, level);
}

DDS_TypeCode *DDS_DynamicData2_createTypeCodeWithOffsets(const DDS_TypeCode *type, DDS_Long level)
{
    DDS_TypeCode *clone = cloneForDynamicData(type, level);
    if (clone != nullptr) {
        /* A type that cannot be laid out is still shared; binding it then fails on the missing layout. */
        DDS_TCError error = 0;
        DDS_TypeCodeSupport2_generateOffsets(clone, &error);
    }
    return clone;
}

void DDS_DynamicData2_destroyTypeCode(DDS_TypeCode *type)
{
    DDS_TCError error = 0;
    DDS_TypeCode_delete_sample_access_information(type, &error);
    if (error != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_TYPECODE_ERROR_ds, (int)error,
                "DDS_TypeCode_delete_sample_access_information");
    }
    DDS_TypeCode_delete_with_factory(type);
}

DDS_TypeCodeFactoryTypeCodeData *DDS_DynamicData2_assert_typecode(DDS_TypeCodeFactoryTypeCodeProgramsData **programs,
                                                                  const DDS_TypeCode *type, DDS_Boolean withOffsets,
                                                                  DDS_Long optimizationLevel)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_Boolean existed = DDS_BOOLEAN_FALSE;
    DDS_TypeCodeFactoryTypeCodeData *entry =
        factory == nullptr
            ? nullptr
            : DDS_TypeCodeFactory_assert_tc_in_global_list(factory, &existed, DDS_DYNAMIC_DATA2_LANGUAGE,
                                                           optimizationLevel, type,
                                                           withOffsets ? DDS_DynamicData2_createTypeCodeWithOffsets
                                                                       : DDS_DynamicData2_createTypeCodeWithoutOffsets,
                                                           DDS_DynamicData2_destroyTypeCode);
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "TypeCode in global list");
        return nullptr;
    }
    if (!withOffsets) {
        if (programs != nullptr)
            *programs = nullptr;
        return entry;
    }
    QELXCdrProgramSetParameters parameters{};
    parameters.generateXcdr1 = parameters.generateXcdr2 = parameters.generateLittleEndian = 1;
    parameters.generateBigEndian = parameters.generateFullSample = parameters.generateKeyOnly = 1;
    parameters.resolveAliases = parameters.enumAsPrimitive = parameters.flattenTypes = 1;
    parameters.generateFlattenedTypePrograms = 1;
    parameters.externalStride = 4;
    DDS_TypeCodeFactoryTypeCodeProgramsData *set =
        DDS_TypeCodeFactory_assert_programs_in_global_list(factory, entry->typeCode, &parameters, kEveryProgramKind);
    if (set == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "programs");
        DDS_TypeCodeFactory_remove_tc_from_global_list(factory, entry);
        return nullptr;
    }
    if (!existed && DDS_TypeCodeSupport2_initializeTypePlugin(entry->typeCode, &set->programs) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "typecode type plugin");
        DDS_TypeCodeFactory_remove_programs_from_global_list(factory, set);
        if (programs != nullptr)
            *programs = nullptr;
        DDS_TypeCodeFactory_remove_tc_from_global_list(factory, entry);
        return nullptr;
    }
    if (programs != nullptr)
        *programs = set;
    return entry;
}
