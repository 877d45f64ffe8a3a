#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "LogCapture.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "osapi/Heap.h"

namespace {

class StringSeqDelimitedTest : public DDSLogCapture {
protected:
    void TearDown() override
    {
        DDS_StringSeq_finalize(&seq_);
        DDSLogCapture::TearDown();
    }

    void set(std::initializer_list<const char *> values)
    {
        ASSERT_TRUE(DDS_StringSeq_set_maximum(&seq_, 0));
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&seq_, (DDS_Long)values.size(), (DDS_Long)values.size()));
        DDS_Long i = 0;
        for (const char *value : values) {
            if (value != nullptr) {
                DDS_String_replace(DDS_StringSeq_get_reference(&seq_, i), value);
            }
            ++i;
        }
    }

    std::string element(DDS_Long i) { return DDS_StringSeq_get(&seq_, i); }

    DDS_StringSeq seq_ = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(StringSeqDelimitedTest, JoinFitsOnlyWithTwoSpareBytes)
{
    set({"a", "bc"});
    char buffer[8];
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(DDS_StringSeq_to_delimited_string(&seq_, buffer, 6, ','), DDS_RETCODE_OK);
    EXPECT_STREQ(buffer, "a,bc");

    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(DDS_StringSeq_to_delimited_string(&seq_, buffer, 5, ','), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(logged("DDS_StringSeq_to_delimited_string:available space 5 < 5\n")) << text();
}

TEST_F(StringSeqDelimitedTest, JoinOfEmptySequenceAndNullElement)
{
    char buffer[4] = "xyz";
    EXPECT_EQ(DDS_StringSeq_to_delimited_string(&seq_, buffer, 1, ','), DDS_RETCODE_OK);
    EXPECT_STREQ(buffer, "");

    set({"a", nullptr});
    strcpy(buffer, "xyz");
    EXPECT_EQ(DDS_StringSeq_to_delimited_string(&seq_, buffer, sizeof(buffer), ','), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(logged("ERROR: Bad parameter: NULL string\n")) << text();
}

TEST_F(StringSeqDelimitedTest, JoinIntoAZeroSizeBufferWritesNothing)
{
    char buffer[1] = {'x'};
    EXPECT_EQ(DDS_StringSeq_to_delimited_string(&seq_, buffer, 0, ','), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(StringSeqDelimitedTest, JoinWithAllocationReportsTheAllocatedSize)
{
    set({"a", "bc"});
    char *joined = nullptr;
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_StringSeq_to_delimited_string_w_alloc(&seq_, &joined, &size, ','), DDS_RETCODE_OK);
    EXPECT_STREQ(joined, "a,bc");
    EXPECT_EQ(size, 7u);
    QELOsapiHeap_freeArray(joined);

    set({"a", nullptr});
    joined = nullptr;
    EXPECT_EQ(DDS_StringSeq_to_delimited_string_w_alloc(&seq_, &joined, &size, ','), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(joined, nullptr);
    EXPECT_TRUE(logged("ERROR: Failed to set string value\n")) << text();
}

struct SplitCase {
    const char *text;
    std::vector<std::string> elements;
};

TEST_F(StringSeqDelimitedTest, SplitKeepsEmptyElementsAndBlanks)
{
    const SplitCase cases[] = {
        {"a,b", {"a", "b"}},
        {"a,b,", {"a", "b", ""}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {" a , b", {" a ", " b"}},
        {"single", {"single"}},
        {"", {}},
    };
    for (const SplitCase &c : cases) {
        ASSERT_EQ(DDS_StringSeq_from_delimited_string(&seq_, c.text, ','), DDS_RETCODE_OK) << c.text;
        ASSERT_EQ(DDS_StringSeq_get_length(&seq_), (DDS_Long)c.elements.size()) << c.text;
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(element((DDS_Long)i), c.elements[i]) << c.text;
        }
    }
    ASSERT_EQ(DDS_StringSeq_from_delimited_string(&seq_, nullptr, ','), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&seq_), 0);
}

TEST_F(StringSeqDelimitedTest, SplitHandlesTokensLongerThanTheLocalBuffer)
{
    std::string longToken(5000, 'q');
    std::string text = longToken + ",x," + std::string(4096, 'r');
    ASSERT_EQ(DDS_StringSeq_from_delimited_string(&seq_, text.c_str(), ','), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&seq_), 3);
    EXPECT_EQ(element(0), longToken);
    EXPECT_EQ(element(1), "x");
    EXPECT_EQ(element(2), std::string(4096, 'r'));
}

TEST_F(StringSeqDelimitedTest, SplitIntoLoanedStrings)
{
    char first[8] = "";
    char second[8] = "";
    char *loaned[2] = {first, second};
    DDS_StringSeq loan = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&loan, loaned, 0, 2));
    ASSERT_EQ(DDS_StringSeq_from_delimited_string(&loan, "ab,c", ','), DDS_RETCODE_OK);
    EXPECT_STREQ(first, "ab");
    EXPECT_STREQ(second, "c");
    EXPECT_EQ(loaned[0], first);

    EXPECT_EQ(DDS_StringSeq_from_delimited_string(&loan, "a,b,c", ','), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(logged("DDS_StringSeq_ensure_length:ERROR: Sequence does not own element buffer\n")) << text();
    EXPECT_TRUE(logged("ERROR: error setting a,b,c sequence length to 3\n"));
    ASSERT_TRUE(DDS_StringSeq_unloan(&loan));
}

TEST_F(StringSeqDelimitedTest, SplitIntoALoanedNullStringFailsInsteadOfWritingThroughIt)
{
    char first[4] = "";
    char *loaned[2] = {first, nullptr};
    DDS_StringSeq loan = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&loan, loaned, 0, 2));
    EXPECT_EQ(DDS_StringSeq_from_delimited_string(&loan, "a,b", ','), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_STREQ(first, "a");
    EXPECT_EQ(loaned[1], nullptr);
    ASSERT_TRUE(DDS_StringSeq_unloan(&loan));
}

TEST_F(StringSeqDelimitedTest, ValueFromEnvironmentVariable)
{
    const char *name = "QEL_INFRA_TEST_PEERS";
    unsetenv(name);
    set({"keep"});
    EXPECT_EQ(DDS_StringSeq_from_environment_variable_or_file(&seq_, name, nullptr, ',', ';'), DDS_RETCODE_NO_DATA);
    ASSERT_EQ(DDS_StringSeq_get_length(&seq_), 1);
    EXPECT_EQ(element(0), "keep");

    setenv(name, "udpv4://1.2.3.4,shmem://", 1);
    ASSERT_EQ(DDS_StringSeq_from_environment_variable_or_file(&seq_, name, nullptr, ',', ';'), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&seq_), 2);
    EXPECT_EQ(element(0), "udpv4://1.2.3.4");
    EXPECT_EQ(element(1), "shmem://");
    unsetenv(name);
}

} // namespace
