#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/Condition.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "pres/common/Condition.h"
#include "reda/ExclusiveArea.h"

namespace {

struct ConditionFixture : ::testing::Test {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    REDAWorkerFactory *workerFactory = nullptr;
    REDAExclusiveArea *area = nullptr;
    PRESCondition presentation;

    void SetUp() override
    {
        ASSERT_NE(factory, nullptr);
        DDS_Boolean existed = DDS_BOOLEAN_FALSE;
        workerFactory = DDS_DomainParticipantFactory_get_worker_factoryI(factory, &existed);
        ASSERT_NE(workerFactory, nullptr);
        area = REDAWorkerFactory_createExclusiveArea(workerFactory, 10);
        PRESCondition_initialize(&presentation, nullptr, 0, area);
    }
    void TearDown() override { REDAWorkerFactory_destroyExclusiveArea(workerFactory, area); }
};

int g_triggered = 0;
void countTrigger(void *data, DDS_Condition *)
{
    g_triggered += *static_cast<int *>(data);
}

TEST_F(ConditionFixture, HandlerIsSetInsideTheAreaAndNullRestoresTheDefault)
{
    DDS_Condition condition;
    memset(&condition, 0xab, sizeof(condition));
    ASSERT_EQ(DDS_Condition_initialize(&condition, nullptr, &presentation), DDS_RETCODE_OK);
    EXPECT_EQ(condition.presentation_condition, &presentation);
    EXPECT_EQ(condition.handler_data, nullptr);
    ASSERT_NE(condition.handler_function, nullptr);
    /* Initialising fetched the process factory to find the worker. */
    EXPECT_EQ(condition.factory, factory);
    condition.handler_function(condition.handler_data, &condition);

    int weight = 3;
    DDS_ConditionHandler handler = {&weight, countTrigger};
    ASSERT_EQ(DDS_Condition_set_handler(&condition, &handler), DDS_RETCODE_OK);
    g_triggered = 0;
    condition.handler_function(condition.handler_data, &condition);
    EXPECT_EQ(g_triggered, 3);
    /* The area was left again. */
    EXPECT_EQ(area->owner, nullptr);

    ASSERT_EQ(DDS_Condition_set_handler(&condition, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(condition.handler_data, nullptr);
    condition.handler_function(condition.handler_data, &condition);
    EXPECT_EQ(g_triggered, 3);

    DDS_Condition_set_contextI(&condition, &weight);
    EXPECT_EQ(DDS_Condition_get_contextI(&condition), &weight);
}

TEST_F(ConditionFixture, AreaThatCannotBeEnteredLeavesTheHandler)
{
    DDS_Condition condition;
    ASSERT_EQ(DDS_Condition_initialize(&condition, factory, &presentation), DDS_RETCODE_OK);
    /* Holding an area of a higher level makes entering the condition's one an order violation. */
    REDAExclusiveArea *higher = REDAWorkerFactory_createExclusiveArea(workerFactory, 20);
    REDAWorker *worker = DDS_Condition_get_workerI(&condition);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, higher));
    int weight = 1;
    DDS_ConditionHandler handler = {&weight, countTrigger};
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_Condition_set_handler(&condition, &handler), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("!enter worker (condition EA)'s exclusive area"));
    }
    EXPECT_EQ(condition.handler_data, nullptr);
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, higher));
    REDAWorkerFactory_destroyExclusiveArea(workerFactory, higher);

    DdsLogCapture log;
    EXPECT_EQ(DDS_Condition_set_handler(nullptr, &handler), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

} // namespace
