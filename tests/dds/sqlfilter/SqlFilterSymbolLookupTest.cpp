#include "SqlFilterFixture.h"

namespace {

class SqlFilterSymbolLookup : public SqlFilterFixture {
protected:
    void TearDown() override
    {
        for (DDS_SqlFilterSymbol *symbol : symbols_) {
            DDS_SqlFilter_freeSymbol(symbol);
        }
        if (dynamicType_ != nullptr) {
            DDS_SqlTypeSupport_delete_dynamic_type(dynamicType_);
        }
        if (unionMap_ != nullptr) {
            DDS_SqlTypeSupportGlobalUnionMap_delete(unionMap_);
        }
        if (sampleTypeCode_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(FactoryTypes::factory(), sampleTypeCode_, nullptr);
        }
        SqlFilterFixture::TearDown();
    }

    void build(DDS_TypeCode *type)
    {
        const DDS_SqlTypeSupportAlignmentSettings alignments = {{1, 2, 4, 4, 8, 8, 1, 8}};
        sampleTypeCode_ = DDS_SqlFilter_createFilterSampleTypecode(type, 2);
        ASSERT_NE(sampleTypeCode_, nullptr);
        unionMap_ = DDS_SqlTypeSupportGlobalUnionMap_new();
        dynamicType_ = DDS_SqlTypeSupport_create_dynamic_type(sampleTypeCode_, &alignments, unionMap_, 0);
        ASSERT_NE(dynamicType_, nullptr);
    }

    DDS_SqlFilterSymbol *lookup(const char *name, int nullComparison = 0)
    {
        DDS_SqlFilterSymbol *symbol =
            DDS_SqlFilter_symbol_lookup(name, name + strlen(name), dynamicType_, nullComparison);
        if (symbol != nullptr) {
            symbols_.push_back(symbol);
        }
        return symbol;
    }

    static std::vector<uint32_t> stepKinds(const DDS_SqlFilterSymbol *symbol)
    {
        std::vector<uint32_t> kinds;
        for (int32_t i = 0; i <= symbol->stepCount; ++i) {
            kinds.push_back(DDS_SqlFilterPathStep_kind(&symbol->steps[i]));
        }
        return kinds;
    }

    static uint32_t lastAdd(const DDS_SqlFilterSymbol *symbol)
    {
        for (int32_t i = symbol->stepCount; i >= 0; --i) {
            if (DDS_SqlFilterPathStep_kind(&symbol->steps[i]) == DDS_SQLFILTER_STEP_ADD) {
                return symbol->steps[i].value;
            }
        }
        return 0xFFFFFFFFu;
    }

    DDS_TypeCode *sampleTypeCode_ = nullptr;
    DDS_SqlTypeSupportGlobalUnionMap *unionMap_ = nullptr;
    DDS_SqlTypeSupport_DynamicType *dynamicType_ = nullptr;
    std::vector<DDS_SqlFilterSymbol *> symbols_;
};

const uint32_t ADD = DDS_SQLFILTER_STEP_ADD;
const uint32_t DEREF = DDS_SQLFILTER_STEP_DEREFERENCE;
const uint32_t CHECK = DDS_SQLFILTER_STEP_UNION_CHECK;
const uint32_t SEQ = DDS_SQLFILTER_STEP_SEQUENCE_CHECK;
const uint32_t LOAD = DDS_SQLFILTER_STEP_LOAD;

TEST_F(SqlFilterSymbolLookup, PathsReachMembersThroughReferencesAndSequences)
{
    build(topic_);
    struct Case {
        const char *name;
        uint32_t kind;
        std::vector<uint32_t> steps;
        uint32_t lastOffset;
        int32_t keyFlag;
    };
    const Case cases[] = {
        {"a", DDS_TK_LONG, {ADD, DEREF, ADD}, 0, 0},
        {"c", DDS_TK_LONG, {ADD, DEREF, ADD}, offsetof(TopicSample, c), 0},
        {"k", DDS_TK_LONG, {ADD, DEREF, ADD}, offsetof(TopicSample, k), 1},
        {"name", DDS_TK_STRING, {ADD, DEREF, ADD}, offsetof(TopicSample, name), 0},
        {"opt", DDS_TK_LONG, {ADD, DEREF, ADD, DEREF}, offsetof(TopicSample, opt), 0},
        {"matrix[1][0]", DDS_TK_LONG, {ADD, DEREF, ADD}, offsetof(TopicSample, matrix) + 12, 0},
        {"seq[2]", DDS_TK_LONG, {ADD, DEREF, ADD, SEQ, LOAD, ADD}, 8, 0},
        {"@related_sample_identity.sequence_number.low", DDS_TK_ULONG, {ADD, DEREF, ADD}, 20, 0},
    };
    for (const Case &c : cases) {
        DDS_SqlFilterSymbol *symbol = lookup(c.name);
        ASSERT_NE(symbol, nullptr) << c.name;
        EXPECT_EQ(symbol->kind, c.kind) << c.name;
        EXPECT_EQ(symbol->form, DDS_SQLFILTER_FORM_PATH) << c.name;
        EXPECT_EQ(stepKinds(symbol), c.steps) << c.name;
        EXPECT_EQ(lastAdd(symbol), c.lastOffset) << c.name;
        EXPECT_EQ(symbol->keyFlag, c.keyFlag) << c.name;
        EXPECT_EQ(symbol->guidTag, 0) << c.name;
    }
    DDS_SqlFilterSymbol *guid = lookup("@related_reader_guid.value");
    ASSERT_NE(guid, nullptr);
    EXPECT_EQ(guid->kind, DDS_SQLFILTER_KIND_OCTET_BLOCK);
    EXPECT_EQ(guid->length, 16u);
    EXPECT_EQ(guid->guidTag, DDS_SQLFILTER_GUID_READER);
    EXPECT_EQ(lastAdd(guid), 40u);
    DDS_SqlFilterSymbol *sequence = lookup("seq[2]");
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->steps[3].index, 2);
}

struct UnionHolder {
    int32_t id;
    struct {
        int32_t d;
        int32_t padding; /* the members start at the union's alignment */
        int32_t i;
        double f;
    } u;
    int32_t *extra;
};

struct ValueSample {
    int32_t b1;
    int32_t v1;
};

TEST_F(SqlFilterSymbolLookup, UnionMembersAreCheckedAgainstTheDiscriminator)
{
    DDS_TypeCode *unionType = types_.unionType(
        "U", &DDS_g_tc_long, {{"i", &DDS_g_tc_long, false, false, 1}, {"f", &DDS_g_tc_double, false, false, 2}});
    DDS_TypeCode *holder = types_.structure("Holder", {{"id", &DDS_g_tc_long}, {"u", unionType}});
    build(holder);
    DDS_SqlFilterSymbol *member = lookup("u.i");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(stepKinds(member), (std::vector<uint32_t>{ADD, DEREF, ADD, CHECK, ADD}));
    DDS_SqlFilterSymbol *discriminator = lookup("u._d");
    ASSERT_NE(discriminator, nullptr);
    EXPECT_EQ(stepKinds(discriminator), (std::vector<uint32_t>{ADD, DEREF, ADD}));
    EXPECT_EQ(discriminator->steps[2].value, 8u);

    struct Case {
        const char *expression;
        int32_t d;
        bool expected;
    };
    const Case cases[] = {
        {"u.i = 5", 1, true},    {"u.i = 5", 2, false}, {"u.f > 1.5", 2, true},
        {"u.f > 1.5", 1, false}, {"u._d = 2", 2, true}, {"NOT u.i = 4", 2, false},
    };
    for (const Case &c : cases) {
        UnionHolder sample = {};
        sample.u.d = c.d;
        sample.u.i = 5;
        sample.u.f = 2.0;
        ASSERT_EQ(compile(c.expression, {}, holder), DDS_RETCODE_OK) << c.expression;
        EXPECT_EQ(passes(&sample), c.expected) << c.expression;
    }
}

TEST_F(SqlFilterSymbolLookup, ValueTypesLayOutTheirBaseFirst)
{
    DDS_TypeCode *base = types_.value("B", nullptr, {{"b1", &DDS_g_tc_long}});
    DDS_TypeCode *derived = types_.value("V", base, {{"v1", &DDS_g_tc_long}});
    ASSERT_NE(derived, nullptr);
    ValueSample sample = {1, 2};
    ASSERT_EQ(compile("b1 = 1 AND v1 = 2", {}, derived), DDS_RETCODE_OK);
    EXPECT_TRUE(passes(&sample));
    sample.b1 = 3;
    EXPECT_FALSE(passes(&sample));
}

TEST_F(SqlFilterSymbolLookup, OptionalStructsCompareWithNullOnly)
{
    DDS_TypeCode *point = types_.structure("Point", {{"px", &DDS_g_tc_long}});
    DDS_TypeCode *holder = types_.structure("Holder", {{"id", &DDS_g_tc_long}, {"pos", point, false, true}});
    struct {
        int32_t id;
        int32_t *pos;
    } sample = {0, nullptr};
    ASSERT_EQ(compile("pos = NULL", {}, holder), DDS_RETCODE_OK);
    EXPECT_TRUE(passes(&sample));
    int32_t px = 4;
    sample.pos = &px;
    EXPECT_FALSE(passes(&sample));
    ASSERT_EQ(compile("pos.px = 4", {}, holder), DDS_RETCODE_OK);
    EXPECT_TRUE(passes(&sample));
    SqlFilterLogCapture capture;
    EXPECT_EQ(compile("pos = 1", {}, holder), DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("symbol starting with [pos] is not a primitive\n")) << capture.output();
}

/* Only the presence of a member of such a kind counts: its storage, here one byte, is not read. */
TEST_F(SqlFilterSymbolLookup, NullComparisonOnAnOptionalStructReadsNothingOfIt)
{
    DDS_TypeCode *flagOnly = types_.structure("FlagOnly", {{"fo", &DDS_g_tc_octet}});
    DDS_TypeCode *holder = types_.structure("SmallHolder", {{"small", flagOnly, false, true}});
    struct {
        unsigned char *small;
    } sample = {new unsigned char[1]{7}};
    ASSERT_EQ(compile("small = NULL", {}, holder), DDS_RETCODE_OK);
    EXPECT_FALSE(passes(&sample));
    ASSERT_EQ(compile("small <> NULL", {}, holder), DDS_RETCODE_OK);
    EXPECT_TRUE(passes(&sample));
    delete[] sample.small;
}

TEST_F(SqlFilterSymbolLookup, EnumLookupFindsEnumeratorsByExactName)
{
    build(topic_);
    DDS_SqlFilterSymbol *color = lookup("color");
    ASSERT_NE(color, nullptr);
    struct Case {
        const char *text;
        int32_t ordinal; /* -1: none */
    };
    const Case cases[] = {{"RED", 0}, {"BLUE", 2}, {"BLU", -1}, {"BLUEX", -1}, {"", -1}};
    for (const Case &c : cases) {
        DDS_SqlFilterSymbol *found = DDS_SqlFilter_enum_lookup(c.text, c.text + strlen(c.text), color);
        if (c.ordinal < 0) {
            EXPECT_EQ(found, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.text;
        EXPECT_EQ(found->kind, (uint32_t)DDS_TK_LONG);
        EXPECT_EQ(found->value.integer, c.ordinal);
        DDS_SqlFilter_freeSymbol(found);
    }
    SqlFilterLogCapture capture;
    DDS_SqlFilterSymbol *notEnum = lookup("a");
    const char *text = "RED";
    EXPECT_EQ(DDS_SqlFilter_enum_lookup(text, text + 3, notEnum), nullptr);
    EXPECT_TRUE(capture.contains("symbol starting with [RED] is not an enum\n")) << capture.output();
}

TEST_F(SqlFilterSymbolLookup, ParseIndexReadsDecimalAndHexadecimal)
{
    struct Case {
        const char *text;
        long value;
        char next;
    };
    const Case cases[] = {{"12]", 12, ']'}, {" 0x1F ]", 31, ']'}, {"0X10)", 16, ')'}, {"3 ", 3, '\0'}};
    for (const Case &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(DDS_SqlFilter_parseIndex(c.text, &end), c.value) << c.text;
        EXPECT_EQ(*end, c.next) << c.text;
    }
}

} // namespace

namespace {

/*
 * A key member of a structure type that declares no key of its own makes
 * every member inside it part of the key; one that declares keys keeps only
 * those.
 */
TEST_F(SqlFilterSymbolLookup, NestedMembersOfAKeyAreKeysUnlessTheirTypeNamesKeys)
{
    DDS_TypeCode *plain = types_.structure("Plain", {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_long}});
    DDS_TypeCode *keyed = types_.structure("Keyed", {{"a", &DDS_g_tc_long, true}, {"b", &DDS_g_tc_long}});
    DDS_TypeCode *outer =
        types_.structure("Outer", {{"p", plain, true}, {"q", keyed, true}, {"r", plain}, {"v", &DDS_g_tc_long}});
    build(outer);
    struct Case {
        const char *name;
        int32_t keyFlag;
    };
    const Case cases[] = {{"p.a", 1}, {"p.b", 1}, {"q.a", 1}, {"q.b", 0}, {"r.a", 0}, {"v", 0}};
    for (const Case &c : cases) {
        DDS_SqlFilterSymbol *symbol = lookup(c.name);
        ASSERT_NE(symbol, nullptr) << c.name;
        EXPECT_EQ(symbol->keyFlag, c.keyFlag) << c.name;
    }
}

} // namespace
