#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/ParticipantTestFixture.h"
#include "dds/domain/TopicDescription.h"
#include "dds/sqlfilter/FactoryTypes.h"

namespace {

int32_t describedKeyKind()
{
    return 2;
}

class TopicDescriptionTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        type = types.structure("Described", {{"x", &DDS_g_tc_long}});
        memset(&plugin, 0, sizeof(plugin));
        plugin.typeCode = type;
        plugin.get_key_kind = describedKeyKind;
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "Described", nullptr, worker));
        topic = PRESParticipant_createTopic(participant, &status, nullptr, "Story", "Described", 0x0A, nullptr, nullptr,
                                            0, worker);
        ASSERT_NE(topic, nullptr);
    }
    void TearDown() override
    {
        int32_t status = 0;
        EXPECT_TRUE(PRESParticipant_destroyTopic(participant, &status, topic, worker));
        DomainParticipantFixture::TearDown();
    }

    FactoryTypes types;
    DDS_TypeCode *type = nullptr;
    PRESTypePlugin plugin;
    PRESTopic *topic = nullptr;
};

TEST_F(TopicDescriptionTest, NamesComeFromThePresentationTopic)
{
    DDS_TopicDescription description;
    memset(&description, 0, sizeof(description));
    int userObject = 0;
    DDS_TopicDescription_initializeI(&description, dds, DDS_TOPIC_DESCRIPTION_KIND_TOPIC, "Story", "Described", topic,
                                     &userObject);
    EXPECT_STREQ(DDS_TopicDescription_get_name(&description), "Story");
    EXPECT_STREQ(DDS_TopicDescription_get_type_name(&description), "Described");
    EXPECT_EQ(DDS_TopicDescription_get_participant(&description), dds);
    EXPECT_EQ(description.user_object, &userObject);
    DDS_Long keyKind = -1;
    EXPECT_EQ(DDS_TopicDescription_get_key_kind(&description, &keyKind), DDS_RETCODE_OK);
    EXPECT_EQ(keyKind, 2);
    EXPECT_FALSE(DDS_TopicDescription_is_content_filteredI(&description));

    DdsLogCapture log;
    description.kind = 1;
    EXPECT_EQ(DDS_TopicDescription_get_name(&description), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self->_kind"));
    /* A NULL description's key kind is an error, not a bad parameter. */
    EXPECT_EQ(DDS_TopicDescription_get_key_kind(nullptr, &keyKind), DDS_RETCODE_ERROR);
}

TEST_F(TopicDescriptionTest, AnUnregisteredTypeLeavesOnlyThePresentationTopic)
{
    DDS_TopicDescription description;
    memset(&description, 0, sizeof(description));
    DdsLogCapture log;
    DDS_TopicDescription_initializeI(&description, dds, DDS_TOPIC_DESCRIPTION_KIND_TOPIC, "Story", "Unknown", topic,
                                     nullptr);
    EXPECT_TRUE(log.contains("!get type plug-in"));
    EXPECT_EQ(description.presentation_topic, topic);
    EXPECT_EQ(description.participant, nullptr);
}

} // namespace
