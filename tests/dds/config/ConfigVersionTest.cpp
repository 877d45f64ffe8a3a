#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "dds/config/ConfigVersion.h"
#include "osapi/Osapi.h"

TEST(ConfigVersionTest, TextHoldsCoreThenInterfaceIdentifierOnItsOwnLine)
{
    const char *text = HUVA_Config_Version_to_string();
    ASSERT_NE(text, nullptr);
    std::string expectedStart = std::string(QELOsapi_getCoreBuildString()) + "\n";
    EXPECT_EQ(std::string(text).compare(0, expectedStart.size(), expectedStart), 0) << text;
    EXPECT_GT(strlen(text), expectedStart.size());
    EXPECT_LT(strlen(text), 512u);
    EXPECT_EQ(HUVA_Config_Version_to_string(), text) << "made once";
}

TEST(ConfigVersionTest, ProductVersionIsFilledOnceAndStaysTheSame)
{
    DDS_ProductVersion_t first = HUVA_Config_Version_get_product_version();
    DDS_ProductVersion_t again = HUVA_Config_Version_get_product_version();
    EXPECT_EQ(memcmp(&first, &again, sizeof(first)), 0);
}
