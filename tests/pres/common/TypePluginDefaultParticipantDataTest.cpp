#include <gtest/gtest.h>

#include "TypePluginTestSupport.h"

namespace {

struct ParticipantDataCase {
    const char *title;
    std::vector<std::pair<std::string, std::string>> properties;
    bool created;
    QELBool databaseHistory;
    int32_t sampleCacheInitialSize;
    QELBool acceptUnknownEnumValue;
    QELBool acceptUnknownUnionDiscriminator;
    const char *message;
};

TEST(PRESTypePluginDefaultParticipantData, TakesItsSettingsFromTheParticipantProperties)
{
    const ParticipantDataCase cases[] = {
        {"defaults", {}, true, QEL_FALSE, 32, QEL_FALSE, QEL_FALSE, nullptr},
        {"database history",
         {{"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
          {"dds.data_writer.history.odbc_plugin.builtin.sample_cache_init_size", "0100"}},
         true,
         QEL_TRUE,
         100,
         QEL_FALSE,
         QEL_FALSE,
         nullptr},
        {"other history plug-in, negative cache size",
         {{"dds.data_writer.history.plugin_name", "dds.data_writer.history.memory_plugin"},
          {"dds.data_writer.history.odbc_plugin.builtin.sample_cache_init_size", "-5"}},
         true,
         QEL_FALSE,
         0,
         QEL_FALSE,
         QEL_FALSE,
         nullptr},
        {"assignability",
         {{"dds.sample_assignability.accept_unknown_enum_value", "YES"},
          {"dds.sample_assignability.accept_unknown_union_discriminator", "1"}},
         true,
         QEL_FALSE,
         32,
         QEL_TRUE,
         QEL_TRUE,
         nullptr},
        {"invalid assignability",
         {{"dds.sample_assignability.accept_unknown_union_discriminator", "sometimes"}},
         false,
         QEL_FALSE,
         0,
         QEL_FALSE,
         QEL_FALSE,
         "unexpected property value for dds.sample_assignability.accept_unknown_union_discriminator property"},
    };
    for (const ParticipantDataCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestPropertyList properties(c.properties);
        PRESTypePluginParticipantInfo info = {*properties.get(), nullptr, nullptr};
        PRESLogCapture log;
        PRESTypePluginDefaultParticipantData *data = PRESTypePluginDefaultParticipantData_new(&info);
        ASSERT_EQ(data != nullptr, c.created);
        if (data == nullptr) {
            EXPECT_NE(log.output().find(c.message), std::string::npos) << log.output();
            continue;
        }
        EXPECT_EQ(data->pluginWords[0], -2);
        EXPECT_EQ(data->pluginWords[1], 0);
        EXPECT_EQ(data->pluginWords[2], -2);
        EXPECT_EQ(data->databaseHistory, c.databaseHistory);
        EXPECT_EQ(data->sampleCacheInitialSize, c.sampleCacheInitialSize);
        EXPECT_EQ(data->sampleAssignability.acceptUnknownEnumValue, c.acceptUnknownEnumValue);
        EXPECT_EQ(data->sampleAssignability.acceptUnknownUnionDiscriminator, c.acceptUnknownUnionDiscriminator);
        EXPECT_EQ(data->builtinTypeConfigData, nullptr);
        EXPECT_EQ(data->bufferPool, nullptr);
        PRESTypePluginDefaultParticipantData_delete(data);
    }
    PRESTypePluginDefaultParticipantData_delete(nullptr);
}

TEST(PRESTypePluginSampleAssignabilityProperty, AbsentSettingsKeepTheDefaults)
{
    const PRESTypePluginSampleAssignabilityProperty defaults = {QEL_TRUE, QEL_TRUE};
    TestPropertyList properties(TestProperties{{"dds.sample_assignability.accept_unknown_enum_value", "false"}});
    PRESTypePluginSampleAssignabilityProperty out = {7, 7};
    ASSERT_TRUE(PRESTypePluginSampleAssignabilityProperty_initialize(&defaults, properties.get(), &out));
    EXPECT_EQ(out.acceptUnknownEnumValue, QEL_FALSE);
    EXPECT_EQ(out.acceptUnknownUnionDiscriminator, QEL_TRUE);

    TestPropertyList bad(TestProperties{{"dds.sample_assignability.accept_unknown_enum_value", "2"}});
    PRESLogCapture log;
    out = {7, 7};
    EXPECT_FALSE(PRESTypePluginSampleAssignabilityProperty_initialize(&defaults, bad.get(), &out));
    EXPECT_EQ(out.acceptUnknownEnumValue, 7); /* a refused list leaves the output alone */
    EXPECT_NE(log.output().find("unexpected property value for dds.sample_assignability.accept_unknown_enum_value "
                                "property"),
              std::string::npos);
}

} // namespace
