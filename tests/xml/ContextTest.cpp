#include <stdint.h>

#include "XmlTestSupport.h"

namespace {

TEST(ContextTest, TheLineOffsetShiftsExpatsLineFromTheMark)
{
    QELXMLContext context{};
    EXPECT_EQ(QELXMLContext_getCurrentLineNumber(&context), 0);
    QELXMLContext_setLineOffset(&context, 99);
    EXPECT_EQ(context.lineMark, 0);
    EXPECT_EQ(QELXMLContext_getCurrentLineNumber(&context), 99);
    QELXMLContext_resetLineOffset(&context);
    EXPECT_EQ(QELXMLContext_getCurrentLineNumber(&context), 0);

    /* Extreme offsets from a document saturate instead of overflowing. */
    context.lineOffset = INT32_MAX;
    context.lineMark = -5;
    EXPECT_EQ(QELXMLContext_getCurrentLineNumber(&context), INT32_MAX);
}

} // namespace
