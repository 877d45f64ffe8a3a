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
