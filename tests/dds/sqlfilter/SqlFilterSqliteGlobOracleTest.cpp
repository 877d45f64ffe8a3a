#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "SqlFilterFixture.h"
#include "SqliteOracle.h"

/*
 * LIKE patterns are shell wildcards ("*", "?", bracket sets), which sqlite3
 * knows as GLOB: random patterns over texts with characters of one to four
 * UTF-8 bytes, matched by the filter on a string member and on a wide-string
 * member holding the same characters, must give sqlite's answer: "?" and a
 * bracket take one character, whatever its length in bytes.
 */
namespace sql_filter_sqlite_glob_oracle_test {
namespace {

struct GlobSample {
    const char *name;
    const char16_t *wide;
};

/* Characters as UTF-8 and as UTF-16. */
struct Character {
    const char *utf8;
    const char16_t *utf16;
};

const Character ALPHABET[] = {
    {"a", u"a"},
    {"b", u"b"},
    {"\xc3\xa9", u"\u00e9"},             /* e acute: two bytes */
    {"\xe2\x82\xac", u"\u20ac"},         /* euro sign: three bytes */
    {"\xf0\x9f\x98\x80", u"\U0001F600"}, /* a face: four bytes, a surrogate pair */
    {"]", u"]"},
};
const size_t LETTERS = sizeof(ALPHABET) / sizeof(ALPHABET[0]);

/* Bracket sets as the filter writes them and as sqlite does (which negates with ^). */
const char *const SETS[][2] = {
    {"[a\xc3\xa9]", "[a\xc3\xa9]"},
    {"[!\xc3\xa9]", "[^\xc3\xa9]"},
    {"[\xc3\xa0-\xc3\xbf]", "[\xc3\xa0-\xc3\xbf]"},
    {"[\xe2\x82\xac\xf0\x9f\x98\x80]", "[\xe2\x82\xac\xf0\x9f\x98\x80]"},
    {"[!a-b]", "[^a-b]"},
    {"[]a]", "[]a]"},
    {"[!]\\\\]", "[^]\\\\]"},
};

class SqlFilterSqliteGlobOracle : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        globType_ = types_.structure("Glob", {{"name", types_.string(64)}, {"wide", types_.string(64, true)}});
        ASSERT_NE(globType_, nullptr);
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close(db_);
        SqlFilterFixture::TearDown();
    }

    DDS_TypeCode *globType_ = nullptr;
    sqlite3 *db_ = nullptr;
};

TEST_F(SqlFilterSqliteGlobOracle, WildcardsTakeWholeCharactersAsSqliteGlobDoes)
{
    std::mt19937 random(164);
    std::vector<std::pair<std::string, std::u16string>> texts;
    for (int i = 0; i < 30; ++i) {
        std::pair<std::string, std::u16string> text;
        for (size_t length = 1 + random() % 4; length > 0; --length) {
            const Character &c = ALPHABET[random() % LETTERS];
            text.first += c.utf8;
            text.second += c.utf16;
        }
        texts.push_back(text);
    }
    int matches = 0;
    for (int i = 0; i < 200; ++i) {
        std::string pattern;
        std::string glob;
        for (size_t length = 1 + random() % 4; length > 0; --length) {
            switch (random() % 6) {
            case 0:
                pattern += "*";
                glob += "*";
                break;
            case 1:
            case 2:
                pattern += "?";
                glob += "?";
                break;
            case 3: {
                const auto &set = SETS[random() % (sizeof(SETS) / sizeof(SETS[0]))];
                pattern += set[0];
                glob += set[1];
                break;
            }
            default: {
                const char *letter = ALPHABET[random() % LETTERS].utf8;
                pattern += letter;
                glob += letter;
                break;
            }
            }
        }
        for (const char *member : {"name", "wide"}) {
            std::string expression = std::string(member) + " LIKE '" + pattern + "'";
            ASSERT_EQ(compile(expression.c_str(), {}, globType_), DDS_RETCODE_OK) << expression;
            for (const auto &text : texts) {
                GlobSample sample = {text.first.c_str(), text.second.c_str()};
                bool expected = sqliteTextsOperation(db_, text.first.c_str(), "GLOB", glob.c_str());
                matches += expected ? 1 : 0;
                ASSERT_EQ(passes(&sample), expected) << expression << " on " << text.first;
            }
        }
    }
    /* The patterns are not all refused, nor all accepted. */
    EXPECT_LT(100, matches);
    EXPECT_GT(200 * 2 * 30 - 100, matches);
}

} // namespace
} // namespace sql_filter_sqlite_glob_oracle_test
