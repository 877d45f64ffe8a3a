#include <fnmatch.h>

#include <random>

#include "SqlFilterFixture.h"

/*
 * Wildcard elements of LIKE and MATCH against fnmatch(3) with
 * FNM_NOESCAPE | FNM_PATHNAME: random patterns over a small alphabet with
 * "*", "?", "/" and bracket sets, matched against random names.
 */
namespace {

class SqlFilterFnmatchOracle : public SqlFilterFixture {};

std::string randomText(std::mt19937 &random, const char *alphabet, size_t maximum)
{
    std::string text;
    size_t length = 1 + random() % maximum;
    size_t count = strlen(alphabet);
    for (size_t i = 0; i < length; ++i) {
        text += alphabet[random() % count];
    }
    return text;
}

TEST_F(SqlFilterFnmatchOracle, WildcardElementsMatchAsFnmatchDoes)
{
    std::mt19937 random(11);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(randomText(random, "ab/", 6));
    }
    for (int i = 0; i < 150; ++i) {
        std::string pattern = randomText(random, "ab/*?", 5);
        if (random() % 4 == 0) {
            pattern += (random() % 2) ? "[ab]" : "[!a]";
        }
        std::string expression = std::string((random() % 2) ? "name LIKE '" : "name MATCH '") + pattern + "'";
        ASSERT_EQ(compile(expression.c_str()), DDS_RETCODE_OK) << expression;
        for (const std::string &name : names) {
            sample_.name = name.c_str();
            bool expected = fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_PATHNAME) == 0;
            ASSERT_EQ(passes(), expected) << expression << " on " << name;
        }
    }
}

} // namespace
