#include <math.h>
#include <sqlite3.h>
#include <stdio.h>

#include "CdrBytes.h"
#include "SqlFilterFixture.h"

namespace sql_filter_unordered_test {

/*
 * A NaN member orders against nothing: of the comparisons only "<>" holds,
 * on either side, for float and double members, against parameters, literals
 * and other members, in memory and serialized. Rows without a NaN pass as in
 * sqlite3 (which cannot hold a NaN: it stores NULL instead).
 */
namespace {

struct RealSample {
    float f;
    double d;
};

struct Template {
    const char *text; /* M stands for the member, %0 and %1 for the bounds */
    bool passesWithNaN;
};

const Template TEMPLATES[] = {
    {"M = %0", false},
    {"M <> %0", true},
    {"M < %0", false},
    {"M <= %0", false},
    {"M > %0", false},
    {"M >= %0", false},
    {"M BETWEEN %0 AND %1", false},
    {"M NOT BETWEEN %0 AND %1", false},
    {"NOT M = %0", true},
    {"NOT M <> %0", false},
    {"NOT M < %0", false},
    {"M < %0 OR M <> %1", true},
    {"M <> %0 AND M <> %1", true},
    {"M <= %0 AND M <> %1", false},
    {"M = %0 OR M > %1", false},
};

/* Comparisons of the two members with each other: a NaN on either side, or both. */
const Template BETWEEN_MEMBERS[] = {
    {"f = d", false},
    {"f <> d", true},
    {"f < d", false},
    {"f <= d", false},
    {"f > d", false},
    {"f >= d", false},
    {"d = f", false},
    {"d <> f", true},
    {"d < f", false},
    {"NOT f = d", true},
    {"d >= f AND f <> d", false},
};

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

/* A value as sqlite3 reads it back: infinities as numbers too large for a double. */
std::string sqlNumber(double value)
{
    if (isinf(value)) {
        return value > 0 ? "9e999" : "-9e999";
    }
    char text[32];
    snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

class SqlFilterUnordered : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        realType_ = types_.structure("Real", {{"f", &DDS_g_tc_float}, {"d", &DDS_g_tc_double}});
        ASSERT_NE(realType_, nullptr);
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close(db_);
        SqlFilterFixture::TearDown();
    }

    /* Whether sqlite3 selects the condition with the members' values written in. */
    bool sqlitePasses(std::string condition, const RealSample &row)
    {
        condition = replaced(condition, "f", sqlNumber(row.f));
        condition = replaced(condition, "d", sqlNumber(row.d));
        std::string query = "SELECT 1 WHERE " + condition;
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, query.c_str(), -1, &statement, nullptr), SQLITE_OK) << query;
        bool passed = statement != nullptr && sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
        return passed;
    }

    /* The filter's answer on the sample in memory and serialized; both must agree. */
    bool filterPasses(const std::string &expression, const std::vector<const char *> &parameters, const RealSample &row)
    {
        void *program = nullptr;
        EXPECT_EQ(compile(expression.c_str(), parameters, realType_, &program), DDS_RETCODE_OK) << expression;
        bool inMemory = DDS_SqlFilter_evaluate(&qos_, program, &row, &info_) != 0;
        CdrBytes bytes;
        bytes.float32(row.f).float64(row.d);
        QELCdrStream stream = bytes.stream();
        bool serialized = DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
        EXPECT_EQ(inMemory, serialized) << expression << " on f " << row.f << ", d " << row.d;
        return inMemory;
    }

    DDS_TypeCode *realType_ = nullptr;
    sqlite3 *db_ = nullptr;
};

TEST_F(SqlFilterUnordered, OnlyNotEqualHoldsWithNaN)
{
    const double SOUND[] = {4.0, 5.0, 5.5, 6.0, 7.0, INFINITY, -INFINITY};
    const char *const MEMBERS[] = {"f", "d"};
    for (const Template &t : TEMPLATES) {
        for (const char *member : MEMBERS) {
            bool isFloat = member[0] == 'f';
            std::string withParameters = replaced(t.text, "M", member);
            std::string withLiterals = replaced(replaced(withParameters, "%0", "5"), "%1", "6.0");
            const std::pair<std::string, std::vector<const char *>> forms[] = {
                {withParameters, {"5", "6.0"}},
                {withLiterals, {}},
            };
            for (const auto &form : forms) {
                RealSample nan = {isFloat ? NAN : 5.0f, isFloat ? 5.0 : NAN};
                EXPECT_EQ(filterPasses(form.first, form.second, nan), t.passesWithNaN) << form.first << " on NaN";
                for (double value : SOUND) {
                    RealSample row = {isFloat ? (float)value : 5.0f, isFloat ? 5.0 : value};
                    EXPECT_EQ(filterPasses(form.first, form.second, row), sqlitePasses(withLiterals, row))
                        << form.first << " on " << value;
                }
            }
        }
    }
}

TEST_F(SqlFilterUnordered, NaNOnEitherSideOfTwoMembers)
{
    const RealSample WITH_NAN[] = {{NAN, 5.0}, {5.0f, NAN}, {NAN, NAN}};
    const RealSample SOUND[] = {{4.0f, 5.0}, {5.0f, 5.0}, {6.0f, 5.0}, {INFINITY, INFINITY}};
    for (const Template &t : BETWEEN_MEMBERS) {
        for (const RealSample &row : WITH_NAN) {
            EXPECT_EQ(filterPasses(t.text, {}, row), t.passesWithNaN) << t.text << " on f " << row.f << ", d " << row.d;
        }
        for (const RealSample &row : SOUND) {
            EXPECT_EQ(filterPasses(t.text, {}, row), sqlitePasses(t.text, row))
                << t.text << " on f " << row.f << ", d " << row.d;
        }
    }
}

TEST(SqlFilterCompareReal, NaNIsUnorderedAndInfinitiesStayOrdered)
{
    EXPECT_EQ(DDS_SqlFilter_compareDouble(NAN, 5.0), DDS_SQLFILTER_COMPARE_UNORDERED);
    EXPECT_EQ(DDS_SqlFilter_compareDouble(5.0, NAN), DDS_SQLFILTER_COMPARE_UNORDERED);
    EXPECT_EQ(DDS_SqlFilter_compareFloat(NAN, 5.0f), DDS_SQLFILTER_COMPARE_UNORDERED);
    EXPECT_EQ(DDS_SqlFilter_compareFloat(5.0f, NAN), DDS_SQLFILTER_COMPARE_UNORDERED);
    EXPECT_EQ(DDS_SqlFilter_compareDouble(INFINITY, INFINITY), 0);
    EXPECT_EQ(DDS_SqlFilter_compareFloat(-INFINITY, -INFINITY), 0);
    EXPECT_EQ(DDS_SqlFilter_compareDouble(-INFINITY, INFINITY), -1);
    EXPECT_EQ(DDS_SqlFilter_compareFloat(1e38f, -1e38f), 1);
}

} // namespace

} // namespace sql_filter_unordered_test
