#include <ctype.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "reda/String.h"

/*
 * The closest-name search against a recursive edit distance: the first
 * candidate at the smallest distance is reported, and an exact name ends the
 * search with success at its candidate.
 */
namespace validatenamemodel {

int distance(const std::string &a, size_t i, const std::string &b, size_t j, bool ignoreCase,
             std::vector<std::vector<int>> &memo)
{
    if (i == a.size()) {
        return (int)(b.size() - j);
    }
    if (j == b.size()) {
        return (int)(a.size() - i);
    }
    int &known = memo[i][j];
    if (known >= 0) {
        return known;
    }
    const bool same = ignoreCase ? tolower((unsigned char)a[i]) == tolower((unsigned char)b[j]) : a[i] == b[j];
    known = std::min({distance(a, i + 1, b, j + 1, ignoreCase, memo) + (same ? 0 : 1),
                      distance(a, i + 1, b, j, ignoreCase, memo) + 1, distance(a, i, b, j + 1, ignoreCase, memo) + 1});
    return known;
}

int editDistance(const std::string &a, const std::string &b, bool ignoreCase)
{
    std::vector<std::vector<int>> memo(a.size() + 1, std::vector<int>(b.size() + 1, -1));
    return distance(a, 0, b, 0, ignoreCase, memo);
}

std::string randomName(std::mt19937 &random)
{
    static const char ALPHABET[] = "abAB.";
    std::string name;
    for (size_t n = random() % 7; n > 0; --n) {
        name += ALPHABET[random() % 5];
    }
    return name;
}

} // namespace validatenamemodel

TEST(StringValidateNameModel, ReportsTheFirstClosestCandidate)
{
    using namespace validatenamemodel;
    std::mt19937 random(606u);
    for (int round = 0; round < 3000; ++round) {
        const std::string name = randomName(random);
        std::vector<std::string> candidates;
        for (size_t n = random() % 5; n > 0; --n) {
            std::string candidate = randomName(random);
            if (!candidate.empty()) {
                candidates.push_back(candidate);
            }
        }
        std::vector<const char *> array;
        for (const std::string &candidate : candidates) {
            array.push_back(candidate.c_str());
        }
        array.push_back("");
        const bool ignoreCase = random() % 2 == 0;
        int expectedIndex = -1;
        int expectedDistance = -1;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const int d = editDistance(name, candidates[i], ignoreCase);
            if (expectedIndex < 0 || d < expectedDistance) {
                expectedIndex = (int)i;
                expectedDistance = d;
            }
            if (d == 0) {
                break;
            }
        }
        int32_t index = -7;
        int32_t bestDistance = -7;
        const QELBool found =
            REDAString_validateName(&index, &bestDistance, name.c_str(), array.data(),
                                    ignoreCase ? REDA_STRING_CASE_INSENSITIVE : REDA_STRING_CASE_SENSITIVE);
        ASSERT_EQ(expectedDistance == 0, found != 0) << name;
        ASSERT_EQ(expectedIndex < 0 ? -7 : expectedIndex, index) << name;
        ASSERT_EQ(expectedIndex < 0 ? -7 : expectedDistance, bestDistance) << name;
    }
}
