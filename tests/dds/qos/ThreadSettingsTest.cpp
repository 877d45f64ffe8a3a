#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/ThreadSettings.h"

namespace {

void setCpus(DDS_LongSeq *list, std::initializer_list<DDS_Long> cpus)
{
    ASSERT_TRUE(DDS_LongSeq_ensure_length(list, (DDS_Long)cpus.size(), (DDS_Long)cpus.size()));
    DDS_Long i = 0;
    for (DDS_Long cpu : cpus) {
        *DDS_LongSeq_get_reference(list, i++) = cpu;
    }
}

std::vector<DDS_Long> cpusOf(DDS_LongSeq *list)
{
    std::vector<DDS_Long> cpus;
    for (DDS_Long i = 0; i < DDS_LongSeq_get_length(list); i++) {
        cpus.push_back(DDS_LongSeq_get(list, i));
    }
    return cpus;
}

struct ThreadSettingsTest : ::testing::Test {
    DDS_ThreadSettings_t settings = DDS_THREAD_SETTINGS_DEFAULT;
    DDS_ThreadSettings_t other = DDS_THREAD_SETTINGS_DEFAULT;
    void TearDown() override
    {
        DDS_ThreadSettings_t_finalize(&settings);
        DDS_ThreadSettings_t_finalize(&other);
    }
    std::string save()
    {
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &settings, c); });
        EXPECT_TRUE(saved.consistent);
        return saved.text;
    }
};

} // namespace

TEST_F(ThreadSettingsTest, CpuListToBitmapSkipsOutOfRangeAndCountsDuplicatesOnce)
{
    setCpus(&settings.cpu_list, {3, 1, 3, 2000, -1});
    QELOsapiCpuBitmap bitmap;
    EXPECT_EQ(DDS_RETCODE_OK,
              DDS_ThreadSettings_CpuListToBitmap(&bitmap, &settings.cpu_list, DDS_THREAD_SETTINGS_CPU_RR_ROTATION));
    EXPECT_EQ(0xAu, bitmap.bits[0]);
    for (int word = 1; word < QEL_OSAPI_CPU_BITMAP_WORDS; word++) {
        EXPECT_EQ(0u, bitmap.bits[word]);
    }
    EXPECT_EQ(2, bitmap.cpuCount);
    EXPECT_EQ(1, bitmap.rotate);

    DDS_ThreadSettingsCpuRotationKind rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ThreadSettings_CpuListFromBitmap(&bitmap, &other.cpu_list, &rotation));
    EXPECT_EQ((std::vector<DDS_Long>{1, 3}), cpusOf(&other.cpu_list));
    EXPECT_EQ(DDS_THREAD_SETTINGS_CPU_RR_ROTATION, rotation);
}

TEST_F(ThreadSettingsTest, HighestCpuRoundTrips)
{
    setCpus(&settings.cpu_list, {1023, 0, 32});
    QELOsapiCpuBitmap bitmap;
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_ThreadSettings_CpuListToBitmap(&bitmap, &settings.cpu_list, DDS_THREAD_SETTINGS_CPU_NO_ROTATION));
    EXPECT_EQ(0x80000000u, bitmap.bits[31]);
    DDS_ThreadSettingsCpuRotationKind rotation;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ThreadSettings_CpuListFromBitmap(&bitmap, &other.cpu_list, &rotation));
    EXPECT_EQ((std::vector<DDS_Long>{0, 32, 1023}), cpusOf(&other.cpu_list));
}

TEST_F(ThreadSettingsTest, BadRotationIsRefusedBothWays)
{
    setCpus(&settings.cpu_list, {2});
    QELOsapiCpuBitmap bitmap;
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_ThreadSettings_CpuListToBitmap(&bitmap, &settings.cpu_list, (DDS_ThreadSettingsCpuRotationKind)2));
    EXPECT_EQ(0, bitmap.rotate);
    EXPECT_EQ(1, bitmap.cpuCount);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: rotation"));

    bitmap.rotate = 5;
    DDS_ThreadSettingsCpuRotationKind rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ThreadSettings_CpuListFromBitmap(&bitmap, &other.cpu_list, &rotation));
    EXPECT_EQ(DDS_THREAD_SETTINGS_CPU_NO_ROTATION, rotation);
    EXPECT_EQ((std::vector<DDS_Long>{2}), cpusOf(&other.cpu_list));
}

TEST_F(ThreadSettingsTest, EmptySetGivesEmptyListAndNoRotation)
{
    setCpus(&other.cpu_list, {4, 5});
    QELOsapiCpuBitmap bitmap = {};
    bitmap.rotate = 1;
    DDS_ThreadSettingsCpuRotationKind rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ThreadSettings_CpuListFromBitmap(&bitmap, &other.cpu_list, &rotation));
    EXPECT_EQ(0, DDS_LongSeq_get_length(&other.cpu_list));
    EXPECT_EQ(DDS_THREAD_SETTINGS_CPU_NO_ROTATION, rotation);
}

TEST_F(ThreadSettingsTest, EqualityComparesCpuListsAsSets)
{
    setCpus(&settings.cpu_list, {1, 2});
    setCpus(&other.cpu_list, {2, 1});
    EXPECT_TRUE(DDS_ThreadSettings_t_equals(&settings, &other));
    setCpus(&settings.cpu_list, {1, 1});
    EXPECT_FALSE(DDS_ThreadSettings_t_equals(&settings, &other));
    setCpus(&settings.cpu_list, {1, 2});
    settings.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    EXPECT_FALSE(DDS_ThreadSettings_t_equals(&settings, &other));
    settings.cpu_rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
    settings.stack_size = 65536;
    EXPECT_FALSE(DDS_ThreadSettings_t_equals(&settings, &other));
    EXPECT_TRUE(DDS_ThreadSettings_t_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_ThreadSettings_t_equals(&settings, nullptr));
}

TEST_F(ThreadSettingsTest, CopyOwnsItsCpuList)
{
    DDS_ThreadSettings_t *source = new DDS_ThreadSettings_t;
    DDS_ThreadSettings_t_initialize(source);
    source->mask = DDS_THREAD_SETTINGS_STDIO;
    source->priority = 7;
    source->cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    setCpus(&source->cpu_list, {5, 6, 7});
    ASSERT_EQ(&settings, DDS_ThreadSettings_t_copy(&settings, source));
    EXPECT_TRUE(DDS_ThreadSettings_t_equals(&settings, source));
    DDS_ThreadSettings_t_finalize(source);
    delete source;
    EXPECT_EQ((std::vector<DDS_Long>{5, 6, 7}), cpusOf(&settings.cpu_list));
    EXPECT_EQ(7, settings.priority);

    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_ThreadSettings_t_copy(&settings, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: from"));
}

TEST_F(ThreadSettingsTest, SaveWritesMaskNamesListAndRotation)
{
    settings.mask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
    setCpus(&settings.cpu_list, {0, 2});
    EXPECT_EQ("<thread>\n"
              "    <mask>THREAD_SETTINGS_FLOATING_POINT | THREAD_SETTINGS_STDIO</mask>\n"
              "    <priority>0</priority>\n"
              "    <stack_size>-1</stack_size>\n"
              "    <cpu_list>\n"
              "        <element>0</element>\n"
              "        <element>2</element>\n"
              "    </cpu_list>\n"
              "    <cpu_rotation>THREAD_SETTINGS_CPU_NO_ROTATION</cpu_rotation>\n"
              "</thread>\n",
              save());
    settings.mask = 4u;
    DDS_LongSeq_set_length(&settings.cpu_list, 0);
    settings.cpu_rotation = DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
    EXPECT_EQ("<thread>\n"
              "    <mask></mask>\n"
              "    <priority>0</priority>\n"
              "    <stack_size>-1</stack_size>\n"
              "    <cpu_list>\n"
              "    </cpu_list>\n"
              "    <cpu_rotation>THREAD_SETTINGS_CPU_RR_ROTATION</cpu_rotation>\n"
              "</thread>\n",
              save());
}

TEST_F(ThreadSettingsTest, SaveStopsAtAnUnknownRotation)
{
    settings.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)3;
    PolicyLogCapture log;
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_ThreadSettings_save("thread", &settings, c); });
    EXPECT_EQ(1, saved.error);
    EXPECT_EQ(std::string::npos, saved.text.find("</thread>"));
    EXPECT_TRUE(log.contains("found inconsistent entity thread, field cpu_rotation"));
}
