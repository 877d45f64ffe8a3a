#include "QosProfileHarness.h"

#include <string>
#include <utility>
#include <vector>

#include "osapi/Heap.h"

namespace {

using PublishModeAvailability = QosProfileHarness;

typedef std::vector<std::pair<std::string, DDS_Long>> Groups;

Groups groupsOf(DDS_AvailabilityQosPolicy *policy)
{
    Groups result;
    DDS_EndpointGroupSeq *groups = &policy->required_matched_endpoint_groups;
    for (DDS_Long i = 0; i < DDS_EndpointGroupSeq_get_length(groups); ++i) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups, i);
        result.emplace_back(group->role_name != nullptr ? group->role_name : "(null)", group->quorum_count);
    }
    return result;
}

TEST_F(PublishModeAvailability, PublishModeFields)
{
    struct Case {
        const char *controller;
        const char *stored;
    };
    const Case controllers[] = {
        {"FIXED_RATE_FLOW_CONTROLLER_NAME", "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME"},
        {"dds_on_demand_flow_controller_name", "DDS_ON_DEMAND_FLOW_CONTROLLER_NAME"},
        {"Default_Flow_Controller_Name", "DDS_DEFAULT_FLOW_CONTROLLER_NAME"},
        {"my_controller", "my_controller"},
    };
    for (const Case &c : controllers) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        ASSERT_TRUE(parseLibrary(std::string("<datawriter_qos name=\"W\"><publish_mode>"
                                             "<kind>asynchronous_publish_mode_qos</kind><flow_controller_name>") +
                                 c.controller +
                                 "</flow_controller_name><priority>undefined</priority>"
                                 "</publish_mode></datawriter_qos>\n"))
            << log_.text();
        DDS_PublishModeQosPolicy &mode = DDS_XMLQos_value(element("L::W"))->datawriter.publish_mode;
        EXPECT_EQ(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, mode.kind);
        EXPECT_STREQ(c.stored, mode.flow_controller_name);
        /* Always the writer's own copy, never the builtin constant. */
        EXPECT_NE(DDS_DEFAULT_FLOW_CONTROLLER_NAME, mode.flow_controller_name);
        EXPECT_NE(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, mode.flow_controller_name);
        EXPECT_NE(DDS_ON_DEMAND_FLOW_CONTROLLER_NAME, mode.flow_controller_name);
        EXPECT_EQ(0, mode.priority);
    }
    const std::pair<const char *, DDS_Long> priorities[] = {
        {"automatic", -1}, {"DDS_PUBLICATION_PRIORITY_AUTOMATIC", -1}, {"PRIORITY_UNDEFINED", 0}, {"0x10", 16}};
    for (const auto &priority : priorities) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        ASSERT_TRUE(parseLibrary(std::string("<datawriter_qos name=\"W\"><publish_mode><priority>") + priority.first +
                                 "</priority></publish_mode></datawriter_qos>\n"))
            << log_.text();
        EXPECT_EQ(priority.second, DDS_XMLQos_value(element("L::W"))->datawriter.publish_mode.priority)
            << priority.first;
    }
}

TEST_F(PublishModeAvailability, ARejectedKindIsNotRecorded)
{
    DDS_XMLQos *writer = nullptr;
    ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&writer, struct DDS_XMLQos));
    ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(writer, "datawriter_qos", 1));
    static const char *none[] = {nullptr};
    QELXMLContext context = {};
    DDS_XMLQos_on_start_tag(&writer->base, "publish_mode", none, &context);
    DDS_XMLQos_on_start_tag(&writer->base, "kind", none, &context);
    DDS_XMLQos_on_end_tag(&writer->base, "kind", "ASYNC", &context);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log_.contains("The value associated to the tag 'kind' is not valid")) << log_.text();
    EXPECT_EQ(DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, DDS_XMLQos_value(writer)->datawriter.publish_mode.kind);
    EXPECT_EQ(0u, DDS_XMLQos_modificationEntryCount(writer));
    DDS_XMLQos_finalizeQosOnly(writer);
    DDS_XMLQosModificationEntryList_finalize(writer);
    QELOsapiHeap_freeStructure(writer);
}

TEST_F(PublishModeAvailability, TransferModeConsistencyCheck)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"><transfer_mode><shmem_ref_settings>"
                             "<enable_data_consistency_check>no</enable_data_consistency_check>"
                             "</shmem_ref_settings></transfer_mode></datawriter_qos>\n"
                             "<datawriter_qos name=\"X\"/>\n"
                             "<datawriter_qos name=\"H\"><base_name><element>W</element><element>X</element>"
                             "</base_name></datawriter_qos>\n"))
        << log_.text();
    EXPECT_FALSE(
        DDS_XMLQos_value(element("L::W"))->datawriter.transfer_mode.shmem_ref_settings.enable_data_consistency_check);
    EXPECT_FALSE(
        DDS_XMLQos_value(element("L::H"))->datawriter.transfer_mode.shmem_ref_settings.enable_data_consistency_check);
    log_.clear();
    EXPECT_FALSE(parseLibrary("<datawriter_qos name=\"Y\"><transfer_mode><shmem_ref_settings>\n"
                              "<enable_data_consistency_check>y</enable_data_consistency_check>"
                              "</shmem_ref_settings></transfer_mode></datawriter_qos>\n"));
    EXPECT_TRUE(log_.contains("Parse error at line 4: boolean expected")) << log_.text();
}

TEST_F(PublishModeAvailability, EndpointGroupsAndWaitingTimes)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"Two\"><availability><enable_required_subscriptions>true"
        "</enable_required_subscriptions><max_data_availability_waiting_time><sec>2</sec>"
        "</max_data_availability_waiting_time><max_endpoint_availability_waiting_time><nanosec>9</nanosec>"
        "</max_endpoint_availability_waiting_time><required_matched_endpoint_groups>"
        "<element><role_name>a</role_name><quorum_count>1</quorum_count></element>"
        "<element><role_name>b</role_name><quorum_count>2</quorum_count></element>"
        "</required_matched_endpoint_groups></availability></datawriter_qos>\n"
        "<datawriter_qos name=\"Kept\" base_name=\"Two\"><availability><enable_required_subscriptions>false"
        "</enable_required_subscriptions></availability></datawriter_qos>\n"
        "<datawriter_qos name=\"Emptied\" base_name=\"Two\"><availability><required_matched_endpoint_groups/>"
        "</availability></datawriter_qos>\n"
        "<datawriter_qos name=\"X\"/>\n"
        "<datawriter_qos name=\"H\"><base_name><element>Two</element><element>X</element></base_name>"
        "</datawriter_qos>\n"))
        << log_.text();
    DDS_AvailabilityQosPolicy &two = DDS_XMLQos_value(element("L::Two"))->datawriter.availability;
    EXPECT_TRUE(two.enable_required_subscriptions);
    EXPECT_EQ(2, two.max_data_availability_waiting_time.sec);
    EXPECT_EQ(9u, two.max_endpoint_availability_waiting_time.nanosec);
    EXPECT_EQ((Groups{{"a", 1}, {"b", 2}}), groupsOf(&two));
    EXPECT_EQ((Groups{{"a", 1}, {"b", 2}}), groupsOf(&DDS_XMLQos_value(element("L::Kept"))->datawriter.availability));
    EXPECT_EQ((Groups{}), groupsOf(&DDS_XMLQos_value(element("L::Emptied"))->datawriter.availability));
    DDS_AvailabilityQosPolicy &heir = DDS_XMLQos_value(element("L::H"))->datawriter.availability;
    EXPECT_EQ((Groups{{"a", 1}, {"b", 2}}), groupsOf(&heir));
    EXPECT_EQ(2, heir.max_data_availability_waiting_time.sec);
}

/* One start or end tag given to an element outside a parse. */
struct TagEvent {
    bool start;
    const char *tag;
    const char *text;
};

void drive(DDS_XMLQos *self, const std::vector<TagEvent> &events, QELXMLContext *context)
{
    static const char *none[] = {nullptr};
    for (const TagEvent &event : events) {
        if (event.start) {
            DDS_XMLQos_on_start_tag(&self->base, event.tag, none, context);
        } else {
            DDS_XMLQos_on_end_tag(&self->base, event.tag, event.text, context);
        }
    }
}

/* Forms the document type does not admit, driven tag by tag. */
TEST_F(PublishModeAvailability, MembersWithoutElementsAndDurationsWithoutTheirElement)
{
    DDS_XMLQos *writer = nullptr;
    ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&writer, struct DDS_XMLQos));
    ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(writer, "datawriter_qos", 1));
    QELXMLContext context = {};
    drive(writer,
          {{true, "availability", ""},
           {true, "required_matched_endpoint_groups", ""},
           {true, "role_name", ""},
           {false, "role_name", "a"},
           {true, "quorum_count", ""},
           {false, "quorum_count", "1"},
           {true, "role_name", ""},
           {false, "role_name", "b"},
           {true, "quorum_count", ""},
           {false, "quorum_count", "2"},
           {false, "required_matched_endpoint_groups", ""}},
          &context);
    EXPECT_EQ(0, context.error) << log_.text();
    /* Without element wrappers every member goes into one group. */
    EXPECT_EQ((Groups{{"b", 2}}), groupsOf(&DDS_XMLQos_value(writer)->datawriter.availability));

    drive(writer, {{true, "sec", ""}, {false, "sec", "1"}}, &context);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log_.contains("Parse error: field does not exist in qos policy")) << log_.text();
    DDS_XMLQos_finalizeQosOnly(writer);
    DDS_XMLQosModificationEntryList_finalize(writer);
    QELOsapiHeap_freeStructure(writer);
}

TEST_F(PublishModeAvailability, Errors)
{
    struct Case {
        const char *document;
        const char *message;
    };
    const Case cases[] = {
        {"<datareader_qos name=\"R\"><availability><required_matched_endpoint_groups>\n<element>"
         "<quorum_count>all</quorum_count></element></required_matched_endpoint_groups></availability>"
         "</datareader_qos>\n",
         "Parse error at line 4: integer expected"},
        {"<datawriter_qos name=\"W\"><publish_mode>\n<priority>high</priority></publish_mode></datawriter_qos>\n",
         "Parse error at line 4: integer expected"},
        {"<datawriter_qos name=\"W\"><availability>\n<enable_required_subscriptions>on"
         "</enable_required_subscriptions></availability></datawriter_qos>\n",
         "Parse error at line 4: boolean expected"},
    };
    for (const Case &c : cases) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(c.document)) << c.document;
        EXPECT_TRUE(log_.contains(c.message)) << c.document << "\n" << log_.text();
    }
}

} // namespace
