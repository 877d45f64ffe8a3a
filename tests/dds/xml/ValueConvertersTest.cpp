#include <gtest/gtest.h>

#include <string.h>

#include "LogCapture.h"
#include "dds/xml/Helper.h"

namespace {

/* A context outside any parse. */
QELXMLContext idleContext()
{
    QELXMLContext context;
    memset(&context, 0, sizeof(context));
    return context;
}

struct BooleanCase {
    const char *text;
    bool valid;
    DDS_Boolean value;
};

TEST(ValueConverters, BooleanNamesIgnoreCase)
{
    static const BooleanCase cases[] = {
        {"TRUE", true, 1},  {"Yes", true, 1},  {"1", true, 1},   {"dds_boolean_false", true, 0},
        {"boolean_true", true, 1}, {"no", true, 0}, {"0", true, 0}, {"on", false, 0}, {"", false, 0},
    };
    for (const BooleanCase &c : cases) {
        LogCapture log;
        QELXMLContext context = idleContext();
        DDS_Boolean value = 7;
        DDS_XMLHelper_str_to_boolean(&value, c.text, &context);
        if (c.valid) {
            EXPECT_EQ(c.value, value) << c.text;
            EXPECT_EQ(0, context.error) << c.text;
        } else {
            EXPECT_EQ(7, value) << c.text;
            EXPECT_EQ(1, context.error) << c.text;
            EXPECT_TRUE(log.contains("Parse error: boolean expected\n")) << c.text;
        }
    }
}

struct IntCase {
    const char *text;
    bool valid;
    DDS_Long value;
};

TEST(ValueConverters, SignedNumbersAndSymbols)
{
    static const IntCase cases[] = {
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"017", true, 17},              /* no octal */
        {"12abc", true, 12},            /* trailing characters ignored */
        {" 0x10", true, 0},             /* hexadecimal only at the very start */
        {"-5", true, -5},
        {"length_unlimited", true, -1},
        {"DDS_LENGTH_AUTO", true, -2},
        {"AUTO_COUNT", true, -2},
        {"DDS_AUTO_MAX_TOTAL_INSTANCES", true, 0},
        {"DURATION_INFINITE_SEC", true, 2147483647},
        {"DDS_DURATION_AUTO_SEC", true, -1},
        {"MAX_PRIORITY", true, 3},
        {"min_priority", true, -3},
        {"DDS_THREAD_PRIORITY_BELOW_NORMAL", true, -2},
        {"THREAD_STACK_SIZE_DEFAULT", true, -1},
        {"99999999999", true, 2147483647}, /* saturates at 32 bits */
        {"-99999999999", true, INT32_MIN},
        {"0xFFFFFFFF", true, 2147483647},
        {"DDS_MAX_PRIORITY", false, 0},    /* only the bare form */
        {"abc", false, 0},
    };
    for (const IntCase &c : cases) {
        LogCapture log;
        QELXMLContext context = idleContext();
        DDS_Long value = 77;
        DDS_XMLHelper_str_to_int(&value, c.text, &context);
        EXPECT_EQ(c.value, value) << c.text;
        EXPECT_EQ(c.valid ? 0 : 1, context.error) << c.text;
        if (!c.valid) {
            /* The line names the converter. */
            EXPECT_TRUE(log.contains("DDS_XMLHelper_str_to_int:Parse error: integer expected\n")) << c.text;
        }
    }
}

struct UnsignedCase {
    const char *text;
    bool valid;
    DDS_UnsignedLong value;
};

TEST(ValueConverters, UnsignedFollowsThe32BitLibraryRules)
{
    static const UnsignedCase cases[] = {
        {"DURATION_INFINITE_NSEC", true, 2147483647u},
        {"dds_duration_infinite_nsec", true, 2147483647u},
        {"DDS_RTPS_AUTO_ID", true, 0u},
        {"DURATION_ZERO_NSEC", true, 0u},
        {"-1", true, 4294967295u},
        {"-5", true, 4294967291u},
        {"4294967296", true, 4294967295u}, /* beyond 32 bits saturates */
        {"0x10", true, 16u},
        {"010", true, 10u},
        {"x", false, 0u},
        {"- 1", false, 0u},
    };
    for (const UnsignedCase &c : cases) {
        LogCapture log;
        QELXMLContext context = idleContext();
        DDS_UnsignedLong value = 77;
        DDS_XMLHelper_str_to_unsigned_int(&value, c.text, &context);
        EXPECT_EQ(c.valid ? c.value : 77u, value) << c.text;
        EXPECT_EQ(c.valid ? 0 : 1, context.error) << c.text;
    }
}

struct ShortCase {
    const char *text;
    const char *error; /* nullptr: accepted */
    DDS_Short value;
};

TEST(ValueConverters, RepresentationIdentifiers)
{
    static const ShortCase cases[] = {
        {"XCDR_DATA_REPRESENTATION", nullptr, 0},
        {"dds_xml_data_representation", nullptr, 1},
        {"XCDR2_DATA_REPRESENTATION", nullptr, 2},
        {"AUTO_DATA_REPRESENTATION", nullptr, -1},
        {"-1", nullptr, -1},
        {"32767", nullptr, 32767},
        {"-32768", nullptr, -32768},
        {"40000", "short expected. Found long.", 0},
        {"json", "short expected. Found non-integer.", 0},
    };
    for (const ShortCase &c : cases) {
        LogCapture log;
        QELXMLContext context = idleContext();
        DDS_Short value = 55;
        DDS_XMLHelper_strToShort(&value, c.text, &context);
        if (c.error == nullptr) {
            EXPECT_EQ(c.value, value) << c.text;
            EXPECT_EQ(0, context.error) << c.text;
        } else {
            EXPECT_EQ(55, value) << c.text;
            EXPECT_EQ(1, context.error) << c.text;
            EXPECT_TRUE(log.contains(c.error)) << c.text;
        }
    }
}

TEST(ValueConverters, ArgumentChecks)
{
    LogCapture log;
    DDS_Long value = 3;
    DDS_XMLHelper_str_to_int(&value, "1", nullptr);
    EXPECT_EQ(3, value);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: context\n"));

    QELXMLContext context = idleContext();
    DDS_XMLHelper_str_to_int(nullptr, "1", &context);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: value\n"));
    EXPECT_EQ(1, context.error);

    context = idleContext();
    DDS_XMLHelper_str_to_unsigned_int((DDS_UnsignedLong *)&value, nullptr, &context);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: str\n"));
    EXPECT_EQ(1, context.error);

    /* The representation identifier is checked the same way rather than dereferencing a NULL text. */
    context = idleContext();
    DDS_Short identifier = 9;
    DDS_XMLHelper_strToShort(&identifier, nullptr, &context);
    EXPECT_EQ(9, identifier);
    EXPECT_EQ(1, context.error);
}

} // namespace
