#include "dds/sqlfilter/SqlFilterRegistration.h"
#include "SqlFilterFixture.h"

namespace {

/* The registry reaches the filters only through the record's slots. */
class SqlFilterRegistration : public SqlFilterFixture {};

TEST_F(SqlFilterRegistration, SqlRecordSlotsCompileEvaluateAndRelease)
{
    DDS_ContentFilter record;
    DDS_ContentFilterExtraOperations extra;
    DDS_SqlFilter_getFilterRecord(&record, &extra, &qos_);
    EXPECT_EQ(record.filter_data, &qos_);
    EXPECT_EQ(extra.flag, 1);
    void *program = nullptr;
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(record.compile(record.filter_data, &program, "k = 3", &none, topic_, "Topic", nullptr), DDS_RETCODE_OK);
    sample_.k = 3;
    EXPECT_TRUE(record.evaluate(record.filter_data, program, &sample_, &info_));
    EXPECT_TRUE(extra.keyOnlyQuery(record.filter_data, program));
    record.finalize(record.filter_data, program);

    void *writer = nullptr;
    DDS_SqlFilterWriterSettings settings = {1, -1, -1, -1};
    ASSERT_EQ(record.writer_attach(record.filter_data, &writer, &settings), DDS_RETCODE_OK);
    unsigned char key[12] = {7};
    DDS_Cookie_t cookie = DDS_COOKIE_DEFAULT;
    DDS_OctetSeq_loan_contiguous(&cookie.value, key, 12, 12);
    DDS_SqlFilterWriterCompileResult result = {};
    record.writer_compile(record.filter_data, writer, &result,
                          "@related_source_guid.value = &hex(05000000000000000000000000000000)", &none, topic_, "Topic",
                          &cookie);
    EXPECT_EQ(result.filter_optimization, 1);
    info_.related_source_guid[0] = 5;
    DDS_CookieSeq *passed = record.writer_evaluate(record.filter_data, writer, &sample_, &info_);
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(DDS_CookieSeq_get_length(passed), 1);
    record.writer_return_loan(record.filter_data, writer, passed);
    record.writer_finalize(record.filter_data, writer, &cookie);
    record.writer_detach(record.filter_data, writer);
    DDS_OctetSeq_unloan(&cookie.value);
}

TEST_F(SqlFilterRegistration, PriorityRecordHasNoWriterSlots)
{
    DDS_ContentFilter record;
    DDS_ContentFilterExtraOperations extra;
    DDS_PriFilter_getFilterRecord(&record, &extra);
    EXPECT_EQ(record.writer_compile, nullptr);
    EXPECT_EQ(record.writer_attach, nullptr);
    EXPECT_EQ(extra.writerEvaluateOnSerialized, nullptr);
    EXPECT_EQ(extra.flag, 0);
    void *program = nullptr;
    ASSERT_EQ(record.compile(nullptr, &program, "@priority >= 2", nullptr, nullptr, nullptr, nullptr), DDS_RETCODE_OK);
    info_.priority = 2;
    EXPECT_TRUE(record.evaluate(nullptr, program, nullptr, &info_));
    EXPECT_TRUE(extra.evaluateOnSerialized(nullptr, program, nullptr, &info_));
    EXPECT_FALSE(extra.keyOnlyQuery(nullptr, program));
    record.finalize(nullptr, program);
}

} // namespace
