#include <gtest/gtest.h>

#include "dds/domain/DomainParticipantExclusiveAreas.h"
#include "dds/domain/ParticipantTestFixture.h"
#include "event/ActiveDatabase.h"

namespace {

class DomainParticipantExclusiveAreasTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        /* The parts creation makes: own areas per role and the database. */
        dds->concurrency.tableEA = participant->tableEA;
        dds->concurrency.recordEA = participant->recordEA;
        dds->concurrency.remoteEndpointEA = databaseArea;
        dds->concurrency.defaultPublisherLevel = 30;
        dds->concurrency.defaultSubscriberLevel = 20;
        active.database = database;
        dds->database.activeDatabase = &active;
    }
    QELEventActiveDatabase active{};
};

TEST_F(DomainParticipantExclusiveAreasTest, GroupsGetTheirOwnLevelsUnlessTheyShare)
{
    REDAExclusiveArea *publisher = DDS_DomainParticipant_get_publisher_exclusive_areaI(dds, DDS_BOOLEAN_FALSE, -1);
    REDAExclusiveArea *subscriber = DDS_DomainParticipant_get_subscriber_exclusive_areaI(dds, DDS_BOOLEAN_FALSE, -1);
    REDAExclusiveArea *explicitLevel = DDS_DomainParticipant_get_publisher_exclusive_areaI(dds, DDS_BOOLEAN_FALSE, 25);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    ASSERT_NE(explicitLevel, nullptr);
    EXPECT_EQ(publisher->level, 30);
    EXPECT_EQ(subscriber->level, 20);
    EXPECT_EQ(explicitLevel->level, 25);
    EXPECT_EQ(DDS_DomainParticipant_get_subscriber_exclusive_areaI(dds, DDS_BOOLEAN_TRUE, -1), participant->tableEA);
    for (REDAExclusiveArea *area : {publisher, subscriber, explicitLevel, participant->tableEA}) {
        DDS_DomainParticipant_release_exclusive_areaI(dds, area);
    }
    /* A participant sharing one area for every role hands it to its groups too. */
    dds->concurrency.recordEA = dds->concurrency.remoteEndpointEA = dds->concurrency.blockingEA =
        dds->concurrency.databaseEA = participant->tableEA;
    EXPECT_EQ(DDS_DomainParticipant_get_publisher_exclusive_areaI(dds, DDS_BOOLEAN_FALSE, -1), participant->tableEA);
}

} // namespace
