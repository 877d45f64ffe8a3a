#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/EntityQosSave.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/QosPropertyRandom.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/xml_qos/QosProfileHarness.h"

namespace {

/*
 * Seeded random participant, writer, reader, topic, publisher and
 * subscriber QoS values are saved as the output tool saves a final QoS (the
 * kind's tag, the entity name element, every policy against no base, from
 * indent level 1), the text must be well formed, it is parsed back as the
 * one QoS element of a profile, and the QoS the profile gives must equal the
 * saved one field by field, and save to the same text. What the saves do not
 * write keeps the library defaults (the durability service's cleanup delay,
 * the batch's meta-data byte limit, the reliable writer's minimum sample
 * separation, the propagate flags of properties, a role name without a name,
 * the wire protocol's instance id, the receiver pool's thread counts, the
 * database's table block size); element text comes back without blanks at
 * its ends, and an empty representation list leaves the one it would
 * replace.
 *
 * The derived-profile runs save a QoS against a base the way a profile
 * element is saved (only what differs from what it inherits) and read it
 * back through the base, which must give the same QoS again: base and
 * derived values differ in a random part of their fields, and a writer also
 * derives from a topic element.
 */

std::string savedText(const std::function<void(QELXMLSaveContext *)> &save)
{
    SavedText text = saveAllWays(save, 1);
    EXPECT_TRUE(text.consistent);
    EXPECT_EQ(0, text.error);
    return text.text;
}

std::string toolText(const char *tag, const std::function<void(QELXMLSaveContext *)> &save)
{
    return std::string("<") + tag + ">\n" + savedText(save) + "</" + tag + ">\n";
}

/* The lines only one of two texts holds (a longest-common-subsequence diff), for a failure message. */
std::string lineDiff(const std::string &left, const std::string &right)
{
    auto lines = [](const std::string &text) {
        std::vector<std::string> result;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            result.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return result;
    };
    const std::vector<std::string> a = lines(left);
    const std::vector<std::string> b = lines(right);
    std::vector<std::vector<uint16_t>> common(a.size() + 1, std::vector<uint16_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;) {
            common[i][j] =
                a[i] == b[j] ? (uint16_t)(common[i + 1][j + 1] + 1) : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::string out;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (j == b.size() || (i < a.size() && common[i + 1][j] >= common[i][j + 1])) {
            out += "- " + a[i++] + "\n";
        } else {
            out += "+ " + b[j++] + "\n";
        }
    }
    return out;
}

std::string document(const std::string &element)
{
    return "<dds>\n<qos_library name=\"L\">\n<qos_profile name=\"P\">\n" + element +
           "</qos_profile>\n</qos_library>\n</dds>\n";
}

/* Element text reaches the handlers without the blanks at its ends. */
void trimmed(char *&text)
{
    if (text == nullptr) {
        return;
    }
    std::string value(text);
    const char *blanks = " \t\n\v\f\r";
    size_t first = value.find_first_not_of(blanks);
    value = first == std::string::npos ? "" : value.substr(first, value.find_last_not_of(blanks) - first + 1);
    DDS_String_free(text);
    text = DDS_String_dup(value.c_str());
}

/* The saved list carries names and values, not the propagate flags. */
void expectProperties(DDS_PropertyQosPolicy &policy)
{
    for (DDS_UnsignedLong i = 0; i < policy.value.length; ++i) {
        policy.value.contiguous_buffer[i].propagate = DDS_BOOLEAN_FALSE;
        trimmed(policy.value.contiguous_buffer[i].name);
        trimmed(policy.value.contiguous_buffer[i].value);
    }
}

void expectGroups(DDS_AvailabilityQosPolicy &a)
{
    for (DDS_UnsignedLong i = 0; i < a.required_matched_endpoint_groups.length; ++i) {
        trimmed(a.required_matched_endpoint_groups.contiguous_buffer[i].role_name);
    }
}

/* An empty value element leaves the list it would replace: the default AUTO. */
void expectRepresentation(DDS_DataRepresentationQosPolicy &policy)
{
    if (policy.value.length == 0) {
        DDS_DataRepresentationIdSeq_ensure_length(&policy.value, 1, 1);
        *DDS_DataRepresentationIdSeq_get_reference(&policy.value, 0) = DDS_AUTO_DATA_REPRESENTATION;
    }
}

/* The standard policies the writer, reader and topic share. */
template <typename Qos>
void drawShared(QosRandom &r, Qos &q)
{
    q.durability.kind = (DDS_DurabilityQosPolicyKind)r.below(4);
    q.durability.direct_communication = r.boolean();
    q.deadline.period = r.duration();
    q.latency_budget.duration = r.duration();
    q.liveliness.kind = (DDS_LivelinessQosPolicyKind)r.below(3);
    q.liveliness.lease_duration = r.duration();
    q.liveliness.assertions_per_lease_duration = r.count();
    q.reliability.kind = (DDS_ReliabilityQosPolicyKind)r.below(2);
    q.reliability.max_blocking_time = r.duration();
    q.reliability.acknowledgment_kind = (DDS_ReliabilityQosPolicyAcknowledgmentModeKind)r.below(4);
    q.destination_order.kind = (DDS_DestinationOrderQosPolicyKind)r.below(2);
    q.destination_order.scope = (DDS_DestinationOrderQosPolicyScopeKind)r.below(2);
    q.destination_order.source_timestamp_tolerance = r.duration();
    q.history.kind = (DDS_HistoryQosPolicyKind)r.below(2);
    q.history.depth = r.count();
    q.history.refilter = (DDS_RefilterQosPolicyKind)r.below(3);
    q.resource_limits = {r.count(), r.count(), r.count(), r.count(), r.count(), r.count()};
    q.ownership.kind = (DDS_OwnershipQosPolicyKind)r.below(2);
    q.transport_priority.value = r.count();
    QosRandom_representation(r, &q.representation, true);
}

template <typename Qos>
void drawDurabilityService(QosRandom &r, Qos &q)
{
    q.durability_service.service_cleanup_delay = r.duration();
    q.durability_service.history_kind = (DDS_HistoryQosPolicyKind)r.below(2);
    q.durability_service.history_depth = r.count();
    q.durability_service.max_samples = r.count();
    q.durability_service.max_instances = r.count();
    q.durability_service.max_samples_per_instance = r.count();
}

void drawAllocation(QosRandom &r, DDS_AllocationSettings_t &a)
{
    a = {r.count(), r.count(), r.count()};
}

void drawWriterLimits(QosRandom &r, DDS_DataWriterResourceLimitsQosPolicy &l)
{
    l.initial_concurrent_blocking_threads = r.count();
    l.max_concurrent_blocking_threads = r.count();
    l.max_remote_reader_filters = r.count();
    l.initial_batches = r.count();
    l.max_batches = r.count();
    l.instance_replacement = (DDS_DataWriterResourceLimitsInstanceReplacementKind)r.below(6);
    l.replace_empty_instances = r.boolean();
    l.autoregister_instances = r.boolean();
    l.initial_virtual_writers = r.count();
    l.max_virtual_writers = r.count();
    l.max_remote_readers = r.count();
    l.max_app_ack_remote_readers = r.count();
    l.initial_active_topic_queries = r.count();
    l.max_active_topic_queries = r.count();
    drawAllocation(r, l.writer_loaned_sample_allocation);
    l.initialize_writer_loaned_sample = r.boolean();
}

void drawReaderLimits(QosRandom &r, DDS_DataReaderResourceLimitsQosPolicy &l)
{
    l.max_remote_writers = r.count();
    l.max_remote_writers_per_instance = r.count();
    l.max_samples_per_remote_writer = r.count();
    l.max_infos = r.count();
    l.initial_remote_writers = r.count();
    l.initial_remote_writers_per_instance = r.count();
    l.initial_infos = r.count();
    l.initial_outstanding_reads = r.count();
    l.max_outstanding_reads = r.count();
    l.max_samples_per_read = r.count();
    l.disable_fragmentation_support = r.boolean();
    l.max_fragmented_samples = r.count();
    l.initial_fragmented_samples = r.count();
    l.max_fragmented_samples_per_remote_writer = r.count();
    l.max_fragments_per_sample = r.count();
    l.dynamically_allocate_fragmented_samples = r.boolean();
    l.max_total_instances = r.count();
    l.max_remote_virtual_writers = r.count();
    l.initial_remote_virtual_writers = r.count();
    l.max_remote_virtual_writers_per_instance = r.count();
    l.initial_remote_virtual_writers_per_instance = r.count();
    l.max_query_condition_filters = r.count();
    l.max_app_ack_response_length = r.count();
    l.keep_minimum_state_for_instances = r.boolean();
    l.initial_topic_queries = r.count();
    l.max_topic_queries = r.count();
    drawAllocation(r, l.shmem_ref_transfer_mode_attached_segment_allocation);
}

void drawGuid(QosRandom &r, DDS_GUID_t &guid)
{
    if (r.coin()) {
        return;
    }
    for (DDS_Octet &octet : guid.value) {
        octet = (DDS_Octet)r.below(256);
    }
}

void drawWriterProtocol(QosRandom &r, DDS_DataWriterProtocolQosPolicy &p)
{
    drawGuid(r, p.virtual_guid);
    static const std::vector<DDS_UnsignedLong> IDS = {0u, 1u, 0x100u, 0xFFFFFFu, 0xFFFFFFFFu};
    p.rtps_object_id = r.pick(IDS);
    p.push_on_write = r.boolean();
    p.disable_positive_acks = r.boolean();
    p.disable_inline_keyhash = r.boolean();
    p.serialize_key_with_dispose = r.boolean();
    p.propagate_app_ack_with_no_response = r.boolean();
    DDS_RtpsReliableWriterProtocol_t &w = p.rtps_reliable_writer;
    w.low_watermark = r.count();
    w.high_watermark = r.count();
    w.heartbeat_period = r.duration();
    w.fast_heartbeat_period = r.duration();
    w.late_joiner_heartbeat_period = r.duration();
    w.virtual_heartbeat_period = r.coin() ? DDS_Duration_t{-1, 0u} : r.duration();
    w.samples_per_virtual_heartbeat = r.count();
    w.max_heartbeat_retries = r.count();
    w.inactivate_nonprogressing_readers = r.boolean();
    w.heartbeats_per_max_samples = r.count();
    w.min_nack_response_delay = r.duration();
    w.max_nack_response_delay = r.duration();
    w.nack_suppression_duration = r.duration();
    w.max_bytes_per_nack_response = r.count();
    w.disable_positive_acks_min_sample_keep_duration = r.duration();
    w.disable_positive_acks_max_sample_keep_duration = r.duration();
    w.disable_positive_acks_sample_min_separation = r.duration();
    w.disable_positive_acks_enable_adaptive_sample_keep_duration = r.boolean();
    w.disable_positive_acks_decrease_sample_keep_duration_factor = r.count();
    w.disable_positive_acks_increase_sample_keep_duration_factor = r.count();
    w.min_send_window_size = r.count();
    w.max_send_window_size = r.count();
    w.send_window_update_period = r.duration();
    w.send_window_increase_factor = r.count();
    w.send_window_decrease_factor = r.count();
    w.enable_multicast_periodic_heartbeat = r.boolean();
    w.multicast_resend_threshold = r.count();
    static const std::vector<DDS_SequenceNumber_t> SEQUENCES = {
        {-1, 0xFFFFFFFFu}, {0, 0u}, {0, 1u}, {1, 0u}, {2147483647, 0xFFFFFFFFu}, {0, 0x80000000u}};
    p.initial_virtual_sequence_number = r.pick(SEQUENCES);
}

void drawReaderProtocol(QosRandom &r, DDS_DataReaderProtocolQosPolicy &p)
{
    drawGuid(r, p.virtual_guid);
    static const std::vector<DDS_UnsignedLong> IDS = {0u, 1u, 0x100u, 0xFFFFFFu, 0xFFFFFFFFu};
    p.rtps_object_id = r.pick(IDS);
    p.expects_inline_qos = r.boolean();
    p.disable_positive_acks = r.boolean();
    p.propagate_dispose_of_unregistered_instances = r.boolean();
    p.propagate_unregister_of_disposed_instances = r.boolean();
    DDS_RtpsReliableReaderProtocol_t &w = p.rtps_reliable_reader;
    w.min_heartbeat_response_delay = r.duration();
    w.max_heartbeat_response_delay = r.duration();
    w.heartbeat_suppression_duration = r.duration();
    w.nack_period = r.duration();
    w.receive_window_size = r.count();
    w.round_trip_time = r.duration();
    w.app_ack_period = r.duration();
    w.min_app_ack_response_keep_duration = r.duration();
    w.samples_per_app_ack = r.count();
}

/* Groups with odd role names and quorums at the edges; durations with the automatic value. */
void drawAvailability(QosRandom &r, DDS_AvailabilityQosPolicy &a)
{
    a.enable_required_subscriptions = r.boolean();
    a.max_data_availability_waiting_time = r.coin() ? DDS_Duration_t{-1, 0u} : r.duration();
    a.max_endpoint_availability_waiting_time = r.coin() ? DDS_Duration_t{-1, 0u} : r.duration();
    static const std::vector<DDS_Long> COUNTS = {0, 0, 1, 3};
    DDS_Long count = r.pick(COUNTS);
    DDS_EndpointGroupSeq_ensure_length(&a.required_matched_endpoint_groups, count, count);
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&a.required_matched_endpoint_groups, i);
        group->role_name = DDS_String_dup(("r" + std::to_string(i) + r.text(6)).c_str());
        static const std::vector<DDS_Long> QUORUMS = {-1, 0, 1, 2, 1000};
        group->quorum_count = r.pick(QUORUMS);
    }
}

void drawName(QosRandom &r, DDS_EntityNameQosPolicy &name)
{
    name.name = QosRandom_nameOrNull(r);
    name.role_name = QosRandom_nameOrNull(r);
}

/* What a name gives after the round: nothing is written without a name. */
void expectName(DDS_EntityNameQosPolicy &name)
{
    if (name.name == nullptr) {
        DDS_String_free(name.role_name);
        name.role_name = nullptr;
    }
    trimmed(name.name);
    trimmed(name.role_name);
}

template <typename Qos>
struct EndpointQosKind;

struct SaveParseConfig {
    const char *name;
    uint32_t seed;
};

class QosPropertySaveParse : public QosProfileHarness, public ::testing::WithParamInterface<SaveParseConfig> {
protected:
    /* A drawn writer or reader saved, parsed back and compared, SAVE_PARSE_STEPS times. */
    template <typename Qos>
    void endpointComesBackFromItsSavedText(const EndpointQosKind<Qos> &kind);

    /* Parses the element as profile L::P's only QoS; false (and a failure) when the parse fails. */
    bool load(const std::string &element, int step)
    {
        /* A few texts per run go through an outside parser too. */
        if (step < 2) {
            EXPECT_TRUE(isWellFormedXml("qos_profile", element)) << "seed " << GetParam().seed << " step " << step;
        }
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        bool parsed = parse(document(element));
        EXPECT_TRUE(parsed) << "seed " << GetParam().seed << " step " << step << "\n" << element << log_.text();
        return parsed;
    }
};

const int SAVE_PARSE_STEPS = 40;

void drawWriter(QosRandom &random, DDS_DataWriterQos &qos)
{
    drawShared(random, qos);
    drawDurabilityService(random, qos);
    qos.lifespan.duration = random.duration();
    qos.ownership_strength.value = random.count();
    QosRandom_setOctets(&qos.user_data.value, random.octets(64));
    qos.writer_data_lifecycle = {random.boolean(), random.duration(), random.duration()};
    QosRandom_properties(random, &qos.property);
    qos.batch.enable = random.boolean();
    qos.batch.max_samples = random.count();
    qos.batch.max_flush_delay = random.duration();
    qos.batch.max_data_bytes = random.count();
    qos.batch.max_meta_data_bytes = random.count();
    qos.batch.source_timestamp_resolution = random.duration();
    qos.batch.thread_safe_write = random.boolean();
    drawWriterLimits(random, qos.writer_resource_limits);
    drawWriterProtocol(random, qos.protocol);
    drawAvailability(random, qos.availability);
    qos.topic_query_dispatch = {random.boolean(), random.duration(), random.count()};
    qos.transfer_mode.shmem_ref_settings.enable_data_consistency_check = random.boolean();
    qos.publish_mode.kind = (DDS_PublishModeQosPolicyKind)random.below(2);
    static const std::vector<DDS_Long> PRIORITIES = {-1, 0, 1, 2147483647};
    qos.publish_mode.priority = random.pick(PRIORITIES);
    drawName(random, qos.publication_name);
}

void drawReader(QosRandom &random, DDS_DataReaderQos &qos)
{
    drawShared(random, qos);
    QosRandom_setOctets(&qos.user_data.value, random.octets(64));
    qos.time_based_filter.minimum_separation = random.duration();
    qos.reader_data_lifecycle = {random.duration(), random.duration(), random.duration()};
    QosRandom_properties(random, &qos.property);
    drawReaderLimits(random, qos.reader_resource_limits);
    drawReaderProtocol(random, qos.protocol);
    drawAvailability(random, qos.availability);
    drawName(random, qos.subscription_name);
}

/* What a parsed writer gives of a drawn one: the fields without an element keep their defaults. */
void expectWriter(DDS_DataWriterQos &q)
{
    q.durability_service.service_cleanup_delay = {0, 0u};
    q.batch.max_meta_data_bytes = DDS_LENGTH_UNLIMITED;
    q.protocol.rtps_reliable_writer.disable_positive_acks_sample_min_separation = {0, 100000u};
    expectProperties(q.property);
    expectGroups(q.availability);
}

/* What a parsed reader gives of a drawn one. */
void expectReader(DDS_DataReaderQos &q)
{
    expectProperties(q.property);
    expectGroups(q.availability);
}

/* What the writer and reader runs need of their QoS kind; the runs themselves are one. */
template <typename Qos>
struct EndpointQosKind {
    Qos initializer;
    DDS_Long kind;
    const char *tag;
    const char *nameTag;
    DDS_EntityNameQosPolicy Qos::*name;
    DDS_ReturnCode_t (*getDefault)(Qos *);
    DDS_ReturnCode_t (*copy)(Qos *, const Qos *);
    DDS_Boolean (*equals)(const Qos *, const Qos *);
    DDS_ReturnCode_t (*finalize)(Qos *);
    void (*save)(const Qos *, const Qos *, QELXMLSaveContext *);
    const Qos *(*fromProfile)(DDS_XMLQosProfile *, DDS_Boolean *, const char *);
    void (*draw)(QosRandom &, Qos &);
    void (*expect)(Qos &);
};

const EndpointQosKind<DDS_DataWriterQos> WRITER_QOS_KIND = {
    DDS_DataWriterQos_INITIALIZER,
    DDS_ENTITY_QOS_KIND_DATA_WRITER,
    "datawriter_qos",
    "publication_name",
    &DDS_DataWriterQos::publication_name,
    DDS_DataWriterQos_get_defaultI,
    DDS_DataWriterQos_copy,
    DDS_DataWriterQos_equals,
    DDS_DataWriterQos_finalize,
    DDS_DataWriterQos_save,
    DDS_XMLQosProfile_get_datawriter_dds_qos_filtered,
    drawWriter,
    expectWriter,
};

const EndpointQosKind<DDS_DataReaderQos> READER_QOS_KIND = {
    DDS_DataReaderQos_INITIALIZER,
    DDS_ENTITY_QOS_KIND_DATA_READER,
    "datareader_qos",
    "subscription_name",
    &DDS_DataReaderQos::subscription_name,
    DDS_DataReaderQos_get_defaultI,
    DDS_DataReaderQos_copy,
    DDS_DataReaderQos_equals,
    DDS_DataReaderQos_finalize,
    DDS_DataReaderQos_save,
    DDS_XMLQosProfile_get_datareader_dds_qos_filtered,
    drawReader,
    expectReader,
};

/* The endpoint as the output tool saves it: its name element, then every policy against no base. */
template <typename Qos>
std::string endpointText(const EndpointQosKind<Qos> &kind, const Qos *q)
{
    return toolText(kind.tag, [&kind, q](QELXMLSaveContext *c) {
        DDS_EntityNameQosPolicy_save(kind.nameTag, &(q->*kind.name), nullptr, c);
        kind.save(q, nullptr, c);
    });
}

template <typename Qos>
void QosPropertySaveParse::endpointComesBackFromItsSavedText(const EndpointQosKind<Qos> &kind)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < SAVE_PARSE_STEPS; ++step) {
        Qos qos = kind.initializer;
        ASSERT_EQ(DDS_RETCODE_OK, kind.getDefault(&qos));
        kind.draw(random, qos);
        const std::string text = endpointText(kind, &qos);
        if (!load(text, step)) {
            kind.finalize(&qos);
            return;
        }
        const Qos *back = kind.fromProfile(profile("L::P"), nullptr, nullptr);
        ASSERT_NE(nullptr, back);
        Qos expected = kind.initializer;
        ASSERT_EQ(DDS_RETCODE_OK, kind.getDefault(&expected));
        ASSERT_EQ(DDS_RETCODE_OK, kind.copy(&expected, &qos));
        kind.expect(expected);
        expectName(expected.*kind.name);
        expectRepresentation(expected.representation);
        const std::string wanted = endpointText(kind, &expected);
        const std::string again = endpointText(kind, back);
        const bool same =
            kind.equals(&expected, back) && DDS_EntityNameQosPolicy_equals(&(expected.*kind.name), &(back->*kind.name));
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\n" << lineDiff(wanted, again) << text;
        EXPECT_EQ(wanted, again) << "seed " << GetParam().seed << " step " << step;
        kind.finalize(&expected);
        kind.finalize(&qos);
        if (!same || wanted != again) {
            return;
        }
    }
}

TEST_P(QosPropertySaveParse, WriterQosComesBackFromItsSavedText)
{
    endpointComesBackFromItsSavedText(WRITER_QOS_KIND);
}

TEST_P(QosPropertySaveParse, ReaderQosComesBackFromItsSavedText)
{
    endpointComesBackFromItsSavedText(READER_QOS_KIND);
}

TEST_P(QosPropertySaveParse, TopicQosComesBackFromItsSavedText)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < SAVE_PARSE_STEPS; ++step) {
        DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos));
        drawShared(random, qos);
        drawDurabilityService(random, qos);
        qos.lifespan.duration = random.duration();
        QosRandom_setOctets(&qos.topic_data.value, random.octets(64));
        auto save = [](const DDS_TopicQos *q) {
            return toolText("topic_qos", [q](QELXMLSaveContext *c) { DDS_TopicQos_save(q, nullptr, c); });
        };
        const std::string text = save(&qos);
        if (!load(text, step)) {
            DDS_TopicQos_finalize(&qos);
            return;
        }
        const DDS_TopicQos *back = DDS_XMLQosProfile_get_topic_dds_qos_filtered(profile("L::P"), nullptr, nullptr);
        ASSERT_NE(nullptr, back);
        DDS_TopicQos expected = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&expected));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_copy(&expected, &qos));
        expected.durability_service.service_cleanup_delay = {0, 0u};
        expectRepresentation(expected.representation);
        const std::string wanted = save(&expected);
        const std::string again = save(back);
        const bool same = DDS_TopicQos_equals(&expected, back);
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\n" << lineDiff(wanted, again) << text;
        EXPECT_EQ(wanted, again) << "seed " << GetParam().seed << " step " << step;
        DDS_TopicQos_finalize(&expected);
        DDS_TopicQos_finalize(&qos);
        if (!same || wanted != again) {
            return;
        }
    }
}

/* Partition names with what XML must escape; no comma, which a name may not hold. */
void drawPartitionNames(QosRandom &r, DDS_PartitionQosPolicy &p)
{
    static const std::vector<DDS_Long> COUNTS = {0, 1, 3};
    DDS_Long count = r.pick(COUNTS);
    DDS_StringSeq_ensure_length(&p.name, count, count);
    for (DDS_Long i = 0; i < count; ++i) {
        *DDS_StringSeq_get_reference(&p.name, i) = DDS_String_dup(("g" + r.text(8)).c_str());
    }
}

void expectPartition(DDS_PartitionQosPolicy &p)
{
    for (DDS_UnsignedLong i = 0; i < p.name.length; ++i) {
        trimmed(p.name.contiguous_buffer[i]);
    }
}

template <typename GroupQos>
void drawGroup(QosRandom &r, GroupQos &q)
{
    q.presentation.access_scope = (DDS_PresentationQosPolicyAccessScopeKind)r.below(4);
    q.presentation.coherent_access = r.boolean();
    q.presentation.ordered_access = r.boolean();
    drawPartitionNames(r, q.partition);
    QosRandom_setOctets(&q.group_data.value, r.octets(64));
    q.entity_factory.autoenable_created_entities = r.boolean();
    q.exclusive_area.use_shared_exclusive_area = r.boolean();
}

TEST_P(QosPropertySaveParse, PublisherAndSubscriberQosComeBackFromTheirSavedText)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < SAVE_PARSE_STEPS; ++step) {
        DDS_PublisherQos publisher = DDS_PUBLISHER_QOS_DEFAULT;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&publisher));
        drawGroup(random, publisher);
        publisher.asynchronous_publisher.disable_asynchronous_write = random.boolean();
        publisher.asynchronous_publisher.thread.priority = random.count();
        drawName(random, publisher.publisher_name);
        DDS_SubscriberQos subscriber = DDS_SUBSCRIBER_QOS_DEFAULT;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_initialize(&subscriber));
        drawGroup(random, subscriber);
        drawName(random, subscriber.subscriber_name);
        auto savePublisher = [](const DDS_PublisherQos *q) {
            return toolText("publisher_qos", [q](QELXMLSaveContext *c) {
                DDS_EntityNameQosPolicy_save("publisher_name", &q->publisher_name, nullptr, c);
                DDS_PublisherQos_save(q, nullptr, c);
            });
        };
        auto saveSubscriber = [](const DDS_SubscriberQos *q) {
            return toolText("subscriber_qos", [q](QELXMLSaveContext *c) {
                DDS_EntityNameQosPolicy_save("subscriber_name", &q->subscriber_name, nullptr, c);
                DDS_SubscriberQos_save(q, nullptr, c);
            });
        };
        const std::string text = savePublisher(&publisher) + saveSubscriber(&subscriber);
        if (!load(text, step)) {
            DDS_PublisherQos_finalize(&publisher);
            DDS_SubscriberQos_finalize(&subscriber);
            return;
        }
        const DDS_PublisherQos *publisherBack =
            DDS_XMLQosProfile_get_publisher_dds_qos_filtered(profile("L::P"), nullptr, nullptr);
        const DDS_SubscriberQos *subscriberBack =
            DDS_XMLQosProfile_get_subscriber_dds_qos_filtered(profile("L::P"), nullptr, nullptr);
        ASSERT_NE(nullptr, publisherBack);
        ASSERT_NE(nullptr, subscriberBack);
        expectName(publisher.publisher_name);
        expectName(subscriber.subscriber_name);
        expectPartition(publisher.partition);
        expectPartition(subscriber.partition);
        const std::string wanted = savePublisher(&publisher) + saveSubscriber(&subscriber);
        const std::string again = savePublisher(publisherBack) + saveSubscriber(subscriberBack);
        const bool same = DDS_PublisherQos_equals(&publisher, publisherBack) &&
                          DDS_EntityNameQosPolicy_equals(&publisher.publisher_name, &publisherBack->publisher_name) &&
                          DDS_SubscriberQos_equals(&subscriber, subscriberBack) &&
                          DDS_EntityNameQosPolicy_equals(&subscriber.subscriber_name, &subscriberBack->subscriber_name);
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\n" << lineDiff(wanted, again) << text;
        EXPECT_EQ(wanted, again) << "seed " << GetParam().seed << " step " << step;
        DDS_PublisherQos_finalize(&publisher);
        DDS_SubscriberQos_finalize(&subscriber);
        if (!same || wanted != again) {
            return;
        }
    }
}

/*
 * Copies each 4-byte word of a plain member range from source with even
 * odds: policies that differ from their base in some fields only, so that
 * the saves that write the differing fields alone are met.
 */
void mixWords(QosRandom &r, void *target, const void *source, size_t offset, size_t size)
{
    unsigned char *to = static_cast<unsigned char *>(target) + offset;
    const unsigned char *from = static_cast<const unsigned char *>(source) + offset;
    for (size_t at = 0; at + 4 <= size; at += 4) {
        if (r.coin()) {
            memcpy(to + at, from + at, 4);
        }
    }
}

#define QOS_PROPERTY_MIX(R, TARGET, SOURCE, TYPE, MEMBER) \
    mixWords(R, &(TARGET), &(SOURCE), offsetof(TYPE, MEMBER), sizeof((TARGET).MEMBER))

/*
 * Each string the derived element gives wins; one it cannot give (no name
 * writes nothing, a NULL role name writes no role_name) is the base's.
 */
void expectInheritedName(DDS_EntityNameQosPolicy &name, const DDS_EntityNameQosPolicy &base)
{
    if (name.name == nullptr || name.role_name == nullptr) {
        DDS_String_free(name.role_name);
        name.role_name = base.role_name != nullptr && base.name != nullptr ? DDS_String_dup(base.role_name) : nullptr;
    }
    if (name.name == nullptr) {
        name.name = base.name != nullptr ? DDS_String_dup(base.name) : nullptr;
    }
    trimmed(name.name);
    trimmed(name.role_name);
}

/* A duration half taken from each side is no value anyone writes: make it whole again. */
void wholeDuration(DDS_Duration_t &d)
{
    const bool infiniteSec = d.sec == DDS_DURATION_INFINITE_SEC;
    const bool infiniteNanosec = d.nanosec == DDS_DURATION_INFINITE_NSEC;
    if (infiniteSec != infiniteNanosec) {
        d = DDS_DURATION_INFINITE;
    }
    if (d.sec == -1 && d.nanosec != 0u) {
        d.nanosec = 0u;
    }
}

/* A list that the derived element leaves empty comes from the base (whose own empty list is AUTO). */
void expectInheritedRepresentation(DDS_DataRepresentationQosPolicy &policy, const DDS_DataRepresentationQosPolicy &base)
{
    if (policy.value.length == 0) {
        DDS_DataRepresentationQosPolicy_copy(&policy, &base);
    }
    expectRepresentation(policy);
}

class QosPropertyDerivedProfile : public QosPropertySaveParse {
protected:
    /* A writer or reader saved against a drawn base and read back through it, SAVE_PARSE_STEPS times. */
    template <typename Qos>
    void endpointSavedAgainstItsBaseComesBack(const EndpointQosKind<Qos> &kind);

    /* Profile B holding base, saved against the defaults; profile D deriving from B holding qos against base. */
    template <typename Qos>
    std::string profiles(DDS_Long kind, const char *tag, const char *nameTag, const Qos &base, const Qos &qos,
                         const DDS_EntityNameQosPolicy *baseName, const DDS_EntityNameQosPolicy *name)
    {
        auto element = [&](const Qos *q, const Qos *against, const DDS_EntityNameQosPolicy *n) {
            return toolText(tag, [&](QELXMLSaveContext *c) {
                if (n != nullptr) {
                    DDS_EntityNameQosPolicy_save(nameTag, n, nullptr, c);
                }
                DDS_EntityQos_save_against_inheritedI(kind, q, against != nullptr ? kind : DDS_ENTITY_QOS_KIND_NONE,
                                                      against, c);
            });
        };
        return "<qos_profile name=\"B\">\n" + element(&base, nullptr, baseName) +
               "</qos_profile>\n<qos_profile name=\"D\" base_name=\"B\">\n" + element(&qos, &base, name) +
               "</qos_profile>\n";
    }

    bool loadProfiles(const std::string &text, int step)
    {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        bool parsed = parse("<dds>\n<qos_library name=\"L\">\n" + text + "</qos_library>\n</dds>\n");
        EXPECT_TRUE(parsed) << "seed " << GetParam().seed << " step " << step << "\n" << text << log_.text();
        return parsed;
    }
};

/* The writer differs from its base in a random part of its policies. */
void mixWithBase(QosRandom &random, DDS_DataWriterQos &qos, const DDS_DataWriterQos &base)
{
    typedef DDS_DataWriterQos W;
    QOS_PROPERTY_MIX(random, qos, base, W, durability);
    QOS_PROPERTY_MIX(random, qos, base, W, durability_service);
    QOS_PROPERTY_MIX(random, qos, base, W, deadline);
    QOS_PROPERTY_MIX(random, qos, base, W, latency_budget);
    QOS_PROPERTY_MIX(random, qos, base, W, liveliness);
    QOS_PROPERTY_MIX(random, qos, base, W, reliability);
    QOS_PROPERTY_MIX(random, qos, base, W, destination_order);
    QOS_PROPERTY_MIX(random, qos, base, W, history);
    QOS_PROPERTY_MIX(random, qos, base, W, resource_limits);
    QOS_PROPERTY_MIX(random, qos, base, W, transport_priority);
    QOS_PROPERTY_MIX(random, qos, base, W, lifespan);
    QOS_PROPERTY_MIX(random, qos, base, W, ownership);
    QOS_PROPERTY_MIX(random, qos, base, W, ownership_strength);
    QOS_PROPERTY_MIX(random, qos, base, W, writer_data_lifecycle);
    QOS_PROPERTY_MIX(random, qos, base, W, writer_resource_limits);
    QOS_PROPERTY_MIX(random, qos, base, W, protocol);
    QOS_PROPERTY_MIX(random, qos, base, W, batch);
    QOS_PROPERTY_MIX(random, qos, base, W, topic_query_dispatch);
    QOS_PROPERTY_MIX(random, qos, base, W, transfer_mode);
    for (DDS_Duration_t *d : {&qos.durability_service.service_cleanup_delay,
                              &qos.deadline.period,
                              &qos.latency_budget.duration,
                              &qos.liveliness.lease_duration,
                              &qos.reliability.max_blocking_time,
                              &qos.destination_order.source_timestamp_tolerance,
                              &qos.lifespan.duration,
                              &qos.writer_data_lifecycle.autopurge_unregistered_instances_delay,
                              &qos.writer_data_lifecycle.autopurge_disposed_instances_delay,
                              &qos.batch.max_flush_delay,
                              &qos.batch.source_timestamp_resolution,
                              &qos.topic_query_dispatch.publication_period,
                              &qos.protocol.rtps_reliable_writer.heartbeat_period,
                              &qos.protocol.rtps_reliable_writer.fast_heartbeat_period,
                              &qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period,
                              &qos.protocol.rtps_reliable_writer.virtual_heartbeat_period,
                              &qos.protocol.rtps_reliable_writer.min_nack_response_delay,
                              &qos.protocol.rtps_reliable_writer.max_nack_response_delay,
                              &qos.protocol.rtps_reliable_writer.nack_suppression_duration,
                              &qos.protocol.rtps_reliable_writer.disable_positive_acks_min_sample_keep_duration,
                              &qos.protocol.rtps_reliable_writer.disable_positive_acks_max_sample_keep_duration,
                              &qos.protocol.rtps_reliable_writer.disable_positive_acks_sample_min_separation,
                              &qos.protocol.rtps_reliable_writer.send_window_update_period}) {
        wholeDuration(*d);
    }
    if (random.coin()) {
        qos.publish_mode.kind = base.publish_mode.kind;
    }
    if (random.coin()) {
        qos.publish_mode.priority = base.publish_mode.priority;
    }
}

/* The reader differs from its base in a random part of its policies. */
void mixWithBase(QosRandom &random, DDS_DataReaderQos &qos, const DDS_DataReaderQos &base)
{
    typedef DDS_DataReaderQos R;
    QOS_PROPERTY_MIX(random, qos, base, R, durability);
    QOS_PROPERTY_MIX(random, qos, base, R, deadline);
    QOS_PROPERTY_MIX(random, qos, base, R, latency_budget);
    QOS_PROPERTY_MIX(random, qos, base, R, liveliness);
    QOS_PROPERTY_MIX(random, qos, base, R, reliability);
    QOS_PROPERTY_MIX(random, qos, base, R, destination_order);
    QOS_PROPERTY_MIX(random, qos, base, R, history);
    QOS_PROPERTY_MIX(random, qos, base, R, resource_limits);
    QOS_PROPERTY_MIX(random, qos, base, R, ownership);
    QOS_PROPERTY_MIX(random, qos, base, R, time_based_filter);
    QOS_PROPERTY_MIX(random, qos, base, R, reader_data_lifecycle);
    QOS_PROPERTY_MIX(random, qos, base, R, reader_resource_limits);
    QOS_PROPERTY_MIX(random, qos, base, R, protocol);
    QOS_PROPERTY_MIX(random, qos, base, R, transport_priority);
    DDS_RtpsReliableReaderProtocol_t &rr = qos.protocol.rtps_reliable_reader;
    for (DDS_Duration_t *d :
         {&qos.deadline.period, &qos.latency_budget.duration, &qos.liveliness.lease_duration,
          &qos.reliability.max_blocking_time, &qos.destination_order.source_timestamp_tolerance,
          &qos.time_based_filter.minimum_separation, &qos.reader_data_lifecycle.autopurge_nowriter_samples_delay,
          &qos.reader_data_lifecycle.autopurge_disposed_samples_delay,
          &qos.reader_data_lifecycle.autopurge_disposed_instances_delay, &rr.min_heartbeat_response_delay,
          &rr.max_heartbeat_response_delay, &rr.heartbeat_suppression_duration, &rr.nack_period, &rr.round_trip_time,
          &rr.app_ack_period, &rr.min_app_ack_response_keep_duration}) {
        wholeDuration(*d);
    }
}

template <typename Qos>
void QosPropertyDerivedProfile::endpointSavedAgainstItsBaseComesBack(const EndpointQosKind<Qos> &kind)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < SAVE_PARSE_STEPS; ++step) {
        Qos base = kind.initializer;
        ASSERT_EQ(DDS_RETCODE_OK, kind.getDefault(&base));
        kind.draw(random, base);
        /* The base keeps no properties: a derived list is merged into the base's. */
        DDS_PropertySeq_set_length(&base.property.value, 0);
        Qos qos = kind.initializer;
        ASSERT_EQ(DDS_RETCODE_OK, kind.getDefault(&qos));
        kind.draw(random, qos);
        mixWithBase(random, qos, base);
        if (random.coin()) {
            DDS_OctetSeq_copy(&qos.user_data.value, &base.user_data.value);
        }
        if (random.coin()) {
            DDS_DataRepresentationQosPolicy_copy(&qos.representation, &base.representation);
        }
        if (random.coin()) {
            DDS_AvailabilityQosPolicy_copy(&qos.availability, &base.availability);
        }
        const std::string text =
            profiles(kind.kind, kind.tag, kind.nameTag, base, qos, &(base.*kind.name), &(qos.*kind.name));
        if (!loadProfiles(text, step)) {
            kind.finalize(&qos);
            kind.finalize(&base);
            return;
        }
        const Qos *baseBack = kind.fromProfile(profile("L::B"), nullptr, nullptr);
        const Qos *back = kind.fromProfile(profile("L::D"), nullptr, nullptr);
        ASSERT_NE(nullptr, baseBack);
        ASSERT_NE(nullptr, back);
        Qos baseExpected = kind.initializer;
        ASSERT_EQ(DDS_RETCODE_OK, kind.getDefault(&baseExpected));
        ASSERT_EQ(DDS_RETCODE_OK, kind.copy(&baseExpected, &base));
        kind.expect(baseExpected);
        expectName(baseExpected.*kind.name);
        expectRepresentation(baseExpected.representation);
        Qos expected = kind.initializer;
        ASSERT_EQ(DDS_RETCODE_OK, kind.getDefault(&expected));
        ASSERT_EQ(DDS_RETCODE_OK, kind.copy(&expected, &qos));
        kind.expect(expected);
        expectInheritedName(expected.*kind.name, base.*kind.name);
        expectInheritedRepresentation(expected.representation, baseExpected.representation);
        const bool same = kind.equals(&baseExpected, baseBack) &&
                          DDS_EntityNameQosPolicy_equals(&(baseExpected.*kind.name), &(baseBack->*kind.name)) &&
                          kind.equals(&expected, back) &&
                          DDS_EntityNameQosPolicy_equals(&(expected.*kind.name), &(back->*kind.name));
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\nbase\n"
                          << lineDiff(endpointText(kind, &baseExpected), endpointText(kind, baseBack)) << "derived\n"
                          << lineDiff(endpointText(kind, &expected), endpointText(kind, back)) << text;
        kind.finalize(&expected);
        kind.finalize(&baseExpected);
        kind.finalize(&qos);
        kind.finalize(&base);
        if (!same) {
            return;
        }
    }
}

TEST_P(QosPropertyDerivedProfile, WriterSavedAgainstItsBaseComesBackThroughTheBase)
{
    endpointSavedAgainstItsBaseComesBack(WRITER_QOS_KIND);
}

TEST_P(QosPropertyDerivedProfile, ReaderSavedAgainstItsBaseComesBackThroughTheBase)
{
    endpointSavedAgainstItsBaseComesBack(READER_QOS_KIND);
}

void drawStrings(QosRandom &r, DDS_StringSeq &list, const std::vector<std::string> &pool, DDS_Long most)
{
    DDS_Long count = (DDS_Long)r.below((uint32_t)most + 1);
    DDS_StringSeq_ensure_length(&list, count, count);
    for (DDS_Long i = 0; i < count; ++i) {
        char *&element = *DDS_StringSeq_get_reference(&list, i);
        DDS_String_free(element);
        element = DDS_String_dup(r.pick(pool).c_str());
    }
}

void drawParticipantThread(QosRandom &r, DDS_ThreadSettings_t &t)
{
    static const std::vector<DDS_UnsignedLong> MASKS = {0u, 1u, 2u, 3u};
    t.mask = r.pick(MASKS);
    t.priority = r.count();
    t.stack_size = r.count();
}

void drawParticipant(QosRandom &r, DDS_DomainParticipantQos &q)
{
    QosRandom_setOctets(&q.user_data.value, r.octets(64));
    q.entity_factory.autoenable_created_entities = r.boolean();
    DDS_WireProtocolQosPolicy &w = q.wire_protocol;
    static const std::vector<DDS_Long> IDS = {-1, 0, 1, 119, 230};
    w.participant_id = r.pick(IDS);
    static const std::vector<DDS_UnsignedLong> WORDS = {0u, 1u, 0x7F000001u, 0xFFFFFFFFu};
    w.rtps_host_id = r.pick(WORDS);
    w.rtps_app_id = r.pick(WORDS);
    w.rtps_instance_id = r.pick(WORDS);
    DDS_RtpsWellKnownPorts_t &ports = w.rtps_well_known_ports;
    static const std::vector<DDS_Long> PORTS = {0, 1, 2, 10, 11, 250, 7400, 65535};
    ports = {r.pick(PORTS), r.pick(PORTS), r.pick(PORTS), r.pick(PORTS), r.pick(PORTS), r.pick(PORTS), r.pick(PORTS)};
    w.rtps_reserved_port_mask = r.below(16);
    w.rtps_auto_id_kind = (DDS_RtpsAutoIdKind)r.below(3);
    w.compute_crc = r.boolean();
    w.check_crc = r.boolean();
    static const std::vector<DDS_UnsignedLong> BUILTIN = {0u, 1u, 2u, 8u, 3u, 9u, 11u};
    q.transport_builtin.mask = r.pick(BUILTIN);
    static const std::vector<std::string> TRANSPORTS = {"udpv4", "shmem", "builtin.udpv6", "my_plugin"};
    static const std::vector<std::string> PEERS = {"239.255.0.1", "127.0.0.1", "builtin.shmem://", "udpv4://10.0.0.1",
                                                   "2@host.example"};
    static const std::vector<std::string> ADDRESSES = {"239.255.0.1", "239.255.0.2", "udpv4://239.255.1.1"};
    drawStrings(r, q.discovery.enabled_transports, TRANSPORTS, 3);
    drawStrings(r, q.discovery.initial_peers, PEERS, 3);
    drawStrings(r, q.discovery.multicast_receive_addresses, ADDRESSES, 2);
    q.discovery.metatraffic_transport_priority = r.count();
    q.discovery.accept_unknown_peers = r.boolean();
    q.discovery.enable_endpoint_discovery = r.boolean();
    drawParticipantThread(r, q.event.thread);
    q.event.initial_count = r.count();
    q.event.max_count = r.count();
    drawParticipantThread(r, q.receiver_pool.thread);
    q.receiver_pool.initial_receive_threads = r.count();
    q.receiver_pool.max_receive_threads = r.count();
    q.receiver_pool.buffer_size = r.count();
    q.receiver_pool.buffer_alignment = r.count();
    drawParticipantThread(r, q.database.thread);
    q.database.shutdown_timeout = r.duration();
    q.database.cleanup_period = r.duration();
    q.database.shutdown_cleanup_period = r.duration();
    q.database.initial_records = r.count();
    q.database.max_skiplist_level = r.count();
    q.database.table_allocation_block_size = r.count();
    q.database.max_weak_references = r.count();
    q.database.initial_weak_references = r.count();
    QosRandom_properties(r, &q.property);
    drawName(r, q.participant_name);
}

TEST_P(QosPropertySaveParse, ParticipantQosComesBackFromItsSavedText)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < SAVE_PARSE_STEPS / 2; ++step) {
        DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
        drawParticipant(random, qos);
        auto save = [](const DDS_DomainParticipantQos *q) {
            return toolText("participant_qos",
                            [q](QELXMLSaveContext *c) { DDS_DomainParticipantQos_save(q, nullptr, c); });
        };
        const std::string text = save(&qos);
        if (!load(text, step)) {
            DDS_DomainParticipantQos_finalize(&qos);
            return;
        }
        const DDS_DomainParticipantQos *back =
            DDS_XMLQosProfile_get_participant_dds_qos_filtered(profile("L::P"), nullptr, nullptr);
        ASSERT_NE(nullptr, back);
        DDS_DomainParticipantQos expected = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&expected));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&expected, &qos));
        /* Fields without an element of their own keep the library defaults. */
        expected.wire_protocol.rtps_instance_id = 0u;
        expected.receiver_pool.initial_receive_threads = 4;
        expected.receiver_pool.max_receive_threads = -1;
        expected.database.table_allocation_block_size = 48;
        expectProperties(expected.property);
        expectName(expected.participant_name);
        const std::string wanted = save(&expected);
        const std::string again = save(back);
        const bool same = DDS_DomainParticipantQos_equals(&expected, back) &&
                          DDS_EntityNameQosPolicy_equals(&expected.participant_name, &back->participant_name);
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\n" << lineDiff(wanted, again) << text;
        EXPECT_EQ(wanted, again) << "seed " << GetParam().seed << " step " << step;
        DDS_DomainParticipantQos_finalize(&expected);
        DDS_DomainParticipantQos_finalize(&qos);
        if (!same || wanted != again) {
            return;
        }
    }
}

TEST_P(QosPropertyDerivedProfile, ParticipantSavedAgainstItsBaseComesBackThroughTheBase)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < SAVE_PARSE_STEPS / 2; ++step) {
        DDS_DomainParticipantQos base = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&base));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&base));
        drawParticipant(random, base);
        DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&qos, &base));
        /* The derived participant changes a random part of its base's values (properties it keeps: lists merge). */
        DDS_DomainParticipantQos other = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&other));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&other));
        drawParticipant(random, other);
        typedef DDS_DomainParticipantQos P;
        QOS_PROPERTY_MIX(random, qos, other, P, entity_factory);
        QOS_PROPERTY_MIX(random, qos, other, P, wire_protocol);
        QOS_PROPERTY_MIX(random, qos, other, P, transport_builtin);
        QOS_PROPERTY_MIX(random, qos, other, P, event.initial_count);
        QOS_PROPERTY_MIX(random, qos, other, P, event.max_count);
        QOS_PROPERTY_MIX(random, qos, other, P, receiver_pool.buffer_size);
        QOS_PROPERTY_MIX(random, qos, other, P, database.initial_records);
        QOS_PROPERTY_MIX(random, qos, other, P, database.shutdown_timeout);
        QOS_PROPERTY_MIX(random, qos, other, P, discovery.metatraffic_transport_priority);
        wholeDuration(qos.database.shutdown_timeout);
        if (random.coin()) {
            DDS_OctetSeq_copy(&qos.user_data.value, &other.user_data.value);
        }
        if (random.coin()) {
            DDS_StringSeq_copy(&qos.discovery.initial_peers, &other.discovery.initial_peers);
        }
        if (random.coin()) {
            DDS_StringSeq_copy(&qos.discovery.enabled_transports, &other.discovery.enabled_transports);
        }
        if (random.coin()) {
            DDS_StringSeq_copy(&qos.discovery.multicast_receive_addresses,
                               &other.discovery.multicast_receive_addresses);
        }
        if (random.coin()) {
            DDS_EntityNameQosPolicy_copy(&qos.participant_name, &other.participant_name);
        }
        const std::string text = profiles(DDS_ENTITY_QOS_KIND_PARTICIPANT, "participant_qos", "participant_name", base,
                                          qos, nullptr, nullptr);
        if (!loadProfiles(text, step)) {
            DDS_DomainParticipantQos_finalize(&other);
            DDS_DomainParticipantQos_finalize(&qos);
            DDS_DomainParticipantQos_finalize(&base);
            return;
        }
        const DDS_DomainParticipantQos *back =
            DDS_XMLQosProfile_get_participant_dds_qos_filtered(profile("L::D"), nullptr, nullptr);
        ASSERT_NE(nullptr, back);
        DDS_DomainParticipantQos expected = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&expected));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&expected, &qos));
        expected.wire_protocol.rtps_instance_id = 0u;
        expected.receiver_pool.initial_receive_threads = 4;
        expected.receiver_pool.max_receive_threads = -1;
        expected.database.table_allocation_block_size = 48;
        /* The list is the base's; it was written (losing its propagate flags) only if it differs from the defaults. */
        DDS_DomainParticipantQos defaults = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&defaults));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&defaults));
        if (!DDS_PropertyQosPolicy_equals(&base.property, &defaults.property, DDS_BOOLEAN_FALSE)) {
            expectProperties(expected.property);
        }
        DDS_DomainParticipantQos_finalize(&defaults);
        expectInheritedName(expected.participant_name, base.participant_name);
        auto full = [](const DDS_DomainParticipantQos *q) {
            return toolText("participant_qos",
                            [q](QELXMLSaveContext *c) { DDS_DomainParticipantQos_save(q, nullptr, c); });
        };
        const bool same = DDS_DomainParticipantQos_equals(&expected, back) &&
                          DDS_EntityNameQosPolicy_equals(&expected.participant_name, &back->participant_name);
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\n"
                          << lineDiff(full(&expected), full(back)) << text;
        DDS_DomainParticipantQos_finalize(&expected);
        DDS_DomainParticipantQos_finalize(&other);
        DDS_DomainParticipantQos_finalize(&qos);
        DDS_DomainParticipantQos_finalize(&base);
        if (!same) {
            return;
        }
    }
}

TEST_P(QosPropertyDerivedProfile, GroupsAndTopicSavedAgainstTheirBasesComeBackThroughTheBases)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < SAVE_PARSE_STEPS; ++step) {
        DDS_PublisherQos publisherBase = DDS_PUBLISHER_QOS_DEFAULT;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&publisherBase));
        drawGroup(random, publisherBase);
        DDS_PublisherQos publisher = DDS_PUBLISHER_QOS_DEFAULT;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&publisher));
        drawGroup(random, publisher);
        typedef DDS_PublisherQos Pub;
        QOS_PROPERTY_MIX(random, publisher, publisherBase, Pub, presentation);
        QOS_PROPERTY_MIX(random, publisher, publisherBase, Pub, entity_factory);
        QOS_PROPERTY_MIX(random, publisher, publisherBase, Pub, exclusive_area);
        if (random.coin()) {
            DDS_StringSeq_copy(&publisher.partition.name, &publisherBase.partition.name);
        }
        if (random.coin()) {
            DDS_OctetSeq_copy(&publisher.group_data.value, &publisherBase.group_data.value);
        }
        DDS_TopicQos topicBase = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topicBase));
        drawShared(random, topicBase);
        drawDurabilityService(random, topicBase);
        QosRandom_setOctets(&topicBase.topic_data.value, random.octets(64));
        DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topic));
        drawShared(random, topic);
        drawDurabilityService(random, topic);
        QosRandom_setOctets(&topic.topic_data.value, random.octets(64));
        typedef DDS_TopicQos T;
        QOS_PROPERTY_MIX(random, topic, topicBase, T, durability);
        QOS_PROPERTY_MIX(random, topic, topicBase, T, durability_service);
        QOS_PROPERTY_MIX(random, topic, topicBase, T, history);
        QOS_PROPERTY_MIX(random, topic, topicBase, T, resource_limits);
        QOS_PROPERTY_MIX(random, topic, topicBase, T, reliability);
        QOS_PROPERTY_MIX(random, topic, topicBase, T, liveliness);
        for (DDS_Duration_t *d : {&topic.durability_service.service_cleanup_delay, &topic.reliability.max_blocking_time,
                                  &topic.liveliness.lease_duration}) {
            wholeDuration(*d);
        }
        if (random.coin()) {
            DDS_OctetSeq_copy(&topic.topic_data.value, &topicBase.topic_data.value);
        }
        if (random.coin()) {
            DDS_DataRepresentationQosPolicy_copy(&topic.representation, &topicBase.representation);
        }
        const std::string text = profiles(DDS_ENTITY_QOS_KIND_PUBLISHER, "publisher_qos", "publisher_name",
                                          publisherBase, publisher, nullptr, nullptr);
        const std::string topicText =
            profiles(DDS_ENTITY_QOS_KIND_TOPIC, "topic_qos", "", topicBase, topic, nullptr, nullptr);
        /* One library: the topic pair goes under other names. */
        std::string renamed = topicText;
        for (const char *from : {"name=\"B\"", "name=\"D\" base_name=\"B\""}) {
            size_t at = renamed.find(from);
            renamed.replace(at, strlen(from), from[6] == 'B' ? "name=\"TB\"" : "name=\"TD\" base_name=\"TB\"");
        }
        if (!loadProfiles(text + renamed, step)) {
            DDS_PublisherQos_finalize(&publisher);
            DDS_PublisherQos_finalize(&publisherBase);
            DDS_TopicQos_finalize(&topic);
            DDS_TopicQos_finalize(&topicBase);
            return;
        }
        const DDS_PublisherQos *publisherBack =
            DDS_XMLQosProfile_get_publisher_dds_qos_filtered(profile("L::D"), nullptr, nullptr);
        const DDS_TopicQos *topicBack =
            DDS_XMLQosProfile_get_topic_dds_qos_filtered(profile("L::TD"), nullptr, nullptr);
        ASSERT_NE(nullptr, publisherBack);
        ASSERT_NE(nullptr, topicBack);
        expectPartition(publisher.partition);
        DDS_TopicQos topicExpected = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topicExpected));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_copy(&topicExpected, &topic));
        topicExpected.durability_service.service_cleanup_delay = {0, 0u};
        DDS_TopicQos baseExpected = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&baseExpected));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_copy(&baseExpected, &topicBase));
        expectRepresentation(baseExpected.representation);
        expectInheritedRepresentation(topicExpected.representation, baseExpected.representation);
        auto fullPublisher = [](const DDS_PublisherQos *q) {
            return toolText("publisher_qos", [q](QELXMLSaveContext *c) { DDS_PublisherQos_save(q, nullptr, c); });
        };
        auto fullTopic = [](const DDS_TopicQos *q) {
            return toolText("topic_qos", [q](QELXMLSaveContext *c) { DDS_TopicQos_save(q, nullptr, c); });
        };
        const bool same =
            DDS_PublisherQos_equals(&publisher, publisherBack) && DDS_TopicQos_equals(&topicExpected, topicBack);
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\n"
                          << lineDiff(fullPublisher(&publisher), fullPublisher(publisherBack))
                          << lineDiff(fullTopic(&topicExpected), fullTopic(topicBack)) << text << renamed;
        DDS_TopicQos_finalize(&baseExpected);
        DDS_TopicQos_finalize(&topicExpected);
        DDS_TopicQos_finalize(&topic);
        DDS_TopicQos_finalize(&topicBase);
        DDS_PublisherQos_finalize(&publisher);
        DDS_PublisherQos_finalize(&publisherBase);
        if (!same) {
            return;
        }
    }
}

/*
 * A writer element deriving from a topic element: saved against the topic's
 * policies laid over the writer's own initial values, read back over the
 * topic element's values.
 */
TEST_P(QosPropertyDerivedProfile, WriterSavedAgainstItsTopicComesBackThroughTheTopic)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < SAVE_PARSE_STEPS; ++step) {
        DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topic));
        drawShared(random, topic);
        drawDurabilityService(random, topic);
        topic.lifespan.duration = random.duration();
        DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
        drawWriter(random, qos);
        DDS_PropertySeq_set_length(&qos.property.value, 0);
        DDS_DataWriterQos overlaid = DDS_DataWriterQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&overlaid));
        DDS_DataWriterQos_copy_from_topic_qosI(&overlaid, &topic);
        typedef DDS_DataWriterQos W;
        QOS_PROPERTY_MIX(random, qos, overlaid, W, durability);
        QOS_PROPERTY_MIX(random, qos, overlaid, W, durability_service);
        QOS_PROPERTY_MIX(random, qos, overlaid, W, history);
        QOS_PROPERTY_MIX(random, qos, overlaid, W, resource_limits);
        QOS_PROPERTY_MIX(random, qos, overlaid, W, reliability);
        QOS_PROPERTY_MIX(random, qos, overlaid, W, ownership);
        QOS_PROPERTY_MIX(random, qos, overlaid, W, deadline);
        QOS_PROPERTY_MIX(random, qos, overlaid, W, lifespan);
        for (DDS_Duration_t *d : {&qos.durability_service.service_cleanup_delay, &qos.reliability.max_blocking_time,
                                  &qos.deadline.period, &qos.lifespan.duration}) {
            wholeDuration(*d);
        }
        if (random.coin()) {
            DDS_DataRepresentationQosPolicy_copy(&qos.representation, &overlaid.representation);
        }
        const std::string topicElement = toolText("topic_qos", [&](QELXMLSaveContext *c) {
            DDS_EntityQos_save_against_inheritedI(DDS_ENTITY_QOS_KIND_TOPIC, &topic, DDS_ENTITY_QOS_KIND_NONE, nullptr,
                                                  c);
        });
        const std::string writerElement = toolText("datawriter_qos", [&](QELXMLSaveContext *c) {
            DDS_EntityQos_save_against_inheritedI(DDS_ENTITY_QOS_KIND_DATA_WRITER, &qos, DDS_ENTITY_QOS_KIND_TOPIC,
                                                  &topic, c);
        });
        std::string text = topicElement;
        text.replace(0, strlen("<topic_qos>"), "<topic_qos name=\"T\">");
        std::string writerText = writerElement;
        writerText.replace(0, strlen("<datawriter_qos>"), "<datawriter_qos name=\"W\" base_name=\"T\">");
        text += writerText;
        if (!loadProfiles(text, step)) {
            DDS_DataWriterQos_finalize(&overlaid);
            DDS_DataWriterQos_finalize(&qos);
            DDS_TopicQos_finalize(&topic);
            return;
        }
        const DDS_DataWriterQos *back = &DDS_XMLQos_value(element("L::W"))->datawriter;
        const DDS_TopicQos *topicBack = &DDS_XMLQos_value(element("L::T"))->topic;
        DDS_DataWriterQos expected = DDS_DataWriterQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&expected));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_copy(&expected, &qos));
        expectWriter(expected);
        /* The element carries no name (the save writes none). */
        DDS_EntityNameQosPolicy_finalize(&expected.publication_name);
        /* An empty list (written or equal to the topic's) leaves the one the topic element gives, cut to one. */
        if (expected.representation.value.length == 0) {
            DDS_DataRepresentationQosPolicy_copy(&expected.representation, &topicBack->representation);
            DDS_DataRepresentationIdSeq_set_length(
                &expected.representation.value,
                expected.representation.value.length > 1 ? 1 : expected.representation.value.length);
        }
        auto full = [](const DDS_DataWriterQos *q) {
            return toolText("datawriter_qos", [q](QELXMLSaveContext *c) { DDS_DataWriterQos_save(q, nullptr, c); });
        };
        const bool same = DDS_DataWriterQos_equals(&expected, back);
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\n"
                          << lineDiff(full(&expected), full(back)) << text;
        DDS_DataWriterQos_finalize(&expected);
        DDS_DataWriterQos_finalize(&overlaid);
        DDS_DataWriterQos_finalize(&qos);
        DDS_TopicQos_finalize(&topic);
        if (!same) {
            return;
        }
    }
}

/* The faults the derived-profile model found, each in its smallest form. */
class QosPropertyDerivedExample : public QosProfileHarness {
protected:
    /* Profiles B (base, against the defaults) and D deriving from it (qos against base), parsed. */
    template <typename Qos>
    bool loadPair(DDS_Long kind, const char *tag, const Qos &base, const Qos &qos)
    {
        auto element = [&](const Qos *q, const Qos *against) {
            return toolText(tag, [&](QELXMLSaveContext *c) {
                DDS_EntityQos_save_against_inheritedI(kind, q, against != nullptr ? kind : DDS_ENTITY_QOS_KIND_NONE,
                                                      against, c);
            });
        };
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        text_ = "<qos_profile name=\"B\">\n" + element(&base, nullptr) +
                "</qos_profile>\n<qos_profile name=\"D\" base_name=\"B\">\n" + element(&qos, &base) +
                "</qos_profile>\n";
        return parseLibrary(text_);
    }
    std::string text_;
};

TEST_F(QosPropertyDerivedExample, AnInfinitePurgeDelayOverridesTheBasesFiniteOne)
{
    DDS_DataWriterQos base = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&base));
    base.writer_data_lifecycle.autopurge_unregistered_instances_delay = {5, 0u};
    base.writer_data_lifecycle.autopurge_disposed_instances_delay = {6, 0u};
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    qos.writer_data_lifecycle.autopurge_disposed_instances_delay = {6, 0u};
    ASSERT_TRUE(loadPair(DDS_ENTITY_QOS_KIND_DATA_WRITER, "datawriter_qos", base, qos));
    const DDS_DataWriterQos *back =
        DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(profile("L::D"), nullptr, nullptr);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(DDS_DURATION_INFINITE_SEC, back->writer_data_lifecycle.autopurge_unregistered_instances_delay.sec)
        << text_;
    EXPECT_EQ(DDS_DURATION_INFINITE_NSEC, back->writer_data_lifecycle.autopurge_unregistered_instances_delay.nanosec);
    EXPECT_EQ(6, back->writer_data_lifecycle.autopurge_disposed_instances_delay.sec);
    DDS_DataWriterQos_finalize(&qos);
    DDS_DataWriterQos_finalize(&base);
}

TEST_F(QosPropertyDerivedExample, EmptyOctetsOverrideTheBasesOctets)
{
    const DDS_Octet octets[] = {1, 2};
    DDS_DataReaderQos base = DDS_DataReaderQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&base));
    ASSERT_TRUE(DDS_OctetSeq_from_array(&base.user_data.value, octets, 2));
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&qos));
    ASSERT_TRUE(loadPair(DDS_ENTITY_QOS_KIND_DATA_READER, "datareader_qos", base, qos));
    const DDS_DataReaderQos *back =
        DDS_XMLQosProfile_get_datareader_dds_qos_filtered(profile("L::D"), nullptr, nullptr);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(&back->user_data.value))) << text_;

    DDS_TopicQos topicBase = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topicBase));
    ASSERT_TRUE(DDS_OctetSeq_from_array(&topicBase.topic_data.value, octets, 2));
    DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topic));
    ASSERT_TRUE(loadPair(DDS_ENTITY_QOS_KIND_TOPIC, "topic_qos", topicBase, topic));
    const DDS_TopicQos *topicBack = DDS_XMLQosProfile_get_topic_dds_qos_filtered(profile("L::D"), nullptr, nullptr);
    ASSERT_NE(nullptr, topicBack);
    EXPECT_EQ(0, DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(&topicBack->topic_data.value))) << text_;
    DDS_TopicQos_finalize(&topic);
    DDS_TopicQos_finalize(&topicBase);
    DDS_DataReaderQos_finalize(&qos);
    DDS_DataReaderQos_finalize(&base);
}

TEST_F(QosPropertyDerivedExample, AWriterDerivedFromATopicKeepsOneOfItsRepresentations)
{
    ASSERT_TRUE(parseLibrary("<topic_qos name=\"T\"><representation><value><element>XCDR2_DATA_REPRESENTATION</element>"
                             "<element>XCDR_DATA_REPRESENTATION</element></value></representation></topic_qos>\n"
                             "<datawriter_qos name=\"W\" base_name=\"T\"><history><depth>3</depth></history>"
                             "</datawriter_qos>\n"
                             "<datareader_qos name=\"R\" base_name=\"T\"><history><depth>3</depth></history>"
                             "</datareader_qos>\n"))
        << log_.text();
    /* As a writer created from the topic takes it: the first representation only; a reader keeps them all. */
    const DDS_DataRepresentationIdSeq &writer = DDS_XMLQos_value(element("L::W"))->datawriter.representation.value;
    ASSERT_EQ(1u, writer.length);
    EXPECT_EQ(DDS_XCDR2_DATA_REPRESENTATION, writer.contiguous_buffer[0]);
    EXPECT_EQ(3, DDS_XMLQos_value(element("L::W"))->datawriter.history.depth);
    EXPECT_EQ(2u, DDS_XMLQos_value(element("L::R"))->datareader.representation.value.length);
}

const SaveParseConfig SAVE_PARSE_CONFIGS[] = {
    {"s1", 1u},
    {"s5", 5u},
    {"s13", 13u},
    {"s255", 255u},
};

INSTANTIATE_TEST_SUITE_P(Seeds, QosPropertySaveParse, ::testing::ValuesIn(SAVE_PARSE_CONFIGS),
                         [](const ::testing::TestParamInfo<SaveParseConfig> &info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Seeds, QosPropertyDerivedProfile, ::testing::ValuesIn(SAVE_PARSE_CONFIGS),
                         [](const ::testing::TestParamInfo<SaveParseConfig> &info) { return info.param.name; });

} // namespace
