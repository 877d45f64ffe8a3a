#include <gtest/gtest.h>
#include <unistd.h>

#include "AtLeastFilter.h"
#include "BuiltinLogCapture.h"
#include "FactoryParticipantFixture.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "pres/psservice/PsServiceI.h"
#include "reda/Cursor.h"

namespace {

class ContentFilteredTopicDeletionTest : public FactoryParticipantFixture {
protected:
    DDS_DataReader *readerOn(DDS_ContentFilteredTopic *filtered)
    {
        return DDS_Subscriber_create_datareader(subscribers[0], &filtered->description,
                                                &DDS_DATAREADER_QOS_USE_TOPIC_QOS, nullptr, 0);
    }
    /* The writers' filters for matched readers the service holds now. */
    int32_t writerFilters()
    {
        PRESPsService *service = DDS_DomainParticipant_get_ps_serviceI(participant);
        REDACursor *cursor =
            PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 0, worker());
        if (cursor == nullptr) {
            return -1;
        }
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }
};

/* The deletion gives back the related topic and the name; the second round takes the name again. */
TEST_F(ContentFilteredTopicDeletionTest, DeletionLetsTheRelatedTopicAndTheNameGo)
{
    for (int round = 0; round < 2; ++round) {
        DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(participant, topic);
        ASSERT_NE(filtered, nullptr) << round;
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_PRECONDITION_NOT_MET)
            << "the content-filtered topic holds its related topic";
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK) << round;
        EXPECT_TRUE(log.contains("deleted topic: topic=BigValues, type=\n")) << log.output();
        EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant, "AtLeast"), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
    topic = nullptr;
}

/* A reader holds the topic, and the topic holds its filter: each goes only after what holds it. */
TEST_F(ContentFilteredTopicDeletionTest, DeletionWaitsForTheReadersAndTheFilterForTheTopic)
{
    DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(participant, topic);
    ASSERT_NE(filtered, nullptr);
    AtLeastFilter::clearFinalized();
    DDS_DataReader *reader = readerOn(filtered);
    ASSERT_NE(reader, nullptr);
    {
        /* Both layers' lines print into the capture made last. */
        PresLogCapture presentation;
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("has 1 endpoints on topic")) << log.output();
        EXPECT_TRUE(log.contains("!delete content filtered topic")) << log.output();
    }
    EXPECT_EQ(DDS_DataReader_get_topicdescription(reader), &filtered->description) << "the reader keeps its topic";
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    EXPECT_TRUE(AtLeastFilter::finalized().empty()) << "the reader only borrowed the compiled filter";
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant, "AtLeast"), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
    EXPECT_EQ(AtLeastFilter::finalized(), std::vector<intptr_t>{10}) << "the topic's compiled threshold, once";
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant, "AtLeast"), DDS_RETCODE_OK);
}

/*
 * A writer filters for its matched reader with its own compiled copy of the reader's filter. The reader's deletion
 * lets the writer's match go only later, on the event thread: the filter's unregistration right after the reader and
 * its topic go must finalize that copy, since nothing can once the filter is gone. Rounds, since the event thread
 * may be quicker.
 */
TEST_F(ContentFilteredTopicDeletionTest, UnregisteringTheFilterFinalizesTheWriterCopyOfADeletedReader)
{
    for (int round = 0; round < 100; ++round) {
        DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(participant, topic);
        ASSERT_NE(filtered, nullptr);
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publishers[0], topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = readerOn(filtered);
        ASSERT_NE(reader, nullptr);
        for (int i = 0; i < 10000 && writerFilters() != 1; ++i) {
            usleep(1000);
        }
        ASSERT_EQ(writerFilters(), 1) << "the writer filters for the reader";
        AtLeastFilter::clearFinalized();
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant, "AtLeast"), DDS_RETCODE_OK);
        EXPECT_EQ(AtLeastFilter::finalized(), (std::vector<intptr_t>{10, 10}))
            << "the writer's copy and the topic's, round " << round;
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
        EXPECT_EQ(AtLeastFilter::finalized().size(), 2u) << "nothing goes through the unregistered filter";
    }
}

TEST_F(ContentFilteredTopicDeletionTest, DeletionChecksItsArguments)
{
    DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(participant, topic);
    ASSERT_NE(filtered, nullptr);
    /* The same participant record at another address: another participant to the check. */
    DDS_DomainParticipant other = *participant;
    const struct {
        DDS_DomainParticipant *self;
        DDS_ContentFilteredTopic *topic;
        DDS_ReturnCode_t result;
        const char *message; /* null: nothing asked of the log */
    } cases[] = {
        {participant, nullptr, DDS_RETCODE_OK, nullptr},
        {nullptr, filtered, DDS_RETCODE_BAD_PARAMETER, "ERROR: Bad parameter: self"},
        {&other, filtered, DDS_RETCODE_PRECONDITION_NOT_MET, "!delete content filtered topic"},
    };
    for (const auto &c : cases) {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(c.self, c.topic), c.result);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.output();
        }
    }
    EXPECT_STREQ(DDS_TopicDescription_get_name(&filtered->description), "BigValues") << "refusals leave it in place";
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
}

} // namespace
