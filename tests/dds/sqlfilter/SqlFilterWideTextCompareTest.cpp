#include <sqlite3.h>

#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "SqliteOracle.h"

/*
 * A wide string or wide character compared with a text written in the
 * (UTF-8) expression, or with a string member, compares characters: the
 * same text in either width is equal, and the order is the order of code
 * points, the order sqlite3 gives the UTF-8 texts. LIKE already matched the
 * UTF-8 form of wide text; "=" now agrees with it, in memory and on samples
 * serialized in both encodings and byte orders.
 */
namespace sql_filter_wide_text_compare_test {
namespace {

struct WideCompareSample {
    const char16_t *wide;
    char16_t w;
    const char *narrow;
};

struct Text {
    const char *utf8;
    const char16_t *utf16;
};

const Text TEXTS[] = {
    {"", u""},
    {"a", u"a"},
    {"abc", u"abc"},
    {"caf\xc3\xa9", u"caf\u00e9"},
    {"cafe", u"cafe"},
    {"\xc3\xa9", u"\u00e9"},
    {"z", u"z"},
    {"\xe2\x82\xac", u"\u20ac"},
    {"\xef\xbd\x81", u"\uff41"},         /* above the surrogates */
    {"\xf0\x9f\x98\x80", u"\U0001F600"}, /* a surrogate pair, yet the greatest code point */
    {"\xf0\x9f\x98\x80x", u"\U0001F600x"},
};

class SqlFilterWideTextCompare : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        wideType_ = types_.structure(
            "WideCompare", {{"wide", types_.string(64, true)}, {"w", &DDS_g_tc_wchar}, {"narrow", types_.string(64)}});
        ASSERT_NE(wideType_, nullptr);
        wireType_ =
            types_.structure("WideNarrow", DDS_FINAL_EXTENSIBILITY,
                             {{"wide", types_.string(0x7FFFFFFF, true)}, {"narrow", types_.string(0x7FFFFFFF)}});
        ASSERT_NE(wireType_, nullptr);
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close(db_);
        SqlFilterFixture::TearDown();
    }

    /* Whether the program passes the wide text and the narrow one, serialized as the final type WideNarrow. */
    bool passesSerialized(void *program, const char16_t *wide, const char *narrow, bool xcdr2, bool little)
    {
        namespace rt = randomtypes;
        rt::Type type;
        type.kind = rt::Kind::Struct;
        type.name = "WideNarrow";
        for (rt::Kind kind : {rt::Kind::WString, rt::Kind::String}) {
            rt::Member m;
            m.name = kind == rt::Kind::WString ? "wide" : "narrow";
            m.type = std::make_shared<rt::Type>();
            m.type->kind = kind;
            type.members.push_back(m);
        }
        rt::Value value;
        value.items.resize(2);
        value.items[0].text = wide;
        for (const char *c = narrow; *c != '\0'; ++c) {
            value.items[1].text.push_back((char16_t)(uint8_t)*c);
        }
        value.present = {true, true};
        std::vector<unsigned char> bytes = rt::Encoder(xcdr2, little, false).sample(type, value);
        std::vector<char> copy(bytes.begin(), bytes.end());
        QELCdrStream stream = CdrBytes::streamOver(copy);
        return DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
    }

    DDS_TypeCode *wideType_ = nullptr;
    DDS_TypeCode *wireType_ = nullptr;
    sqlite3 *db_ = nullptr;
};

TEST_F(SqlFilterWideTextCompare, WideTextComparesByCharacterWithUtf8Text)
{
    static const char *const OPERATORS[] = {"=", "<>", "<", "<=", ">", ">="};
    for (const Text &member : TEXTS) {
        for (const Text &literal : TEXTS) {
            for (const char *op : OPERATORS) {
                const bool expected = sqliteTextsOperation(db_, member.utf8, op, literal.utf8);
                WideCompareSample sample = {member.utf16, 0, literal.utf8};
                /* Against a literal, a parameter, a string member, and with the sides swapped. */
                const std::string literalText = std::string("'") + literal.utf8 + "'";
                const std::string forms[][2] = {{std::string("wide ") + op + " " + literalText, ""},
                                                {std::string("wide ") + op + " %0", literalText},
                                                {std::string("wide ") + op + " narrow", ""}};
                for (const auto &form : forms) {
                    std::vector<const char *> parameters;
                    if (!form[1].empty()) {
                        parameters.push_back(form[1].c_str());
                    }
                    ASSERT_EQ(compile(form[0].c_str(), parameters, wideType_), DDS_RETCODE_OK) << form[0];
                    EXPECT_EQ(passes(&sample), expected) << form[0] << " on " << member.utf8;
                }
                const std::string onWire = std::string("wide ") + op + " narrow";
                void *program = nullptr;
                ASSERT_EQ(compile(onWire.c_str(), {}, wireType_, &program), DDS_RETCODE_OK) << onWire;
                for (bool xcdr2 : {false, true}) {
                    for (bool little : {false, true}) {
                        EXPECT_EQ(passesSerialized(program, member.utf16, literal.utf8, xcdr2, little), expected)
                            << onWire << " on " << member.utf8 << ", " << literal.utf8 << " serialized, XCDR"
                            << (xcdr2 ? 2 : 1) << (little ? " little-endian" : " big-endian");
                    }
                }
                const std::string swapped = std::string("narrow ") + op + " wide";
                WideCompareSample reversed = {literal.utf16, 0, member.utf8};
                ASSERT_EQ(compile(swapped.c_str(), {}, wideType_), DDS_RETCODE_OK) << swapped;
                EXPECT_EQ(passes(&reversed), expected) << swapped << " with " << member.utf8 << ", " << literal.utf8;
            }
        }
    }
}

TEST_F(SqlFilterWideTextCompare, WideCharacterEqualsItsUtf8Text)
{
    struct Case {
        const char *expression;
        char16_t w;
        bool expected;
    };
    const Case cases[] = {
        {"w = '\xc3\xa9'", u'\u00e9', true},  {"w = '\xe2\x82\xac'", u'\u20ac', true},
        {"w = 'e'", u'\u00e9', false},        {"w > 'z'", u'\u00e9', true},
        {"w < '\xc3\xa9'", u'z', true},       {"w = '\xc3\xa9x'", u'\u00e9', false},
        {"w < '\xc3\xa9x'", u'\u00e9', true},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(compile(c.expression, {}, wideType_), DDS_RETCODE_OK) << c.expression;
        WideCompareSample sample = {u"", c.w, ""};
        EXPECT_EQ(passes(&sample), c.expected) << c.expression;
    }
}

} // namespace
} // namespace sql_filter_wide_text_compare_test
