#include "dds/sqlfilter/SqlFilterWriter.h"
#include "SqlFilterFixture.h"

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

TEST_F(SqlFilterWriter, SerializedEvaluationReadsOnlyTheSampleInformation)
{
    EXPECT_EQ(DDS_SqlFilter_writerEvaluateOnSerialized(&qos_, writer_, nullptr, &info_), nullptr);
    addReader(1, guidText(0xA1));
    info_.related_reader_guid[0] = 0xA1;
    DDS_CookieSeq *sequence = DDS_SqlFilter_writerEvaluateOnSerialized(&qos_, writer_, nullptr, &info_);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(DDS_CookieSeq_get_length(sequence), 1);
    DDS_SqlFilter_writerReturnLoan(&qos_, writer_, sequence);
}

} // namespace
