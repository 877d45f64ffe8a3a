#include "dds/dynamicdata/DynamicData1PluginLog.h"
#include "dds/dynamicdata/DynamicData1TypePlugin.h"
#include "dds/typecode/TypeCodeSizes.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

uint32_t smaller(uint64_t a, uint64_t b)
{
    uint64_t m = a < b ? a : b;
    return m > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)m;
}

/* The header and the padding before it; 0 with the failure logged for an id no reader could take. */
bool encapsulationOverhead(QELCdrEncapsulationId id, uint32_t currentAlignment, uint32_t *overhead)
{
    if (!QELCdrEncapsulation_isValidId(id)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_INVALID_ENCAPSULATION_d, (int)id);
        return false;
    }
    *overhead = QEL_CDR_ENCAPSULATION_HEADER_SIZE + (currentAlignment & 1u);
    return true;
}

} // namespace

DDS_DynamicDataTypePluginEndpointData *DDS_DynamicDataTypePlugin_get_endpoint_data(PRESTypePluginEndpointData data)
{
    PRESTypePluginDefaultEndpointData *defaults = static_cast<PRESTypePluginDefaultEndpointData *>(data);
    return defaults != nullptr ? static_cast<DDS_DynamicDataTypePluginEndpointData *>(defaults->userData) : nullptr;
}

uint32_t DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                                  QELBool includeEncapsulation,
                                                                  QELCdrEncapsulationId encapsulationId,
                                                                  uint32_t currentAlignment)
{
    DDS_DynamicDataTypePluginEndpointData *data = DDS_DynamicDataTypePlugin_get_endpoint_data(endpointData);
    if (data == nullptr)
        return 1;
    if (data->sampleUnbounded)
        return DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED;
    const DDS_DynamicDataPluginSupport *support = data->support;
    uint64_t limit = support->property.max_size_serialized;
    if (includeEncapsulation) {
        uint32_t overhead = 0;
        if (!encapsulationOverhead(encapsulationId, currentAlignment, &overhead))
            return 1;
        uint32_t type =
            DDS_TypeCodeSupport_get_type_serialized_max_size(support->type, DDS_BOOLEAN_FALSE, encapsulationId, 0);
        return smaller((uint64_t)overhead + smaller(type, (uint64_t)currentAlignment + limit), 0xFFFFFFFFu);
    }
    uint32_t type = DDS_TypeCodeSupport_get_type_serialized_max_size(support->type, DDS_BOOLEAN_FALSE, encapsulationId,
                                                                     currentAlignment);
    return smaller((uint64_t)currentAlignment + type, (uint64_t)currentAlignment + limit) - currentAlignment;
}

uint32_t DDS_DynamicDataTypePlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                                  QELBool includeEncapsulation,
                                                                  QELCdrEncapsulationId encapsulationId,
                                                                  uint32_t currentAlignment)
{
    DDS_DynamicDataTypePluginEndpointData *data = DDS_DynamicDataTypePlugin_get_endpoint_data(endpointData);
    if (data == nullptr)
        return 1;
    const DDS_TypeCode *type = data->support->type;
    if (includeEncapsulation) {
        uint32_t overhead = 0;
        if (!encapsulationOverhead(encapsulationId, currentAlignment, &overhead))
            return 1;
        return smaller((uint64_t)overhead +
                           DDS_TypeCode_get_type_serialized_min_size(type, DDS_BOOLEAN_FALSE, encapsulationId, 0,
                                                                     DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE),
                       0xFFFFFFFFu);
    }
    return DDS_TypeCode_get_type_serialized_min_size(type, DDS_BOOLEAN_FALSE, encapsulationId, currentAlignment,
                                                     DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
}

uint32_t DDS_DynamicDataTypePlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                               QELBool includeEncapsulation,
                                                               QELCdrEncapsulationId encapsulationId,
                                                               uint32_t currentAlignment)
{
    DDS_DynamicDataTypePluginEndpointData *data = DDS_DynamicDataTypePlugin_get_endpoint_data(endpointData);
    if (data == nullptr)
        return 1;
    if (data->keyUnbounded)
        return DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED;
    const DDS_TypeCode *type = data->support->type;
    if (includeEncapsulation) {
        uint32_t overhead = 0;
        if (!encapsulationOverhead(encapsulationId, currentAlignment, &overhead))
            return 1;
        return smaller((uint64_t)overhead +
                           DDS_TypeCode_get_type_serialized_key_max_size(type, DDS_BOOLEAN_FALSE, encapsulationId, 0),
                       0xFFFFFFFFu);
    }
    return DDS_TypeCode_get_type_serialized_key_max_size(type, DDS_BOOLEAN_FALSE, encapsulationId, currentAlignment);
}
