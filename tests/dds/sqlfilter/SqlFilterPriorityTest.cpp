#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../support/ModuleLogCapture.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/sqlfilter/SqlFilterPriorityI.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

bool passes(void *program, int32_t priority)
{
    DDS_FilterSampleInfo info = {};
    info.priority = priority;
    return DDS_PriFilter_evaluate(nullptr, program, nullptr, &info) != 0;
}

TEST(SqlFilterPriority, ExpressionsSelectByPriority)
{
    struct Case {
        const char *expression;
        std::vector<int32_t> passing;
        std::vector<int32_t> rejected;
    };
    const Case cases[] = {
        {"@priority > 5", {6, 100}, {5, -1}},
        {"@PRIORITY >= 0x10", {16}, {15}},
        {"@priority = 010", {8}, {10}},
        {"@priority = 1 OR ( @priority > 7 AND @priority < 9 )", {1, 8}, {5, 9}},
        {"@priority = 1 OR (@priority > 7 AND @priority < 9)", {1, 8}, {5, 9}},
        {"@priority > 5 OR @priority < 2 AND @priority = 9", {6}, {1}},
        {"( @priority < 3 OR @priority > 7 ) AND @priority <> 9", {2, 8}, {9, 5}},
        {"@priority > 5 ", {6}, {5}},
        {"@priority <= 99999999999", {2147483647}, {}},
        {"@priority > -99999999999", {-2147483647 - 1 + 1}, {}},
    };
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(DDS_PriFilter_compile(nullptr, &program, c.expression, nullptr, nullptr, nullptr, nullptr),
                  DDS_RETCODE_OK)
            << c.expression;
        for (int32_t p : c.passing) {
            EXPECT_TRUE(passes(program, p)) << c.expression << " " << p;
        }
        for (int32_t p : c.rejected) {
            EXPECT_FALSE(passes(program, p)) << c.expression << " " << p;
        }
        DDS_PriFilter_finalize(nullptr, program);
    }
}

/* Every priority from -10 to 10 against the expected predicate: groups side by side at one depth are each
 * their own group, and a true OR ends its level. */
TEST(SqlFilterPriority, GroupsAreEvaluatedAsWritten)
{
    struct Case {
        const char *expression;
        std::function<bool(int32_t)> expected;
    };
    const Case cases[] = {
        {"(@priority = 1 OR @priority = 2) AND (@priority = 3 OR @priority = 4)", [](int32_t) { return false; }},
        {"( @priority < 3 OR @priority > 7 ) AND ( @priority > 1 OR @priority < -5 )",
         [](int32_t p) { return (p < 3 || p > 7) && (p > 1 || p < -5); }},
        {"( @priority > -3 AND @priority < 0 ) OR ( @priority > 4 AND @priority < 7 )",
         [](int32_t p) { return (p > -3 && p < 0) || (p > 4 && p < 7); }},
        {"( ( @priority < 0 OR @priority > 8 ) AND @priority <> -4 ) OR @priority = 5",
         [](int32_t p) { return ((p < 0 || p > 8) && p != -4) || p == 5; }},
        {"( ( @priority < 0 OR @priority > 8 ) AND @priority <> -4 OR @priority = 5 )",
         [](int32_t p) { return ((p < 0 || p > 8) && p != -4) || p == 5; }},
        {"( @priority >= 0 AND ( @priority < 2 OR @priority > 6 ) ) AND ( @priority <> 9 )",
         [](int32_t p) { return p >= 0 && (p < 2 || p > 6) && p != 9; }},
        {"( @priority < 3 OR @priority > 7 ) AND @priority <> 9", [](int32_t p) { return (p < 3 || p > 7) && p != 9; }},
        {"@priority > 5", [](int32_t p) { return p > 5; }},
        {"@PRIORITY >= 0x10", [](int32_t p) { return p >= 16; }},
        {"@priority = 1 OR ( @priority > 7 AND @priority < 9 )", [](int32_t p) { return p == 1 || p == 8; }},
        /* Left to right, and the rest of a level is skipped once an OR holds. */
        {"@priority > 5 OR @priority < 2 AND @priority = 9", [](int32_t p) { return p > 5; }},
        {"@priority > 5 ", [](int32_t p) { return p > 5; }},
    };
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(DDS_PriFilter_compile(nullptr, &program, c.expression, nullptr, nullptr, nullptr, nullptr),
                  DDS_RETCODE_OK)
            << c.expression;
        for (int32_t p = -10; p <= 10; ++p) {
            EXPECT_EQ(passes(program, p), c.expected(p)) << c.expression << " at priority " << p;
        }
        DDS_PriFilter_finalize(nullptr, program);
    }
}

TEST(SqlFilterPriority, CompileFailuresAreNamed)
{
    struct Case {
        const char *expression;
        const char *name;
    };
    const Case cases[] = {
        {"", "EMPTY_EXPRESSION"},
        {nullptr, "EMPTY_EXPRESSION"},
        {"@priority > 5 )", "UNMATCHED_NESTING"},
        {"( @priority > 5", "UNMATCHED_NESTING"},
        {"@priority >> 5", "SYNTAX_ERROR"},
        {"@priority > five", "SYNTAX_ERROR"},
        {"priority > 5", "SYNTAX_ERROR"},
        {"@priority > 5 AND", "UNMATCHED_NESTING"},
        {"@priority > 5 XOR @priority < 2", "SYNTAX_ERROR"},
    };
    for (const Case &c : cases) {
        Capture capture;
        void *program = reinterpret_cast<void *>(0x1);
        EXPECT_EQ(DDS_PriFilter_compile(nullptr, &program, c.expression, nullptr, nullptr, nullptr, nullptr),
                  DDS_RETCODE_ERROR);
        EXPECT_EQ(program, nullptr);
        EXPECT_TRUE(capture.contains(std::string("!PRIORITY FILTER compiler failed with error-code ") + c.name + "\n"))
            << (c.expression != nullptr ? c.expression : "(null)") << capture.output();
    }
}

/* Groups as deep as an expression's text allows: evaluation goes one call per level, so past the limit the
 * compile refuses them rather than overflowing the stack of whoever evaluates. */
TEST(SqlFilterPriority, NestingIsBoundedAtCompile)
{
    auto nested = [](int depth, bool spaced) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += spaced ? "( " : "(";
        }
        text += "@priority > 1";
        for (int i = 0; i < depth; ++i) {
            text += " )";
        }
        return text;
    };
    struct Case {
        int depth;
        bool spaced;
        bool compiles;
    };
    const Case cases[] = {{10000, false, true},
                          {10000, true, true},
                          {10001, false, false},
                          {300000, false, false},
                          {300000, true, false}};
    for (const Case &c : cases) {
        std::string expression = nested(c.depth, c.spaced);
        Capture capture;
        void *program = nullptr;
        DDS_ReturnCode_t code =
            DDS_PriFilter_compile(nullptr, &program, expression.c_str(), nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(code == DDS_RETCODE_OK, c.compiles) << c.depth << (c.spaced ? " spaced" : "");
        if (c.compiles) {
            EXPECT_TRUE(passes(program, 2)) << c.depth;
            EXPECT_FALSE(passes(program, 1)) << c.depth;
        } else {
            EXPECT_EQ(program, nullptr);
            EXPECT_TRUE(capture.contains("!PRIORITY FILTER compiler failed with error-code ALLOCATON_ERROR\n"))
                << c.depth;
        }
        DDS_PriFilter_finalize(nullptr, program);
    }
}

TEST(SqlFilterPriority, OldProgramIsReleasedAndNullsNeverPass)
{
    void *old = nullptr;
    ASSERT_EQ(DDS_PriFilter_compile(nullptr, &old, "@priority = 1", nullptr, nullptr, nullptr, nullptr),
              DDS_RETCODE_OK);
    void *program = nullptr;
    ASSERT_EQ(DDS_PriFilter_compile(nullptr, &program, "@priority = 2", nullptr, nullptr, nullptr, old),
              DDS_RETCODE_OK);
    EXPECT_TRUE(passes(program, 2));
    EXPECT_FALSE(DDS_PriFilter_evaluate(nullptr, program, nullptr, nullptr));
    EXPECT_FALSE(DDS_PriFilter_evaluate(nullptr, nullptr, nullptr, nullptr));
    DDS_PriFilter_finalize(nullptr, program);
    DDS_PriFilter_finalize(nullptr, nullptr);
}

} // namespace
