#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "reda/String.h"

/*
 * Comparison terms against a search for a common sample: every constant is a
 * multiple of one half, so the points on a quarter grid around them are
 * enough to find a value that satisfies two terms whenever one exists.
 */
namespace sqlintersectmodel {

const char *const VALUES[] = {"-1", "0", "1", "2", "3", "4", "1.5", "2.5", "-0.5", "3.0", "+2"};
const char *const OPERATOR_TEXTS[] = {"=", "<>", ">", "<", ">=", "<=", "BETWEEN"};

struct Comparison {
    int32_t op;
    const char *value;
    const char *secondValue;
};

bool satisfies(const Comparison &c, double x)
{
    const double v = strtod(c.value, nullptr);
    switch (c.op) {
    case REDA_STRING_SQL_EQUAL:
        return x == v;
    case REDA_STRING_SQL_NOT_EQUAL:
        return x != v;
    case REDA_STRING_SQL_GREATER:
        return x > v;
    case REDA_STRING_SQL_LESS:
        return x < v;
    case REDA_STRING_SQL_GREATER_EQUAL:
        return x >= v;
    case REDA_STRING_SQL_LESS_EQUAL:
        return x <= v;
    default:
        return v <= x && x <= strtod(c.secondValue, nullptr);
    }
}

const double GRID_LOW = -2.0;
const double GRID_HIGH = 5.0;
const double GRID_STEP = 0.25;

bool commonSample(const Comparison &a, const Comparison &b)
{
    for (double x = GRID_LOW; x <= GRID_HIGH; x += GRID_STEP) {
        if (satisfies(a, x) && satisfies(b, x)) {
            return true;
        }
    }
    return false;
}

/* A term no sample satisfies alone, or "<>" against a range of one point: the answer may be "may". */
bool mayOverstate(const Comparison &a, const Comparison &b)
{
    for (const Comparison *c : {&a, &b}) {
        if (c->op == REDA_STRING_SQL_BETWEEN && strtod(c->value, nullptr) > strtod(c->secondValue, nullptr)) {
            return true;
        }
    }
    const Comparison &different = (a.op == REDA_STRING_SQL_NOT_EQUAL) ? a : b;
    const Comparison &range = (&different == &a) ? b : a;
    return different.op == REDA_STRING_SQL_NOT_EQUAL && range.op == REDA_STRING_SQL_BETWEEN &&
           strtod(range.value, nullptr) == strtod(range.secondValue, nullptr);
}

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    Comparison comparison()
    {
        const int count = (int)(sizeof(VALUES) / sizeof(VALUES[0]));
        Comparison c = {below(7), VALUES[below(count)], nullptr};
        if (c.op == REDA_STRING_SQL_BETWEEN) {
            c.secondValue = VALUES[below(count)];
        }
        return c;
    }

private:
    std::mt19937 random_;
};

std::string textOf(const char *field, const Comparison &c)
{
    std::string text = std::string(field) + " " + OPERATOR_TEXTS[c.op] + " " + c.value;
    if (c.op == REDA_STRING_SQL_BETWEEN) {
        text += std::string(" AND ") + c.secondValue;
    }
    return text;
}

struct FieldTerm {
    int field; /* 0: x, 1: y */
    Comparison comparison;
};

typedef std::vector<std::vector<FieldTerm>> Dnf;

Dnf randomDnf(Generator &generator)
{
    Dnf dnf;
    for (int b = 1 + generator.below(2); b > 0; --b) {
        std::vector<FieldTerm> branch;
        for (int t = 1 + generator.below(3); t > 0; --t) {
            branch.push_back({generator.below(2), generator.comparison()});
        }
        dnf.push_back(branch);
    }
    return dnf;
}

/* Field names are compared ignoring case: either spelling names the same field. */
std::string textOf(const Dnf &dnf, Generator &generator)
{
    static const char *const NAMES[2][2] = {{"x", "X"}, {"y", "Y"}};
    std::string text;
    for (size_t b = 0; b < dnf.size(); ++b) {
        text += b > 0 ? " OR " : "";
        for (size_t t = 0; t < dnf[b].size(); ++t) {
            text += t > 0 ? " AND " : "";
            text += textOf(NAMES[dnf[b][t].field][generator.below(2)], dnf[b][t].comparison);
        }
    }
    return text;
}

bool holds(const Dnf &dnf, double x, double y)
{
    for (const std::vector<FieldTerm> &branch : dnf) {
        bool all = true;
        for (const FieldTerm &term : branch) {
            all = all && satisfies(term.comparison, term.field == 0 ? x : y);
        }
        if (all) {
            return true;
        }
    }
    return false;
}

} // namespace sqlintersectmodel

TEST(StringSQLIntersectModel, TwoComparisonsIntersectWhenASampleSatisfiesBoth)
{
    using namespace sqlintersectmodel;
    Generator generator(4242u);
    int failures = 0;
    for (int round = 0; round < 20000 && failures < 10; ++round) {
        const Comparison a = generator.comparison();
        const Comparison b = generator.comparison();
        REDAStringSQLTerm left = {};
        REDAStringSQLTerm right = {};
        left.op = a.op;
        left.value = const_cast<char *>(a.value);
        left.secondValue = const_cast<char *>(a.secondValue);
        right.op = b.op;
        right.value = const_cast<char *>(b.value);
        right.secondValue = const_cast<char *>(b.secondValue);
        const bool expected = commonSample(a, b);
        const int result = REDAString_comparisonsIntersect(&left, &right);
        if (expected ? result != 1 : (result != 0 && !mayOverstate(a, b))) {
            ++failures;
            ADD_FAILURE() << textOf("x", a) << " / " << textOf("x", b) << ": " << result;
        }
        /* Whole expressions of one term each take the same answer. */
        if (REDAString_sqlExpressionsIntersect(textOf("x", a).c_str(), textOf("X", b).c_str(), ' ', nullptr) !=
            result) {
            ++failures;
            ADD_FAILURE() << textOf("x", a) << " / " << textOf("X", b) << " as expressions";
        }
    }
}

TEST(StringSQLIntersectModel, ExpressionsThatShareASampleIntersect)
{
    using namespace sqlintersectmodel;
    Generator generator(911u);
    int failures = 0;
    int disjoint = 0;
    for (int round = 0; round < 3000 && failures < 10; ++round) {
        const Dnf a = randomDnf(generator);
        const Dnf b = randomDnf(generator);
        const std::string textA = textOf(a, generator);
        const std::string textB = textOf(b, generator);
        bool shared = false;
        for (double x = GRID_LOW; x <= GRID_HIGH && !shared; x += GRID_STEP) {
            for (double y = GRID_LOW; y <= GRID_HIGH && !shared; y += GRID_STEP) {
                shared = holds(a, x, y) && holds(b, x, y);
            }
        }
        const int result = REDAString_sqlExpressionsIntersect(textA.c_str(), textB.c_str(), ' ', nullptr);
        if (shared && result != 1) {
            ++failures;
            ADD_FAILURE() << textA << " / " << textB << " share a sample";
        }
        disjoint += result == 0;
    }
    /* Disjoint answers are common enough for the check to mean something. */
    EXPECT_GT(disjoint, 300);
}
