#include <fnmatch.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "AllStrings.h"
#include "reda/String.h"

/*
 * Comparison terms against a search for a common sample: every constant is a
 * multiple of one half, so the points on a quarter grid around them are
 * enough to find a value that satisfies two terms whenever one exists. MATCH
 * terms are held against every short text the C library's matcher accepts.
 */
namespace sqlintersectmodel {

const char *const VALUES[] = {"-1", "0", "1", "2", "3", "4", "1.5", "2.5", "-0.5", "3.0", "+2", "25e-1", "1E0"};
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

/* A MATCH term on the text field: a quoted list of patterns, matched as the filter matches them. */
struct MatchTerm {
    std::vector<std::string> patterns;
};

struct FieldTerm {
    int field; /* 0: x, 1: y, 2: s (MATCH only) */
    Comparison comparison;
    MatchTerm match;
};

typedef std::vector<std::vector<FieldTerm>> Dnf;

MatchTerm randomMatch(Generator &generator)
{
    static const char *const TOKENS[] = {"a", "b", "/", "*", "?", "[ab]", "[!a]", "[a-b]"};
    MatchTerm m;
    for (int n = 1 + generator.below(2); n > 0; --n) {
        std::string pattern;
        for (int t = 1 + generator.below(3); t > 0; --t) {
            pattern += TOKENS[generator.below((int)(sizeof(TOKENS) / sizeof(TOKENS[0])))];
        }
        m.patterns.push_back(pattern);
    }
    return m;
}

Dnf randomDnf(Generator &generator)
{
    Dnf dnf;
    for (int b = 1 + generator.below(2); b > 0; --b) {
        std::vector<FieldTerm> branch;
        for (int t = 1 + generator.below(3); t > 0; --t) {
            FieldTerm term = {generator.below(3), generator.comparison(), MatchTerm()};
            if (term.field == 2) {
                term.match = randomMatch(generator);
            }
            branch.push_back(term);
        }
        dnf.push_back(branch);
    }
    return dnf;
}

/* Field names are compared ignoring case: either spelling names the same field. */
std::string textOf(const Dnf &dnf, Generator &generator)
{
    static const char *const NAMES[3][2] = {{"x", "X"}, {"y", "Y"}, {"s", "S"}};
    std::string text;
    for (size_t b = 0; b < dnf.size(); ++b) {
        text += b > 0 ? " OR " : "";
        for (size_t t = 0; t < dnf[b].size(); ++t) {
            const FieldTerm &term = dnf[b][t];
            text += t > 0 ? " AND " : "";
            const char *name = NAMES[term.field][generator.below(2)];
            if (term.field < 2) {
                text += textOf(name, term.comparison);
                continue;
            }
            text += std::string(name) + " MATCH '";
            for (size_t p = 0; p < term.match.patterns.size(); ++p) {
                text += (p > 0 ? "," : "") + term.match.patterns[p];
            }
            text += "'";
        }
    }
    return text;
}

bool matches(const MatchTerm &m, const std::string &text)
{
    for (const std::string &pattern : m.patterns) {
        if (fnmatch(pattern.c_str(), text.c_str(), FNM_NOESCAPE | FNM_PATHNAME) == 0) {
            return true;
        }
    }
    return false;
}

/* Every term names one field, so two branches share a sample when each field's terms share a value. */
bool branchesShareASample(const std::vector<FieldTerm> &a, const std::vector<FieldTerm> &b,
                          const std::vector<std::string> &texts)
{
    std::vector<const FieldTerm *> terms;
    for (const FieldTerm &term : a) {
        terms.push_back(&term);
    }
    for (const FieldTerm &term : b) {
        terms.push_back(&term);
    }
    for (int field = 0; field < 2; ++field) {
        bool found = false;
        for (double x = GRID_LOW; x <= GRID_HIGH && !found; x += GRID_STEP) {
            found = true;
            for (const FieldTerm *term : terms) {
                found = found && (term->field != field || satisfies(term->comparison, x));
            }
        }
        if (!found) {
            return false;
        }
    }
    for (const std::string &text : texts) {
        bool all = true;
        for (const FieldTerm *term : terms) {
            all = all && (term->field != 2 || matches(term->match, text));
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
    const std::vector<std::string> texts = allStrings("ab/", 4);
    int failures = 0;
    int disjoint = 0;
    for (int round = 0; round < 3000 && failures < 10; ++round) {
        const Dnf a = randomDnf(generator);
        const Dnf b = randomDnf(generator);
        const std::string textA = textOf(a, generator);
        const std::string textB = textOf(b, generator);
        bool shared = false;
        for (const std::vector<FieldTerm> &branchA : a) {
            for (const std::vector<FieldTerm> &branchB : b) {
                shared = shared || branchesShareASample(branchA, branchB, texts);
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
