#include <gtest/gtest.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/EntityQosParticipantStandIns.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/TopicQos.h"

namespace {

struct TopicCase {
    const char *name;
    void (*change)(DDS_TopicQos *qos, EntityQosStandInLimits *limits);
    const char *firstLine; /* null: consistent */
};

const TopicCase kTopicCases[] = {
    {"defaults", [](DDS_TopicQos *, EntityQosStandInLimits *) {}, nullptr},
    {"topic data over the limit",
     [](DDS_TopicQos *q, EntityQosStandInLimits *l) {
         l->topicDataMaxLength = 1;
         DDS_OctetSeq_ensure_length(&q->topic_data.value, 2, 2);
     },
     "inconsistent QoS policies: topic_data.value.length and "
     "DDS_DomainParticipantQos.resource_limits.topic_data_max_length"},
    {"negative deadline", [](DDS_TopicQos *q, EntityQosStandInLimits *) { q->deadline.period = {-3, 0u}; },
     "inconsistent QoS policy: deadline"},
    {"negative history depth", [](DDS_TopicQos *q, EntityQosStandInLimits *) { q->history.depth = -5; },
     "inconsistent QoS policy: history"},
    {"XML representation",
     [](DDS_TopicQos *q, EntityQosStandInLimits *) {
         *DDS_DataRepresentationIdSeq_get_reference(&q->representation.value, 0) = DDS_XML_DATA_REPRESENTATION;
     },
     "inconsistent QoS policy: representation"},
    {"several allowed representations",
     [](DDS_TopicQos *q, EntityQosStandInLimits *) {
         DDS_DataRepresentationIdSeq_ensure_length(&q->representation.value, 2, 2);
         *DDS_DataRepresentationIdSeq_get_reference(&q->representation.value, 1) = DDS_XCDR2_DATA_REPRESENTATION;
     },
     nullptr},
};

TEST(TopicQosConsistency, FirstRuleDecides)
{
    for (const TopicCase &row : kTopicCases) {
        EntityQosStandInLimits limits;
        DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos));
        row.change(&qos, &limits);
        PolicyLogCapture log;
        EXPECT_EQ(row.firstLine == nullptr, (bool)DDS_TopicQos_is_consistentI(&qos, limits.handle())) << row.name;
        EXPECT_EQ(row.firstLine == nullptr ? "" : row.firstLine, firstLineOf(log.text(), "DDS_TopicQos_is_consistentI"))
            << row.name << "\n"
            << log.text();
        DDS_TopicQos_finalize(&qos);
    }
}

TEST(TopicQosConsistency, RepresentationFailureIsAWarning)
{
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos));
    *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = DDS_XML_DATA_REPRESENTATION;
    PolicyLogCapture log;
    DDSLog_g_masks.verbosityMask = QEL_LOG_LEVEL_ERROR;
    EXPECT_FALSE(DDS_TopicQos_is_consistentI(&qos, nullptr));
    EXPECT_EQ("", firstLineOf(log.text(), "DDS_TopicQos_is_consistentI")) << log.text();
    DDS_TopicQos_finalize(&qos);
}

} // namespace
