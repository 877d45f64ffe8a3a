#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dds/sqlfilter/CdrBytes.h"
#include "dds/sqlfilter/SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterPriorityI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "dds/sqlfilter/SqlFilterWriter.h"
#include "support/FailingHeap.h"

/*
 * The filter's compile, writer-side compile and evaluation with one chosen
 * heap allocation failing (or all of them from one on): each either succeeds
 * whole or reports failure and leaves nothing behind, and the filter works
 * again once memory is back.
 */
namespace {

int SqlFilterAllocationFailure_drop(const char *)
{
    return 0;
}

/* Every filter line enabled, so that the failure logs run too, and printed nowhere. */
class SqlFilterAllocationFailureQuiet {
public:
    SqlFilterAllocationFailureQuiet()
    {
        saved_ = DDSLog_g_masks;
        DDSLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(SqlFilterAllocationFailure_drop);
    }
    ~SqlFilterAllocationFailureQuiet()
    {
        QELLog_setPrintFunction(nullptr);
        DDSLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }

private:
    QELLogModuleMasks saved_;
};

/* A stride for long sweeps, 1 when QEL_ALLOCFAIL_FULL is set (the full sweep, run by hand). */
uint64_t SqlFilterAllocationFailure_step(uint64_t stride)
{
    return getenv("QEL_ALLOCFAIL_FULL") != nullptr ? 1 : stride;
}

class SqlFilterAllocationFailure : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        DDS_TypeCode *longType = &DDS_g_tc_long;
        DDS_TypeCode *inner = types_.structure("Inner", {{"v", longType}, {"t", types_.string(16)}});
        DDS_TypeCode *choice = types_.unionType(
            "Choice", longType, {{"x", longType, false, false, 1}, {"y", &DDS_g_tc_double, false, false, 2}});
        rich_ = types_.structure("Rich", {{"a", longType},
                                          {"name", types_.string(32)},
                                          {"seq", types_.sequence(longType, 4)},
                                          {"inner", inner},
                                          {"u", choice},
                                          {"color", color_},
                                          {"inners", types_.sequence(inner, 3)},
                                          {"d", &DDS_g_tc_double}});
        ASSERT_NE(rich_, nullptr);
        /* a 5, name "abc", seq [1, 2], inner {7, "in"}, u.x 11, color GREEN, inners [{3, "z"}], d 2.5 */
        bytes_.int32(5).text("abc").int32(2).int32(1).int32(2).int32(7).text("in").int32(1).int32(11).int32(1);
        bytes_.int32(1).int32(3).text("z").float64(2.5);
    }

    struct Expression {
        const char *text;
        std::vector<const char *> parameters;
        bool passes;
    };

    /* The table every compile sweep runs: each grammar form, over each member shape. */
    static const std::vector<Expression> &expressions()
    {
        static const std::vector<Expression> table = {
            {"a = 5", {}, true},
            {"a > %0 AND name = %1", {"4", "'abc'"}, true},
            {"NOT (a < 3) OR d = 1.0", {}, true},
            {"a BETWEEN 1 AND 9 AND d NOT BETWEEN %0 AND %1", {"1.0", "3.0"}, false},
            {"name LIKE 'a*' AND name MATCH 'x,abc'", {}, true},
            {"seq[1] = 2 AND seq[0] < seq[1]", {}, true},
            {"inner.v = 7 AND inner.t = 'in'", {}, true},
            {"u.x = 11 OR u.y = 2.0", {}, true},
            {"color = 'GREEN' AND color <> %0", {"'RED'"}, true},
            {"inners[0].v = 3 AND inners[0].t LIKE %0", {"'z*'"}, true},
            {"(a = 1 OR a = 2 OR a = 3) AND (d > 2.0 OR name = 'q')", {}, false},
        };
        return table;
    }

    /* One compile of the expression, armed at k (failFrom: and every later one); whether k was reached. */
    bool compileArmed(const Expression &e, uint64_t k, bool andAllLater)
    {
        void *program = nullptr;
        DDS_ReturnCode_t result;
        bool fired;
        {
            SqlFilterAllocationFailureQuiet quiet;
            FailingHeapScope scope(k, andAllLater);
            result = compile(e.text, e.parameters, rich_, &program);
            fired = scope.end();
        }
        if (result == DDS_RETCODE_OK) {
            EXPECT_NE(program, nullptr) << e.text << " k " << k;
            if (program != nullptr) {
                QELCdrStream stream = bytes_.stream();
                EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, e.passes)
                    << e.text << " k " << k;
            }
        } else {
            EXPECT_EQ(program, nullptr) << e.text << " k " << k;
        }
        EXPECT_TRUE(fired || result == DDS_RETCODE_OK) << e.text << " k " << k;
        releasePrograms();
        return fired;
    }

    void releasePrograms()
    {
        for (void *program : programs_) {
            DDS_SqlFilter_finalize(&qos_, program);
        }
        programs_.clear();
    }

    /* Sweeps every expression's compile in the current deserialization mode; the allocations of the longest. */
    uint64_t sweepAll(uint64_t step)
    {
        uint64_t longest = 0;
        for (const Expression &e : expressions()) {
            for (bool andAllLater : {false, true}) {
                const uint64_t reached =
                    FailingHeap_sweep([&](uint64_t k) { return compileArmed(e, k, andAllLater); }, step);
                EXPECT_GT(reached, 0u) << e.text;
                longest = std::max(longest, reached);
            }
            /* Memory back: the same compile succeeds and filters as before. */
            EXPECT_FALSE(compileArmed(e, 1u << 30, false)) << e.text;
        }
        return longest;
    }

    DDS_TypeCode *rich_ = nullptr;
    CdrBytes bytes_;
};

TEST_F(SqlFilterAllocationFailure, CompileOfEveryFormFailsWholeThroughTheInterpreter)
{
    const bool saved = DDS_SqlTypeSupport_g_pluginDeserialization;
    DDS_SqlTypeSupport_g_pluginDeserialization = false;
    const uint64_t longest = sweepAll(SqlFilterAllocationFailure_step(3));
    DDS_SqlTypeSupport_g_pluginDeserialization = saved;
    EXPECT_GT(longest, 10u);
}

TEST_F(SqlFilterAllocationFailure, CompileOfEveryFormFailsWholeThroughThePlugins)
{
    const bool saved = DDS_SqlTypeSupport_g_pluginDeserialization;
    DDS_SqlTypeSupport_g_pluginDeserialization = true;
    const uint64_t longest = sweepAll(SqlFilterAllocationFailure_step(3));
    DDS_SqlTypeSupport_g_pluginDeserialization = saved;
    EXPECT_GT(longest, 10u);
}

/* A compile that fails part-way through a parameter or the program leaves the qos usable for the next one. */
TEST_F(SqlFilterAllocationFailure, ACompileAfterAFailedOneOfTheOtherKindSucceeds)
{
    const Expression &first = expressions()[1];
    const Expression &second = expressions()[9];
    FailingHeap_sweep([&](uint64_t k) {
        const bool fired = compileArmed(first, k, true);
        EXPECT_FALSE(compileArmed(second, 1u << 30, false));
        return fired;
    });
}

/* Wide text matched by pattern is converted for the matcher: that conversion failing fails the sample, no more. */
TEST_F(SqlFilterAllocationFailure, EvaluatingAWidePatternWithoutMemoryFailsTheSampleOnly)
{
    struct WideSample {
        const char16_t *wide;
    };
    DDS_TypeCode *wideTopic = types_.structure("WideTopic", {{"wide", types_.string(64, true)}});
    ASSERT_NE(wideTopic, nullptr);
    ASSERT_EQ(compile("wide LIKE 'ab*'", {}, wideTopic), DDS_RETCODE_OK);
    WideSample sample = {u"abc"};
    const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
        bool passed;
        bool fired;
        {
            SqlFilterAllocationFailureQuiet quiet;
            FailingHeapScope scope(k);
            passed = passes(&sample);
            fired = scope.end();
        }
        EXPECT_EQ(passed, !fired) << "k " << k;
        EXPECT_TRUE(passes(&sample)) << "k " << k;
        return fired;
    });
    EXPECT_EQ(reached, 1u);
    /* A narrow text is matched where it stands. */
    ASSERT_EQ(compile("name LIKE 'ab*'"), DDS_RETCODE_OK);
    sample_.name = "abc";
    FailingHeap_failFrom(1);
    EXPECT_TRUE(passes());
    EXPECT_FALSE(FailingHeap_disarm());
}

/*
 * A serialized sample larger than the program's deserialization buffer grows it at evaluation: short of memory the
 * sample fails the filter, the buffer stays whole, and the next evaluation grows it and filters as it should.
 */
TEST_F(SqlFilterAllocationFailure, EvaluatingALargeSampleShortOfMemoryFailsTheSampleOnly)
{
    DDS_TypeCode *small = types_.structure("Small", {{"a", &DDS_g_tc_long}, {"text", types_.string(400)}});
    ASSERT_NE(small, nullptr);
    const std::string longText(300, 'x');
    CdrBytes bytes;
    bytes.int32(5).text(longText);
    for (bool interpreter : {true, false}) {
        for (bool trim : {false, true}) {
            for (bool andAllLater : {false, true}) {
                const bool saved = DDS_SqlTypeSupport_g_pluginDeserialization;
                const bool savedWhole = DDS_SqlTypeSupport_g_wholeSampleReading;
                DDS_SqlTypeSupport_g_pluginDeserialization = !interpreter;
                /* Read whole, not stepping over members: the text goes into the buffer. */
                DDS_SqlTypeSupport_g_wholeSampleReading = true;
                qos_.minimumBufferSize = 0;
                qos_.trimToSize = trim ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
                const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                    /* The buffer too small for the sample logs as it grows. */
                    SqlFilterAllocationFailureQuiet quiet;
                    void *program = nullptr;
                    EXPECT_EQ(compile("a = 5 AND text LIKE 'x*'", {}, small, &program), DDS_RETCODE_OK);
                    if (program == nullptr) {
                        return false;
                    }
                    bool passed;
                    bool fired;
                    {
                        FailingHeapScope scope(k, andAllLater);
                        QELCdrStream stream = bytes.stream();
                        passed = DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
                        fired = scope.end();
                    }
                    EXPECT_TRUE(passed || fired) << "k " << k;
                    for (int again = 0; again < 2; ++again) {
                        QELCdrStream stream = bytes.stream();
                        EXPECT_TRUE(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_))
                            << "k " << k << " interpreter " << interpreter << " trim " << trim;
                    }
                    releasePrograms();
                    return fired;
                });
                DDS_SqlTypeSupport_g_pluginDeserialization = saved;
                DDS_SqlTypeSupport_g_wholeSampleReading = savedWhole;
                EXPECT_GT(reached, 0u) << "interpreter " << interpreter << " trim " << trim;
            }
        }
    }
}

/* The priority filter's compile short of memory gives no program, and the next one filters as it should. */
TEST_F(SqlFilterAllocationFailure, APriorityFilterCompileFailsWhole)
{
    const char *expression = "@priority = 1 OR (@priority > 7 AND @priority < 9)";
    auto passes = [](void *program, int32_t priority) {
        DDS_FilterSampleInfo info;
        memset(&info, 0, sizeof(info));
        info.priority = priority;
        return DDS_PriFilter_evaluate(nullptr, program, nullptr, &info) != 0;
    };
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            void *program = reinterpret_cast<void *>(0x1);
            DDS_ReturnCode_t result;
            bool fired;
            {
                SqlFilterAllocationFailureQuiet quiet;
                FailingHeapScope scope(k, andAllLater);
                result = DDS_PriFilter_compile(nullptr, &program, expression, nullptr, nullptr, nullptr, nullptr);
                fired = scope.end();
            }
            EXPECT_EQ(result == DDS_RETCODE_OK, !fired) << "k " << k;
            EXPECT_EQ(program != nullptr, result == DDS_RETCODE_OK) << "k " << k;
            if (program == nullptr) {
                EXPECT_EQ(DDS_PriFilter_compile(nullptr, &program, expression, nullptr, nullptr, nullptr, nullptr),
                          DDS_RETCODE_OK);
            }
            EXPECT_TRUE(passes(program, 8)) << "k " << k;
            EXPECT_FALSE(passes(program, 5)) << "k " << k;
            DDS_PriFilter_finalize(nullptr, program);
            return fired;
        });
        EXPECT_EQ(reached, 3u);
    }
}

/* Readers filtered by GUID at the writer: attach, compile and evaluate, each short of memory at every step. */
class SqlFilterAllocationFailureWriter : public SqlFilterAllocationFailure {
protected:
    void TearDown() override
    {
        for (DDS_Cookie_t &cookie : cookies_) {
            if (cookie.value.contiguous_buffer != nullptr) {
                DDS_OctetSeq_unloan(&cookie.value);
            }
        }
        SqlFilterAllocationFailure::TearDown();
    }

    DDS_Cookie_t *cookie(int i)
    {
        memset(keys_[i], i, 12);
        if (cookies_[i].value.contiguous_buffer == nullptr) {
            DDS_OctetSeq_initialize(&cookies_[i].value);
            DDS_OctetSeq_loan_contiguous(&cookies_[i].value, keys_[i], 12, 12);
        }
        return &cookies_[i];
    }

    static std::string guidText(int value)
    {
        char text[128];
        snprintf(text, sizeof(text), "@related_reader_guid.value = &hex(%02X000000000000000000000000000000)", value);
        return text;
    }

    DDS_SqlFilterWriterCompileResult addReader(void *writer, int i, const std::string &expression)
    {
        DDS_SqlFilterWriterCompileResult result = {9, 9};
        EXPECT_EQ(DDS_SqlFilter_writerCompile(&qos_, writer, &result, expression.c_str(), nullptr, topic_, "Topic",
                                              cookie(i)),
                  DDS_RETCODE_OK);
        return result;
    }

    /* The readers (by cookie byte, ascending) a sample for this reader GUID reaches; {-1} when the writer cannot tell. */
    std::vector<int> passed(void *writer, int guidByte)
    {
        memset(info_.related_reader_guid, 0, 16);
        info_.related_reader_guid[0] = (unsigned char)guidByte;
        DDS_CookieSeq *sequence = DDS_SqlFilter_writerEvaluate(&qos_, writer, &sample_, &info_);
        if (sequence == nullptr) {
            return {-1};
        }
        std::vector<int> readers;
        for (DDS_Long i = 0; i < DDS_CookieSeq_get_length(sequence); ++i) {
            readers.push_back(sequence->discontiguous_buffer[i]->value.contiguous_buffer[0]);
        }
        DDS_SqlFilter_writerReturnLoan(&qos_, writer, sequence);
        std::sort(readers.begin(), readers.end());
        return readers;
    }

    unsigned char keys_[8][12];
    DDS_Cookie_t cookies_[8] = {};
};

TEST_F(SqlFilterAllocationFailureWriter, AttachFailsWhole)
{
    const DDS_SqlFilterWriterSettings settings = {2, 3, 1, -1};
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            void *writer = reinterpret_cast<void *>(0x1);
            DDS_ReturnCode_t result;
            bool fired;
            {
                SqlFilterAllocationFailureQuiet quiet;
                FailingHeapScope scope(k, andAllLater);
                result = DDS_SqlFilter_writerAttach(&qos_, &writer, &settings);
                fired = scope.end();
            }
            EXPECT_EQ(result == DDS_RETCODE_OK, writer != nullptr) << "k " << k;
            if (writer != nullptr) {
                EXPECT_EQ(addReader(writer, 1, guidText(0xA1)).filter_optimization, 1) << "k " << k;
                EXPECT_EQ(passed(writer, 0xA1), std::vector<int>{1}) << "k " << k;
            }
            DDS_SqlFilter_writerDetach(&qos_, writer);
            return fired;
        });
        EXPECT_GT(reached, 3u);
    }
}

/*
 * A reader's GUID filter compiled short of memory: the writer stops filtering for that reader (it filters for
 * itself), the readers the writer held before are answered as before, and the reader's filter compiles later.
 */
TEST_F(SqlFilterAllocationFailureWriter, ACompileShortOfMemoryLeavesTheOtherReadersAsTheyWere)
{
    for (bool andAllLater : {false, true}) {
        for (bool replacing : {false, true}) {
            const uint64_t reached = FailingHeap_sweep(
                [&](uint64_t k) {
                    const DDS_SqlFilterWriterSettings settings = {2, 3, 1, -1};
                    void *writer = nullptr;
                    EXPECT_EQ(DDS_SqlFilter_writerAttach(&qos_, &writer, &settings), DDS_RETCODE_OK);
                    addReader(writer, 1, guidText(0xA1));
                    if (replacing) {
                        addReader(writer, 2, guidText(0xB2));
                    }
                    EXPECT_EQ(passed(writer, 0xA1), std::vector<int>{1});
                    DDS_SqlFilterWriterCompileResult result = {9, 9};
                    DDS_ReturnCode_t code;
                    bool fired;
                    const std::string expression = guidText(0xA1) + " OR " + guidText(0xC3);
                    {
                        SqlFilterAllocationFailureQuiet quiet;
                        FailingHeapScope scope(k, andAllLater);
                        code = DDS_SqlFilter_writerCompile(&qos_, writer, &result, expression.c_str(), nullptr, topic_,
                                                           "Topic", cookie(2));
                        fired = scope.end();
                    }
                    EXPECT_EQ(code, DDS_RETCODE_OK);
                    if (result.filter_optimization) {
                        EXPECT_EQ(passed(writer, 0xA1), std::vector<int>({1, 2})) << "k " << k;
                        EXPECT_EQ(passed(writer, 0xC3), std::vector<int>{2}) << "k " << k;
                        EXPECT_EQ(passed(writer, 0xB2), std::vector<int>{}) << "k " << k;
                    } else {
                        EXPECT_TRUE(fired) << "k " << k;
                        /* Reader 2 is no longer the writer's to filter, whatever it asked before. */
                        EXPECT_EQ(passed(writer, 0xA1), std::vector<int>{1}) << "k " << k;
                        EXPECT_EQ(passed(writer, 0xB2), std::vector<int>{}) << "k " << k;
                    }
                    EXPECT_EQ(addReader(writer, 2, expression).filter_optimization, 1) << "k " << k;
                    EXPECT_EQ(passed(writer, 0xC3), std::vector<int>{2}) << "k " << k;
                    DDS_SqlFilter_writerDetach(&qos_, writer);
                    return fired;
                },
                SqlFilterAllocationFailure_step(2));
            EXPECT_GT(reached, 10u);
        }
    }
}

/* A GUID met for the first time takes a cache entry and, with more readers passing, a longer answer array. */
TEST_F(SqlFilterAllocationFailureWriter, EvaluateShortOfMemoryAnswersLaterAsItWould)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            const DDS_SqlFilterWriterSettings settings = {1, -1, -1, -1};
            void *writer = nullptr;
            EXPECT_EQ(DDS_SqlFilter_writerAttach(&qos_, &writer, &settings), DDS_RETCODE_OK);
            for (int i = 1; i <= 4; ++i) {
                addReader(writer, i, guidText(0xA1) + " OR " + guidText(0xB0 + i));
            }
            EXPECT_EQ(passed(writer, 0xB1), std::vector<int>{1});
            std::vector<int> answer;
            bool fired;
            {
                SqlFilterAllocationFailureQuiet quiet;
                FailingHeapScope scope(k, andAllLater);
                answer = passed(writer, 0xA1);
                fired = scope.end();
            }
            if (answer != std::vector<int>{-1}) {
                EXPECT_EQ(answer, std::vector<int>({1, 2, 3, 4})) << "k " << k;
            } else {
                EXPECT_TRUE(fired) << "k " << k;
            }
            EXPECT_EQ(passed(writer, 0xA1), std::vector<int>({1, 2, 3, 4})) << "k " << k;
            EXPECT_EQ(passed(writer, 0xB1), std::vector<int>{1}) << "k " << k;
            DDS_SqlFilter_writerDetach(&qos_, writer);
            return fired;
        });
        EXPECT_GT(reached, 1u);
    }
}

} // namespace
