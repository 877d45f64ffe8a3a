#include <gtest/gtest.h>

#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/SaveContextTestSupport.h"

TEST(PolicyHelpers, DurationSaveNamesEachInfiniteWordOnItsOwn)
{
    const struct {
        DDS_Duration_t duration;
        const char *sec;
        const char *nanosec;
    } rows[] = {
        {{0x7FFFFFFF, 5u}, "DURATION_INFINITE_SEC", "5"},
        {{-1, 0x7FFFFFFFu}, "-1", "DURATION_INFINITE_NSEC"},
        {{12, 4000000000u}, "12", "4000000000"},
    };
    for (const auto &row : rows) {
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_Duration_save("period", &row.duration, c); }, 1);
        EXPECT_TRUE(saved.consistent);
        EXPECT_EQ(std::string("    <period>\n        <sec>") + row.sec + "</sec>\n        <nanosec>" + row.nanosec +
                      "</nanosec>\n    </period>\n",
                  saved.text);
        EXPECT_EQ(row.duration.sec == 0x7FFFFFFF || row.duration.nanosec == 0x7FFFFFFFu,
                  DDS_Duration_is_infiniteI(&row.duration) != 0);
        DDS_Duration_t copy = {};
        DDS_Duration_copy(&copy, &row.duration);
        EXPECT_TRUE(DDS_Duration_equalsI(&copy, &row.duration));
    }
    const DDS_Duration_t a = {0x7FFFFFFF, 0u};
    const DDS_Duration_t b = DDS_DURATION_INFINITE;
    EXPECT_FALSE(DDS_Duration_equalsI(&a, &b));
}

TEST(PolicyHelpers, EnumNamesAndFieldDifferences)
{
    const DDS_QosEnumName names[] = {{0, "ZERO"}, {3, "THREE"}};
    EXPECT_STREQ("THREE", DDS_QosEnumName_lookup(names, 2, 3));
    EXPECT_EQ(nullptr, DDS_QosEnumName_lookup(names, 2, 1));

    struct Pair {
        DDS_Long first;
        DDS_Duration_t second;
    };
    const DDS_QosField fields[] = {
        DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Pair, first, 0u),
        DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, Pair, second, 0u),
    };
    const Pair left = {1, {2, 3u}};
    Pair right = left;
    EXPECT_EQ(-1, DDS_QosFields_firstDifferenceI(&left, &right, fields, 2));
    right.second.nanosec = 4;
    EXPECT_EQ(1, DDS_QosFields_firstDifferenceI(&left, &right, fields, 2));
}

TEST(PolicyHelpers, FieldsNotWrittenAreStillCompared)
{
    struct Pair {
        DDS_Long shown;
        DDS_Long hidden;
    };
    const DDS_QosField fields[] = {
        DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Pair, shown, 0u),
        DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Pair, hidden, DDS_QOS_FIELD_NOT_WRITTEN),
    };
    const Pair left = {1, 2};
    SavedText saved =
        saveAllWays([&](QELXMLSaveContext *c) { DDS_QosFields_saveI("pair", &left, nullptr, fields, 2, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<shown>1</shown>\n", saved.text);
    Pair right = left;
    right.hidden = 3;
    EXPECT_EQ(1, DDS_QosFields_firstDifferenceI(&left, &right, fields, 2));
}
