/*
 * Dynamic-data samples through the type plug-in: setting and getting a long
 * member by id and by name through the member plug-in slots, beside a store
 * and load of a plain struct field as the anchor; serializing and
 * deserializing a 20-member sample; making a sample object. The slot access
 * should stay within a small factor of a member lookup, far above the field.
 */
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "osapi/Heap.h"

#include "DynamicData2BenchEndpoint.h"

namespace {

DDS_TypeCode *makeStruct(int members)
{
    DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(0, DDS_TK_STRUCT);
    QELOsapiHeap_allocateString(&tc->name, 1);
    memcpy(tc->name, "B", 2);
    DDS_TypeCode_set_extensibility_kind(tc, DDS_FINAL_EXTENSIBILITY, nullptr);
    for (int i = 0; i < members; ++i) {
        DDS_TCError ex = 0;
        std::string name = "m" + std::to_string(i);
        const DDS_TypeCode *type = i % 3 == 0 ? &DDS_g_tc_double : &DDS_g_tc_long;
        DDS_TypeCode_add_member_ex(tc, name.c_str(), DDS_TC_AUTO_MEMBER_ID, type, DDS_TYPECODE_REQUIRED_MEMBER, 1, 0,
                                   -1, &ex);
    }
    return tc;
}

struct Endpoint : DynamicData2BenchEndpoint {
    explicit Endpoint(int members) : DynamicData2BenchEndpoint(makeStruct(members)) {}
    DDS_ReturnCode_t info(DDS_DynamicData2MemberValue *value, const char *name, DDS_Long id)
    {
        memset(value, 0, sizeof(*value));
        DDS_DynamicData2 *dd = sample->_dynamicData2;
        return dd->_plugin.getMemberInfo(dd, &value->info, name, id, nullptr);
    }
};

void setGetLong(benchmark::State &state, const char *name, DDS_Long id)
{
    Endpoint e(20);
    DDS_DynamicData2 *dd = e.sample->_dynamicData2;
    int32_t in = 5;
    int32_t out = 0;
    for (auto _ : state) {
        DDS_DynamicData2MemberValue value;
        e.info(&value, name, id);
        value.value = &in;
        value.capacity = value.length = 4;
        dd->_plugin.setPrimitive(nullptr, dd, &value, "set");
        e.info(&value, name, id);
        value.value = &out;
        value.capacity = value.length = 4;
        dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_LONG, DDS_BOOLEAN_FALSE, "get");
        benchmark::DoNotOptimize(out);
        ++in;
    }
}

void BM_SetGetLongById(benchmark::State &state)
{
    setGetLong(state, nullptr, 2);
}
BENCHMARK(BM_SetGetLongById);

void BM_SetGetLongByName(benchmark::State &state)
{
    setGetLong(state, "m1", 0);
}
BENCHMARK(BM_SetGetLongByName);

/* Anchor: the same store and load on a plain struct field. */
void BM_PlainStructField(benchmark::State &state)
{
    struct Plain {
        double m0;
        int32_t m1;
    } plain{};
    int32_t in = 5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&plain);
        plain.m1 = in++;
        benchmark::DoNotOptimize(plain.m1);
    }
}
BENCHMARK(BM_PlainStructField);

void BM_SerializeDeserialize20Members(benchmark::State &state)
{
    Endpoint e(20);
    char buffer[512];
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer, sizeof(buffer));
        if (!DDS_DynamicData2TypePlugin_serialize(&e.defaults, e.sample, &stream, QEL_TRUE, 7, QEL_TRUE, nullptr)) {
            state.SkipWithError("the sample does not serialize");
            return;
        }
        int32_t length = (int32_t)(stream.currentPosition - stream.bufferStart);
        QELCdrStream_setBuffer(&stream, buffer, length);
        void *target = e.target;
        if (!DDS_DynamicData2TypePlugin_deserialize(&e.defaults, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                    nullptr)) {
            state.SkipWithError("the sample does not deserialize");
            return;
        }
    }
    for (auto _ : state) {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer, sizeof(buffer));
        DDS_DynamicData2TypePlugin_serialize(&e.defaults, e.sample, &stream, QEL_TRUE, 7, QEL_TRUE, nullptr);
        int32_t length = (int32_t)(stream.currentPosition - stream.bufferStart);
        QELCdrStream_setBuffer(&stream, buffer, length);
        void *target = e.target;
        DDS_DynamicData2TypePlugin_deserialize(&e.defaults, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr);
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_SerializeDeserialize20Members);

void BM_CreateSample(benchmark::State &state)
{
    Endpoint e(20);
    for (auto _ : state) {
        DDS_DynamicData *sample = DDS_DynamicData2PluginSupport_create_data(e.support, &e.data.memorySettings);
        benchmark::DoNotOptimize(sample);
        DDS_DynamicData_finalize(sample);
        QELOsapiHeap_freeStructure(sample);
    }
}
BENCHMARK(BM_CreateSample);

} // namespace

BENCHMARK_MAIN();
