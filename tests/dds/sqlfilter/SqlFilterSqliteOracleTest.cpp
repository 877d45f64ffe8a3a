#include <sqlite3.h>

#include <random>

#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "SqliteOracle.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

namespace sql_filter_sqlite_oracle_test {

/*
 * Random WHERE clauses over long, long long, double, ASCII string and
 * optional long fields, run by sqlite3 on an in-memory table and by the
 * filter on the same rows as samples (in memory, and serialized as a remote
 * writer sends them): the same rows must pass. An absent optional member is
 * sqlite's NULL, and "x = NULL" is "x IS NULL".
 */
namespace {

struct OracleRow {
    int32_t a;
    int64_t b;
    double d;
    const char *s;
    int32_t *o;
};

const char *const TEXTS[] = {"a", "b", "ab", "ba", "abc"};
int32_t g_optional[7] = {-3, -1, 0, 1, 2, 3, 5};

class SqlFilterSqliteOracle : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        oracleType_ = types_.structure("Oracle", {{"a", &DDS_g_tc_long},
                                                  {"b", &DDS_g_tc_longlong},
                                                  {"d", &DDS_g_tc_double},
                                                  {"s", types_.string(16)},
                                                  {"o", &DDS_g_tc_long, false, true}});
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE t(id INTEGER, a INTEGER, b INTEGER, d REAL, s TEXT, o INTEGER)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        std::mt19937 random(7);
        for (int i = 0; i < 64; ++i) {
            OracleRow row;
            row.a = (int32_t)(random() % 11) - 5;
            row.b = (int64_t)(random() % 11) - 5 + ((random() % 2) ? 0 : 5000000000LL);
            row.d = ((int)(random() % 21) - 10) / 2.0;
            bool noText = random() % 6 == 0 && textsMayBeNull();
            row.s = noText ? nullptr : TEXTS[random() % 5];
            row.o = random() % 3 == 0 ? nullptr : &g_optional[random() % 7];
            rows_.push_back(row);
            std::string insert = "INSERT INTO t VALUES(" + std::to_string(i) + "," + std::to_string(row.a) + "," +
                                 std::to_string(row.b) + "," + std::to_string(row.d) + "," +
                                 (row.s != nullptr ? std::string("'") + row.s + "'" : "NULL") + "," +
                                 (row.o != nullptr ? std::to_string(*row.o) : "NULL") + ")";
            ASSERT_EQ(sqlite3_exec(db_, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << insert;
        }
    }
    /* A serialized string always has a text: the serialized rows never leave it out. */
    virtual bool textsMayBeNull() const { return true; }

    void TearDown() override
    {
        sqlite3_close(db_);
        SqlFilterFixture::TearDown();
    }

    /* One comparison in the filter's syntax and in sqlite's. */
    void comparison(std::mt19937 &random, std::string &filter, std::string &sql)
    {
        static const char *const OPERATORS[] = {"=", "<>", "<", "<=", ">", ">="};
        std::string op = OPERATORS[random() % 6];
        switch (random() % 7) {
        case 0:
            filter = sql = "a " + op + " " + std::to_string((int)(random() % 11) - 5);
            break;
        case 1:
            filter = sql = "b " + op + " " + std::to_string((int)(random() % 11) - 5);
            break;
        case 2: {
            std::string value = std::to_string(((int)(random() % 21) - 10) / 2) + ".5";
            filter = sql = "d " + op + " " + value;
            break;
        }
        case 3:
            filter = sql = std::string("s ") + op + " '" + TEXTS[random() % 5] + "'";
            break;
        case 4:
            filter = sql = "o " + op + " " + std::to_string((int)(random() % 9) - 4);
            break;
        case 5: {
            const char *field = (random() % 2) ? "o" : "s";
            bool equal = random() % 2;
            filter = std::string(field) + (equal ? " = NULL" : " <> NULL");
            sql = std::string(field) + (equal ? " IS NULL" : " IS NOT NULL");
            break;
        }
        default: {
            int low = (int)(random() % 9) - 4;
            int high = low + (int)(random() % 5);
            std::string field = (random() % 2) ? "a" : "o";
            filter = sql = field + ((random() % 2) ? " NOT" : "") + " BETWEEN " + std::to_string(low) + " AND " +
                           std::to_string(high);
            break;
        }
        }
    }

    void condition(std::mt19937 &random, int depth, std::string &filter, std::string &sql)
    {
        int choice = depth > 3 ? 0 : (int)(random() % 6);
        std::string lf;
        std::string ls;
        std::string rf;
        std::string rs;
        switch (choice) {
        case 0:
        case 1:
            comparison(random, filter, sql);
            break;
        case 2:
        case 3:
            condition(random, depth + 1, lf, ls);
            condition(random, depth + 1, rf, rs);
            filter = "(" + lf + (choice == 2 ? " AND " : " OR ") + rf + ")";
            sql = "(" + ls + (choice == 2 ? " AND " : " OR ") + rs + ")";
            break;
        case 4:
            condition(random, depth + 1, lf, ls);
            filter = "NOT (" + lf + ")";
            sql = "NOT (" + ls + ")";
            break;
        default:
            condition(random, depth + 1, lf, ls);
            condition(random, depth + 1, rf, rs);
            filter = lf + " AND " + rf + " OR " + lf;
            sql = ls + " AND " + rs + " OR " + ls;
            break;
        }
    }

    /* Rows by the filter, on samples (or their serialized form), for a random condition each time. */
    void compareRandomConditions(uint32_t seed, int count, bool serialized)
    {
        std::vector<CdrBytes> serializedRows;
        for (const OracleRow &row : rows_) {
            CdrBytes bytes;
            bytes.int32(row.a).int64(row.b).float64(row.d).text(row.s != nullptr ? row.s : "").optionalInt32(4, row.o);
            serializedRows.push_back(bytes);
        }
        std::mt19937 random(seed);
        for (int i = 0; i < count; ++i) {
            std::string filter;
            std::string sql;
            condition(random, 0, filter, sql);
            void *program = nullptr;
            ASSERT_EQ(compile(filter.c_str(), {}, oracleType_, &program), DDS_RETCODE_OK) << filter;
            std::vector<size_t> ids;
            for (size_t row = 0; row < rows_.size(); ++row) {
                QELCdrStream stream = serializedRows[row].stream();
                bool passed = serialized ? DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0
                                         : DDS_SqlFilter_evaluate(&qos_, program, &rows_[row], &info_) != 0;
                if (passed) {
                    ids.push_back(row);
                }
            }
            ASSERT_EQ(ids, sqliteRowIds(db_, sql)) << filter;
            DDS_SqlFilter_finalize(&qos_, program);
            programs_.pop_back();
        }
    }

    DDS_TypeCode *oracleType_ = nullptr;
    sqlite3 *db_ = nullptr;
    std::vector<OracleRow> rows_;
};

TEST_F(SqlFilterSqliteOracle, SameRowsPassAsInSqlite)
{
    compareRandomConditions(2026, 400, false);
}

class SqlFilterSqliteOracleSerialized : public SqlFilterSqliteOracle {
protected:
    bool textsMayBeNull() const override { return false; }
};

/* The deserialization selectors for one test, restored whatever happens. */
struct SelectorSetting {
    SelectorSetting(bool deserialization, bool initialization)
        : savedDeserialization(DDS_SqlTypeSupport_g_pluginDeserialization),
          savedInitialization(DDS_SqlTypeSupport_g_pluginInitialization)
    {
        DDS_SqlTypeSupport_g_pluginDeserialization = deserialization;
        DDS_SqlTypeSupport_g_pluginInitialization = initialization;
    }
    ~SelectorSetting()
    {
        DDS_SqlTypeSupport_g_pluginDeserialization = savedDeserialization;
        DDS_SqlTypeSupport_g_pluginInitialization = savedInitialization;
    }
    bool savedDeserialization;
    bool savedInitialization;
};

TEST_F(SqlFilterSqliteOracleSerialized, SameRowsPassOnSerializedSamples)
{
    /* The interpreter path, then the plug-in path without and with its initialization. */
    const bool paths[][2] = {{false, false}, {true, false}, {true, true}};
    uint32_t seed = 2027;
    for (const bool *path : paths) {
        SelectorSetting setting(path[0], path[1]);
        SCOPED_TRACE(testing::Message() << "plug-in deserialization " << path[0] << ", initialization " << path[1]);
        compareRandomConditions(seed++, 200, true);
    }
}

} // namespace

} // namespace sql_filter_sqlite_oracle_test
