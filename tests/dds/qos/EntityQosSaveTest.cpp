#include <gtest/gtest.h>

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/EntityQosSave.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/TopicQos.h"

namespace {

std::string saveKind(DDS_Long kind, const void *qos, DDS_Long inheritedKind, const void *inherited)
{
    SavedText saved = saveAllWays([&](QELXMLSaveContext *context) {
        DDS_EntityQos_save_against_inheritedI(kind, qos, inheritedKind, inherited, context);
    });
    EXPECT_TRUE(saved.consistent);
    return saved.text;
}

TEST(EntityQosSave, DefaultsWriteNothingWithoutAnInheritedElement)
{
    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&writer));
    EXPECT_EQ("", saveKind(DDS_ENTITY_QOS_KIND_DATA_WRITER, &writer, DDS_ENTITY_QOS_KIND_NONE, nullptr));
    writer.history.depth = 3;
    EXPECT_EQ((std::vector<std::string>{"history"}),
              topLevelElements(saveKind(DDS_ENTITY_QOS_KIND_DATA_WRITER, &writer, DDS_ENTITY_QOS_KIND_NONE, nullptr)));
    DDS_DataWriterQos_finalize(&writer);

    DDS_PublisherQos publisher = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_get_defaultI(&publisher);
    EXPECT_EQ("", saveKind(DDS_ENTITY_QOS_KIND_PUBLISHER, &publisher, DDS_ENTITY_QOS_KIND_NONE, nullptr));
    DDS_PublisherQos_finalize(&publisher);
}

TEST(EntityQosSave, WriterInheritingATopicWritesOnlyWhatDiffersFromTheTopic)
{
    DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topic));
    topic.history.depth = 5;

    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&writer));
    DDS_DataWriterQos_copy_from_topic_qosI(&writer, &topic);
    EXPECT_EQ("", saveKind(DDS_ENTITY_QOS_KIND_DATA_WRITER, &writer, DDS_ENTITY_QOS_KIND_TOPIC, &topic));
    writer.lifespan.duration = {9, 0u};
    EXPECT_EQ((std::vector<std::string>{"lifespan"}),
              topLevelElements(saveKind(DDS_ENTITY_QOS_KIND_DATA_WRITER, &writer, DDS_ENTITY_QOS_KIND_TOPIC, &topic)));
    DDS_DataWriterQos_finalize(&writer);
    DDS_TopicQos_finalize(&topic);
}

TEST(EntityQosSave, SameKindInheritanceAndUnrelatedKinds)
{
    DDS_DataReaderQos reader = DDS_DataReaderQos_INITIALIZER;
    DDS_DataReaderQos inherited = DDS_DataReaderQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&reader));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&inherited));
    inherited.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    EXPECT_EQ((std::vector<std::string>{"ownership"}),
              topLevelElements(saveKind(DDS_ENTITY_QOS_KIND_DATA_READER, &reader, DDS_ENTITY_QOS_KIND_DATA_READER,
                                        &inherited)));

    DDS_PublisherQos publisher = DDS_PublisherQos_INITIALIZER;
    std::string everything =
        saveKind(DDS_ENTITY_QOS_KIND_DATA_READER, &reader, DDS_ENTITY_QOS_KIND_PUBLISHER, &publisher);
    EXPECT_EQ("durability", topLevelElements(everything).front());
    EXPECT_TRUE(isWellFormedXml("datareader_qos", everything));

    EXPECT_EQ("", saveKind(6, &reader, DDS_ENTITY_QOS_KIND_NONE, nullptr));
    DDS_DataReaderQos_finalize(&reader);
    DDS_DataReaderQos_finalize(&inherited);
}

} // namespace

#include "dds/qos/DomainParticipantQos.h"

namespace {

TEST(EntityQosSave, ParticipantAgainstTheLibraryDefaults)
{
    DDS_DomainParticipantQos participant = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&participant));
    EXPECT_EQ("", saveKind(DDS_ENTITY_QOS_KIND_PARTICIPANT, &participant, DDS_ENTITY_QOS_KIND_NONE, nullptr));
    participant.transport_builtin.mask = 1u;
    EXPECT_EQ((std::vector<std::string>{"transport_builtin"}),
              topLevelElements(saveKind(DDS_ENTITY_QOS_KIND_PARTICIPANT, &participant, DDS_ENTITY_QOS_KIND_NONE,
                                        nullptr)));
    DDS_DomainParticipantQos_finalize(&participant);
}

} // namespace
