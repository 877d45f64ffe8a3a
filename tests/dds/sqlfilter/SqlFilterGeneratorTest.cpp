#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterGeneratorI.h"

namespace {

class SqlFilterGenerator : public SqlFilterFixture {
protected:
    /* The instruction classes of the program, with branch conditions and resolved distances. */
    std::vector<std::string> listing(const void *compiled)
    {
        const DDS_SqlFilterProgram *program = static_cast<const DDS_SqlFilterProgram *>(compiled);
        const unsigned char *block = reinterpret_cast<const unsigned char *>(program);
        std::vector<std::string> words;
        uint32_t position = program->code;
        for (int guard = 0; guard < 100; ++guard) {
            uint32_t word = 0;
            memcpy(&word, block + position, 4);
            uint32_t opClass = word >> 28;
            uint32_t wordIndex = (position - program->code) / 4;
            position += 4;
            if (opClass == DDS_SQLFILTER_OP_RETURN) {
                words.push_back((word & 1) ? "true" : "false");
                if (words.size() >= 2 && words[words.size() - 2] == "false" && words.back() == "true") {
                    break;
                }
            } else if (opClass == DDS_SQLFILTER_OP_BRANCH || opClass == DDS_SQLFILTER_OP_BRANCH_NO_VALUE) {
                words.push_back(std::string(opClass == DDS_SQLFILTER_OP_BRANCH ? "br" : "brnv") +
                                std::to_string((word >> 25) & 7) + "@" +
                                std::to_string(wordIndex + (word & 0x01FFFFFFu)));
            } else {
                words.push_back(opClass == DDS_SQLFILTER_OP_PATTERN ? "like" : "cmp");
                uint32_t leftKind = (word >> 17) & 0x7FF;
                uint32_t rightKind = (word >> 6) & 0x7FF;
                position += 4 * DDS_SqlFilterGenerator_operandWords(leftKind, (word >> 3) & 7, position / 4);
                position += 4 * DDS_SqlFilterGenerator_operandWords(rightKind, word & 7, position / 4);
            }
        }
        return words;
    }
};

/* Word positions: a comparison with a path and a 32-bit literal takes three words. */
TEST_F(SqlFilterGenerator, ConditionsBecomeShortCircuitBranches)
{
    struct Case {
        const char *expression;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a = 1", {"cmp", "br6@5", "false", "true"}},
        {"a = 1 OR b = 2", {"cmp", "br6@10", "cmp", "br6@10", "br0@9", "false", "true"}},
        {"a = 1 AND b = 2", {"cmp", "brnv1@9", "cmp", "brnv1@9", "br0@10", "false", "true"}},
        {"NOT (a = 1 AND b = 2)", {"cmp", "br1@10", "cmp", "br1@10", "br0@9", "false", "true"}},
        {"x BETWEEN 1 AND 5", {"cmp", "brnv3@9", "cmp", "brnv5@9", "br0@10", "false", "true"}},
        {"name LIKE 'a*'", {"like", "br6@5", "false", "true"}},
    };
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(compile(c.expression, {}, nullptr, &program), DDS_RETCODE_OK) << c.expression;
        EXPECT_EQ(listing(program), c.words) << c.expression;
    }
}

TEST_F(SqlFilterGenerator, HexLiteralsReadHalfBytesInOrder)
{
    DDS_SqlFilterGenerator *generator = DDS_SqlFilterGenerator_new(&qos_, nullptr, nullptr);
    ASSERT_NE(generator, nullptr);
    struct Case {
        const char *digits;
        std::vector<unsigned char> bytes; /* empty: rejected */
    };
    const Case cases[] = {
        {"0aFf)", {0x0A, 0xFF}},
        {" 1 2\t3)", {0x12, 0x30}},
        {"zz)", {}},
        {" )", {}},
        {"0102030405060708090a)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        DDS_SqlFilterSymbol *symbol = DDS_SqlFilterGenerator_makeHex(generator, c.digits);
        if (c.bytes.empty()) {
            EXPECT_EQ(symbol, nullptr) << c.digits;
            EXPECT_EQ(DDS_SqlFilterGenerator_get_error(generator), DDS_SQLFILTER_ERROR_SYNTAX);
            continue;
        }
        ASSERT_NE(symbol, nullptr) << c.digits;
        EXPECT_EQ(symbol->length, c.bytes.size());
        const unsigned char *pool =
            reinterpret_cast<const unsigned char *>(generator->program) + generator->program->pool;
        EXPECT_EQ(std::vector<unsigned char>(pool + symbol->value.offset, pool + symbol->value.offset + symbol->length),
                  c.bytes)
            << c.digits;
    }
    DDS_SqlFilterGenerator_deleteWithProgram(generator);
}

TEST_F(SqlFilterGenerator, ParametersGrowPastTheirInitialCount)
{
    qos_.parameterInitialCount = 0;
    qos_.parameterGrowth = 1;
    DDS_SqlFilterGenerator *generator = DDS_SqlFilterGenerator_new(&qos_, nullptr, nullptr);
    ASSERT_NE(generator, nullptr);
    for (int32_t i : {0, 7, 3}) {
        DDS_SqlFilterLiteral literal = {};
        literal.kind = DDS_SQLFILTER_LITERAL_LONG;
        literal.value.integer = i * 10;
        ASSERT_EQ(DDS_SqlFilterGenerator_setParameter(generator, i, &literal), 0);
    }
    for (int32_t i : {0, 3, 7}) {
        DDS_SqlFilterSymbol *parameter = DDS_SqlFilterGenerator_getParameter(generator, i);
        ASSERT_NE(parameter, nullptr) << i;
        EXPECT_EQ(parameter->value.integer, i * 10);
    }
    EXPECT_EQ(DDS_SqlFilterGenerator_getParameter(generator, 5), nullptr);
    EXPECT_EQ(DDS_SqlFilterGenerator_getParameter(generator, 8), nullptr);
    EXPECT_EQ(DDS_SqlFilterGenerator_get_error(generator), DDS_SQLFILTER_ERROR_UNKNOWN_PARAM);
    DDS_SqlFilterGenerator_deleteWithProgram(generator);
    EXPECT_EQ(DDS_SqlFilterGenerator_get_error(nullptr), DDS_SQLFILTER_ERROR_COMPILER);
    EXPECT_EQ(DDS_SqlFilterGenerator_delete(nullptr), DDS_SQLFILTER_ERROR_COMPILER);
}

TEST_F(SqlFilterGenerator, SmallPoolAndNodeSettingsStillCompileLongExpressions)
{
    qos_.poolInitialSize = 0;
    qos_.poolGrowth = 8;
    qos_.nodeInitialCount = 8;
    qos_.nodeGrowth = 1;
    qos_.labelInitialCount = 2;
    qos_.labelGrowth = 1;
    std::string expression = "name = 'a long text that does not fit the pool'";
    for (int i = 0; i < 40; ++i) {
        expression += " OR a = " + std::to_string(i) + " AND name <> 'n" + std::to_string(i) + "'";
    }
    sample_.a = 39;
    sample_.name = "x";
    ASSERT_EQ(compile(expression.c_str()), DDS_RETCODE_OK);
    EXPECT_TRUE(passes());
    sample_.name = "n39";
    EXPECT_FALSE(passes());
}

} // namespace
