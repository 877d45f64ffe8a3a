#include "dds/dynamicdata/DynamicData2Settings.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "reda/InlineMemory.h"

namespace {
const int32_t kLargestInitialSize = 1 << 30;
const int32_t kLargestIncrement = 1 << 28;
} // namespace

DDS_Boolean DDS_DynamicData2_checkProperty(const DDS_DynamicDataProperty *property, const char *operation)
{
    const int32_t initial = property->buffer_initial_size;
    const int32_t maximum = property->buffer_max_size;
    const int32_t increment = property->buffer_max_size_increment;
    if (initial < 0 || initial > kLargestInitialSize) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA, QEL_LOG_LEVEL_ERROR, operation,
                           DDS_DYNAMICDATA_LOG_PROPERTY_INVALID_s, "buffer_initial_size");
        return DDS_BOOLEAN_FALSE;
    }
    if (maximum < 1 && maximum != -1) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA, QEL_LOG_LEVEL_ERROR, operation,
                           DDS_DYNAMICDATA_LOG_PROPERTY_INVALID_s, "buffer_max_size");
        return DDS_BOOLEAN_FALSE;
    }
    if (maximum >= 0 && maximum < initial) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA, QEL_LOG_LEVEL_ERROR, operation,
                           DDS_DYNAMICDATA_LOG_PROPERTIES_INCONSISTENT_ss, "buffer_max_size", "buffer_initial_size");
        return DDS_BOOLEAN_FALSE;
    }
    bool incrementValid = initial == maximum ? increment == 0 : (increment >= 0 && increment <= kLargestIncrement);
    if (!incrementValid) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA, QEL_LOG_LEVEL_ERROR, operation,
                           DDS_DYNAMICDATA_LOG_PROPERTY_INVALID_s, "buffer_max_size_increment");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicData2_setMemorySettings(DDS_DynamicData2MemorySettings *settings,
                                        const DDS_DynamicDataProperty *property)
{
    const int32_t initial = property->buffer_initial_size;
    uint32_t area = initial == kLargestInitialSize ? 0x7FFFFFFFu : (initial < 128 ? 128u : (uint32_t)initial);
    settings->initialSize = area;
    settings->maximumSize = 0x7FFFFFFF;
    if (initial == property->buffer_max_size) {
        return;
    }
    uint32_t increment = (uint32_t)property->buffer_max_size_increment;
    if (increment == 0 || increment >= area || area * increment == 0) {
        settings->growthPercentage = 100;
    } else {
        settings->growthPercentage = (int32_t)(increment * 100u / area);
    }
}

void DDS_DynamicData2_getInlineMemoryProperty(REDAInlineMemoryProperty *property,
                                              const DDS_DynamicData2MemorySettings *settings, const DDS_TypeCode *type)
{
    *property = REDAInlineMemoryProperty{};
    property->allocate = REDAInlineMemory_defaultAllocate;
    property->free = REDAInlineMemory_defaultFree;
    uint32_t oneBlock = (uint32_t)REDAInlineMemory_getSizeForOneBlock((int32_t)DDS_TypeCodeSupport2_getValueSize(type));
    property->size = (int32_t)(oneBlock > settings->initialSize ? oneBlock : settings->initialSize);
    property->maximalSize = settings->maximumSize;
    property->growthPercentage = settings->growthPercentage;
    property->relocate = QEL_FALSE;
}
