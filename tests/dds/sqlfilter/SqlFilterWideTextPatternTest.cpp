#include "CdrBytes.h"
#include "SqlFilterFixture.h"

namespace sql_filter_wide_text_pattern_test {

namespace {

/* The in-memory sample of WideTopic: wide characters are 16-bit. */
struct WideSample {
    const char16_t *wide;
    char16_t w;
    int32_t *opt;
};

int32_t g_present = 1;

struct Case {
    const char *expression;
    std::vector<const char *> parameters;
    const char16_t *wide;
    char16_t w;
    bool present;
    bool expected;
};

class SqlFilterWideTextPattern : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        wideTopic_ = types_.structure(
            "WideTopic",
            {{"wide", types_.string(64, true)}, {"w", &DDS_g_tc_wchar}, {"opt", &DDS_g_tc_long, false, true}});
        ASSERT_NE(wideTopic_, nullptr);
    }

    DDS_TypeCode *wideTopic_ = nullptr;
};

/*
 * LIKE and MATCH on wide text match its UTF-8 form, so a pattern written
 * in the (UTF-8) expression finds non-ASCII and surrogate-pair characters;
 * a NULL parameter on the left behaves as the NULL literal does.
 */
TEST_F(SqlFilterWideTextPattern, MatchesTheUtf8FormOfWideText)
{
    const Case cases[] = {
        {"wide LIKE 'ab*'", {}, u"abc", 0, false, true},
        {"wide LIKE 'ab*'", {}, u"xabc", 0, false, false},
        {"wide MATCH 'Blue'", {}, u"Red,Blue", 0, false, true},
        {"wide LIKE 'A*,B*'", {}, u"Bravo", 0, false, true},
        {"wide LIKE 'T?mp'", {}, u"Temp", 0, false, true},
        {"wide LIKE 'caf\xC3\xA9'", {}, u"caf\u00E9", 0, false, true},
        {"wide LIKE 'cafe'", {}, u"caf\u00E9", 0, false, false},
        {"wide LIKE '*\xE2\x82\xAC'", {}, u"12\u20AC", 0, false, true},
        {"wide LIKE '\xF0\x9F\x98\x80*'", {}, u"\U0001F600 smile", 0, false, true},
        {"wide LIKE '*x'", {}, u"\U0001F600x", 0, false, true},
        {"NOT wide LIKE 'ab*'", {}, u"xyz", 0, false, true},
        {"wide LIKE %0", {"'\xC3\xA9t\xC3\xA9*'"}, u"\u00E9t\u00E9 2026", 0, false, true},
        /* A null wide string has no value: neither the match nor its negation passes. */
        {"wide LIKE 'ab*'", {}, nullptr, 0, false, false},
        {"NOT wide LIKE 'ab*'", {}, nullptr, 0, false, false},
        {"w LIKE '\xC3\xA9'", {}, u"", u'\u00E9', false, true},
        {"w MATCH 'e'", {}, u"", u'\u00E9', false, false},
        {"w LIKE '?'", {}, u"", u'q', false, true},
        /* A NULL parameter on the left mirrors "member = NULL". */
        {"%0 = wide", {"NULL"}, nullptr, 0, false, true},
        {"%0 = wide", {"NULL"}, u"a", 0, false, false},
        {"%0 <> wide", {"NULL"}, u"a", 0, false, true},
        {"%0 = opt", {"NULL"}, u"", 0, false, true},
        {"%0 = opt", {"NULL"}, u"", 0, true, false},
        {"%0 <> opt", {"NULL"}, u"", 0, true, true},
        {"wide LIKE %0", {"NULL"}, nullptr, 0, false, true},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(compile(c.expression, c.parameters, wideTopic_), DDS_RETCODE_OK) << c.expression;
        WideSample sample = {c.wide, c.w, c.present ? &g_present : nullptr};
        EXPECT_EQ(passes(&sample), c.expected) << c.expression;
    }
}

/* Wide text read from the wire (32-bit characters, terminator counted) matches like the in-memory form. */
TEST_F(SqlFilterWideTextPattern, MatchesWideTextDeserializedFromTheWire)
{
    DDS_TypeCode *type = types_.structure("WireWide", {{"wide", types_.string(16, true)}, {"n", &DDS_g_tc_long}});
    void *program = nullptr;
    ASSERT_EQ(compile("wide LIKE 'caf\xC3\xA9*' AND n = 3", {}, type, &program), DDS_RETCODE_OK);
    const struct {
        int32_t last;
        bool expected;
    } cases[] = {{0xE9, true}, {'e', false}};
    for (const auto &c : cases) {
        CdrBytes bytes;
        bytes.int32(6).int32('c').int32('a').int32('f').int32(c.last).int32('s').int32(0).int32(3);
        QELCdrStream stream = bytes.stream();
        EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, c.expected) << c.last;
    }
}

} // namespace

} // namespace sql_filter_wide_text_pattern_test
