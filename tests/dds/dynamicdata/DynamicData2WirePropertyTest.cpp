#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "DynamicData2TypePluginTestSupport.h"
#include "cdr/KeyHash.h"
#include "xcdr/XCdrLog.h"

/*
 * Seeded random types and values through the dynamic-data type plug-in:
 * the bytes of an independent encoder in XCDR1 or XCDR2, either byte order,
 * received into a sample and written again in each of the four encodings
 * give that encoder's bytes for the same value; the size the plug-in
 * reports is the size written and its maximum bounds it; the key hash of
 * the received sample is the key hash of each of its serialized forms.
 */

namespace {

namespace rt = randomtypes;

struct Encoding {
    bool xcdr2;
    bool little;
};

const Encoding kEncodings[] = {{false, false}, {false, true}, {true, false}, {true, true}};

class DynamicData2WireProperty : public DynamicData2PluginFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    bool hashOfBytes(std::vector<unsigned char> bytes, MIGRtpsKeyHash *hash)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        return DDS_DynamicData2TypePlugin_serialized_sample_to_keyhash(&defaults, &stream, hash, QEL_TRUE, nullptr) !=
               0;
    }
};

TEST_P(DynamicData2WireProperty, BytesSizesAndKeyHashesAgreeWithTheReferenceEncoder)
{
    const uint32_t seed = GetParam();
    rt::Options options;
    rt::Generator generator(seed, options);
    std::mt19937 valueRandom(seed * 7919u + 1u); /* types by round alone, whatever their values drew */
    rt::ValueGenerator values(valueRandom);
    DynamicDataCapture capture;
    ModuleLogCapture<&QELXCdrLog_g_masks, QELXCdrLog_setMasks, false> interpreterCapture;
    for (int round = 0; round < 30; ++round) {
        rt::TypePtr type = generator.topLevel();
        DDS_TypeCode *tc = keep(rt::buildTypeCode(*type));
        ASSERT_NE(nullptr, tc);
        reattach(tc);
        ASSERT_NE(nullptr, support) << capture.output();
        const std::string typeText =
            "seed " + std::to_string(seed) + " round " + std::to_string(round) + "\n" + rt::describe(*type);
        if (rt::hasUnbounded(*type))
            EXPECT_LT(0xFFFFu, data.interpreter.maxSerializedSampleSize) << typeText;
        bool keyed = false;
        for (const rt::Member &m : type->members)
            keyed = keyed || m.key;
        for (int sampleRound = 0; sampleRound < 4; ++sampleRound) {
            rt::Value value = values.make(*type);
            std::vector<unsigned char> expected[4];
            QELCdrEncapsulationId ids[4];
            for (int e = 0; e < 4; ++e) {
                ids[e] = rt::Encoder::encapsulationId(*type, kEncodings[e].xcdr2, kEncodings[e].little);
                bool extended = false;
                if (!kEncodings[e].xcdr2) {
                    extended = data.interpreter.maxSerializedSampleSize > 0xFFFFu;
                }
                expected[e] = rt::Encoder(kEncodings[e].xcdr2, kEncodings[e].little, extended).sample(*type, value);
            }
            for (int in = 0; in < 4; ++in) {
                capture.text().clear();
                interpreterCapture.text().clear();
                const std::string where = typeText + "\nsample " + std::to_string(sampleRound) + " read from " +
                                          std::to_string(ids[in]) + ":\n" + rt::hex(expected[in]);
                std::vector<unsigned char> wire = expected[in];
                DDS_DynamicData *received = receive(wire);
                ASSERT_NE(nullptr, received) << where << "\n" << capture.output() << interpreterCapture.output();
                for (int out = 0; out < 4; ++out) {
                    std::vector<unsigned char> bytes = serialize(received, ids[out], QEL_TRUE, 1 << 16);
                    EXPECT_EQ(rt::hex(expected[out]), rt::hex(bytes))
                        << where << "\nwritten as " << ids[out] << "\n"
                        << capture.output() << interpreterCapture.output();
                    uint32_t size = DDS_DynamicData2TypePlugin_get_serialized_sample_size(&defaults, QEL_TRUE, ids[out],
                                                                                          0, received);
                    EXPECT_EQ((uint32_t)expected[out].size(), size) << where << "\nsize as " << ids[out];
                    uint32_t maximum =
                        DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(&defaults, QEL_TRUE, ids[out], 0);
                    EXPECT_LE((uint32_t)expected[out].size(), maximum) << where << "\nmaximum as " << ids[out];
                    if (keyed) {
                        /* The hash belongs to an encoding family: XCDR1 hashes the XCDR1 key, XCDR2 the XCDR2 one. */
                        MIGRtpsKeyHash fromSample{};
                        EXPECT_TRUE(
                            DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &fromSample, received, ids[out]))
                            << where;
                        MIGRtpsKeyHash fromBytes{};
                        EXPECT_TRUE(hashOfBytes(expected[out], &fromBytes)) << where;
                        EXPECT_EQ(fromSample.length, fromBytes.length) << where;
                        EXPECT_EQ(0, memcmp(fromSample.value, fromBytes.value, sizeof(fromSample.value)))
                            << where << "\nkey hash of the bytes written as " << ids[out];
                    }
                }
                giveBack(received);
                if (HasFailure())
                    return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DynamicData2WireProperty, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

/* ---- What the model found, one small type each ---- */

/* final union U switch (long) { case 6: sequence<long, 2> c; default: E d; }, enum E { E_0 = 2 }: a default branch whose
 * initial value is not zero. */
DDS_TypeCode *unionWithDefault()
{
    DDS_TypeCode *u = tcUnion("U", &DDS_g_tc_long);
    DDS_TypeCode_set_extensibility_kind(u, DDS_FINAL_EXTENSIBILITY, nullptr);
    DDS_TypeCode *longs = tcSequence(tcClone(&DDS_g_tc_long), 2);
    tcAddCase(u, "c", longs, {6});
    tcDelete(longs);
    DDS_TypeCode *e = tcEnum("E", {{"E_0", 2}});
    tcAddCase(u, "d", e, {(int32_t)QEL_CDR_TYPECODE_DEFAULT_LABEL});
    tcDelete(e);
    u->defaultIndex = 1;
    return u;
}

/* final struct T { @optional U u; } */
DDS_TypeCode *optionalUnion()
{
    DDS_TypeCode *t = tcStruct("T", DDS_FINAL_EXTENSIBILITY);
    DDS_TypeCode *u = unionWithDefault();
    tcAdd(t, "u", u, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcDelete(u);
    return t;
}

/* final struct T { sequence<U, 2> q; } */
DDS_TypeCode *sequenceOfUnions()
{
    DDS_TypeCode *t = tcStruct("T", DDS_FINAL_EXTENSIBILITY);
    DDS_TypeCode *q = tcSequence(unionWithDefault(), 2);
    tcAdd(t, "q", q);
    tcDelete(q);
    return t;
}

/* final struct T { long a; mutable struct M { double x; } m; double d; } */
DDS_TypeCode *doubleAfterMutable()
{
    DDS_TypeCode *m = tcStruct("M", DDS_MUTABLE_EXTENSIBILITY);
    tcAdd(m, "x", &DDS_g_tc_double);
    DDS_TypeCode *t = tcStruct("T", DDS_FINAL_EXTENSIBILITY);
    tcAdd(t, "a", &DDS_g_tc_long);
    tcAdd(t, "m", m);
    tcDelete(m);
    tcAdd(t, "d", &DDS_g_tc_double);
    return t;
}

/* final struct T { long a; long b; final struct S { @optional long u; } s; double d; } */
DDS_TypeCode *doubleAfterNestedOptional()
{
    DDS_TypeCode *s = tcStruct("S", DDS_FINAL_EXTENSIBILITY);
    tcAdd(s, "u", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    DDS_TypeCode *t = tcStruct("T", DDS_FINAL_EXTENSIBILITY);
    tcAdd(t, "a", &DDS_g_tc_long);
    tcAdd(t, "b", &DDS_g_tc_long);
    tcAdd(t, "s", s);
    tcDelete(s);
    tcAdd(t, "d", &DDS_g_tc_double);
    return t;
}

/* final struct T { long a; mutable union V switch (short) { case 2: unsigned long long c; } v; double d; } */
DDS_TypeCode *doubleAfterMutableUnion()
{
    DDS_TypeCode *v = tcUnion("V", &DDS_g_tc_short);
    DDS_TypeCode_set_extensibility_kind(v, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    tcAddCase(v, "c", &DDS_g_tc_ulonglong, {2});
    DDS_TypeCode *t = tcStruct("T", DDS_FINAL_EXTENSIBILITY);
    tcAdd(t, "a", &DDS_g_tc_long);
    tcAdd(t, "v", v);
    tcDelete(v);
    tcAdd(t, "d", &DDS_g_tc_double);
    return t;
}

/* appendable struct T { @optional short s; } */
DDS_TypeCode *lastOptionalShort()
{
    DDS_TypeCode *t = tcStruct("T", DDS_EXTENSIBLE_EXTENSIBILITY);
    tcAdd(t, "s", &DDS_g_tc_short, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    return t;
}

struct FoundCase {
    const char *name;
    DDS_TypeCode *(*type)();
    QELCdrEncapsulationId id;
    std::vector<unsigned char> bytes;
};

const FoundCase kFoundCases[] = {
    /* The union's default branch was made ready when the member was created; c's bytes were read over it. */
    {"BranchOfAnOptionalUnion", optionalUnion, QEL_CDR_ENCAPSULATION_ID_CDR2_LE, {0x00, 0x07, 0x00, 0x00, 0x01, 0x00,
                                                                                  0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
                                                                                  0x02, 0x00, 0x00, 0x00, 0x0b, 0x00,
                                                                                  0x00, 0x00, 0x0c, 0x00, 0x00, 0x00}},
    {"BranchOfAUnionInASequence",
     sequenceOfUnions,
     QEL_CDR_ENCAPSULATION_ID_CDR2_LE,
     {0x00, 0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00}},
    /* d aligns from the end of M's list-end header (offset 24): no padding before it. */
    {"DoubleAfterAMutableMember",
     doubleAfterMutable,
     QEL_CDR_ENCAPSULATION_ID_CDR_BE,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x3f, 0xf0, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x7f, 0x02, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    /* The same after a union's list: c's member id is 1, the discriminator's 0. */
    {"DoubleAfterAMutableUnion",
     doubleAfterMutableUnion,
     QEL_CDR_ENCAPSULATION_ID_CDR_BE,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
      0x7f, 0x02, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    /* d aligns from the start of u's body (offset 16), which outlives S: 4 bytes of padding. */
    {"DoubleAfterANestedOptionalMember",
     doubleAfterNestedOptional,
     QEL_CDR_ENCAPSULATION_ID_CDR_BE,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04,
      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    /* The parameter body is padded to 4, the padding inside its length. */
    {"PaddedLastOptionalMember",
     lastOptionalShort,
     QEL_CDR_ENCAPSULATION_ID_CDR_BE,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00}},
};

void PrintTo(const FoundCase &c, std::ostream *os)
{
    *os << c.name;
}

class DynamicData2WireFound : public DynamicData2PluginFixture, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(DynamicData2WireFound, ReceivedBytesComeBackWithTheirSize)
{
    const FoundCase &c = GetParam();
    DynamicDataCapture capture;
    reattach(keep(c.type())); /* all of these stay below 64 KiB: short XCDR1 headers */
    std::vector<unsigned char> wire = c.bytes;
    DDS_DynamicData *received = receive(wire);
    ASSERT_NE(nullptr, received) << capture.output();
    std::vector<unsigned char> bytes = serialize(received, c.id);
    EXPECT_EQ(rt::hex(c.bytes), rt::hex(bytes));
    EXPECT_EQ((uint32_t)c.bytes.size(),
              DDS_DynamicData2TypePlugin_get_serialized_sample_size(&defaults, QEL_TRUE, c.id, 0, received));
    giveBack(received);
}

INSTANTIATE_TEST_SUITE_P(Cases, DynamicData2WireFound, ::testing::ValuesIn(kFoundCases),
                         [](const ::testing::TestParamInfo<FoundCase> &info) { return std::string(info.param.name); });

} // namespace
