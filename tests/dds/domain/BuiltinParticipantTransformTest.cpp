#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinParticipantTransform.h"
#include "dds/domain/BuiltinTopicDataI.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"

namespace {

struct Announcement {
    DISCBuiltinTopicParticipantParameterData parameters;
    DISCBuiltinTopicParticipantData participant;
    unsigned char userData[3] = {7, 8, 9};
    PRESPair transports[2] = {{1, 65000}, {2, 9000}};
    std::string name = "writer side";

    Announcement()
    {
        memset(&parameters, 0, sizeof(parameters));
        memset(&participant, 0, sizeof(participant));
        participant.key.prefix.hostId = 0x01020304u;
        participant.parameters = &parameters;
        parameters.protocol_version = 0x0203;
        parameters.vendor_id = 0x0101;
        parameters.builtin_endpoint_mask = 0x3F;
        parameters.domain_id = 7;
        parameters.user_data = {3, 3, userData};
        parameters.transport_info = {2, 2, transports};
        parameters.metatraffic_unicast_locators.count = 2;
        parameters.metatraffic_unicast_locators.locator[1].kind = 1;
        parameters.metatraffic_unicast_locators.locator[1].port = 7410;
        parameters.metatraffic_unicast_locators.locator[1].address[15] = 0x7F;
        parameters.metatraffic_multicast_locators.count = 1;
        parameters.metatraffic_multicast_locators.locator[0].port = 7400;
        parameters.participant_name.name = (char *)name.c_str();
        parameters.lease_duration = {100, 0};
        parameters.vendor_builtin_endpoint_mask = 5;
    }
};

struct Sample {
    DDS_ParticipantBuiltinTopicData data;
    Sample() { DDS_ParticipantBuiltinTopicData_initialize(&data); }
    ~Sample()
    {
        DDS_ParticipantBuiltinTopicData_finalize_NoPoolI(&data);
        DDS_ParticipantBuiltinTopicData_finalize(&data);
    }
};

} // namespace

TEST(BuiltinParticipantTransform, HeapVariantFillsEveryMember)
{
    Announcement a;
    Sample s;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&s.data, &a.participant));
    EXPECT_EQ(0, memcmp(&s.data.key, &a.participant.key, sizeof(s.data.key)));
    EXPECT_EQ(2, s.data.rtps_protocol_version.major);
    EXPECT_EQ(3, s.data.rtps_protocol_version.minor);
    EXPECT_EQ(1, s.data.rtps_vendor_id.vendorId[0]);
    EXPECT_EQ(0x3Fu, s.data.dds_builtin_endpoints);
    ASSERT_EQ(3, DDS_OctetSeq_get_length(&s.data.user_data.value));
    EXPECT_EQ(9, *DDS_OctetSeq_get_reference(&s.data.user_data.value, 2));
    ASSERT_EQ(2, DDS_LocatorSeq_get_length(&s.data.metatraffic_unicast_locators));
    EXPECT_EQ(2, DDS_LocatorSeq_get_maximum(&s.data.metatraffic_unicast_locators));
    const DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(&s.data.metatraffic_unicast_locators, 1);
    EXPECT_EQ(1, locator->kind);
    EXPECT_EQ(7410u, locator->port);
    EXPECT_EQ(0x7F, locator->address[15]);
    EXPECT_EQ(7400u, DDS_LocatorSeq_get_reference(&s.data.metatraffic_multicast_locators, 0)->port);
    EXPECT_EQ(0, DDS_LocatorSeq_get_length(&s.data.default_unicast_locators));
    EXPECT_STREQ("writer side", s.data.participant_name.name);
    EXPECT_EQ(nullptr, s.data.participant_name.role_name);
    EXPECT_EQ(7, s.data.domain_id);
    ASSERT_EQ(2, DDS_TransportInfoSeq_get_length(&s.data.transport_info));
    EXPECT_EQ(9000, DDS_TransportInfoSeq_get_reference(&s.data.transport_info, 1)->message_size_max);
    EXPECT_EQ(100, s.data.lease_duration.sec);
    EXPECT_EQ(5u, s.data.vendor_word);
}

TEST(BuiltinParticipantTransform, DiscoveryKindKeepsOnlyTheAnnouncedValue)
{
    const struct {
        int32_t word;
        DDS_Long kind;
    } cases[] = {{0xFFFF, 0xFFFF}, {0, 1}, {1, 1}, {7, 1}};
    for (const auto &c : cases) {
        Announcement a;
        a.parameters.plugin_promiscuity_kind = c.word;
        Sample s;
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&s.data, &a.participant));
        EXPECT_EQ(c.kind, s.data.discovery_kind) << c.word;
    }
}

TEST(BuiltinParticipantTransform, NamesLongerThan255CharactersFail)
{
    DdsLogCapture log;
    {
        Announcement a;
        a.name.assign(255, 'n');
        a.parameters.participant_name.name = (char *)a.name.c_str();
        Sample s;
        ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&s.data, &a.participant));
        EXPECT_EQ(255u, strlen(s.data.participant_name.name));
    }
    const struct {
        bool role;
        const char *message;
    } cases[] = {{false, "participant name exceeds max length"}, {true, "participant roleName exceeds max length"}};
    for (const auto &c : cases) {
        Announcement a;
        std::string tooLong(256, 'r');
        (c.role ? a.parameters.participant_name.role_name : a.parameters.participant_name.name) =
            (char *)tooLong.c_str();
        Sample s;
        EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform_NoPool(&s.data, &a.participant));
        EXPECT_TRUE(log.contains(c.message));
    }
}

TEST(BuiltinParticipantTransform, NamesTheSourceLacksAreFreed)
{
    DDS_EntityNameQosPolicy names = {nullptr, nullptr};
    names.name = DDS_BuiltinTopicData_allocate_nameI();
    names.role_name = DDS_BuiltinTopicData_allocate_nameI();
    char role[] = "role";
    const PRESEntityNameQosPolicy source = {nullptr, role};
    ASSERT_TRUE(DDS_EntityNameQosPolicy_copy_into_buffersI(&names, &source));
    EXPECT_EQ(nullptr, names.name);
    EXPECT_STREQ("role", names.role_name);
    DDS_BuiltinTopicData_free_stringI(&names.role_name);
}

namespace {

/* Pools of a participant reader's pool record, two buffers each, with room for two properties and transports. */
struct ParticipantPools {
    DDS_ParticipantBuiltinTopicDataPool record = {};
    explicit ParticipantPools(bool make = true)
    {
        record.userDataMaxLength = 4;
        record.propertyListMaxLength = 2;
        record.propertyStringMaxLength = 64;
        record.transportInfoListMaxLength = 2;
        const REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
        if (make) {
            EXPECT_TRUE(DDS_ParticipantBuiltinTopicDataPlugin_initializePool(&record, &growth));
        }
    }
    ~ParticipantPools() { DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(&record); }
};

/* A sample as the pooled transform's callers hold it, its buffers given back to the pools at the end. */
struct PooledSample {
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicDataPool *pools;
    explicit PooledSample(DDS_ParticipantBuiltinTopicDataPool *p) : pools(p)
    {
        DDS_ParticipantBuiltinTopicData_initialize(&data);
    }
    ~PooledSample()
    {
        DDS_ParticipantBuiltinTopicDataPlugin_returnSampleBuffersI(&data, pools);
        DDS_ParticipantBuiltinTopicData_finalize(&data);
    }
};

} // namespace

TEST(BuiltinParticipantTransform, PooledVariantFillsEveryMemberFromThePools)
{
    Announcement a;
    char propertyName[] = "p";
    char propertyValue[] = "v";
    PRESProperty property = {propertyName, propertyValue, 0};
    a.parameters.property.length = 1;
    a.parameters.property.maximum = 1;
    a.parameters.property.entries = &property;
    ParticipantPools pools;
    PooledSample s(&pools.record);
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&s.data, &a.participant, &pools.record));
    /* Pool buffers keep their own capacity: the pool's, not the announcement's. */
    ASSERT_EQ(3, DDS_OctetSeq_get_length(&s.data.user_data.value));
    EXPECT_EQ(4, DDS_OctetSeq_get_maximum(&s.data.user_data.value));
    EXPECT_EQ(9, *DDS_OctetSeq_get_reference(&s.data.user_data.value, 2));
    ASSERT_EQ(2, DDS_LocatorSeq_get_length(&s.data.metatraffic_unicast_locators));
    EXPECT_EQ(16, DDS_LocatorSeq_get_maximum(&s.data.metatraffic_unicast_locators));
    EXPECT_EQ(7410u, DDS_LocatorSeq_get_reference(&s.data.metatraffic_unicast_locators, 1)->port);
    ASSERT_EQ(1, DDS_PropertySeq_get_length(&s.data.property.value));
    EXPECT_STREQ("v", DDS_PropertySeq_get_reference(&s.data.property.value, 0)->value);
    EXPECT_STREQ("writer side", s.data.participant_name.name);
    ASSERT_EQ(2, DDS_TransportInfoSeq_get_length(&s.data.transport_info));
    EXPECT_EQ(65000, DDS_TransportInfoSeq_get_reference(&s.data.transport_info, 0)->message_size_max);
}

TEST(BuiltinParticipantTransform, PooledVariantNeedsNoPoolForAnEmptyAnnouncement)
{
    Announcement a;
    a.parameters.user_data = {0, 0, nullptr};
    a.parameters.transport_info = {0, 0, nullptr};
    a.parameters.metatraffic_unicast_locators.count = 0;
    a.parameters.metatraffic_multicast_locators.count = 0;
    a.parameters.participant_name.name = nullptr;
    PooledSample s(nullptr);
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicDataTransform(&s.data, &a.participant, nullptr));
    EXPECT_EQ(7, s.data.domain_id);
}

TEST(BuiltinParticipantTransform, PooledVariantRefusesWhatThePoolsCannotHold)
{
    DdsLogCapture log;
    struct Case {
        const char *message;
        void (*change)(Announcement &);
        bool pools;
    };
    const Case cases[] = {
        {"unmatched user data max length",
         [](Announcement &a) {
             a.parameters.user_data = {5, 5, a.userData};
         },
         true},
        {"unmatched metatraffic unicast locators max length",
         [](Announcement &a) { a.parameters.metatraffic_unicast_locators.count = 17; }, true},
        {"participant name exceeds max length",
         [](Announcement &a) {
             a.name.assign(256, 'n');
             a.parameters.participant_name.name = (char *)a.name.c_str();
         },
         true},
        {"NULL userDataPool", [](Announcement &) {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Announcement a;
        c.change(a);
        ParticipantPools pools(c.pools);
        {
            PooledSample s(&pools.record);
            EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform(&s.data, &a.participant, &pools.record));
        }
        EXPECT_TRUE(log.contains(c.message));
    }
}

TEST(BuiltinParticipantTransform, PooledVariantFailsWithoutOverrunWhenPropertiesExceedTheList)
{
    Announcement a;
    char name[] = "p";
    PRESProperty properties[3] = {{name, name, 0}, {name, name, 0}, {name, name, 0}};
    a.parameters.property.length = 3;
    a.parameters.property.maximum = 3;
    a.parameters.property.entries = properties;
    ParticipantPools pools;
    PooledSample s(&pools.record);
    DdsLogCapture log;
    EXPECT_FALSE(DDS_ParticipantBuiltinTopicDataTransform(&s.data, &a.participant, &pools.record));
    EXPECT_TRUE(log.contains("property"));
}
