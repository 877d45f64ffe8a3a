/*
 * Filter evaluations per second beside sqlite3 running the same WHERE clause
 * (prepared once) over an in-memory table of the same rows, in one run: on
 * deserialized rows, and on the rows serialized as a remote writer sends
 * them (reported as a ratio to sqlite3 measured in the same iterations); and
 * the compile time of that expression, and what the filter allocates per
 * serialized row (nothing: its buffers are reused). Rows are 10-field
 * records; the expressions are four comparisons, a LIKE over the string
 * field, and comparisons of nested members.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "MallocCallCounter.h"
#include "dds/sqlfilter/CdrBytes.h"
#include "dds/sqlfilter/FactoryTypes.h"
#include "dds/sqlfilter/SqlFilter.h"

namespace {

struct Position {
    int32_t x;
    double y;
};

struct Row {
    int32_t f0, f1, f2, f3;
    double f4;
    int64_t f5;
    const char *f6;
    int32_t f7, f8, f9;
    Position pos;
};

/* The filter's expression and sqlite3's WHERE clause of the same condition (the nested members are columns). */
struct Expression {
    const char *filter;
    const char *sqlite3;
};
const Expression EXPRESSIONS[] = {
    {"f1 > 10 AND f4 < 50.5 AND (f6 = 'beta' OR f5 >= 7000)", "f1 > 10 AND f4 < 50.5 AND (f6 = 'beta' OR f5 >= 7000)"},
    {"f6 LIKE 'ga*'", "f6 LIKE 'ga%'"}, /* the filter's LIKE takes file-name patterns */
    {"pos.x > 300 AND pos.y < 0.5", "pos_x > 300 AND pos_y < 0.5"},
};
const int ROWS = 1024;

struct Fixture {
    FactoryTypes types;
    DDS_TypeCode *type = nullptr;
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
    std::vector<Row> rows;
    const char *const names[4] = {"alpha", "beta", "gamma", "delta"};

    Fixture()
    {
        DDS_TypeCode *l = &DDS_g_tc_long;
        type = types.structure("Row", {{"f0", l},
                                       {"f1", l},
                                       {"f2", l},
                                       {"f3", l},
                                       {"f4", &DDS_g_tc_double},
                                       {"f5", &DDS_g_tc_longlong},
                                       {"f6", types.string(32)},
                                       {"f7", l},
                                       {"f8", l},
                                       {"f9", l},
                                       {"pos", types.structure("Position", {{"x", l}, {"y", &DDS_g_tc_double}})}});
        for (int i = 0; i < ROWS; ++i) {
            rows.push_back(Row{i, i % 40, 0, 0, (i * 7) % 100 + 0.25, (int64_t)i * 9, names[i % 4], 0, 0, 0,
                               Position{(i * 13) % 1000, (i % 10) * 0.125}});
        }
    }
};

void BM_FilterEvaluateDeserialized(benchmark::State &state)
{
    Fixture f;
    void *program = nullptr;
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    const char *where = EXPRESSIONS[state.range(0)].filter;
    if (DDS_SqlFilter_compile_with_mode(&f.qos, &program, where, &none, f.type, "Row", nullptr) != 0) {
        state.SkipWithError("compile failed");
        return;
    }
    DDS_FilterSampleInfo info = {};
    int64_t passed = 0;
    for (auto _ : state) {
        for (const Row &row : f.rows) {
            passed += DDS_SqlFilter_evaluate(&f.qos, program, &row, &info);
        }
    }
    benchmark::DoNotOptimize(passed);
    state.SetItemsProcessed(state.iterations() * ROWS);
    DDS_SqlFilter_finalize(&f.qos, program);
}

/* The rows in an in-memory table, and the prepared count of those the WHERE clause passes. */
struct SqliteTable {
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;

    SqliteTable(const std::vector<Row> &rows, const char *where)
    {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
                     "CREATE TABLE t(f0 INTEGER, f1 INTEGER, f2 INTEGER, f3 INTEGER, f4 REAL, f5 INTEGER, f6 TEXT, "
                     "f7 INTEGER, f8 INTEGER, f9 INTEGER, pos_x INTEGER, pos_y REAL)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
        for (const Row &row : rows) {
            sqlite3_bind_int(insert, 1, row.f0);
            sqlite3_bind_int(insert, 2, row.f1);
            sqlite3_bind_int(insert, 3, row.f2);
            sqlite3_bind_int(insert, 4, row.f3);
            sqlite3_bind_double(insert, 5, row.f4);
            sqlite3_bind_int64(insert, 6, row.f5);
            sqlite3_bind_text(insert, 7, row.f6, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 8, row.f7);
            sqlite3_bind_int(insert, 9, row.f8);
            sqlite3_bind_int(insert, 10, row.f9);
            sqlite3_bind_int(insert, 11, row.pos.x);
            sqlite3_bind_double(insert, 12, row.pos.y);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        std::string sql = std::string("SELECT count(*) FROM t WHERE ") + where;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr);
    }
    ~SqliteTable()
    {
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    int64_t count()
    {
        int64_t passed = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : 0;
        sqlite3_reset(query);
        return passed;
    }
};

void BM_Sqlite3PreparedWhere(benchmark::State &state)
{
    Fixture f;
    SqliteTable table(f.rows, EXPRESSIONS[state.range(0)].sqlite3);
    int64_t passed = 0;
    for (auto _ : state) {
        passed += table.count();
    }
    benchmark::DoNotOptimize(passed);
    state.SetItemsProcessed(state.iterations() * ROWS);
}

/* Every iteration evaluates all serialized rows and runs sqlite3 once over the same rows; the ratio is ours / its. */
void BM_FilterEvaluateSerializedBesideSqlite3(benchmark::State &state)
{
    Fixture f;
    void *program = nullptr;
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    const Expression &expression = EXPRESSIONS[state.range(0)];
    if (DDS_SqlFilter_compile_with_mode(&f.qos, &program, expression.filter, &none, f.type, "Row", nullptr) != 0) {
        state.SkipWithError("compile failed");
        return;
    }
    std::vector<CdrBytes> serialized(f.rows.size());
    for (size_t i = 0; i < f.rows.size(); ++i) {
        const Row &row = f.rows[i];
        serialized[i].int32(row.f0).int32(row.f1).int32(row.f2).int32(row.f3).float64(row.f4).int64(row.f5);
        serialized[i].text(row.f6).int32(row.f7).int32(row.f8).int32(row.f9).int32(row.pos.x).float64(row.pos.y);
    }
    SqliteTable table(f.rows, expression.sqlite3);
    DDS_FilterSampleInfo info = {};
    int64_t passed = 0;
    int64_t expected = 0;
    double ours = 0;
    double theirs = 0;
    unsigned long allocations = 0; /* by the filter alone: the per-filter buffers are reused for every row */
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        unsigned long before = g_mallocCalls;
        for (CdrBytes &bytes : serialized) {
            QELCdrStream stream = bytes.stream();
            passed += DDS_SqlFilter_evaluateOnSerialized(&f.qos, program, &stream, &info);
        }
        allocations += g_mallocCalls - before;
        auto middle = std::chrono::steady_clock::now();
        expected += table.count();
        auto end = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        theirs += std::chrono::duration<double>(end - middle).count();
    }
    if (passed != expected) {
        state.SkipWithError("the filter and sqlite3 passed different rows");
    }
    double rows = (double)state.iterations() * ROWS;
    state.counters["filter_per_s"] = ours > 0 ? rows / ours : 0;
    state.counters["sqlite3_per_s"] = theirs > 0 ? rows / theirs : 0;
    state.counters["filter_to_sqlite3"] = ours > 0 && theirs > 0 ? theirs / ours : 0;
    state.counters["filter_allocs_per_row"] = rows > 0 ? (double)allocations / rows : 0;
    state.SetItemsProcessed(state.iterations() * ROWS);
    DDS_SqlFilter_finalize(&f.qos, program);
}

void BM_FilterCompile(benchmark::State &state)
{
    Fixture f;
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    for (auto _ : state) {
        void *program = nullptr;
        DDS_SqlFilter_compile_with_mode(&f.qos, &program, EXPRESSIONS[0].filter, &none, f.type, "Row", nullptr);
        DDS_SqlFilter_finalize(&f.qos, program);
    }
}

} // namespace

/* Argument: 0 four comparisons over flat fields, 1 a LIKE over the string field, 2 the nested members. */
BENCHMARK(BM_FilterEvaluateDeserialized)->DenseRange(0, 2);
BENCHMARK(BM_Sqlite3PreparedWhere)->DenseRange(0, 2);
BENCHMARK(BM_FilterEvaluateSerializedBesideSqlite3)->DenseRange(0, 2);
BENCHMARK(BM_FilterCompile);
BENCHMARK_MAIN();
