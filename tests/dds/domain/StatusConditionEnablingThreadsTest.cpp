/*
 * A status condition whose enabled statuses an application thread switches off and on again (with the lock that
 * reads the entity's pending statuses) while another thread writes, so that new data lands at any moment of the
 * switch: whenever the switch is back on and the reader's data is pending, the condition is triggered. A status that
 * came in between reading the pending statuses and enabling them must not be lost to the condition.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "FactoryParticipantFixture.h"
#include "dds/domain/Entity.h"
#include "dds/domain/StatusMask.h"
#include "pres/common/Condition.h"
#include "support/Watchdog.h"

/* Named, not anonymous: the folder's sources are compiled together. */
namespace status_condition_enabling {

class StatusConditionEnablingThreads : public FactoryParticipantFixture {};

/* One write of the key and value, as the folder's other local tests make them. */
DDS_ReturnCode_t writePair(DDS_DataWriter *writer, int32_t key, int32_t value)
{
    PairSample sample = {key, value};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
    return result;
}

TEST_F(StatusConditionEnablingThreads, StatusesArrivingWhileTheyAreEnabledAgainStillTriggerTheCondition)
{
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &readerQos, "Keyed"),
              DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    readerQos.history.depth = 1;
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publishers[0], topic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(w, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((DDS_Entity_get_status_changes(&r->entity) & DDS_SUBSCRIPTION_MATCHED_STATUS) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(DDS_Entity_get_status_changes(&r->entity) & DDS_SUBSCRIPTION_MATCHED_STATUS, 0u);

    const PRESCondition *condition = r->entity.status_condition.parent.presentation_condition;
    Watchdog watchdog(240, "switching a condition's statuses while data arrives");
    std::atomic<bool> stop{false};
    std::thread writing([&] {
        for (int32_t n = 0; !stop; ++n) {
            EXPECT_EQ(writePair(w, 1, n), DDS_RETCODE_OK);
            std::this_thread::sleep_for(std::chrono::microseconds(50 + n % 200));
        }
    });
    int lost = 0;
    int pendingSeen = 0;
    for (int round = 0; round < 3000; ++round) {
        ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&r->entity.status_condition, 0, DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
        if (round % 3 == 0) {
            /* Nothing pending, the next data raises it anew. */
            PairSample copies[100];
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 100));
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **received = nullptr;
            DDS_Long count = 0;
            const DDS_ReturnCode_t taken = DDS_DataReader_read_or_take_untypedI(
                r, &isLoan, &received, &count, &infos, 0, 100, DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), -1,
                DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE);
            DDS_SampleInfoSeq_finalize(&infos);
            ASSERT_TRUE(taken == DDS_RETCODE_OK || taken == DDS_RETCODE_NO_DATA) << taken;
        }
        ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&r->entity.status_condition, DDS_DATA_AVAILABLE_STATUS,
                                                           DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
        /* The pending data, once seen, was raised while enabled or was taken in by the switch. */
        if ((DDS_Entity_get_status_changes(&r->entity) & DDS_DATA_AVAILABLE_STATUS) != 0) {
            ++pendingSeen;
            if (__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED) == 0) {
                ++lost;
            }
        }
    }
    stop = true;
    writing.join();
    EXPECT_GT(pendingSeen, 0);
    EXPECT_EQ(lost, 0) << "of " << pendingSeen << " switches with data pending";
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], r), DDS_RETCODE_OK);
}

} // namespace status_condition_enabling
