#ifndef QEL_TESTS_DDS_SQLFILTER_SQLITEORACLE_H
#define QEL_TESTS_DDS_SQLFILTER_SQLITEORACLE_H

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

/*
 * What the sqlite oracle tests ask sqlite3: the ids of the rows of table t that a WHERE clause selects, and what
 * an operator says of two texts; and a random condition's filter and SQL text composed from a shape.
 */

/* The ids of the rows of t that the WHERE clause selects, in order. */
inline std::vector<size_t> sqliteRowIds(sqlite3 *db, const std::string &where)
{
    std::vector<size_t> ids;
    sqlite3_stmt *statement = nullptr;
    std::string query = "SELECT id FROM t WHERE " + where + " ORDER BY id";
    EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK) << query;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        ids.push_back((size_t)sqlite3_column_int(statement, 0));
    }
    sqlite3_finalize(statement);
    return ids;
}

/* What sqlite says of left op right on the two (UTF-8) texts. */
inline bool sqliteTextsOperation(sqlite3 *db, const char *left, const char *op, const char *right)
{
    sqlite3_stmt *statement = nullptr;
    std::string query = std::string("SELECT ? ") + op + " ?";
    EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_text(statement, 1, left, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, right, -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    bool result = sqlite3_column_int(statement, 0) != 0;
    sqlite3_finalize(statement);
    return result;
}

/*
 * A condition as the filter writes it and as sqlite does: the shape with each %0, %1, %2 replaced by that part's
 * filter text and SQL text.
 */
inline std::pair<std::string, std::string> composeCondition(const std::string &shape,
                                                            const std::pair<std::string, std::string> *parts)
{
    std::string filter;
    std::string sql;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '%') {
            const auto &part = parts[shape[++i] - '0'];
            filter += part.first;
            sql += part.second;
        } else {
            filter += shape[i];
            sql += shape[i];
        }
    }
    return {filter, sql};
}

#endif
