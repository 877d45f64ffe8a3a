#include <gtest/gtest.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"

namespace {

TEST(FactoryDeletePermission, RefusedInsideACallbackAndForANullFactory)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipant *participant = reinterpret_cast<DDS_DomainParticipant *>(0x10);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_delete_participant_permissionI(factory, participant), DDS_RETCODE_OK);

    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory);
    int listenerEntity = 0;
    ASSERT_TRUE(DDS_DomainParticipantGlobals_set_callback_infoI(globals, &listenerEntity, nullptr, 0x400,
                                                                DDS_BOOLEAN_FALSE, worker));
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_get_delete_participant_permissionI(factory, participant),
                  DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_TRUE(log.contains("INTERNAL ERROR: illegal operation"));
    }
    ASSERT_TRUE(DDS_DomainParticipantGlobals_clear_callback_infoI(globals, worker));
    EXPECT_EQ(DDS_DomainParticipantFactory_get_delete_participant_permissionI(factory, participant), DDS_RETCODE_OK);

    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_delete_participant_permissionI(nullptr, participant),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self"));
}

} // namespace
