#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * The plug-in deserialization path, reached by flipping its selectors (and
 * the initialization one) for the test: serialized samples go straight into
 * the filter-sample layout through the plug-ins' own operations.
 */
namespace {

class SqlFilterPluginPath : public SqlFilterFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        savedDeserialization_ = DDS_SqlTypeSupport_g_pluginDeserialization;
        savedInitialization_ = DDS_SqlTypeSupport_g_pluginInitialization;
        DDS_SqlTypeSupport_g_pluginDeserialization = true;
        DDS_SqlTypeSupport_g_pluginInitialization = GetParam();
        /* The plug-ins read every sample here, even those the skip program would read. */
        savedWhole_ = DDS_SqlTypeSupport_g_wholeSampleReading;
        DDS_SqlTypeSupport_g_wholeSampleReading = true;
        SqlFilterFixture::SetUp();
    }
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        for (DDS_TypeCode *tc : owned_)
            tcDelete(tc);
        DDS_SqlTypeSupport_g_pluginDeserialization = savedDeserialization_;
        DDS_SqlTypeSupport_g_pluginInitialization = savedInitialization_;
        DDS_SqlTypeSupport_g_wholeSampleReading = savedWhole_;
    }

    DDS_SqlFilterProgram *compiled(const char *expression, DDS_TypeCode *type)
    {
        void *program = nullptr;
        EXPECT_EQ(compile(expression, {}, type, &program), DDS_RETCODE_OK) << expression;
        return static_cast<DDS_SqlFilterProgram *>(program);
    }

    bool passes(DDS_SqlFilterProgram *program, CdrBytes &bytes)
    {
        QELCdrStream stream = bytes.stream();
        return DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
    }

    /* Bytes of the buffer the last sample took, fixed part included. */
    static int64_t used(const DDS_SqlFilterProgram *program)
    {
        const REDABufferManager &manager = program->typeSupport.bufferManager.manager;
        return manager.currentPosition - manager.bufferStart;
    }
    static DDS_UnsignedLong fixedSize(const DDS_SqlFilterProgram *program)
    {
        return program->typeSupport.rootPlugin->members[0]->typePlugin->size;
    }

    bool savedDeserialization_ = false;
    bool savedInitialization_ = false;
    bool savedWhole_ = false;
    std::vector<DDS_TypeCode *> owned_; /* TypeCodes built from descriptions */
};

TEST_P(SqlFilterPluginPath, UnionWithoutMatchingLabelLeavesItsMembers)
{
    DDS_TypeCode *choice = types_.unionType(
        "Choice", &DDS_g_tc_long, {{"x", &DDS_g_tc_long, false, false, 1}, {"y", &DDS_g_tc_long, false, false, 2}});
    DDS_TypeCode *holder =
        types_.structure("WithChoice", {{"k", &DDS_g_tc_long}, {"u", choice}, {"z", &DDS_g_tc_long}});
    DDS_SqlFilterProgram *program = compiled("k = 1 AND z = 5", holder);
    ASSERT_NE(program, nullptr);
    CdrBytes unmatched;
    unmatched.int32(1).int32(3).int32(5);
    EXPECT_TRUE(passes(program, unmatched));
    CdrBytes matched;
    matched.int32(1).int32(2).int32(9).int32(5);
    EXPECT_TRUE(passes(program, matched));
}

TEST_P(SqlFilterPluginPath, ShorterSamplesEndOnlyExtensibleTypes)
{
    struct Case {
        DDS_ExtensibilityKind extensibility;
        bool passes;
    };
    const Case cases[] = {{DDS_EXTENSIBLE_EXTENSIBILITY, true}, {DDS_FINAL_EXTENSIBILITY, false}};
    for (const Case &c : cases) {
        DDS_TypeCode *three = types_.structure("Three", c.extensibility,
                                               {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_long}, {"c", &DDS_g_tc_long}});
        DDS_SqlFilterProgram *program = compiled("a = 1 AND b = 2 AND c = 0", three);
        ASSERT_NE(program, nullptr);
        /* The third member is cut off after two bytes. */
        CdrBytes cut;
        cut.int32(1).int32(2).octet(0).octet(0);
        EXPECT_EQ(passes(program, cut), c.passes) << c.extensibility;
    }
}

TEST_P(SqlFilterPluginPath, OptionalMembersFollowTheirHeaders)
{
    DDS_TypeCode *type = types_.structure("Opt", {{"a", &DDS_g_tc_long}, {"o", &DDS_g_tc_long, false, true}});
    DDS_SqlFilterProgram *absent = compiled("o = NULL", type);
    DDS_SqlFilterProgram *present = compiled("o = 7", type);
    ASSERT_NE(absent, nullptr);
    ASSERT_NE(present, nullptr);
    const int32_t seven = 7;
    CdrBytes withoutValue;
    withoutValue.int32(1).optionalInt32(1, nullptr);
    EXPECT_TRUE(passes(absent, withoutValue));
    int32_t *reference = reinterpret_cast<int32_t *>(1);
    memcpy(&reference,
           static_cast<char *>(absent->typeSupport.sample) +
               absent->typeSupport.rootPlugin->members[0]->typePlugin->members[1]->offset,
           sizeof(reference));
    EXPECT_EQ(reference, nullptr);
    EXPECT_FALSE(passes(present, withoutValue));
    CdrBytes withValue;
    withValue.int32(1).optionalInt32(1, &seven);
    EXPECT_FALSE(passes(absent, withValue));
    EXPECT_TRUE(passes(present, withValue));
}

TEST_P(SqlFilterPluginPath, OutOfLineMemoryIsWhatTheSampleNeeds)
{
    DDS_TypeCode *type = types_.structure(
        "Parts", {{"a", &DDS_g_tc_long}, {"t", types_.string(16)}, {"s", types_.sequence(&DDS_g_tc_long, 20)}});
    CdrBytes bytes;
    bytes.int32(1).text("abcd").int32(3).int32(10).int32(20).int32(30);
    /* A received length of 5 takes 6 bytes; skipped members take nothing. */
    DDS_SqlFilterProgram *text = compiled("t = 'abcd'", type);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(passes(text, bytes));
    EXPECT_EQ(used(text), (int64_t)fixedSize(text) + 6);
    DDS_SqlFilterProgram *sequence = compiled("s[2] = 30 AND a = 1", type);
    ASSERT_NE(sequence, nullptr);
    EXPECT_TRUE(passes(sequence, bytes));
    EXPECT_EQ(used(sequence), (int64_t)fixedSize(sequence) + 12);
}

} // namespace

namespace {

TEST_P(SqlFilterPluginPath, HugeSequenceCountsFailTheSample)
{
    DDS_TypeCode *type = types_.structure("Huge", {{"s", types_.sequence(&DDS_g_tc_longlong, 0x7FFFFFFF)}});
    DDS_SqlFilterProgram *program = compiled("s[0] = 1 OR s[0] <> 1", type);
    ASSERT_NE(program, nullptr);
    const int32_t counts[] = {0x10000000, 0x20000001, 0x7FFFFFFF};
    for (int32_t count : counts) {
        CdrBytes bytes;
        bytes.int32(count).int64(1);
        SqlFilterLogCapture capture;
        EXPECT_FALSE(passes(program, bytes)) << count;
    }
    CdrBytes one;
    one.int32(1).int64(1);
    EXPECT_TRUE(passes(program, one));
}

/*
 * A length the sample's bytes cannot hold is refused on sight: a few hostile bytes must not make the
 * deserialization buffer grow towards its maximum of about 2 GiB before the stream runs out.
 */
TEST_P(SqlFilterPluginPath, CountsBeyondTheReceivedBytesDoNotGrowTheBuffer)
{
    struct Case {
        const char *name;
        DDS_TypeCode *type;
        const char *expression;
    };
    const Case cases[] = {
        {"TextCount", types_.string(0x7FFFFFFF), "m = 'a' OR m <> 'a'"},
        {"WideTextCount", types_.string(0x7FFFFFFF, true), "m = 'a' OR m <> 'a'"},
        {"LongsCount", types_.sequence(&DDS_g_tc_long, 0x7FFFFFFF), "m[0] = 1 OR m[0] <> 1"},
        {"TextsCount", types_.sequence(types_.string(0x7FFFFFFF), 0x7FFFFFFF), "m[0] = 'a' OR m[0] <> 'a'"},
        {"PointsCount",
         types_.sequence(types_.structure("Point", {{"x", &DDS_g_tc_long}, {"y", &DDS_g_tc_long, false, true}}),
                         0x7FFFFFFF),
         "m[0].x = 1 OR m[0].x <> 1"},
    };
    for (const Case &c : cases) {
        DDS_TypeCode *type = types_.structure(c.name, {{"m", c.type}, {"z", &DDS_g_tc_long}});
        DDS_SqlFilterProgram *program = compiled(c.expression, type);
        ASSERT_NE(program, nullptr) << c.name;
        const int32_t initial = program->typeSupport.bufferManager.manager.size;
        CdrBytes hostile;
        hostile.int32(0x00400000).int32(0).int32(0);
        SqlFilterLogCapture capture;
        EXPECT_FALSE(passes(program, hostile)) << c.name;
        EXPECT_EQ(program->typeSupport.bufferManager.manager.size, initial) << c.name;
    }
}

} // namespace

namespace {

/* A sparse section: entries of (16-bit id, 16-bit length, data) in any order, ended by id 0. */
TEST_P(SqlFilterPluginPath, SparseMembersAreFoundByTheirIds)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCode *sparse = DDS_TypeCodeFactory_create_sparse_tc(FactoryTypes::factory(), "Sparse", 0, nullptr, &ex);
    ASSERT_NE(sparse, nullptr);
    DDS_TypeCode_add_member_ex(sparse, "a", 1, &DDS_g_tc_long, QEL_CDR_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER,
                               DDS_BOOLEAN_FALSE, -1, &ex);
    DDS_TypeCode_add_member_ex(sparse, "b", 2, &DDS_g_tc_long, QEL_CDR_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER,
                               DDS_BOOLEAN_FALSE, -1, &ex);
    void *compiledProgram = nullptr;
    DDS_ReturnCode_t rc = compile("a = 1 AND b = 2", {}, sparse, &compiledProgram);
    DDS_SqlFilterProgram *program = static_cast<DDS_SqlFilterProgram *>(compiledProgram);
    if (rc == DDS_RETCODE_OK) {
        ASSERT_NE(program, nullptr);
        CdrBytes reversed;
        reversed.int16(2).int16(4).int32(2).int16(1).int16(4).int32(1).int16(0);
        EXPECT_TRUE(passes(program, reversed));
        CdrBytes missing;
        missing.int16(2).int16(4).int32(2).int16(0);
        SqlFilterLogCapture capture;
        EXPECT_FALSE(passes(program, missing));
        EXPECT_TRUE(capture.contains("!find member ID\n")) << capture.output();
    }
    DDS_TypeCodeFactory_delete_tc(FactoryTypes::factory(), sparse, nullptr);
    ASSERT_EQ(rc, DDS_RETCODE_OK);
}

} // namespace

namespace {

/* A text past its bound needs more than the type's maximum buffer: the sample is refused, not passed. */
TEST_P(SqlFilterPluginPath, SampleBeyondTheMaximumBufferDoesNotPass)
{
    DDS_TypeCode *type = types_.structure("Short", {{"t", types_.string(8)}});
    qos_.minimumBufferSize = 16;
    DDS_SqlFilterProgram *program = compiled("t = 'x' OR t <> 'x'", type);
    ASSERT_NE(program, nullptr);
    CdrBytes within;
    within.text("12345678");
    EXPECT_TRUE(passes(program, within));
    CdrBytes beyond;
    beyond.text(std::string(100, 'y'));
    SqlFilterLogCapture capture;
    EXPECT_FALSE(passes(program, beyond));
    EXPECT_TRUE(capture.contains("!sample exceeds maximum total length\n")) << capture.output();
}

} // namespace

namespace {
namespace rt = randomtypes;

/* Builders of the types the tests below describe. */
rt::TypePtr primitive(DDS_TCKind kind)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->primitive = kind;
    return t;
}

rt::Member member(const char *name, rt::TypePtr type, int32_t id, bool optional)
{
    rt::Member m;
    m.name = name;
    m.type = std::move(type);
    m.id = id;
    m.optional = optional;
    return m;
}

rt::TypePtr structure(const std::string &name, int extensibility, std::vector<rt::Member> members)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = rt::Kind::Struct;
    t->name = name;
    t->extensibility = extensibility;
    t->members = std::move(members);
    return t;
}

/*
 * An optional member the filter does not use is still walked: under XCDR1 the
 * headers of the optional members inside it (and the list end of a mutable
 * one) move the alignment origin, and the writer aligned the members after it
 * from there. The members after it are read where the writer put them, with
 * the nested optional members present and absent, in either header form and
 * byte order.
 */
TEST_P(SqlFilterPluginPath, MembersAfterAnUnusedOptionalAreReadWhereWritten)
{
    rt::TypePtr text = std::make_shared<rt::Type>();
    text->kind = rt::Kind::String;
    rt::TypePtr shorts = std::make_shared<rt::Type>();
    shorts->kind = rt::Kind::Sequence;
    shorts->element = primitive(DDS_TK_SHORT);
    /* The unused member's type: a text, a sequence, or a structure (final, appendable, mutable) with optionals. */
    struct Shape {
        const char *name;
        rt::TypePtr type;
        rt::Value value;
    };
    std::vector<Shape> shapes;
    rt::Value word;
    word.text = u"abcde";
    shapes.push_back({"string", text, word});
    rt::Value three;
    three.items.resize(3);
    shapes.push_back({"sequence", shorts, three});
    for (int extensibility = 0; extensibility < 3; ++extensibility) {
        for (bool innerPresent : {false, true}) {
            rt::Value inner;
            inner.present = {innerPresent, true, innerPresent};
            inner.items.resize(3);
            inner.items[0].text = u"xy";
            inner.items[1].bits = 'k';
            inner.items[2].bits = 3;
            shapes.push_back({innerPresent ? "structure, its optionals present" : "structure, its optionals absent",
                              structure("Inner" + std::to_string(extensibility), extensibility,
                                        {member("t", text, 0, true), member("c", primitive(DDS_TK_CHAR), 1, false),
                                         member("s", primitive(DDS_TK_SHORT), 2, true)}),
                              inner});
        }
    }
    const uint64_t large = 1262531164692070629ull;
    const double half = 2.5;
    const struct {
        const char *expression;
        bool passes;
    } cases[] = {{"m1 = 1262531164692070629L", true}, {"m1 = 1262531164692070628L", false}, {"m3 = 2.5", true}};
    int number = 0;
    for (const Shape &shape : shapes) {
        for (int extensibility = 0; extensibility < 2; ++extensibility) {
            rt::TypePtr outer = structure(
                "Outer" + std::to_string(number++), extensibility,
                {member("o", shape.type, 0, true), member("m1", primitive(DDS_TK_LONGLONG), 1, false),
                 member("m2", primitive(DDS_TK_CHAR), 2, false), member("m3", primitive(DDS_TK_DOUBLE), 3, false)});
            DDS_TypeCode *type = rt::buildTypeCode(*outer);
            owned_.push_back(type);
            rt::Value sample;
            sample.present = {true, true, true, true};
            sample.items = {shape.value, rt::Value(), rt::Value(), rt::Value()};
            sample.items[1].bits = large;
            sample.items[2].bits = 'z';
            memcpy(&sample.items[3].bits, &half, sizeof(half));
            for (const auto &c : cases) {
                DDS_SqlFilterProgram *program = compiled(c.expression, type);
                ASSERT_NE(program, nullptr);
                for (bool extended : {false, true}) {
                    for (bool little : {false, true}) {
                        std::vector<unsigned char> bytes = rt::Encoder(false, little, extended).sample(*outer, sample);
                        std::vector<char> copy(bytes.begin(), bytes.end());
                        QELCdrStream stream = CdrBytes::streamOver(copy);
                        EXPECT_EQ(c.passes, DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0)
                            << shape.name << " in " << rt::describe(*outer) << ": " << c.expression << ", extended "
                            << extended << ", little " << little << "\n"
                            << rt::hex(bytes);
                    }
                }
            }
        }
    }
}

/*
 * Member ids above the short form's range come in extended headers, whose
 * 32-bit id is the member's even when it equals the list end's or the ignored
 * entry's: a mutable structure with such members reads them and the members
 * after them.
 */
TEST_P(SqlFilterPluginPath, ExtendedHeaderIdsAreMemberIds)
{
    const int32_t ids[] = {0x3F02 /* the list end's */, 0x3F03 /* the ignored entry's */};
    const char *const expressions[] = {"a = 1", "b = 2", "c = 3"};
    for (int32_t id : ids) {
        rt::TypePtr number = std::make_shared<rt::Type>();
        number->primitive = DDS_TK_LONG;
        rt::TypePtr type = std::make_shared<rt::Type>();
        type->kind = rt::Kind::Struct;
        type->name = "Ids" + std::to_string(id);
        type->extensibility = 2;
        const char *const names[] = {"a", "b", "c"};
        const int32_t memberIds[] = {1, id, id + 10};
        rt::Value sample;
        for (int i = 0; i < 3; ++i) {
            rt::Member m;
            m.name = names[i];
            m.type = number;
            m.id = memberIds[i];
            type->members.push_back(m);
            sample.present.push_back(true);
            sample.items.push_back(rt::Value());
            sample.items.back().bits = (uint64_t)(i + 1);
        }
        DDS_TypeCode *tc = rt::buildTypeCode(*type);
        owned_.push_back(tc);
        for (const char *expression : expressions) {
            DDS_SqlFilterProgram *program = compiled(expression, tc);
            ASSERT_NE(program, nullptr);
            for (bool little : {false, true}) {
                std::vector<unsigned char> bytes = rt::Encoder(false, little, false).sample(*type, sample);
                std::vector<char> copy(bytes.begin(), bytes.end());
                QELCdrStream stream = CdrBytes::streamOver(copy);
                EXPECT_TRUE(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0)
                    << "id " << id << ": " << expression << ", little " << little << "\n"
                    << rt::hex(bytes);
            }
        }
    }
}

/*
 * An optional array stays in place in the sample, a reference per element, as
 * the deserialization lays it out: filters on its elements and on the members
 * after it read the values written, whether it is present or absent, holds
 * numbers, texts or structures, in every extensibility and byte order.
 */
TEST_P(SqlFilterPluginPath, OptionalArraysAndTheMembersAfterThemAreReadWhereWritten)
{
    auto number = [](uint64_t bits) {
        rt::Value v;
        v.bits = bits;
        return v;
    };
    auto word = [](const char16_t *text) {
        rt::Value v;
        v.text = text;
        return v;
    };
    rt::TypePtr text = std::make_shared<rt::Type>();
    text->kind = rt::Kind::String;
    rt::TypePtr pair = std::make_shared<rt::Type>();
    pair->kind = rt::Kind::Struct;
    pair->name = "Pair";
    pair->members = {member("x", primitive(DDS_TK_LONG), 0, false), member("s", text, 1, false)};
    auto pairValue = [&](uint64_t x, const char16_t *s) {
        rt::Value v;
        v.present = {true, true};
        v.items = {number(x), word(s)};
        return v;
    };
    /* The arrays' element types, two elements each, and the filters on element 1 of the array before and after. */
    struct Shape {
        const char *name;
        rt::TypePtr element;
        rt::Value first;
        rt::Value second;
        const char *onBefore;
        const char *onAfter;
    };
    const Shape shapes[] = {
        {"octets", primitive(DDS_TK_OCTET), number(4), number(5), "a[1] = 5", "b[1] = 5"},
        {"texts", text, word(u"xx"), word(u"yy"), "a[1] = 'yy'", "b[1] = 'yy'"},
        {"structures", pair, pairValue(8, u"p"), pairValue(9, u"q"), "a[1].x = 9 AND a[1].s = 'q'",
         "b[1].x = 9 AND b[1].s = 'q'"},
    };
    int count = 0;
    for (const Shape &shape : shapes) {
        rt::TypePtr array = std::make_shared<rt::Type>();
        array->kind = rt::Kind::Array;
        array->dimensions = {2};
        array->element = shape.element;
        rt::Value elements;
        elements.items = {shape.first, shape.second};
        for (int extensibility = 0; extensibility < 3; ++extensibility) {
            rt::TypePtr outer = std::make_shared<rt::Type>();
            outer->kind = rt::Kind::Struct;
            outer->name = "WithArrays" + std::to_string(count++);
            outer->extensibility = extensibility;
            outer->members = {member("a", array, 0, true), member("z", primitive(DDS_TK_LONG), 1, false),
                              member("t", text, 2, false), member("b", array, 3, true)};
            DDS_TypeCode *type = rt::buildTypeCode(*outer);
            owned_.push_back(type);
            for (bool before : {false, true}) {
                for (bool after : {false, true}) {
                    rt::Value sample;
                    sample.present = {before, true, true, after};
                    sample.items = {before ? elements : rt::Value(), number(7), word(u"tail"),
                                    after ? elements : rt::Value()};
                    const struct {
                        const char *expression;
                        bool passes;
                    } cases[] = {
                        {"z = 7", true},        {"z = 6", false},      {"t = 'tail'", true}, {shape.onBefore, before},
                        {shape.onAfter, after}, {"a = NULL", !before}, {"b <> NULL", after},
                    };
                    for (const auto &c : cases) {
                        DDS_SqlFilterProgram *program = compiled(c.expression, type);
                        ASSERT_NE(program, nullptr) << c.expression;
                        for (bool little : {false, true}) {
                            std::vector<unsigned char> bytes = rt::Encoder(false, little, false).sample(*outer, sample);
                            std::vector<char> copy(bytes.begin(), bytes.end());
                            QELCdrStream stream = CdrBytes::streamOver(copy);
                            EXPECT_EQ(c.passes,
                                      DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0)
                                << shape.name << " in " << rt::describe(*outer) << ", before " << before << ", after "
                                << after << ": " << c.expression << ", little " << little << "\n"
                                << rt::hex(bytes);
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutPluginInitialization, SqlFilterPluginPath, ::testing::Bool());
} // namespace

namespace {

/*
 * Octet arrays whose elements the type or the layout may hold by reference:
 * an array member marked as holding pointers, an array of pointer aliases,
 * and an optional array (which the plug-in path keeps in place), read on
 * both deserialization paths.
 */
class SqlFilterOctetArrayHeldByReference : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        saved_ = DDS_SqlTypeSupport_g_pluginDeserialization;
        SqlFilterFixture::SetUp();
    }
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        DDS_SqlTypeSupport_g_pluginDeserialization = saved_;
    }

    /* a: two octets, then z: a long; a marked as holding pointers when asked. */
    DDS_TypeCode *withArray(const char *name, DDS_TypeCode *array, bool pointer, bool optional)
    {
        DDS_TypeCode *tc = types_.structure(name, {});
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_TypeCode_add_member_ex(tc, "a", DDS_TC_AUTO_MEMBER_ID, array,
                                   optional ? 0 : QEL_CDR_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER,
                                   pointer ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, -1, &ex);
        DDS_TypeCode_add_member_ex(tc, "z", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_long, QEL_CDR_TYPECODE_MEMBER_REQUIRED,
                                   DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
        EXPECT_EQ(ex, DDS_TC_ERROR_NONE);
        return tc;
    }

    bool saved_ = false;
};

/*
 * The default path reads a clone of the type without pointer flags, so its octets lie side by side and
 * whole-array comparisons read the values written. The plug-in path keeps the references: comparing the
 * whole array there is refused at compile time, while its elements and its presence still compare.
 */
TEST_F(SqlFilterOctetArrayHeldByReference, WholeArrayComparisonsReadTheValuesWrittenOrAreRefused)
{
    DDS_TypeCode *octets = types_.array(&DDS_g_tc_octet, {2});
    DDS_TypeCode *pointerOctets = types_.array(types_.alias("OctetPointer", &DDS_g_tc_octet, true), {2});
    DDS_TypeCode *pointerArray = withArray("PointerArray", octets, true, false);
    DDS_TypeCode *aliasElements = withArray("AliasElements", pointerOctets, false, false);
    DDS_TypeCode *optionalArray = withArray("OptionalArray", octets, false, true);
    struct Case {
        const char *name;
        DDS_TypeCode *type;
        bool plugin;
        bool optional;
    };
    const Case cases[] = {
        {"PointerArrayDefault", pointerArray, false, false},   {"PointerArrayPlugin", pointerArray, true, false},
        {"AliasElementsDefault", aliasElements, false, false}, {"AliasElementsPlugin", aliasElements, true, false},
        {"OptionalDefault", optionalArray, false, true},       {"OptionalPlugin", optionalArray, true, true},
    };
    rt::TypePtr array = std::make_shared<rt::Type>();
    array->kind = rt::Kind::Array;
    array->dimensions = {2};
    array->element = primitive(DDS_TK_OCTET);
    rt::Type wire;
    wire.kind = rt::Kind::Struct;
    wire.name = "Wire";
    for (const Case &c : cases) {
        DDS_SqlTypeSupport_g_pluginDeserialization = c.plugin;
        wire.members = {member("a", array, 0, c.optional), member("z", primitive(DDS_TK_LONG), 1, false)};
        for (bool present : {true, false}) {
            if (!present && !c.optional) {
                continue;
            }
            rt::Value sample;
            sample.present = {present, true};
            sample.items.resize(2);
            if (present) {
                sample.items[0].items.resize(2);
                sample.items[0].items[0].bits = 4;
                sample.items[0].items[1].bits = 5;
            }
            sample.items[1].bits = 7;
            const struct {
                const char *expression;
                bool whole; /* compares the whole array */
                bool passes;
            } expressions[] = {
                {"a = &hex(0405) AND z = 7", true, present},
                {"a <> &hex(0405)", true, false},
                {"a = &hex(0504)", true, false},
                {"a > &hex(0404)", true, present},
                {"a[0] = 4 AND a[1] = 5", false, present},
                {c.optional ? "a <> NULL" : "z = 7", false, present},
            };
            for (const auto &e : expressions) {
                void *program = nullptr;
                if (c.plugin && e.whole) {
                    SqlFilterLogCapture capture;
                    EXPECT_NE(compile(e.expression, {}, c.type, &program), DDS_RETCODE_OK)
                        << c.name << ": " << e.expression;
                    EXPECT_TRUE(capture.contains("symbol starting with [a] is not a primitive\n"))
                        << c.name << ": " << e.expression << "\n"
                        << capture.output();
                    continue;
                }
                ASSERT_EQ(compile(e.expression, {}, c.type, &program), DDS_RETCODE_OK)
                    << c.name << ": " << e.expression;
                for (bool little : {false, true}) {
                    std::vector<unsigned char> bytes = rt::Encoder(false, little, false).sample(wire, sample);
                    std::vector<char> copy(bytes.begin(), bytes.end());
                    QELCdrStream stream = CdrBytes::streamOver(copy);
                    EXPECT_EQ(e.passes, DDS_SqlFilter_evaluateOnSerialized(
                                            &qos_, static_cast<DDS_SqlFilterProgram *>(program), &stream, &info_) != 0)
                        << c.name << ", present " << present << ": " << e.expression << ", little " << little;
                }
            }
        }
    }
}
} // namespace
