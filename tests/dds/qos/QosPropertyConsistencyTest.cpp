#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/EntityQosParticipantStandIns.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/QosPropertyRandom.h"
#include "dds/qos/TopicQos.h"

namespace {

/*
 * Seeded random reader, writer and topic QoS values, drawn around the edges
 * of the rules that tie policies together (history depth against the
 * per-instance and total sample limits, initial against maximal counts,
 * deadline against the time-based filter, the reliable writer's watermarks
 * and heartbeats against max_samples, the send window, the remote-writer
 * counts of a reader, liveliness assertions, acknowledgment kinds,
 * representation lists), are judged by a model of the consistency rules
 * written from their tables: the first rule that fails decides, and the log
 * must hold exactly the lines that rule prints (the policy's own line, then
 * the entity's), after any warnings of the rules before it. Policies the
 * draw leaves at their defaults are consistent and print nothing.
 */

const char *const INCONSISTENT_POLICY = "inconsistent QoS policy: ";
const char *const INCONSISTENT_POLICIES = "inconsistent QoS policies: ";

std::string single(const std::string &method, const std::string &what)
{
    return method + ":" + INCONSISTENT_POLICY + what + "\n";
}

std::string pair(const std::string &method, const std::string &first, const std::string &second)
{
    return method + ":" + INCONSISTENT_POLICIES + first + " and " + second + "\n";
}

/* What the model expects: the verdict and the log lines in order. */
struct Verdict {
    bool consistent = true;
    std::string log;
    /* Records a failure (the first one decides; later ones are ignored). */
    bool fail(const std::string &lines)
    {
        consistent = false;
        log += lines;
        return false;
    }
};

bool isInfinite(const DDS_Duration_t &d)
{
    return d.sec == DDS_DURATION_INFINITE_SEC && d.nanosec == DDS_DURATION_INFINITE_NSEC;
}

bool notAbove(const DDS_Duration_t &left, const DDS_Duration_t &right)
{
    return left.sec != right.sec ? left.sec < right.sec : left.nanosec <= right.nanosec;
}

const DDS_Duration_t ZERO = {0, 0u};
const DDS_Duration_t ONE_NANOSECOND = {0, 1u};
const DDS_Duration_t ONE_YEAR = {31536000, 0u};

bool within(const DDS_Duration_t &d, const DDS_Duration_t &low, const DDS_Duration_t &high, bool infiniteAllowed)
{
    if (isInfinite(d)) {
        return infiniteAllowed;
    }
    return notAbove(low, d) && notAbove(d, high);
}

bool within(DDS_Long value, DDS_Long low, DDS_Long high, bool unlimitedAllowed)
{
    return (unlimitedAllowed && value == -1) || (value >= low && value <= high);
}

/* The policies' own rules: an empty text when they pass, else the policy's line. */
std::string deadlineRule(const DDS_DeadlineQosPolicy &p)
{
    return within(p.period, ONE_NANOSECOND, ONE_YEAR, true) ? ""
                                                            : single("DDS_DeadlineQosPolicy_is_consistentI", "period");
}

std::string lifespanRule(const DDS_LifespanQosPolicy &p)
{
    return within(p.duration, ONE_NANOSECOND, ONE_YEAR, true)
               ? ""
               : single("DDS_LifespanQosPolicy_is_consistentI", "duration");
}

std::string timeBasedFilterRule(const DDS_TimeBasedFilterQosPolicy &p)
{
    return within(p.minimum_separation, ZERO, ONE_YEAR, false)
               ? ""
               : single("DDS_TimeBasedFilterQosPolicy_is_consistentI", "minimum_separation");
}

std::string livelinessRule(const DDS_LivelinessQosPolicy &p, bool checkAssertions)
{
    const char *method = "DDS_LivelinessQosPolicy_is_consistentI";
    if (!within(p.lease_duration, ZERO, ONE_YEAR, true)) {
        return single(method, "lease_duration");
    }
    if (!checkAssertions) {
        return "";
    }
    if (!within(p.assertions_per_lease_duration, 2, 100000000, false)) {
        return single(method, "assertions_per_lease_duration is not in the range [2, 100000000]");
    }
    if (isInfinite(p.lease_duration)) {
        return "";
    }
    int64_t lease = (int64_t)p.lease_duration.sec * 1000000000 + p.lease_duration.nanosec;
    if (lease < (int64_t)p.assertions_per_lease_duration * 1000) {
        return single(method, "assertions_per_lease_duration is set to more than 1000000 assertions per second");
    }
    return "";
}

std::string reliabilityRule(const DDS_ReliabilityQosPolicy &p)
{
    const char *method = "DDS_ReliabilityQosPolicy_is_consistentI";
    if (!within(p.max_blocking_time, ZERO, ONE_YEAR, true)) {
        return single(method, "max_blocking_time");
    }
    if (p.acknowledgment_kind != DDS_PROTOCOL_ACKNOWLEDGMENT_MODE && p.kind != DDS_RELIABLE_RELIABILITY_QOS) {
        return pair(method, "reliability.kind", "reliability.acknowledgmentKind");
    }
    return "";
}

std::string historyRule(const DDS_HistoryQosPolicy &p)
{
    return within(p.depth, 1, 100000000, false) ? "" : single("DDS_HistoryQosPolicy_is_consistentI", "depth");
}

std::string limitsWithHistoryRule(const DDS_ResourceLimitsQosPolicy &r, const DDS_HistoryQosPolicy &h)
{
    const char *method = "DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI";
    if (r.max_samples_per_instance == -1) {
        if (r.max_samples < 0 || (h.depth >= 0 && h.depth <= r.max_samples)) {
            return "";
        }
        return pair(method, "history.depth", "resource_limits.max_samples (max_samples_per_instance is unlimited)");
    }
    if (r.max_samples_per_instance < 0 || (h.depth >= 0 && h.depth <= r.max_samples_per_instance)) {
        return "";
    }
    return pair(method, "history.depth", "resource_limits.max_samples_per_instance");
}

std::string limitsRule(const DDS_ResourceLimitsQosPolicy &r)
{
    const char *method = "DDS_ResourceLimitsQosPolicy_is_consistentI";
    if (!within(r.max_samples, 1, 100000000, true)) {
        return single(method, "max_samples");
    }
    if (!within(r.max_instances, 1, 1000000, true)) {
        return single(method, "max_instances");
    }
    if (!within(r.max_samples_per_instance, 1, 100000000, true)) {
        return single(method, "max_samples_per_instance");
    }
    if (r.max_samples != -1 && r.max_samples_per_instance != -1 && r.max_samples_per_instance > r.max_samples) {
        return pair(method, "max_samples", "max_samples_per_instance");
    }
    if (!within(r.initial_samples, 1, 100000000, false)) {
        return single(method, "initial_samples");
    }
    if (r.max_samples != -1 && r.initial_samples > r.max_samples) {
        return pair(method, "max_samples", "initial_samples");
    }
    if (!within(r.initial_instances, 1, 1000000, false)) {
        return single(method, "initial_instances");
    }
    if (r.max_instances != -1 && r.initial_instances > r.max_instances) {
        return pair(method, "max_instances", "initial_instances");
    }
    if (!within(r.instance_hash_buckets, 1, 1000000, true)) {
        return single(method, "instance_hash_buckets");
    }
    return "";
}

std::string ownershipStrengthRule(const DDS_OwnershipStrengthQosPolicy &p)
{
    return within(p.value, 0, 1000000, false) ? "" : single("DDS_OwnershipStrengthQosPolicy_is_consistentI", "value");
}

std::string readerLifecycleRule(const DDS_ReaderDataLifecycleQosPolicy &p)
{
    const char *method = "DDS_ReaderDataLifecycleQosPolicy_is_consistentI";
    if (!within(p.autopurge_nowriter_samples_delay, ONE_NANOSECOND, ONE_YEAR, true)) {
        return single(method, "autopurge_nowriter_samples_delay");
    }
    if (!within(p.autopurge_disposed_samples_delay, ONE_NANOSECOND, ONE_YEAR, true)) {
        return single(method, "autopurge_disposed_samples_delay");
    }
    if (!within(p.autopurge_disposed_instances_delay, ZERO, ZERO, true)) {
        return single(method, "autopurge_disposed_instances_delay");
    }
    return "";
}

/* The reader limits the draw changes; the others keep defaults that pass. */
std::string readerLimitsRule(const DDS_DataReaderResourceLimitsQosPolicy &p)
{
    const char *method = "DDS_DataReaderResourceLimitsQosPolicy_is_consistentI";
    if (!within(p.max_remote_writers, 1, 1000000, true)) {
        return single(method, "max_remote_writers");
    }
    if (!within(p.max_remote_writers_per_instance, 1, 1024, true)) {
        return single(method, "max_remote_writers_per_instance");
    }
    if (p.max_remote_writers >= 0 && p.max_remote_writers_per_instance != -1 &&
        p.max_remote_writers_per_instance > p.max_remote_writers) {
        return pair(method, "max_remote_writers_per_instance", "max_remote_writers");
    }
    if (!within(p.max_samples_per_remote_writer, 1, 5000000, true)) {
        return single(method, "max_samples_per_remote_writer");
    }
    if (!within(p.initial_remote_writers, 1, 1000000, false)) {
        return single(method, "initial_remote_writers");
    }
    if (p.max_remote_writers >= 0 && p.initial_remote_writers > p.max_remote_writers) {
        return pair(method, "initial_remote_writers", "max_remote_writers");
    }
    if (!within(p.initial_remote_writers_per_instance, 1, 1024, false)) {
        return single(method, "initial_remote_writers_per_instance");
    }
    if (p.max_remote_writers_per_instance >= 0 &&
        p.initial_remote_writers_per_instance > p.max_remote_writers_per_instance) {
        return pair(method, "initial_remote_writers_per_instance", "max_remote_writers_per_instance");
    }
    if (p.max_total_instances < -2) {
        return single(method, "max_total_instances");
    }
    if (p.max_remote_writers >= 0 && p.max_remote_writers_per_sample > p.max_remote_writers) {
        return pair(method, "max_remote_writers_per_sample", "max_remote_writers");
    }
    return "";
}

/* The reliable writer settings the draw changes (watermarks, heartbeats, send window); the rest are defaults. */
std::string reliableWriterRule(const DDS_RtpsReliableWriterProtocol_t &w)
{
    const char *method = "DDS_RtpsReliableWriterProtocol_is_consistentI";
    std::string line;
    if (!within(w.low_watermark, 0, 100000000, false)) {
        line = single(method, "low_watermark");
    } else if (!within(w.high_watermark, 1, 100000000, true)) {
        line = single(method, "high_watermark");
    } else if (w.high_watermark >= 0 && !(w.low_watermark < w.high_watermark)) {
        line = pair(method, "high_watermark", "low_watermark");
    } else if (!within(w.heartbeats_per_max_samples, 0, 100000000, false)) {
        line = single(method, "heartbeats_per_max_samples");
    } else if (w.min_send_window_size == 0) {
        line = single(method, "min_send_window_size");
    } else if (w.max_send_window_size == 0) {
        line = single(method, "max_send_window_size");
    }
    if (line.empty()) {
        return "";
    }
    return line + single("DDS_DataWriterProtocolQosPolicy_is_consistentI", "rtps_reliable_writer");
}

/* The batch counts of the writer limits, the ones the draw changes. */
std::string writerLimitsRule(const DDS_DataWriterResourceLimitsQosPolicy &p)
{
    const char *method = "DDS_DataWriterResourceLimitsQosPolicy_is_consistentI";
    if (!within(p.initial_batches, 1, 100000000, false)) {
        return single(method, "initial_batches");
    }
    if (p.max_batches >= 0 && p.initial_batches > p.max_batches) {
        return pair(method, "max_batches", "initial_batches");
    }
    if (!within(p.max_batches, 1, 100000000, true)) {
        return single(method, "max_batches");
    }
    return "";
}

/* Batching rules; a disabled batch passes whatever it holds. */
std::string batchRule(const DDS_BatchQosPolicy &b)
{
    const char *method = "DDS_BatchQosPolicy_is_consistentI";
    if (!b.enable) {
        return "";
    }
    if (b.max_data_bytes == -1 && b.max_samples == -1) {
        return pair(method, "max_data_bytes", "max_samples");
    }
    if (b.max_data_bytes != -1 && b.max_data_bytes <= 0) {
        return single(method, "max_data_bytes");
    }
    if (b.max_meta_data_bytes != -1 && b.max_meta_data_bytes < 8) {
        return single(method, "max_meta_data_bytes");
    }
    if (b.max_samples != -1 && b.max_samples <= 0) {
        return single(method, "max_samples");
    }
    return "";
}

std::string topicQueryDispatchRule(const DDS_TopicQueryDispatchQosPolicy &t, bool batching)
{
    const char *method = "DDS_TopicQueryDispatchQosPolicy_is_consistentI";
    if (batching && t.enable) {
        return std::string(method) + ":" + INCONSISTENT_POLICIES +
               "topic_query_dispatch and batch. Both policies currently not supported together\n";
    }
    if (!within(t.publication_period, ZERO, ONE_YEAR, true)) {
        return single(method, "publication_period");
    }
    if (!within(t.samples_per_period, 1, 100000000, true)) {
        return single(method, "samples_per_period");
    }
    return "";
}

/* Endpoint groups against the stand-in participant's limits (32 groups, 1024 characters). */
std::string availabilityRule(const DDS_AvailabilityQosPolicy &a, bool writer)
{
    const char *method = "DDS_AvailabilityQosPolicy_is_consistentI";
    const DDS_EndpointGroupSeq &groups = a.required_matched_endpoint_groups;
    if (groups.length > 32) {
        return pair(method, "number of endpoint groups",
                    "DDS_DomainParticipantQos.resource_limits.max_endpoint_groups");
    }
    if (writer && groups.length > 0 && !a.enable_required_subscriptions) {
        return pair(method, "enable_required_subscriptions", "required_matched_endpoint_groups");
    }
    size_t characters = 0;
    for (DDS_UnsignedLong i = 0; i < groups.length; ++i) {
        const DDS_EndpointGroup_t &group = groups.contiguous_buffer[i];
        if (group.quorum_count == 0 || group.quorum_count == -1) {
            return single(method, "endpoint_group.quorum_count");
        }
        if (group.role_name == nullptr || strlen(group.role_name) >= 256) {
            return single(method, "endpoint_group.role_name");
        }
        characters += strlen(group.role_name) + 1;
        if (characters > 1024) {
            return pair(method, "endpoint group cumulative characters",
                        "DDS_DomainParticipantQos.resource_limits.max_endpoint_group_cumulative_characters");
        }
        for (DDS_UnsignedLong j = 0; j < groups.length; ++j) {
            const char *other = groups.contiguous_buffer[j].role_name;
            if (j != i && other != nullptr && strcmp(other, group.role_name) == 0) {
                return single(method, "endpoint_group.role_name (duplicate role name)");
            }
        }
    }
    return "";
}

bool nameTooLong(const DDS_EntityNameQosPolicy &n)
{
    return (n.name != nullptr && strlen(n.name) >= 256) || (n.role_name != nullptr && strlen(n.role_name) >= 256);
}

/* Allowed set XCDR and XCDR2: only XML fails. */
std::string representationRule(const DDS_DataRepresentationQosPolicy &p)
{
    for (DDS_UnsignedLong i = 0; i < p.value.length; ++i) {
        if (p.value.contiguous_buffer[i] == DDS_XML_DATA_REPRESENTATION) {
            return "DDS_DataRepresentationQosPolicy_is_consistentI:The XML data representation is currently not "
                   "supported.\n";
        }
    }
    return "";
}

/* A policy rule in an entity's list: its own line, then the entity's naming the member. */
bool policyStep(Verdict &v, const std::string &own, const std::string &entity, const char *member)
{
    return own.empty() ? true : v.fail(own + single(entity, member));
}

/* The history's own rule, the limits against the history, then the limits' own rule. */
bool historyAndLimitsSteps(Verdict &v, const DDS_HistoryQosPolicy &history, const DDS_ResourceLimitsQosPolicy &limits,
                           const std::string &me)
{
    if (!policyStep(v, historyRule(history), me, "history")) {
        return false;
    }
    const std::string withHistory = limitsWithHistoryRule(limits, history);
    if (!withHistory.empty()) {
        return v.fail(withHistory);
    }
    return policyStep(v, limitsRule(limits), me, "resource_limits");
}

Verdict modelReader(const DDS_DataReaderQos &q)
{
    const std::string me = "DDS_DataReaderQos_is_consistentI";
    Verdict v;
    if (!policyStep(v, deadlineRule(q.deadline), me, "deadline")) {
        return v;
    }
    if (!notAbove(q.time_based_filter.minimum_separation, q.deadline.period)) {
        v.fail(pair(me, "deadline.period", "time_based_filter.minimum_separation"));
        return v;
    }
    if (!policyStep(v, livelinessRule(q.liveliness, false), me, "liveliness") ||
        !policyStep(v, reliabilityRule(q.reliability), me, "reliability") ||
        !historyAndLimitsSteps(v, q.history, q.resource_limits, me)) {
        return v;
    }
    if (q.user_data.value.length > 256) {
        v.fail(
            pair(me, "user_data.value.length", "DDS_DomainParticipantQos.resource_limits.reader_user_data_max_length"));
        return v;
    }
    if (!policyStep(v, timeBasedFilterRule(q.time_based_filter), me, "time_based_filter") ||
        !policyStep(v, readerLifecycleRule(q.reader_data_lifecycle), me, "reader_data_lifecycle") ||
        !policyStep(v, readerLimitsRule(q.reader_resource_limits), me, "reader_resource_limits")) {
        return v;
    }
    const DDS_Long perWriter = q.reader_resource_limits.max_samples_per_remote_writer;
    if (q.resource_limits.max_samples >= 0 && perWriter != -1 &&
        (perWriter < 0 || perWriter > q.resource_limits.max_samples)) {
        v.fail(pair(me, "reader_resource_limits.max_samples_per_remote_writer", "resource_limits.max_samples"));
        return v;
    }
    const DDS_Long total = q.reader_resource_limits.max_total_instances;
    if (total > 0 && (q.resource_limits.max_instances == -1 || q.resource_limits.max_instances > total)) {
        v.fail(pair(me, "reader_resource_limits.max_total_instances", "resource_limits.max_instances"));
        return v;
    }
    if (!policyStep(v, availabilityRule(q.availability, false), me, "availability")) {
        return v;
    }
    if (nameTooLong(q.subscription_name)) {
        v.fail(single(me, "subscription_name"));
        return v;
    }
    if (q.durability.kind != DDS_VOLATILE_DURABILITY_QOS && q.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        v.log += me + ":DataReader with best effort reliablity and durability set to TRANSIENT_LOCAL or TRANSIENT or "
                      "PERSISTENT will not receive historical data\n";
    }
    policyStep(v, representationRule(q.representation), me, "representation");
    return v;
}

Verdict modelWriter(const DDS_DataWriterQos &q)
{
    const std::string me = "DDS_DataWriterQos_is_consistentI";
    Verdict v;
    if (!policyStep(v, deadlineRule(q.deadline), me, "deadline") ||
        !policyStep(v, livelinessRule(q.liveliness, true), me, "liveliness") ||
        !policyStep(v, reliabilityRule(q.reliability), me, "reliability")) {
        return v;
    }
    if (q.destination_order.kind == DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS &&
        q.destination_order.scope == DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS) {
        const DDS_Duration_t &resolution = q.batch.source_timestamp_resolution;
        if (q.batch.enable && !(resolution.sec == 0 && resolution.nanosec == 0)) {
            v.fail(single(me, "DataWriter with source timestamp destination order and instance scope can be used "
                              "only with DDS_DURATION_ZERO source timestamp resolution in Batch Qos Policy"));
            return v;
        }
        if (!q.batch.thread_safe_write) {
            v.fail(single(me, "DataWriter with source timestamp destination order and instance scope has to be used "
                              "with thread safe write set to true in Batch Qos Policy"));
            return v;
        }
    }
    if (!historyAndLimitsSteps(v, q.history, q.resource_limits, me) ||
        !policyStep(v, lifespanRule(q.lifespan), me, "lifespan")) {
        return v;
    }
    if (q.user_data.value.length > 256) {
        v.fail(
            pair(me, "user_data.value.length", "DDS_DomainParticipantQos.resource_limits.writer_user_data_max_length"));
        return v;
    }
    if (!policyStep(v, ownershipStrengthRule(q.ownership_strength), me, "ownership_strength") ||
        !policyStep(v, writerLimitsRule(q.writer_resource_limits), me, "writer_resource_limits")) {
        return v;
    }
    const DDS_RtpsReliableWriterProtocol_t &w = q.protocol.rtps_reliable_writer;
    if (q.reliability.kind == DDS_RELIABLE_RELIABILITY_QOS && !policyStep(v, reliableWriterRule(w), me, "protocol")) {
        return v;
    }
    const DDS_Long maxSamples = q.resource_limits.max_samples;
    if (maxSamples >= 0) {
        if (w.high_watermark < 0 || w.high_watermark > maxSamples) {
            v.fail(pair(me, "protocol.rtps_reliable_writer.high_watermark", "resource_limits.max_samples"));
            return v;
        }
        if (!q.batch.enable && (w.heartbeats_per_max_samples < 0 || w.heartbeats_per_max_samples > maxSamples)) {
            v.fail(pair(me, "protocol.rtps_reliable_writer.heartbeats_per_max_samples", "resource_limits.max_samples"));
            return v;
        }
    }
    if ((w.min_send_window_size == -1 && w.max_send_window_size > 0) ||
        (w.min_send_window_size > 0 && w.max_send_window_size == -1)) {
        v.fail(pair(me, "protocol.rtps_reliable_writer.min_send_window_size",
                    "protocol.rtps_reliable_writer.max_send_window_size"));
        return v;
    }
    if (!policyStep(v, batchRule(q.batch), me, "batch")) {
        return v;
    }
    if (q.batch.enable && q.writer_resource_limits.max_batches != -1 &&
        (w.heartbeats_per_max_samples < 0 || w.heartbeats_per_max_samples > q.writer_resource_limits.max_batches)) {
        v.fail(
            pair(me, "protocol.rtps_reliable_writer.heartbeats_per_max_samples", "writer_resource_limits.max_batches"));
        return v;
    }
    if (!policyStep(v, availabilityRule(q.availability, true), me, "availability")) {
        return v;
    }
    if (q.availability.required_matched_endpoint_groups.length > 0) {
        const char *reason = q.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS
                                 ? "DataWriter with required_matched_endpoint_groups > 0 cannot be used with  best "
                                   "effort reliability kind"
                                 : (q.durability.kind == DDS_VOLATILE_DURABILITY_QOS
                                        ? "DataWriter with required_matched_endpoint_groups > 0 cannot be used with "
                                          "volatile durability kind"
                                        : nullptr);
        if (reason != nullptr) {
            v.fail(single(me, "required_matched_endpoint_groups") + me + ":" + reason + "\n");
            return v;
        }
    }
    if (nameTooLong(q.publication_name)) {
        v.fail(single(me, "publication_name"));
        return v;
    }
    if (q.durability.kind != DDS_VOLATILE_DURABILITY_QOS && q.reliability.kind == DDS_BEST_EFFORT_RELIABILITY_QOS) {
        v.log += me + ":DataWriter with best effort reliablity and durability set to TRANSIENT_LOCAL or TRANSIENT or "
                      "PERSISTENT will not send historical data\n";
    }
    if (!policyStep(v, topicQueryDispatchRule(q.topic_query_dispatch, q.batch.enable), me, "topic_query_dispatch")) {
        return v;
    }
    if (!policyStep(v, representationRule(q.representation), me, "representation")) {
        return v;
    }
    if (q.representation.value.length > 1) {
        v.fail(single(me, "representation. Writer can't have more than one."));
    }
    return v;
}

Verdict modelTopic(const DDS_TopicQos &q)
{
    const std::string me = "DDS_TopicQos_is_consistentI";
    Verdict v;
    if (q.topic_data.value.length > 256) {
        v.fail(pair(me, "topic_data.value.length", "DDS_DomainParticipantQos.resource_limits.topic_data_max_length"));
        return v;
    }
    if (!policyStep(v, deadlineRule(q.deadline), me, "deadline") ||
        !policyStep(v, livelinessRule(q.liveliness, true), me, "liveliness") ||
        !policyStep(v, reliabilityRule(q.reliability), me, "reliability") ||
        !historyAndLimitsSteps(v, q.history, q.resource_limits, me) ||
        !policyStep(v, lifespanRule(q.lifespan), me, "lifespan")) {
        return v;
    }
    policyStep(v, representationRule(q.representation), me, "representation");
    return v;
}

/* The standard policies every endpoint and topic shares, drawn around their edges. */
template <typename Qos>
void drawShared(QosRandom &r, Qos &q)
{
    q.durability.kind = (DDS_DurabilityQosPolicyKind)r.below(4);
    q.deadline.period = r.duration();
    q.liveliness.lease_duration = r.duration();
    static const std::vector<DDS_Long> ASSERTIONS = {1, 2, 3, 1000, 1000000, 100000000, 100000001};
    q.liveliness.assertions_per_lease_duration = r.pick(ASSERTIONS);
    q.reliability.kind = r.coin() ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    q.reliability.acknowledgment_kind =
        r.below(3) == 0 ? (DDS_ReliabilityQosPolicyAcknowledgmentModeKind)r.below(4) : DDS_PROTOCOL_ACKNOWLEDGMENT_MODE;
    q.reliability.max_blocking_time = r.duration();
    static const std::vector<DDS_Long> DEPTHS = {0, 1, 2, 5, 10, 32, 100000000, 100000001};
    q.history.depth = r.pick(DEPTHS);
    q.resource_limits.max_samples = r.below(3) == 0 ? r.count() : r.smallLimit();
    q.resource_limits.max_instances = r.below(3) == 0 ? r.count() : r.smallLimit();
    q.resource_limits.max_samples_per_instance = r.below(3) == 0 ? r.count() : r.smallLimit();
    static const std::vector<DDS_Long> INITIALS = {0, 1, 2, 5, 32, 1000000, 1000001};
    q.resource_limits.initial_samples = r.pick(INITIALS);
    q.resource_limits.initial_instances = r.pick(INITIALS);
    static const std::vector<DDS_Long> BUCKETS = {-2, -1, 0, 1, 1000000, 1000001};
    q.resource_limits.instance_hash_buckets = r.pick(BUCKETS);
    QosRandom_representation(r, &q.representation, r.below(8) == 0);
}

/* Most draws keep most policies legal, so that the later rules are reached too. */
template <typename Qos>
void calm(QosRandom &r, Qos &q)
{
    if (r.coin()) {
        q.deadline.period = DDS_Duration_t(DDS_DURATION_INFINITE);
        q.liveliness.lease_duration = DDS_Duration_t(DDS_DURATION_INFINITE);
        q.liveliness.assertions_per_lease_duration = 3;
        q.reliability.max_blocking_time = {0, 100000000u};
    }
    if (r.coin()) {
        q.resource_limits.initial_samples = 1;
        q.resource_limits.initial_instances = 1;
        q.resource_limits.instance_hash_buckets = 1;
        q.history.depth = r.coin() ? 1 : 2;
        if (r.coin()) {
            q.resource_limits.max_samples_per_instance = -1;
            q.resource_limits.max_instances = r.coin() ? -1 : 10;
            if (q.resource_limits.max_samples != -1 && q.resource_limits.max_samples < 2) {
                q.resource_limits.max_samples = r.coin() ? 10 : 100;
            }
        }
    }
}

/* Endpoint groups around their rules: quorums 0 and -1, missing, long and repeated role names, many characters. */
void drawGroups(QosRandom &r, DDS_AvailabilityQosPolicy &a)
{
    a.enable_required_subscriptions = r.below(4) == 0 ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    static const std::vector<DDS_Long> COUNTS = {0, 0, 0, 1, 2, 5};
    const DDS_Long count = r.pick(COUNTS);
    DDS_EndpointGroupSeq_ensure_length(&a.required_matched_endpoint_groups, count, count);
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&a.required_matched_endpoint_groups, i);
        static const std::vector<DDS_Long> QUORUMS = {-1, 0, 1, 1, 1, 2};
        group->quorum_count = r.below(3) == 0 ? r.pick(QUORUMS) : 1;
        const uint32_t kind = r.below(12);
        std::string name = "g" + std::to_string(i);
        if (kind == 0) {
            continue; /* no role name */
        } else if (kind == 1) {
            name = "g0";
        } else if (kind == 2) {
            name.append(r.coin() ? 254 : 255, 'x');
        } else if (kind < 5) {
            name.append(250, 'y');
        }
        group->role_name = DDS_String_dup(name.c_str());
    }
}

/* Now and then names of 255 characters (the longest allowed) or 256. */
void drawEntityName(QosRandom &r, DDS_EntityNameQosPolicy &n)
{
    if (r.below(6) != 0) {
        return;
    }
    n.name = DDS_String_dup(std::string(r.coin() ? 255 : 256, 'n').c_str());
    n.role_name = r.coin() ? DDS_String_dup(std::string(r.coin() ? 255 : 256, 'r').c_str()) : nullptr;
}

void drawReader(QosRandom &r, DDS_DataReaderQos &q)
{
    drawShared(r, q);
    q.time_based_filter.minimum_separation = r.duration();
    q.reader_data_lifecycle.autopurge_nowriter_samples_delay = r.duration();
    q.reader_data_lifecycle.autopurge_disposed_samples_delay = r.duration();
    q.reader_data_lifecycle.autopurge_disposed_instances_delay = r.duration();
    DDS_DataReaderResourceLimitsQosPolicy &l = q.reader_resource_limits;
    l.max_remote_writers = r.below(3) == 0 ? r.count() : r.smallLimit();
    l.max_remote_writers_per_instance = r.below(3) == 0 ? r.count() : r.smallLimit();
    l.max_samples_per_remote_writer = r.below(3) == 0 ? r.count() : r.smallLimit();
    static const std::vector<DDS_Long> TOTALS = {-3, -2, -1, 0, 1, 5, 10, 100};
    l.max_total_instances = r.pick(TOTALS);
    calm(r, q);
    if (r.coin()) {
        q.time_based_filter.minimum_separation = {0, 0u};
        q.reader_data_lifecycle = {DDS_DURATION_INFINITE, DDS_DURATION_INFINITE, DDS_DURATION_INFINITE};
        l.max_remote_writers = r.coin() ? -1 : 5;
        l.max_remote_writers_per_instance = -1;
    }
    std::vector<DDS_Octet> data = r.octets(300);
    if (r.below(10) == 0) {
        data.assign(r.coin() ? 256 : 257, 0x5A);
    }
    QosRandom_setOctets(&q.user_data.value, data);
    drawGroups(r, q.availability);
    drawEntityName(r, q.subscription_name);
}

void drawWriter(QosRandom &r, DDS_DataWriterQos &q)
{
    drawShared(r, q);
    q.lifespan.duration = r.duration();
    static const std::vector<DDS_Long> STRENGTHS = {-1, 0, 1, 1000000, 1000001};
    q.ownership_strength.value = r.pick(STRENGTHS);
    q.destination_order.kind = (DDS_DestinationOrderQosPolicyKind)r.below(2);
    q.destination_order.scope = (DDS_DestinationOrderQosPolicyScopeKind)r.below(2);
    q.batch.enable = r.below(3) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    q.batch.source_timestamp_resolution = r.coin() ? DDS_Duration_t{0, 0u} : r.duration();
    q.batch.thread_safe_write = r.below(4) == 0 ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    static const std::vector<DDS_Long> BATCHES = {-1, -1, 0, 1, 8, 100};
    q.writer_resource_limits.max_batches = r.pick(BATCHES);
    static const std::vector<DDS_Long> INITIAL_BATCHES = {0, 1, 8, 8};
    q.writer_resource_limits.initial_batches = r.pick(INITIAL_BATCHES);
    DDS_RtpsReliableWriterProtocol_t &w = q.protocol.rtps_reliable_writer;
    static const std::vector<DDS_Long> WATERMARKS = {-2, -1, 0, 1, 2, 5, 10, 100, 100000001};
    w.high_watermark = r.pick(WATERMARKS);
    static const std::vector<DDS_Long> LOWS = {0, 0, 0, 1, 2, -1};
    w.low_watermark = r.pick(LOWS);
    static const std::vector<DDS_Long> HEARTBEATS = {-1, 0, 1, 8, 10, 100, 100000001};
    w.heartbeats_per_max_samples = r.pick(HEARTBEATS);
    static const std::vector<DDS_Long> WINDOWS = {-1, -1, 0, 1, 5, 32};
    w.min_send_window_size = r.pick(WINDOWS);
    w.max_send_window_size = r.pick(WINDOWS);
    calm(r, q);
    if (r.coin()) {
        q.lifespan.duration = DDS_Duration_t(DDS_DURATION_INFINITE);
        q.ownership_strength.value = 0;
        w.low_watermark = 0;
        w.high_watermark = 1;
        w.heartbeats_per_max_samples = 1;
        w.min_send_window_size = -1;
        w.max_send_window_size = -1;
    }
    std::vector<DDS_Octet> data = r.octets(300);
    if (r.below(10) == 0) {
        data.assign(r.coin() ? 256 : 257, 0xA5);
    }
    QosRandom_setOctets(&q.user_data.value, data);
    static const std::vector<DDS_Long> BATCH_COUNTS = {-1, -1, 0, 1, 7, 8, 1024};
    q.batch.max_data_bytes = r.pick(BATCH_COUNTS);
    q.batch.max_meta_data_bytes = r.pick(BATCH_COUNTS);
    q.batch.max_samples = r.pick(BATCH_COUNTS);
    q.topic_query_dispatch.enable = r.below(4) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    q.topic_query_dispatch.publication_period = r.below(3) == 0 ? r.duration() : DDS_Duration_t{1, 0u};
    q.topic_query_dispatch.samples_per_period = r.below(3) == 0 ? r.count() : -1;
    drawGroups(r, q.availability);
    drawEntityName(r, q.publication_name);
}

void drawTopic(QosRandom &r, DDS_TopicQos &q)
{
    drawShared(r, q);
    q.lifespan.duration = r.duration();
    calm(r, q);
    std::vector<DDS_Octet> data = r.octets(300);
    if (r.below(10) == 0) {
        data.assign(r.coin() ? 256 : 257, 0x00);
    }
    QosRandom_setOctets(&q.topic_data.value, data);
}

std::string describe(const Verdict &v)
{
    return std::string(v.consistent ? "consistent" : "inconsistent") + "\n" + v.log;
}

struct ConsistencyConfig {
    const char *name;
    uint32_t seed;
};

class QosPropertyConsistency : public ::testing::TestWithParam<ConsistencyConfig> {
protected:
    /* STEPS drawn values of one kind, each checked by the library and by the model: same verdict, same log. */
    template <typename Qos>
    void checkAgreesWithTheRuleModel(const Qos &initializer, DDS_ReturnCode_t (*getDefault)(Qos *),
                                     void (*draw)(QosRandom &, Qos &), Verdict (*model)(const Qos &),
                                     bool (*check)(const Qos &, DDS_DomainParticipant *),
                                     DDS_ReturnCode_t (*finalize)(Qos *));
};

const int STEPS = 300;

template <typename Qos>
void QosPropertyConsistency::checkAgreesWithTheRuleModel(const Qos &initializer, DDS_ReturnCode_t (*getDefault)(Qos *),
                                                         void (*draw)(QosRandom &, Qos &),
                                                         Verdict (*model)(const Qos &),
                                                         bool (*check)(const Qos &, DDS_DomainParticipant *),
                                                         DDS_ReturnCode_t (*finalize)(Qos *))
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < STEPS; ++step) {
        EntityQosStandInLimits limits;
        Qos qos = initializer;
        ASSERT_EQ(DDS_RETCODE_OK, getDefault(&qos));
        draw(random, qos);
        const Verdict expected = model(qos);
        Verdict actual;
        {
            PolicyLogCapture log;
            actual.consistent = check(qos, limits.handle());
            actual.log = log.take();
        }
        ASSERT_EQ(describe(expected), describe(actual)) << "seed " << GetParam().seed << " step " << step;
        finalize(&qos);
    }
}

TEST_P(QosPropertyConsistency, ReaderCheckAgreesWithTheRuleModel)
{
    checkAgreesWithTheRuleModel<DDS_DataReaderQos>(
        DDS_DataReaderQos_INITIALIZER, DDS_DataReaderQos_get_defaultI, drawReader, modelReader,
        [](const DDS_DataReaderQos &q, DDS_DomainParticipant *p) {
            return DDS_DataReaderQos_is_consistentI(&q, p, nullptr) == QEL_TRUE;
        },
        DDS_DataReaderQos_finalize);
}

TEST_P(QosPropertyConsistency, WriterCheckAgreesWithTheRuleModel)
{
    checkAgreesWithTheRuleModel<DDS_DataWriterQos>(
        DDS_DataWriterQos_INITIALIZER, DDS_DataWriterQos_get_defaultI, drawWriter, modelWriter,
        [](const DDS_DataWriterQos &q, DDS_DomainParticipant *p) {
            return DDS_DataWriterQos_is_consistentI(&q, p, nullptr, nullptr) == QEL_TRUE;
        },
        DDS_DataWriterQos_finalize);
}

TEST_P(QosPropertyConsistency, TopicCheckAgreesWithTheRuleModel)
{
    checkAgreesWithTheRuleModel<DDS_TopicQos>(
        DDS_TopicQos_INITIALIZER, DDS_TopicQos_get_defaultI, drawTopic, modelTopic,
        [](const DDS_TopicQos &q, DDS_DomainParticipant *p) { return DDS_TopicQos_is_consistentI(&q, p) == QEL_TRUE; },
        DDS_TopicQos_finalize);
}

const ConsistencyConfig CONSISTENCY_CONFIGS[] = {
    {"s1", 1u}, {"s2", 2u}, {"s7", 7u}, {"s42", 42u}, {"s1009", 1009u}, {"s65537", 65537u},
};

INSTANTIATE_TEST_SUITE_P(Seeds, QosPropertyConsistency, ::testing::ValuesIn(CONSISTENCY_CONFIGS),
                         [](const ::testing::TestParamInfo<ConsistencyConfig> &info) { return info.param.name; });

} // namespace
