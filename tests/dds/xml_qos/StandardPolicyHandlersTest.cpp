#include "QosProfileHarness.h"

#include <string>

namespace {

using StandardPolicyHandlers = QosProfileHarness;

typedef bool (*WriterCheck)(const DDS_DataWriterQos *qos);

struct WriterCase {
    const char *policies; /* inside <datawriter_qos name="W"> */
    WriterCheck check;
};

TEST_F(StandardPolicyHandlers, PolicyElementsSetTheirFields)
{
    static const WriterCase cases[] = {
        {"<history><kind>keep_last_history_qos</kind><depth>0x10</depth></history>",
         [](const DDS_DataWriterQos *q) { return q->history.kind == DDS_KEEP_LAST_HISTORY_QOS && q->history.depth == 16; }},
        {"<history><depth>12abc</depth><refilter>DDS_ON_DEMAND_REFILTER_QOS</refilter></history>",
         [](const DDS_DataWriterQos *q) { return q->history.depth == 12 && q->history.refilter == 2; }},
        {"<reliability><kind>DDS_Best_Effort_Reliability_QoS</kind><max_blocking_time><sec>DURATION_INFINITE_SEC</sec>"
         "<nanosec>DURATION_INFINITE_NSEC</nanosec></max_blocking_time>"
         "<acknowledgment_kind>APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE</acknowledgment_kind></reliability>",
         [](const DDS_DataWriterQos *q) {
             return q->reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS &&
                    q->reliability.max_blocking_time.sec == 0x7FFFFFFF &&
                    q->reliability.max_blocking_time.nanosec == 0x7FFFFFFFu && q->reliability.acknowledgment_kind == 3;
         }},
        {"<deadline><period><nanosec>-1</nanosec></period></deadline>",
         [](const DDS_DataWriterQos *q) { return q->deadline.period.nanosec == 4294967295u; }},
        {"<durability><kind>PERSISTENT_DURABILITY_QOS</kind><direct_communication>FALSE</direct_communication>"
         "</durability>",
         [](const DDS_DataWriterQos *q) { return q->durability.kind == 3 && !q->durability.direct_communication; }},
        {"<resource_limits><max_samples>max_priority</max_samples><instance_hash_buckets>LENGTH_UNLIMITED"
         "</instance_hash_buckets></resource_limits>",
         [](const DDS_DataWriterQos *q) {
             return q->resource_limits.max_samples == 3 && q->resource_limits.instance_hash_buckets == -1;
         }},
        {"<destination_order><kind>BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS</kind><scope>TOPIC_SCOPE_DESTINATIONORDER_QOS"
         "</scope><source_timestamp_tolerance><sec>3</sec></source_timestamp_tolerance></destination_order>",
         [](const DDS_DataWriterQos *q) {
             return q->destination_order.kind == 1 && q->destination_order.scope == 1 &&
                    q->destination_order.source_timestamp_tolerance.sec == 3;
         }},
        {"<writer_data_lifecycle><autodispose_unregistered_instances>false</autodispose_unregistered_instances>"
         "<autopurge_disposed_instances_delay><sec>4</sec></autopurge_disposed_instances_delay></writer_data_lifecycle>",
         [](const DDS_DataWriterQos *q) {
             return !q->writer_data_lifecycle.autodispose_unregistered_instances &&
                    q->writer_data_lifecycle.autopurge_disposed_instances_delay.sec == 4;
         }},
        {"<liveliness><kind>MANUAL_BY_TOPIC_LIVELINESS_QOS</kind><lease_duration><sec>9</sec></lease_duration>"
         "</liveliness><ownership><kind>EXCLUSIVE_OWNERSHIP_QOS</kind></ownership>"
         "<ownership_strength><value>-5</value></ownership_strength>",
         [](const DDS_DataWriterQos *q) {
             return q->liveliness.kind == 2 && q->liveliness.lease_duration.sec == 9 && q->ownership.kind == 1 &&
                    q->ownership_strength.value == -5;
         }},
        {"<service><kind>ROUTING_SERVICE_QOS</kind></service>"
         "<type_support><cdr_padding_kind>ZERO_CDR_PADDING</cdr_padding_kind></type_support>",
         [](const DDS_DataWriterQos *q) { return q->service.kind == 3 && q->type_support.cdr_padding_kind == 0; }},
    };
    for (const WriterCase &c : cases) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        ASSERT_TRUE(parseLibrary(std::string("<datawriter_qos name=\"W\">") + c.policies + "</datawriter_qos>\n"))
            << c.policies << log_.text();
        const DDS_DataWriterQos *qos = DDS_XMLDataWriterQos_get_dds_qos(find("L::W"));
        ASSERT_NE(nullptr, qos);
        EXPECT_TRUE(c.check(qos)) << c.policies;
    }
}

struct RejectCase {
    const char *policies;
    const char *message;
};

TEST_F(StandardPolicyHandlers, BadValuesFailTheDocumentWithTheirMessage)
{
    static const RejectCase cases[] = {
        {"<history><depth>abc</depth></history>", "Parse error at line 3: integer expected"},
        {"<history><depth></depth></history>", "Parse error at line 3: integer expected"},
        {"<history><kind>KEEP_SOME</kind></history>",
         "Parse error at line 3: The value associated to the tag 'kind' is not valid"},
        {"<reliability><kind></kind></reliability>",
         "Parse error at line 3: The value associated to the tag 'kind' is not valid"},
        {"<durability><direct_communication>01</direct_communication></durability>",
         "Parse error at line 3: boolean expected"},
        {"<resource_limits><max_samples>DDS_MAX_PRIORITY</max_samples></resource_limits>", "integer expected"},
        {"<durability_service><history_kind>KEEP</history_kind></durability_service>",
         "The value associated to the tag 'history_kind' is not valid"},
    };
    for (const RejectCase &c : cases) {
        log_.clear();
        EXPECT_FALSE(parse(std::string("<dds>\n<qos_library name=\"L\">\n<datawriter_qos name=\"W\">") + c.policies +
                           "</datawriter_qos>\n</qos_library>\n</dds>\n"))
            << c.policies;
        EXPECT_TRUE(log_.contains(c.message)) << c.policies << "\n" << log_.text();
    }
}

TEST_F(StandardPolicyHandlers, ASecondPolicyElementInOneQosElementFails)
{
    EXPECT_FALSE(parse("<dds>\n<qos_library name=\"L\">\n<datawriter_qos name=\"W\">\n"
                       "<history><depth>1</depth></history>\n"
                       "<history><depth>2</depth></history>\n"
                       "</datawriter_qos>\n</qos_library>\n</dds>\n"));
    EXPECT_TRUE(log_.contains("Parse error at line 5: tag 'history' already defined on line 4")) << log_.text();
}

TEST_F(StandardPolicyHandlers, TheSamePolicyInTwoElementsIsAccepted)
{
    EXPECT_TRUE(parseLibrary("<datawriter_qos name=\"A\"><history><depth>1</depth></history></datawriter_qos>\n"
                             "<datawriter_qos name=\"B\"><history><depth>2</depth></history></datawriter_qos>\n"))
        << log_.text();
}

TEST_F(StandardPolicyHandlers, ReaderAndTopicPoliciesReachTheirRecords)
{
    ASSERT_TRUE(parseLibrary(
        "<datareader_qos name=\"R\">"
        "<time_based_filter><minimum_separation><sec>2</sec></minimum_separation></time_based_filter>"
        "<reader_data_lifecycle><autopurge_nowriter_samples_delay><nanosec>5</nanosec>"
        "</autopurge_nowriter_samples_delay></reader_data_lifecycle>"
        "<type_consistency><kind>ALLOW_TYPE_COERCION</kind><ignore_member_names>true</ignore_member_names>"
        "</type_consistency></datareader_qos>\n"
        "<topic_qos name=\"T\"><lifespan><duration><sec>8</sec></duration></lifespan>"
        "<transport_priority><value>0x20</value></transport_priority></topic_qos>\n"))
        << log_.text();
    const DDS_DataReaderQos *reader = DDS_XMLDataReaderQos_get_dds_qos(find("L::R"));
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(2, reader->time_based_filter.minimum_separation.sec);
    EXPECT_EQ(5u, reader->reader_data_lifecycle.autopurge_nowriter_samples_delay.nanosec);
    EXPECT_EQ(1, reader->type_consistency.kind);
    EXPECT_TRUE(reader->type_consistency.ignore_member_names);
    const DDS_TopicQos *topic = DDS_XMLTopicQos_get_dds_qos(find("L::T"));
    ASSERT_NE(nullptr, topic);
    EXPECT_EQ(8, topic->lifespan.duration.sec);
    EXPECT_EQ(32, topic->transport_priority.value);
    /* A getter of another kind gives nothing. */
    EXPECT_EQ(nullptr, DDS_XMLTopicQos_get_dds_qos(find("L::R")));
}

}  // namespace
