#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "tool/ToolTestSupport.h"
#include "tool/XmlPrinter.h"

static const char WRITER_TEXT[] =
    "<datawriter_qos>\n"
    "    <history>\n"
    "        <kind>KEEP_LAST_HISTORY_QOS</kind>\n"
    "        <depth>10</depth>\n"
    "    </history>\n"
    "    <publication_name>\n"
    "        <name></name>\n"
    "    </publication_name>\n"
    "    <user_data><value/></user_data>\n"
    "</datawriter_qos>\n";

struct PrintCase {
    const char *text;
    const char *subTag;
    const char *expected;
};

static const PrintCase PRINT_CASES[] = {
    {WRITER_TEXT, nullptr,
     "<datawriter_qos>\n"
     "    <history>\n"
     "        <kind>KEEP_LAST_HISTORY_QOS</kind>\n"
     "        <depth>10</depth>\n"
     "    </history>\n"
     "    <publication_name>\n"
     "        <name></name>\n"
     "    </publication_name>\n"
     "    <user_data>\n"
     "        <value></value>\n"
     "    </user_data>\n"
     "</datawriter_qos>\n"},
    {WRITER_TEXT, "history",
     "<history>\n"
     "    <kind>KEEP_LAST_HISTORY_QOS</kind>\n"
     "    <depth>10</depth>\n"
     "</history>\n"},
    {WRITER_TEXT, "publication_name", "<publication_name>\n    <name></name>\n</publication_name>\n"},
    /* Text is escaped again so the output stays XML. */
    {"<topic_qos><property><value>a &amp; b &lt;c&gt; \"q\" 'a'</value></property></topic_qos>", "property",
     "<property>\n    <value>a &amp; b &lt;c&gt; &quot;q&quot; &apos;a&apos;</value>\n</property>\n"},
    /* References side by side, first and last in the text. */
    {"<v>&amp;&lt;&gt;x&quot;&apos;&amp;</v>", nullptr, "<v>&amp;&lt;&gt;x&quot;&apos;&amp;</v>\n"},
    /* Text of an element with children goes on its own line before them. */
    {"<r>\n  mixed\n  <a>1</a>\n</r>", nullptr, "<r>\n    mixed\n    <a>1</a>\n</r>\n"},
};

TEST(XmlPrinter, PrintsTheSelectedElementIndented)
{
    for (const PrintCase &c : PRINT_CASES) {
        FILE *output = tmpfile();
        ASSERT_NE(output, nullptr);
        ::testing::internal::CaptureStdout();
        DDS_Boolean printed = printXmlOutput(output, c.text, c.subTag);
        std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(printed);
        EXPECT_EQ(console, "");
        EXPECT_EQ(QosToolTest_readAll(output), c.expected) << (c.subTag != nullptr ? c.subTag : "(root)");
        fclose(output);
    }
}

struct MissCase {
    const char *text;
    const char *subTag;
    QosToolSelectResult result;
    const char *message;
};

static const MissCase MISS_CASES[] = {
    {WRITER_TEXT, "history/kind", QOS_TOOL_SELECT_SUBTAG_NOT_FOUND,
     "The queried subtag 'history/kind' couldn't be found! \n"},
    /* Only direct children of the root are searched; case matters. */
    {WRITER_TEXT, "kind", QOS_TOOL_SELECT_SUBTAG_NOT_FOUND, "The queried subtag 'kind' couldn't be found! \n"},
    {WRITER_TEXT, "History", QOS_TOOL_SELECT_SUBTAG_NOT_FOUND, "The queried subtag 'History' couldn't be found! \n"},
    {WRITER_TEXT, "", QOS_TOOL_SELECT_SUBTAG_NOT_FOUND, "The queried subtag '' couldn't be found! \n"},
    {"<datawriter_qos><history></datawriter_qos>", nullptr, QOS_TOOL_SELECT_PARSE_FAILED,
     "Failed to read back the generated XML output! \n"},
};

TEST(XmlPrinter, NothingIsWrittenWhenNoElementIsSelected)
{
    for (const MissCase &c : MISS_CASES) {
        QELXMLUTILSObject *root = nullptr;
        QELXMLUTILSObject *selected = nullptr;
        ::testing::internal::CaptureStdout();
        QosToolSelectResult result = selectXmlElement(c.text, c.subTag, &root, &selected);
        std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(QosToolTest_endsWith(console, c.message)) << console;
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(selected, nullptr);

        FILE *output = tmpfile();
        ASSERT_NE(output, nullptr);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(printXmlOutput(output, c.text, c.subTag));
        console = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(QosToolTest_endsWith(console, c.message)) << console;
        EXPECT_EQ(QosToolTest_readAll(output), "");
        fclose(output);
    }
}

TEST(XmlPrinter, SiblingsArePrintedUnlessSingle)
{
    QELXMLUTILSObject *root = nullptr;
    QELXMLUTILSObject *selected = nullptr;
    ASSERT_EQ(selectXmlElement("<r><a>1</a><b/><c>3</c></r>", "a", &root, &selected), QOS_TOOL_SELECT_OK);
    FILE *output = tmpfile();
    ASSERT_NE(output, nullptr);
    printXmlNode(selected, 1, output, 0);
    EXPECT_EQ(QosToolTest_readAll(output), "    <a>1</a>\n    <b></b>\n    <c>3</c>\n");
    fclose(output);
    QELXMLUTILSObject_deleteNode(root);
}
