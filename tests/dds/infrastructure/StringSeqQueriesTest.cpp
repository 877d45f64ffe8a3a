#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"

namespace {

/* An owning sequence holding the given values (nullptr stays a NULL element). */
struct StringList {
    explicit StringList(std::initializer_list<const char *> values)
    {
        DDS_StringSeq_ensure_length(&seq, (DDS_Long)values.size(), (DDS_Long)values.size());
        DDS_Long i = 0;
        for (const char *value : values) {
            if (value != nullptr) {
                DDS_String_replace(DDS_StringSeq_get_reference(&seq, i), value);
            }
            ++i;
        }
    }
    ~StringList() { DDS_StringSeq_finalize(&seq); }
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
};

TEST(StringSeqQueries, NullAndEmptyElements)
{
    StringList none({});
    StringList plain({"a", "b"});
    StringList withNull({"a", nullptr});
    StringList withEmpty({"a", ""});
    EXPECT_FALSE(DDS_StringSeq_has_null_element(&none.seq));
    EXPECT_FALSE(DDS_StringSeq_has_null_element(&plain.seq));
    EXPECT_TRUE(DDS_StringSeq_has_null_element(&withNull.seq));
    EXPECT_FALSE(DDS_StringSeq_has_empty_element(&plain.seq));
    EXPECT_TRUE(DDS_StringSeq_has_empty_element(&withEmpty.seq));
    EXPECT_FALSE(DDS_StringSeq_has_empty_element(&none.seq));
}

TEST(StringSeqQueries, EqualityComparesLengthsAndCharacters)
{
    StringList aNull1({"a", nullptr});
    StringList aNull2({"a", nullptr});
    StringList a({"a"});
    StringList ab({"a", "b"});
    StringList ab2({"a", "b"});
    StringList aEmpty({"a", ""});
    StringList none1({});
    StringList none2({});
    EXPECT_TRUE(DDS_StringSeq_equals(&aNull1.seq, &aNull2.seq));
    EXPECT_FALSE(DDS_StringSeq_equals(&a.seq, &ab.seq));
    EXPECT_TRUE(DDS_StringSeq_equals(&ab.seq, &ab2.seq));
    EXPECT_FALSE(DDS_StringSeq_equals(&aNull1.seq, &aEmpty.seq)); /* NULL equals only NULL */
    EXPECT_TRUE(DDS_StringSeq_equals(&none1.seq, &none2.seq));
}

TEST(StringSeqQueries, UninitialisedSequenceReadsAsEmptyWithoutBeingWritten)
{
    DDS_StringSeq zeroed;
    memset(&zeroed, 0, sizeof(zeroed));
    StringList none({});
    EXPECT_TRUE(DDS_StringSeq_equals(&zeroed, &none.seq));
    EXPECT_FALSE(DDS_StringSeq_has_null_element(&zeroed));
    EXPECT_EQ(zeroed.magic, 0);
}

} // namespace
