#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "tool/QosText.h"
#include "tool/ToolTestSupport.h"

struct TagCase {
    const char *tag;
    int closing;
    const char *text;
};

static const TagCase TAG_CASES[] = {
    {"datawriter_qos", 0, "<datawriter_qos>\n"},
    {"topic_qos", 0, "<topic_qos>\n"},
    {"topic_qos", 1, "</topic_qos>\n"},
};

TEST(QosText, TagIsCountedWrittenToABufferOrPrinted)
{
    for (const TagCase &c : TAG_CASES) {
        size_t length = strlen(c.text);
        QELXMLSaveContext counting = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        counting.count = 5;
        EXPECT_TRUE(writeXmlTag(c.tag, &counting, c.closing));
        EXPECT_EQ(counting.count, 5 + length);

        char buffer[64];
        memset(buffer, '#', sizeof(buffer));
        QELXMLSaveContext filling = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        filling.buffer = buffer;
        filling.size = (uint32_t)length;
        EXPECT_TRUE(writeXmlTag(c.tag, &filling, c.closing));
        EXPECT_EQ(filling.count, length);
        EXPECT_STREQ(buffer, c.text);

        /* One character short: nothing is written and the count stays. */
        memset(buffer, '#', sizeof(buffer));
        QELXMLSaveContext tooSmall = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        tooSmall.buffer = buffer;
        tooSmall.size = (uint32_t)length - 1;
        EXPECT_FALSE(writeXmlTag(c.tag, &tooSmall, c.closing));
        EXPECT_EQ(tooSmall.count, 0u);
        EXPECT_EQ(buffer[0], '#');

        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        QELXMLSaveContext printing = QEL_XML_SAVE_CONTEXT_INITIALIZER;
        printing.file = file;
        EXPECT_TRUE(writeXmlTag(c.tag, &printing, c.closing));
        EXPECT_EQ(printing.count, length);
        EXPECT_EQ(QosToolTest_readAll(file), c.text);
        fclose(file);
    }
}

/* A stand-in for a QoS structure and its save. */
struct FakeQos {
    int depth;
    const char *name;
    bool failing;
};

static void FakeQos_save(const void *qos, QELXMLSaveContext *context)
{
    const FakeQos *self = static_cast<const FakeQos *>(qos);
    DDS_XMLHelper_save_tag("history", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_int("depth", self->depth, context);
    DDS_XMLHelper_save_tag("history", DDS_XML_TAG_CLOSE_ELEMENT, context);
    DDS_XMLHelper_save_string("name", self->name, context);
    if (self->failing) {
        context->error = 1;
    }
}

TEST(QosText, TwoPassesGiveTheExactText)
{
    FakeQos qos = {10, "a<b", false};
    char *text = QosTool_writeQosText("datawriter_qos", FakeQos_save, &qos);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text,
                 "<datawriter_qos>\n"
                 "    <history>\n"
                 "        <depth>10</depth>\n"
                 "    </history>\n"
                 "    <name>a&lt;b</name>\n"
                 "</datawriter_qos>\n");
    DDS_String_free(text);
}

TEST(QosText, AFailedSaveGivesNoText)
{
    FakeQos qos = {1, "x", true};
    ::testing::internal::CaptureStdout();
    char *text = QosTool_writeQosText("topic_qos", FakeQos_save, &qos);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(printed, "The processing of arguments failed! \n");
}

/* Each byte that begins no XML character becomes '?'; every character XML may hold stays, at every length. */
TEST(QosText, BytesXmlCannotCarryAreReplacedAndCharactersItCanAreKept)
{
    static const struct {
        const char *text;
        const char *kept;
    } CASES[] = {
        {"a\tb\nc\rd", "a\tb\nc\rd"},
        {"\x01x\x7f\x1f", "?x\x7f?"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbd",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbd"},
        {"\xee\x80\x80\xef\xbf\xbd", "\xee\x80\x80\xef\xbf\xbd"},
        {"\xe9t\xe9", "?t?"},
        {"\xc0\xaf\xe0\x80\xaf", "?????"},
        {"\xed\xa0\x80", "???"},
        {"\xef\xbf\xbe\xef\xbf\xbf", "??????"},
        {"\xf4\x90\x80\x80\xf8\x88\x80\x80\x80", "?????????"},
        {"\x80z\xbf", "?z?"},
        {"end\xe2\x82", "end??"},
        {"end\xf0\x9f\x98", "end???"},
    };
    for (const auto &example : CASES) {
        std::string text = example.text;
        QosTool_replaceNonXmlCharacters(&text[0]);
        EXPECT_EQ(text, example.kept) << example.text;
    }
}
