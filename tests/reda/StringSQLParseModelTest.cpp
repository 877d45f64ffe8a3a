#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "reda/String.h"

/*
 * Random filter expressions, ORs of conjunctions whose factors are terms or
 * parenthesized groups, rendered with random spacing, keyword case and
 * parenthesis placement. Every term names its own field, so a term stands for
 * one truth value: the parsed OR of AND-branches must be true for exactly the
 * assignments that make the written expression true, and hold every term with
 * the operator and values it was written with.
 */
namespace sqlparsemodel {

struct Term {
    int32_t op;
    std::string value;       /* as expected after parameter replacement */
    std::string secondValue; /* BETWEEN only */
    std::string text;        /* operator and values as written */
};

/* Each factor is one term, or a group: alternatives of terms joined by AND. */
struct Factor {
    std::vector<std::vector<int>> alternatives; /* a single term is one alternative of one term */
    bool group;
};

struct Expression {
    std::vector<Term> terms;                    /* the field of term i is "t<i>" */
    std::vector<std::vector<Factor>> disjuncts; /* OR of ANDs of factors */
};

const char PARAMETERS[] = "11\0'p'\0-3\0";
const int PARAMETER_COUNT = 3;
const char *const PARAMETER_TEXTS[] = {"11", "'p'", "-3"};

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::string value(int id)
    {
        if (below(6) == 0) {
            return "%" + std::to_string(below(PARAMETER_COUNT));
        }
        return below(4) == 0 ? "'s" + std::to_string(id) + "'" : std::to_string(id);
    }

    static std::string resolved(const std::string &written)
    {
        return written[0] == '%' ? PARAMETER_TEXTS[written[1] - '0'] : written;
    }

    int term(Expression &e)
    {
        static const char *const OPERATORS[] = {"=", "<>", ">", "<", ">=", "<=", "BETWEEN", "MATCH"};
        static const char *const SPELLINGS[] = {"between", "Between", "match", "Match"};
        Term t;
        t.op = below(8);
        std::string opText = OPERATORS[t.op];
        if (t.op >= REDA_STRING_SQL_BETWEEN && below(2) == 0) {
            opText = SPELLINGS[(t.op - REDA_STRING_SQL_BETWEEN) * 2 + below(2)];
        }
        const int id = (int)e.terms.size();
        std::string first = value(id);
        t.value = resolved(first);
        t.text = opText + space() + first;
        if (t.op == REDA_STRING_SQL_BETWEEN) {
            std::string second = value(id + 100);
            t.secondValue = resolved(second);
            t.text += space() + keyword("AND") + space() + second;
        }
        e.terms.push_back(t);
        return id;
    }

    std::vector<int> conjunction(Expression &e, int maxTerms)
    {
        std::vector<int> ids;
        for (int n = 1 + below(maxTerms); n > 0; --n) {
            ids.push_back(term(e));
        }
        return ids;
    }

    Expression expression()
    {
        Expression e;
        for (int d = 1 + below(3); d > 0; --d) {
            std::vector<Factor> factors;
            /* At most three groups of at most three alternatives: no more than 27 branches per conjunction. */
            int groups = 0;
            for (int f = 1 + below(4); f > 0; --f) {
                Factor factor;
                factor.group = groups < 3 && below(3) == 0;
                if (factor.group) {
                    ++groups;
                    for (int a = 1 + below(3); a > 0; --a) {
                        factor.alternatives.push_back(conjunction(e, 2));
                    }
                } else {
                    factor.alternatives.push_back({term(e)});
                }
                factors.push_back(factor);
            }
            e.disjuncts.push_back(factors);
        }
        return e;
    }

    std::string space() { return std::string(1 + (below(4) == 0), ' '); }

    std::string keyword(const char *word)
    {
        std::string text = word;
        for (char &c : text) {
            if (below(3) == 0) {
                c = (char)(c - 'A' + 'a');
            }
        }
        return text;
    }

    /* The expression as text; the last group may be left open when it ends the text. */
    std::string render(const Expression &e)
    {
        std::string text;
        for (size_t d = 0; d < e.disjuncts.size(); ++d) {
            if (d > 0) {
                text += space() + keyword("OR") + space();
            }
            const std::vector<Factor> &factors = e.disjuncts[d];
            for (size_t f = 0; f < factors.size(); ++f) {
                if (f > 0) {
                    text += space() + keyword("AND") + space();
                }
                const Factor &factor = factors[f];
                if (factor.group) {
                    text += below(2) == 0 ? "(" : "(" + space();
                }
                for (size_t a = 0; a < factor.alternatives.size(); ++a) {
                    if (a > 0) {
                        text += space() + keyword("OR") + space();
                    }
                    for (size_t t = 0; t < factor.alternatives[a].size(); ++t) {
                        if (t > 0) {
                            text += space() + keyword("AND") + space();
                        }
                        const int id = factor.alternatives[a][t];
                        text += "t" + std::to_string(id) + space() + e.terms[(size_t)id].text;
                    }
                }
                const bool last = d + 1 == e.disjuncts.size() && f + 1 == factors.size();
                if (factor.group && !(last && below(4) == 0)) {
                    text += below(2) == 0 ? ")" : space() + ")";
                }
            }
        }
        return text;
    }

private:
    std::mt19937 random_;
};

typedef std::set<int> Branch;

/* The model's own expansion: the product of each conjunction's factors. */
std::vector<Branch> expand(const Expression &e)
{
    std::vector<Branch> all;
    for (const std::vector<Factor> &factors : e.disjuncts) {
        std::vector<Branch> partial = {Branch()};
        for (const Factor &factor : factors) {
            std::vector<Branch> next;
            for (const Branch &prefix : partial) {
                for (const std::vector<int> &alternative : factor.alternatives) {
                    Branch branch = prefix;
                    branch.insert(alternative.begin(), alternative.end());
                    next.push_back(branch);
                }
            }
            partial.swap(next);
        }
        all.insert(all.end(), partial.begin(), partial.end());
    }
    return all;
}

/*
 * Every term is a truth value of its own and none is negated, so two ORs of
 * AND-branches are equivalent exactly when they keep the same branches once
 * those that include another are dropped.
 */
std::set<Branch> minimal(const std::vector<Branch> &branches)
{
    std::set<Branch> kept;
    for (const Branch &branch : branches) {
        bool absorbed = false;
        for (const Branch &other : branches) {
            if (other != branch && std::includes(branch.begin(), branch.end(), other.begin(), other.end())) {
                absorbed = true;
                break;
            }
        }
        if (!absorbed) {
            kept.insert(branch);
        }
    }
    return kept;
}

std::string show(const std::set<Branch> &branches)
{
    std::string text;
    for (const Branch &branch : branches) {
        text += "(";
        for (int id : branch) {
            text += " t" + std::to_string(id);
        }
        text += " )";
    }
    return text;
}

/* The parsed branches as lists of term numbers; checks each term against the one written. */
std::vector<Branch> branchesOf(const REDAStringSQLTerm *parsed, const Expression &e, int *ownedTexts)
{
    std::vector<Branch> branches;
    for (const REDAStringSQLTerm *branch = parsed; branch != nullptr; branch = branch->nextBranch) {
        Branch ids;
        const REDAStringSQLTerm *last = branch;
        for (const REDAStringSQLTerm *term = branch; term != nullptr; term = term->nextTerm) {
            last = term;
            const int id = atoi(term->name + 1);
            EXPECT_EQ('t', term->name[0]);
            if (id < 0 || (size_t)id >= e.terms.size()) {
                ADD_FAILURE() << "no such term " << term->name;
                continue;
            }
            const Term &written = e.terms[(size_t)id];
            EXPECT_EQ(written.op, term->op) << term->name;
            EXPECT_EQ(written.value, term->value) << term->name;
            if (written.op == REDA_STRING_SQL_BETWEEN) {
                EXPECT_TRUE(term->secondValue != nullptr && written.secondValue == term->secondValue) << term->name;
            } else {
                EXPECT_EQ(nullptr, term->secondValue) << term->name;
            }
            *ownedTexts += term->sharesText ? 0 : 1;
            ids.insert(id);
        }
        EXPECT_EQ(last, branch->branchTail);
        branches.push_back(ids);
    }
    return branches;
}

} // namespace sqlparsemodel

TEST(StringSQLParseModel, BranchesAreTheDisjunctiveNormalForm)
{
    using namespace sqlparsemodel;
    const REDAStringParameterList parameters = {PARAMETERS, PARAMETER_COUNT};
    Generator generator(20261231u);
    for (int round = 0; round < 1500; ++round) {
        const Expression e = generator.expression();
        const std::string text = generator.render(e);
        REDAStringSQLTerm *parsed = nullptr;
        ASSERT_TRUE(REDAString_parseSQLExpression(&parsed, text.c_str(), ' ', &parameters)) << text;
        int ownedTexts = 0;
        const std::vector<Branch> branches = branchesOf(parsed, e, &ownedTexts);
        REDAString_freeSQLExpression(parsed);
        /* Each written term is held once with its own texts, all others share them. */
        EXPECT_EQ((int)e.terms.size(), ownedTexts) << text;
        EXPECT_EQ(show(minimal(expand(e))), show(minimal(branches))) << text;
        if (HasFailure()) {
            break;
        }
    }
}

TEST(StringSQLParseModel, DamagedExpressionsFailCleanly)
{
    using namespace sqlparsemodel;
    static const char *const INSERTS[] = {"(",  ")",        " ",  "AND ", "OR ", "%",
                                          "%9", "BETWEEN ", "= ", "NOT ", ")) ", "(( "};
    const REDAStringParameterList parameters = {PARAMETERS, PARAMETER_COUNT};
    Generator generator(77u);
    LogCapture log;
    int parsedCount = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = generator.render(generator.expression());
        for (int damage = 1 + generator.below(3); damage > 0; --damage) {
            const size_t at = (size_t)generator.below((int)text.size() + 1);
            switch (generator.below(3)) {
            case 0:
                text.erase(at, (size_t)generator.below(4));
                break;
            case 1:
                text.insert(at, INSERTS[generator.below((int)(sizeof(INSERTS) / sizeof(INSERTS[0])))]);
                break;
            default:
                text = text.substr(0, at);
                break;
            }
        }
        /* A text that ends exactly where its terms end must not be read past. */
        std::vector<char> exact(text.begin(), text.end());
        exact.push_back('\0');
        REDAStringSQLTerm *parsed = reinterpret_cast<REDAStringSQLTerm *>(0x1);
        const bool ok = REDAString_parseSQLExpression(&parsed, exact.data(), ' ',
                                                      generator.below(2) == 0 ? &parameters : nullptr) != 0;
        if (!ok) {
            EXPECT_EQ(nullptr, parsed) << text;
            continue;
        }
        ++parsedCount;
        ASSERT_NE(nullptr, parsed) << text;
        for (const REDAStringSQLTerm *branch = parsed; branch != nullptr; branch = branch->nextBranch) {
            const REDAStringSQLTerm *last = branch;
            for (const REDAStringSQLTerm *term = branch; term != nullptr; term = term->nextTerm) {
                EXPECT_TRUE(term->op >= REDA_STRING_SQL_EQUAL && term->op <= REDA_STRING_SQL_MATCH) << text;
                EXPECT_EQ(term->op == REDA_STRING_SQL_BETWEEN, term->secondValue != nullptr) << text;
                EXPECT_NE(nullptr, term->name);
                EXPECT_NE(nullptr, term->value);
                last = term;
            }
            EXPECT_EQ(last, branch->branchTail) << text;
        }
        REDAString_freeSQLExpression(parsed);
    }
    /* Some damage leaves a valid expression: both outcomes are exercised. */
    EXPECT_GT(parsedCount, 100);
    EXPECT_LT(parsedCount, 2900);
}
