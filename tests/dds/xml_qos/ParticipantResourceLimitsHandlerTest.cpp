#include "QosProfileHarness.h"

#include <string>

#include "osapi/Heap.h"

namespace {

using ParticipantResourceLimits = QosProfileHarness;

std::string limits(const char *name, const std::string &body, const char *base = nullptr)
{
    std::string open = std::string("<participant_qos name=\"") + name + "\"";
    if (base != nullptr) {
        open += std::string(" base_name=\"") + base + "\"";
    }
    return open + ">\n<resource_limits>\n" + body + "</resource_limits></participant_qos>\n";
}

TEST_F(ParticipantResourceLimits, AllocationsAndSingleLimits)
{
    ASSERT_TRUE(parseLibrary(limits(
        "P",
        "<local_writer_allocation><max_count>LENGTH_UNLIMITED</max_count></local_writer_allocation>\n"
        "<remote_topic_query_allocation><initial_count>0x10</initial_count></remote_topic_query_allocation>\n"
        "<flow_controller_allocation><incremental_count>AUTO_COUNT</incremental_count></flow_controller_allocation>\n"
        "<local_type_allocation><max_count>8</max_count></local_type_allocation>\n"
        "<max_gather_destinations>12abc</max_gather_destinations>\n"
        "<ignored_entity_replacement_kind>dds_not_alive_first_ignored_entity_replacement"
        "</ignored_entity_replacement_kind>\n"
        "<shmem_ref_transfer_mode_max_segments>-1</shmem_ref_transfer_mode_max_segments>\n"
        "<max_samples>5</max_samples>\n"
        "<max_partitions>100</max_partitions>\n")))
        << log_.text();
    const DDS_DomainParticipantResourceLimitsQosPolicy &policy =
        DDS_XMLQos_value(element("L::P"))->participant.resource_limits;
    EXPECT_EQ(-1, policy.local_writer_allocation.max_count);
    EXPECT_EQ(16, policy.local_writer_allocation.initial_count);
    EXPECT_EQ(16, policy.remote_topic_query_allocation.initial_count);
    EXPECT_EQ(-2, policy.flow_controller_allocation.incremental_count);
    EXPECT_EQ(12, policy.max_gather_destinations);
    EXPECT_EQ(DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT, policy.ignored_entity_replacement_kind);
    EXPECT_EQ(4294967295u, policy.shmem_ref_transfer_mode_max_segments);
    EXPECT_EQ(100, policy.max_partitions);
    EXPECT_TRUE(log_.contains("tag 'local_type_allocation' is not supported")) << log_.text();
}

TEST_F(ParticipantResourceLimits, OneCountRecordsOneFieldForHeirs)
{
    ASSERT_TRUE(
        parseLibrary(limits("B", "<local_reader_allocation><initial_count>3</initial_count><max_count>5</max_count>"
                                 "</local_reader_allocation>\n<max_partitions>7</max_partitions>\n") +
                     "<participant_qos name=\"X\"/>\n" +
                     "<participant_qos name=\"H\"><base_name><element>B</element><element>X</element></base_name>"
                     "<resource_limits><local_reader_allocation><max_count>9</max_count></local_reader_allocation>"
                     "</resource_limits></participant_qos>\n"))
        << log_.text();
    const DDS_DomainParticipantResourceLimitsQosPolicy &policy =
        DDS_XMLQos_value(element("L::H"))->participant.resource_limits;
    EXPECT_EQ(3, policy.local_reader_allocation.initial_count);
    EXPECT_EQ(9, policy.local_reader_allocation.max_count);
    EXPECT_EQ(7, policy.max_partitions);
}

TEST_F(ParticipantResourceLimits, ErrorsAndWarnings)
{
    struct Case {
        const char *body;
        const char *message;
        bool fails;
    };
    const Case cases[] = {
        {"<max_gather_destinations>abc</max_gather_destinations>\n", "Parse error at line 5: integer expected", true},
        {"<local_writer_allocation><max_count>x</max_count></local_writer_allocation>\n",
         "Parse error at line 5: integer expected", true},
        {"<ignored_entity_replacement_kind>ALWAYS</ignored_entity_replacement_kind>\n",
         "Parse error at line 5: The value associated to the tag 'ignored_entity_replacement_kind' is not valid", true},
        {"<max_destination_ports>3</max_destination_ports>\n",
         "Parse warning at line 5: tag 'max_destination_ports' is not supported in QEL Bruvane DDS Pro", false},
    };
    for (const Case &c : cases) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        log_.clear();
        EXPECT_EQ(!c.fails, parseLibrary(limits("P", c.body))) << c.body;
        EXPECT_TRUE(log_.contains(c.message)) << c.body << "\n" << log_.text();
    }
}

/* Only a document the type does not check can put a count where no allocation holds it: driven tag by tag. */
TEST_F(ParticipantResourceLimits, ACountOutsideAnAllocationIsNoField)
{
    DDS_XMLQos *participant = nullptr;
    ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&participant, struct DDS_XMLQos));
    ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(participant, "participant_qos", 1));
    static const char *none[] = {nullptr};
    QELXMLContext context = {};
    DDS_XMLQos_on_start_tag(&participant->base, "resource_limits", none, &context);
    DDS_XMLQos_on_start_tag(&participant->base, "local_type_allocation", none, &context);
    DDS_XMLQos_on_start_tag(&participant->base, "initial_count", none, &context);
    DDS_XMLQos_on_end_tag(&participant->base, "initial_count", "1", &context);
    EXPECT_EQ(1, context.error);
    /* The line form even outside a parse. */
    EXPECT_TRUE(log_.contains("Parse error at line 0: field does not exist in qos policy")) << log_.text();
    EXPECT_EQ(0u, DDS_XMLQos_modificationEntryCount(participant));
    DDS_XMLQos_finalizeQosOnly(participant);
    DDS_XMLQosModificationEntryList_finalize(participant);
    QELOsapiHeap_freeStructure(participant);
}

} // namespace
