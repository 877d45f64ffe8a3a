#include <gtest/gtest.h>

#include "FactoryTestSupport.h"
#include "GlobalsFixture.h"
#include "reda/ExclusiveArea.h"

namespace {

class CallbackLegality : public GlobalsFixture {
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        worker_ = DDS_DomainParticipantGlobals_get_worker_per_threadI(&globals_);
        ASSERT_NE(worker_, nullptr);
        lowArea_ = REDAWorkerFactory_createExclusiveArea(workerFactory_, 10);
        highArea_ = REDAWorkerFactory_createExclusiveArea(workerFactory_, 20);
    }
    void TearDown() override
    {
        REDAWorkerFactory_destroyExclusiveArea(workerFactory_, lowArea_);
        REDAWorkerFactory_destroyExclusiveArea(workerFactory_, highArea_);
        GlobalsFixture::TearDown();
    }

    REDAWorker *worker_ = nullptr;
    REDAExclusiveArea *lowArea_ = nullptr;
    REDAExclusiveArea *highArea_ = nullptr;
    int entity_ = 0;
    int otherEntity_ = 0;
};

TEST_F(CallbackLegality, EverythingIsLegalOutsideCallbacks)
{
    EXPECT_TRUE(DDS_DomainParticipantGlobals_is_operation_legalI(&globals_, nullptr, &entity_, worker_));
}

TEST_F(CallbackLegality, RowsAreTriedFromTheTop)
{
    struct Case {
        const char *what;
        bool forbidAll;
        bool callbackHoldsLow; /* else the callback holds the high area */
        int askedArea;          /* 0 none, 1 low, 2 high */
        bool askOwnEntity;
        bool legal;
        const char *message;
    };
    const Case cases[] = {
        {"forbid-all", true, true, 2, false, false, "ERROR: Callback does not allow recursive operation\n"},
        {"no area", false, true, 0, false, false, "ERROR: This operation is illegal in callback\n"},
        {"own entity", false, true, 2, true, false, "ERROR: Cannot delete entity within the entity's callback\n"},
        {"same area", false, true, 1, false, true, nullptr},
        {"higher area", false, true, 2, false, true, nullptr},
        {"lower area", false, false, 1, false, false,
         "INTERNAL ERROR: illegal operation due to exclusive area problem. Cannot enter EA from level 20 to level "
         "10\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        REDAExclusiveArea *held = c.callbackHoldsLow ? lowArea_ : highArea_;
        ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(&globals_, &entity_, held, 3, c.forbidAll,
                                                                    worker_));
        REDAExclusiveArea *asked = c.askedArea == 0 ? nullptr : c.askedArea == 1 ? lowArea_ : highArea_;
        FactoryLogCapture log;
        EXPECT_EQ(DDS_DomainParticipantGlobals_is_operation_legalI(&globals_, asked,
                                                                   c.askOwnEntity ? &entity_ : &otherEntity_,
                                                                   worker_) != 0,
                  c.legal);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.output();
        } else {
            EXPECT_EQ(log.output(), "");
        }
        ASSERT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(&globals_, worker_));
    }
    /* Leaving the last callback makes everything legal again. */
    EXPECT_TRUE(DDS_DomainParticipantGlobals_is_operation_legalI(&globals_, nullptr, &entity_, worker_));
}

TEST_F(CallbackLegality, NestedSetInsideForbidAllIsRecursive)
{
    ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(&globals_, &entity_, lowArea_, 4, DDS_BOOLEAN_TRUE,
                                                                worker_));
    FactoryLogCapture log;
    EXPECT_FALSE(DDS_DomainParticipantGlobals_set_callback_infoI(&globals_, &otherEntity_, highArea_, 9,
                                                                 DDS_BOOLEAN_FALSE, worker_));
    EXPECT_TRUE(log.contains(
        "INTERNAL ERROR: recursive callback detected, previous status kind: 4 current status kind: 9\n"));
    EXPECT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(&globals_, worker_));
}

TEST_F(CallbackLegality, NestedCallbacksKeepTheOuterEntityUntilTheLastLeaves)
{
    ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(&globals_, &entity_, lowArea_, 1, DDS_BOOLEAN_FALSE,
                                                                worker_));
    ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(&globals_, &otherEntity_, highArea_, 2,
                                                                DDS_BOOLEAN_FALSE, worker_));
    ASSERT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(&globals_, worker_));
    {
        FactoryLogCapture log;
        EXPECT_FALSE(DDS_DomainParticipantGlobals_is_operation_legalI(&globals_, highArea_, &entity_, worker_));
    }
    ASSERT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(&globals_, worker_));
    EXPECT_TRUE(DDS_DomainParticipantGlobals_is_operation_legalI(&globals_, highArea_, &entity_, worker_));
}

TEST_F(CallbackLegality, ClearWithoutRecordFails)
{
    REDAWorker *fresh = REDAWorkerFactory_createWorker(workerFactory_, "fresh");
    FactoryLogCapture log;
    EXPECT_FALSE(DDS_DomainParticipantGlobals_clear_callback_infoI(&globals_, fresh));
    EXPECT_TRUE(log.contains("!get worker-specific object\n"));
}

}  // namespace
