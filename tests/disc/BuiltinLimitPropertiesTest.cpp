#include <gtest/gtest.h>

#include <string>

#include "disc/BuiltinLimitProperties.h"

namespace {

TEST(DISCBuiltinLimitProperties, ParticipantLimitsFitTheirAreaAtTheWidestValues)
{
    PRESPropertyQosPolicy properties;
    ASSERT_TRUE(DISCBuiltin_createParticipantProperties(&properties, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                                                        INT32_MIN, INT32_MIN));
    EXPECT_EQ(properties.length, 6u);
    EXPECT_EQ(properties.stringCapacity, 371);
    EXPECT_STREQ(PRESPropertyQosPolicy_getValue(&properties, "DiscIdentityTokenLength"), "-2147483648");
    EXPECT_FALSE(properties.entries[0].propagate);
    DISCBuiltin_finalizeProperties(&properties);
    EXPECT_EQ(properties.entries, nullptr);

    ASSERT_TRUE(DISCBuiltin_createParticipantProperties(&properties, 64, 3, 100, 2, 512, 0));
    EXPECT_STREQ(PRESPropertyQosPolicy_getValue(&properties, "DiscBuiltinPropertyListMaxLength"), "3");
    EXPECT_STREQ(PRESPropertyQosPolicy_getValue(&properties, "DiscPermissionsTokenLength"), "0");
    DISCBuiltin_finalizeProperties(&properties);
}

TEST(DISCBuiltinLimitProperties, EndpointLimitsByKind)
{
    DISCBuiltinEndpointLimits widest;
    int32_t *fields = (int32_t *)&widest;
    for (size_t i = 0; i < sizeof(widest) / sizeof(int32_t); ++i)
        fields[i] = INT32_MIN;
    struct Case {
        int32_t type;
        uint32_t entries;
        int32_t capacity;
        const char *first;
    } cases[] = {{2, 18, 1028, "DiscBuiltinLocatorFilterSeqMaxLength"},
                 {1, 17, 954, "DiscBuiltinCFTPropertyMaxLength"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        PRESPropertyQosPolicy properties;
        ASSERT_TRUE(DISCBuiltin_createEndpointProperties(&properties, &widest, c.type));
        EXPECT_EQ(properties.length, c.entries);
        EXPECT_EQ(properties.maximum, c.entries);
        EXPECT_EQ(properties.stringCapacity, c.capacity);
        EXPECT_STREQ(properties.entries[0].name, c.first);
        EXPECT_STREQ(properties.entries[c.entries - 1].name, "DiscLBID");
        DISCBuiltin_finalizeProperties(&properties);
    }
    PRESPropertyQosPolicy properties = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    EXPECT_FALSE(DISCBuiltin_createEndpointProperties(&properties, &widest, 3));
    DISCBuiltin_finalizeProperties(&properties);
}

} // namespace
