/*
 * Finding members of a 200-member mutable struct by name and by member id:
 * through the TypeCode's member index (bisection) and through the linear
 * scan, beside a std::unordered_map lookup of the same keys as the anchor.
 * The indexed lookups should stay within a small factor of the map and well
 * ahead of the scan.
 */
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "dds/typecode/TypeCode.h"
#include "osapi/Heap.h"

namespace {

constexpr int kMembers = 200;

std::string memberName(int i)
{
    return "member_" + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i);
}

DDS_TypeCode *makeStruct(bool indexed)
{
    DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(indexed ? 1 : 0, DDS_TK_STRUCT);
    QELOsapiHeap_allocateString(&tc->name, 1);
    memcpy(tc->name, "S", 2);
    DDS_TypeCode_set_extensibility_kind(tc, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    for (int i = 0; i < kMembers; ++i) {
        DDS_TCError ex = 0;
        DDS_TypeCode_add_member_ex(tc, memberName(i).c_str(), 1000 + 3 * i, &DDS_g_tc_long, 2, 1, 0, -1, &ex);
    }
    return tc;
}

struct Fixture {
    Fixture() : indexed(makeStruct(true)), linear(makeStruct(false))
    {
        for (int i = 0; i < kMembers; ++i) {
            names.push_back(memberName(i));
            byName.emplace(names.back(), i);
            byId.emplace(1000 + 3 * i, i);
        }
    }
    ~Fixture()
    {
        DDS_TCError ex = 0;
        DDS_TypeCodeFactory_delete_tc(reinterpret_cast<DDS_TypeCodeFactory *>(this), indexed, &ex);
        DDS_TypeCodeFactory_delete_tc(reinterpret_cast<DDS_TypeCodeFactory *>(this), linear, &ex);
    }
    DDS_TypeCode *indexed;
    DDS_TypeCode *linear;
    std::vector<std::string> names;
    std::unordered_map<std::string, int> byName;
    std::unordered_map<int32_t, int> byId;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void findByName(benchmark::State &state, bool indexed)
{
    Fixture &f = fixture();
    DDS_TypeCode *tc = indexed ? f.indexed : f.linear;
    size_t i = 0;
    for (auto _ : state) {
        DDS_TCError ex = 0;
        benchmark::DoNotOptimize(DDS_TypeCode_find_member_by_name(tc, f.names[i].c_str(), &ex));
        i = (i + 1) % f.names.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void findById(benchmark::State &state, bool indexed)
{
    Fixture &f = fixture();
    DDS_TypeCode *tc = indexed ? f.indexed : f.linear;
    int i = 0;
    for (auto _ : state) {
        DDS_TCError ex = 0;
        benchmark::DoNotOptimize(DDS_TypeCode_find_member_by_id(tc, nullptr, 1000 + 3 * i, &ex));
        i = (i + 1) % kMembers;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindMemberByName_Indexed(benchmark::State &state)
{
    findByName(state, true);
}
void BM_FindMemberByName_Linear(benchmark::State &state)
{
    findByName(state, false);
}
void BM_FindMemberById_Indexed(benchmark::State &state)
{
    findById(state, true);
}
void BM_FindMemberById_Linear(benchmark::State &state)
{
    findById(state, false);
}

void BM_FindMemberByName_UnorderedMapAnchor(benchmark::State &state)
{
    Fixture &f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        /* The same C string the TypeCode lookups get: the map pays for the key it builds. */
        benchmark::DoNotOptimize(f.byName.find(std::string(f.names[i].c_str())));
        i = (i + 1) % f.names.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindMemberById_UnorderedMapAnchor(benchmark::State &state)
{
    Fixture &f = fixture();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.byId.find(1000 + 3 * i));
        i = (i + 1) % kMembers;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FindMemberByName_Indexed);
BENCHMARK(BM_FindMemberByName_Linear);
BENCHMARK(BM_FindMemberByName_UnorderedMapAnchor);
BENCHMARK(BM_FindMemberById_Indexed);
BENCHMARK(BM_FindMemberById_Linear);
BENCHMARK(BM_FindMemberById_UnorderedMapAnchor);

} // namespace

BENCHMARK_MAIN();
