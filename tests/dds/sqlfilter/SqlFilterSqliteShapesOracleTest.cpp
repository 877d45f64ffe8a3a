#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "SqliteOracle.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * Members reached through a path: nested and optional structures, array
 * elements, elements of bounded and unbounded sequences by index (within
 * and past the length), union members (the selected one, the others, the
 * default) and the discriminator. sqlite3 holds each reachable value in a
 * column of its own and NULL for what the sample does not hold (an element
 * past the length, an unselected union member, a member of an absent
 * structure); the filter runs on the rows serialized in both encodings and
 * byte orders, for a final, an appendable and a mutable outer type, on the interpreter
 * path (and in the first encoding on the plug-in path): the same rows must
 * pass.
 */
namespace sql_filter_sqlite_shapes_oracle_test {
namespace {

namespace rt = randomtypes;

struct ShapesRow {
    int32_t x;
    const char *t;
    const int32_t *p;
    int32_t arr[3];
    std::vector<int32_t> seq;  /* at most 4 */
    std::vector<int16_t> useq; /* at most 6 */
    int32_t discriminator;     /* 1: a, 2: text, anything else: z */
    int32_t a;
    const char *text;
    double z;
    bool outer; /* the optional structure is there, holding x + 100, t and p */
};

const int32_t P_VALUES[] = {-7, 0, 9};

const ShapesRow ROWS[] = {
    {0, "", nullptr, {0, 0, 0}, {}, {}, 1, 0, nullptr, 0, false},
    {5, "abc", &P_VALUES[2], {1, 2, 3}, {4}, {1, 2}, 1, 5, nullptr, 0, true},
    {-3, "x", &P_VALUES[0], {-1, 0, 1}, {7, 8}, {-1, -2, -3}, 2, 0, "abc", 0, true},
    {9, "zz", nullptr, {9, 9, 9}, {1, 2, 3}, {5, 5, 5, 5, 5, 5}, 7, 0, nullptr, 2.5, false},
    {1, "a", &P_VALUES[1], {3, 2, 1}, {0, 0, 0, 9}, {0}, 2, 0, "", 0, true},
    {2, "abc", nullptr, {-5, 5, 0}, {-2, -1}, {}, 0, 0, nullptr, -1.5, true},
    {7, "b", &P_VALUES[2], {7, 7, 7}, {9, 9, 9, 9}, {4, 3, 2, 1}, 1, -5, nullptr, 0, false},
};
const size_t ROW_COUNT = sizeof(ROWS) / sizeof(ROWS[0]);

rt::TypePtr primitive(DDS_TCKind kind)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->primitive = kind;
    return t;
}

rt::TypePtr text()
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = rt::Kind::String;
    return t;
}

rt::Member member(const char *name, rt::TypePtr type, int32_t id, bool optional = false)
{
    rt::Member m;
    m.name = name;
    m.type = type;
    m.id = id;
    m.optional = optional;
    return m;
}

rt::Value number(uint64_t bits)
{
    rt::Value v;
    v.bits = bits;
    return v;
}

rt::Value textValue(const char *s)
{
    rt::Value v;
    for (; *s != '\0'; ++s) {
        v.text.push_back((char16_t)(uint8_t)*s);
    }
    return v;
}

class SqlFilterSqliteShapesOracle : public SqlFilterFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        rt::TypePtr inner = std::make_shared<rt::Type>();
        inner->kind = rt::Kind::Struct;
        inner->name = "Inner";
        inner->members = {member("x", primitive(DDS_TK_LONG), 0), member("t", text(), 1),
                          member("p", primitive(DDS_TK_LONG), 2, true)};
        rt::TypePtr array = std::make_shared<rt::Type>();
        array->kind = rt::Kind::Array;
        array->dimensions = {3};
        array->element = primitive(DDS_TK_LONG);
        rt::TypePtr bounded = std::make_shared<rt::Type>();
        bounded->kind = rt::Kind::Sequence;
        bounded->bound = 4;
        bounded->element = primitive(DDS_TK_LONG);
        rt::TypePtr unbounded = std::make_shared<rt::Type>();
        unbounded->kind = rt::Kind::Sequence;
        unbounded->element = primitive(DDS_TK_SHORT);
        rt::TypePtr choice = std::make_shared<rt::Type>();
        choice->kind = rt::Kind::Union;
        choice->name = "Choice";
        choice->primitive = DDS_TK_LONG;
        choice->members = {member("a", primitive(DDS_TK_LONG), 0), member("t", text(), 0),
                           member("z", primitive(DDS_TK_DOUBLE), 0)};
        choice->members[0].labels = {1};
        choice->members[1].labels = {2};
        choice->defaultCase = 2;
        outer_.kind = rt::Kind::Struct;
        outer_.name = "Shapes";
        outer_.extensibility = GetParam();
        outer_.members = {member("n", inner, 0),        member("arr", array, 1), member("seq", bounded, 2),
                          member("useq", unbounded, 3), member("u", choice, 4),  member("on", inner, 5, true)};
        type_ = rt::buildTypeCode(outer_);
        ASSERT_NE(type_, nullptr);

        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        std::string create = "CREATE TABLE t(id INTEGER, n_x INTEGER, n_t TEXT, n_p INTEGER, arr0 INTEGER,"
                             " arr1 INTEGER, arr2 INTEGER, u_d INTEGER, u_a INTEGER, u_t TEXT, u_z REAL,"
                             " on_x INTEGER, on_t TEXT, on_p INTEGER";
        for (int i = 0; i < 4; ++i) {
            create += ", seq" + std::to_string(i) + " INTEGER";
        }
        for (int i = 0; i < 6; ++i) {
            create += ", useq" + std::to_string(i) + " INTEGER";
        }
        ASSERT_EQ(sqlite3_exec(db_, (create + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        for (size_t i = 0; i < ROW_COUNT; ++i) {
            insert(i, ROWS[i]);
            rt::Value v = value(ROWS[i]);
            for (bool xcdr2 : {false, true}) {
                for (bool little : {false, true}) {
                    std::vector<unsigned char> bytes = rt::Encoder(xcdr2, little, false).sample(outer_, v);
                    serialized_.emplace_back(bytes.begin(), bytes.end());
                }
            }
        }
    }

    void TearDown() override
    {
        sqlite3_close(db_);
        SqlFilterFixture::TearDown();
        tcDelete(type_);
    }

    static std::string quoted(const char *s) { return s != nullptr ? std::string("'") + s + "'" : "NULL"; }
    static std::string integer(const int32_t *v) { return v != nullptr ? std::to_string(*v) : "NULL"; }

    void insert(size_t id, const ShapesRow &r)
    {
        int32_t outerX = r.x + 100;
        std::string values = std::to_string(id) + "," + std::to_string(r.x) + "," + quoted(r.t) + "," + integer(r.p);
        for (int32_t e : r.arr) {
            values += "," + std::to_string(e);
        }
        values += "," + std::to_string(r.discriminator);
        values += "," + (r.discriminator == 1 ? std::to_string(r.a) : std::string("NULL"));
        values += "," + (r.discriminator == 2 ? quoted(r.text) : std::string("NULL"));
        values += "," + (r.discriminator != 1 && r.discriminator != 2 ? std::to_string(r.z) : std::string("NULL"));
        values += "," + (r.outer ? std::to_string(outerX) : std::string("NULL"));
        values += "," + (r.outer ? quoted(r.t) : std::string("NULL"));
        values += "," + (r.outer ? integer(r.p) : std::string("NULL"));
        for (size_t i = 0; i < 4; ++i) {
            values += "," + (i < r.seq.size() ? std::to_string(r.seq[i]) : std::string("NULL"));
        }
        for (size_t i = 0; i < 6; ++i) {
            values += "," + (i < r.useq.size() ? std::to_string(r.useq[i]) : std::string("NULL"));
        }
        std::string statement = "INSERT INTO t VALUES(" + values + ")";
        ASSERT_EQ(sqlite3_exec(db_, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    }

    static rt::Value innerValue(int32_t x, const char *t, const int32_t *p)
    {
        rt::Value v;
        v.items = {number((uint32_t)x), textValue(t), p != nullptr ? number((uint32_t)*p) : rt::Value()};
        v.present = {true, true, p != nullptr};
        return v;
    }

    static rt::Value value(const ShapesRow &r)
    {
        rt::Value array;
        for (int32_t e : r.arr) {
            array.items.push_back(number((uint32_t)e));
        }
        rt::Value bounded;
        for (int32_t e : r.seq) {
            bounded.items.push_back(number((uint32_t)e));
        }
        rt::Value unbounded;
        for (int16_t e : r.useq) {
            unbounded.items.push_back(number((uint16_t)e));
        }
        rt::Value choice;
        choice.bits = (uint32_t)r.discriminator;
        if (r.discriminator == 1) {
            choice.selected = 0;
            choice.items = {number((uint32_t)r.a)};
        } else if (r.discriminator == 2) {
            choice.selected = 1;
            choice.items = {textValue(r.text)};
        } else {
            uint64_t bits;
            memcpy(&bits, &r.z, 8);
            choice.selected = 2;
            choice.items = {number(bits)};
        }
        rt::Value v;
        v.items = {innerValue(r.x, r.t, r.p),
                   array,
                   bounded,
                   unbounded,
                   choice,
                   r.outer ? innerValue(r.x + 100, r.t, r.p) : rt::Value()};
        v.present = {true, true, true, true, true, r.outer};
        return v;
    }

    /* The rows the filter passes from each encoding, on each deserialization path, against sqlite's. */
    void expectSqliteRows(const std::string &filter, const std::string &sql)
    {
        SqlFilterLogCapture capture;
        const std::vector<size_t> expected = sqliteRowIds(db_, sql);
        const bool paths[][2] = {{false, false}, {true, false}, {true, true}};
        for (const bool *path : paths) {
            const bool savedDeserialization = DDS_SqlTypeSupport_g_pluginDeserialization;
            const bool savedInitialization = DDS_SqlTypeSupport_g_pluginInitialization;
            DDS_SqlTypeSupport_g_pluginDeserialization = path[0];
            DDS_SqlTypeSupport_g_pluginInitialization = path[1];
            void *program = nullptr;
            EXPECT_EQ(compile(filter.c_str(), {}, type_, &program), DDS_RETCODE_OK) << filter << "\n"
                                                                                    << capture.output();
            /* The plug-in path reads the first encoding only. */
            for (size_t form = 0; program != nullptr && form < (path[0] ? 2u : 4u); ++form) {
                std::vector<size_t> ids;
                for (size_t row = 0; row < ROW_COUNT; ++row) {
                    QELCdrStream stream = CdrBytes::streamOver(serialized_[row * 4 + form]);
                    if (DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0) {
                        ids.push_back(row);
                    }
                }
                EXPECT_EQ(ids, expected) << filter << " (XCDR" << (form / 2 + 1)
                                         << (form % 2 ? " little-endian" : " big-endian") << ", plug-in path "
                                         << path[0] << path[1] << ")\n"
                                         << capture.output();
            }
            if (program != nullptr) {
                DDS_SqlFilter_finalize(&qos_, program);
                programs_.pop_back();
            }
            DDS_SqlTypeSupport_g_pluginDeserialization = savedDeserialization;
            DDS_SqlTypeSupport_g_pluginInitialization = savedInitialization;
        }
    }

    /* Each path with a few values by each operator: the filter's name and sqlite's column. */
    std::vector<std::pair<std::string, std::string>> comparisons() const
    {
        struct Path {
            std::string filter;
            std::string column;
            std::vector<const char *> literals;
        };
        std::vector<Path> paths = {
            {"n.x", "n_x", {"-3", "0", "5"}},     {"n.t", "n_t", {"''", "'abc'", "'b'"}},
            {"n.p", "n_p", {"-7", "0", "9"}},     {"u._d", "u_d", {"0", "1", "2", "7"}},
            {"u.a", "u_a", {"-5", "0", "5"}},     {"u.t", "u_t", {"''", "'abc'"}},
            {"u.z", "u_z", {"-1.5", "0", "2.5"}}, {"on.x", "on_x", {"100", "105", "-1"}},
            {"on.t", "on_t", {"''", "'abc'"}},    {"on.p", "on_p", {"-7", "9"}},
        };
        for (int i = 0; i < 3; ++i) {
            paths.push_back({"arr[" + std::to_string(i) + "]", "arr" + std::to_string(i), {"-1", "0", "3", "9"}});
        }
        for (int i = 0; i < 4; ++i) {
            paths.push_back({"seq[" + std::to_string(i) + "]", "seq" + std::to_string(i), {"-1", "0", "4", "9"}});
        }
        for (int i = 0; i < 6; ++i) {
            paths.push_back({"useq[" + std::to_string(i) + "]", "useq" + std::to_string(i), {"-2", "0", "5"}});
        }
        static const char *const OPERATORS[] = {"=", "<>", "<", "<=", ">", ">="};
        std::vector<std::pair<std::string, std::string>> out;
        for (const Path &path : paths) {
            for (const char *literal : path.literals) {
                for (const char *op : OPERATORS) {
                    std::string middle = std::string(" ") + op + " " + literal;
                    out.push_back({path.filter + middle, path.column + middle});
                }
            }
        }
        /* Members against members, through different paths. */
        const char *const PAIRS[][2] = {{"seq[0]", "seq0"}, {"arr[0]", "arr0"},   {"u.a", "u_a"},
                                        {"n.x", "n_x"},     {"useq[1]", "useq1"}, {"n.p", "n_p"}};
        for (const auto &left : PAIRS) {
            for (const auto &right : PAIRS) {
                out.push_back({std::string(left[0]) + " < " + right[0], std::string(left[1]) + " < " + right[1]});
            }
        }
        return out;
    }

    rt::Type outer_;
    DDS_TypeCode *type_ = nullptr;
    sqlite3 *db_ = nullptr;
    std::vector<std::vector<char>> serialized_;
};

TEST_P(SqlFilterSqliteShapesOracle, MembersThroughPathsPassTheRowsSqlitePasses)
{
    for (const auto &comparison : comparisons()) {
        expectSqliteRows(comparison.first, comparison.second);
    }
    /* What is absent equals NULL: an optional member, and a whole optional structure. */
    expectSqliteRows("n.p = NULL", "n_p IS NULL");
    expectSqliteRows("n.p <> NULL", "n_p IS NOT NULL");
    expectSqliteRows("on.p = NULL", "on_p IS NULL");
    expectSqliteRows("on = NULL", "on_x IS NULL");
    expectSqliteRows("on <> NULL", "on_x IS NOT NULL");
    expectSqliteRows("seq[2] BETWEEN 0 AND 3", "seq2 BETWEEN 0 AND 3");
    expectSqliteRows("useq[3] NOT BETWEEN 2 AND 4", "useq3 NOT BETWEEN 2 AND 4");
    expectSqliteRows("NOT (u.a = 5)", "NOT (u_a = 5)");
}

TEST_P(SqlFilterSqliteShapesOracle, RandomConditionsThroughPathsPassTheRowsSqlitePasses)
{
    const std::vector<std::pair<std::string, std::string>> atoms = comparisons();
    std::mt19937 random(2164);
    for (int round = 0; round < 150; ++round) {
        std::pair<std::string, std::string> parts[3];
        for (auto &part : parts) {
            part = atoms[random() % atoms.size()];
        }
        static const char *const SHAPES[] = {"%0 OR %1 AND %2", "NOT (%0 AND %1) OR %2", "NOT ((%0 OR %1) AND %2)",
                                             "%0 AND NOT (%1 OR %2)"};
        const std::string shape = SHAPES[random() % 4];
        const std::pair<std::string, std::string> condition = composeCondition(shape, parts);
        expectSqliteRows(condition.first, condition.second);
        if (HasFailure()) {
            return;
        }
    }
}

/* A final, an appendable and a mutable outer type. */
INSTANTIATE_TEST_SUITE_P(Extensibility, SqlFilterSqliteShapesOracle, ::testing::Values(0, 1, 2));

} // namespace
} // namespace sql_filter_sqlite_shapes_oracle_test
