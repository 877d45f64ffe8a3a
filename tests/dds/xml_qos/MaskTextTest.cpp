#include "QosProfileHarness.h"

#include <string.h>

#include <string>

#include "dds/xml_qos/MaskText.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "xml/Helper.h"

namespace mask_text_test {

namespace {

const DDS_XMLMaskName NAMES[] = {
    {"A", 0x1u, DDS_BOOLEAN_FALSE},
    {"B", 0x2u, DDS_BOOLEAN_FALSE},
    {"ALL", 0xFFu, DDS_BOOLEAN_TRUE},
    {"NONE", 0x0u, DDS_BOOLEAN_FALSE},
};
const char *const PREFIXES[] = {"", "P_", "DDS_P_"};

/* KNOWN is taken without a bit; HALT ends the text unstored. */
DDS_XMLMaskTokenOutcome otherToken(DDS_XMLQos *, const char *token, QELXMLContext *, const char *)
{
    if (DDS_XMLQos_tagIs(token, "KNOWN")) {
        return DDS_XML_MASK_TOKEN_TAKEN;
    }
    return DDS_XMLQos_tagIs(token, "HALT") ? DDS_XML_MASK_TOKEN_STOP : DDS_XML_MASK_TOKEN_INVALID;
}

DDS_XMLQosMaskGrammar grammar(bool emptyTextIsZero, bool goOnAfterInvalid, char *(*trim)(char *) = nullptr)
{
    return DDS_XMLQosMaskGrammar{{DDS_XML_MASK_COUNTED(NAMES), DDS_XML_MASK_COUNTED(PREFIXES),
                                  emptyTextIsZero ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
                                  goOnAfterInvalid ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, trim},
                                 "test mask too long",
                                 DDS_BOOLEAN_TRUE,
                                 nullptr,
                                 otherToken};
}

struct MaskCase {
    bool emptyTextIsZero;
    bool goOnAfterInvalid;
    const char *text;
    bool stored;
    int error;
    DDS_UnsignedLong mask; /* starts at 0x500 */
};

TEST(MaskText, TokensAreNamesInEverySpellingOrTheGrammarsOwnWords)
{
    QosLogCapture log;
    static const MaskCase cases[] = {
        {false, false, "A|B", true, 0, 0x3u},
        {false, false, " p_a |  dds_p_B ", true, 0, 0x3u},
        {false, false, "A|ALL", true, 0, 0xFFu},         /* ALL replaces what came before */
        {false, false, "ALL|A|NONE", true, 0, 0xFFu},
        {false, false, "A|KNOWN", true, 0, 0x1u},
        {false, false, "A|HALT|B", false, 0, 0x500u},
        {false, false, "A|Q_B|B", false, 1, 0x500u},     /* stops at the bad token */
        {true, true, "A|Q_B|B", true, 1, 0x3u},          /* goes on and keeps the good ones */
        {false, false, "", false, 1, 0x500u},            /* an empty text is one empty token */
        {true, false, "  ", true, 0, 0x0u},              /* unless the grammar makes it the mask 0 */
        {true, false, "A||B", false, 1, 0x500u},         /* an empty token is not a name */
        {true, false, "A|", false, 1, 0x500u},
    };
    for (const MaskCase &c : cases) {
        DDS_XMLQosMaskGrammar g = grammar(c.emptyTextIsZero, c.goOnAfterInvalid);
        QELXMLContext context = {};
        DDS_UnsignedLong mask = 0x500u;
        EXPECT_EQ(c.stored, (bool)DDS_XMLQos_parseMaskText(nullptr, &g, &mask, "the_mask", c.text, &context, "test"))
            << c.text;
        EXPECT_EQ(c.error, context.error) << c.text;
        EXPECT_EQ(c.mask, mask) << c.text;
    }
    EXPECT_TRUE(log.contains("The value associated to the tag 'the_mask' is not valid")) << log.text();
}

TEST(MaskText, TooLongTextLeavesTheMask)
{
    QosLogCapture log;
    DDS_XMLQosMaskGrammar g = grammar(false, true);
    QELXMLContext context = {};
    DDS_UnsignedLong mask = 7u;
    std::string text(DDS_XML_QOS_MASK_TEXT_LIMIT - 1, ' ');
    text.replace(0, 1, "A");
    EXPECT_TRUE(DDS_XMLQos_parseMaskText(nullptr, &g, &mask, "m", text.c_str(), &context, "test"));
    EXPECT_EQ(1u, mask);
    text.push_back(' ');
    EXPECT_FALSE(DDS_XMLQos_parseMaskText(nullptr, &g, &mask, "m", text.c_str(), &context, "test"));
    EXPECT_EQ(1, context.error);
    EXPECT_EQ(1u, mask);
    EXPECT_TRUE(log.contains("test mask too long")) << log.text();
}

/* Fails on the text "B" (a token) and on any text holding a '|' (a whole text). */
char *failingTrim(char *text)
{
    if (strcmp(text, "B") == 0 || strchr(text, '|') != nullptr) {
        return nullptr;
    }
    return QELXMLHelper_trimWhitespace(text);
}

TEST(MaskText, ATokenThatCannotBeTrimmedIsReportedAndStillExamined)
{
    QosLogCapture log;
    DDS_XMLQosMaskGrammar g = grammar(false, false, failingTrim);
    QELXMLContext context = {};
    DDS_UnsignedLong mask = 0x500u;
    EXPECT_TRUE(DDS_XMLQos_parseMaskText(nullptr, &g, &mask, "m", "A|B", &context, "test"));
    EXPECT_EQ(1, context.error);
    EXPECT_EQ(0x3u, mask);
    EXPECT_TRUE(log.contains("trim string")) << log.text();
}

TEST(MaskText, AWholeTextThatCannotBeTrimmedLeavesTheMask)
{
    QosLogCapture log;
    DDS_XMLQosMaskGrammar g = grammar(true, false, failingTrim);
    QELXMLContext context = {};
    DDS_UnsignedLong mask = 0x500u;
    EXPECT_FALSE(DDS_XMLQos_parseMaskText(nullptr, &g, &mask, "m", "A|B", &context, "test"));
    EXPECT_EQ(1, context.error);
    EXPECT_EQ(0x500u, mask);
    EXPECT_TRUE(log.contains("trim string")) << log.text();
}

} // namespace

} // namespace mask_text_test
