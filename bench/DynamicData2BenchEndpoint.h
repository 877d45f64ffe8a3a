/*
 * A second-generation dynamic-data endpoint for benchmarks: the type plug-in
 * support of one type, its endpoint data with inline memory settings, and
 * two samples (one to write, one to read into). It owns the type it is given
 * and deletes it last, after the samples and the support that refer to it.
 */
#ifndef QEL_BENCH_DYNAMIC_DATA2_BENCH_ENDPOINT_H
#define QEL_BENCH_DYNAMIC_DATA2_BENCH_ENDPOINT_H

#include <string.h>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "osapi/Heap.h"

struct DynamicData2BenchEndpoint {
    explicit DynamicData2BenchEndpoint(DDS_TypeCode *ownedType) : type(ownedType)
    {
        DDS_DynamicDataTypeProperty property{};
        property.data.buffer_max_size = -1;
        property.max_size_serialized = 0xFFFFFFFFu;
        property.initialSerializedSize = -1;
        support = DDS_DynamicData2PluginSupport_new(type, &property);
        memset(&defaults, 0, sizeof(defaults));
        memset(&data, 0, sizeof(data));
        data.support = support;
        data.interpreter.programs = &support->programs->programs;
        DDS_DynamicData2MemorySettings settings{};
        DDS_DynamicData2_setMemorySettings(&settings, &support->property.data);
        DDS_DynamicData2_getInlineMemoryProperty(&data.memorySettings, &settings, support->optimizedType->typeCode);
        defaults.userData = &data;
        sample = DDS_DynamicData2PluginSupport_create_data(support, nullptr);
        target = DDS_DynamicData2PluginSupport_create_data(support, nullptr);
    }
    ~DynamicData2BenchEndpoint()
    {
        for (DDS_DynamicData *s : {sample, target}) {
            DDS_DynamicData_finalize(s);
            QELOsapiHeap_freeStructure(s);
        }
        DDS_DynamicData2PluginSupport_delete(support);
        DDS_TCError ex = 0;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type, &ex);
    }
    DynamicData2BenchEndpoint(const DynamicData2BenchEndpoint &) = delete;
    DynamicData2BenchEndpoint &operator=(const DynamicData2BenchEndpoint &) = delete;

    DDS_TypeCode *type;
    DDS_DynamicData2PluginSupport *support;
    PRESTypePluginDefaultEndpointData defaults;
    DDS_DynamicData2TypePluginEndpointData data;
    DDS_DynamicData *sample;
    DDS_DynamicData *target;
};

#endif
