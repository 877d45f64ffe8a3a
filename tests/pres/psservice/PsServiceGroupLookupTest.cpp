#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include "pres/psservice/PsWriterFixture.h"

namespace {

/* A group's endpoints found by topic name, through the participant's service table as the DDS layer asks. */
class PsServiceGroupLookupTest : public PsWriterFixture {
protected:
    void SetUp() override
    {
        PsWriterFixture::SetUp();
        int32_t status = 0;
        circle = PRESParticipant_createTopic(participant, &status, nullptr, "Circle", "T", 0x0A, nullptr, nullptr, 0,
                                             worker);
        ASSERT_NE(nullptr, circle);
        ASSERT_TRUE(PRESTopic_enable(circle, &status, worker));
    }
    PRESLocalEndpoint *writerOn(PRESTopic *on, uint32_t objectId, PRESPsGroupEntity *group)
    {
        PRESPsWriterProperty w;
        defaultQos(w, false);
        PRESPsServiceLocalEndpointArguments args = {on->self, &w, nullptr, 0, nullptr};
        int32_t status = 0;
        return PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)objectId, &group->head, nullptr,
                                                 &typePlugin, &args, worker);
    }
    PRESLocalEndpoint *readerOn(PRESTopic *on, uint32_t objectId, PRESPsGroupEntity *group)
    {
        PRESPsReaderProperty r;
        defaultReaderQos(r);
        PRESPsServiceLocalEndpointArguments args = {on->self, &r, nullptr, 0, nullptr};
        int32_t status = 0;
        return PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)objectId, &group->head, nullptr,
                                                 &typePlugin, &args, worker);
    }
    PRESLocalEndpoint *lookup(PRESPsGroupEntity *group, const char *name)
    {
        PRESService *table = &service->table;
        return table->lookupEndpointFromGroup(table, group != nullptr ? &group->head : nullptr, name, worker);
    }
    static PRESPsEndpointEntity *entityOf(PRESLocalEndpoint *endpoint)
    {
        return (PRESPsEndpointEntity *)((char *)endpoint - offsetof(PRESPsEndpointEntity, head));
    }

    PRESTopic *circle = nullptr;
};

TEST_F(PsServiceGroupLookupTest, AWriterGroupAnswersWithItsOwnWriterOfThatTopic)
{
    PRESPsGroupEntity *other = makeGroup(nullptr);
    ASSERT_NE(nullptr, other);
    PRESLocalEndpoint *square = writerOn(topic, 0x102, publisher);
    PRESLocalEndpoint *round = writerOn(circle, 0x202, publisher);
    PRESLocalEndpoint *elsewhere = writerOn(topic, 0x302, other);
    ASSERT_TRUE(square != nullptr && round != nullptr && elsewhere != nullptr);

    const struct {
        PRESPsGroupEntity *group;
        const char *name;
        PRESLocalEndpoint *expected;
    } cases[] = {
        {publisher, "Square", square},    {publisher, "Circle", round}, {other, "Square", elsewhere},
        {other, "Circle", nullptr}, /* the topic exists, the group has no writer of it */
        {publisher, "Triangle", nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, lookup(c.group, c.name)) << c.name;
    }
    /* A writer being destroyed is no longer found. */
    entityOf(square)->state = 2;
    EXPECT_EQ(nullptr, lookup(publisher, "Square"));
    entityOf(square)->state = 0;
}

TEST_F(PsServiceGroupLookupTest, AReaderGroupPassesOverAReaderOfAContentFilteredTopic)
{
    int32_t status = 0;
    PRESPsGroupEntity *subscriber =
        PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, nullptr, 0, tableArea, worker);
    ASSERT_NE(nullptr, subscriber);
    groups.push_back(subscriber);
    PRESLocalEndpoint *filtered = readerOn(topic, 0x107, subscriber);
    PRESLocalEndpoint *plain = readerOn(topic, 0x207, subscriber);
    ASSERT_TRUE(filtered != nullptr && plain != nullptr);
    PRESPsReader *filteredReader = (PRESPsReader *)((char *)filtered - offsetof(PRESPsReader, endpointEntity));
    int policy = 0;
    filteredReader->contentFilterPolicy = &policy;
    EXPECT_EQ(plain, lookup(subscriber, "Square"));
    EXPECT_EQ(nullptr, lookup(subscriber, "Circle"));
    filteredReader->contentFilterPolicy = nullptr;
    EXPECT_EQ(filtered, lookup(subscriber, "Square")) << "the first of the group in key order";
}

TEST_F(PsServiceGroupLookupTest, ALookupWithoutAGroupOrANameIsRefused)
{
    PsServiceLogCapture log;
    EXPECT_EQ(nullptr, lookup(nullptr, "Square"));
    EXPECT_EQ(nullptr, lookup(publisher, nullptr));
    EXPECT_TRUE(log.contains("!precondition\n")) << log.output();
}

} // namespace
