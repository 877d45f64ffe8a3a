#include <gtest/gtest.h>

#include <string.h>

#include "dds/qos/DataRepresentation.h"
#include "netio/Locator.h"
#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"

namespace {

using PresentationLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

PRESDataRepresentationQosPolicy representations(std::initializer_list<DDS_DataRepresentationId_t> ids)
{
    PRESDataRepresentationQosPolicy policy = {4, 0, {}};
    for (DDS_DataRepresentationId_t id : ids) {
        policy.value[policy.length++] = id;
    }
    return policy;
}

struct RepresentationCase {
    const char *title;
    PRESDataRepresentationQosPolicy policy;
    const char *text;
    uint32_t mask;
    std::vector<uint16_t> encapsulations;
};

TEST(PRESDataRepresentationHelpers, TextMaskAndDefaultEncapsulationsFollowTheList)
{
    const RepresentationCase cases[] = {
        {"empty means XCDR", representations({}), "empty (XCDR)", 1u, {1}},
        {"XCDR and XCDR2", representations({0, 2}), "XCDR, XCDR2", 3u, {1, 7}},
        {"XCDR2 alone", representations({2}), "XCDR2", 2u, {7}},
        {"XML and an unknown id", representations({1, 9}), "XML, unknown", 0u, {1, 9}},
        {"a repeated id", representations({2, 2, 0}), "XCDR2, XCDR2, XCDR", 3u, {7, 1}},
    };
    for (const RepresentationCase &c : cases) {
        SCOPED_TRACE(c.title);
        char text[40];
        ASSERT_TRUE(PRESDataRepresentationQosPolicy_toString(&c.policy, text, sizeof(text)));
        EXPECT_STREQ(text, c.text);
        uint32_t mask = 0x100u;
        EXPECT_EQ(PRESDataRepresentationQosPolicy_toMask(&c.policy, &mask), 0);
        EXPECT_EQ(mask, 0x100u | c.mask);

        QELNetioLocator locators[2] = {};
        locators[1].encapsulationCount = 1;
        locators[1].encapsulations[0] = 6; /* already has one: kept as it is */
        ASSERT_TRUE(PRESCommon_fillLocatorDefaultEncapsulations(locators, 2, &c.policy));
        EXPECT_EQ(std::vector<uint16_t>(locators[0].encapsulations,
                                        locators[0].encapsulations + locators[0].encapsulationCount),
                  c.encapsulations);
        EXPECT_EQ(locators[1].encapsulationCount, 1);
        EXPECT_EQ(locators[1].encapsulations[0], 6);
    }
    uint32_t mask = 0;
    PRESDataRepresentationQosPolicy_toMask(nullptr, &mask);
    EXPECT_EQ(mask, 1u);
}

TEST(PRESDataRepresentationHelpers, TextThatDoesNotFitFails)
{
    const PRESDataRepresentationQosPolicy both = representations({0, 2});
    const struct {
        int32_t size;
        const char *log;
    } cases[] = {
        {3, "available space 3 < 4"}, /* "XCDR" is longer than the room */
        {4, "!snprintf"},             /* no room left for its terminator */
        {5, "available space 1 < 2"}, /* no room for the separator */
        {6, "!snprintf"},
        {7, "available space 1 < 5"},
        {11, "!snprintf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        PresentationLogCapture log;
        char text[16];
        EXPECT_FALSE(PRESDataRepresentationQosPolicy_toString(&both, text, c.size));
        EXPECT_TRUE(log.contains(c.log)) << log.output();
    }
    char exact[12];
    EXPECT_TRUE(PRESDataRepresentationQosPolicy_toString(&both, exact, sizeof(exact)));
    EXPECT_STREQ(exact, "XCDR, XCDR2");
}

TEST(PRESDataRepresentationHelpers, IncompatibleListsAreWarnedUnderTheCallersName)
{
    const PRESDataRepresentationQosPolicy writer = representations({2});
    const PRESDataRepresentationQosPolicy reader = representations({});
    PresentationLogCapture log;
    PRESLog_warnIncompatibleDataRepresentation("PRESPsService_matchTest", &writer, &reader);
    EXPECT_TRUE(log.contains("PRESPsService_matchTest"));
    EXPECT_TRUE(log.contains("incompatible data representation qos: writer XCDR2; reader empty (XCDR)"));
}

TEST(PRESDataRepresentationHelpers, CopyAndCompare)
{
    const PRESDataRepresentationQosPolicy source = representations({2, 0});
    PRESDataRepresentationQosPolicy copy = {0, 0, {}};
    ASSERT_TRUE(PRESDataRepresentationQosPolicy_copy(&copy, &source));
    EXPECT_EQ(copy.maximum, 4);
    EXPECT_EQ(copy.length, 2);
    EXPECT_EQ(PRESDataRepresentationQosPolicy_compare(&copy, &source), 0);
    const PRESDataRepresentationQosPolicy shorter = representations({2});
    const PRESDataRepresentationQosPolicy lower = representations({1, 0});
    EXPECT_EQ(PRESDataRepresentationQosPolicy_compare(&source, &shorter), -1);
    EXPECT_EQ(PRESDataRepresentationQosPolicy_compare(&shorter, &source), -1);
    EXPECT_EQ(PRESDataRepresentationQosPolicy_compare(&source, &lower), 1);
    EXPECT_EQ(PRESDataRepresentationQosPolicy_compare(&lower, &source), -1);
    EXPECT_EQ(PRESDataRepresentationQosPolicy_compare(nullptr, nullptr), 0);
    EXPECT_EQ(PRESDataRepresentationQosPolicy_compare(&source, nullptr), -1);
    const PRESDataRepresentationQosPolicy overlong = {4, 5, {}};
    EXPECT_FALSE(PRESDataRepresentationQosPolicy_copy(&copy, &overlong));
    EXPECT_EQ(copy.length, 2);
}

} // namespace
