/*
 * A writer and a reader of one participant whose QoS cannot match, in the policies the folder's other tests leave
 * out (latency budget, destination order, data representation), and in two of them at once: both sides hear of the
 * one pair once, with the last policy that failed and every failed policy counted once, in the order the statuses
 * list them.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FactoryParticipantFixture.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Status.h"
#include "dds/qos/QosPolicyId.h"

/* Named, not anonymous: the folder's sources are compiled together. */
namespace incompatible_qos_policies {

/* What one side heard last: {total, change, last policy} and the policies with their counts. */
struct IncompatibleHeard {
    std::mutex mutex;
    int calls = 0;
    DDS_Long counts[3] = {};
    std::vector<std::pair<DDS_Long, DDS_Long>> policies;

    void record(DDS_Long total, DDS_Long change, DDS_Long last, const DDS_QosPolicyCountSeq *seq)
    {
        std::lock_guard<std::mutex> hold(mutex);
        ++calls;
        counts[0] = total;
        counts[1] = change;
        counts[2] = last;
        policies.clear();
        DDS_QosPolicyCountSeq *each = const_cast<DDS_QosPolicyCountSeq *>(seq);
        for (DDS_Long i = 0; i < DDS_QosPolicyCountSeq_get_length(each); ++i) {
            const DDS_QosPolicyCount *p = DDS_QosPolicyCountSeq_get_reference(each, i);
            policies.emplace_back(p->policy_id, p->count);
        }
    }
    int callCount()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return calls;
    }
};

struct PolicyCase {
    const char *name;
    std::function<void(DDS_DataWriterQos *, DDS_DataReaderQos *)> shape;
    std::vector<DDS_Long> failed; /* in the statuses' order; the last is the last policy */
};

const DDS_Duration_t kSecond = {1, 0};
const DDS_Duration_t kHalfSecond = {0, 500000000u};

void setRepresentation(DDS_DataRepresentationQosPolicy *policy, DDS_DataRepresentationId_t id)
{
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&policy->value, 1, 1));
    *DDS_DataRepresentationIdSeq_get_reference(&policy->value, 0) = id;
}

const PolicyCase kPolicyCases[] = {
    {"LatencyBudget",
     [](DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
         w->latency_budget.duration = kSecond;
         r->latency_budget.duration = kHalfSecond;
     },
     {DDS_LATENCYBUDGET_QOS_POLICY_ID}},
    {"DestinationOrder",
     [](DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
         w->destination_order.kind = DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS;
         r->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
     },
     {DDS_DESTINATIONORDER_QOS_POLICY_ID}},
    {"DataRepresentation",
     [](DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
         setRepresentation(&w->representation, DDS_XCDR_DATA_REPRESENTATION);
         setRepresentation(&r->representation, DDS_XCDR2_DATA_REPRESENTATION);
     },
     {DDS_DATA_REPRESENTATION_QOS_POLICY_ID}},
    {"LatencyBudgetAndDestinationOrder",
     [](DDS_DataWriterQos *w, DDS_DataReaderQos *r) {
         w->latency_budget.duration = kSecond;
         r->latency_budget.duration = kHalfSecond;
         w->destination_order.kind = DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS;
         r->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
     },
     {DDS_LATENCYBUDGET_QOS_POLICY_ID, DDS_DESTINATIONORDER_QOS_POLICY_ID}},
};

class IncompatibleQosPolicies : public FactoryParticipantFixture, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(IncompatibleQosPolicies, BothSidesHearThePairOnceWithEachFailedPolicyCountedOnce)
{
    const PolicyCase &c = GetParam();
    IncompatibleHeard offered, requested;
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &readerQos, "Keyed"),
              DDS_RETCODE_OK);
    ASSERT_NO_FATAL_FAILURE(c.shape(&writerQos, &readerQos));

    DDS_DataReaderListener readerListener;
    memset(&readerListener, 0, sizeof(readerListener));
    readerListener.listener_data = &requested;
    readerListener.on_requested_incompatible_qos = [](void *data, DDS_DataReader *,
                                                      const DDS_RequestedIncompatibleQosStatus *s) {
        static_cast<IncompatibleHeard *>(data)->record(s->total_count, s->total_count_change, s->last_policy_id,
                                                       &s->policies);
    };
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &readerQos,
                                                         &readerListener, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    DDS_DataWriterListener writerListener;
    memset(&writerListener, 0, sizeof(writerListener));
    writerListener.listener_data = &offered;
    writerListener.on_offered_incompatible_qos = [](void *data, DDS_DataWriter *,
                                                    const DDS_OfferedIncompatibleQosStatus *s) {
        static_cast<IncompatibleHeard *>(data)->record(s->total_count, s->total_count_change, s->last_policy_id,
                                                       &s->policies);
    };
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publishers[0], topic, &writerQos, &writerListener,
                                                        DDS_OFFERED_INCOMPATIBLE_QOS_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(w, nullptr);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((offered.callCount() == 0 || requested.callCount() == 0) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); /* a second report would come meanwhile */
    std::vector<std::pair<DDS_Long, DDS_Long>> expected;
    for (DDS_Long id : c.failed) {
        expected.emplace_back(id, 1);
    }
    for (IncompatibleHeard *side : {&offered, &requested}) {
        SCOPED_TRACE(side == &offered ? "offered" : "requested");
        std::lock_guard<std::mutex> hold(side->mutex);
        EXPECT_EQ(side->calls, 1);
        EXPECT_EQ(side->counts[0], 1) << "one pair";
        EXPECT_EQ(side->counts[1], 1);
        EXPECT_EQ(side->counts[2], c.failed.back());
        EXPECT_EQ(side->policies, expected);
    }
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], r), DDS_RETCODE_OK);
}

INSTANTIATE_TEST_SUITE_P(Policies, IncompatibleQosPolicies, ::testing::ValuesIn(kPolicyCases),
                         [](const ::testing::TestParamInfo<PolicyCase> &info) { return std::string(info.param.name); });

} // namespace incompatible_qos_policies
