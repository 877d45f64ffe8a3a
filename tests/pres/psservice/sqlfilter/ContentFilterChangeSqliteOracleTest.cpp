/*
 * A reader's content filter changed through the service, with the SQL filter behind it and sqlite3 as the
 * oracle: after "x > 5" becomes "x > 50", the filter the reader's queue evaluates admits exactly the rows
 * sqlite's SELECT returns with the new expression, judging the serialized samples the queue receives.
 */
#include <sqlite3.h>

#include <random>
#include <set>
#include <string>

#include "cdr/Stream.h"
#include "dds/qos/SqlFilterGlue.h"
#include "dds/sqlfilter/FactoryTypes.h"
#include "dds/sqlfilter/SqlFilterServices.h"
#include "pres/participant/SqlContentFilterType.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceEndpointEnableFixture.h"

namespace {

class ContentFilterChangeSqliteOracle : public PsServiceEndpointEnableTest {
protected:
    void SetUp() override
    {
        PsServiceEndpointEnableTest::SetUp();
        DDS_SqlFilter_registerServices();
        qos = *DDS_SqlFilterServices_get()->DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
        type = types.structure("Row", {{"x", &DDS_g_tc_long}});
        ASSERT_NE(nullptr, type);
        ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE t(id INTEGER, x INTEGER)", nullptr, nullptr, nullptr));
        std::mt19937 random(20261216);
        std::uniform_int_distribution<int32_t> values(-20, 120);
        for (int32_t id = 0; id < 200; ++id) {
            rows.push_back(values(random));
            const std::string insert =
                "INSERT INTO t VALUES(" + std::to_string(id) + ", " + std::to_string(rows.back()) + ")";
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr));
        }
    }
    void TearDown() override
    {
        for (PRESPsEndpointHead *head : endpoints) {
            PRESPsService_finalizeReaderContentFilterI((PRESPsReader *)head);
        }
        for (void *program : programs) {
            DDS_SqlFilterServices_get()->DDS_SqlFilter_finalize(&qos, program);
        }
        sqlite3_close(db);
        PsServiceEndpointEnableTest::TearDown();
    }
    std::set<int32_t> oracle(const char *expression)
    {
        std::set<int32_t> ids;
        const std::string select = std::string("SELECT id FROM t WHERE ") + expression;
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr)) << select;
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            ids.insert(sqlite3_column_int(statement, 0));
        }
        sqlite3_finalize(statement);
        return ids;
    }
    /* The participant's part: compile the expression, lay out the property, hand both to the service. */
    void changeFilter(PRESPsReader *reader, const char *expression)
    {
        DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
        void *program = nullptr;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilterServices_get()->DDS_SqlFilter_compile_with_mode(
                                      &qos, &program, expression, &none, type, "", nullptr));
        programs.push_back(program);
        PRESContentFilterPolicy policy;
        memset(&policy, 0, sizeof(policy));
        policy.compiledFilter = program;
        policy.filterObject = &qos;
        policy.evaluateOnSerialized = SqlContentFilter_evaluateSerialized;
        policy.doFilter = 1;
        char buffer[64] = {};
        const size_t length = strlen(expression) + 1;
        memcpy(buffer, expression, length);
        PRESContentFilterProperty property;
        memset(&property, 0, sizeof(property));
        property.buffer = buffer;
        property.capacity = sizeof(buffer);
        property.totalLength = (DDS_Long)length;
        property.filterExpression = buffer;
        ASSERT_TRUE(PRESPsService_notifyOfContentFilterPolicyChange(&service->table, &reader->endpointEntity, 1,
                                                                    &policy, &property, worker));
    }
    /* The rows the reader's queue admits: each row's payload as received, after its encapsulation header. */
    std::set<int32_t> admitted(const PRESPsReader *reader)
    {
        const PRESPsReaderContentFilter *filter = (const PRESPsReaderContentFilter *)reader->contentFilterPolicy;
        std::set<int32_t> ids;
        for (int32_t id = 0; id < (int32_t)rows.size(); ++id) {
            char payload[4];
            memcpy(payload, &rows[id], sizeof(payload));
            QELCdrStream stream;
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, payload, (int32_t)sizeof(payload));
            QELCdrStream_setEndianness(&stream, 1);
            if (filter->queue.evaluate(filter->queue.filterData, &stream, nullptr)) {
                ids.insert(id);
            }
        }
        return ids;
    }

    FactoryTypes types;
    DDS_TypeCode *type = nullptr;
    DDS_SqlFilterGeneratorQos qos;
    sqlite3 *db = nullptr;
    std::vector<int32_t> rows;
    std::vector<void *> programs;
};

TEST_F(ContentFilterChangeSqliteOracle, AfterTheChangeTheReaderAdmitsWhatTheNewExpressionSelects)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1004, false, 0);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(enable(&reader->head));
    changeFilter(reader, "x > 5");
    EXPECT_EQ(oracle("x > 5"), admitted(reader));
    changeFilter(reader, "x > 50");
    const std::set<int32_t> expected = oracle("x > 50");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, admitted(reader));
    EXPECT_NE(oracle("x > 5"), expected);
}

} // namespace
