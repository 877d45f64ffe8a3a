/*
 * Query conditions of the keyless reader queue through the SQL filter, with
 * sqlite3 as the oracle: random rows {a, b, c} become samples of a writer;
 * for each expression the samples a condition accepts (installed before the
 * samples arrive, so that receiving and admission judge them, and installed
 * after, so that the inventory does) are exactly the rows sqlite's SELECT
 * returns, judging user samples and the received payloads alike.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "commend/BeReaderService.h"
#include "dds/qos/SqlFilterGlue.h"
#include "dds/sqlfilter/FactoryTypes.h"
#include "dds/sqlfilter/SqlFilterServices.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"

namespace {

struct Row {
    int32_t a;
    int32_t b;
    int32_t c; /* the row's id */
};

/* The condition's filter as the participant layer will install it: through the SQL filter's services. */
struct Condition {
    DDS_SqlFilterGeneratorQos qos;
    void *program = nullptr;
};

QELBool SqliteOracle_evaluate(void *context, void *, void *, const void *sample, const void *)
{
    Condition *condition = static_cast<Condition *>(context);
    DDS_FilterSampleInfo *info = nullptr;
    return DDS_SqlFilterServices_get()->DDS_SqlFilter_evaluate(&condition->qos, condition->program, sample, info)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool SqliteOracle_evaluateSerialized(void *context, void *, void *, QELCdrStream *stream, const void *)
{
    Condition *condition = static_cast<Condition *>(context);
    DDS_FilterSampleInfo *info = nullptr;
    return DDS_SqlFilterServices_get()->DDS_SqlFilter_evaluateOnSerialized(&condition->qos, condition->program, stream,
                                                                           info)
               ? QEL_TRUE
               : QEL_FALSE;
}

class QueryConditionSqliteOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_SqlFilter_registerServices();
        type_ = types_.structure("Triple", {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_long}, {"c", &DDS_g_tc_long}});
        ASSERT_NE(type_, nullptr);
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE t(a INTEGER, b INTEGER, c INTEGER)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        std::mt19937 random(11);
        for (int32_t i = 0; i < 48; ++i) {
            Row row = {(int32_t)(random() % 11) - 5, (int32_t)(random() % 11) - 5, i};
            rows_.push_back(row);
            const std::string insert = "INSERT INTO t VALUES(" + std::to_string(row.a) + "," + std::to_string(row.b) +
                                       "," + std::to_string(row.c) + ")";
            ASSERT_EQ(sqlite3_exec(db_, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
    }
    void TearDown() override { sqlite3_close(db_); }

    std::set<int32_t> sqlite(const std::string &where)
    {
        std::set<int32_t> ids;
        const std::string select = "SELECT c FROM t WHERE " + where;
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, select.c_str(), -1, &statement, nullptr), SQLITE_OK) << select;
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            ids.insert(sqlite3_column_int(statement, 0));
        }
        sqlite3_finalize(statement);
        return ids;
    }

    PRESPsReaderQueue *newQueue(QELBool serialized)
    {
        PsTriple_install(&plugin_);
        PRESPsReaderQueueProperty p;
        memset(&p, 0, sizeof(p));
        p.sampleAllocation = {4, 100, 1};
        p.maxSamplesPerRemoteWriter = -1;
        p.remoteWriterAllocation = {2, 8, 1};
        p.remoteVirtualWriterAllocation = {2, -1, -1};
        p.infoAllocation = {4, -1, -1};
        p.outstandingReadAllocation = {1, 4, 1};
        p.maxSamplesPerRead = 64;
        p.maxQueryConditionFilters = 2;
        p.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        p.deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.autopurgeNoWriterSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.history.kind = 1;
        p.checkpointFrequency = 1;
        p.serviceAllocation.localReaderAllocation = {1, -1, -1};
        p.serviceAllocation.remoteWriterAllocation = {2, -1, -1};
        p.serializedSampleBufferSize = -1;
        p.dataRepresentationMask = 1;
        p.filterOnSerializedOnly = serialized;
        static int reader = 0;
        return PRESPsReaderQueue_new(&p, nullptr, nullptr, nullptr, &plugin_, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, &reader);
    }

    void deliverRows(PRESPsReaderQueue *queue)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = 1;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        PRESPsReaderQueueRemoteWriterQueue *writer =
            PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &s, QEL_FALSE);
        ASSERT_NE(writer, nullptr);
        uint32_t sn = 0;
        for (const Row &row : rows_) {
            unsigned char payload[16] = {0, 1, 0, 0};
            memcpy(payload + 4, &row, sizeof(row));
            COMMENDReceivedSample r;
            memset(&r, 0, sizeof(r));
            r.sample.writerSn = {0, ++sn};
            r.sample.flags = 0x1 | 0x4;
            r.sample.data.pointer = reinterpret_cast<char *>(payload);
            r.sample.data.length = sizeof(payload);
            r.writerGuid = s.remoteWriterGuid;
            r.vendorId = 0x0101;
            QELBool available = QEL_FALSE;
            int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
            uint32_t qosMask = 0, mask = 0;
            const REDASequenceNumber zero = {0, 0};
            const QELNtpTime now = {1, 0};
            PRESReaderQueueQueryConditionChanges changes;
            memset(&changes, 0, sizeof(changes));
            ASSERT_TRUE(PRESPsReaderQueue_newData(queue, &available, &lost, &lostReason, &rejected, &rejectedReason,
                                                  &qosMask, writer, &zero, &zero, QEL_TRUE, &r, nullptr, nullptr, 0, -1,
                                                  &now, &now, &mask, &changes, nullptr));
        }
    }

    static std::set<int32_t> members(PRESPsReaderQueue *queue, int32_t slot)
    {
        std::set<int32_t> ids;
        const PRESPsReaderQueueQueryConditionContentFilterEntry &s = queue->queryConditionFilterInfo[slot];
        for (auto *node = static_cast<PRESPsReaderQueueSampleFilterMemberNode *>(s.members.first); node != nullptr;
             node = node->nextInSlot) {
            ids.insert(static_cast<int32_t>(static_cast<uint32_t *>(node->sample->data)[2]));
        }
        EXPECT_EQ((size_t)s.members.count, ids.size());
        EXPECT_EQ((size_t)s.notReadCount, ids.size());
        return ids;
    }

    void install(PRESPsReaderQueue *queue, int32_t slot, Condition *condition, QELBool serialized)
    {
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        PRESPsReaderQueue_setQueryCondition(queue, slot, condition, nullptr, SqliteOracle_evaluate,
                                            SqliteOracle_evaluateSerialized, nullptr, nullptr, serialized, &changes);
    }

    FactoryTypes types_;
    DDS_TypeCode *type_ = nullptr;
    sqlite3 *db_ = nullptr;
    std::vector<Row> rows_;
    PRESTypePlugin plugin_;
};

TEST_F(QueryConditionSqliteOracle, AcceptedSamplesAreTheRowsSqliteSelects)
{
    const char *const expressions[] = {
        "a > 0",
        "a = b",
        "a < b AND c >= 10",
        "a <> 0 OR b > 3",
        "a >= -2 AND a <= 2 AND b < 0",
        "c BETWEEN 5 AND 20",
        "NOT a > b",
    };
    const DDS_SqlFilterServices *services = DDS_SqlFilterServices_get();
    ASSERT_NE(services->DDS_SqlFilter_compile_with_mode, nullptr);
    size_t accepted = 0;
    for (const char *expression : expressions) {
        const std::set<int32_t> expected = sqlite(expression);
        accepted += expected.size();
        for (QELBool serialized : {QEL_FALSE, QEL_TRUE}) {
            SCOPED_TRACE(std::string(expression) + (serialized ? " on payloads" : " on samples"));
            Condition condition;
            condition.qos = *services->DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
            DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
            ASSERT_EQ(services->DDS_SqlFilter_compile_with_mode(&condition.qos, &condition.program, expression, &none,
                                                                type_, "", nullptr),
                      DDS_RETCODE_OK);
            PRESPsReaderQueue *queue = newQueue(serialized);
            ASSERT_NE(queue, nullptr);
            install(queue, 0, &condition, serialized);
            deliverRows(queue);
            install(queue, 1, &condition, serialized);
            EXPECT_EQ(members(queue, 0), expected);
            EXPECT_EQ(members(queue, 1), expected);
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
            PRESPsReaderQueue_delete(queue);
            services->DDS_SqlFilter_finalize(&condition.qos, condition.program);
        }
    }
    /* The expressions neither accept nor refuse everything. */
    EXPECT_GT(accepted, 0u);
    EXPECT_LT(accepted, rows_.size() * (sizeof(expressions) / sizeof(expressions[0])));
}

} // namespace
