#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "osapi/Utility.h"

/*
 * The tokenizer against the C library's strtok_r and the trim against a cut
 * by isspace, over random texts in heap blocks of exactly their length.
 */
namespace tokenize_model {

std::string randomText(std::mt19937 &random, const char *alphabet)
{
    std::string text;
    size_t length = random() % 40;
    size_t alphabetLength = strlen(alphabet);
    for (size_t i = 0; i < length; ++i) {
        text += alphabet[random() % alphabetLength];
    }
    return text;
}

char *heapCopy(const std::string &text)
{
    char *copy = (char *)malloc(text.size() + 1);
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

TEST(TokenizeModel, StrtokYieldsTheTokensAndCursorsOfStrtokR)
{
    std::mt19937 random(271828);
    const char *const delimiterSets[] = {",", ", ", ";:,", "", "ab"};
    for (int i = 0; i < 2000; ++i) {
        const std::string text = randomText(random, "ab,; :xyz");
        const char *delimiters = delimiterSets[random() % std::size(delimiterSets)];
        char *ours = heapCopy(text);
        char *theirs = heapCopy(text);
        char *ourCursor = nullptr;
        char *theirCursor = nullptr;
        char *ourToken = QELOsapiUtility_strtok(ours, delimiters, &ourCursor);
        char *theirToken = strtok_r(theirs, delimiters, &theirCursor);
        for (int step = 0;; ++step) {
            ASSERT_EQ(ourToken == nullptr, theirToken == nullptr) << "'" << text << "' step " << step;
            if (theirToken == nullptr) {
                break;
            }
            ASSERT_EQ(ourToken - ours, theirToken - theirs) << "'" << text << "' step " << step;
            ASSERT_STREQ(ourToken, theirToken);
            ASSERT_EQ(ourCursor - ours, theirCursor - theirs) << "'" << text << "' step " << step;
            ourToken = QELOsapiUtility_strtok(nullptr, delimiters, &ourCursor);
            theirToken = strtok_r(nullptr, delimiters, &theirCursor);
        }
        /* With no token left the cursor rests on the end of the text. */
        ASSERT_EQ(*ourCursor, '\0') << "'" << text << "'";
        ASSERT_EQ(memcmp(ours, theirs, text.size() + 1), 0) << "'" << text << "'";
        /* And asking again keeps giving nothing. */
        ASSERT_EQ(QELOsapiUtility_strtok(nullptr, delimiters, &ourCursor), nullptr);
        free(ours);
        free(theirs);
    }
}

TEST(TokenizeModel, TrimCutsWhatIsspaceCallsBlankOnBothSides)
{
    std::mt19937 random(314159);
    for (int i = 0; i < 2000; ++i) {
        const std::string text = randomText(random, " \t\n\v\f\rab c\x1f\x7f");
        size_t first = 0;
        while (first < text.size() && isspace((unsigned char)text[first])) {
            ++first;
        }
        size_t last = text.size();
        while (last > first && isspace((unsigned char)text[last - 1])) {
            --last;
        }
        char *copy = heapCopy(text);
        char *trimmed = QELOsapiUtility_trim(copy);
        ASSERT_EQ(trimmed - copy, (ptrdiff_t)first) << "'" << text << "'";
        ASSERT_EQ(std::string(trimmed), text.substr(first, last - first)) << "'" << text << "'";
        free(copy);
    }
}

} // namespace tokenize_model
