/* Reliable reader and writer settings: rules, equality, core conversion and XML form. */
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Duration.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "dds/qos/ReliableProtocol.h"
#include "log/CommonMessages.h"
#include "osapi/Utility.h"

namespace {

typedef DDS_RtpsReliableReaderProtocol_t R;
typedef DDS_RtpsReliableWriterProtocol_t W;

const uint32_t UNLIMITED = DDS_QOS_RULE_ALLOW_UNLIMITED;

#define YEAR_RANGE(T, FIELD) \
    DDS_QOS_DURATION_RANGE(T, FIELD, DDS_DURATION_ZERO, DDS_QOS_DURATION_ONE_YEAR, 0u, #FIELD)
#define POSITIVE_YEAR_RANGE(T, FIELD) \
    DDS_QOS_DURATION_RANGE(T, FIELD, DDS_QOS_DURATION_ONE_NANOSECOND, DDS_QOS_DURATION_ONE_YEAR, 0u, #FIELD)
#define DAY_RANGE(T, FIELD) \
    DDS_QOS_DURATION_RANGE(T, FIELD, DDS_DURATION_ZERO, DDS_QOS_DURATION_ONE_DAY, 0u, #FIELD)

const DDS_QosRule READER_RULES[] = {
    YEAR_RANGE(R, min_heartbeat_response_delay),
    DDS_QOS_DURATION_ORDER(R, min_heartbeat_response_delay, max_heartbeat_response_delay, 0u, DDS_QOS_RULE_NO_FIELD,
                           "min_heartbeat_response_delay", "max_heartbeat_response_delay"),
    YEAR_RANGE(R, max_heartbeat_response_delay),
    YEAR_RANGE(R, heartbeat_suppression_duration),
    POSITIVE_YEAR_RANGE(R, nack_period),
    DDS_QOS_RANGE(R, receive_window_size, 1, 0x7FFFFFFF, 0u, "receive_window_size"),
    YEAR_RANGE(R, round_trip_time),
    POSITIVE_YEAR_RANGE(R, app_ack_period),
    YEAR_RANGE(R, min_app_ack_response_keep_duration),
    DDS_QOS_RANGE(R, samples_per_app_ack, 1, 1000000, UNLIMITED, "samples_per_app_ack"),
};

const DDS_QosRule WRITER_RULES[] = {
    DDS_QOS_RANGE(W, low_watermark, 0, 100000000, 0u, "low_watermark"),
    DDS_QOS_RANGE(W, high_watermark, 1, 100000000, UNLIMITED, "high_watermark"),
    DDS_QOS_LESS(W, low_watermark, high_watermark, DDS_QOS_RULE_WHEN_SECOND_LIMITED, "high_watermark", "low_watermark"),
    POSITIVE_YEAR_RANGE(W, heartbeat_period),
    POSITIVE_YEAR_RANGE(W, fast_heartbeat_period),
    DDS_QOS_DURATION_ORDER(W, fast_heartbeat_period, heartbeat_period, 0u, DDS_QOS_RULE_NO_FIELD,
                           "fast_heartbeat_period", "heartbeat_period"),
    POSITIVE_YEAR_RANGE(W, late_joiner_heartbeat_period),
    DDS_QOS_DURATION_ORDER(W, late_joiner_heartbeat_period, heartbeat_period, 0u, DDS_QOS_RULE_NO_FIELD,
                           "late_joiner_heartbeat_period", "heartbeat_period"),
    DDS_QOS_DURATION_RANGE(W, virtual_heartbeat_period, DDS_QOS_DURATION_ONE_NANOSECOND, DDS_DURATION_INFINITE,
                           DDS_QOS_RULE_ALLOW_AUTO | DDS_QOS_RULE_ALLOW_INFINITE, "virtual heartbeat_period"),
    DDS_QOS_RANGE(W, samples_per_virtual_heartbeat, 1, 1000000, UNLIMITED, "samples_per_virtual_heartbeat"),
    DDS_QOS_RANGE(W, max_heartbeat_retries, 1, 1000000, UNLIMITED, "max_heartbeat_retries"),
    DDS_QOS_RANGE(W, heartbeats_per_max_samples, 0, 100000000, 0u, "heartbeats_per_max_samples"),
    DAY_RANGE(W, min_nack_response_delay),
    DDS_QOS_DURATION_ORDER(W, min_nack_response_delay, max_nack_response_delay, 0u, DDS_QOS_RULE_NO_FIELD,
                           "min_nack_response_delay", "max_nack_response_delay"),
    DAY_RANGE(W, max_nack_response_delay),
    YEAR_RANGE(W, nack_suppression_duration),
    DDS_QOS_RANGE(W, max_bytes_per_nack_response, 0, 0x40000000, 0u, "max_bytes_per_nack_response"),
    YEAR_RANGE(W, disable_positive_acks_min_sample_keep_duration),
    YEAR_RANGE(W, disable_positive_acks_max_sample_keep_duration),
    YEAR_RANGE(W, disable_positive_acks_sample_min_separation),
    DDS_QOS_DURATION_ORDER(W, disable_positive_acks_min_sample_keep_duration,
                           disable_positive_acks_max_sample_keep_duration, DDS_QOS_RULE_WHEN_GUARD_SET,
                           offsetof(W, disable_positive_acks_enable_adaptive_sample_keep_duration),
                           "disable_positive_acks_min_sample_keep_duration",
                           "disable_positive_acks_max_sample_keep_duration"),
    DDS_QOS_RANGE(W, disable_positive_acks_decrease_sample_keep_duration_factor, 1, 100, 0u,
                  "disable_positive_acks_decrease_sample_keep_duration_factor"),
    DDS_QOS_RANGE(W, disable_positive_acks_increase_sample_keep_duration_factor, 100, 50000, 0u,
                  "disable_positive_acks_increase_sample_keep_duration_factor"),
    DDS_QOS_NOT_ZERO(W, min_send_window_size, "min_send_window_size"),
    DDS_QOS_NOT_ZERO(W, max_send_window_size, "max_send_window_size"),
    DDS_QOS_RANGE(W, send_window_increase_factor, 101, 0x7FFFFFFF, 0u, "send_window_increase_factor"),
    DDS_QOS_RANGE(W, send_window_decrease_factor, 1, 99, 0u, "send_window_decrease_factor"),
    YEAR_RANGE(W, send_window_update_period),
    DDS_QOS_RANGE(W, multicast_resend_threshold, 1, 0x7FFFFFFF, 0u, "multicast_resend_threshold"),
};

#define F(SHAPE, T, FIELD) DDS_QOS_FIELD(DDS_QOS_FIELD_##SHAPE, T, FIELD, 0u)

/* Every field, in order: what equality compares. */
const DDS_QosField READER_ALL_FIELDS[] = {
    F(DURATION, R, min_heartbeat_response_delay), F(DURATION, R, max_heartbeat_response_delay),
    F(DURATION, R, heartbeat_suppression_duration), F(DURATION, R, nack_period), F(INT, R, receive_window_size),
    F(DURATION, R, round_trip_time), F(DURATION, R, app_ack_period),
    F(DURATION, R, min_app_ack_response_keep_duration), F(LENGTH, R, samples_per_app_ack),
};

/* The writer's save writes all but the two fields no element carries. */
const DDS_QosField WRITER_ALL_FIELDS[] = {
    F(INT, W, low_watermark), F(LENGTH, W, high_watermark), F(DURATION, W, heartbeat_period),
    F(DURATION, W, fast_heartbeat_period), F(DURATION, W, late_joiner_heartbeat_period),
    F(DURATION, W, virtual_heartbeat_period), F(LENGTH, W, samples_per_virtual_heartbeat),
    F(LENGTH, W, max_heartbeat_retries), F(BOOLEAN, W, inactivate_nonprogressing_readers),
    F(LENGTH, W, heartbeats_per_max_samples), F(DURATION, W, min_nack_response_delay),
    F(DURATION, W, max_nack_response_delay), F(DURATION, W, nack_suppression_duration),
    F(INT, W, max_bytes_per_nack_response), F(DURATION, W, disable_positive_acks_min_sample_keep_duration),
    F(DURATION, W, disable_positive_acks_max_sample_keep_duration),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, W, disable_positive_acks_sample_min_separation, DDS_QOS_FIELD_NOT_WRITTEN),
    F(BOOLEAN, W, disable_positive_acks_enable_adaptive_sample_keep_duration),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, W, disable_positive_acks_enable_spin_wait, DDS_QOS_FIELD_NOT_WRITTEN),
    F(INT, W, disable_positive_acks_decrease_sample_keep_duration_factor),
    F(INT, W, disable_positive_acks_increase_sample_keep_duration_factor), F(LENGTH, W, min_send_window_size),
    F(LENGTH, W, max_send_window_size), F(DURATION, W, send_window_update_period),
    F(INT, W, send_window_increase_factor), F(INT, W, send_window_decrease_factor),
    F(BOOLEAN, W, enable_multicast_periodic_heartbeat), F(INT, W, multicast_resend_threshold),
};

DDS_Boolean equalFields(const void *left, const void *right, const DDS_QosField *fields, size_t count,
                        DDS_Boolean report, const char *method)
{
    const int difference = DDS_QosFields_firstDifferenceI(left, right, fields, count);
    if (difference < 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if (report && (QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_ERROR) &&
        (QELLogModuleMasks_getSubmodules(DDSLog_g_masks) & DDS_SUBMODULE_MASK_INFRASTRUCTURE)) {
        char text[128];
        QELOsapiUtility_snprintf(text, sizeof text, "equal %s", fields[difference].name);
        QELLog_printMessage(method, &QEL_LOG_ANY_FAILURE_s, text);
    }
    return DDS_BOOLEAN_FALSE;
}

void saveSettings(const char *elementName, const void *self, const DDS_QosField *fields, size_t count,
                  QELXMLSaveContext *context)
{
    DDS_XMLHelper_save_tag(elementName, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_QosFields_saveI(elementName, self, nullptr, fields, count, context);
    DDS_XMLHelper_save_tag(elementName, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

int32_t word(DDS_Boolean value)
{
    return value ? 1 : 0;
}

} // namespace

void DDS_RtpsReliableReaderProtocol_t_get_default(DDS_RtpsReliableReaderProtocol_t *self)
{
    static const DDS_RtpsReliableReaderProtocol_t DEFAULT = DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT;
    *self = DEFAULT;
}

void DDS_RtpsReliableReaderProtocol_t_copy(DDS_RtpsReliableReaderProtocol_t *self,
                                           const DDS_RtpsReliableReaderProtocol_t *source)
{
    *self = *source;
}

DDS_Boolean DDS_RtpsReliableReaderProtocol_is_consistentI(const DDS_RtpsReliableReaderProtocol_t *self)
{
    return DDS_QosRules_checkI("DDS_RtpsReliableReaderProtocol_is_consistentI", self, READER_RULES,
                               DDS_QOS_COUNT_OF(READER_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_RtpsReliableReaderProtocol_equalI(const DDS_RtpsReliableReaderProtocol_t *left,
                                                  const DDS_RtpsReliableReaderProtocol_t *right, DDS_Boolean report)
{
    return equalFields(left, right, READER_ALL_FIELDS, DDS_QOS_COUNT_OF(READER_ALL_FIELDS), report,
                       "DDS_RtpsReliableReaderProtocol_equalI");
}

void DDS_RtpsReliableReaderProtocol_to_presentation_settingsI(const DDS_RtpsReliableReaderProtocol_t *self,
                                                              PRESReliableReaderProtocol *core)
{
    DDS_Duration_to_ntp_time(&self->min_heartbeat_response_delay, &core->min_heartbeat_response_delay);
    DDS_Duration_to_ntp_time(&self->max_heartbeat_response_delay, &core->max_heartbeat_response_delay);
    DDS_Duration_to_ntp_time(&self->heartbeat_suppression_duration, &core->heartbeat_suppression_duration);
    DDS_Duration_to_ntp_time(&self->nack_period, &core->nack_period);
    core->receive_window_size = self->receive_window_size;
    DDS_Duration_to_ntp_time(&self->round_trip_time, &core->round_trip_time);
    DDS_Duration_to_ntp_time(&self->app_ack_period, &core->app_ack_period);
    DDS_Duration_to_ntp_time(&self->min_app_ack_response_keep_duration, &core->min_app_ack_response_keep_duration);
    core->samples_per_app_ack = self->samples_per_app_ack;
}

void DDS_RtpsReliableReaderProtocol_to_presentation_qos_policy(const DDS_RtpsReliableReaderProtocol_t *self,
                                                               PRESPsReaderQos *core)
{
    DDS_RtpsReliableReaderProtocol_to_presentation_settingsI(self, &core->reliable_reader);
}

void DDS_RtpsReliableReaderProtocol_save(const char *elementName, const DDS_RtpsReliableReaderProtocol_t *self,
                                         const DDS_RtpsReliableReaderProtocol_t *base, QELXMLSaveContext *context)
{
    (void)base;
    saveSettings(elementName, self, READER_ALL_FIELDS, DDS_QOS_COUNT_OF(READER_ALL_FIELDS), context);
}

void DDS_RtpsReliableWriterProtocol_t_copy(DDS_RtpsReliableWriterProtocol_t *self,
                                           const DDS_RtpsReliableWriterProtocol_t *source)
{
    *self = *source;
}

DDS_Boolean DDS_RtpsReliableWriterProtocol_is_consistentI(const DDS_RtpsReliableWriterProtocol_t *self)
{
    return DDS_QosRules_checkI("DDS_RtpsReliableWriterProtocol_is_consistentI", self, WRITER_RULES,
                               DDS_QOS_COUNT_OF(WRITER_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_RtpsReliableWriterProtocol_is_equalI(const DDS_RtpsReliableWriterProtocol_t *left,
                                                     const DDS_RtpsReliableWriterProtocol_t *right, DDS_Boolean report)
{
    return equalFields(left, right, WRITER_ALL_FIELDS, DDS_QOS_COUNT_OF(WRITER_ALL_FIELDS), report,
                       "DDS_RtpsReliableWriterProtocol_is_equalI");
}

void DDS_RtpsReliableWriterProtocol_to_presentation_settingsI(const DDS_RtpsReliableWriterProtocol_t *self,
                                                              PRESReliableWriterProtocol *core)
{
    core->low_watermark = self->low_watermark;
    core->high_watermark = self->high_watermark;
    DDS_Duration_to_ntp_time(&self->heartbeat_period, &core->heartbeat_period);
    DDS_Duration_to_ntp_time(&self->fast_heartbeat_period, &core->fast_heartbeat_period);
    DDS_Duration_to_ntp_time(&self->late_joiner_heartbeat_period, &core->late_joiner_heartbeat_period);
    DDS_Duration_to_ntp_time(&self->virtual_heartbeat_period, &core->virtual_heartbeat_period);
    core->samples_per_virtual_heartbeat = self->samples_per_virtual_heartbeat;
    core->max_heartbeat_retries = self->max_heartbeat_retries;
    core->inactivate_nonprogressing_readers = word(self->inactivate_nonprogressing_readers);
    core->heartbeats_per_max_samples = self->heartbeats_per_max_samples;
    DDS_Duration_to_ntp_time(&self->min_nack_response_delay, &core->min_nack_response_delay);
    DDS_Duration_to_ntp_time(&self->max_nack_response_delay, &core->max_nack_response_delay);
    DDS_Duration_to_ntp_time(&self->nack_suppression_duration, &core->nack_suppression_duration);
    core->max_bytes_per_nack_response = self->max_bytes_per_nack_response;
    DDS_Duration_to_ntp_time(&self->disable_positive_acks_min_sample_keep_duration,
                             &core->disable_positive_acks_min_sample_keep_duration);
    DDS_Duration_to_ntp_time(&self->disable_positive_acks_max_sample_keep_duration,
                             &core->disable_positive_acks_max_sample_keep_duration);
    DDS_Duration_to_ntp_time(&self->disable_positive_acks_sample_min_separation,
                             &core->disable_positive_acks_sample_min_separation);
    core->disable_positive_acks_enable_adaptive_sample_keep_duration =
        word(self->disable_positive_acks_enable_adaptive_sample_keep_duration);
    core->disable_positive_acks_enable_spin_wait = word(self->disable_positive_acks_enable_spin_wait);
    core->disable_positive_acks_decrease_sample_keep_duration_factor =
        self->disable_positive_acks_decrease_sample_keep_duration_factor;
    core->disable_positive_acks_increase_sample_keep_duration_factor =
        self->disable_positive_acks_increase_sample_keep_duration_factor;
    core->min_send_window_size = self->min_send_window_size;
    core->max_send_window_size = self->max_send_window_size;
    DDS_Duration_to_ntp_time(&self->send_window_update_period, &core->send_window_update_period);
    core->send_window_increase_factor = self->send_window_increase_factor;
    core->send_window_decrease_factor = self->send_window_decrease_factor;
    core->enable_multicast_periodic_heartbeat = word(self->enable_multicast_periodic_heartbeat);
    core->multicast_resend_threshold = self->multicast_resend_threshold;
}

void DDS_RtpsReliableWriterProtocol_to_presentation_qos_policy(const DDS_RtpsReliableWriterProtocol_t *self,
                                                               PRESPsWriterQos *core)
{
    DDS_RtpsReliableWriterProtocol_to_presentation_settingsI(self, &core->reliable_writer);
}

void DDS_RtpsReliableWriterProtocol_save(const char *elementName, const DDS_RtpsReliableWriterProtocol_t *self,
                                         const DDS_RtpsReliableWriterProtocol_t *base, QELXMLSaveContext *context)
{
    (void)base;
    saveSettings(elementName, self, WRITER_ALL_FIELDS, DDS_QOS_COUNT_OF(WRITER_ALL_FIELDS), context);
}
