#include <gtest/gtest.h>

#include <set>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/RtpsAppIdGenerator.h"
#include "dds/factory/ExternalServices.h"
#include "dds/qos/DomainParticipantResourceLimits.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/typecode/TypeCode.h"

namespace {

TEST(ParticipantServices, CachedLimitsAnswerTheQosValues)
{
    DDS_DomainParticipantResourceLimitsQosPolicy limits;
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&limits);
    limits.topic_data_max_length = 11;
    limits.max_partitions = 12;
    limits.reader_data_tag_string_max_length = 13;
    limits.transport_info_list_max_length = 14;
    DDS_DomainParticipant participant = {};
    DDS_DomainParticipant_cache_resource_limitsI(&participant, &limits);
    EXPECT_EQ(participant.cachedLimits.transport_info_list_max_length, 14);
    /* The QoS checks beneath the participant read the same values through the services. */
    const DDS_ParticipantServices *services = DDS_ParticipantServices_get();
    ASSERT_NE(services->DDS_DomainParticipant_get_topic_data_max_lengthI, nullptr);
    EXPECT_EQ(services->DDS_DomainParticipant_get_topic_data_max_lengthI(&participant), 11);
    EXPECT_EQ(services->DDS_DomainParticipant_get_max_partitionsI(&participant), 12);
    EXPECT_EQ(services->DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI(&participant), 13);
    EXPECT_EQ(services->DDS_DomainParticipant_get_writer_user_data_max_lengthI(&participant),
              limits.writer_user_data_max_length);
}

TEST(ParticipantServices, LowerLayersReachTheParticipantLayer)
{
    EXPECT_EQ(DDS_ParticipantServices_firstMissing(DDS_ParticipantServices_get()), nullptr);
    EXPECT_EQ(PRESParticipantServices_firstMissing(PRESParticipantServices_get()), nullptr);
    EXPECT_EQ(DDS_DomainServices_get()->DDS_RtpsAppIdGenerator_newI, &DDS_RtpsAppIdGenerator_newI);
    EXPECT_EQ(DDS_DomainServices_get()->DDS_RtpsAppIdGenerator_deleteI, &DDS_RtpsAppIdGenerator_deleteI);
    EXPECT_EQ(DDS_TypeCodeServices_firstMissing(DDS_TypeCodeServices_get()), nullptr);
    EXPECT_EQ(DDS_TypeCodeServices_get()->DDS_ProxyTypeSupport_new, &DDS_ProxyTypeSupport_new);
    EXPECT_NE(PRESParticipantServices_get()->PRESParticipant_lookupFlowController, nullptr);
}

TEST(ParticipantServices, UserObjectSettingsAreCopied)
{
    DDS_DomainParticipant participant = {};
    participant.userObjectQos.topic_user_object.size = 24;
    DDS_UserObjectQosPolicy copy = {};
    DDS_DomainParticipant_get_user_object_qosI(&participant, &copy);
    EXPECT_EQ(copy.topic_user_object.size, 24);
    DDS_DomainParticipant_get_user_object_qosI(nullptr, &copy);
    DDS_DomainParticipant_get_user_object_qosI(&participant, nullptr);
}

TEST(ParticipantLog, CodesAreUnique)
{
    std::set<uint32_t> codes;
    size_t count = 0;
#define DDS_PARTICIPANT_TEST_CODE(NAME, CODE, FORMAT) \
    codes.insert(CODE);                               \
    ++count;
    DDS_PARTICIPANT_LOG_LIST(DDS_PARTICIPANT_TEST_CODE)
#undef DDS_PARTICIPANT_TEST_CODE
    EXPECT_EQ(codes.size(), count);
}

} // namespace

#include "advlog/AdvLoggerI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "reda/Worker.h"

namespace {

TEST(ParticipantContext, DomainAndIndexNameTheParticipantInLogLines)
{
    /* The process factory runs the logger; its worker keeps the contexts. A logger of the test's own would leave
     * the process without one for the tests after it. */
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory_get_instance());
    ASSERT_NE(worker, nullptr);
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker, QEL_TRUE);
    ASSERT_NE(mgr, nullptr);
    struct Case {
        DDS_Long domainId;
        DDS_Long index;
        const char *expected;
    };
    const Case cases[] = {{3, 2, "D0203"}, {3, -1, "D0003"}, {3, 100, "D0003"}, {0, 99, "D9900"}};
    for (const Case &c : cases) {
        DDS_DomainParticipant participant = {};
        participant.domainId = c.domainId;
        participant.participantIndex = c.index;
        DDS_DomainParticipant_enter_contextI(&participant, worker);
        char text[ADVLOG_CONTEXT_TEXT_SIZE];
        ADVLOGContextStack_format(&mgr->contextStack, text, sizeof(text));
        EXPECT_STREQ(text, c.expected);
        DDS_DomainParticipant_leave_contextI(&participant, worker);
        ADVLOGContextStack_format(&mgr->contextStack, text, sizeof(text));
        EXPECT_STREQ(text, "");
    }
}

} // namespace
