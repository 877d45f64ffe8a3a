#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/typecode/TypeCodeExpression.h"
#include "osapi/Heap.h"
#include "support/ModuleLogCapture.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

const int32_t LL = DDS_TK_LONGLONG;
const int32_t ULL = DDS_TK_ULONGLONG;
const int32_t DBL = DDS_TK_DOUBLE;

/* Identifiers the test callback knows: N = 10, NEG = -3, HALF = 2.5 (double), LATER not yet defined. */
int lookup(DDS_ExpressionEvaluator *, DDS_ExpressionValue *value, const char *identifier, void *userData)
{
    std::string *seen = static_cast<std::string *>(userData);
    if (seen != nullptr) {
        *seen += identifier;
        *seen += ";";
    }
    if (strcmp(identifier, "N") == 0 || strcmp(identifier, "M::N") == 0 || strcmp(identifier, "::M::N") == 0) {
        value->kind = DDS_TK_LONGLONG;
        value->value.longLongValue = 10;
        return 0;
    }
    if (strcmp(identifier, "NEG") == 0) {
        value->kind = DDS_TK_LONGLONG;
        value->value.longLongValue = -3;
        return 0;
    }
    if (strcmp(identifier, "HALF") == 0) {
        value->kind = DDS_TK_DOUBLE;
        value->value.doubleValue = 2.5;
        return 0;
    }
    if (strcmp(identifier, "BAD") == 0) {
        value->kind = DDS_TK_STRING; /* no text form: the value cannot be printed into the token */
        return 0;
    }
    return 3;
}

struct Case {
    const char *text;
    int32_t kind;
    int result;
    uint64_t bits;       /* integer result, as raw 64 bits */
    double real;         /* double result */
    const char *message; /* a line the log must hold, or null */
};

const Case cases[] = {
    {"1 + 2 * 3", LL, 0, 7, 0, nullptr},
    {"(1 + 2) * 3", LL, 0, 9, 0, nullptr},
    {"1 << 4 | 3", LL, 0, 19, 0, nullptr},
    {"7 & 3 ^ 1", LL, 0, 2, 0, nullptr},
    {"1 | 2 ^ 3", LL, 0, 1, 0, nullptr},
    {"6 - 2 - 1", LL, 0, 3, 0, nullptr},
    {"100 / 10 / 5", LL, 0, 2, 0, nullptr},
    {"1 + 1 << 2", LL, 0, 8, 0, nullptr},
    {"-7 / 2", LL, 0, (uint64_t)-3, 0, nullptr},
    {"-7 % 3", LL, 0, (uint64_t)-1, 0, nullptr},
    {"-8 >> 1", LL, 0, (uint64_t)-4, 0, nullptr},
    {"-8 >> 64", LL, 0, (uint64_t)-1, 0, nullptr},
    {"8 >> 70", LL, 0, 0, 0, nullptr},
    {"~0 >> 60", ULL, 0, 0xF, 0, nullptr},
    {"1 << 70", LL, 0, 0, 0, nullptr},
    {"1 << 256", LL, 0, 1, 0, nullptr}, /* only the low 8 bits of the count */
    {"0x1F", LL, 0, 31, 0, nullptr},
    {"0XfF", LL, 0, 255, 0, nullptr},
    {"0x1FFFFFFFF", ULL, 0, 0xFFFFFFFFu, 0, nullptr},
    {"0xFFFFFFFF + 1", ULL, 0, 0x100000000ull, 0, nullptr},
    {"'A'", LL, 0, 65, 0, nullptr},
    {"'\\n'", LL, 0, 10, 0, nullptr},
    {"'\\0'", LL, 0, 0, 0, nullptr},
    {"'\\''", LL, 0, 39, 0, nullptr},
    {"'\\t' + '\\b' * 100", LL, 0, 809, 0, nullptr},
    {"'\\v' * 10000 + '\\f' * 100 + '\\r'", LL, 0, 111213, 0, nullptr},
    {"'\\\\' * 10000 + '\\\"' * 100 + '\\a'", LL, 0, 923407, 0, nullptr},
    {"'\\xff'", LL, 2, 0, 0, "expression parse error at column 2: invalid scape character\n"},
    {"'\xE9'", LL, 0, (uint64_t)-23, 0, nullptr}, /* a byte above 127 is a negative code */
    {"TRUE", LL, 0, 1, 0, nullptr},
    {"False", ULL, 0, 0, 0, nullptr},
    {"true", DBL, 0, 0, 1.0, nullptr},
    {"~0", ULL, 0, 0xFFFFFFFFFFFFFFFFull, 0, nullptr},
    {"~0", LL, 0, (uint64_t)-1, 0, nullptr},
    {"-~1", LL, 2, 0, 0, "expected '(' or number"},
    {"--1", LL, 2, 0, 0, "expected '(' or number"},
    {"1.5", LL, 0, 1, 0, nullptr},
    {"1.5", DBL, 0, 0, 1.5, nullptr},
    {"7 / 2", DBL, 0, 0, 3.5, nullptr},
    {"1 2", LL, 0, 1, 0, nullptr},
    {"  42  ", LL, 0, 42, 0, nullptr},
    {"9223372036854775807 + 1", LL, 0, 0x8000000000000000ull, 0, nullptr},
    {"(-9223372036854775807 - 1) / -1", LL, 0, 0x8000000000000000ull, 0, nullptr},
    {"(-9223372036854775807 - 1) % -1", LL, 0, 0, 0, nullptr},
    {"1/0", LL, 2, 0, 0, "expression parse error at column 3: division by zero\n"},
    {"5 % (3 - 3)", ULL, 2, 0, 0, "modulo by zero"},
    {"1 / 0", DBL, 0, 0, __builtin_inf(), nullptr},
    {"3 % 2", DBL, 2, 0, 0, "invalid modulo operator on a float or double\n"},
    {"~1", DBL, 2, 0, 0, "invalid bitflip operator on a float or double\n"},
    {"1 << 2", DBL, 2, 0, 0, "invalid left-shift operator"},
    {"1 >> 2", DBL, 2, 0, 0, "invalid right-shift operator"},
    {"1 & 2", DBL, 2, 0, 0, "& operator on a float or double"},
    {"1 ^ 2", DBL, 2, 0, 0, "invalid ^ operator"},
    {"1 | 2", DBL, 2, 0, 0, "| operator on a float or double"},
    {"1.2.3", LL, 2, 0, 0, "unexpected '.'"},
    {"0x1.5", LL, 2, 0, 0, "unexpected '.'"},
    {"12ab", LL, 2, 0, 0, "unexpected hexadecimal digit"},
    {"1e5", LL, 2, 0, 0, "unexpected hexadecimal digit"},
    {"0x1x", LL, 2, 0, 0, "unexpected 'x'"},
    {"1.x", LL, 2, 0, 0, "unexpected 'x'"},
    {"''", LL, 2, 0, 0, "empty character"},
    {"'\\q'", LL, 2, 0, 0, "invalid scape character"},
    {"'ab'", LL, 2, 0, 0, "expected '''"},
    {"'", LL, 2, 0, 0, "expected '''"},
    {"'\\", LL, 2, 0, 0, "invalid scape character"},
    {"1 < 2", LL, 2, 0, 0, "expression parse error at column 3: expected '<'\n"},
    {"1 > 2", LL, 2, 0, 0, "expected '>'"},
    {"()", LL, 2, 0, 0, "empty parenthesis expression"},
    {"(1", LL, 2, 0, 0, "expected ')'"},
    {"(1 + 2", LL, 2, 0, 0, "expected ')'"},
    {"", LL, 2, 0, 0, "expression parse error at column 0: empty expression\n"},
    {" \t ", LL, 2, 0, 0, "empty expression"},
    {"1 +", LL, 2, 0, 0, "expected '(' or number"},
    {")", LL, 2, 0, 0, "expected '(' or number"},
    {"1 2 )", LL, 0, 1, 0, nullptr}, /* only the token after a complete expression is read */
    {"1 # 2", LL, 2, 0, 0, "expression parse error at column 2: unexpected character\n"},
    {"# 2", LL, 2, 0, 0, "unexpected character"},
    {"A:B", LL, 2, 0, 0, "expected '::'"},
    {"A:::B", LL, 2, 0, 0, "unexpected ':'"},
    {"N * 2", LL, 0, 20, 0, nullptr},
    {"M::N + ::M::N", LL, 0, 20, 0, nullptr},
    {"NEG", ULL, 0, (uint64_t)-3, 0, nullptr},
    {"2 * NEG", LL, 0, (uint64_t)-6, 0, nullptr},
    {"-NEG", LL, 0, 3, 0, nullptr},
    {"HALF * 2", DBL, 0, 0, 5.0, nullptr},
    {"HALF * 2", LL, 0, 4, 0, nullptr}, /* the double constant reads as 2 in a long long evaluation */
    {"1 + LATER", LL, 3, 0, 0, "error getting expression value"},
    {"BAD", LL, 4, 0, 0, "!get string from const value\n"},
};

TEST(ExpressionEvaluate, TableOfExpressions)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Capture log;
        DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(lookup, nullptr, 1);
        ASSERT_NE(nullptr, evaluator);
        DDS_ExpressionValue value;
        value.kind = c.kind;
        value.value.unsignedLongLongValue = 0xDEADBEEFu;
        EXPECT_EQ(c.result, DDS_ExpressionEvaluator_evaluate(evaluator, &value, c.text)) << log.output();
        EXPECT_EQ(c.kind, value.kind);
        if (c.result == 0) {
            if (c.kind == DBL) {
                EXPECT_EQ(c.real, value.value.doubleValue);
            } else {
                EXPECT_EQ(c.bits, value.value.unsignedLongLongValue);
            }
            EXPECT_EQ("", log.output());
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.output();
        }
        QELOsapiHeap_freeStructure(evaluator);
    }
}

TEST(ExpressionEvaluate, ScopedIdentifiersReachTheCallbackWhole)
{
    std::string seen;
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(lookup, &seen, 1);
    ASSERT_NE(nullptr, evaluator);
    DDS_ExpressionValue value = {};
    value.kind = LL;
    EXPECT_EQ(0, DDS_ExpressionEvaluator_evaluate(evaluator, &value, "::M::N+N"));
    EXPECT_EQ("::M::N;N;", seen);
    QELOsapiHeap_freeStructure(evaluator);
}

TEST(ExpressionEvaluate, UnreportedLookupFailureIsSilentAndKeepsTheCode)
{
    Capture log;
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(lookup, nullptr, 0);
    ASSERT_NE(nullptr, evaluator);
    DDS_ExpressionValue value = {};
    value.kind = LL;
    EXPECT_EQ(3, DDS_ExpressionEvaluator_evaluate(evaluator, &value, "LATER * 2"));
    EXPECT_EQ("", log.output());
    EXPECT_STREQ("0", evaluator->token);
    QELOsapiHeap_freeStructure(evaluator);
}

TEST(ExpressionEvaluate, IdentifierWithoutCallback)
{
    Capture log;
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(nullptr, nullptr, 1);
    ASSERT_NE(nullptr, evaluator);
    DDS_ExpressionValue value = {};
    value.kind = LL;
    EXPECT_EQ(4, DDS_ExpressionEvaluator_evaluate(evaluator, &value, "N"));
    EXPECT_TRUE(log.contains("getVariableValue has not been set\n"));
    /* Booleans never need the callback. */
    EXPECT_EQ(0, DDS_ExpressionEvaluator_evaluate(evaluator, &value, "true + 1"));
    EXPECT_EQ(2, value.value.longLongValue);
    QELOsapiHeap_freeStructure(evaluator);
}

TEST(ExpressionEvaluate, TokensAreAtMost254Characters)
{
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(lookup, nullptr, 1);
    ASSERT_NE(nullptr, evaluator);
    DDS_ExpressionValue value = {};
    value.kind = ULL;
    std::string zeros254 = std::string(253, '0') + "7";
    EXPECT_EQ(0, DDS_ExpressionEvaluator_evaluate(evaluator, &value, zeros254.c_str()));
    EXPECT_EQ(7u, value.value.unsignedLongLongValue);

    Capture log;
    std::string zeros255 = std::string(254, '0') + "7";
    EXPECT_EQ(4, DDS_ExpressionEvaluator_evaluate(evaluator, &value, zeros255.c_str()));
    EXPECT_TRUE(
        log.contains("expression parse error at column 254: token '" + std::string(254, '0') + "' is too long\n"))
        << log.output();

    log.clear();
    std::string name255(255, 'a');
    EXPECT_EQ(4, DDS_ExpressionEvaluator_evaluate(evaluator, &value, name255.c_str()));
    EXPECT_TRUE(log.contains("is too long\n"));
    /* A scope separator that would cross the limit counts whole. */
    std::string scoped = std::string(253, 'a') + "::b";
    EXPECT_EQ(4, DDS_ExpressionEvaluator_evaluate(evaluator, &value, scoped.c_str()));
    QELOsapiHeap_freeStructure(evaluator);
}

TEST(ExpressionEvaluate, NestingIsBoundedInsteadOfExhaustingTheStack)
{
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(nullptr, nullptr, 1);
    ASSERT_NE(nullptr, evaluator);
    DDS_ExpressionValue value = {};
    value.kind = DDS_TK_LONGLONG;
    std::string deepest =
        std::string(DDS_EXPRESSION_MAX_DEPTH, '(') + "-3" + std::string(DDS_EXPRESSION_MAX_DEPTH, ')');
    EXPECT_EQ(0, DDS_ExpressionEvaluator_evaluate(evaluator, &value, deepest.c_str()));
    EXPECT_EQ(-3, value.value.longLongValue);

    Capture log;
    std::string hostile = std::string(1000000, '(') + "1";
    EXPECT_EQ(2, DDS_ExpressionEvaluator_evaluate(evaluator, &value, hostile.c_str()));
    EXPECT_TRUE(log.contains("too many nested parentheses")) << log.output();

    log.clear();
    EXPECT_EQ(4, DDS_ExpressionEvaluator_evaluate(evaluator, nullptr, "1"));
    EXPECT_EQ(4, DDS_ExpressionEvaluator_evaluate(nullptr, &value, "1"));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self\n"));
    QELOsapiHeap_freeStructure(evaluator);
}

TEST(ExpressionEvaluate, HexTokensAreRewrittenInDecimal)
{
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(nullptr, nullptr, 1);
    ASSERT_NE(nullptr, evaluator);
    evaluator->start = evaluator->cursor = "0x10 +";
    EXPECT_EQ(0, DDS_ExpressionEvaluator_get_next_token(evaluator));
    EXPECT_STREQ("16", evaluator->token);
    EXPECT_EQ(DDS_EXPRESSION_TOKEN_KIND_VALUE, evaluator->tokenKind);
    EXPECT_EQ(0, DDS_ExpressionEvaluator_get_next_token(evaluator));
    EXPECT_STREQ("+", evaluator->token);
    EXPECT_EQ(DDS_EXPRESSION_TOKEN_KIND_OPERATOR, evaluator->tokenKind);
    EXPECT_EQ(0, DDS_ExpressionEvaluator_get_next_token(evaluator));
    EXPECT_STREQ("", evaluator->token);
    QELOsapiHeap_freeStructure(evaluator);
}

TEST(ExpressionEvaluate, OperatorCharacters)
{
    for (char c : std::string("%&()*+-/<>^|~")) {
        EXPECT_TRUE(DDS_ExpressionEvaluator_is_operator_char(c)) << c;
    }
    for (char c : std::string("=!.:'0a \0", 9)) {
        EXPECT_FALSE(DDS_ExpressionEvaluator_is_operator_char(c)) << (int)c;
    }
}

} // namespace
