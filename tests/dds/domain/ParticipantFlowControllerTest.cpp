#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"

namespace {

class ParticipantFlowControllerTest : public DomainParticipantFixture {
protected:
    DDS_FlowControllerProperty property(DDS_Long periodSec, DDS_UnsignedLong periodNanosec = 0)
    {
        DDS_FlowControllerProperty result = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        result.token_bucket.period.sec = periodSec;
        result.token_bucket.period.nanosec = periodNanosec;
        return result;
    }
    /* Runs the property set-up over name/value pairs. */
    DDS_ReturnCode_t setup(const std::vector<std::pair<std::string, std::string>> &entries)
    {
        DDS_PropertyQosPolicy policy;
        DDS_PropertyQosPolicy_initialize(&policy);
        for (const auto &entry : entries) {
            EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, entry.first.c_str(), entry.second.c_str(),
                                                               DDS_BOOLEAN_FALSE),
                      DDS_RETCODE_OK);
        }
        DDS_ReturnCode_t result = DDS_DomainParticipant_setup_flow_controllers(&policy, dds);
        DDS_PropertyQosPolicy_finalize(&policy);
        return result;
    }
    static std::string key(const char *name, const char *suffix)
    {
        return std::string(DDS_FLOW_CONTROLLER_PROPERTY_PREFIX) + name + suffix;
    }
};

TEST_F(ParticipantFlowControllerTest, CreateLookupAndDeleteThroughThePresentationController)
{
    const DDS_FlowControllerProperty given = property(2);
    DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(dds, "fc", &given);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->participant, dds);
    EXPECT_EQ(controller->presentationFlowController->userObject, controller);
    /* The application's bytes follow the record at the configured alignment. */
    EXPECT_EQ(controller->userObject, (char *)controller + (sizeof(DDS_FlowController) + 7) / 8 * 8);
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(dds, "fc"), controller);
    DDS_FlowControllerProperty read;
    ASSERT_EQ(DDS_FlowController_get_property(controller, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.token_bucket.period.sec, 2);
    EXPECT_EQ(read.scheduling_policy, DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY);
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(dds, controller), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(dds, "fc"), nullptr);
}

TEST_F(ParticipantFlowControllerTest, SecondControllerOfOneNameIsRefused)
{
    DdsLogCapture log;
    ASSERT_NE(DDS_DomainParticipant_create_flowcontroller(dds, "fc", &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT_VALUE),
              nullptr);
    EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(dds, "fc", &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT_VALUE),
              nullptr);
    EXPECT_TRUE(log.contains("!create name not unique\n")) << log.output();
}

TEST_F(ParticipantFlowControllerTest, BadArgumentsAndInconsistentPropertiesAreRefused)
{
    DdsLogCapture log;
    const DDS_FlowControllerProperty given = property(1);
    EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(nullptr, "fc", &given), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(dds, nullptr, &given), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(dds, "fc", nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: name\n"));
    DDS_FlowControllerProperty zeroTokens = given;
    zeroTokens.token_bucket.max_tokens = 0;
    EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(dds, "fc", &zeroTokens), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Inconsistent QoS\n"));
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(dds, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

/* The participant's default property is what the default-value marker stands for, read back as a copy. */
TEST_F(ParticipantFlowControllerTest, TheDefaultPropertyIsReadBackAndMadeControllersOf)
{
    DDS_FlowControllerProperty read = property(9);
    ASSERT_EQ(DDS_DomainParticipant_get_default_flowcontroller_property(dds, &read), DDS_RETCODE_OK);
    DDS_FlowControllerProperty library;
    DDS_FlowControllerProperty_get_default(&library);
    EXPECT_EQ(read.scheduling_policy, library.scheduling_policy);
    EXPECT_EQ(read.token_bucket.max_tokens, library.token_bucket.max_tokens);
    EXPECT_EQ(read.token_bucket.period.sec, library.token_bucket.period.sec);
    EXPECT_EQ(read.token_bucket.period.nanosec, library.token_bucket.period.nanosec);

    dds->defaultFlowControllerProperty.token_bucket.max_tokens = 5;
    ASSERT_EQ(DDS_DomainParticipant_get_default_flowcontroller_property(dds, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.token_bucket.max_tokens, 5);
    read.token_bucket.max_tokens = 6;
    EXPECT_EQ(dds->defaultFlowControllerProperty.token_bucket.max_tokens, 5) << "a copy, not the participant's own";
    DDS_FlowController *controller =
        DDS_DomainParticipant_create_flowcontroller(dds, "fc", &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT_VALUE);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(DDS_FlowController_get_property(controller, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.token_bucket.max_tokens, 5);
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(dds, controller), DDS_RETCODE_OK);
}

TEST_F(ParticipantFlowControllerTest, PeriodMayChangeButNotBetweenFiniteAndInfinite)
{
    const DDS_FlowControllerProperty oneSecond = property(1);
    DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(dds, "fc", &oneSecond);
    ASSERT_NE(controller, nullptr);
    struct Case {
        DDS_FlowControllerProperty change;
        DDS_ReturnCode_t expected;
        DDS_Long periodAfter;
    };
    DDS_FlowControllerProperty roundRobin = property(1);
    roundRobin.scheduling_policy = DDS_RR_FLOW_CONTROLLER_SCHED_POLICY;
    const Case cases[] = {
        {property(DDS_DURATION_INFINITE_SEC, DDS_DURATION_INFINITE_NSEC), DDS_RETCODE_IMMUTABLE_POLICY, 1},
        {property(1, DDS_DURATION_INFINITE_NSEC), DDS_RETCODE_IMMUTABLE_POLICY, 1},
        {roundRobin, DDS_RETCODE_IMMUTABLE_POLICY, 1},
        {property(2), DDS_RETCODE_OK, 2},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        EXPECT_EQ(DDS_FlowController_set_property(controller, &c.change), c.expected);
        DDS_FlowControllerProperty read;
        ASSERT_EQ(DDS_FlowController_get_property(controller, &read), DDS_RETCODE_OK);
        EXPECT_EQ(read.token_bucket.period.sec, c.periodAfter);
        if (c.expected == DDS_RETCODE_IMMUTABLE_POLICY) {
            EXPECT_TRUE(log.contains("ERROR: Trying to change immutable policy ")) << log.output();
        }
    }
}

TEST_F(ParticipantFlowControllerTest, BuiltinControllersAndTheirDeletion)
{
    ASSERT_EQ(DDS_DomainParticipant_createBuiltinFlowControllersI(dds), DDS_RETCODE_OK);
    DDS_FlowController *onDemand = DDS_FlowController_lookupI(dds, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
    ASSERT_NE(onDemand, nullptr);
    EXPECT_TRUE(onDemand->isVendorSpecific);
    EXPECT_TRUE(onDemand->presentationFlowController->isBuiltin);
    DDS_FlowControllerProperty read;
    ASSERT_EQ(DDS_FlowController_get_property(onDemand, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.token_bucket.period.sec, DDS_DURATION_INFINITE_SEC);
    DDS_FlowController *defaultController = DDS_FlowController_lookupI(dds, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    ASSERT_NE(defaultController, nullptr);
    ASSERT_EQ(DDS_FlowController_get_property(defaultController, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.token_bucket.period.sec, 60);
    EXPECT_EQ(read.token_bucket.tokens_leaked_per_period, 0);

    /* One deleted by hand: the others still go. */
    ASSERT_EQ(DDS_FlowController_destroyI(defaultController), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_deleteBuiltinFlowControllersI(dds), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_FlowController_lookupI(dds, DDS_FIXED_RATE_FLOW_CONTROLLER_NAME), nullptr);
    EXPECT_EQ(DDS_FlowController_lookupI(dds, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME), nullptr);
}

TEST_F(ParticipantFlowControllerTest, PropertiesOfOneNameMakeOneController)
{
    ASSERT_EQ(setup({{key("fc1", ".token_bucket.max_tokens"), "8"},
                     {key("fc10", ".scheduling_policy"), "HPF_FLOW_CONTROLLER_SCHED_POLICY"},
                     {key("fc1", ".token_bucket.period.sec"), "0x2"},
                     {key("fc1", ".token_bucket.period.nanosec"), "250000000"}}),
              DDS_RETCODE_OK);
    DDS_FlowController *fc1 = DDS_FlowController_lookupI(dds, key("fc1", "").c_str());
    ASSERT_NE(fc1, nullptr);
    DDS_FlowControllerProperty read;
    ASSERT_EQ(DDS_FlowController_get_property(fc1, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.token_bucket.max_tokens, 8);
    EXPECT_EQ(read.token_bucket.period.sec, 2);
    EXPECT_EQ(read.token_bucket.period.nanosec, 250000000u);
    /* The rest comes from the participant's default property. */
    EXPECT_EQ(read.scheduling_policy, DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY);
    EXPECT_EQ(read.token_bucket.tokens_added_per_period, -1);
    DDS_FlowController *fc10 = DDS_FlowController_lookupI(dds, key("fc10", "").c_str());
    ASSERT_NE(fc10, nullptr);
    ASSERT_EQ(DDS_FlowController_get_property(fc10, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.scheduling_policy, DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY);

    /* A second set-up changes the existing controller in place. */
    ASSERT_EQ(setup({{key("fc1", ".token_bucket.period.sec"), "3"}}), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_FlowController_lookupI(dds, key("fc1", "").c_str()), fc1);
    ASSERT_EQ(DDS_FlowController_get_property(fc1, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.token_bucket.period.sec, 3);
    EXPECT_EQ(read.token_bucket.max_tokens, 8);
}

TEST_F(ParticipantFlowControllerTest, PropertyValuesThatDoNotReadOnlyWarn)
{
    struct Case {
        const char *suffix;
        const char *value;
        const char *warning;
        bool created;
    };
    const Case cases[] = {
        {".scheduling_policy", "edf_flow_controller_sched_policy", "!invalid value for scheduling policy\n", true},
        {".token_bucket.max_tokens", "LENGTH_UNLIMITED", nullptr, true},
        /* No digits read as 0, which the consistency check then refuses. */
        {".token_bucket.max_tokens", "many", "!error reading token_bucket.max_tokens\n", false},
        {"", "", "!Unexpected property. Flow controller name missing\n", false},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        ASSERT_EQ(setup({{key("fcw", c.suffix), c.value}}), DDS_RETCODE_OK) << c.suffix;
        DDS_FlowController *controller = DDS_FlowController_lookupI(dds, key("fcw", "").c_str());
        EXPECT_EQ(controller != nullptr, c.created) << c.suffix << "=" << c.value;
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.contains(c.warning)) << log.output();
        }
        if (controller != nullptr) {
            EXPECT_EQ(DDS_FlowController_destroyI(controller), DDS_RETCODE_OK);
        }
    }
}

} // namespace
