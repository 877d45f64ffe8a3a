#include <gtest/gtest.h>

#include "FactoryParticipantFixture.h"
#include "dds/domain/Entity.h"

using EntityFromPresentationTest = FactoryParticipantFixture;

/* The listener forwarders start from the presentation record: each kind must lead back to its own DDS entity. */
TEST_F(EntityFromPresentationTest, GroupAndEndpointRecordsLeadBackToTheirEntities)
{
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publishers[0], topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscribers[1], &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);

    const struct {
        const void *presentation;
        const DDS_Entity *expected;
    } cases[] = {
        {publishers[0]->group, &publishers[0]->entity},   {publishers[1]->group, &publishers[1]->entity},
        {subscribers[1]->group, &subscribers[1]->entity}, {writer->presentation_writer, &writer->entity},
        {reader->presentation_reader, &reader->entity},   {nullptr, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DDS_Entity_from_presentation_entityI(c.presentation), c.expected);
    }
}
