#include "QosProfileHarness.h"

#include <string>

#include "osapi/Heap.h"

namespace {

using ParticipantPolicies = QosProfileHarness;

TEST_F(ParticipantPolicies, DatabaseFieldsAndDurationsByTheirElement)
{
    ASSERT_TRUE(
        parseLibrary("<participant_qos name=\"P\"><database>\n"
                     "<thread><priority>THREAD_PRIORITY_HIGH</priority><stack_size>THREAD_STACK_SIZE_DEFAULT"
                     "</stack_size></thread>\n"
                     "<shutdown_timeout><sec>3</sec></shutdown_timeout>\n"
                     "<cleanup_period><sec>DURATION_INFINITE_SEC</sec><nanosec>0x10</nanosec></cleanup_period>\n"
                     "<shutdown_cleanup_period><nanosec>-1</nanosec></shutdown_cleanup_period>\n"
                     "<initial_records>12abc</initial_records><max_skiplist_level>0x10</max_skiplist_level>\n"
                     "<max_weak_references>LENGTH_UNLIMITED</max_weak_references>"
                     "<initial_weak_references>7</initial_weak_references>\n"
                     "</database></participant_qos>\n"))
        << log_.text();
    const DDS_DatabaseQosPolicy &database = DDS_XMLQos_value(element("L::P"))->participant.database;
    EXPECT_EQ(3, database.thread.priority);
    EXPECT_EQ(-1, database.thread.stack_size);
    EXPECT_EQ(3, database.shutdown_timeout.sec);
    EXPECT_EQ(0x7FFFFFFF, database.cleanup_period.sec);
    EXPECT_EQ(16u, database.cleanup_period.nanosec);
    EXPECT_EQ(4294967295u, database.shutdown_cleanup_period.nanosec);
    EXPECT_EQ(12, database.initial_records);
    EXPECT_EQ(16, database.max_skiplist_level);
    EXPECT_EQ(-1, database.max_weak_references);
    EXPECT_EQ(7, database.initial_weak_references);
}

TEST_F(ParticipantPolicies, DatabaseErrorsNameTheirLine)
{
    struct Case {
        const char *body;
        const char *message;
    };
    const Case cases[] = {
        {"<cleanup_period><sec>ten</sec></cleanup_period>", "Parse error at line 5: integer expected"},
        {"<initial_records>none</initial_records>", "Parse error at line 5: integer expected"},
        {"<thread><cpu_rotation>ROUND_ROBIN</cpu_rotation></thread>",
         "Parse error at line 5: The value associated to the tag 'cpu_rotation' is not valid"},
    };
    for (const Case &c : cases) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(std::string("<participant_qos name=\"P\">\n<database>\n") + c.body +
                                  "</database></participant_qos>\n"))
            << c.body;
        EXPECT_TRUE(log_.contains(c.message)) << c.body << "\n" << log_.text();
    }
}

/* The document type has no participant protocol element: the element is driven tag by tag. */
TEST_F(ParticipantPolicies, ParticipantProtocolTakesTheBooleanGrammar)
{
    DDS_XMLQos *participant = nullptr;
    ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&participant, struct DDS_XMLQos));
    ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(participant, "participant_qos", 1));
    static const char *none[] = {nullptr};
    QELXMLContext context = {};
    DDS_XMLQos_on_start_tag(&participant->base, "protocol", none, &context);
    DDS_XMLQos_on_start_tag(&participant->base, "vendor_specific_entity", none, &context);
    DDS_XMLQos_on_end_tag(&participant->base, "vendor_specific_entity", "Yes", &context);
    EXPECT_EQ(0, context.error) << log_.text();
    EXPECT_TRUE(DDS_XMLQos_value(participant)->participant.protocol.vendor_specific_entity);
    DDS_XMLQos_on_start_tag(&participant->base, "vendor_specific_entity", none, &context);
    DDS_XMLQos_on_end_tag(&participant->base, "vendor_specific_entity", "01", &context);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log_.contains("Parse error: boolean expected")) << log_.text();
    EXPECT_TRUE(DDS_XMLQos_value(participant)->participant.protocol.vendor_specific_entity);
    DDS_XMLQos_finalizeQosOnly(participant);
    DDS_XMLQosModificationEntryList_finalize(participant);
    QELOsapiHeap_freeStructure(participant);
}

TEST_F(ParticipantPolicies, DatabaseFieldsReachHeirsOfSeveralBases)
{
    ASSERT_TRUE(
        parseLibrary("<participant_qos name=\"A\"><database><initial_records>5</initial_records>"
                     "<cleanup_period><sec>9</sec></cleanup_period></database></participant_qos>\n"
                     "<participant_qos name=\"B\"><database><max_skiplist_level>3</max_skiplist_level></database>"
                     "</participant_qos>\n"
                     "<participant_qos name=\"H\"><base_name><element>A</element><element>B</element></base_name>"
                     "<database><initial_records>6</initial_records></database></participant_qos>\n"))
        << log_.text();
    const DDS_DatabaseQosPolicy &database = DDS_XMLQos_value(element("L::H"))->participant.database;
    EXPECT_EQ(6, database.initial_records);
    EXPECT_EQ(9, database.cleanup_period.sec);
    EXPECT_EQ(3, database.max_skiplist_level);
}

TEST_F(ParticipantPolicies, LoggingEnumerationsIgnoreCaseAndUnknownWords)
{
    ASSERT_TRUE(parseLibrary("<participant_factory_qos name=\"F\"><logging><verbosity>warning</verbosity>"
                             "<category>HUVA_CONFIG_LOG_CATEGORY_API</category>"
                             "<print_format>verbose_timestamped</print_format>"
                             "<output_file>out.log</output_file><max_files>0x4</max_files>"
                             "</logging></participant_factory_qos>\n"
                             "<participant_factory_qos name=\"G\"><logging><verbosity>LOUD</verbosity>"
                             "<output_file></output_file></logging></participant_factory_qos>\n"))
        << log_.text();
    int32_t flags[2] = {0, 0};
    const DDS_DomainParticipantFactoryQos *qos = DDS_XMLParticipantFactoryQos_get_dds_qos(find("L::F"), flags);
    ASSERT_NE(nullptr, qos);
    EXPECT_EQ(1, flags[1]);
    EXPECT_EQ(3, qos->logging.verbosity);
    EXPECT_EQ(4, qos->logging.category);
    EXPECT_EQ(0xf16, qos->logging.print_format);
    EXPECT_STREQ("out.log", qos->logging.output_file);
    EXPECT_EQ(4, qos->logging.max_files);

    qos = DDS_XMLParticipantFactoryQos_get_dds_qos(find("L::G"), flags);
    ASSERT_NE(nullptr, qos);
    EXPECT_EQ(0, flags[1]);
    EXPECT_EQ(1, qos->logging.verbosity);
    EXPECT_EQ(nullptr, qos->logging.output_file);
    EXPECT_FALSE(log_.contains("Parse error")) << log_.text();
}

TEST_F(ParticipantPolicies, LoggingFieldsAndTheirSetFlagTravelToHeirs)
{
    ASSERT_TRUE(parseLibrary("<participant_factory_qos name=\"F\"><logging><verbosity>ALL</verbosity>"
                             "<output_file_suffix>.txt</output_file_suffix></logging></participant_factory_qos>\n"
                             "<participant_factory_qos name=\"X\"/>\n"
                             "<participant_factory_qos name=\"H\"><base_name><element>X</element><element>F</element>"
                             "</base_name></participant_factory_qos>\n"))
        << log_.text();
    int32_t flags[2] = {0, 0};
    const DDS_DomainParticipantFactoryQos *qos = DDS_XMLParticipantFactoryQos_get_dds_qos(find("L::H"), flags);
    ASSERT_NE(nullptr, qos);
    EXPECT_EQ(1, flags[1]);
    EXPECT_EQ(31, qos->logging.verbosity);
    EXPECT_STREQ(".txt", qos->logging.output_file_suffix);
}

} // namespace
