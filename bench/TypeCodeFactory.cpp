/*
 * The TypeCode factory's costly walks. A level-2 clone of a tree of 50
 * types (structs, unions, sequences, arrays, aliases) beside a level-0 clone
 * of the same tree, the floor of any deep copy: the ratio says what indexing
 * and alias removal add. The maximum serialized size of a deep type (1 and
 * 16 nested structs, each with an array of 1000 of the next) beside the CDR
 * layer's sizing of the one-level type's default sample: the bound's array
 * walk stops after a cycle of offsets, so depth, not element count, costs.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cdr/TypeCode.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "dds/typecode/TypeCodeSizes.h"

namespace {

DDS_TypeCode *structOf(DDS_TypeCodeFactory *factory, const std::string &name,
                       const std::vector<std::pair<std::string, DDS_TypeCode *>> &fields)
{
    DDS_TCError error = 0;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, name.c_str(), 2, nullptr, &error);
    for (const auto &field : fields) {
        DDS_TypeCode_add_member_exI(tc, field.first.c_str(), DDS_TC_AUTO_MEMBER_ID, field.second,
                                    DDS_TYPECODE_REQUIRED_MEMBER, DDS_PUBLIC_MEMBER, 0, -1, DDS_BOOLEAN_TRUE, &error);
    }
    return tc;
}

/* 49 types: a leaf, then per level a sequence of the type below, an alias of it, an array and the struct holding them. */
DDS_TypeCode *fiftyTypeTree(DDS_TypeCodeFactory *factory)
{
    DDS_TCError error = 0;
    DDS_TypeCode *inner = structOf(factory, "Leaf", {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_double}});
    for (int level = 0; level < 12; ++level) {
        DDS_TypeCode *sequence = DDS_TypeCodeFactory_create_sequence_tc(factory, 10, inner, &error);
        DDS_TypeCode *alias = DDS_TypeCodeFactory_create_alias_tc(factory, ("Alias" + std::to_string(level)).c_str(),
                                                                  sequence, 0, &error);
        DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_ensure_length(&dimensions, 1, 1);
        *DDS_UnsignedLongSeq_get_reference(&dimensions, 0) = 3;
        DDS_TypeCode *array = DDS_TypeCodeFactory_create_array_tc(factory, &dimensions, &DDS_g_tc_octet, &error);
        DDS_UnsignedLongSeq_finalize(&dimensions);
        DDS_TypeCode *next = structOf(factory, "Level" + std::to_string(level),
                                      {{"items", alias}, {"bytes", array}, {"count", &DDS_g_tc_ulong}});
        for (DDS_TypeCode *made : {inner, sequence, alias, array}) {
            DDS_TypeCodeFactory_delete_tc(factory, made, &error);
        }
        inner = next;
    }
    return inner;
}

void BM_CloneLevel(benchmark::State &state, DDS_Long level)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCode *tree = fiftyTypeTree(factory);
    DDS_TCError error = 0;
    for (auto _ : state) {
        DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory, tree, level, &error);
        if (clone == nullptr) {
            state.SkipWithError("the clone failed");
            break;
        }
        DDS_TypeCodeFactory_delete_tc(factory, clone, &error);
    }
    DDS_TypeCodeFactory_delete_tc(factory, tree, &error);
}
BENCHMARK_CAPTURE(BM_CloneLevel, level2_ours, 2);
BENCHMARK_CAPTURE(BM_CloneLevel, level0_anchor, 0);

DDS_TypeCode *deepType(DDS_TypeCodeFactory *factory, int depth)
{
    DDS_TCError error = 0;
    DDS_TypeCode *inner = structOf(factory, "Core", {{"o", &DDS_g_tc_octet}, {"d", &DDS_g_tc_double}});
    for (int level = 0; level < depth; ++level) {
        DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_ensure_length(&dimensions, 1, 1);
        *DDS_UnsignedLongSeq_get_reference(&dimensions, 0) = 1000;
        DDS_TypeCode *array = DDS_TypeCodeFactory_create_array_tc(factory, &dimensions, inner, &error);
        DDS_UnsignedLongSeq_finalize(&dimensions);
        DDS_TypeCode *next =
            structOf(factory, "Deep" + std::to_string(level), {{"c", &DDS_g_tc_char}, {"items", array}});
        DDS_TypeCodeFactory_delete_tc(factory, array, &error);
        DDS_TypeCodeFactory_delete_tc(factory, inner, &error);
        inner = next;
    }
    return inner;
}

void BM_MaxSizeOfDeepType(benchmark::State &state)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCode *deep = deepType(factory, (int)state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(DDS_TypeCodeSupport_get_type_serialized_max_size(deep, 0, 1, 0));
    }
    DDS_TCError error = 0;
    DDS_TypeCodeFactory_delete_tc(factory, deep, &error);
}
BENCHMARK(BM_MaxSizeOfDeepType)->Arg(1)->Arg(16);

void BM_DefaultSampleOfDeepType_anchor(benchmark::State &state)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCode *deep = deepType(factory, 1);
    for (auto _ : state) {
        uint32_t size = 0;
        benchmark::DoNotOptimize(QELCdrTypeCode_serializeDefaultSample(deep, QEL_FALSE, &size, nullptr));
    }
    DDS_TCError error = 0;
    DDS_TypeCodeFactory_delete_tc(factory, deep, &error);
}
BENCHMARK(BM_DefaultSampleOfDeepType_anchor);

} // namespace

BENCHMARK_MAIN();
