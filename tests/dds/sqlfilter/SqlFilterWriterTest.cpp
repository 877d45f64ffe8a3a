#include "dds/sqlfilter/SqlFilterWriter.h"
#include "SqlFilterFixture.h"

#include <algorithm>
#include <functional>
#include <random>

namespace {

/* Readers addressed by GUID: the writer answers each sample with the readers it passes. */
class SqlFilterWriter : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        DDS_SqlFilterWriterSettings settings = {2, 3, 1, -1};
        ASSERT_EQ(DDS_SqlFilter_writerAttach(&qos_, &writer_, &settings), DDS_RETCODE_OK);
        ASSERT_NE(writer_, nullptr);
    }
    void TearDown() override
    {
        DDS_SqlFilter_writerDetach(&qos_, writer_);
        for (DDS_Cookie_t &cookie : cookies_) {
            if (cookie.value.contiguous_buffer != nullptr) {
                DDS_OctetSeq_unloan(&cookie.value);
            }
        }
        SqlFilterFixture::TearDown();
    }

    /* Reader i's cookie holds 12 bytes all equal to i. */
    DDS_Cookie_t *cookie(int i)
    {
        memset(keys_[i], i, 12);
        if (cookies_[i].value.contiguous_buffer == nullptr) {
            DDS_OctetSeq_initialize(&cookies_[i].value);
            DDS_OctetSeq_loan_contiguous(&cookies_[i].value, keys_[i], 12, 12);
        }
        return &cookies_[i];
    }

    static std::string guidText(int value)
    {
        char text[128];
        snprintf(text, sizeof(text), "@related_reader_guid.value = &hex(%02X000000000000000000000000000000)", value);
        return text;
    }

    DDS_SqlFilterWriterCompileResult addReader(int i, const std::string &expression)
    {
        DDS_SqlFilterWriterCompileResult result = {9, 9};
        EXPECT_EQ(DDS_SqlFilter_writerCompile(&qos_, writer_, &result, expression.c_str(), nullptr, topic_, "Topic",
                                              cookie(i)),
                  DDS_RETCODE_OK);
        return result;
    }

    /* The readers (by cookie byte) a sample for this reader GUID reaches. */
    std::vector<int> passed(int guidByte)
    {
        memset(info_.related_reader_guid, 0, 16);
        info_.related_reader_guid[0] = (unsigned char)guidByte;
        DDS_CookieSeq *sequence = DDS_SqlFilter_writerEvaluate(&qos_, writer_, &sample_, &info_);
        std::vector<int> readers;
        if (sequence == nullptr) {
            readers.push_back(-1);
            return readers;
        }
        for (DDS_Long i = 0; i < DDS_CookieSeq_get_length(sequence); ++i) {
            DDS_Cookie_t *c = sequence->discontiguous_buffer[i];
            readers.push_back(c->value.contiguous_buffer[0]);
        }
        DDS_SqlFilter_writerReturnLoan(&qos_, writer_, sequence);
        EXPECT_EQ(DDS_CookieSeq_get_length(sequence), 0);
        return readers;
    }

    void *writer_ = nullptr;
    unsigned char keys_[8][12];
    DDS_Cookie_t cookies_[8] = {};
};

TEST_F(SqlFilterWriter, GuidOnlyReadersAreFilteredByTheWriter)
{
    EXPECT_EQ(passed(1), std::vector<int>{}); /* no GUID-only reader yet */
    DDS_SqlFilterWriterCompileResult a = addReader(1, guidText(0xA1));
    EXPECT_EQ(a.filter_optimization, 1);
    EXPECT_EQ(a.key_only, 0);
    EXPECT_EQ(addReader(2, guidText(0xB2)).filter_optimization, 1);
    EXPECT_EQ(addReader(3, "x > 5").filter_optimization, 0);
    EXPECT_EQ(addReader(4, "@related_source_guid.value = &hex(01)").filter_optimization, 0);

    EXPECT_EQ(passed(0xA1), std::vector<int>{1});
    EXPECT_EQ(passed(0xA1), std::vector<int>{1}); /* from the cache */
    EXPECT_EQ(passed(0xB2), std::vector<int>{2});
    EXPECT_EQ(passed(0xC3), std::vector<int>{});
}

TEST_F(SqlFilterWriter, ReplacedFiltersInvalidateTheCache)
{
    addReader(1, guidText(0xA1));
    EXPECT_EQ(passed(0xA1), std::vector<int>{1});
    addReader(2, guidText(0xA1) + " OR " + guidText(0xB2));
    EXPECT_EQ(passed(0xA1), (std::vector<int>{2, 1}));
    addReader(1, guidText(0xB2));
    EXPECT_EQ(passed(0xA1), std::vector<int>{2});
    EXPECT_EQ(passed(0xB2), (std::vector<int>{2, 1}));
    /* Reader 2 passes both GUIDs: each answer lists it, whichever was asked last. */
    EXPECT_EQ(passed(0xA1), std::vector<int>{2});
    DDS_SqlFilter_writerFinalize(&qos_, writer_, cookie(2));
    EXPECT_EQ(passed(0xB2), std::vector<int>{1});
}

TEST_F(SqlFilterWriter, FullCacheRecyclesTheLeastRecentlyUsedGuid)
{
    addReader(1, guidText(0x01) + " OR " + guidText(0x02) + " OR " + guidText(0x03) + " OR " + guidText(0x04));
    for (int guid : {1, 2, 3, 4, 1, 4, 2}) {
        EXPECT_EQ(passed(guid), std::vector<int>{1}) << guid;
    }
}

TEST_F(SqlFilterWriter, FailedRecompileForgetsTheReader)
{
    addReader(1, guidText(0xA1));
    SqlFilterLogCapture capture;
    DDS_SqlFilterWriterCompileResult result = addReader(1, "x >");
    EXPECT_EQ(result.filter_optimization, 0);
    EXPECT_EQ(passed(0xA1), std::vector<int>{});
}

TEST_F(SqlFilterWriter, ReaderWhoseNewFilterReadsTheSampleIsForgotten)
{
    addReader(1, guidText(0xA1));
    addReader(2, guidText(0xA1));
    EXPECT_EQ(passed(0xA1), (std::vector<int>{2, 1}));
    DDS_SqlFilterWriterCompileResult result = addReader(1, guidText(0xA1) + " AND x > 5");
    EXPECT_EQ(result.filter_optimization, 0);
    EXPECT_EQ(passed(0xA1), std::vector<int>{2});
    /* Back to a GUID-only filter: the writer answers for it again. */
    EXPECT_EQ(addReader(1, guidText(0xA1)).filter_optimization, 1);
    EXPECT_EQ(passed(0xA1), (std::vector<int>{2, 1}));
}

/* The first GUID-only reader chooses which GUID the writer filters by; the writer's own GUID is one of them. */
TEST_F(SqlFilterWriter, TheFirstReaderChoosesTheGuidKind)
{
    const std::string related = "@related_sample_identity.writer_guid.value = &hex(A1000000000000000000000000000000)";
    EXPECT_EQ(addReader(1, related).filter_optimization, 1);
    EXPECT_EQ(addReader(2, guidText(0xA1)).filter_optimization, 0);
    memset(info_.related_reader_guid, 0, 16);
    info_.related_reader_guid[0] = 0xA1;
    for (int guidByte : {0xA1, 0xB2}) {
        memset(info_.related_sample_writer_guid, 0, 16);
        info_.related_sample_writer_guid[0] = (unsigned char)guidByte;
        DDS_CookieSeq *sequence = DDS_SqlFilter_writerEvaluate(&qos_, writer_, &sample_, &info_);
        ASSERT_NE(sequence, nullptr);
        std::vector<int> readers;
        for (DDS_Long i = 0; i < DDS_CookieSeq_get_length(sequence); ++i) {
            readers.push_back(sequence->discontiguous_buffer[i]->value.contiguous_buffer[0]);
        }
        DDS_SqlFilter_writerReturnLoan(&qos_, writer_, sequence);
        EXPECT_EQ(readers, guidByte == 0xA1 ? std::vector<int>{1} : std::vector<int>{}) << guidByte;
    }
}

TEST_F(SqlFilterWriter, SerializedEvaluationReadsOnlyTheSampleInformation)
{
    /* Before a GUID-only reader the writer has nothing to evaluate: no reader passes, and nothing failed. */
    DDS_CookieSeq *none = DDS_SqlFilter_writerEvaluateOnSerialized(&qos_, writer_, nullptr, &info_);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(DDS_CookieSeq_get_length(none), 0);
    DDS_SqlFilter_writerReturnLoan(&qos_, writer_, none);
    addReader(1, guidText(0xA1));
    info_.related_reader_guid[0] = 0xA1;
    DDS_CookieSeq *sequence = DDS_SqlFilter_writerEvaluateOnSerialized(&qos_, writer_, nullptr, &info_);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(DDS_CookieSeq_get_length(sequence), 1);
    DDS_SqlFilter_writerReturnLoan(&qos_, writer_, sequence);
}

/* Random GUID conditions for several readers: the writer's answer is what each reader's own filter says. */
TEST_F(SqlFilterWriter, WriterResultsEqualPerReaderEvaluation)
{
    const int GUIDS[] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
    std::mt19937 random(11);
    auto comparison = [&]() {
        std::string text = guidText(GUIDS[random() % 4]);
        if (random() % 3 == 0) {
            text.replace(text.find(" = "), 3, " <> ");
        }
        return text;
    };
    std::function<std::string(int)> condition = [&](int depth) -> std::string {
        switch (depth > 2 ? 0 : random() % 4) {
        case 0:
            return comparison();
        case 1:
            return "(" + condition(depth + 1) + " OR " + condition(depth + 1) + ")";
        case 2:
            return "(" + condition(depth + 1) + " AND " + condition(depth + 1) + ")";
        default:
            return "NOT (" + condition(depth + 1) + ")";
        }
    };
    const int READERS = 5;
    int optimized = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<void *> own(READERS + 1, nullptr);
        std::vector<bool> byWriter(READERS + 1, false);
        for (int reader = 1; reader <= READERS; ++reader) {
            std::string expression = condition(0);
            /* Only readers whose filter reads nothing but the reader GUID are answered by the writer. */
            byWriter[reader] = addReader(reader, expression).filter_optimization == 1;
            ASSERT_EQ(compile(expression.c_str(), {}, nullptr, &own[reader]), DDS_RETCODE_OK) << expression;
            optimized += byWriter[reader] ? 1 : 0;
        }
        for (int guid : GUIDS) {
            std::vector<int> expected;
            for (int reader = 1; reader <= READERS; ++reader) {
                memset(info_.related_reader_guid, 0, 16);
                info_.related_reader_guid[0] = (unsigned char)guid;
                if (byWriter[reader] && DDS_SqlFilter_evaluate(&qos_, own[reader], &sample_, &info_)) {
                    expected.push_back(reader);
                }
            }
            std::vector<int> actual = passed(guid);
            std::sort(actual.begin(), actual.end());
            EXPECT_EQ(actual, expected) << "round " << round << " guid " << guid;
        }
    }
    EXPECT_GT(optimized, 100);
}

} // namespace
