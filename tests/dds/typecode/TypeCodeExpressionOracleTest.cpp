#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dds/typecode/TypeCodeExpression.h"
#include "osapi/Heap.h"

/*
 * The C compiler as an outside oracle: random expressions over the same
 * operators and precedence are compiled as long long and unsigned long long
 * arithmetic (-fwrapv: wrapping like the evaluator) and the printed results
 * compared with the evaluator's. Divisors are made non-zero and positive and
 * shift counts below 64, the cases C leaves undefined.
 */

namespace {

/* One expression rendered twice: for the evaluator and as C source. */
struct Rendered {
    std::string ours;
    std::string c;
};

class Generator {
public:
    Generator(uint64_t seed, bool isUnsigned)
        : rng_(seed), suffix_(isUnsigned ? "ULL" : "LL"), cast_(isUnsigned ? "(unsigned long long)" : "(long long)")
    {}

    Rendered expression(int depth)
    {
        if (depth == 0 || pick(3) == 0) {
            return unary(depth);
        }
        static const char *const operators[] = {"|", "^", "&", "<<", ">>", "+", "-", "*", "/", "%"};
        std::string op = operators[pick(10)];
        Rendered left = expression(depth - 1);
        Rendered right = expression(depth - 1);
        Rendered joined;
        bool constrained = true;
        if (op == "/" || op == "%") {
            right = wrap(right, "(((", ") & 65535) | 1)");
        } else if (op == "<<" || op == ">>") {
            right = wrap(right, "((", ") & 63)");
        } else {
            constrained = false;
        }
        joined = {left.ours + " " + op + " " + right.ours, left.c + " " + op + " " + right.c};
        /*
         * A constrained operand must stay the operand: joined flat to a
         * following operator of higher precedence it would take more.
         */
        return constrained ? wrap(joined, "(", ")") : joined;
    }

private:
    unsigned pick(unsigned count) { return (unsigned)(rng_() % count); }

    static Rendered wrap(const Rendered &inner, const char *before, const char *after)
    {
        return {before + inner.ours + after, before + inner.c + after};
    }

    /* At most one prefix, always followed by a primary. */
    Rendered unary(int depth)
    {
        static const char *const prefixes[] = {"", "", "", "-", "~", "+"};
        std::string prefix = prefixes[pick(6)];
        Rendered primary = depth > 0 && pick(4) == 0 ? wrap(expression(depth - 1), "(", ")") : literal();
        return {prefix + primary.ours, prefix + primary.c};
    }

    Rendered literal()
    {
        char text[64];
        switch (pick(5)) {
        case 0: { /* hexadecimal, within 32 bits */
            unsigned value = (unsigned)rng_();
            unsigned bits = 1 + pick(32);
            value = bits == 32 ? value : value & ((1u << bits) - 1u);
            snprintf(text, sizeof(text), pick(2) == 0 ? "0x%X" : "0x%x", value);
            return {text, std::string(text) + suffix_};
        }
        case 1: { /* a character */
            static const char characters[] = "AZaz09_";
            char c = characters[pick(sizeof(characters) - 1)];
            snprintf(text, sizeof(text), "'%c'", c);
            return {text, "(" + cast_ + text + ")"};
        }
        default: { /* decimal, 1 to 19 digits, within the signed 64-bit range */
            int digits = 1 + (int)pick(19);
            uint64_t value = rng_() % 10u;
            for (int i = 1; i < digits; ++i) {
                value = value * 10u + rng_() % 10u;
            }
            if (value > (uint64_t)INT64_MAX) {
                value /= 10u;
            }
            snprintf(text, sizeof(text), "%llu", (unsigned long long)value);
            return {text, std::string(text) + suffix_};
        }
        }
    }

    std::mt19937_64 rng_;
    std::string suffix_;
    std::string cast_;
};

bool haveCompiler()
{
    return system("cc --version > /dev/null 2>&1") == 0;
}

struct Batch {
    bool isUnsigned;
    std::vector<Rendered> expressions;
};

std::string writeProgram(const std::vector<Batch> &batches)
{
    std::ostringstream source;
    source << "#include <stdio.h>\nint main(void)\n{\n";
    for (const Batch &batch : batches) {
        for (const Rendered &e : batch.expressions) {
            source << "    printf(\"%llu\\n\", (unsigned long long)("
                   << (batch.isUnsigned ? "(unsigned long long)" : "(long long)") << "(" << e.c << ")));\n";
        }
    }
    source << "    return 0;\n}\n";
    return source.str();
}

TEST(ExpressionOracle, RandomExpressionsAgreeWithTheCCompiler)
{
    if (!haveCompiler()) {
        GTEST_SKIP() << "no C compiler";
    }
    const int count = 600;
    std::vector<Batch> batches = {{false, {}}, {true, {}}};
    for (Batch &batch : batches) {
        Generator generator(batch.isUnsigned ? 0x5EEDu : 0xC0FFEEu, batch.isUnsigned);
        for (int i = 0; i < count; ++i) {
            batch.expressions.push_back(generator.expression(1 + i % 5));
        }
    }

    char directory[] = "/tmp/qel-expression-oracle-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(directory));
    std::string dir = directory;
    {
        std::ofstream file(dir + "/oracle.c");
        file << writeProgram(batches);
    }
    std::string command = "cc -std=c99 -fwrapv -w -O0 -o " + dir + "/oracle " + dir + "/oracle.c && " + dir +
                          "/oracle > " + dir + "/out.txt";
    ASSERT_EQ(0, system(command.c_str())) << command;
    std::ifstream results(dir + "/out.txt");

    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(nullptr, nullptr, 1);
    ASSERT_NE(nullptr, evaluator);
    int mismatches = 0;
    int compared = 0;
    for (const Batch &batch : batches) {
        for (const Rendered &e : batch.expressions) {
            unsigned long long expected = 0;
            ASSERT_TRUE(results >> expected);
            DDS_ExpressionValue value = {};
            value.kind = batch.isUnsigned ? DDS_TK_ULONGLONG : DDS_TK_LONGLONG;
            int result = DDS_ExpressionEvaluator_evaluate(evaluator, &value, e.ours.c_str());
            ++compared;
            if (result != 0 || value.value.unsignedLongLongValue != expected) {
                if (++mismatches <= 10) {
                    ADD_FAILURE() << (batch.isUnsigned ? "unsigned " : "signed ") << e.ours << "\n  C: " << e.c
                                  << "\n  result " << result << ", ours " << value.value.unsignedLongLongValue << ", C "
                                  << expected;
                }
            }
        }
    }
    EXPECT_EQ(2 * count, compared);
    EXPECT_EQ(0, mismatches);
    QELOsapiHeap_freeStructure(evaluator);
    std::string cleanup = "rm -rf " + dir;
    EXPECT_EQ(0, system(cleanup.c_str()));
}

} // namespace
