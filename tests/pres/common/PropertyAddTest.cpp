#include <gtest/gtest.h>

#include <string.h>

#include "PropertyPolicyBuilder.h"

namespace {

struct AddCase {
    const char *title;
    uint32_t maximum;
    int32_t capacity;
    int prefilled; /* entries "p0", "p1", ... with value "v" added first */
    const char *name;
    const char *value; /* null: integer 42 */
    bool succeeds;
    const char *message; /* the log text of a failure */
};

/* "p0" + "v" take 5 bytes each. */
const AddCase kAddCases[] = {
    {"string value", 4, 64, 0, "name", "value", true, nullptr},
    {"integer value", 4, 64, 0, "count", nullptr, true, nullptr},
    {"full policy", 2, 64, 2, "name", "value", false, "propertyQos length exceed maximum count 2"},
    {"name fills the room without its terminator", 4, 9, 1, "abcd", "v", false,
     "propertyQos space left for name exceed maximum count 4"},
    {"name and terminator fit, value does not", 4, 10, 1, "abcd", "v", false,
     "propertyQos space left for value exceed maximum count 0"},
    {"empty value", 4, 64, 0, "name", "", false, "propertyQos space left for value exceed maximum count 59"},
    {"value exactly fits with its terminator", 4, 12, 1, "ab", "cd", true, nullptr},
};

TEST(PRESPropertyQosPolicyAdd, AppendsOrRefusesAndLeavesThePolicyAsItWas)
{
    for (const AddCase &c : kAddCases) {
        SCOPED_TRACE(c.title);
        PropertyPolicyBuilder builder(PolicyCapacity{c.maximum, c.capacity});
        PRESPropertyQosPolicy *policy = builder.get();
        for (int i = 0; i < c.prefilled; ++i) {
            const std::string name = "p" + std::to_string(i);
            ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(policy, name.c_str(), "v"));
        }
        const uint32_t lengthBefore = policy->length;
        const int32_t usedBefore = policy->stringUsed;
        PRESLogCapture log;
        QELBool added = c.value != nullptr ? PRESPropertyQosPolicy_addStringProperty(policy, c.name, c.value)
                                           : PRESPropertyQosPolicy_addIntegerProperty(policy, c.name, 42);
        EXPECT_EQ(added != 0, c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(policy->length, lengthBefore + 1);
            const PRESProperty &entry = policy->entries[lengthBefore];
            EXPECT_STREQ(entry.name, c.name);
            EXPECT_STREQ(entry.value, c.value != nullptr ? c.value : "42");
            EXPECT_FALSE(entry.propagate);
            /* Strings live in the policy's area, packed after what was there. */
            EXPECT_EQ(entry.name, policy->stringArea + usedBefore);
            EXPECT_EQ(policy->stringUsed,
                      usedBefore + (int32_t)strlen(entry.name) + 1 + (int32_t)strlen(entry.value) + 1);
            EXPECT_EQ(log.output(), "");
        } else {
            EXPECT_EQ(policy->length, lengthBefore);
            EXPECT_EQ(policy->stringUsed, usedBefore);
            EXPECT_NE(log.output().find(c.message), std::string::npos) << log.output();
        }
    }
}

TEST(PRESPropertyQosPolicyAdd, IntegerValuesPrintInDecimalWithThePropagateFlag)
{
    PropertyPolicyBuilder builder(PolicyCapacity{8, 512});
    ASSERT_TRUE(PRESPropertyQosPolicy_addIntegerPropertyWithPropagate(builder.get(), "neg", -2147483647 - 1, QEL_TRUE));
    ASSERT_TRUE(PRESPropertyQosPolicy_addPropertyWithType("kind0", builder.get(), "text", QEL_FALSE,
                                                          PRES_PROPERTY_KIND_STRING));
    EXPECT_STREQ(builder.get()->entries[0].value, "-2147483648");
    EXPECT_TRUE(builder.get()->entries[0].propagate);
    EXPECT_STREQ(builder.get()->entries[1].value, "text");
}

TEST(PRESPropertyQosPolicyCopy, CopiesIntoTheDestinationsOwnArea)
{
    PropertyPolicyBuilder source(PropertyPairs{{"a", "1"}, {"bb", "22"}});
    source.get()->entries[1].propagate = QEL_TRUE;
    PropertyPolicyBuilder destination(PolicyCapacity{2, 16});
    ASSERT_TRUE(PRESPropertyQosPolicy_copy(destination.get(), source.get()));
    PRESPropertyQosPolicy *d = destination.get();
    EXPECT_EQ(d->length, 2u);
    EXPECT_EQ(d->stringUsed, 10);
    EXPECT_STREQ(d->entries[1].name, "bb");
    EXPECT_STREQ(d->entries[1].value, "22");
    EXPECT_TRUE(d->entries[1].propagate);
    EXPECT_GE(d->entries[0].name, d->stringArea);
    EXPECT_LT(d->entries[1].value, d->stringArea + d->stringCapacity);
    EXPECT_EQ(PRESPropertyQosPolicy_compare(d, source.get()), 0);
}

struct CopyFailureCase {
    const char *title;
    uint32_t maximum;
    int32_t capacity;
    int32_t sourceUsedOverride; /* -1 keeps the real count */
    const char *message;
    uint32_t lengthAfter; /* the checks refuse before touching the destination; the copy empties it */
};

const CopyFailureCase kCopyFailures[] = {
    {"more entries than slots", 1, 64, -1, "input length exceed maximum count 1", 1},
    {"more string bytes than the area", 4, 9, -1, "input string length exceed maximum count 9", 1},
    /* A source whose count understates its strings passes the checks but not the copy. */
    {"first entry does not fit", 4, 3, 0, nullptr, 0},
};

TEST(PRESPropertyQosPolicyCopy, RefusesWhatDoesNotFit)
{
    for (const CopyFailureCase &c : kCopyFailures) {
        SCOPED_TRACE(c.title);
        PropertyPolicyBuilder source(PropertyPairs{{"a", "1"}, {"bb", "22"}});
        if (c.sourceUsedOverride >= 0) {
            source.get()->stringUsed = c.sourceUsedOverride;
        }
        PropertyPolicyBuilder destination(PolicyCapacity{c.maximum, c.capacity});
        if (c.capacity >= 4) {
            ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(destination.get(), "x", "y"));
        } else {
            destination.get()->length = 1; /* a stale entry the copy must drop */
        }
        PRESLogCapture log;
        EXPECT_FALSE(PRESPropertyQosPolicy_copy(destination.get(), source.get()));
        EXPECT_EQ(destination.get()->length, c.lengthAfter);
        if (c.message != nullptr) {
            EXPECT_NE(log.output().find(c.message), std::string::npos) << log.output();
        }
    }
}

TEST(PRESPropertyQosPolicyCopy, CopyEntriesStopsAtTheFirstEntryThatDoesNotFit)
{
    PropertyPolicyBuilder source(PropertyPairs{{"a", "1"}, {"bb", "22"}});
    PropertyPolicyBuilder destination(PolicyCapacity{4, 6});
    EXPECT_FALSE(PRESPropertyQosPolicy_copyEntries(destination.get(), source.get()));
    EXPECT_EQ(destination.get()->length, 1u);
    EXPECT_EQ(destination.get()->stringUsed, 4);
    EXPECT_STREQ(destination.get()->entries[0].name, "a");
}

struct CompareCase {
    const char *title;
    std::vector<std::pair<std::string, std::string>> left;
    std::vector<std::pair<std::string, std::string>> right;
    bool rightPropagates;
    int expected;
};

TEST(PRESPropertyQosPolicyCompare, LengthThenNamesThenValuesThenPropagate)
{
    const CompareCase cases[] = {
        {"equal", {{"a", "1"}}, {{"a", "1"}}, false, 0},
        {"longer is greater", {{"a", "1"}, {"b", "2"}}, {{"a", "1"}}, false, 1},
        {"shorter is less", {{"a", "1"}}, {{"a", "1"}, {"b", "2"}}, false, -1},
        {"name decides", {{"b", "1"}}, {{"a", "9"}}, false, 1},
        {"value decides", {{"a", "1"}}, {{"a", "2"}}, false, -1},
        {"propagate differs", {{"a", "1"}}, {{"a", "1"}}, true, -1},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(c.title);
        PropertyPolicyBuilder left(c.left);
        PropertyPolicyBuilder right(c.right);
        right.get()->entries[0].propagate = c.rightPropagates ? QEL_TRUE : QEL_FALSE;
        EXPECT_EQ(PRESPropertyQosPolicy_compare(left.get(), right.get()), c.expected);
        EXPECT_EQ(PRESDataTagQosPolicy_compare(left.get(), right.get()), c.expected);
    }
}

} // namespace
