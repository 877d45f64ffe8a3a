/*
 * Tags and indentation are written without formatting: in every state of a
 * context, what they leave must be what formatting the same characters
 * leaves, byte for byte, with the same count, error and result.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "dds/qos/SaveContext.h"

namespace {

struct ContextState {
    const char *label;
    uint32_t bufferSize; /* 0: counting only */
    uint32_t count;
};

/* The state the context ends in: the whole buffer, the count and the error. */
struct Outcome {
    std::vector<char> buffer;
    uint32_t count;
    int32_t error;
    int result;
    bool operator==(const Outcome &other) const
    {
        return buffer == other.buffer && count == other.count && error == other.error && result == other.result;
    }
};

template <typename Write>
Outcome run(const ContextState &state, int32_t level, Write write)
{
    Outcome outcome{std::vector<char>(state.bufferSize, '#'), 0, 0, 0};
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.buffer = state.bufferSize != 0 ? outcome.buffer.data() : nullptr;
    context.size = state.bufferSize;
    context.count = state.count;
    context.level = level;
    outcome.result = write(&context);
    outcome.count = context.count;
    outcome.error = context.error;
    return outcome;
}

const ContextState STATES[] = {
    {"room for all", 64, 0},
    {"room for all after text", 64, 10},
    {"cut in the tag", 8, 2},
    {"room for the tag alone", 9, 2},
    {"terminator only", 4, 3},
    {"full", 4, 4},
    {"counting", 0, 5},
    {"count near its end", 0, 0xFFFFFFFFu - 4u},
    {"overflowed", 0, QEL_XML_SAVE_CONTEXT_COUNT_OVERFLOW},
};

TEST(SaveContextText, TagsLeaveWhatTheirFormattedTextLeaves)
{
    const struct {
        uint32_t flags;
        const char *text; /* the tag "a" formatted, without its indentation */
    } tags[] = {
        {DDS_XML_TAG_CLOSE | DDS_XML_TAG_NEWLINE, "</a>\n"},
        {0, "<a>"},
        {DDS_XML_TAG_NEWLINE, "<a>\n"},
    };
    for (const ContextState &state : STATES) {
        for (const auto &tag : tags) {
            Outcome direct = run(state, 0, [&tag](QELXMLSaveContext *context) {
                DDS_XMLHelper_save_tag("a", tag.flags, context);
                return 0;
            });
            Outcome formatted = run(state, 0, [&tag](QELXMLSaveContext *context) {
                DDS_XMLHelper_save_printf(context, "%s", tag.text);
                return 0;
            });
            EXPECT_TRUE(direct == formatted) << state.label << " " << tag.text;
        }
    }
}

TEST(SaveContextText, IndentationLeavesWhatItsFormattedTextLeaves)
{
    /* 64 and 65 levels: the longest indentation put together here, and the first one formatted. */
    for (int32_t level : {1, 2, 64, 65}) {
        for (const ContextState &state : STATES) {
            Outcome direct = run(state, level, [](QELXMLSaveContext *context) {
                QELXMLSaveContext_indent(context);
                return 0;
            });
            Outcome formatted = run(state, level, [](QELXMLSaveContext *context) {
                return DDS_XMLHelper_save_printf(context, "%*c", context->level * 4, ' ');
            });
            direct.result = formatted.result; /* the indentation returns nothing */
            EXPECT_TRUE(direct == formatted) << state.label << " level " << level;
        }
    }
}

TEST(SaveContextText, ATagLongerThanTheRoomPutTogetherIsStillWhole)
{
    std::string name(300, 'n');
    char buffer[400];
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.buffer = buffer;
    context.size = sizeof buffer;
    DDS_XMLHelper_save_tag(name.c_str(), DDS_XML_TAG_CLOSE | DDS_XML_TAG_NEWLINE, &context);
    EXPECT_EQ("</" + name + ">\n", std::string(buffer));
    EXPECT_EQ(name.size() + 4, context.count);
}

TEST(SaveContextText, AFailedFileWriteOfATagSetsTheErrorFlag)
{
    FILE *readOnly = fopen("/dev/null", "r");
    ASSERT_NE(nullptr, readOnly);
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.file = readOnly;
    context.level = 1;
    DDS_XMLHelper_save_tag("a", DDS_XML_TAG_OPEN_ELEMENT, &context);
    EXPECT_EQ(1, context.error);
    EXPECT_EQ(0u, context.count);
    fclose(readOnly);
}

} // namespace
