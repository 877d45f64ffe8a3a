#include "QosProfileHarness.h"

#include "dds/xml_qos/PolicyHandlers.h"

namespace {

using ResourceLimits = QosProfileHarness;

TEST_F(ResourceLimits, WriterLimitsTakeTheirGrammars)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"W\"><writer_resource_limits>"
        "<max_batches>LENGTH_UNLIMITED</max_batches><initial_batches>0x10</initial_batches>"
        "<instance_replacement>alive_or_disposed</instance_replacement>"
        "<autoregister_instances>true</autoregister_instances>"
        "<writer_loaned_sample_allocation><initial_count>AUTO_COUNT</initial_count></writer_loaned_sample_allocation>"
        "<max_routes_per_reader>3</max_routes_per_reader>"
        "</writer_resource_limits></datawriter_qos>\n"))
        << log_.text();
    const DDS_DataWriterResourceLimitsQosPolicy *limits =
        &DDS_XMLDataWriterQos_get_dds_qos(find("L::W"))->writer_resource_limits;
    EXPECT_EQ(-1, limits->max_batches);
    EXPECT_EQ(16, limits->initial_batches);
    EXPECT_EQ(DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT, limits->instance_replacement);
    EXPECT_TRUE(limits->autoregister_instances);
    EXPECT_EQ(-2, limits->writer_loaned_sample_allocation.initial_count);
    EXPECT_TRUE(log_.contains("Parse warning at line 3: tag 'max_routes_per_reader' is not supported in QEL Bruvane "
                              "DDS Pro"))
        << log_.text();
}

struct ReplacementCase {
    const char *text;
    DDS_DataWriterResourceLimitsInstanceReplacementKind kind;
};

TEST_F(ResourceLimits, InstanceReplacementHasThreeSpellingsPerKind)
{
    static const ReplacementCase cases[] = {
        {"UNREGISTERED", DDS_UNREGISTERED_INSTANCE_REPLACEMENT},
        {"DISPOSED_INSTANCE_REPLACEMENT", DDS_DISPOSED_INSTANCE_REPLACEMENT},
        {"DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT", DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT},
        {"disposed_then_alive", DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT},
    };
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"/>\n"));
    DDS_XMLQos *writer = element("L::W");
    writer->policyOffset = (uint32_t)offsetof(DDS_DataWriterQos, writer_resource_limits);
    for (const ReplacementCase &c : cases) {
        QELXMLContext context = {};
        DDS_XMLQos_onEndDataWriterResourceLimitsElement(writer, "instance_replacement", c.text, &context);
        EXPECT_EQ(0, context.error) << c.text;
        EXPECT_EQ(c.kind, DDS_XMLQos_value(writer)->datawriter.writer_resource_limits.instance_replacement) << c.text;
    }
    QELXMLContext context = {};
    DDS_XMLQos_onEndDataWriterResourceLimitsElement(writer, "instance_replacement", "DDS_ALIVE", &context);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log_.contains("The value associated to the tag 'instance_replacement' is not valid")) << log_.text();
}

TEST_F(ResourceLimits, ReaderLimitsAndTheirAllocationElement)
{
    ASSERT_TRUE(parseLibrary("<datareader_qos name=\"R\"><reader_resource_limits>"
                             "<max_total_instances>AUTO_MAX_TOTAL_INSTANCES</max_total_instances>"
                             "<dynamically_allocate_fragmented_samples>1</dynamically_allocate_fragmented_samples>"
                             "<shmem_ref_transfer_mode_attached_segment_allocation><max_count>12</max_count>"
                             "</shmem_ref_transfer_mode_attached_segment_allocation>"
                             "</reader_resource_limits></datareader_qos>\n"))
        << log_.text();
    const DDS_DataReaderResourceLimitsQosPolicy *limits =
        &DDS_XMLDataReaderQos_get_dds_qos(find("L::R"))->reader_resource_limits;
    EXPECT_EQ(0, limits->max_total_instances);
    EXPECT_TRUE(limits->dynamically_allocate_fragmented_samples);
    EXPECT_EQ(12, limits->shmem_ref_transfer_mode_attached_segment_allocation.max_count);
}

TEST_F(ResourceLimits, ACountOutsideItsAllocationElementIsNoField)
{
    ASSERT_TRUE(parseLibrary("<datareader_qos name=\"R\"/>\n"));
    DDS_XMLQos *reader = element("L::R");
    reader->depth = 1;
    QELXMLContext context = {};
    DDS_XMLQos_onEndDataReaderResourceLimitsElement(reader, "max_count", "3", &context);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log_.contains("field does not exist in qos policy")) << log_.text();
    EXPECT_EQ(0, DDS_XMLQos_modificationEntryCount(reader));
}

TEST_F(ResourceLimits, AWriterLimitSetByTheElementSurvivesItsBase)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"B\"><writer_resource_limits><max_batches>4</max_batches></writer_resource_limits>"
        "</datawriter_qos>\n<datawriter_qos name=\"X\"/>\n"
        "<datawriter_qos name=\"W\"><base_name><element>B</element><element>X</element></base_name>"
        "<writer_resource_limits><initialize_writer_loaned_sample>true</initialize_writer_loaned_sample>"
        "</writer_resource_limits></datawriter_qos>\n"))
        << log_.text();
    const DDS_DataWriterResourceLimitsQosPolicy *limits =
        &DDS_XMLDataWriterQos_get_dds_qos(find("L::W"))->writer_resource_limits;
    EXPECT_TRUE(limits->initialize_writer_loaned_sample);
    EXPECT_EQ(4, limits->max_batches);
}

TEST_F(ResourceLimits, BuiltinReaderLimitsSayWhetherTheTagIsTheirs)
{
    ASSERT_TRUE(parseLibrary("<datareader_qos name=\"R\"/>\n"));
    DDS_BuiltinTopicReaderResourceLimits_t limits = {};
    QELXMLContext context = {};
    /* Outside a participant element the record is not in the QoS value: nothing can be recorded for it. */
    EXPECT_TRUE(DDS_XMLQos_onEndBuildinTopicReaderResourceLimitsElement(
        element("L::R"), &limits, "dynamically_allocate_fragmented_samples", "1", "participant_reader_resource_limits",
        &context));
    EXPECT_TRUE(limits.dynamically_allocate_fragmented_samples);
    EXPECT_FALSE(
        DDS_XMLQos_onEndBuildinTopicReaderResourceLimitsElement(element("L::R"), &limits, "lease", "1", "x", &context));
    EXPECT_TRUE(DDS_XMLQos_onEndBuildinTopicReaderResourceLimitsElement(element("L::R"), &limits,
                                                                        "instance_replacement", "x", "x", &context));
    EXPECT_EQ(0, context.error);
}

} // namespace
