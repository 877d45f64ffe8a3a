/* Discovery configuration: initializer and default, copy, equality, ordered consistency and save. */
#include <string.h>

#include "dds/infrastructure/Duration.h"
#include "dds/qos/DiscoveryConfig.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

const DDS_QosEnumName DDS_REMOTE_PARTICIPANT_PURGE_KIND_NAMES[] = {
    {DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE, "LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE"},
    {DDS_NO_REMOTE_PARTICIPANT_PURGE, "NO_REMOTE_PARTICIPANT_PURGE"},
};

namespace {

typedef DDS_DiscoveryConfigQosPolicy Config;

const char CONSISTENCY_METHOD[] = "DDS_DiscoveryConfigQosPolicy_is_consistent";

#define OFFSET(FIELD) offsetof(Config, FIELD)

/* The members of each kind, in record order; copy and equality walk them. */
const size_t READER_OFFSETS[] = {OFFSET(publication_reader), OFFSET(subscription_reader),
                                 OFFSET(participant_message_reader), OFFSET(service_request_reader),
                                 OFFSET(participant_proxy_reader)};
const size_t WRITER_OFFSETS[] = {OFFSET(publication_writer), OFFSET(subscription_writer),
                                 OFFSET(participant_message_writer), OFFSET(service_request_writer),
                                 OFFSET(participant_state_writer)};
const size_t LIMITS_OFFSETS[] = {OFFSET(participant_reader_resource_limits),
                                 OFFSET(publication_reader_resource_limits),
                                 OFFSET(subscription_reader_resource_limits)};
const size_t LIFECYCLE_OFFSETS[] = {OFFSET(publication_writer_data_lifecycle),
                                    OFFSET(subscription_writer_data_lifecycle),
                                    OFFSET(service_request_writer_data_lifecycle)};
const size_t PUBLISH_MODE_OFFSETS[] = {OFFSET(publication_writer_publish_mode), OFFSET(subscription_writer_publish_mode),
                                       OFFSET(service_request_writer_publish_mode),
                                       OFFSET(secure_volatile_writer_publish_mode),
                                       OFFSET(participant_state_writer_publish_mode)};

#define DURATION(FIELD) DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, Config, FIELD, 0u)
#define INT(FIELD) DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Config, FIELD, 0u)
#define BOOLEAN(FIELD) DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Config, FIELD, 0u)

/* Every plain member: durations, counts, kinds and flags. */
const DDS_QosField PLAIN_FIELDS[] = {
    DURATION(participant_liveliness_lease_duration),
    DURATION(participant_liveliness_assert_period),
    INT(remote_participant_purge_kind),
    DURATION(max_liveliness_loss_detection_period),
    INT(initial_participant_announcements),
    DURATION(min_initial_participant_announcement_period),
    DURATION(max_initial_participant_announcement_period),
    INT(internal_count),
    INT(builtin_discovery_plugins),
    INT(participant_message_reader_reliability_kind),
    DURATION(default_domain_announcement_period),
    BOOLEAN(ignore_default_domain_announcements),
    DURATION(locator_reachability_assert_period),
    DURATION(locator_reachability_lease_duration),
    DURATION(locator_reachability_change_detection_period),
    INT(endpoint_type_object_lb_serialization_threshold),
    BOOLEAN(endpoint_discovery_flag),
    DURATION(publication_writer_latency_budget),
    BOOLEAN(publication_writer_flag),
    DURATION(subscription_writer_latency_budget),
    BOOLEAN(subscription_writer_flag),
    DURATION(participant_state_writer_latency_budget),
    BOOLEAN(participant_state_writer_flag),
    BOOLEAN(participant_proxy_reader_fragmentation.disable_fragmentation_support),
    INT(participant_proxy_reader_fragmentation.max_fragmented_samples),
    INT(participant_proxy_reader_fragmentation.initial_fragmented_samples),
    INT(participant_proxy_reader_fragmentation.max_fragmented_samples_per_remote_writer),
    INT(participant_proxy_reader_fragmentation.max_fragments_per_sample),
    BOOLEAN(participant_proxy_reader_fragmentation.dynamically_allocate_fragmented_samples),
    INT(core_participant_mode),
};

#define WITHIN_YEAR(FIELD)                                                                                   \
    DDS_QOS_DURATION_RANGE(Config, FIELD, DDS_QOS_DURATION_ONE_NANOSECOND, DDS_QOS_DURATION_ONE_YEAR, 0u, \
                           #FIELD)
#define INFINITE_OR_WITHIN_YEAR(FIELD)                                                                       \
    DDS_QOS_DURATION_RANGE(Config, FIELD, DDS_QOS_DURATION_ONE_NANOSECOND, DDS_QOS_DURATION_ONE_YEAR,     \
                           DDS_QOS_RULE_ALLOW_INFINITE, #FIELD)

const DDS_QosRule LIVELINESS_RULES[] = {
    WITHIN_YEAR(participant_liveliness_lease_duration),
    WITHIN_YEAR(participant_liveliness_assert_period),
    DDS_QOS_RANGE(Config, remote_participant_purge_kind, 0, 1, 0u, "remote_participant_purge_kind"),
    WITHIN_YEAR(max_liveliness_loss_detection_period),
};

const DDS_QosRule ANNOUNCEMENT_RULES[] = {
    DDS_QOS_RANGE(Config, initial_participant_announcements, 0, 1000000, 0u, "initial_participant_announcements"),
    WITHIN_YEAR(min_initial_participant_announcement_period),
    WITHIN_YEAR(max_initial_participant_announcement_period),
    DDS_QOS_DURATION_ORDER(Config, min_initial_participant_announcement_period,
                           max_initial_participant_announcement_period, 0u, DDS_QOS_RULE_NO_FIELD,
                           "min_initial_participant_announcement_period",
                           "max_initial_participant_announcement_period"),
};

const DDS_QosRule DOMAIN_ANNOUNCEMENT_RULES[] = {
    INFINITE_OR_WITHIN_YEAR(default_domain_announcement_period),
};

const DDS_QosRule LOCATOR_REACHABILITY_RULES[] = {
    WITHIN_YEAR(locator_reachability_assert_period),
    INFINITE_OR_WITHIN_YEAR(locator_reachability_lease_duration),
    WITHIN_YEAR(locator_reachability_change_detection_period),
};

const DDS_QosRule THRESHOLD_RULES[] = {
    DDS_QOS_RANGE(Config, endpoint_type_object_lb_serialization_threshold, -1, 2147483647, 0u,
                  "endpoint_type_object_lb_serialization_threshold"),
};

/* One sub-record checked by its own rule, named on failure. */
enum SubRecordKind { READER_LIMITS, READER, WRITER, PUBLISH_MODE };

struct SubRecordCheck {
    SubRecordKind kind;
    size_t offset;
    const char *name;
};

#define CHECK(KIND, FIELD) {KIND, OFFSET(FIELD), #FIELD}

const SubRecordCheck ENDPOINT_CHECKS[] = {
    CHECK(READER_LIMITS, participant_reader_resource_limits),
    CHECK(READER, publication_reader),
    CHECK(READER_LIMITS, publication_reader_resource_limits),
    CHECK(READER, subscription_reader),
    CHECK(READER_LIMITS, subscription_reader_resource_limits),
    CHECK(WRITER, publication_writer),
    CHECK(WRITER, subscription_writer),
    CHECK(PUBLISH_MODE, publication_writer_publish_mode),
    CHECK(PUBLISH_MODE, subscription_writer_publish_mode),
};

const SubRecordCheck SERVICE_REQUEST_CHECKS[] = {
    CHECK(WRITER, participant_message_writer),
    CHECK(READER, service_request_reader),
    CHECK(WRITER, service_request_writer),
    CHECK(PUBLISH_MODE, service_request_writer_publish_mode),
};

const SubRecordCheck SECURE_VOLATILE_CHECKS[] = {
    CHECK(PUBLISH_MODE, secure_volatile_writer_publish_mode),
};

const SubRecordCheck PARTICIPANT_STATE_CHECKS[] = {
    CHECK(WRITER, participant_state_writer),
    CHECK(PUBLISH_MODE, participant_state_writer_publish_mode),
    CHECK(READER, participant_proxy_reader),
};

const DDS_QosField LIVELINESS_SAVED_FIELDS[] = {
    DURATION(participant_liveliness_lease_duration),
    DURATION(participant_liveliness_assert_period),
    DDS_QOS_ENUM_FIELD(Config, remote_participant_purge_kind, DDS_REMOTE_PARTICIPANT_PURGE_KIND_NAMES, 0u),
    DURATION(max_liveliness_loss_detection_period),
    INT(initial_participant_announcements),
    DURATION(min_initial_participant_announcement_period),
    DURATION(max_initial_participant_announcement_period),
};

const DDS_QosField DOMAIN_ANNOUNCEMENT_SAVED_FIELDS[] = {
    DURATION(default_domain_announcement_period),
    BOOLEAN(ignore_default_domain_announcements),
};

const DDS_QosField RELIABILITY_KIND_SAVED_FIELDS[] = {
    DDS_QOS_ENUM_FIELD(Config, participant_message_reader_reliability_kind, DDS_RELIABILITY_KIND_NAMES, 0u),
};

const DDS_QosField LOCATOR_REACHABILITY_SAVED_FIELDS[] = {
    DURATION(locator_reachability_assert_period),
    DURATION(locator_reachability_lease_duration),
    DURATION(locator_reachability_change_detection_period),
};

const DDS_QosField THRESHOLD_SAVED_FIELDS[] = {
    INT(endpoint_type_object_lb_serialization_threshold),
};

template <typename T>
T *memberAt(Config *policy, size_t offset)
{
    return (T *)((char *)policy + offset);
}

template <typename T>
const T *memberAt(const Config *policy, size_t offset)
{
    return (const T *)((const char *)policy + offset);
}

DDS_RtpsReliableReaderProtocol_t discoveryReaderDefault()
{
    DDS_RtpsReliableReaderProtocol_t reader = DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT;
    reader.max_heartbeat_response_delay = DDS_DURATION_ZERO;
    return reader;
}

DDS_RtpsReliableWriterProtocol_t discoveryWriterDefault()
{
    DDS_RtpsReliableWriterProtocol_t writer = DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT;
    writer.virtual_heartbeat_period = DDS_DURATION_INFINITE;
    writer.max_nack_response_delay = DDS_DURATION_ZERO;
    writer.send_window_decrease_factor = 50;
    return writer;
}

DDS_RtpsReliableWriterProtocol_t participantMessageWriterDefault()
{
    DDS_RtpsReliableWriterProtocol_t writer = discoveryWriterDefault();
    const DDS_Duration_t oneSecond = {1, 0u};
    writer.heartbeat_period = oneSecond;
    writer.fast_heartbeat_period = oneSecond;
    writer.late_joiner_heartbeat_period = oneSecond;
    writer.send_window_update_period = oneSecond;
    writer.heartbeats_per_max_samples = 1;
    writer.max_bytes_per_nack_response = 9216;
    return writer;
}

/* The initializer values; every owned member is empty or a builtin name, so the record can be copied whole. */
Config makeInitialValue()
{
    const DDS_BuiltinTopicReaderResourceLimits_t limits = DDS_BUILTIN_TOPIC_READER_RESOURCE_LIMITS_DEFAULT;
    const DDS_WriterDataLifecycleQosPolicy lifecycle = {DDS_BOOLEAN_TRUE, DDS_DURATION_ZERO, DDS_DURATION_INFINITE};
    const DDS_PublishModeQosPolicy publishMode = DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT;
    const DDS_AsynchronousPublisherQosPolicy asynchronousPublisher = DDS_ASYNCHRONOUS_PUBLISHER_QOS_POLICY_DEFAULT;
    const DDS_RtpsReliableReaderProtocol_t reader = discoveryReaderDefault();
    const DDS_RtpsReliableWriterProtocol_t writer = discoveryWriterDefault();
    Config value;
    value.participant_liveliness_lease_duration = {100, 0u};
    value.participant_liveliness_assert_period = {30, 0u};
    value.remote_participant_purge_kind = DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE;
    value.max_liveliness_loss_detection_period = {60, 0u};
    value.initial_participant_announcements = 5;
    value.min_initial_participant_announcement_period = {1, 0u};
    value.max_initial_participant_announcement_period = {1, 0u};
    value.participant_reader_resource_limits = limits;
    value.publication_reader = reader;
    value.publication_reader_resource_limits = limits;
    value.subscription_reader = reader;
    value.subscription_reader_resource_limits = limits;
    value.publication_writer = writer;
    value.publication_writer_data_lifecycle = lifecycle;
    value.subscription_writer = writer;
    value.subscription_writer_data_lifecycle = lifecycle;
    value.internal_count = -1;
    value.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SDP;
    value.participant_message_reader_reliability_kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    value.participant_message_reader = reader;
    value.participant_message_writer = participantMessageWriterDefault();
    value.publication_writer_publish_mode = publishMode;
    value.subscription_writer_publish_mode = publishMode;
    value.asynchronous_publisher = asynchronousPublisher;
    value.default_domain_announcement_period = {30, 0u};
    value.ignore_default_domain_announcements = DDS_BOOLEAN_TRUE;
    value.service_request_writer = writer;
    value.service_request_writer_data_lifecycle = lifecycle;
    value.service_request_writer_publish_mode = publishMode;
    value.service_request_reader = reader;
    value.locator_reachability_assert_period = {20, 0u};
    value.locator_reachability_lease_duration = DDS_DURATION_INFINITE;
    value.locator_reachability_change_detection_period = {60, 0u};
    value.secure_volatile_writer_publish_mode = publishMode;
    value.endpoint_type_object_lb_serialization_threshold = 0;
    value.endpoint_discovery_flag = DDS_BOOLEAN_FALSE;
    value.publication_writer_latency_budget = DDS_DURATION_ZERO;
    value.publication_writer_flag = DDS_BOOLEAN_TRUE;
    value.subscription_writer_latency_budget = DDS_DURATION_ZERO;
    value.subscription_writer_flag = DDS_BOOLEAN_TRUE;
    value.participant_state_writer = writer;
    value.participant_state_writer_latency_budget = DDS_DURATION_ZERO;
    value.participant_state_writer_flag = DDS_BOOLEAN_TRUE;
    value.participant_state_writer_publish_mode = publishMode;
    value.participant_proxy_reader = reader;
    value.participant_proxy_reader_fragmentation = {DDS_BOOLEAN_FALSE, 1024, 4, 256, -1, DDS_BOOLEAN_TRUE};
    value.core_participant_mode = 1;
    return value;
}

const Config &initialValue()
{
    static const Config INITIAL = makeInitialValue();
    return INITIAL;
}

bool subRecordPasses(const Config *self, const SubRecordCheck &check, DDS_DomainParticipant *participant,
                     const DDS_PropertyQosPolicy *properties)
{
    switch (check.kind) {
    case READER_LIMITS:
        return DDS_BuiltinTopicReaderResourceLimits_is_consistent(
            memberAt<DDS_BuiltinTopicReaderResourceLimits_t>(self, check.offset));
    case READER:
        return DDS_RtpsReliableReaderProtocol_is_consistentI(
            memberAt<DDS_RtpsReliableReaderProtocol_t>(self, check.offset));
    case WRITER:
        return DDS_RtpsReliableWriterProtocol_is_consistentI(
            memberAt<DDS_RtpsReliableWriterProtocol_t>(self, check.offset));
    case PUBLISH_MODE:
        return DDS_PublishModeQosPolicy_is_consistentI(memberAt<DDS_PublishModeQosPolicy>(self, check.offset),
                                                       participant, properties);
    }
    return false;
}

bool subRecordsPass(const Config *self, const SubRecordCheck *checks, size_t count,
                    DDS_DomainParticipant *participant, const DDS_PropertyQosPolicy *properties)
{
    for (size_t i = 0; i < count; i++) {
        if (!subRecordPasses(self, checks[i], participant, properties)) {
            DDS_QosPolicy_logInconsistentI(CONSISTENCY_METHOD, checks[i].name);
            return false;
        }
    }
    return true;
}

bool rulesPass(const Config *self, const DDS_QosRule *rules, size_t count)
{
    return DDS_QosRules_checkI(CONSISTENCY_METHOD, self, rules, count);
}

void saveBuiltinPlugins(DDS_UnsignedLong mask, QELXMLSaveContext *context)
{
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<%s>", "builtin_discovery_plugins");
    if (mask & DDS_DISCOVERYCONFIG_BUILTIN_SDP) {
        DDS_XMLHelper_save_printf(context, "%s", "DISCOVERYCONFIG_BUILTIN_SDP");
    }
    DDS_XMLHelper_save_printf(context, "</%s>\n", "builtin_discovery_plugins");
}

template <typename T>
const T *baseMember(const Config *base, const T Config::*member)
{
    return base != nullptr ? &(base->*member) : nullptr;
}

} // namespace

void DDS_DiscoveryConfigQosPolicy_initialize(DDS_DiscoveryConfigQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = initialValue();
    for (size_t offset : PUBLISH_MODE_OFFSETS) {
        DDS_PublishModeQosPolicy_initialize(memberAt<DDS_PublishModeQosPolicy>(self, offset));
    }
    DDS_AsynchronousPublisherQosPolicy_get_default(&self->asynchronous_publisher);
}

void DDS_DiscoveryConfigQosPolicy_get_default(DDS_DiscoveryConfigQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_DiscoveryConfigQosPolicy_finalize(self);
    DDS_DiscoveryConfigQosPolicy_initialize(self);
    self->participant_state_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    for (size_t offset : PUBLISH_MODE_OFFSETS) {
        DDS_PublishModeQosPolicy_get_default(memberAt<DDS_PublishModeQosPolicy>(self, offset));
    }
}

void DDS_DiscoveryConfigQosPolicy_finalize(DDS_DiscoveryConfigQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    for (size_t offset : PUBLISH_MODE_OFFSETS) {
        DDS_PublishModeQosPolicy_finalize(memberAt<DDS_PublishModeQosPolicy>(self, offset));
    }
    DDS_AsynchronousPublisherQosPolicy_finalize(&self->asynchronous_publisher);
}

namespace {

size_t plainFieldSize(const DDS_QosField &field)
{
    return field.shape == DDS_QOS_FIELD_DURATION  ? sizeof(DDS_Duration_t)
           : field.shape == DDS_QOS_FIELD_BOOLEAN ? sizeof(DDS_Boolean)
                                                  : sizeof(DDS_Long);
}

/*
 * The plain fields as runs of bytes they fill without a gap, in record
 * order: a participant's copy runs at every participant start, and a copy
 * per field was most of it. Padding between fields is left as it was.
 */
struct PlainRanges {
    struct Range {
        size_t offset;
        size_t size;
    };
    Range ranges[sizeof(PLAIN_FIELDS) / sizeof(PLAIN_FIELDS[0])];
    uint32_t count = 0;
    PlainRanges()
    {
        for (const DDS_QosField &field : PLAIN_FIELDS) {
            Range added = {field.offset, plainFieldSize(field)};
            uint32_t at = count++;
            for (; at > 0 && ranges[at - 1].offset > added.offset; --at) {
                ranges[at] = ranges[at - 1];
            }
            ranges[at] = added;
        }
        uint32_t merged = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (merged > 0 && ranges[merged - 1].offset + ranges[merged - 1].size == ranges[i].offset) {
                ranges[merged - 1].size += ranges[i].size;
            } else {
                ranges[merged++] = ranges[i];
            }
        }
        count = merged;
    }
};

} /* namespace */

DDS_DiscoveryConfigQosPolicy *DDS_DiscoveryConfigQosPolicy_copy(DDS_DiscoveryConfigQosPolicy *self,
                                                                const DDS_DiscoveryConfigQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    if (self == src) {
        return self;
    }
    static const PlainRanges ranges;
    for (uint32_t i = 0; i < ranges.count; ++i) {
        memcpy((char *)self + ranges.ranges[i].offset, (const char *)src + ranges.ranges[i].offset,
               ranges.ranges[i].size);
    }
    for (size_t offset : LIMITS_OFFSETS) {
        *memberAt<DDS_BuiltinTopicReaderResourceLimits_t>(self, offset) =
            *memberAt<DDS_BuiltinTopicReaderResourceLimits_t>(src, offset);
    }
    for (size_t offset : READER_OFFSETS) {
        DDS_RtpsReliableReaderProtocol_t_copy(memberAt<DDS_RtpsReliableReaderProtocol_t>(self, offset),
                                              memberAt<DDS_RtpsReliableReaderProtocol_t>(src, offset));
    }
    for (size_t offset : WRITER_OFFSETS) {
        DDS_RtpsReliableWriterProtocol_t_copy(memberAt<DDS_RtpsReliableWriterProtocol_t>(self, offset),
                                              memberAt<DDS_RtpsReliableWriterProtocol_t>(src, offset));
    }
    for (size_t offset : LIFECYCLE_OFFSETS) {
        DDS_WriterDataLifecycleQosPolicy_copy(memberAt<DDS_WriterDataLifecycleQosPolicy>(self, offset),
                                              memberAt<DDS_WriterDataLifecycleQosPolicy>(src, offset));
    }
    /* The flow-controller names and thread settings are copies: one that cannot be made fails the copy. */
    for (size_t offset : PUBLISH_MODE_OFFSETS) {
        if (DDS_PublishModeQosPolicy_copy(memberAt<DDS_PublishModeQosPolicy>(self, offset),
                                          memberAt<DDS_PublishModeQosPolicy>(src, offset)) == nullptr) {
            return nullptr;
        }
    }
    if (DDS_AsynchronousPublisherQosPolicy_copy(&self->asynchronous_publisher, &src->asynchronous_publisher) ==
        nullptr) {
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DiscoveryConfigQosPolicy_equals(const DDS_DiscoveryConfigQosPolicy *left,
                                                const DDS_DiscoveryConfigQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (DDS_QosFields_firstDifferenceI(left, right, PLAIN_FIELDS, DDS_QOS_COUNT_OF(PLAIN_FIELDS)) >= 0) {
        return DDS_BOOLEAN_FALSE;
    }
    for (size_t offset : LIMITS_OFFSETS) {
        if (!DDS_BuiltinTopicReaderResourceLimits_is_equal(memberAt<DDS_BuiltinTopicReaderResourceLimits_t>(left, offset),
                                                           memberAt<DDS_BuiltinTopicReaderResourceLimits_t>(right, offset),
                                                           DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    for (size_t offset : READER_OFFSETS) {
        if (!DDS_RtpsReliableReaderProtocol_equalI(memberAt<DDS_RtpsReliableReaderProtocol_t>(left, offset),
                                                   memberAt<DDS_RtpsReliableReaderProtocol_t>(right, offset),
                                                   DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    for (size_t offset : WRITER_OFFSETS) {
        if (!DDS_RtpsReliableWriterProtocol_is_equalI(memberAt<DDS_RtpsReliableWriterProtocol_t>(left, offset),
                                                      memberAt<DDS_RtpsReliableWriterProtocol_t>(right, offset),
                                                      DDS_BOOLEAN_FALSE)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    for (size_t offset : LIFECYCLE_OFFSETS) {
        if (!DDS_WriterDataLifecycleQosPolicy_equals(memberAt<DDS_WriterDataLifecycleQosPolicy>(left, offset),
                                                     memberAt<DDS_WriterDataLifecycleQosPolicy>(right, offset))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    for (size_t offset : PUBLISH_MODE_OFFSETS) {
        if (!DDS_PublishModeQosPolicy_equals(memberAt<DDS_PublishModeQosPolicy>(left, offset),
                                             memberAt<DDS_PublishModeQosPolicy>(right, offset))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_AsynchronousPublisherQosPolicy_equals(&left->asynchronous_publisher, &right->asynchronous_publisher);
}

DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_consistent(const DDS_DiscoveryConfigQosPolicy *self,
                                                       DDS_DomainParticipant *participant,
                                                       const DDS_PropertyQosPolicy *properties)
{
    if (!rulesPass(self, LIVELINESS_RULES, DDS_QOS_COUNT_OF(LIVELINESS_RULES))) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_Duration_compare(&self->participant_liveliness_assert_period,
                             &self->participant_liveliness_lease_duration) >= 0) {
        DDS_QosPolicy_logInconsistentPairI(CONSISTENCY_METHOD, "participant_liveliness_assert_period",
                                           "participant_liveliness_lease_duration");
        return DDS_BOOLEAN_FALSE;
    }
    if (!rulesPass(self, ANNOUNCEMENT_RULES, DDS_QOS_COUNT_OF(ANNOUNCEMENT_RULES)) ||
        !subRecordsPass(self, ENDPOINT_CHECKS, DDS_QOS_COUNT_OF(ENDPOINT_CHECKS), participant, properties) ||
        !rulesPass(self, DOMAIN_ANNOUNCEMENT_RULES, DDS_QOS_COUNT_OF(DOMAIN_ANNOUNCEMENT_RULES))) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Any other kind would make a best-effort liveliness reader of it, unchecked. */
    if (self->participant_message_reader_reliability_kind != DDS_BEST_EFFORT_RELIABILITY_QOS &&
        self->participant_message_reader_reliability_kind != DDS_RELIABLE_RELIABILITY_QOS) {
        DDS_QosPolicy_logInconsistentI(CONSISTENCY_METHOD, "participant_message_reader_reliability_kind");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->participant_message_reader_reliability_kind == DDS_RELIABLE_RELIABILITY_QOS &&
        !DDS_RtpsReliableReaderProtocol_is_consistentI(&self->participant_message_reader)) {
        DDS_QosPolicy_logInconsistentI(CONSISTENCY_METHOD, "participant_message_reader");
        return DDS_BOOLEAN_FALSE;
    }
    if (!subRecordsPass(self, SERVICE_REQUEST_CHECKS, DDS_QOS_COUNT_OF(SERVICE_REQUEST_CHECKS), participant,
                        properties) ||
        !rulesPass(self, LOCATOR_REACHABILITY_RULES, DDS_QOS_COUNT_OF(LOCATOR_REACHABILITY_RULES)) ||
        !subRecordsPass(self, SECURE_VOLATILE_CHECKS, DDS_QOS_COUNT_OF(SECURE_VOLATILE_CHECKS), participant,
                        properties) ||
        !rulesPass(self, THRESHOLD_RULES, DDS_QOS_COUNT_OF(THRESHOLD_RULES)) ||
        !subRecordsPass(self, PARTICIPANT_STATE_CHECKS, DDS_QOS_COUNT_OF(PARTICIPANT_STATE_CHECKS), participant,
                        properties)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DiscoveryConfigQosPolicy_save(const DDS_DiscoveryConfigQosPolicy *self,
                                       const DDS_DiscoveryConfigQosPolicy *base, QELXMLSaveContext *context)
{
    static const char ELEMENT[] = "discovery_config";
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag(ELEMENT, DDS_XML_TAG_OPEN_ELEMENT, context);
    if (!DDS_QosFields_saveI(ELEMENT, self, nullptr, LIVELINESS_SAVED_FIELDS,
                             DDS_QOS_COUNT_OF(LIVELINESS_SAVED_FIELDS), context)) {
        return;
    }
    DDS_BuiltinTopicReaderResourceLimits_save("participant_reader_resource_limits",
                                              &self->participant_reader_resource_limits,
                                              baseMember(base, &Config::participant_reader_resource_limits), context);
    DDS_RtpsReliableReaderProtocol_save("publication_reader", &self->publication_reader,
                                        baseMember(base, &Config::publication_reader), context);
    DDS_BuiltinTopicReaderResourceLimits_save("publication_reader_resource_limits",
                                              &self->publication_reader_resource_limits,
                                              baseMember(base, &Config::publication_reader_resource_limits), context);
    DDS_RtpsReliableReaderProtocol_save("subscription_reader", &self->subscription_reader,
                                        baseMember(base, &Config::subscription_reader), context);
    DDS_BuiltinTopicReaderResourceLimits_save("subscription_reader_resource_limits",
                                              &self->subscription_reader_resource_limits,
                                              baseMember(base, &Config::subscription_reader_resource_limits),
                                              context);
    DDS_AsynchronousPublisherQosPolicy_save(&self->asynchronous_publisher,
                                            baseMember(base, &Config::asynchronous_publisher), context);
    DDS_QosFields_saveI(ELEMENT, self, nullptr, DOMAIN_ANNOUNCEMENT_SAVED_FIELDS,
                        DDS_QOS_COUNT_OF(DOMAIN_ANNOUNCEMENT_SAVED_FIELDS), context);
    DDS_RtpsReliableWriterProtocol_save("publication_writer", &self->publication_writer,
                                        baseMember(base, &Config::publication_writer), context);
    DDS_WriterDataLifecycleQosPolicy_save("publication_writer_data_lifecycle",
                                          &self->publication_writer_data_lifecycle,
                                          baseMember(base, &Config::publication_writer_data_lifecycle), context);
    DDS_PublishModeQosPolicy_save("publication_writer_publish_mode", &self->publication_writer_publish_mode,
                                  baseMember(base, &Config::publication_writer_publish_mode), context);
    DDS_RtpsReliableWriterProtocol_save("subscription_writer", &self->subscription_writer,
                                        baseMember(base, &Config::subscription_writer), context);
    DDS_WriterDataLifecycleQosPolicy_save("subscription_writer_data_lifecycle",
                                          &self->subscription_writer_data_lifecycle,
                                          baseMember(base, &Config::subscription_writer_data_lifecycle), context);
    DDS_PublishModeQosPolicy_save("subscription_writer_publish_mode", &self->subscription_writer_publish_mode,
                                  baseMember(base, &Config::subscription_writer_publish_mode), context);
    if (context->error) {
        return;
    }
    saveBuiltinPlugins(self->builtin_discovery_plugins, context);
    if (!DDS_QosFields_saveI(ELEMENT, self, nullptr, RELIABILITY_KIND_SAVED_FIELDS,
                             DDS_QOS_COUNT_OF(RELIABILITY_KIND_SAVED_FIELDS), context)) {
        return;
    }
    DDS_RtpsReliableReaderProtocol_save("participant_message_reader", &self->participant_message_reader,
                                        baseMember(base, &Config::participant_message_reader), context);
    DDS_RtpsReliableWriterProtocol_save("participant_message_writer", &self->participant_message_writer,
                                        baseMember(base, &Config::participant_message_writer), context);
    DDS_RtpsReliableReaderProtocol_save("service_request_reader", &self->service_request_reader,
                                        baseMember(base, &Config::service_request_reader), context);
    DDS_RtpsReliableWriterProtocol_save("service_request_writer", &self->service_request_writer,
                                        baseMember(base, &Config::service_request_writer), context);
    DDS_WriterDataLifecycleQosPolicy_save("service_request_writer_data_lifecycle",
                                          &self->service_request_writer_data_lifecycle,
                                          baseMember(base, &Config::service_request_writer_data_lifecycle), context);
    DDS_PublishModeQosPolicy_save("service_request_writer_publish_mode", &self->service_request_writer_publish_mode,
                                  baseMember(base, &Config::service_request_writer_publish_mode), context);
    DDS_QosFields_saveI(ELEMENT, self, nullptr, LOCATOR_REACHABILITY_SAVED_FIELDS,
                        DDS_QOS_COUNT_OF(LOCATOR_REACHABILITY_SAVED_FIELDS), context);
    DDS_PublishModeQosPolicy_save("secure_volatile_writer_publish_mode", &self->secure_volatile_writer_publish_mode,
                                  baseMember(base, &Config::secure_volatile_writer_publish_mode), context);
    DDS_QosFields_saveI(ELEMENT, self, nullptr, THRESHOLD_SAVED_FIELDS, DDS_QOS_COUNT_OF(THRESHOLD_SAVED_FIELDS),
                        context);
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag(ELEMENT, DDS_XML_TAG_CLOSE_ELEMENT, context);
}
