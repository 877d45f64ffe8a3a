#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * A sample of every member shape gives the same answer whether the filter
 * reads it in memory or deserializes it from the wire, on the interpreter
 * path and on the plug-in path (with and without its initialization).
 */
namespace {

struct Path {
    bool pluginDeserialization;
    bool pluginInitialization;
};

class SqlFilterSerializedEqualsInMemory : public SqlFilterFixture, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        savedDeserialization_ = DDS_SqlTypeSupport_g_pluginDeserialization;
        savedInitialization_ = DDS_SqlTypeSupport_g_pluginInitialization;
        DDS_SqlTypeSupport_g_pluginDeserialization = GetParam().pluginDeserialization;
        DDS_SqlTypeSupport_g_pluginInitialization = GetParam().pluginInitialization;
        SqlFilterFixture::SetUp();
    }
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        DDS_SqlTypeSupport_g_pluginDeserialization = savedDeserialization_;
        DDS_SqlTypeSupport_g_pluginInitialization = savedInitialization_;
    }

    /* The fixture's sample as a remote writer serializes it. */
    CdrBytes serialize(const TopicSample &s)
    {
        CdrBytes bytes;
        bytes.int32(s.a).int32(s.b).int32(s.c).int32(s.x).int32((int32_t)s.u).float64(s.d).text(s.name);
        bytes.octet(s.flag).int64(s.ll).int32(s.color).optionalInt32(10, s.opt).text(s.s != nullptr ? s.s : "");
        for (const auto &row : s.matrix) {
            for (int32_t value : row) {
                bytes.int32(value);
            }
        }
        for (const DDS_LongSeq *sequence : {&s.seq, &s.useq}) {
            bytes.int32((int32_t)sequence->length);
            for (DDS_UnsignedLong i = 0; i < sequence->length; ++i) {
                bytes.int32(sequence->contiguous_buffer[i]);
            }
        }
        bytes.int32(s.k).float32(s.f).int64((int64_t)s.ull).int16(s.sh);
        return bytes;
    }

    /* Whether the filter passes a sample received as these bytes (a parameter list or plain CDR). */
    template <typename Bytes>
    bool passesOn(const char *expression, DDS_TypeCode *type, Bytes &bytes)
    {
        void *program = nullptr;
        EXPECT_EQ(compile(expression, {}, type, &program), DDS_RETCODE_OK) << expression;
        QELCdrStream stream = bytes.stream();
        return DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
    }

    bool savedDeserialization_ = false;
    bool savedInitialization_ = false;
};

int32_t g_optional = 5;
int32_t g_elements[4] = {7, 8, 9, 10};

TEST_P(SqlFilterSerializedEqualsInMemory, SameAnswers)
{
    const char *const EXPRESSIONS[] = {"a = 1 AND b = 2 OR c = 3",
                                       "u > 4000000000",
                                       "d BETWEEN 1.0 AND 2.0",
                                       "name LIKE 'Temp*'",
                                       "flag = TRUE",
                                       "ll < -5",
                                       "color = 'GREEN'",
                                       "opt = NULL",
                                       "opt = 5",
                                       "NOT opt = 5",
                                       "s = 'text'",
                                       "matrix[1][0] = 42",
                                       "seq[2] = 9",
                                       "useq[0] = 7",
                                       "k = 11 AND f > 1.5",
                                       "ull = 18446744073709551615",
                                       "sh = -2",
                                       "x <> 0 OR name = 'Temperature'"};
    /* Two samples: one where most comparisons hold, one where most do not. */
    for (int variant = 0; variant < 2; ++variant) {
        releaseSample();
        resetSample();
        bool on = variant == 0;
        sample_.a = on ? 1 : 0;
        sample_.b = 2;
        sample_.c = on ? 0 : 3;
        sample_.x = on ? 0 : -1;
        sample_.u = on ? 4000000001u : 3u;
        sample_.d = on ? 1.5 : 2.5;
        sample_.name = on ? "Temperature" : "Pressure";
        sample_.flag = on ? 1 : 0;
        sample_.ll = on ? -6 : 6;
        sample_.color = on ? 1 : 2;
        sample_.opt = on ? &g_optional : nullptr;
        sample_.s = on ? "text" : "other";
        sample_.matrix[1][0] = on ? 42 : 41;
        DDS_LongSeq_loan_contiguous(&sample_.seq, g_elements, on ? 3 : 2, 4);
        DDS_LongSeq_loan_contiguous(&sample_.useq, g_elements, on ? 4 : 0, 4);
        sample_.k = 11;
        sample_.f = on ? 2.0f : 1.0f;
        sample_.ull = on ? 18446744073709551615ull : 1u;
        sample_.sh = on ? -2 : 2;
        CdrBytes bytes = serialize(sample_);
        for (const char *expression : EXPRESSIONS) {
            void *program = nullptr;
            ASSERT_EQ(compile(expression, {}, nullptr, &program), DDS_RETCODE_OK) << expression;
            bool inMemory = DDS_SqlFilter_evaluate(&qos_, program, &sample_, &info_) != 0;
            QELCdrStream stream = bytes.stream();
            bool serialized = DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
            EXPECT_EQ(serialized, inMemory) << expression << " variant " << variant;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SqlFilterSerializedEqualsInMemory,
                         ::testing::Values(Path{false, false}, Path{true, false}, Path{true, true}));

} // namespace

namespace {

/* A union in the middle: the members after it are found whichever branch (or none) was sent. */
TEST_P(SqlFilterSerializedEqualsInMemory, UnionBranches)
{
    DDS_TypeCode *choice = types_.unionType(
        "Choice", &DDS_g_tc_long, {{"x", &DDS_g_tc_long, false, false, 1}, {"y", &DDS_g_tc_double, false, false, 2}});
    DDS_TypeCode *holder =
        types_.structure("WithChoice", {{"k", &DDS_g_tc_long}, {"u", choice}, {"z", &DDS_g_tc_long}});
    struct Case {
        const char *expression;
        int32_t discriminator;
        bool passes;
    };
    const Case cases[] = {{"k = 1 AND z = 5", 3, true}, {"k = 1 AND z = 5", 1, true}, {"k = 1 AND z = 5", 2, true},
                          {"u.x = 4", 1, true},         {"u.y = 2.5", 2, true},       {"u.y = 2.5", 1, false}};
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(compile(c.expression, {}, holder, &program), DDS_RETCODE_OK) << c.expression;
        CdrBytes bytes;
        bytes.int32(1).int32(c.discriminator);
        if (c.discriminator == 1) {
            bytes.int32(4);
        } else if (c.discriminator == 2) {
            bytes.float64(2.5);
        }
        bytes.int32(5);
        QELCdrStream stream = bytes.stream();
        EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, c.passes)
            << c.expression << " discriminator " << c.discriminator;
    }
}

} // namespace

namespace {

/*
 * Wide text on the wire (first encoding: 32-bit characters, terminator
 * counted) read or passed over on every path: the member after it is found.
 */
TEST_P(SqlFilterSerializedEqualsInMemory, WideText)
{
    DDS_TypeCode *type = types_.structure("Wide", {{"wide", types_.string(16, true)}, {"n", &DDS_g_tc_long}});
    const bool savedAll = DDS_SqlTypeSupport_g_deserializeAll;
    for (bool all : {false, true}) {
        DDS_SqlTypeSupport_g_deserializeAll = all;
        void *program = nullptr;
        ASSERT_EQ(compile("n = 3", {}, type, &program), DDS_RETCODE_OK);
        CdrBytes bytes;
        bytes.int32(4).int32('a').int32('b').int32('c').int32(0).int32(3);
        QELCdrStream stream = bytes.stream();
        EXPECT_TRUE(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_)) << all;
    }
    DDS_SqlTypeSupport_g_deserializeAll = savedAll;
}

} // namespace

/*
 * Mutable types and aliased members as a remote writer sends them: members
 * in any order behind their headers, unknown ones passed over.
 */
namespace {

/* Mutable { @id(5) long a; @id(2) double d; @id(9) string s; }: declared out of id order. */
DDS_TypeCode *mutableStruct(FactoryTypes &types)
{
    DDS_TypeCode *tc = types.structure("Mut", DDS_MUTABLE_EXTENSIBILITY, {});
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_Octet required = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
    DDS_TypeCode_add_member_ex(tc, "a", 5, &DDS_g_tc_long, required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
    DDS_TypeCode_add_member_ex(tc, "d", 2, &DDS_g_tc_double, required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
    DDS_TypeCode_add_member_ex(tc, "s", 9, types.string(16), required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
    EXPECT_EQ(ex, DDS_TC_ERROR_NONE);
    return tc;
}

TEST_P(SqlFilterSerializedEqualsInMemory, MembersAreFoundByIdInAnyOrder)
{
    DDS_TypeCode *type = mutableStruct(types_);
    ParameterListBytes bytes;
    bytes.member(9).text("abc").end();
    bytes.member(7).int32(99).end(); /* a member this reader does not know */
    bytes.member(5).int32(3).end();
    bytes.member(2).float64(1.5).end();
    bytes.listEnd();
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"a = 3", true},   {"d = 1.5", true},  {"s = 'abc'", true},
                          {"a = 99", false}, {"d > 2.0", false}, {"a = 3 AND d = 1.5 AND s = 'abc'", true}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, bytes), c.passes) << c.expression;
    }
}

TEST_P(SqlFilterSerializedEqualsInMemory, AbsentMembersKeepTheirInitialValues)
{
    DDS_TypeCode *type = mutableStruct(types_);
    ParameterListBytes bytes;
    bytes.member(5).int32(3).end();
    bytes.listEnd();
    EXPECT_TRUE(passesOn("a = 3 AND d = 0", type, bytes));
    /* The plug-in tree leaves an absent string without a value; the interpreter gives it its default. */
    if (!GetParam().pluginDeserialization) {
        EXPECT_TRUE(passesOn("s = ''", type, bytes));
    }
}

TEST_P(SqlFilterSerializedEqualsInMemory, AliasedMembersReadAsTheirOriginal)
{
    DDS_TypeCode *number = types_.alias("Number", &DDS_g_tc_long);
    DDS_TypeCode *label = types_.alias("Label", types_.string(8));
    DDS_TypeCode *type = types_.structure("Aliased", {{"n", number}, {"l", label}, {"z", &DDS_g_tc_long}});
    CdrBytes bytes;
    bytes.int32(-4).text("tag").int32(6);
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"n = -4", true}, {"l = 'tag'", true}, {"z = 6", true}, {"n = 4", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, bytes), c.passes) << c.expression;
    }
}

/* An optional sequence: its elements when it was sent, no value at all when it was left out. */
TEST_P(SqlFilterSerializedEqualsInMemory, OptionalSequences)
{
    DDS_TypeCode *type = types_.structure(
        "WithOptionalSequence", {{"os", types_.sequence(&DDS_g_tc_long, 4), false, true}, {"z", &DDS_g_tc_long}});
    CdrBytes sent;
    sent.int16(0).int16(12).int32(2).int32(5).int32(6).int32(9);
    CdrBytes absent;
    absent.int16(0).int16(0).int32(9);
    struct Case {
        const char *expression;
        bool passesSent;
        bool passesAbsent;
    };
    const Case cases[] = {{"os[0] = 5", true, false},   {"os[1] = 6", true, false}, {"os[2] = 0", false, false},
                          {"os[0] <> 5", false, false}, {"z = 9", true, true},      {"os[1] > os[0]", true, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, sent), c.passesSent) << c.expression;
        EXPECT_EQ(passesOn(c.expression, type, absent), c.passesAbsent) << c.expression << " absent";
    }
}

/* Members reached through an alias of a structure, of a sequence and of another alias. */
TEST_P(SqlFilterSerializedEqualsInMemory, MembersThroughAliasedAggregates)
{
    DDS_TypeCode *point = types_.structure("Point", {{"px", &DDS_g_tc_long}, {"py", &DDS_g_tc_double}});
    DDS_TypeCode *place = types_.alias("Place", point);
    DDS_TypeCode *spot = types_.alias("Spot", place);
    DDS_TypeCode *values = types_.alias("Values", types_.sequence(&DDS_g_tc_long, 4));
    DDS_TypeCode *type = types_.structure("Aliases", {{"p", place}, {"q", spot}, {"v", values}, {"z", &DDS_g_tc_long}});
    CdrBytes bytes;
    bytes.int32(3).float64(1.5).int32(-8).float64(2.5).int32(2).int32(40).int32(41).int32(9);
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"p.px = 3", true},  {"p.py = 1.5", true}, {"q.px = -8", true},  {"q.py > p.py", true},
                          {"v[1] = 41", true}, {"v[2] = 0", false},  {"v[2] <> 0", false}, {"z = 9", true}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, bytes), c.passes) << c.expression;
    }
}

} // namespace

namespace {

/*
 * A mutable union in a final struct: the discriminator (id 0) and the branch
 * (ids 1 and 2 in declaration order, not the labels) each behind a header,
 * then the list end; the member after the union is found whichever was sent.
 */
TEST_P(SqlFilterSerializedEqualsInMemory, MutableUnionBranchIsFoundById)
{
    DDS_TypeCode *choice =
        types_.unionType("MutChoice", &DDS_g_tc_long,
                         {{"x", &DDS_g_tc_long, false, false, 10}, {"y", &DDS_g_tc_double, false, false, 20}},
                         DDS_MUTABLE_EXTENSIBILITY);
    DDS_TypeCode *holder =
        types_.structure("WithMutChoice", {{"k", &DDS_g_tc_long}, {"u", choice}, {"z", &DDS_g_tc_long}});
    struct Case {
        const char *expression;
        int32_t discriminator; /* 0: no branch sent */
        bool passes;
    };
    const Case cases[] = {{"u.x = 4 AND z = 5", 10, true}, {"u.y = 2.5 AND z = 5", 20, true}, {"u.y = 2.5", 10, false},
                          {"u.x = 4", 20, false},          {"k = 1 AND z = 5", 0, true},      {"u._d = 20", 20, true}};
    for (const Case &c : cases) {
        ParameterListBytes bytes;
        bytes.int32(1);
        bytes.member(0).int32(c.discriminator).end();
        if (c.discriminator == 10) {
            bytes.member(1).int32(4).end();
        } else if (c.discriminator == 20) {
            bytes.member(2).float64(2.5).end();
        }
        bytes.listEnd().int32(5);
        EXPECT_EQ(passesOn(c.expression, holder, bytes), c.passes)
            << c.expression << " discriminator " << c.discriminator;
    }
}

} // namespace

namespace {

/*
 * A sequence of structures the expression does not use is passed over
 * element by element (each element's string sets where the next begins);
 * one it uses is read.
 */
TEST_P(SqlFilterSerializedEqualsInMemory, SequenceOfStructuresReadOrPassedOver)
{
    DDS_TypeCode *inner = types_.structure("Item", {{"a", &DDS_g_tc_long}, {"s", types_.string(8)}});
    DDS_TypeCode *type = types_.structure("Items", {{"items", types_.sequence(inner, 4)}, {"z", &DDS_g_tc_long}});
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"z = 5", true},
                          {"z = 6", false},
                          {"items[1].a = 8 AND z = 5", true},
                          {"items[0].s = 'ab'", true},
                          {"items[1].s = 'ab'", false}};
    for (bool all : {false, true}) {
        const bool savedAll = DDS_SqlTypeSupport_g_deserializeAll;
        DDS_SqlTypeSupport_g_deserializeAll = all;
        for (const Case &c : cases) {
            void *program = nullptr;
            ASSERT_EQ(compile(c.expression, {}, type, &program), DDS_RETCODE_OK) << c.expression;
            CdrBytes bytes;
            bytes.int32(2).int32(7).text("ab").int32(8).text("cdefg").int32(5);
            QELCdrStream stream = bytes.stream();
            EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, c.passes)
                << c.expression << " all " << all;
        }
        DDS_SqlTypeSupport_g_deserializeAll = savedAll;
    }
}

} // namespace

namespace {

/* Sequences of elements of every size the filter sample lays out: 2, 8 and 16 bytes, and an odd-sized structure. */
TEST_P(SqlFilterSerializedEqualsInMemory, SequencesOfEveryElementSize)
{
    DDS_TypeCode *tri =
        types_.structure("Tri", {{"a", &DDS_g_tc_octet}, {"b", &DDS_g_tc_octet}, {"c", &DDS_g_tc_octet}});
    DDS_TypeCode *type = types_.structure("Widths", {{"s", types_.sequence(&DDS_g_tc_short, 4)},
                                                     {"d", types_.sequence(&DDS_g_tc_double, 4)},
                                                     {"ll", types_.sequence(&DDS_g_tc_longlong, 4)},
                                                     {"t", types_.sequence(tri, 4)},
                                                     {"z", &DDS_g_tc_long}});
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"s[1] = -2", true},   {"s[0] = -2", false},          {"d[0] = 1.5", true},
                          {"d[1] = 1.5", false}, {"ll[0] = -9", true},          {"t[1].c = 9", true},
                          {"t[0].c = 9", false}, {"t[1].a = 7 AND z = 5", true}};
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(compile(c.expression, {}, type, &program), DDS_RETCODE_OK) << c.expression;
        CdrBytes bytes;
        bytes.int32(2).int16(1).int16(-2);
        bytes.int32(2).float64(1.5).float64(2.5);
        bytes.int32(1).int64(-9);
        bytes.int32(2).octet(1).octet(2).octet(3).octet(7).octet(8).octet(9);
        bytes.int32(5);
        QELCdrStream stream = bytes.stream();
        EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, c.passes) << c.expression;
    }
}

} // namespace

namespace {

/* Narrow members compared by their own kind: a character as text, unsigned widths without sign. */
TEST_P(SqlFilterSerializedEqualsInMemory, NarrowMembersOfEveryKind)
{
    DDS_TypeCode *type = types_.structure("Narrow", {{"c", &DDS_g_tc_char},
                                                     {"us", &DDS_g_tc_ushort},
                                                     {"o", &DDS_g_tc_octet},
                                                     {"w", &DDS_g_tc_wchar},
                                                     {"b", &DDS_g_tc_boolean},
                                                     {"z", &DDS_g_tc_long}});
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"c = 'x'", true},    {"c = 'y'", false},   {"c > 'a'", true},
                          {"us = 60000", true}, {"us > 50000", true}, {"us < 0", false},
                          {"o = 200", true},    {"o > 100", true},    {"w = 'y'", true},
                          {"w = 'x'", false},   {"b = TRUE", true},   {"z = -5 AND us > 59999", true}};
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(compile(c.expression, {}, type, &program), DDS_RETCODE_OK) << c.expression;
        CdrBytes bytes;
        bytes.octet('x').int16((int16_t)60000).octet(200).int32('y').octet(1).int32(-5);
        QELCdrStream stream = bytes.stream();
        EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, c.passes) << c.expression;
    }
}

} // namespace

namespace {

/*
 * Elements of a sequence of a mutable structure start from their members'
 * defaults, so what a writer leaves out reads as that default: the first
 * enumerator (here not 0), an empty text of either width, the union's
 * default discriminator (its lowest label, having no default member) and
 * that branch, and the same within an array of structures.
 */
TEST_P(SqlFilterSerializedEqualsInMemory, AbsentMembersOfSequenceElementsTakeTheirDefaults)
{
    DDS_TypeCode *level = types_.enumeration("Level", {});
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCode_add_member_to_enum(level, "LOW", 5, &ex);
    DDS_TypeCode_add_member_to_enum(level, "HIGH", 6, &ex);
    DDS_TypeCode *pick = types_.unionType(
        "Pick", &DDS_g_tc_long, {{"a", &DDS_g_tc_long, false, false, 3}, {"b", &DDS_g_tc_long, false, false, 7}});
    DDS_TypeCode *cell = types_.structure("Cell", {{"lvl", level}, {"v", &DDS_g_tc_long}});
    DDS_TypeCode *entry = types_.structure("Entry", DDS_MUTABLE_EXTENSIBILITY,
                                           {{"n", &DDS_g_tc_long},
                                            {"e", level},
                                            {"s", types_.string(8)},
                                            {"w", types_.string(8, true)},
                                            {"u", pick},
                                            {"cells", types_.array(cell, {2})}});
    ASSERT_EQ(ex, DDS_TC_ERROR_NONE);
    DDS_TypeCode *type = types_.structure("Entries", {{"items", types_.sequence(entry, 3)}, {"z", &DDS_g_tc_long}});
    ParameterListBytes bytes;
    bytes.int32(2);
    bytes.member(0).int32(1).end().listEnd(); /* only n */
    bytes.member(0).int32(2).end();
    bytes.member(1).int32(6).end();
    bytes.member(2).text("hi").end();
    bytes.member(3).int32(3).int32('h').int32('i').int32(0).end();
    bytes.member(4).int32(7).int32(-4).end();
    bytes.member(5).int32(6).int32(8).int32(6).int32(9).end();
    bytes.listEnd();
    bytes.int32(5);
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"items[0].n = 1 AND z = 5", true},
                          {"items[0].e = 'LOW'", true},
                          {"items[0].e = 0", false},
                          {"items[0].s = ''", true},
                          {"items[0].w = ''", true},
                          {"items[0].u._d = 3", true},
                          {"items[0].u.a = 0", true},
                          {"items[0].u.b = 0", false},
                          {"items[0].cells[1].lvl = 'LOW'", true},
                          {"items[0].cells[0].v = 0", true},
                          {"items[1].e = 'HIGH' AND items[1].s = 'hi' AND items[1].w = 'hi'", true},
                          {"items[1].u._d = 7 AND items[1].u.b = -4", true},
                          {"items[1].u.a = 0", false},
                          {"items[1].cells[0].lvl = 'HIGH' AND items[1].cells[1].v = 9", true}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, bytes), c.passes) << c.expression;
    }
}

/*
 * Wide text without a bound, in elements of a sequence of structures: no
 * room can be set aside for the bound ahead of the sample, so each element
 * takes room for the characters it was sent, and the sample is read.
 */
TEST_P(SqlFilterSerializedEqualsInMemory, UnboundedWideTextInSequenceElements)
{
    DDS_TypeCode *note = types_.structure("Note", {{"w", types_.string(0x7FFFFFFF, true)}, {"k", &DDS_g_tc_long}});
    DDS_TypeCode *type = types_.structure("Notes", {{"notes", types_.sequence(note, 4)}, {"z", &DDS_g_tc_long}});
    CdrBytes bytes;
    bytes.int32(2);
    bytes.int32(3).int32('a').int32('b').int32(0).int32(1);
    bytes.int32(1).int32(0).int32(2);
    bytes.int32(5);
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"z = 5", true},           {"notes[0].w = 'ab'", true}, {"notes[0].w = 'a'", false},
                          {"notes[1].w = ''", true}, {"notes[1].k = 2", true},    {"notes[0].k = 2", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, bytes), c.passes) << c.expression;
    }
}

/* Wide text members held by reference, bounded and not: the text is found through the member's own block. */
TEST_P(SqlFilterSerializedEqualsInMemory, WideTextHeldByReference)
{
    DDS_TypeCode *type = types_.structure("WideRefs", {});
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_Octet required = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
    DDS_TypeCode_add_member_ex(type, "w", DDS_TC_AUTO_MEMBER_ID, types_.string(8, true), required, DDS_PUBLIC_MEMBER,
                               DDS_BOOLEAN_TRUE, -1, &ex);
    DDS_TypeCode_add_member_ex(type, "uw", DDS_TC_AUTO_MEMBER_ID, types_.string(0x7FFFFFFF, true), required,
                               DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE, -1, &ex);
    DDS_TypeCode_add_member_ex(type, "z", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_long, required, DDS_PUBLIC_MEMBER,
                               DDS_BOOLEAN_FALSE, -1, &ex);
    ASSERT_EQ(ex, DDS_TC_ERROR_NONE);
    CdrBytes bytes;
    bytes.int32(4).int32('x').int32('y').int32('z').int32(0);
    bytes.int32(2).int32('q').int32(0);
    bytes.int32(5);
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"w = 'xyz'", true},   {"w = 'xy'", false},        {"uw = 'q'", true},
                          {"uw = 'xyz'", false}, {"z = 5 AND w > uw", true}, {"z = 5 AND uw > w", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, bytes), c.passes) << c.expression;
    }
}

} // namespace

namespace {

/*
 * Elements of a sequence of a mutable value type that extends another: the
 * base's members and the type's own come from the one parameter list, and
 * those left out read as their defaults (the first enumerator, 5 here).
 */
TEST_P(SqlFilterSerializedEqualsInMemory, SequenceOfDerivedMutableElements)
{
    DDS_TypeCode *level = types_.enumeration("Grade", {});
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCode_add_member_to_enum(level, "LOW", 5, &ex);
    DDS_TypeCode_add_member_to_enum(level, "HIGH", 6, &ex);
    const DDS_Octet required = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
    DDS_TypeCode *base = types_.value("MutBase", DDS_MUTABLE_EXTENSIBILITY, nullptr, {});
    DDS_TypeCode_add_member_ex(base, "a", 1, &DDS_g_tc_long, required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
    DDS_TypeCode_add_member_ex(base, "lvl", 4, level, required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
    DDS_TypeCode *derived = types_.value("MutDerived", DDS_MUTABLE_EXTENSIBILITY, base, {});
    DDS_TypeCode_add_member_ex(derived, "b", 2, &DDS_g_tc_long, required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1,
                               &ex);
    DDS_TypeCode_add_member_ex(derived, "e", 3, level, required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
    ASSERT_EQ(ex, DDS_TC_ERROR_NONE);
    DDS_TypeCode *type =
        types_.structure("Derivations", {{"items", types_.sequence(derived, 3)}, {"z", &DDS_g_tc_long}});
    ParameterListBytes bytes;
    bytes.int32(2);
    bytes.member(2).int32(7).end().listEnd(); /* only b */
    bytes.member(3).int32(6).end();
    bytes.member(1).int32(3).end();
    bytes.member(4).int32(6).end();
    bytes.member(2).int32(8).end();
    bytes.listEnd();
    bytes.int32(5);
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"items[0].b = 7 AND z = 5", true},
                          {"items[0].a = 0", true},
                          {"items[0].lvl = 'LOW' AND items[0].e = 'LOW'", true},
                          {"items[0].e = 0 OR items[0].lvl = 0", false},
                          {"items[1].a = 3 AND items[1].b = 8", true},
                          {"items[1].lvl = 'HIGH' AND items[1].e = 'HIGH'", true},
                          {"items[1].a = 8 OR items[1].b = 3", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, bytes), c.passes) << c.expression;
    }
}

} // namespace

namespace {

/*
 * Aggregates held by reference, through a member or through an alias: each
 * value is read through its own block, the members after it where they were.
 */
TEST_P(SqlFilterSerializedEqualsInMemory, AggregatesHeldByReference)
{
    DDS_TypeCode *point = types_.structure("RefPoint", {{"px", &DDS_g_tc_long}, {"pw", types_.string(4, true)}});
    DDS_TypeCode *choice = types_.unionType(
        "RefChoice", &DDS_g_tc_long, {{"x", &DDS_g_tc_long, false, false, 1}, {"y", &DDS_g_tc_long, false, false, 2}});
    DDS_TypeCode *type = types_.structure("References", {});
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_Octet required = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
    DDS_TypeCode_add_member_ex(type, "p", DDS_TC_AUTO_MEMBER_ID, point, required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE,
                               -1, &ex);
    DDS_TypeCode_add_member_ex(type, "q", DDS_TC_AUTO_MEMBER_ID, types_.alias("PointRef", point, true), required,
                               DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
    DDS_TypeCode_add_member_ex(type, "u", DDS_TC_AUTO_MEMBER_ID, choice, required, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE,
                               -1, &ex);
    DDS_TypeCode_add_member_ex(type, "z", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_long, required, DDS_PUBLIC_MEMBER,
                               DDS_BOOLEAN_FALSE, -1, &ex);
    ASSERT_EQ(ex, DDS_TC_ERROR_NONE);
    CdrBytes bytes;
    bytes.int32(3).int32(2).int32('a').int32(0);
    bytes.int32(-4).int32(3).int32('b').int32('c').int32(0);
    bytes.int32(2).int32(9);
    bytes.int32(5);
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"p.px = 3 AND p.pw = 'a'", true},
                          {"q.px = -4 AND q.pw = 'bc'", true},
                          {"q.px = 3 OR p.pw = 'bc'", false},
                          {"u._d = 2 AND u.y = 9", true},
                          {"u.x = 9", false},
                          {"z = 5", true}};
    for (const Case &c : cases) {
        EXPECT_EQ(passesOn(c.expression, type, bytes), c.passes) << c.expression;
    }
}

} // namespace
