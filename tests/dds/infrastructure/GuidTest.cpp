#include <gtest/gtest.h>

#include <string.h>

#include <random>

#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/ProductVersion.h"

namespace {

const DDS_GUID_t kGuid = {{0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 7, 0x00, 0x00, 0x01, 0xC1}};

TEST(Guid, EqualsAndCopy)
{
    DDS_GUID_t copy;
    memset(&copy, 0xFF, sizeof(copy));
    EXPECT_FALSE(DDS_GUID_equals(&copy, &kGuid));
    DDS_GUID_copy(&copy, &kGuid);
    EXPECT_TRUE(DDS_GUID_equals(&copy, &kGuid));
    copy.value[15] ^= 1;
    EXPECT_FALSE(DDS_GUID_equals(&copy, &kGuid));
}

TEST(Guid, PresentationWordsReadOctetsBigEndian)
{
    MIGRtpsGuid words;
    DDS_GUID_to_presentation_guidI(&kGuid, &words);
    EXPECT_EQ(words.prefix.hostId, 0x01020304u);
    EXPECT_EQ(words.prefix.appId, 0xA0B0C0D0u);
    EXPECT_EQ(words.prefix.instanceId, 7u);
    EXPECT_EQ(words.objectId, 0x1C1u);
}

TEST(Guid, SampleIdentitiesComeBackInNetworkOrder)
{
    PRESSampleInfoIdentities info = {};
    DDS_GUID_to_presentation_guidI(&kGuid, &info.first.writerGuid);
    info.first.high = 1;
    info.first.low = 2;
    info.second.writerGuid.objectId = 0x11223344u;
    info.second.high = -1;
    info.second.low = 0xFFFFFFFFu;

    DDS_SampleIdentity first;
    DDS_SampleIdentity_from_presentation_firstI(&info, &first);
    EXPECT_TRUE(DDS_GUID_equals(&first.writer_guid, &kGuid));
    EXPECT_EQ(first.sequence_number.high, 1);
    EXPECT_EQ(first.sequence_number.low, 2u);

    DDS_SampleIdentity second;
    DDS_SampleIdentity_from_presentation_secondI(&info, &second);
    EXPECT_EQ(second.writer_guid.value[12], 0x11);
    EXPECT_EQ(second.writer_guid.value[15], 0x44);
    EXPECT_EQ(second.sequence_number.high, -1);
    EXPECT_EQ(second.sequence_number.low, 0xFFFFFFFFu);
}

TEST(Guid, ElementInitialisersAndCopies)
{
    DDS_MessageIdentity_t identity;
    memset(&identity, 0x77, sizeof(identity));
    ASSERT_TRUE(DDS_MessageIdentity_t_initialize_ex(&identity, nullptr));
    EXPECT_EQ(identity.sequence_number.high, 0);
    EXPECT_EQ(identity.sequence_number.low, 0u);
    EXPECT_EQ(identity.source_guid.value[0], 0);

    DDS_MessageIdentity_t source = {kGuid, {3, 4}};
    ASSERT_TRUE(DDS_MessageIdentity_t_copy(&identity, &source));
    EXPECT_TRUE(DDS_GUID_equals(&identity.source_guid, &kGuid));
    EXPECT_EQ(identity.sequence_number.low, 4u);

    DDS_GUID_t guid = kGuid;
    EXPECT_FALSE(DDS_GUID_t_copy(&guid, nullptr)); /* the destination stays as it was */
    EXPECT_TRUE(DDS_GUID_equals(&guid, &kGuid));
    EXPECT_FALSE(DDS_GUID_t_initialize_ex(nullptr, nullptr));
    EXPECT_FALSE(DDS_SequenceNumber_t_initialize_ex(nullptr, nullptr));
    EXPECT_FALSE(DDS_MessageIdentity_t_copy(nullptr, &source));

    DDS_KindPortAddress_t address;
    memset(&address, 0x55, sizeof(address));
    ASSERT_TRUE(DDS_KindPortAddress_t_initialize_ex(&address));
    EXPECT_EQ(address.kind, 0);
    EXPECT_EQ(address.port, 0u);
    EXPECT_EQ(address.address[15], 0);
}

TEST(ProductVersion, CurrentAndConversions)
{
    DDS_ProductVersion_t current = DDS_ProductVersion_get_current();
    EXPECT_EQ(current.major, 6);
    EXPECT_EQ(current.minor, 0);
    EXPECT_EQ(current.release, 0);
    EXPECT_EQ(current.revision, 0);

    const DDS_ProductVersion_t version = {1, 2, 3, 4};
    PRESProductVersion presentation;
    EXPECT_EQ(DDS_ProductVersion_to_presentation(&version, &presentation), DDS_RETCODE_OK);
    DDS_ProductVersion_t back = {0, 0, 0, 0};
    EXPECT_EQ(DDS_ProductVersion_from_presentation(&back, &presentation), DDS_RETCODE_OK);
    EXPECT_EQ(back.release, 3);
    EXPECT_EQ(back.revision, 4);
    DDS_ProductVersion_t copy;
    DDS_ProductVersion_copy(&copy, &version);
    EXPECT_EQ(copy.major, 1);
}

/* Random GUIDs: the four words read the octets big-endian, and they come back as the same octets. */
TEST(Guid, RandomGuidsRoundTripThroughThePresentationWords)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 2000; ++round) {
        DDS_GUID_t guid;
        for (DDS_Octet &octet : guid.value) {
            octet = (DDS_Octet)(rng() % 3 == 0 ? 0 : rng());
        }
        MIGRtpsGuid words;
        DDS_GUID_to_presentation_guidI(&guid, &words);
        const uint32_t read[4] = {words.prefix.hostId, words.prefix.appId, words.prefix.instanceId, words.objectId};
        for (int w = 0; w < 4; ++w) {
            uint32_t expected = 0;
            for (int b = 0; b < 4; ++b) {
                expected = expected << 8 | guid.value[4 * w + b];
            }
            ASSERT_EQ(read[w], expected) << "word " << w;
        }
        DDS_GUID_t back;
        memset(&back, 0xEE, sizeof(back));
        DDS_GUID_from_presentation_guidI(&words, &back);
        ASSERT_TRUE(DDS_GUID_equals(&back, &guid));

        /* Equality is octet for octet: any one changed octet breaks it. */
        const int flipped = (int)(rng() % 16);
        back.value[flipped] ^= (DDS_Octet)(1u << (rng() % 8));
        ASSERT_FALSE(DDS_GUID_equals(&back, &guid)) << "octet " << flipped;
        DDS_GUID_copy(&back, &guid);
        ASSERT_EQ(memcmp(back.value, guid.value, sizeof(guid.value)), 0);
    }
}

} // namespace
