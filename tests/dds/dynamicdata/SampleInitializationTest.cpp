#include <gtest/gtest.h>
#include <string.h>

#include "../../support/ModuleLogCapture.h"
#include "../typecode/TypeCodeTestSupport.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2Settings.h"
#include "reda/InlineMemory.h"
#include "xcdr/SampleProgram.h"
#include "xcdr/XCdrLog.h"

namespace {

class SampleInitialization : public ::testing::Test {
protected:
    void TearDown() override { DDS_TypeCodeFactory_finalize_instance(); }
};

TEST_F(SampleInitialization, SharedTypeInitializesAndFinalizesASample)
{
    DDS_TypeCode *tc = tcStruct("S");
    tcAdd(tc, "a", &DDS_g_tc_long);
    tcAdd(tc, "b", &DDS_g_tc_octet);
    DDS_TypeCode *longs = tcArray({4}, &DDS_g_tc_long);
    tcAdd(tc, "c", longs);
    tcDelete(longs);
    tcAdd(tc, "d", &DDS_g_tc_short, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);

    DDS_TypeCodeFactoryTypeCodeProgramsData *programs = nullptr;
    DDS_TypeCodeFactoryTypeCodeData *entry = DDS_DynamicData2_assert_typecode(&programs, tc, 1, 2);
    ASSERT_NE(entry, nullptr);
    DDS_TypeCode *laidOut = entry->typeCode;
    EXPECT_EQ(DDS_TypeCodeSupport2_getValueSize(laidOut), 28u);
    DDS_DynamicData2XCdrTypePlugin *plugin = DDS_TypeCodeSupport2_getTypePlugin(laidOut);
    ASSERT_NE(plugin, nullptr);

    REDAInlineMemoryProperty p;
    REDAInlineMemory_getDefaultProperty(&p);
    p.size = 4096;
    REDAInlineMemory *memory = REDAInlineMemory_new(&p);
    ASSERT_NE(memory, nullptr);
    DDS_DynamicData2InterpreterUserData userData = {&memory, QEL_TRUE};
    void *values = REDAInlineMemory_reserveBuffer(&memory, 28, QEL_TRUE);
    ASSERT_NE(values, nullptr);
    memset(values, 0x5A, 28);
    ModuleLogCapture<&QELXCdrLog_g_masks, QELXCdrLog_setMasks, true> cap;
    ASSERT_TRUE(plugin->initializeSample(values, laidOut, nullptr, &userData, plugin->pluginData)) << cap.output();
    int32_t a = -1;
    memcpy(&a, values, 4);
    EXPECT_EQ(a, 0);
    int32_t elements[4];
    memcpy(elements, static_cast<char *>(values) + 8, sizeof(elements));
    for (int32_t e : elements)
        EXPECT_EQ(e, 0);
    uint32_t optional = 1;
    memcpy(&optional, static_cast<char *>(values) + 24, 4);
    EXPECT_EQ(optional, 0u);

    QELXCdrSampleContext context = {&userData, 0, 0, QEL_XCDR_BINDING_DYNAMIC_DATA};
    EXPECT_TRUE(QELXCdrSampleInterpreter_finalizeSample(values, laidOut, plugin->pluginData->finalizeProgram, nullptr,
                                                        &context));
    REDAInlineMemory_delete(memory);
    tcDelete(tc);
}

} // namespace
