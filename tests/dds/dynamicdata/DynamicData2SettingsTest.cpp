#include <gtest/gtest.h>

#include "../typecode/TypeCodeTestSupport.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2Settings.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "reda/InlineMemory.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

DDS_DynamicDataProperty property(int32_t initial, int32_t maximum, int32_t increment)
{
    DDS_DynamicDataProperty p{};
    p.buffer_initial_size = initial;
    p.buffer_max_size = maximum;
    p.buffer_max_size_increment = increment;
    return p;
}

TEST(DynamicData2Property, RefusedPropertiesNameTheField)
{
    struct Case {
        DDS_DynamicDataProperty p;
        const char *message;
    };
    const Case cases[] = {
        {property(-1, -1, 0), " Property invalid: buffer_initial_size.\n"},
        {property((1 << 30) + 1, -1, 0), " Property invalid: buffer_initial_size.\n"},
        {property(1024, 0, 0), " Property invalid: buffer_max_size.\n"},
        {property(1024, -2, 0), " Property invalid: buffer_max_size.\n"},
        {property(1024, 512, 0), " Properties inconsistent: buffer_max_size, buffer_initial_size.\n"},
        {property(1024, 1024, 1), " Property invalid: buffer_max_size_increment.\n"},
        {property(1024, -1, (1 << 28) + 1), " Property invalid: buffer_max_size_increment.\n"},
        {property(1024, -1, -1), " Property invalid: buffer_max_size_increment.\n"},
    };
    for (const Case &c : cases) {
        Capture capture;
        EXPECT_FALSE(DDS_DynamicData2_checkProperty(&c.p, "checking"));
        EXPECT_TRUE(capture.contains(c.message)) << capture.output();
        EXPECT_TRUE(capture.contains("checking")) << capture.output();
    }
    const DDS_DynamicDataProperty accepted[] = {property(0, -1, 0), property(1 << 30, -1, 1 << 28),
                                                property(1024, 1024, 0), property(1024, 4096, 256)};
    for (const DDS_DynamicDataProperty &p : accepted) {
        EXPECT_TRUE(DDS_DynamicData2_checkProperty(&p, "checking"));
    }
}

TEST(DynamicData2Property, MemorySettings)
{
    struct Case {
        DDS_DynamicDataProperty p;
        uint32_t initial;
        int32_t growth;
    };
    const Case cases[] = {
        {property(1024, -1, 256), 1024, 25},
        {property(1024, 1024, 0), 1024, 50},
        {property(1024, -1, 0), 1024, 100},
        {property(1024, -1, 1024), 1024, 100},
        {property(10, -1, 64), 128, 50},
        {property(1 << 30, -1, 0), 0x7FFFFFFFu, 100},
        {property(1 << 20, -1, 20000), 1 << 20, 1},
        /* The 32-bit product of area and increment wraps to 0: full growth. */
        {property(1 << 20, -1, 1 << 14), 1 << 20, 100},
    };
    for (const Case &c : cases) {
        DDS_DynamicData2MemorySettings settings = {0, -1, 50};
        DDS_DynamicData2_setMemorySettings(&settings, &c.p);
        EXPECT_EQ(settings.initialSize, c.initial);
        EXPECT_EQ(settings.maximumSize, 0x7FFFFFFF);
        EXPECT_EQ(settings.growthPercentage, c.growth)
            << c.p.buffer_initial_size << " " << c.p.buffer_max_size_increment;
    }
}

TEST(DynamicData2Property, FirstAreaHoldsTheSample)
{
    DDS_TypeCode *tc = tcStruct("S");
    DDS_TypeCode *big = tcArray({1000}, &DDS_g_tc_long);
    tcAdd(tc, "big", big);
    tcDelete(big);
    DDS_TCError ex = 0;
    DDS_TypeCodeSupport2_generateOffsets(tc, &ex);
    ASSERT_EQ(ex, 0);
    DDS_DynamicData2MemorySettings settings = {128, 0x7FFFFFFF, 30};
    REDAInlineMemoryProperty p;
    DDS_DynamicData2_getInlineMemoryProperty(&p, &settings, tc);
    EXPECT_EQ(p.size, REDAInlineMemory_getSizeForOneBlock(4000));
    EXPECT_EQ(p.maximalSize, 0x7FFFFFFF);
    EXPECT_EQ(p.growthPercentage, 30);
    settings.initialSize = 1 << 20;
    DDS_DynamicData2_getInlineMemoryProperty(&p, &settings, tc);
    EXPECT_EQ(p.size, 1 << 20);
    DDS_TypeCode_delete_sample_access_information(tc, &ex);
    tcDelete(tc);
}

class DynamicData2SharedType : public ::testing::Test {
protected:
    void TearDown() override { DDS_TypeCodeFactory_finalize_instance(); }
};

TEST_F(DynamicData2SharedType, EqualTypesShareOneLaidOutTypeCodeAndProgramSet)
{
    DDS_TypeCode *tc = tcStruct("S");
    tcAdd(tc, "a", &DDS_g_tc_octet);
    tcAdd(tc, "b", &DDS_g_tc_long);
    DDS_TypeCode *same = tcClone(tc);

    DDS_TypeCodeFactoryTypeCodeProgramsData *programs1 = nullptr, *programs2 = nullptr;
    DDS_TypeCodeFactoryTypeCodeData *e1 = DDS_DynamicData2_assert_typecode(&programs1, tc, 1, 2);
    DDS_TypeCodeFactoryTypeCodeData *e2 = DDS_DynamicData2_assert_typecode(&programs2, same, 1, 2);
    ASSERT_NE(e1, nullptr);
    ASSERT_NE(programs1, nullptr);
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(programs1, programs2);
    EXPECT_EQ(e1->language, 7);
    EXPECT_EQ(e1->optimizationLevel, 2);
    EXPECT_NE(e1->typeCode, tc);
    EXPECT_EQ(programs1->programs.parameters.externalStride, 4);
    EXPECT_EQ(programs1->programs.parameters.generateFlattenedTypePrograms, 1);

    /* The shared clone is laid out and carries the dynamic-data plug-in with its programs. */
    EXPECT_EQ(DDS_TypeCodeSupport2_getValueSize(e1->typeCode), 8u);
    EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(e1->typeCode, 1), 4u);
    DDS_DynamicData2XCdrTypePlugin *plugin = DDS_TypeCodeSupport2_getTypePlugin(e1->typeCode);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->initializeSample, DDS_DynamicData2Interpreter_initializeSample);
    ASSERT_NE(plugin->pluginData, nullptr);
    EXPECT_NE(plugin->pluginData->initializeProgram, nullptr);

    /* The user's form is a separate entry at level 0, without layout or programs. */
    DDS_TypeCodeFactoryTypeCodeProgramsData *none = programs1;
    DDS_TypeCodeFactoryTypeCodeData *user = DDS_DynamicData2_assert_typecode(&none, tc, 0, 0);
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user, e1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(user->typeCode->sampleAccessInfo, nullptr);
    tcDelete(tc);
    tcDelete(same);
}

} // namespace
