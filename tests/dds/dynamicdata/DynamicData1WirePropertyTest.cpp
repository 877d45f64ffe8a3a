#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "DynamicData1TypePluginTestSupport.h"

/*
 * Seeded random types and values through the first-generation plug-in: the
 * XCDR1 bytes of an independent encoder, either byte order, deserialized into
 * a sample and serialized again in both byte orders give that encoder's
 * bytes for the same value (a sample keeps the byte order it was received
 * in), and the size the plug-in reports covers the bytes written.
 */

namespace {

namespace rt = randomtypes;

/* Reads a value the reference encoder wrote and checks what the plug-in writes and measures for it. */
class DynamicData1WireCheck : public DynamicData1TypePluginFixture {
protected:
    /* Samples start small and grow as they receive: an unbounded type would give each one its whole bound. */
    void attachGrowing(const DDS_TypeCode *tc) { attach(tc, false, false, PRES_TYPEPLUGIN_ENDPOINT_READER, 256); }
    Bytes write(const DDS_DynamicData *s, QELCdrEncapsulationId id)
    {
        Bytes buffer(1 << 16, 0);
        QELCdrStream stream = streamOver(buffer);
        if (!DDS_DynamicDataTypePlugin_serialize(endpoint_, s, &stream, QEL_TRUE, id, QEL_TRUE, nullptr))
            return {};
        return written(stream);
    }
    /* Constructed members get extended headers when a sample may pass 64 KiB. */
    bool extendedHeaders(const rt::Type &type)
    {
        return rt::hasUnbounded(type) ||
               DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(endpoint_, QEL_FALSE, 0, 0) > 0xFFFFu;
    }
    /*
     * The encoder's bytes in either byte order, deserialized into a sample and
     * serialized again in both byte orders, give the encoder's bytes for the
     * same value (a sample keeps the byte order it was received in), and the
     * size the plug-in reports covers them.
     */
    void checkValue(const rt::Type &type, const rt::Value &value, const std::string &typeText,
                    ConversionLogCapture &capture)
    {
        const bool extended = extendedHeaders(type);
        Bytes expected[2];
        QELCdrEncapsulationId ids[2];
        for (int e = 0; e < 2; ++e) {
            ids[e] = rt::Encoder::encapsulationId(type, false, e == 1);
            expected[e] = rt::Encoder(false, e == 1, extended).sample(type, value);
        }
        for (int in = 0; in < 2; ++in) {
            capture.text().clear();
            const std::string where =
                typeText + "\nread from " + std::to_string(ids[in]) + ":\n" + rt::hex(expected[in]);
            DDS_DynamicData *s = sample();
            ASSERT_NE(nullptr, s);
            ASSERT_TRUE(deserialize(s, expected[in])) << where << "\n" << capture.output();
            for (int out = 0; out < 2; ++out) {
                /* A sample is written in the byte order it holds, whatever id is asked for. */
                Bytes bytes = write(s, ids[out]);
                ASSERT_FALSE(bytes.empty()) << where << "\n" << capture.output();
                EXPECT_EQ(rt::hex(expected[in]), rt::hex(bytes)) << where << "\nwritten as " << ids[out] << "\n"
                                                                 << capture.output();
                /* Its size is documented as a bound: long member headers, rounded up to 4. It covers the bytes. */
                EXPECT_LE((uint32_t)expected[in].size(),
                          DDS_DynamicDataTypePlugin_get_serialized_sample_size(endpoint_, QEL_TRUE, ids[out], 0, s))
                    << where << "\nsize as " << ids[out] << "\n"
                    << capture.output();
            }
        }
    }
};

class DynamicData1WireProperty : public DynamicData1WireCheck, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DynamicData1WireProperty, BytesAndSizesAgreeWithTheReferenceEncoder)
{
    const uint32_t seed = GetParam();
    rt::Generator generator(seed);
    std::mt19937 valueRandom(seed * 7919u + 1u);
    rt::ValueGenerator values(valueRandom);
    ConversionLogCapture capture;
    for (int round = 0; round < 15; ++round) {
        rt::TypePtr type = generator.topLevel();
        DDS_TypeCode *tc = rt::buildTypeCode(*type);
        ASSERT_NE(nullptr, tc);
        detachAll();
        attachGrowing(tc);
        ASSERT_NE(nullptr, endpoint_) << capture.output();
        const std::string typeText =
            "seed " + std::to_string(seed) + " round " + std::to_string(round) + "\n" + rt::describe(*type);
        for (int sampleRound = 0; sampleRound < 3; ++sampleRound) {
            rt::Value value = values.make(*type);
            checkValue(*type, value, typeText + "\nsample " + std::to_string(sampleRound), capture);
            if (HasFailure()) {
                tcDelete(tc);
                return;
            }
        }
        detachAll();
        tcDelete(tc);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DynamicData1WireProperty, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

/* ---- What the model found and is mended ---- */

/* final struct T { mutable union U switch (long) { case 2: unsigned long c; } u; } */
DDS_TypeCode *mutableUnionMember()
{
    DDS_TypeCode *u = tcUnion("U", &DDS_g_tc_long);
    DDS_TypeCode_set_extensibility_kind(u, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    tcAddCase(u, "c", &DDS_g_tc_ulong, {2});
    DDS_TypeCode *t = tcStruct("T", DDS_FINAL_EXTENSIBILITY);
    tcAdd(t, "u", u);
    tcDelete(u);
    return t;
}

class DynamicData1WireFound : public DynamicData1TypePluginFixture {};

TEST_F(DynamicData1WireFound, MutableUnionSizeCountsTheDiscriminatorHeaderAndTheListEnd)
{
    DDS_TypeCode *tc = mutableUnionMember();
    attach(tc);
    /* The discriminator's parameter (id 0), the selected member's (id 1), the list end; without a case, no member. */
    const Bytes selected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02,
                            0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07, 0x7f, 0x02, 0x00, 0x00};
    const Bytes none = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x7f, 0x02, 0x00, 0x00};
    for (const Bytes &wire : {selected, none}) {
        DDS_DynamicData *s = sample();
        ASSERT_TRUE(deserialize(s, wire));
        Bytes out;
        ASSERT_TRUE(serialize(s, QEL_CDR_ENCAPSULATION_ID_CDR_BE, &out));
        EXPECT_EQ(wire, out);
        EXPECT_EQ((uint32_t)wire.size(),
                  DDS_DynamicDataTypePlugin_get_serialized_sample_size(endpoint_, QEL_TRUE, 0, 0, s));
    }
    detachAll();
    tcDelete(tc);
}

/* ---- Small types and values the property failed on ---- */

namespace reduced {

rt::TypePtr primitive(DDS_TCKind kind)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->primitive = kind;
    return t;
}

rt::TypePtr textType(bool wide)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = wide ? rt::Kind::WString : rt::Kind::String;
    return t;
}

rt::TypePtr sequenceOf(rt::TypePtr element, uint32_t bound = 0)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = rt::Kind::Sequence;
    t->element = element;
    t->bound = bound;
    return t;
}

/* Members are numbered from 0 (mutable ones too); "?" before a name makes it optional, "#" a key. */
rt::TypePtr structOf(int extensibility, std::vector<std::pair<std::string, rt::TypePtr>> members)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = rt::Kind::Struct;
    t->name = "S";
    t->extensibility = extensibility;
    for (auto &m : members) {
        rt::Member member;
        member.name = m.first;
        member.optional = m.first[0] == '?';
        member.key = m.first[0] == '#';
        if (member.optional || member.key)
            member.name = m.first.substr(1);
        member.type = m.second;
        member.id = (int32_t)t->members.size();
        t->members.push_back(member);
    }
    return t;
}

/* Each case has one label; a case with no label is the default. */
rt::TypePtr unionOf(int extensibility, DDS_TCKind discriminator,
                    std::vector<std::pair<std::vector<int32_t>, rt::TypePtr>> cases)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = rt::Kind::Union;
    t->name = "U";
    t->extensibility = extensibility;
    t->primitive = discriminator;
    for (auto &c : cases) {
        rt::Member member;
        member.name = "c" + std::to_string(t->members.size());
        member.labels = c.first;
        member.type = c.second;
        member.id = (int32_t)t->members.size() + 1;
        if (c.first.empty())
            t->defaultCase = (int)t->members.size();
        t->members.push_back(member);
    }
    return t;
}

rt::Value bits(uint64_t v)
{
    rt::Value value;
    value.bits = v;
    return value;
}

rt::Value text(const std::u16string &s)
{
    rt::Value value;
    value.text = s;
    return value;
}

rt::Value items(std::vector<rt::Value> items)
{
    rt::Value value;
    value.items = items;
    return value;
}

/* Struct members in order; an optional member left out is given as absent(). */
rt::Value absent()
{
    rt::Value value;
    value.selected = -2;
    return value;
}

rt::Value members(std::vector<rt::Value> items)
{
    rt::Value value;
    for (rt::Value &item : items) {
        const bool present = item.selected != -2;
        value.present.push_back(present);
        value.items.push_back(present ? item : rt::Value());
    }
    return value;
}

rt::Value selected(uint64_t discriminator, int index, rt::Value member = rt::Value())
{
    rt::Value value;
    value.bits = discriminator;
    value.selected = index;
    if (index >= 0)
        value.items.push_back(member);
    return value;
}

struct WireCase {
    const char *name;
    rt::TypePtr type;
    rt::Value value;
};

void PrintTo(const WireCase &c, std::ostream *os)
{
    *os << c.name;
}

class DynamicData1WireReduced : public DynamicData1WireCheck, public ::testing::WithParamInterface<WireCase> {};

TEST_P(DynamicData1WireReduced, BytesAndSizesAgreeWithTheReferenceEncoder)
{
    rt::Type type = *GetParam().type;
    DDS_TypeCode *tc = rt::buildTypeCode(type);
    ASSERT_NE(nullptr, tc);
    attachGrowing(tc);
    ConversionLogCapture capture;
    if (endpoint_ != nullptr)
        checkValue(type, GetParam().value, rt::describe(type), capture);
    detachAll();
    tcDelete(tc);
}

const rt::TypePtr kOctet = primitive(DDS_TK_OCTET);
const rt::TypePtr kShort = primitive(DDS_TK_SHORT);
const rt::TypePtr kDouble = primitive(DDS_TK_DOUBLE);

INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicData1WireReduced,
    ::testing::Values(
        /* A parameter's body is padded to 4 bytes, whatever follows it. */
        WireCase{"OptionalShortThenOctet", structOf(0, {{"?a", kShort}, {"b", kOctet}}),
                 members({bits(0x1234), bits(7)})},
        /* What follows a member header is aligned from the end of that header, after the member too. */
        WireCase{"OptionalShortThenDouble", structOf(0, {{"?a", kShort}, {"d", kDouble}}),
                 members({bits(0x1234), bits(0x4000000000000001ull)})},
        WireCase{"AbsentOptionalThenDouble", structOf(0, {{"?a", kShort}, {"d", kDouble}}),
                 members({absent(), bits(0x4000000000000001ull)})},
        WireCase{"MutableMemberThenDouble",
                 structOf(0, {{"m", structOf(2, {{"a", kShort}, {"b", kDouble}})}, {"d", kDouble}}),
                 members({members({bits(3), bits(0x4000000000000002ull)}), bits(0x4000000000000001ull)})},
        WireCase{"MutableUnionThenDouble",
                 structOf(0, {{"u", unionOf(2, DDS_TK_LONG, {{{2}, kShort}})}, {"d", kDouble}}),
                 members({selected(2, 0, bits(3)), bits(0x4000000000000001ull)})},
        /* An empty sequence has no padding before its (missing) first element. */
        WireCase{"EmptyDoubleSequenceThenWideString",
                 structOf(0, {{"a", sequenceOf(kDouble, 1)}, {"b", kOctet}, {"w", textType(true)}, {"?o", kOctet}}),
                 members({items({}), bits(2), text(u"hi"), bits(1)})}),
    [](const ::testing::TestParamInfo<WireCase> &info) { return std::string(info.param.name); });

} // namespace reduced

} // namespace
