/*
 * One sample of a mutable type with optional members (two of three present)
 * to the wire and back through each generation's type plug-in, first beside
 * second, in the same XCDR1 encapsulation. The first generation walks its
 * stored sample out, converts it to parametrized CDR, and converts the
 * received bytes back into a sample buffer with its optional-member tree;
 * the ratio of the two is the cost of that layout.
 */
#include <benchmark/benchmark.h>

#include <string.h>

#include "dds/dynamicdata/DynamicData1TypePlugin.h"
#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/qos/TopicDescription.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "osapi/Heap.h"

#include "DynamicData2BenchEndpoint.h"

namespace {

/* mutable {optional long a; long b; optional double c; short d; optional long e; long f} */
DDS_TypeCode *makeType()
{
    DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(0, DDS_TK_STRUCT);
    QELOsapiHeap_allocateString(&tc->name, 5);
    memcpy(tc->name, "Bench", 6);
    DDS_TypeCode_set_extensibility_kind(tc, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    struct Member {
        const char *name;
        const DDS_TypeCode *type;
        DDS_Octet flags;
    };
    const Member members[] = {
        {"a", &DDS_g_tc_long, DDS_TYPECODE_OPTIONAL_MEMBER},   {"b", &DDS_g_tc_long, DDS_TYPECODE_REQUIRED_MEMBER},
        {"c", &DDS_g_tc_double, DDS_TYPECODE_OPTIONAL_MEMBER}, {"d", &DDS_g_tc_short, DDS_TYPECODE_REQUIRED_MEMBER},
        {"e", &DDS_g_tc_long, DDS_TYPECODE_OPTIONAL_MEMBER},   {"f", &DDS_g_tc_long, DDS_TYPECODE_REQUIRED_MEMBER},
    };
    DDS_Long id = 1;
    for (const Member &m : members) {
        DDS_TCError ex = 0;
        DDS_TypeCode_add_member_ex(tc, m.name, id++, m.type, m.flags, 1, 0, -1, &ex);
    }
    return tc;
}

void deleteType(DDS_TypeCode *tc)
{
    DDS_TCError ex = 0;
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
}

QELCdrStream over(char *bytes, int32_t length)
{
    QELCdrStream s;
    QELCdrStream_init(&s);
    QELCdrStream_setBuffer(&s, bytes, length);
    QELCdrStream_setEndianness(&s, 1);
    return s;
}

void BM_FirstGenerationSerializeDeserialize(benchmark::State &state)
{
    const uint8_t selector = DDS_DynamicData_g_implementationSelector;
    DDS_DynamicData_g_implementationSelector = 0;
    DDS_TypeCode *type = makeType();
    DDS_DynamicDataTypeProperty property{};
    property.data.buffer_max_size = -1;
    property.max_size_serialized = 0x7FFFFFFFu;
    property.initialSerializedSize = -1;
    DDS_DynamicDataPluginSupport *support = DDS_DynamicDataPluginSupport_new(type, &property);
    DDS_DynamicDataTypePluginEndpointData own{};
    own.support = support;
    DDS_DynamicDataTypePluginStreamMemberPositionInfo entries[8] = {};
    own.positions = {&own.positionStamp, 8, entries};
    PRESTypePluginDefaultEndpointData defaults{};
    defaults.userData = &own;
    defaults.serializedSampleMaxSize = 256;
    DDS_DynamicData *sample = DDS_DynamicDataPluginSupport_create_data(support);
    DDS_DynamicData *target = DDS_DynamicDataPluginSupport_create_data(support);
    /* a = 1, b = 2, c = 3.5, d = 4, e absent (slot 0), f = 6; plain CDR, little-endian */
    char internal[28] = {};
    const int32_t a = 1, b = 2, f = 6;
    const double c = 3.5;
    const int16_t d = 4;
    memcpy(internal + 0, &a, 4);
    memcpy(internal + 4, &b, 4);
    memcpy(internal + 8, &c, 8);
    memcpy(internal + 16, &d, 2);
    memcpy(internal + 24, &f, 4);
    bool ready = sample != nullptr && target != nullptr &&
                 DDS_DynamicData_initialize_from_bufferI(sample, internal, sizeof(internal), 0, 1,
                                                         DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN) == DDS_RETCODE_OK &&
                 sample->_optionalMemberTree != nullptr;
    if (ready) {
        DDS_DynamicDataOptionalMemberTree *tree = sample->_optionalMemberTree;
        DDS_DynamicDataOptionalNode *nodeA =
            DDS_DynamicDataOptionalMemberTree_assertChild(tree, tree->root, nullptr, 1, DDS_BOOLEAN_TRUE);
        ready = DDS_DynamicDataOptionalMemberTree_assertChild(tree, tree->root, nodeA, 3, DDS_BOOLEAN_TRUE) != nullptr;
    }
    char buffer[256];
    for (auto _ : state) {
        if (!ready) {
            state.SkipWithError("the sample cannot be made");
            break;
        }
        QELCdrStream stream = over(buffer, sizeof(buffer));
        bool ok = DDS_DynamicDataTypePlugin_serialize(&defaults, sample, &stream, QEL_TRUE,
                                                      QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_TRUE, nullptr);
        int32_t length = (int32_t)(stream.currentPosition - stream.bufferStart);
        QELCdrStream_setBuffer(&stream, buffer, length);
        void *into = target;
        ok = ok &&
             DDS_DynamicDataTypePlugin_deserialize(&defaults, &into, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr);
        if (!ok) {
            state.SkipWithError("the sample does not serialize");
            break;
        }
        benchmark::DoNotOptimize(into);
    }
    DDS_DynamicDataPluginSupport_delete_data(support, sample);
    DDS_DynamicDataPluginSupport_delete_data(support, target);
    DDS_DynamicDataPluginSupport_delete(support);
    deleteType(type);
    DDS_DynamicData_g_implementationSelector = selector;
}
BENCHMARK(BM_FirstGenerationSerializeDeserialize);

struct SecondGeneration : DynamicData2BenchEndpoint {
    SecondGeneration() : DynamicData2BenchEndpoint(makeType()) {}
    template <typename T>
    bool set(DDS_Long id, T v)
    {
        DDS_DynamicData2 *dd = sample->_dynamicData2;
        DDS_DynamicData2MemberValue value;
        memset(&value, 0, sizeof(value));
        if (dd->_plugin.getMemberInfo(dd, &value.info, nullptr, id, nullptr) != DDS_RETCODE_OK)
            return false;
        value.value = &v;
        value.capacity = value.length = sizeof(T);
        return dd->_plugin.setPrimitive(nullptr, dd, &value, "set") == DDS_RETCODE_OK;
    }
};

void BM_SecondGenerationSerializeDeserialize(benchmark::State &state)
{
    SecondGeneration g;
    if (!g.set<int32_t>(1, 1) || !g.set<int32_t>(2, 2) || !g.set<double>(3, 3.5) || !g.set<int16_t>(4, 4) ||
        !g.set<int32_t>(6, 6)) {
        state.SkipWithError("the sample cannot be set");
        return;
    }
    char buffer[256];
    for (auto _ : state) {
        QELCdrStream stream = over(buffer, sizeof(buffer));
        bool ok = DDS_DynamicData2TypePlugin_serialize(&g.defaults, g.sample, &stream, QEL_TRUE,
                                                       QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, QEL_TRUE, nullptr);
        int32_t length = (int32_t)(stream.currentPosition - stream.bufferStart);
        QELCdrStream_setBuffer(&stream, buffer, length);
        void *target = g.target;
        ok = ok && DDS_DynamicData2TypePlugin_deserialize(&g.defaults, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                          nullptr);
        if (!ok) {
            state.SkipWithError("the sample does not serialize");
            break;
        }
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_SecondGenerationSerializeDeserialize);

} // namespace

BENCHMARK_MAIN();
