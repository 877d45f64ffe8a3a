#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/qos/SaveContext.h"
#include "dds/qos/SaveContextTestSupport.h"

TEST(SaveContextOutput, CountingMatchesFileAndBufferOfCountedSize)
{
    SavedText saved = saveAllWays([](QELXMLSaveContext *context) {
        DDS_XMLHelper_save_tag("outer", DDS_XML_TAG_OPEN_ELEMENT, context);
        DDS_XMLHelper_save_int("value", -42, context);
        DDS_XMLHelper_save_printf(context, "%s|%5d|", "text", 7);
        DDS_XMLHelper_save_tag("outer", DDS_XML_TAG_CLOSE_ELEMENT, context);
    });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ(0, saved.error);
    EXPECT_EQ("<outer>\n    <value>-42</value>\ntext|    7|</outer>\n", saved.text);
}

TEST(SaveContextOutput, TextThatFillsTheBufferWithoutItsTerminatorIsOnlyCounted)
{
    char buffer[8];
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.buffer = buffer;
    context.size = sizeof buffer;

    EXPECT_EQ(3, DDS_XMLHelper_save_printf(&context, "abc"));
    EXPECT_STREQ("abc", buffer);
    /* Five more characters would need a sixth for the terminator. */
    EXPECT_EQ(5, DDS_XMLHelper_save_printf(&context, "defgh"));
    EXPECT_EQ(8u, context.count);
    EXPECT_EQ(0, strncmp("abc", buffer, 3));
    /* Later texts are counted only, even a short one that would fit the old room. */
    EXPECT_EQ(1, DDS_XMLHelper_save_printf(&context, "i"));
    EXPECT_EQ(9u, context.count);
    EXPECT_EQ(0, context.error);
}

TEST(SaveContextOutput, CountSaturatesAndErrorStays)
{
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.count = 0xFFFFFFFFu - 2u;
    EXPECT_EQ(2, DDS_XMLHelper_save_printf(&context, "ab"));
    EXPECT_EQ(0xFFFFFFFFu - 0u, context.count);
    EXPECT_EQ(0, context.error);

    QELXMLSaveContext overflowing = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    overflowing.count = 0xFFFFFFFFu - 2u;
    EXPECT_EQ(3, DDS_XMLHelper_save_printf(&overflowing, "abc"));
    EXPECT_EQ(QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW, overflowing.count);
    EXPECT_EQ(1, overflowing.error);
    EXPECT_EQ(0, DDS_XMLHelper_save_printf(&overflowing, "more"));
    EXPECT_EQ(QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW, overflowing.count);
    EXPECT_EQ(1, overflowing.error);
}

TEST(SaveContextOutput, IndentWritesFourSpacesPerPositiveLevel)
{
    const struct {
        int32_t level;
        const char *expected;
    } rows[] = {{-1, ""}, {0, ""}, {1, "    "}, {3, "            "}};
    for (const auto &row : rows) {
        SavedText saved = saveAllWays([](QELXMLSaveContext *context) { QELXMLSaveContext_indent(context); },
                                      row.level);
        EXPECT_TRUE(saved.consistent);
        EXPECT_EQ(row.expected, saved.text) << row.level;
    }
}

TEST(SaveContextOutput, TagFlagsShapeTheTagAndMoveTheLevel)
{
    const struct {
        uint32_t flags;
        const char *expected;
        int32_t levelAfter;
    } rows[] = {
        {DDS_XML_TAG_OPEN_ELEMENT, "    <a>\n", 2},
        {DDS_XML_TAG_CLOSE_ELEMENT, "</a>\n", 0},
        {DDS_XML_TAG_INDENT, "    <a>", 1},
        {DDS_XML_TAG_CLOSE | DDS_XML_TAG_NEWLINE, "</a>\n", 1},
        {DDS_XML_TAG_CLOSE | DDS_XML_TAG_LEVEL_DOWN | DDS_XML_TAG_INDENT, "</a>", 0},
    };
    for (const auto &row : rows) {
        QELXMLSaveContext probe = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        probe.level = 1;
        DDS_XMLHelper_save_tag("a", row.flags, &probe);
        SavedText saved = saveAllWays(
            [&row](QELXMLSaveContext *context) { DDS_XMLHelper_save_tag("a", row.flags, context); }, 1);
        EXPECT_TRUE(saved.consistent);
        EXPECT_EQ(row.expected, saved.text) << row.flags;
        EXPECT_EQ(row.levelAfter, probe.level) << row.flags;
    }
}

TEST(SaveContextOutput, FailedFilePrintSetsTheErrorFlag)
{
    FILE *readOnly = fopen("/dev/null", "r");
    ASSERT_NE(nullptr, readOnly);
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.file = readOnly;
    EXPECT_LT(DDS_XMLHelper_save_printf(&context, "text"), 0);
    EXPECT_EQ(1, context.error);
    EXPECT_EQ(0u, context.count);
    fclose(readOnly);
}
