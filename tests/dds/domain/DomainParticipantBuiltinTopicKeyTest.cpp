#include <gtest/gtest.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/ParticipantTestFixture.h"

namespace {

class DomainParticipantBuiltinTopicKeyTest : public DomainParticipantFixture {};

TEST_F(DomainParticipantBuiltinTopicKeyTest, KeyIsTheGuidAndTheRecordIsFoundFromThePresentationParticipant)
{
    participant->guid.prefix.hostId = 0x01020304u;
    participant->guid.prefix.appId = 0x05060708u;
    participant->guid.prefix.instanceId = 0x090a0b0cu;
    participant->guid.objectId = DDS_BUILTIN_TOPIC_KEY_PARTICIPANT_ENTITY_ID;
    DDS_BuiltinTopicKey_t key = {{0, 0, 0, 0}};
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(dds, &key), DDS_RETCODE_OK);
    EXPECT_EQ(key.value[0], 0x01020304u);
    EXPECT_EQ(key.value[1], 0x05060708u);
    EXPECT_EQ(key.value[2], 0x090a0b0cu);
    EXPECT_EQ(key.value[3], 0x000001C1u);
    EXPECT_EQ(DDS_DomainParticipant_from_presentation_participantI(participant), dds);
    EXPECT_EQ(DDS_DomainParticipant_from_presentation_participantI(nullptr), nullptr);

    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_topic_key(nullptr, &key), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

} // namespace
