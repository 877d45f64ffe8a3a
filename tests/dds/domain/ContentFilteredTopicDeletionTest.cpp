#include <gtest/gtest.h>

#include "AtLeastFilter.h"
#include "BuiltinLogCapture.h"
#include "FactoryParticipantFixture.h"
#include "dds/domain/ContentFilteredTopic.h"

namespace {

class ContentFilteredTopicDeletionTest : public FactoryParticipantFixture {
protected:
    DDS_DataReader *readerOn(DDS_ContentFilteredTopic *filtered)
    {
        return DDS_Subscriber_create_datareader(subscribers[0], &filtered->description,
                                                &DDS_DATAREADER_QOS_USE_TOPIC_QOS, nullptr, 0);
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
