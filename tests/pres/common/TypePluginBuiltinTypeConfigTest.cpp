#include <gtest/gtest.h>

#include "TypePluginTestSupport.h"

namespace {

struct ParticipantConfigCase {
    const char *title;
    int32_t index;
    std::vector<std::pair<std::string, std::string>> properties;
    bool succeeds;
    int32_t maxSize, allocSize, maxKeySize, allocKeySize;
    const char *message;
};

TEST(PRESTypePluginDefaultParticipantBuiltinTypeConfigData, SizesComeFromPropertiesOrTheTypesDefaults)
{
    const ParticipantConfigCase cases[] = {
        {"String defaults", 0, {}, true, 1024, 1024, -1, -1, nullptr},
        {"Octets defaults", 1, {}, true, 2048, 2048, -1, -1, nullptr},
        {"KeyedString defaults", 2, {}, true, 1024, 1024, 1024, 1024, nullptr},
        {"KeyedOctets defaults", 3, {}, true, 2048, 2048, 1024, 1024, nullptr},
        {"allocation follows the maximum",
         1,
         {{"dds.builtin_type.octets.max_size", "100"}},
         true,
         100,
         100,
         -1,
         -1,
         nullptr},
        {"keyed sizes",
         2,
         {{"dds.builtin_type.keyed_string.max_size", "500"},
          {"dds.builtin_type.keyed_string.alloc_size", "50"},
          {"dds.builtin_type.keyed_string.max_key_size", "40"},
          {"dds.builtin_type.keyed_string.alloc_key_size", "30"}},
         true,
         500,
         50,
         40,
         30,
         nullptr},
        {"key properties of an unkeyed type are not read",
         0,
         {{"dds.builtin_type.string.max_key_size", "0"}},
         true,
         1024,
         1024,
         -1,
         -1,
         nullptr},
        {"maximum below 1",
         0,
         {{"dds.builtin_type.string.max_size", "0"}},
         false,
         0,
         0,
         0,
         0,
         "inconsistent value: dds.builtin_type.string.max_size"},
        {"allocation below 1",
         1,
         {{"dds.builtin_type.octets.alloc_size", "-3"}},
         false,
         0,
         0,
         0,
         0,
         "inconsistent value: dds.builtin_type.octets.alloc_size"},
        {"allocation above the maximum",
         3,
         {{"dds.builtin_type.keyed_octets.max_size", "10"}, {"dds.builtin_type.keyed_octets.alloc_size", "11"}},
         false,
         0,
         0,
         0,
         0,
         "inconsistent values: dds.builtin_type.keyed_octets.alloc_size and dds.builtin_type.keyed_octets.max_size"},
        {"key allocation above the key maximum",
         2,
         {{"dds.builtin_type.keyed_string.max_key_size", "8"}, {"dds.builtin_type.keyed_string.alloc_key_size", "9"}},
         false,
         0,
         0,
         0,
         0,
         "inconsistent value: dds.builtin_type.keyed_string.max_key_size"},
        {"not a number",
         0,
         {{"dds.builtin_type.string.max_size", "big"}},
         false,
         0,
         0,
         0,
         0,
         "inconsistent value: dds.builtin_type.string.max_size"},
    };
    for (const ParticipantConfigCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestPropertyList properties(c.properties);
        PRESTypePluginDefaultParticipantBuiltinTypeConfigData config;
        memset(&config, 0x5A, sizeof(config));
        PRESLogCapture log;
        ASSERT_EQ(
            PRESTypePluginDefaultParticipantBuiltinTypeConfigData_initialize(&config, properties.get(), c.index) != 0,
            c.succeeds);
        if (!c.succeeds) {
            EXPECT_NE(log.output().find(c.message), std::string::npos) << log.output();
            continue;
        }
        EXPECT_EQ(config.maxSize[c.index], c.maxSize);
        EXPECT_EQ(config.allocSize[c.index], c.allocSize);
        EXPECT_EQ(config.maxKeySize[c.index], c.maxKeySize);
        EXPECT_EQ(config.allocKeySize[c.index], c.allocKeySize);
        EXPECT_EQ(config.typeCode, nullptr);
    }
}

struct EndpointConfigCase {
    const char *title;
    int32_t index;
    std::vector<std::pair<std::string, std::string>> properties;
    bool succeeds;
    int32_t allocSize, allocKeySize;
    const char *message;
};

TEST(PRESTypePluginDefaultEndpointBuiltinTypeConfigData, EndpointsMaySetOnlyAllocationSizes)
{
    PRESTypePluginDefaultParticipantBuiltinTypeConfigData participant;
    memset(&participant, 0, sizeof(participant));
    TestPropertyList participantProperties(TestProperties{{"dds.builtin_type.keyed_octets.alloc_size", "300"},
                                                          {"dds.builtin_type.keyed_octets.alloc_key_size", "20"}});
    for (int32_t index = 0; index < PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT; ++index) {
        ASSERT_TRUE(PRESTypePluginDefaultParticipantBuiltinTypeConfigData_initialize(
            &participant, participantProperties.get(), index));
    }
    const EndpointConfigCase cases[] = {
        {"participant's allocation", 3, {}, true, 300, 20, nullptr},
        {"endpoint's allocation",
         3,
         {{"dds.builtin_type.keyed_octets.alloc_size", "2048"},
          {"dds.builtin_type.keyed_octets.alloc_key_size", "1024"}},
         true,
         2048,
         1024,
         nullptr},
        {"unkeyed", 0, {{"dds.builtin_type.string.alloc_size", "1"}}, true, 1, -1, nullptr},
        {"maximum on an endpoint",
         0,
         {{"dds.builtin_type.string.max_size", "10"}},
         false,
         0,
         0,
         "invalid property dds.builtin_type.string.max_size"},
        {"key maximum on a keyed endpoint",
         2,
         {{"dds.builtin_type.keyed_string.max_key_size", "10"}},
         false,
         0,
         0,
         "invalid property dds.builtin_type.keyed_string.max_key_size"},
        {"allocation above the participant's maximum",
         1,
         {{"dds.builtin_type.octets.alloc_size", "2049"}},
         false,
         0,
         0,
         "inconsistent values: dds.builtin_type.octets.alloc_size and dds.builtin_type.octets.max_size"},
        {"allocation below 1",
         1,
         {{"dds.builtin_type.octets.alloc_size", "0"}},
         false,
         0,
         0,
         "inconsistent value: dds.builtin_type.octets.alloc_size"},
        {"key allocation above the key maximum",
         3,
         {{"dds.builtin_type.keyed_octets.alloc_key_size", "1025"}},
         false,
         0,
         0,
         "inconsistent values: dds.builtin_type.keyed_octets.alloc_key_size and "
         "dds.builtin_type.keyed_octets.max_key_size"},
    };
    for (const EndpointConfigCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER, c.properties);
        PRESTypePluginDefaultEndpointBuiltinTypeConfigData config;
        memset(&config, 0, sizeof(config));
        PRESLogCapture log;
        ASSERT_EQ(PRESTypePluginDefaultEndpointBuiltinTypeConfigData_initialize(&config, &participant, info.get(),
                                                                                c.index) != 0,
                  c.succeeds);
        if (!c.succeeds) {
            EXPECT_NE(log.output().find(c.message), std::string::npos) << log.output();
            continue;
        }
        EXPECT_EQ(config.allocSize, c.allocSize);
        EXPECT_EQ(config.allocKeySize, c.allocKeySize);
        EXPECT_EQ(config.maxSize, participant.maxSize[c.index]);
        EXPECT_EQ(config.maxKeySize, participant.maxKeySize[c.index]);
    }
}

} // namespace
