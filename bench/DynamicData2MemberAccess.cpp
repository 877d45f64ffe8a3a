/*
 * Setting and getting a long member of a dynamic sample through its member
 * plug-in, by member id and by name (member information first, as the front
 * does), and creating and deleting a sample object. The anchor is a store
 * and load of the same field of a plain C struct: the ratio shows what the
 * plug-in's lookup and checks cost per access.
 */
#include <benchmark/benchmark.h>

#include <string.h>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2Member.h"
#include "osapi/Heap.h"

namespace {

constexpr int kMembers = 20;

struct Plain {
    int32_t members[kMembers];
};

DDS_TypeCode *makeStruct()
{
    DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(0, DDS_TK_STRUCT);
    QELOsapiHeap_allocateString(&tc->name, 1);
    memcpy(tc->name, "S", 2);
    for (int i = 0; i < kMembers; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "m%d", i);
        DDS_TCError ex = 0;
        DDS_TypeCode_add_member_ex(tc, name, DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_long, DDS_TYPECODE_REQUIRED_MEMBER,
                                   DDS_PUBLIC_MEMBER, 0, -1, &ex);
    }
    return tc;
}

struct Fixture {
    Fixture() : type(makeStruct())
    {
        property = DDS_DynamicDataProperty{};
        property.buffer_max_size = -1;
        sample = DDS_DynamicData2_new(type, &property);
    }
    DDS_TypeCode *type;
    DDS_DynamicDataProperty property;
    DDS_DynamicData2 *sample;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void setAndGet(DDS_DynamicData2 *dd, const char *name, DDS_Long id, int32_t v)
{
    DDS_DynamicData2MemberValue value;
    memset(&value, 0, sizeof(value));
    dd->_plugin.getMemberInfo(dd, &value.info, name, id, nullptr);
    value.value = &v;
    value.capacity = value.length = 4;
    dd->_plugin.setPrimitive(nullptr, dd, &value, "set");
    int32_t out = 0;
    value.value = &out;
    dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_LONG, DDS_BOOLEAN_FALSE, "get");
    benchmark::DoNotOptimize(out);
}

void BM_PlainStructField(benchmark::State &state)
{
    Plain plain;
    memset(&plain, 0, sizeof(plain));
    int32_t v = 0;
    for (auto _ : state) {
        plain.members[13] = ++v;
        benchmark::DoNotOptimize(plain.members[13]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainStructField);

void BM_SetGetById(benchmark::State &state)
{
    Fixture &f = fixture();
    int32_t v = 0;
    for (auto _ : state)
        setAndGet(f.sample, nullptr, 14, ++v);
}
BENCHMARK(BM_SetGetById);

void BM_SetGetByName(benchmark::State &state)
{
    Fixture &f = fixture();
    int32_t v = 0;
    for (auto _ : state)
        setAndGet(f.sample, "m13", 0, ++v);
}
BENCHMARK(BM_SetGetByName);

void BM_CreateAndDelete(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        DDS_DynamicData2 *dd = DDS_DynamicData2_new(f.type, &f.property);
        benchmark::DoNotOptimize(dd);
        DDS_DynamicData2_delete(dd);
    }
}
BENCHMARK(BM_CreateAndDelete);

} // namespace

BENCHMARK_MAIN();
