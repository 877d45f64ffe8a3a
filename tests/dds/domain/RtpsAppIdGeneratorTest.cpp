#include <gtest/gtest.h>
#include <string.h>

#include "dds/domain/RtpsAppIdGenerator.h"
#include "osapi/Process.h"

namespace {

/* A generator whose hardware address is already "read": the adapters of the test host play no part. */
struct GeneratorFixture : ::testing::Test {
    void SetUp() override
    {
        generator = DDS_RtpsAppIdGenerator_newI();
        ASSERT_NE(generator, nullptr);
    }
    void TearDown() override { DDS_RtpsAppIdGenerator_deleteI(generator); }
    void setMac(const uint8_t (&mac)[8])
    {
        memcpy(generator->hardwareAddress, mac, sizeof(mac));
        generator->hardwareAddressRead = 1;
    }
    DDS_RtpsAppIdGenerator *generator = nullptr;
};

TEST_F(GeneratorFixture, MacWordsAreTheAddressBytesMostSignificantFirst)
{
    setMac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00});
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_host_id_from_mac(generator), 0x00112233u);
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(generator), 0x44550000u);
    setMac({});
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_host_id_from_mac(generator), 0u);
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(generator), 0u);
}

TEST_F(GeneratorFixture, HardwareAddressIsReadOnceOnly)
{
    uint32_t first = DDS_RtpsAppIdGenerator_generate_rtps_host_id_from_mac(generator);
    EXPECT_EQ(generator->hardwareAddressRead, 1);
    /* A changed record is what later participants see: the adapters are not asked again. */
    generator->hardwareAddress[0] ^= 0xFF;
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_host_id_from_mac(generator), first ^ 0xFF000000u);
}

TEST_F(GeneratorFixture, InstanceIdsCountFromOneAndTheMacKindWrapsItsLowByte)
{
    EXPECT_EQ(DDS_RtpsAppIdGenerator_get_default_app_idI(generator), QELOsapiProcess_getId());
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator), 1u);
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator), 2u);
    uint32_t processPart = QELOsapiProcess_getId() << 8;
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(generator), processPart | 3u);
    generator->instanceCounter = 255;
    EXPECT_EQ(DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(generator), processPart);
}

TEST_F(GeneratorFixture, GeneratedPrefixesAreMarkedAndDiffer)
{
    uint8_t first[12];
    uint8_t second[12];
    ASSERT_TRUE(DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(generator, first));
    ASSERT_TRUE(DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(generator, second));
    EXPECT_EQ(first[0], 0x01);
    EXPECT_EQ(first[1], 0x01);
    EXPECT_NE(memcmp(first, second, sizeof(first)), 0);
    EXPECT_FALSE(DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(generator, nullptr));
}

TEST_F(GeneratorFixture, ParticipantIdLosesTheAppIdsTopByte)
{
    EXPECT_EQ(DDS_RtpsAppIdGenerator_get_participant_id(generator, 0xAB123456u, 0x07u), 0x12345607u);
    /* Higher instance bits land over the app id's. */
    EXPECT_EQ(DDS_RtpsAppIdGenerator_get_participant_id(generator, 0x1u, 0x0F00u), 0x0F00u);
}

TEST_F(GeneratorFixture, WordsByKind)
{
    setMac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00});
    const uint32_t processPart = QELOsapiProcess_getId() << 8;
    DDS_RtpsAppIdGeneratorWords words = {};
    const char *failed = nullptr;
    const DDS_RtpsAppIdGeneratorWords none = {};

    ASSERT_TRUE(DDS_RtpsAppIdGenerator_choose_wordsI(generator, &words, DDS_RTPS_AUTO_ID_FROM_IP, &none, &failed));
    EXPECT_EQ(words.hostId, generator->interfaceHostId);
    EXPECT_EQ(words.appId, QELOsapiProcess_getId());
    EXPECT_EQ(words.instanceId, 1u);

    ASSERT_TRUE(DDS_RtpsAppIdGenerator_choose_wordsI(generator, &words, DDS_RTPS_AUTO_ID_FROM_MAC, &none, &failed));
    EXPECT_EQ(words.hostId, 0x00112233u);
    EXPECT_EQ(words.appId, 0x44550000u);
    EXPECT_EQ(words.instanceId, processPart | 2u);

    ASSERT_TRUE(DDS_RtpsAppIdGenerator_choose_wordsI(generator, &words, DDS_RTPS_AUTO_ID_FROM_UUID, &none, &failed));
    EXPECT_EQ(words.hostId >> 16, 0x0101u);

    const DDS_RtpsAppIdGeneratorWords all = {7, 8, 9};
    ASSERT_TRUE(DDS_RtpsAppIdGenerator_choose_wordsI(generator, &words, 5, &all, &failed));
    EXPECT_EQ(words.hostId, 7u);
    EXPECT_EQ(words.appId, 8u);
    EXPECT_EQ(words.instanceId, 9u);
}

TEST_F(GeneratorFixture, UnknownKindFailsAtTheFirstWordNotGiven)
{
    struct Case {
        DDS_RtpsAppIdGeneratorWords given;
        const char *message;
    };
    const Case cases[] = {
        {{0, 8, 9}, "invalid rtps_auto_id_kind"},
        {{7, 0, 9}, "invalid rtps_app_id"},
        {{7, 8, 0}, "invalid rtps_instance_id"},
    };
    for (const Case &c : cases) {
        DDS_RtpsAppIdGeneratorWords words = {};
        const char *failed = nullptr;
        EXPECT_FALSE(DDS_RtpsAppIdGenerator_choose_wordsI(generator, &words, 5, &c.given, &failed));
        ASSERT_NE(failed, nullptr);
        EXPECT_STREQ(failed, c.message);
    }
}

TEST_F(GeneratorFixture, GivenInstanceIdUnderTheMacKindIsMergedWithTheMacKindId)
{
    setMac({});
    const uint32_t processPart = QELOsapiProcess_getId() << 8;
    struct Case {
        uint32_t given;
        uint32_t counterBefore;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x12u, 0, (processPart & ~0xFFu) | 0x12u},
        {0x1200u, 0x33, 0x1234u},
        {0x1234u, 0, 0x1234u},
    };
    for (const Case &c : cases) {
        generator->instanceCounter = c.counterBefore;
        const DDS_RtpsAppIdGeneratorWords given = {1, 2, c.given};
        DDS_RtpsAppIdGeneratorWords words = {};
        const char *failed = nullptr;
        ASSERT_TRUE(DDS_RtpsAppIdGenerator_choose_wordsI(generator, &words, DDS_RTPS_AUTO_ID_FROM_MAC, &given, &failed));
        EXPECT_EQ(words.instanceId, c.expected) << std::hex << c.given;
        /* The MAC-kind id was drawn even though the word was given. */
        EXPECT_EQ(generator->instanceCounter, c.counterBefore + 1);
    }
}

} // namespace
