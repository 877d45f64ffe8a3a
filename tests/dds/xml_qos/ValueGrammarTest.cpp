#include <gtest/gtest.h>

#include <limits.h>

#include "dds/qos/PolicyHelpers.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"

namespace {

struct SignedCase {
    const char *text;
    bool ok;
    DDS_Long value;
};

TEST(ValueGrammar, SignedTextsGiveTheirValues)
{
    static const SignedCase cases[] = {
        {"0x10", true, 16},
        {"0X1f", true, 31},
        {"010", true, 10}, /* no octal */
        {"12abc", true, 12},
        {"-7", true, -7},
        {"  42", true, 42},
        {"abc", false, 0},
        {"", false, 0},
        {"LENGTH_UNLIMITED", true, -1},
        {"dds_length_unlimited", true, -1},
        {"AUTO_COUNT", true, -2},
        {"DDS_LENGTH_AUTO", true, -2},
        {"AUTO_MAX_TOTAL_INSTANCES", true, 0},
        {"DURATION_INFINITE_SEC", true, 0x7FFFFFFF},
        {"max_priority", true, 3},
        {"DDS_MAX_PRIORITY", false, 0},
        {"MIN_PRIORITY", true, -3},
        {"THREAD_PRIORITY_BELOW_NORMAL", true, -2},
        {"DDS_THREAD_STACK_SIZE_DEFAULT", true, -1},
        /* 64-bit conversions saturate at the 32-bit limits. */
        {"99999999999", true, INT32_MAX},
        {"-99999999999", true, INT32_MIN},
        {"0x1FFFFFFFF", true, INT32_MAX},
        /* Hexadecimal only when the text itself begins with "0x": a sign or blank before it reads decimal 0. */
        {"-0x10", true, 0},
        {"+0x1F", true, 0},
        {" 0x10", true, 0},
    };
    for (const SignedCase &c : cases) {
        DDS_Long value = 12345;
        EXPECT_EQ(c.ok, (bool)DDS_XMLQosGrammar_parseLong(c.text, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

struct UnsignedCase {
    const char *text;
    bool ok;
    DDS_UnsignedLong value;
};

TEST(ValueGrammar, UnsignedTextsFollowThe32BitRules)
{
    static const UnsignedCase cases[] = {
        {"-1", true, 4294967295u},
        {"-2", true, 4294967294u},
        {"0x10", true, 16u},
        {"4294967296", true, 4294967295u},
        {"DURATION_INFINITE_NSEC", true, 0x7FFFFFFFu},
        {"DDS_DURATION_ZERO_NSEC", true, 0u},
        {"rtps_auto_id", true, 0u},
        {"7x", true, 7u},
        {"x7", false, 0u},
        {"", false, 0u},
        {"--1", false, 0u},
        {"-0x10", true, 0u},
        {" 0x10", true, 0u},
        /* The sign must stand directly before the digits, whatever blank follows it. */
        {"-\n5", false, 0u},
        {"+\r5", false, 0u},
    };
    for (const UnsignedCase &c : cases) {
        DDS_UnsignedLong value = 12345;
        EXPECT_EQ(c.ok, (bool)DDS_XMLQosGrammar_parseUnsignedLong(c.text, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

struct BooleanCase {
    const char *text;
    bool ok;
    DDS_Boolean value;
};

TEST(ValueGrammar, BooleansAcceptTheirWordsAndExactDigits)
{
    static const BooleanCase cases[] = {
        {"TRUE", true, DDS_BOOLEAN_TRUE},   {"yes", true, DDS_BOOLEAN_TRUE},
        {"1", true, DDS_BOOLEAN_TRUE},      {"dds_boolean_true", true, DDS_BOOLEAN_TRUE},
        {"False", true, DDS_BOOLEAN_FALSE}, {"NO", true, DDS_BOOLEAN_FALSE},
        {"0", true, DDS_BOOLEAN_FALSE},     {"BOOLEAN_FALSE", true, DDS_BOOLEAN_FALSE},
        {"01", false, 7},                   {"", false, 7},
        {"truth", false, 7},
    };
    for (const BooleanCase &c : cases) {
        DDS_Boolean value = 7;
        EXPECT_EQ(c.ok, (bool)DDS_XMLQosGrammar_parseBoolean(c.text, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

TEST(ValueGrammar, EnumeratorsMatchWithOrWithoutThePrefixIgnoringCase)
{
    static const DDS_XMLQosEnumerator kinds[] = {{"BEST_EFFORT_RELIABILITY_QOS", 0}, {"RELIABLE_RELIABILITY_QOS", 1}};
    static const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"reliable_reliability_qos", true}, {"DDS_Reliable_Reliability_QoS", true}, {"RELIABLE", false},
        {"", false}, {"DDS_", false}, {"XDDS_RELIABLE_RELIABILITY_QOS", false},
    };
    for (const auto &c : cases) {
        int32_t value = -1;
        EXPECT_EQ(c.ok, (bool)DDS_XMLQosGrammar_matchEnumerator(c.text, DDS_XML_QOS_ENUMERATORS(kinds), &value))
            << c.text;
        EXPECT_EQ(c.ok ? 1 : -1, value) << c.text;
    }
}

struct EnumNameCase {
    const char *text;
    bool ok;
    int32_t value;
};

/* Names are found by any letter case, with or without the prefix, whatever letter they or the text start with. */
TEST(ValueGrammar, EnumNamesMatchWholeNamesWithOrWithoutThePrefix)
{
    static const DDS_QosEnumName names[] = {{1, "KEEP_LAST"}, {2, "keep_all"}, {3, "DEPTH"}, {4, "Auto"}};
    static const EnumNameCase cases[] = {
        {"keep_last", true, 1},     {"KEEP_ALL", true, 2},
        {"dds_keep_all", true, 2},  {"DDS_depth", true, 3},
        {"depth", true, 3},         {"aUTO", true, 4},
        {"DDS_AUTO", true, 4},      {"", false, 0},
        {"xkeep_last", false, 0},   {"DDS_", false, 0},
        {"DDS_DDS_AUTO", false, 0}, {"EPTH", false, 0},
        {"KEEP_LAS", false, 0},     {"dds_keep_lastx", false, 0},
    };
    for (const EnumNameCase &c : cases) {
        int32_t value = 12345;
        EXPECT_EQ(c.ok, (bool)DDS_XMLQosGrammar_matchEnumName(c.text, names, 4, &value)) << c.text;
        EXPECT_EQ(c.ok ? c.value : 12345, value) << c.text;
    }
}

}  // namespace
