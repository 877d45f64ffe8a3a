#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "osapi/Heap.h"

/*
 * Random lists of strings (empty ones, long ones past the local token
 * buffer, now and then a NULL) joined into delimited text and split back,
 * into owned sequences of any earlier content and into loaned ones, against
 * the list itself: the text, the buffer size that just suffices, the
 * questions about NULL and empty elements, and equality.
 */

namespace {

using StringSeqModelList = std::vector<std::optional<std::string>>;

class StringSeqModelTest : public DDSLogCapture {
protected:
    std::optional<std::string> randomElement(bool allowNull)
    {
        const uint32_t kind = rng_() % 16;
        if (allowNull && kind == 0) {
            return std::nullopt;
        }
        if (kind == 1) {
            return std::string(4090 + rng_() % 20, (char)('f' + rng_() % 3)); /* around the local token size */
        }
        std::string text(rng_() % 5, 'a');
        for (char &c : text) {
            c = (char)('a' + rng_() % 5);
        }
        return text;
    }

    StringSeqModelList randomList(bool allowNull)
    {
        StringSeqModelList list(rng_() % 7);
        for (auto &element : list) {
            element = randomElement(allowNull);
        }
        return list;
    }

    static void fill(DDS_StringSeq *seq, const StringSeqModelList &list, DDS_Long spare)
    {
        ASSERT_TRUE(DDS_StringSeq_ensure_length(seq, (DDS_Long)list.size(), (DDS_Long)list.size() + spare));
        for (size_t i = 0; i < list.size(); ++i) {
            DDS_String_replace(DDS_StringSeq_get_reference(seq, (DDS_Long)i), list[i] ? list[i]->c_str() : nullptr);
        }
    }

    static void expectHolds(DDS_StringSeq *seq, const StringSeqModelList &list)
    {
        ASSERT_EQ(DDS_StringSeq_get_length(seq), (DDS_Long)list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const char *element = DDS_StringSeq_get(seq, (DDS_Long)i);
            ASSERT_EQ(element != nullptr, list[i].has_value()) << "element " << i;
            if (element != nullptr) {
                EXPECT_EQ(*list[i], element) << "element " << i;
            }
        }
    }

    std::mt19937 rng_{11};
};

TEST_F(StringSeqModelTest, JoiningAndSplittingAgreeWithTheList)
{
    static const char delimiters[] = {',', ';', ':'};
    for (int round = 0; round < 400 && !HasFailure(); ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const char delimiter = delimiters[rng_() % 3];
        const StringSeqModelList list = randomList(rng_() % 4 == 0);
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        fill(&seq, list, (DDS_Long)(rng_() % 3));

        bool hasNull = false, hasEmpty = false;
        std::string joined;
        for (size_t i = 0; i < list.size(); ++i) {
            hasNull = hasNull || !list[i];
            hasEmpty = hasEmpty || (list[i] && list[i]->empty());
            joined += (i > 0 ? std::string(1, delimiter) : std::string()) + (list[i] ? *list[i] : std::string());
        }
        EXPECT_EQ(DDS_StringSeq_has_null_element(&seq) != 0, hasNull);
        if (!hasNull) {
            EXPECT_EQ(DDS_StringSeq_has_empty_element(&seq) != 0, hasEmpty);
        }

        /* The buffer takes the text, its terminator and one byte to spare. */
        const DDS_UnsignedLong needed = (DDS_UnsignedLong)(list.empty() ? 1 : joined.size() + 2);
        std::vector<char> buffer(needed + 1, 'x');
        const DDS_ReturnCode_t fits = DDS_StringSeq_to_delimited_string(&seq, buffer.data(), needed, delimiter);
        EXPECT_EQ(fits, hasNull ? DDS_RETCODE_BAD_PARAMETER : DDS_RETCODE_OK);
        EXPECT_EQ(std::string(buffer.data()), hasNull ? std::string() : joined);
        if (!list.empty() && !hasNull) {
            EXPECT_EQ(DDS_StringSeq_to_delimited_string(&seq, buffer.data(), needed - 1, delimiter),
                      DDS_RETCODE_OUT_OF_RESOURCES);
            EXPECT_EQ(buffer[0], '\0');
        }

        char *text = nullptr;
        DDS_UnsignedLong size = 0;
        const DDS_ReturnCode_t allocated = DDS_StringSeq_to_delimited_string_w_alloc(&seq, &text, &size, delimiter);
        if (hasNull) {
            EXPECT_EQ(allocated, DDS_RETCODE_BAD_PARAMETER);
            EXPECT_EQ(text, nullptr);
            DDS_StringSeq_finalize(&seq);
            continue;
        }
        ASSERT_EQ(allocated, DDS_RETCODE_OK);
        EXPECT_EQ(std::string(text), joined);
        EXPECT_EQ(size, (DDS_UnsignedLong)(joined.size() + (list.empty() ? 2 : 3)));

        /* Split back into a sequence with earlier content of its own. */
        DDS_StringSeq back = DDS_SEQUENCE_INITIALIZER;
        const StringSeqModelList earlier = randomList(false);
        const DDS_Long spare = (DDS_Long)(rng_() % 4);
        fill(&back, earlier, spare);
        ASSERT_EQ(DDS_StringSeq_from_delimited_string(&back, text, delimiter), DDS_RETCODE_OK);
        /* One empty element joins to the empty text, which splits into none. */
        const bool lost = list.size() == 1 && list[0]->empty();
        expectHolds(&back, lost ? StringSeqModelList() : list);
        EXPECT_EQ(DDS_StringSeq_equals(&back, &seq) != 0, !lost);
        /* A sequence too small grows to exactly the element count. */
        EXPECT_EQ(DDS_StringSeq_get_maximum(&back),
                  std::max<DDS_Long>(earlier.empty() ? 0 : (DDS_Long)(earlier.size() + spare),
                                     lost ? 0 : (DDS_Long)list.size()));

        QELOsapiHeap_freeArray(text);
        DDS_StringSeq_finalize(&back);
        DDS_StringSeq_finalize(&seq);
    }
}

TEST_F(StringSeqModelTest, SplittingIntoALoanWritesTheLentStrings)
{
    for (int round = 0; round < 200 && !HasFailure(); ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        StringSeqModelList list = randomList(false);
        if (list.size() == 1 && list[0]->empty()) {
            list.push_back(std::string("z"));
        }
        std::string joined;
        for (size_t i = 0; i < list.size(); ++i) {
            joined += (i > 0 ? "," : "") + *list[i];
        }

        const DDS_Long lent = (DDS_Long)(rng_() % 7);
        std::vector<char *> strings((size_t)lent + 1, nullptr);
        for (DDS_Long i = 0; i < lent; ++i) {
            strings[(size_t)i] = DDS_String_alloc(4200); /* room for any element */
        }
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&seq, strings.data(), 0, lent));
        const DDS_ReturnCode_t result = DDS_StringSeq_from_delimited_string(&seq, joined.c_str(), ',');
        if ((DDS_Long)list.size() > lent) {
            EXPECT_EQ(result, DDS_RETCODE_OUT_OF_RESOURCES);
        } else {
            ASSERT_EQ(result, DDS_RETCODE_OK);
            expectHolds(&seq, list);
            for (size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ(DDS_StringSeq_get(&seq, (DDS_Long)i), strings[i]); /* written in place */
            }
        }
        ASSERT_TRUE(DDS_StringSeq_unloan(&seq));
        for (char *string : strings) {
            DDS_String_free(string);
        }
    }
}

} // namespace
