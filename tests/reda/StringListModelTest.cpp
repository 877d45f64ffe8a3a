#include <fnmatch.h>
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "reda/String.h"

/*
 * Separated lists against a model that splits them as written: a leading
 * quote of the whole list is skipped, a trailing separator starts no element,
 * an empty list is one empty element and one quote closing an element is
 * dropped. The elements are compared with the C library's matcher for the
 * pattern forms. Some elements are long enough to leave the stack buffers.
 */
namespace stringlistmodel {

std::vector<std::string> split(const std::string &list, bool dropQuotes)
{
    std::string rest = (dropQuotes && !list.empty() && list[0] == '\'') ? list.substr(1) : list;
    std::vector<std::string> elements;
    size_t start = 0;
    for (;;) {
        const size_t comma = rest.find(',', start);
        std::string element = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (dropQuotes && !element.empty() && element.back() == '\'') {
            element.pop_back();
        }
        elements.push_back(element);
        if (comma == std::string::npos || comma + 1 == rest.size()) {
            return elements;
        }
        start = comma + 1;
    }
}

bool isPattern(const std::string &text)
{
    return text.find_first_of("*?!") != std::string::npos;
}

bool libraryMatches(const std::string &pattern, const std::string &text, int flags)
{
    return fnmatch(pattern.c_str(), text.c_str(), flags) == 0;
}

std::string randomList(std::mt19937 &random)
{
    static const char *const PIECES[] = {"a", "b", "ab", "a*", "*b", "?", "!", "'", ",", ",", "/", "A"};
    std::string list;
    for (int n = (int)(random() % 6); n > 0; --n) {
        list += PIECES[random() % (sizeof(PIECES) / sizeof(PIECES[0]))];
    }
    if (random() % 16 == 0) {
        list += "," + std::string(260 + random() % 40, 'a');
    }
    return list;
}

} // namespace stringlistmodel

TEST(StringListModel, MatchingElementsAgreeWithTheSplitModel)
{
    using namespace stringlistmodel;
    std::mt19937 random(8080u);
    for (int round = 0; round < 20000; ++round) {
        const std::string a = randomList(random);
        const std::string b = randomList(random);
        const std::vector<std::string> elementsA = split(a, true);
        const std::vector<std::string> elementsB = split(b, true);
        bool plain = false;
        bool patterns = false;
        bool withFlags = false;
        for (const std::string &x : elementsA) {
            for (const std::string &y : elementsB) {
                plain = plain || x == y;
                if (isPattern(x) != isPattern(y)) {
                    patterns = patterns || (isPattern(x) ? libraryMatches(x, y, 0) : libraryMatches(y, x, 0));
                } else if (!isPattern(x)) {
                    patterns = patterns || x == y;
                }
                withFlags = withFlags || (isPattern(y) ? libraryMatches(y, x, FNM_PATHNAME) : x == y);
            }
        }
        const std::string shown = "\"" + a + "\" / \"" + b + "\"";
        ASSERT_EQ(plain, REDAString_hasMatchingElement(a.c_str(), b.c_str(), ',') != 0) << shown;
        ASSERT_EQ(patterns, REDAString_hasMatchingElementWithPattern(a.c_str(), b.c_str(), ',') != 0) << shown;
        const REDAStringPatternFlags flags = {REDA_STRING_FNMATCH_PATHNAME};
        ASSERT_EQ(withFlags, REDAString_hasMatchingElementWithFlags(a.c_str(), b.c_str(), ',', &flags) != 0) << shown;

        bool allPatterns = true;
        for (const std::string &x : split(a, false)) {
            allPatterns = allPatterns && isPattern(x);
        }
        ASSERT_EQ(allPatterns, REDAString_hasPatternsOnly(a.c_str(), ',') != 0) << "\"" << a << "\"";
    }
}
