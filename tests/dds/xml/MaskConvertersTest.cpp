#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "LogCapture.h"
#include "dds/xml/Helper.h"

namespace {

struct MaskCase {
    const char *text;
    bool valid;
    DDS_UnsignedLong value;
};

TEST(MaskConverters, ThreadSettingsKinds)
{
    static const MaskCase cases[] = {
        {"FLOATING_POINT | stdio", true, 3},
        {"  ", true, 0},
        {"", true, 0},
        {"MASK_DEFAULT", true, 0},
        {"DDS_THREAD_SETTINGS_REALTIME_PRIORITY|THREAD_SETTINGS_PRIORITY_ENFORCE", true, 24},
        {"STDIO|", false, 0},
        {"STDIO||FLOATING_POINT", false, 0},
        {"DDS_STDIO", false, 0},
        {"CANCEL_ASYNCHRONOUS", false, 0},
    };
    for (const MaskCase &c : cases) {
        LogCapture log;
        QELXMLContext context;
        memset(&context, 0, sizeof(context));
        DDS_UnsignedLong value = 99;
        DDS_XMLHelper_str_to_thread_settings_kind_mask(&value, c.text, &context);
        EXPECT_EQ(c.valid ? c.value : 99u, value) << c.text;
        EXPECT_EQ(c.valid ? 0 : 1, context.error) << c.text;
        if (!c.valid) {
            EXPECT_TRUE(log.contains("Parse error: thread mask expected\n")) << c.text;
        }
    }
}

TEST(MaskConverters, ThreadSettingsKindTooLongIsRefused)
{
    LogCapture log;
    QELXMLContext context;
    memset(&context, 0, sizeof(context));
    std::string text(2048, ' ');
    text.replace(0, 5, "STDIO");
    DDS_UnsignedLong value = 99;
    DDS_XMLHelper_str_to_thread_settings_kind_mask(&value, text.c_str(), &context);
    EXPECT_EQ(99u, value);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log.contains("Internal error: thread settings kind too long\n"));

    /* One character less fits. */
    memset(&context, 0, sizeof(context));
    text.resize(2047);
    DDS_XMLHelper_str_to_thread_settings_kind_mask(&value, text.c_str(), &context);
    EXPECT_EQ(2u, value);
    EXPECT_EQ(0, context.error);
}

TEST(MaskConverters, RepresentationMask)
{
    static const MaskCase cases[] = {
        {"xcdr|xcdr2", true, 5}, {"XML", true, 2}, {" xcdr | xml ", true, 3},
        {"xcdr|json", true, 0},  {"", true, 0},    {"  ", true, 0}, {"xcdr|", true, 0},
    };
    for (const MaskCase &c : cases) {
        EXPECT_EQ(c.value, DDS_XMLParser_is_valid_representation_mask(c.text)) << c.text;
    }
    std::string longText = "xcdr";
    while (longText.size() < 64) {
        longText += "|xml";
    }
    EXPECT_EQ(0u, DDS_XMLParser_is_valid_representation_mask(longText.c_str()));
}

} // namespace
