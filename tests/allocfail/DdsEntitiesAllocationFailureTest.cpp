#include <gtest/gtest.h>

#include <functional>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/LoopbackParticipant.h"
#include "log/Log.h"
#include "support/FailingHeap.h"
#include "support/TestDomain.h"

namespace {

int DdsEntitiesTest_dropLine(const char *)
{
    return 0;
}

/* One participant, made unarmed, with a string type, its topic, a publisher and a subscriber. */
class DdsEntitiesCreation : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        const int domain = TestDomain_for("DdsEntitiesCreation");
        ASSERT_GE(domain, 0) << "no test domain left";
        participant_ = LoopbackParticipant_create(factory_, domain, {});
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_StringTypeSupport_register_type(participant_, "Text"), DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, "Notes", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
        QELLog_setPrintFunction(DdsEntitiesTest_dropLine);
    }
    void TearDown() override
    {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        if (participant_ != nullptr) {
            LoopbackParticipant_deleteWith(factory_, participant_, publisher_, subscriber_, topic_);
        }
    }

    /*
     * Sweeps make at every allocation at step 1 (with exhaustion, that allocation and every later one fail): each
     * attempt either makes a whole entity, which destroy deletes (expected to succeed), or reports failure; then make
     * unarmed succeeds and what it made is deleted. Gives the number of allocations the operation makes.
     */
    uint64_t sweep(const std::function<void *()> &make, const std::function<DDS_ReturnCode_t(void *)> &destroy,
                   bool exhaustion = false)
    {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            void *made;
            bool fired;
            {
                FailingHeapScope scope(k, exhaustion);
                made = make();
                fired = scope.end();
            }
            EXPECT_TRUE(made != nullptr || fired) << "failure reported with no allocation failed, k " << k;
            if (made != nullptr) {
                EXPECT_EQ(destroy(made), DDS_RETCODE_OK) << "k " << k;
            }
            return fired && !HasFailure();
        });
        void *again = make();
        EXPECT_NE(again, nullptr) << "after " << reached << " failures";
        if (again != nullptr) {
            EXPECT_EQ(destroy(again), DDS_RETCODE_OK);
        }
        return reached;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

TEST_F(DdsEntitiesCreation, PublisherAndSubscriberFailCleanly)
{
    for (const bool exhaustion : {false, true}) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        EXPECT_GT(sweep(
                      [this] {
                          return (void *)DDS_DomainParticipant_create_publisher(participant_,
                                                                                &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
                      },
                      [this](void *made) {
                          return DDS_DomainParticipant_delete_publisher(participant_, (DDS_Publisher *)made);
                      },
                      exhaustion),
                  0u);
        EXPECT_GT(sweep(
                      [this] {
                          return (void *)DDS_DomainParticipant_create_subscriber(
                              participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
                      },
                      [this](void *made) {
                          return DDS_DomainParticipant_delete_subscriber(participant_, (DDS_Subscriber *)made);
                      },
                      exhaustion),
                  0u);
    }
}

/* A reader of the topic, through its presentation and protocol sides, enabled as it is made. */
TEST_F(DdsEntitiesCreation, ReaderFailsCleanly)
{
    for (const bool exhaustion : {false, true}) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        const uint64_t reached = sweep(
            [this] {
                return (void *)DDS_Subscriber_create_datareader(subscriber_, topic_->as_topicdescription,
                                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
            },
            [this](void *made) { return DDS_Subscriber_delete_datareader(subscriber_, (DDS_DataReader *)made); },
            exhaustion);
        EXPECT_GT(reached, 100u);
    }
}

} // namespace
