#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "dds/qos/ParticipantSystemProperties.h"
#include "dds/qos/PolicyLogCapture.h"
#include "osapi/Utility.h"

namespace {

const char *const kSystemProperties[] = {
    "dds.sys_info.hostname",           "dds.sys_info.process_id",         "dds.sys_info.username",
    "dds.sys_info.executable_filepath", "dds.sys_info.target",            "dds.sys_info.creation_timestamp",
    "dds.sys_info.execution_timestamp",
};

TEST(ParticipantSystemProperties, AllSevenInOrderWithPropagation)
{
    DDS_PropertyQosPolicy policy = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    DDS_DomainParticipantQos_add_system_propertiesI(&policy);
    ASSERT_EQ(7, DDS_PropertySeq_get_length(&policy.value));
    for (DDS_Long i = 0; i < 7; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(&policy.value, i);
        EXPECT_STREQ(kSystemProperties[i], property->name);
        EXPECT_TRUE(property->propagate) << property->name;
        EXPECT_NE('\0', property->value[0]) << property->name;
    }
    EXPECT_EQ(std::to_string(getpid()), DDS_PropertySeq_get_reference(&policy.value, 1)->value);
    char host[1025];
    ASSERT_EQ(0, gethostname(host, sizeof(host)));
    EXPECT_STREQ(host, DDS_PropertySeq_get_reference(&policy.value, 0)->value);
    DDS_PropertyQosPolicy_finalize(&policy);
}

/* Kept facts give every participant the values the system reports when asked directly. */
TEST(ParticipantSystemProperties, ValuesAreTheSystemsOwnOnEveryCall)
{
    char expected[4][4097];
    ASSERT_TRUE(QELOsapiUtility_getUserName(expected[0], 1025));
    ASSERT_TRUE(QELOsapiUtility_getExecutablePath(expected[1], sizeof(expected[1])));
    ASSERT_TRUE(QELOsapiUtility_getArchitecture(expected[2], 1025));
    ASSERT_TRUE(QELOsapiUtility_getExecutableCreationTime(expected[3], 1025));
    for (int call = 0; call < 3; ++call) {
        DDS_PropertyQosPolicy policy = DDS_PROPERTY_QOS_POLICY_DEFAULT;
        DDS_DomainParticipantQos_add_system_propertiesI(&policy);
        ASSERT_EQ(7, DDS_PropertySeq_get_length(&policy.value));
        for (int i = 0; i < 4; ++i) {
            EXPECT_STREQ(expected[i], DDS_PropertySeq_get_reference(&policy.value, i + 2)->value) << call;
        }
        DDS_PropertyQosPolicy_finalize(&policy);
    }
}

TEST(ParticipantSystemProperties, SecondCallAddsNothingAndLogsEachName)
{
    DDS_PropertyQosPolicy policy = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    DDS_DomainParticipantQos_add_system_propertiesI(&policy);
    PolicyLogCapture log;
    DDS_DomainParticipantQos_add_system_propertiesI(&policy);
    EXPECT_EQ(7, DDS_PropertySeq_get_length(&policy.value));
    for (const char *name : kSystemProperties) {
        EXPECT_TRUE(log.contains(std::string("DDS_DomainParticipantQos_add_system_propertiesI:!add ") + name + "\n"))
            << log.text();
    }
    DDS_PropertyQosPolicy_finalize(&policy);
}

} // namespace
