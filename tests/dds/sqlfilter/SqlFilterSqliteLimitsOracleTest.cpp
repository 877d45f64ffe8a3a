#include <math.h>
#include <sqlite3.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "SqliteOracle.h"

/*
 * Comparisons of every member kind with literals at the limits of their
 * kinds (64-bit, unsigned, infinities, negative zero, texts outside ASCII),
 * BETWEEN with bounds either way round, NULL tests on an optional member,
 * and random conditions built from them: sqlite3 runs each as the WHERE
 * clause of a table holding the rows, the filter runs it on the same rows as
 * samples in memory and serialized in both encodings and byte orders, and
 * the same rows must pass. An absent optional member is sqlite's NULL.
 * Pairs whose meaning is not SQL's are left out: unsigned members against
 * negative values (compared as unsigned), floats against values a float
 * cannot hold (compared in single precision), and hexadecimal literals of 32
 * bits against signed members (taken as their bit pattern).
 */
namespace sql_filter_sqlite_limits_oracle_test {
namespace {

namespace rt = randomtypes;

struct LimitsSample {
    int16_t sh;
    uint16_t us;
    int32_t l;
    uint32_t ul;
    int64_t ll;
    uint64_t ull;
    float f;
    double d;
    uint8_t o;
    uint8_t b;
    char c;
    const char *s;
    int32_t e;
    int32_t *opt;
};

int32_t g_optionals[3] = {-1, 0, 7};

const float FINF = INFINITY;
const double DINF = INFINITY;

/* Rows at the limits; the unsigned 64-bit values stay within what sqlite holds as an integer. */
const LimitsSample ROWS[] = {
    {0, 0, 0, 0, 0, 0, -0.0f, -0.0, 0, 0, 'a', "", 0, nullptr},
    {INT16_MIN, 0, INT32_MIN, 0, INT64_MIN, 0, -FINF, -DINF, 0, 0, 'A', "A", 0, &g_optionals[0]},
    {INT16_MAX, UINT16_MAX, INT32_MAX, UINT32_MAX, INT64_MAX, INT64_MAX, FINF, DINF, 255, 1, 'z', "zz", 2,
     &g_optionals[2]},
    {-1, 1, -1, 1, -1, 1, -1.5f, -1.5, 1, 1, 'b', "a", 1, &g_optionals[1]},
    {1, 255, 5, 3000000000u, 5000000000LL, 5000000000ULL, 16777216.0f, 5000000000.0, 128, 0, 'Z', "\xc3\xa9", 1,
     nullptr},
    {2, 2, -2147483647, 2147483648u, -5000000000LL, 2147483647, 2.5f, 1e-300, 2, 1, '\xe9', "Zo\xc3\xab", 2,
     &g_optionals[2]},
    {-2, 65534, 2, 4294967294u, -3000000000LL, 1ULL << 40, 1.5f, 4.9e-324, 127, 0, '~', "caf\xc3\xa9", 0,
     &g_optionals[0]},
    {3, 3, 3, 3, 2147483648LL, 3, 0.0f, -2147483648.0, 3, 1, '\x7f', "z", 1, nullptr},
};
const size_t ROW_COUNT = sizeof(ROWS) / sizeof(ROWS[0]);

/* A literal as the filter writes it and as sqlite does. */
struct Literal {
    const char *filter;
    const char *sql;
};

const Literal SIGNED_LITERALS[] = {
    {"0", "0"},
    {"-1", "-1"},
    {"1", "1"},
    {"-32768", "-32768"},
    {"32767", "32767"},
    {"-2147483648", "-2147483648"},
    {"2147483647", "2147483647"},
    {"0x7FFFFFFF", "2147483647"},
    {"-0x8000", "-32768"},
    {"2147483648", "2147483648"},
    {"3000000000", "3000000000"},
    {"4294967295", "4294967295"},
    {"5000000000", "5000000000"},
    {"-5000000000", "-5000000000"},
    {"-3000000000", "-3000000000"},
    {"99999999999", "99999999999"},
    {"0x100000000", "4294967296"},
    {"5000000000L", "5000000000"},
    {"2147483648L", "2147483648"},
    {"-9223372036854775808L", "-9223372036854775808"},
    {"9223372036854775807L", "9223372036854775807"},
};
/* Short and long members are also compared with doubles. */
const Literal REAL_LITERALS[] = {
    {"2.5", "2.5"}, {"-0.5", "-0.5"}, {"-0.0", "-0.0"}, {"1e999", "1e999"}, {"-1e999", "-1e999"}, {"1.5e3", "1.5e3"},
};
const Literal UNSIGNED_LITERALS[] = {
    {"0", "0"},
    {"1", "1"},
    {"255", "255"},
    {"65535", "65535"},
    {"2147483647", "2147483647"},
    {"2147483648", "2147483648"},
    {"3000000000", "3000000000"},
    {"4294967295", "4294967295"},
    {"0xFFFFFFFF", "4294967295"},
    {"3000000000L", "3000000000"},
};
const Literal UNSIGNED_LONG_LONG_LITERALS[] = {
    {"0", "0"},
    {"1", "1"},
    {"2147483647", "2147483647"},
    {"3000000000", "3000000000"},
    {"5000000000", "5000000000"},
    {"1099511627776", "1099511627776"},
    {"5000000000L", "5000000000"},
    {"9223372036854775807L", "9223372036854775807"},
};
/* Values a float holds exactly. */
const Literal FLOAT_LITERALS[] = {
    {"0", "0"},
    {"-1", "-1"},
    {"1.5", "1.5"},
    {"-1.5", "-1.5"},
    {"-0.0", "-0.0"},
    {"16777216", "16777216"},
    {"1e999", "1e999"},
    {"-1e999", "-1e999"},
    {"2.5f", "2.5"},
    {"1099511627776", "1099511627776"},
    {"-5000000000", "-5000000000"},
    {"5L", "5"},
};
const Literal DOUBLE_LITERALS[] = {
    {"0", "0"},
    {"-1", "-1"},
    {"-1.5", "-1.5"},
    {"-0.0", "-0.0"},
    {"1e-300", "1e-300"},
    {"4.9e-324", "4.9e-324"},
    {"5000000000.0", "5000000000.0"},
    {"-2147483648", "-2147483648"},
    {"1e999", "1e999"},
    {"-1e999", "-1e999"},
    {"3000000000", "3000000000"},
    {"5000000000", "5000000000"},
    {"-5000000000", "-5000000000"},
    {"-9223372036854775808L", "-9223372036854775808"},
    {"5L", "5"},
};
const Literal CHAR_LITERALS[] = {
    {"'a'", "'a'"}, {"'A'", "'A'"}, {"'z'", "'z'"}, {"'ab'", "'ab'"}, {"'\xe9'", "'\xe9'"}, {"'\x7f'", "'\x7f'"},
};
const Literal TEXT_LITERALS[] = {
    {"''", "''"},
    {"'a'", "'a'"},
    {"'A'", "'A'"},
    {"'z'", "'z'"},
    {"'zz'", "'zz'"},
    {"'\xc3\xa9'", "'\xc3\xa9'"},
    {"'Zo\xc3\xab'", "'Zo\xc3\xab'"},
    {"'caf'", "'caf'"},
    {"'caf\xc3\xa9'", "'caf\xc3\xa9'"},
};
/* Enumerators by name and by ordinal. */
const Literal ENUM_LITERALS[] = {
    {"'RED'", "0"}, {"'GREEN'", "1"}, {"'BLUE'", "2"}, {"1", "1"}, {"0", "0"},
};
const Literal BOOLEAN_LITERALS[] = {{"TRUE", "1"}, {"FALSE", "0"}};

struct LiteralSet {
    const Literal *literals;
    size_t count;
};
#define LITERALS(table)                         \
    {                                           \
        table, sizeof(table) / sizeof(table[0]) \
    }

struct Column {
    const char *name;
    std::vector<LiteralSet> sets;
    bool ordered; /* booleans take only = and <> */
};

const char *const OPERATORS[] = {"=", "<>", "<", "<=", ">", ">="};

class SqlFilterSqliteLimitsOracle : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        description_.kind = rt::Kind::Struct;
        description_.name = "Limits";
        const DDS_TCKind kinds[] = {DDS_TK_SHORT,    DDS_TK_USHORT,    DDS_TK_LONG,  DDS_TK_ULONG,
                                    DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_FLOAT, DDS_TK_DOUBLE,
                                    DDS_TK_OCTET,    DDS_TK_BOOLEAN,   DDS_TK_CHAR};
        const char *const names[] = {"sh", "us", "l", "ul", "ll", "ull", "f", "d", "o", "b", "c"};
        for (size_t i = 0; i < sizeof(kinds) / sizeof(kinds[0]); ++i) {
            rt::TypePtr t = std::make_shared<rt::Type>();
            t->primitive = kinds[i];
            member(names[i], t, false);
        }
        rt::TypePtr text = std::make_shared<rt::Type>();
        text->kind = rt::Kind::String;
        member("s", text, false);
        rt::TypePtr color = std::make_shared<rt::Type>();
        color->kind = rt::Kind::Enum;
        color->name = "Color";
        color->enumerators = {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}};
        member("e", color, false);
        member("opt", std::make_shared<rt::Type>(), true);
        type_ = rt::buildTypeCode(description_);
        ASSERT_NE(type_, nullptr);

        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db_,
                               "CREATE TABLE t(id INTEGER, sh INTEGER, us INTEGER, l INTEGER, ul INTEGER, ll INTEGER,"
                               " ull INTEGER, f REAL, d REAL, o INTEGER, b INTEGER, c TEXT, s TEXT, e INTEGER,"
                               " opt INTEGER)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt *insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr),
                  SQLITE_OK);
        for (size_t i = 0; i < ROW_COUNT; ++i) {
            const LimitsSample &r = ROWS[i];
            int64_t integers[] = {(int64_t)i, r.sh, r.us, r.l, r.ul, r.ll, (int64_t)r.ull};
            for (int k = 0; k < 7; ++k) {
                sqlite3_bind_int64(insert, k + 1, integers[k]);
            }
            sqlite3_bind_double(insert, 8, r.f);
            sqlite3_bind_double(insert, 9, r.d);
            sqlite3_bind_int64(insert, 10, r.o);
            sqlite3_bind_int64(insert, 11, r.b);
            sqlite3_bind_text(insert, 12, &r.c, 1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 13, r.s, -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 14, r.e);
            if (r.opt != nullptr) {
                sqlite3_bind_int64(insert, 15, *r.opt);
            } else {
                sqlite3_bind_null(insert, 15);
            }
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
            for (bool xcdr2 : {false, true}) {
                for (bool little : {false, true}) {
                    std::vector<unsigned char> bytes = rt::Encoder(xcdr2, little, false).sample(description_, value(r));
                    serialized_.emplace_back(bytes.begin(), bytes.end());
                }
            }
        }
        sqlite3_finalize(insert);
    }

    void TearDown() override
    {
        sqlite3_close(db_);
        SqlFilterFixture::TearDown();
        tcDelete(type_);
    }

    void member(const char *name, rt::TypePtr type, bool optional)
    {
        rt::Member m;
        m.name = name;
        m.type = type;
        m.optional = optional;
        m.id = (int32_t)description_.members.size();
        description_.members.push_back(m);
    }

    static rt::Value primitive(uint64_t bits)
    {
        rt::Value v;
        v.bits = bits;
        return v;
    }

    /* The row as the reference encoder takes it. */
    static rt::Value value(const LimitsSample &r)
    {
        uint32_t f;
        uint64_t d;
        memcpy(&f, &r.f, 4);
        memcpy(&d, &r.d, 8);
        rt::Value v;
        for (uint64_t bits :
             {(uint64_t)(uint16_t)r.sh, (uint64_t)r.us, (uint64_t)(uint32_t)r.l, (uint64_t)r.ul, (uint64_t)r.ll, r.ull,
              (uint64_t)f, d, (uint64_t)r.o, (uint64_t)r.b, (uint64_t)(uint8_t)r.c}) {
            v.items.push_back(primitive(bits));
        }
        rt::Value text;
        for (const char *c = r.s; *c != '\0'; ++c) {
            text.text.push_back((char16_t)(uint8_t)*c);
        }
        v.items.push_back(text);
        v.items.push_back(primitive((uint32_t)r.e));
        v.items.push_back(r.opt != nullptr ? primitive((uint32_t)*r.opt) : rt::Value());
        v.present.assign(v.items.size(), true);
        v.present.back() = r.opt != nullptr;
        return v;
    }

    /* The rows the filter passes, in memory and from each of the four encodings: the five lists must agree. */
    void expectSqliteRows(const std::string &filter, const std::string &sql, std::vector<const char *> parameters = {})
    {
        SqlFilterLogCapture capture;
        void *program = nullptr;
        ASSERT_EQ(compile(filter.c_str(), parameters, type_, &program), DDS_RETCODE_OK) << filter << "\n"
                                                                                        << capture.output();
        const std::vector<size_t> expected = sqliteRowIds(db_, sql);
        static const char *const FORMS[] = {"in memory", "XCDR1 big-endian", "XCDR1 little-endian", "XCDR2 big-endian",
                                            "XCDR2 little-endian"};
        for (int form = 0; form < 5; ++form) {
            std::vector<size_t> ids;
            for (size_t row = 0; row < ROW_COUNT; ++row) {
                bool passed;
                if (form == 0) {
                    passed = DDS_SqlFilter_evaluate(&qos_, program, &ROWS[row], &info_) != 0;
                } else {
                    QELCdrStream stream = CdrBytes::streamOver(serialized_[row * 4 + (size_t)(form - 1)]);
                    passed = DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
                }
                if (passed) {
                    ids.push_back(row);
                }
            }
            EXPECT_EQ(ids, expected) << filter << (parameters.empty() ? "" : " with %0 = ")
                                     << (parameters.empty() ? "" : parameters[0]) << " (" << FORMS[form] << ")\n"
                                     << capture.output();
        }
        DDS_SqlFilter_finalize(&qos_, program);
        programs_.pop_back();
    }

    /* Every member against every literal of its kinds, by every operator it takes. */
    std::vector<std::pair<std::string, std::string>> comparisons() const
    {
        const std::vector<Column> columns = {
            {"sh", {LITERALS(SIGNED_LITERALS), LITERALS(REAL_LITERALS)}, true},
            {"l", {LITERALS(SIGNED_LITERALS), LITERALS(REAL_LITERALS)}, true},
            {"ll", {LITERALS(SIGNED_LITERALS)}, true},
            {"opt", {LITERALS(SIGNED_LITERALS)}, true},
            {"us", {LITERALS(UNSIGNED_LITERALS)}, true},
            {"ul", {LITERALS(UNSIGNED_LITERALS)}, true},
            {"o", {LITERALS(UNSIGNED_LITERALS)}, true},
            {"ull", {LITERALS(UNSIGNED_LONG_LONG_LITERALS)}, true},
            {"f", {LITERALS(FLOAT_LITERALS)}, true},
            {"d", {LITERALS(DOUBLE_LITERALS), LITERALS(REAL_LITERALS)}, true},
            {"c", {LITERALS(CHAR_LITERALS)}, true},
            {"s", {LITERALS(TEXT_LITERALS)}, true},
            {"e", {LITERALS(ENUM_LITERALS)}, true},
            {"b", {LITERALS(BOOLEAN_LITERALS)}, false},
        };
        std::vector<std::pair<std::string, std::string>> out;
        for (const Column &column : columns) {
            for (const LiteralSet &set : column.sets) {
                for (size_t i = 0; i < set.count; ++i) {
                    for (size_t op = 0; op < (column.ordered ? 6u : 2u); ++op) {
                        std::string middle = std::string(" ") + OPERATORS[op] + " ";
                        out.push_back({column.name + middle + set.literals[i].filter,
                                       column.name + middle + set.literals[i].sql});
                    }
                    /* The literal on the left, the member on the right. */
                    const char *reversed = column.ordered ? " < " : " = ";
                    out.push_back({std::string(set.literals[i].filter) + reversed + column.name,
                                   std::string(set.literals[i].sql) + reversed + column.name});
                }
            }
        }
        return out;
    }

    /* A number as sqlite writes it: without the long suffix. */
    static std::string withoutSuffix(const char *literal)
    {
        std::string text = literal;
        if (text.size() > 1 && text.back() == 'L' && isdigit((unsigned char)text[text.size() - 2])) {
            text.pop_back();
        }
        return text;
    }

    rt::Type description_;
    DDS_TypeCode *type_ = nullptr;
    sqlite3 *db_ = nullptr;
    std::vector<std::vector<char>> serialized_;
};

TEST_F(SqlFilterSqliteLimitsOracle, ComparisonsAtTheLimitsPassTheRowsSqlitePasses)
{
    for (const auto &comparison : comparisons()) {
        expectSqliteRows(comparison.first, comparison.second);
    }
    /* Members against members of kinds compared as SQL compares them. */
    const char *const PAIRS[][2] = {{"sh", "l"}, {"l", "ll"}, {"sh", "d"}, {"l", "d"},   {"us", "ul"}, {"o", "us"},
                                    {"c", "s"},  {"s", "s"},  {"e", "e"},  {"opt", "l"}, {"ll", "opt"}};
    for (const auto &pair : PAIRS) {
        for (const char *op : OPERATORS) {
            std::string text = std::string(pair[0]) + " " + op + " " + pair[1];
            expectSqliteRows(text, text);
        }
    }
    /* NULL tests on the optional member. */
    expectSqliteRows("opt = NULL", "opt IS NULL");
    expectSqliteRows("opt <> NULL", "opt IS NOT NULL");
    expectSqliteRows("NOT (opt = NULL)", "NOT (opt IS NULL)");
}

TEST_F(SqlFilterSqliteLimitsOracle, BetweenTakesItsBoundsInOrderAndEitherWayRound)
{
    const char *const RANGES[][3] = {
        {"l", "-1", "5"},
        {"l", "5", "-1"},
        {"l", "-2147483648", "2147483647"},
        {"l", "-5000000000", "5000000000"},
        {"sh", "-32768", "-1"},
        {"ll", "-5000000000L", "5000000000L"},
        {"ll", "5000000000L", "-5000000000L"},
        {"ll", "-3000000000", "2147483648L"},
        {"ll", "-9223372036854775808L", "-1"},
        {"ul", "2147483648", "4294967295"},
        {"ul", "4294967295", "2147483648"},
        {"ull", "1", "5000000000L"},
        {"d", "-1e999", "0"},
        {"d", "0", "-0.0"},
        {"d", "1e999", "-1e999"},
        {"f", "-1.5", "16777216"},
        {"opt", "-1", "7"},
        {"opt", "7", "-1"},
        {"s", "'a'", "'zz'"},
        {"s", "'Z'", "'\xc3\xa9'"},
        {"c", "'a'", "'z'"},
    };
    for (const auto &range : RANGES) {
        for (const char *negation : {"", " NOT"}) {
            std::string text = std::string(range[0]) + negation + " BETWEEN " + range[1] + " AND " + range[2];
            std::string sql = std::string(range[0]) + negation + " BETWEEN " + withoutSuffix(range[1]) + " AND " +
                              withoutSuffix(range[2]);
            expectSqliteRows(text, sql);
        }
    }
}

/* A parameter is scanned as a literal: given as text in %0, it compares as the literal written in its place. */
TEST_F(SqlFilterSqliteLimitsOracle, ParametersCompareAsTheLiteralsTheyHold)
{
    for (const auto &comparison : comparisons()) {
        const std::string &filter = comparison.first;
        if (!islower((unsigned char)filter[0])) {
            continue; /* the literal on the left */
        }
        size_t member = filter.find(' ');
        size_t literal = filter.find(' ', member + 1) + 1;
        const std::string value = filter.substr(literal);
        expectSqliteRows(filter.substr(0, literal) + "%0", comparison.second, {value.c_str()});
    }
    /* One parameter against members of different kinds takes the kind each comparison needs, in either order. */
    const char *const SHARED[][3] = {
        {"ul > %0 AND ll > %0", "ul > 3000000000 AND ll > 3000000000", "3000000000"},
        {"ll > %0 OR ul > %0", "ll > 3000000000 OR ul > 3000000000", "3000000000"},
        {"d > %0 OR ll > %0", "d > 5000000000 OR ll > 5000000000", "5000000000"},
        {"ll >= %0 OR d >= %0", "ll >= 5000000000 OR d >= 5000000000", "5000000000"},
        {"l < %0 AND f < %0 AND ul < %0", "l < 3000000000 AND f < 3000000000 AND ul < 3000000000", "3000000000"},
    };
    for (const auto &shared : SHARED) {
        expectSqliteRows(shared[0], shared[1], {shared[2]});
    }
}

/* AND, OR, NOT and parentheses over the comparisons, as sqlite combines them (NULL as unknown). */
TEST_F(SqlFilterSqliteLimitsOracle, RandomConditionsOfTheComparisonsPassTheRowsSqlitePasses)
{
    const std::vector<std::pair<std::string, std::string>> atoms = comparisons();
    std::mt19937 random(164);
    for (int round = 0; round < 400; ++round) {
        std::pair<std::string, std::string> parts[3];
        for (auto &part : parts) {
            part = atoms[random() % atoms.size()];
            if (random() % 4 == 0) {
                part = {"NOT (" + part.first + ")", "NOT (" + part.second + ")"};
            }
        }
        static const char *const SHAPES[] = {"%0 AND %1 OR %2",
                                             "%0 OR %1 AND %2",
                                             "(%0 OR %1) AND %2",
                                             "NOT (%0 AND %1) OR %2",
                                             "NOT (%0 OR %1 AND NOT (%2))",
                                             "%0 AND (%1 OR %2)"};
        const std::string shape = SHAPES[random() % 6];
        const std::pair<std::string, std::string> condition = composeCondition(shape, parts);
        expectSqliteRows(condition.first, condition.second);
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace sql_filter_sqlite_limits_oracle_test
