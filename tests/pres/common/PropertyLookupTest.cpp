#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include "PropertyPolicyBuilder.h"

namespace {

struct BooleanCase {
    const char *text;
    int expected; /* 0 or 1 read; -1 refused */
};

const BooleanCase kBooleanCases[] = {
    {"true", 1}, {"True", 1},  {"YES", 1},    {"yes", 1}, {"1", 1}, {"false", 0}, {"FALSE", 0}, {"No", 0},
    {"0", 0},    {"yes!", -1}, {"truex", -1}, {"2", -1},  {"", -1}, {" 1", -1},   {"01", -1},   {"yes1", -1},
};

TEST(PRESPropertyQosPolicyLookup, BooleanValuesAcceptOnlyTheSixFormsInAnyCase)
{
    for (const BooleanCase &c : kBooleanCases) {
        SCOPED_TRACE(c.text);
        PropertyPolicyBuilder builder(PropertyPairs{{"flag", c.text[0] ? c.text : "x"}});
        if (c.text[0] == '\0') {
            /* An empty value cannot be added; fake one. */
            builder.get()->entries[0].value = (char *)"";
        }
        QELBool value = 7;
        const QELBool found = PRESPropertyQosPolicy_getBooleanValue(builder.get(), &value, "flag");
        if (c.expected < 0) {
            EXPECT_FALSE(found);
            EXPECT_EQ(value, 7);
            EXPECT_FALSE(PRESCommon_parseBooleanTrue(c.text));
        } else {
            EXPECT_TRUE(found);
            EXPECT_EQ(value, c.expected);
            EXPECT_EQ(PRESCommon_parseBooleanTrue(c.text), c.expected);
        }
    }
    PropertyPolicyBuilder empty(PropertyPairs{});
    QELBool value = 7;
    EXPECT_FALSE(PRESPropertyQosPolicy_getBooleanValue(empty.get(), &value, "flag"));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(PRESCommon_parseBooleanTrue(nullptr));
}

struct LongCase {
    const char *text;
    bool read;
    int32_t expected;
};

const LongCase kLongCases[] = {
    {"42", true, 42},
    {"  42", true, 42},
    {"-7", true, -7},
    {"0x1F", true, 31},
    {"010", true, 8},
    {"12abc", true, 12},
    {" 12abc", true, 12},
    {"017", true, 15},
    {"abc", false, 0},
    {"", false, 0},
    {"4294967296", true, 2147483647},
    {"-4294967296", true, -2147483647 - 1},
};

TEST(PRESPropertyQosPolicyLookup, IntegerValuesTakeTheirBaseFromThePrefixAndStayIn32Bits)
{
    for (const LongCase &c : kLongCases) {
        SCOPED_TRACE(c.text);
        PropertyPolicyBuilder builder(PropertyPairs{{"n", c.text[0] ? c.text : "x"}});
        if (c.text[0] == '\0') {
            /* An empty value cannot be added; fake one. */
            builder.get()->entries[0].value = (char *)"";
        }
        int32_t value = 99;
        EXPECT_EQ(PRESPropertyQosPolicy_getLongValue(builder.get(), &value, "n") != 0, c.read);
        EXPECT_EQ(value, c.read ? c.expected : 99);
    }
}

/* glibc's strtol in base 0, clamped to 32 bits, is the reference reading of an integer value. */
TEST(PRESPropertyQosPolicyLookup, IntegerValuesReadAsTheCLibraryReadsThemThenClamped)
{
    const char *const texts[] = {
        "0",
        "7",
        "-0",
        "+5",
        "0x7fffffff",
        "0X1f",
        "-0x10",
        "0x",
        "0xg",
        "08",
        "0777",
        "-017",
        " \t\n 9",
        "\v-3z",
        "1e5",
        "12 34",
        "-",
        "+",
        "x12",
        " ",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "99999999999999999999999",
        "-99999999999999999999999",
        "0xFFFFFFFF",
        "0x100000000",
        "037777777777",
        "0x8000000000000000",
        "--1",
        "+-1",
        "0b101",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        char *end = nullptr;
        long parsed = strtol(text, &end, 0);
        const bool read = end != text;
        if (parsed > INT32_MAX) {
            parsed = INT32_MAX;
        } else if (parsed < INT32_MIN) {
            parsed = INT32_MIN;
        }
        PropertyPolicyBuilder builder(PropertyPairs{{"n", text}});
        int32_t value = 99;
        EXPECT_EQ(PRESPropertyQosPolicy_getLongValue(builder.get(), &value, "n") != 0, read);
        EXPECT_EQ(value, read ? (int32_t)parsed : 99);
    }
}

TEST(PRESPropertyQosPolicyLookup, EitherLooksAtTheSecondPolicyFirst)
{
    PropertyPolicyBuilder first(PropertyPairs{{"n", "1"}, {"b", "yes"}, {"s", "first"}, {"only", "5"}});
    PropertyPolicyBuilder second(PropertyPairs{{"n", "2"}, {"b", "maybe"}, {"s", "second"}, {"only", "x"}});
    int32_t n = 0;
    EXPECT_TRUE(PRESPropertyQosPolicy_getLongValueFromEither(first.get(), second.get(), &n, "n"));
    EXPECT_EQ(n, 2);
    /* Not a number in the second: the first's. */
    EXPECT_TRUE(PRESPropertyQosPolicy_getLongValueFromEither(first.get(), second.get(), &n, "only"));
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(PRESPropertyQosPolicy_getLongValueFromEither(nullptr, second.get(), &n, "only"));
    QELBool b = QEL_FALSE;
    EXPECT_TRUE(PRESPropertyQosPolicy_getBooleanValueFromEither(first.get(), second.get(), &b, "b"));
    EXPECT_TRUE(b);
    EXPECT_STREQ(PRESPropertyQosPolicy_getValueFromEither(first.get(), second.get(), "s"), "second");
    EXPECT_STREQ(PRESPropertyQosPolicy_getValueFromEither(first.get(), nullptr, "s"), "first");
    EXPECT_EQ(PRESPropertyQosPolicy_getValue(first.get(), "S"), nullptr); /* names are case-sensitive */
}

TEST(PRESPropertyQosPolicyLookup, DomainTagOnlyWhenACurrentTagIsSet)
{
    PropertyPolicyBuilder builder(PropertyPairs{{"dds.domain_participant.domain_tag", "blue"}});
    EXPECT_EQ(PRESPropertyQosPolicy_getDomainTag(builder.get(), nullptr), nullptr);
    EXPECT_EQ(PRESPropertyQosPolicy_getDomainTag(builder.get(), ""), nullptr);
    EXPECT_STREQ(PRESPropertyQosPolicy_getDomainTag(builder.get(), "red"), "blue");
}

struct PrefixCase {
    const char *title;
    PropertyPairs properties;
    const char *prefix;
    const char *name;
    const char *expected;
};

TEST(PRESPropertyQosPolicyLookup, ByPrefixMatchesUnderThePrefixOrItsParent)
{
    const PrefixCase cases[] = {
        {"under the prefix", {{"a.b.c.name", "1"}}, "a.b.c", "name", "1"},
        {"under the parent", {{"a.b.name", "2"}}, "a.b.c", "name", "2"},
        {"first entry wins (parent first)", {{"a.b.name", "2"}, {"a.b.c.name", "1"}}, "a.b.c", "name", "2"},
        {"first entry wins (prefix first)", {{"a.b.c.name", "1"}, {"a.b.name", "2"}}, "a.b.c", "name", "1"},
        /* Asking for the text that follows the entry's name in the string area: no reading past its end. */
        {"exactly the prefix never matches", {{"a.b.c", "1"}}, "a.b.c", "1", nullptr},
        {"exactly the parent never matches", {{"a.b", "1"}}, "a.b.c", "1", nullptr},
        {"bare name does not match under a dotted prefix", {{"name", "1"}}, "a.b.c", "name", nullptr},
        {"prefix without a dot: bare name matches", {{"name", "3"}}, "plugin", "name", "3"},
        {"prefix without a dot: name under it", {{"plugin.name", "4"}}, "plugin", "name", "4"},
        {"leading dot is no separator", {{"name", "5"}}, ".plugin", "name", "5"},
        {"empty prefix: exact name", {{"x.name", "6"}, {"name", "7"}}, "", "name", "7"},
        {"other tree", {{"z.y.name", "8"}}, "a.b.c", "name", nullptr},
    };
    for (const PrefixCase &c : cases) {
        SCOPED_TRACE(c.title);
        PropertyPolicyBuilder builder(c.properties);
        const char *value = PRESPropertyQosPolicy_lookupByPrefix(builder.get(), c.prefix, c.name);
        if (c.expected == nullptr) {
            EXPECT_EQ(value, nullptr);
        } else {
            EXPECT_STREQ(value, c.expected);
        }
    }
}

} // namespace
