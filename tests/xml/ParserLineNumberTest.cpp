#include <stdint.h>

#include <string>

#include "XmlTestSupport.h"

namespace {

class ParserLineNumberTest : public XmlParserFixture {};

struct LineNumberCase {
    const char *data;
    int32_t offset; /* the line offset the instruction leaves */
};

/* The number names the following line; numbers beyond 32 bits, down to the lowest 64-bit one, saturate. */
TEST_F(ParserLineNumberTest, TheInstructionsNumberBecomesTheOffsetOfTheNextLine)
{
    static const LineNumberCase cases[] = {
        {"100", 99},
        {"1", 0},
        {"-2147483647", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"-9223372036854775808", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"9223372036854775807", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"not a number", 0},
    };
    for (const LineNumberCase &c : cases) {
        QELXMLObject *root = parseString(std::string("<root name='r'>\n<?qel-linenumber ") + c.data + "?>\n</root>");
        ASSERT_NE(root, nullptr) << c.data;
        EXPECT_EQ(parser_.context.lineOffset, c.offset) << c.data;
        freeTree(root);
    }
}

} // namespace
