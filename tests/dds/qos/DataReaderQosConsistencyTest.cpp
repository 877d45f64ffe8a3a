#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/EntityQosParticipantStandIns.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

struct ReaderCase {
    const char *name;
    void (*change)(DDS_DataReaderQos *qos, EntityQosStandInLimits *limits);
    const char *firstLine; /* null: consistent */
    bool consistent;
};

const ReaderCase kReaderCases[] = {
    {"defaults", [](DDS_DataReaderQos *, EntityQosStandInLimits *) {}, nullptr, true},
    {"deadline shorter than the filter",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->deadline.period = {1, 0u};
         q->time_based_filter.minimum_separation = {2, 0u};
     },
     "inconsistent QoS policies: deadline.period and time_based_filter.minimum_separation", false},
    {"user data over the limit",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *l) {
         l->readerUserDataMaxLength = 0;
         DDS_OctetSeq_ensure_length(&q->user_data.value, 1, 1);
     },
     "inconsistent QoS policies: user_data.value.length and "
     "DDS_DomainParticipantQos.resource_limits.reader_user_data_max_length",
     false},
    {"samples per remote writer unlimited",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->resource_limits.max_samples = 10;
         q->resource_limits.initial_samples = 10;
     },
     nullptr, true},
    {"samples per remote writer above max_samples",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->resource_limits.max_samples = 10;
         q->resource_limits.initial_samples = 10;
         q->reader_resource_limits.max_samples_per_remote_writer = 11;
     },
     "inconsistent QoS policies: reader_resource_limits.max_samples_per_remote_writer and resource_limits.max_samples",
     false},
    {"automatic total instances",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) { q->reader_resource_limits.max_total_instances = -2; },
     nullptr, true},
    {"total instances with unlimited instances",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) { q->reader_resource_limits.max_total_instances = 100; },
     "inconsistent QoS policies: reader_resource_limits.max_total_instances and resource_limits.max_instances", false},
    {"deadline shorter than the filter by a nanosecond",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->deadline.period = {1, 0u};
         q->time_based_filter.minimum_separation = {1, 1u};
     },
     "inconsistent QoS policies: deadline.period and time_based_filter.minimum_separation", false},
    /* Nanoseconds of a second or more count as the seconds they hold, as the core takes them. */
    {"deadline shorter than a filter whose nanoseconds hold a second",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->deadline.period = {1, 0u};
         q->time_based_filter.minimum_separation = {0, 1500000000u};
     },
     "inconsistent QoS policies: deadline.period and time_based_filter.minimum_separation", false},
    {"deadline whose nanoseconds hold seconds longer than the filter",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->deadline.period = {0, 3000000000u};
         q->time_based_filter.minimum_separation = {2, 0u};
     },
     nullptr, true},
    {"deadline infinite by its nanoseconds",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->deadline.period = {5, DDS_DURATION_INFINITE_NSEC};
         q->time_based_filter.minimum_separation = {10, 0u};
     },
     nullptr, true},
    {"deadline equal to the filter",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->deadline.period = {1, 5u};
         q->time_based_filter.minimum_separation = {1, 5u};
     },
     nullptr, true},
    {"samples per remote writer equal to max_samples",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->resource_limits.max_samples = 10;
         q->resource_limits.initial_samples = 10;
         q->reader_resource_limits.max_samples_per_remote_writer = 10;
     },
     nullptr, true},
    {"instance limit equal to the total instances",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->resource_limits.max_instances = 10;
         q->resource_limits.initial_instances = 10;
         q->reader_resource_limits.max_total_instances = 10;
     },
     nullptr, true},
    {"instance limit above the total instances",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->resource_limits.max_instances = 11;
         q->resource_limits.initial_instances = 11;
         q->reader_resource_limits.max_total_instances = 10;
     },
     "inconsistent QoS policies: reader_resource_limits.max_total_instances and resource_limits.max_instances", false},
    {"readers accept groups without required subscriptions",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         DDS_EndpointGroupSeq_ensure_length(&q->availability.required_matched_endpoint_groups, 1, 1);
         DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&q->availability.required_matched_endpoint_groups, 0);
         group->role_name = DDS_String_dup("r");
         group->quorum_count = 1;
     },
     nullptr, true},
    {"subscription name too long",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         q->subscription_name.role_name = DDS_String_dup(std::string(300, 'r').c_str());
     },
     "inconsistent QoS policy: subscription_name", false},
    {"best effort durable reader only warns",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) { q->durability.kind = DDS_PERSISTENT_DURABILITY_QOS; },
     "DataReader with best effort reliablity and durability set to TRANSIENT_LOCAL or TRANSIENT or PERSISTENT will "
     "not receive historical data",
     true},
    {"two allowed representations",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         DDS_DataRepresentationIdSeq_ensure_length(&q->representation.value, 2, 2);
         *DDS_DataRepresentationIdSeq_get_reference(&q->representation.value, 0) = DDS_XCDR_DATA_REPRESENTATION;
         *DDS_DataRepresentationIdSeq_get_reference(&q->representation.value, 1) = DDS_XCDR2_DATA_REPRESENTATION;
     },
     nullptr, true},
    {"XML representation",
     [](DDS_DataReaderQos *q, EntityQosStandInLimits *) {
         *DDS_DataRepresentationIdSeq_get_reference(&q->representation.value, 0) = DDS_XML_DATA_REPRESENTATION;
     },
     "inconsistent QoS policy: representation", false},
};

TEST(DataReaderQosConsistency, FirstRuleDecides)
{
    for (const ReaderCase &row : kReaderCases) {
        EntityQosStandInLimits limits;
        DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&qos));
        row.change(&qos, &limits);
        PolicyLogCapture log;
        EXPECT_EQ(row.consistent, (bool)DDS_DataReaderQos_is_consistentI(&qos, limits.handle(), nullptr)) << row.name;
        EXPECT_EQ(row.firstLine == nullptr ? "" : row.firstLine,
                  firstLineOf(log.text(), "DDS_DataReaderQos_is_consistentI"))
            << row.name << "\n"
            << log.text();
        DDS_DataReaderQos_finalize(&qos);
    }
}

} // namespace
