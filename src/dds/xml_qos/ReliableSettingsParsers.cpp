/* The children of the reliable reader and writer protocol settings. */

#include <stddef.h>

#include "dds/qos/ReliableProtocol.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"

enum DDS_XMLQosSettingKind {
    DDS_XML_QOS_SETTING_LONG,
    DDS_XML_QOS_SETTING_BOOLEAN,
    DDS_XML_QOS_SETTING_DURATION /* chosen by the field code of the element holding sec and nanosec */
};

struct DDS_XMLQosSettingRow {
    const char *name;
    int32_t kind;
    size_t offset;
    int32_t code; /* durations only */
};

#define DDS_XML_QOS_SETTING(TYPE, KIND, MEMBER) {#MEMBER, (KIND), offsetof(TYPE, MEMBER), 0}
#define DDS_XML_QOS_DURATION(TYPE, MEMBER, CODE) {#MEMBER, DDS_XML_QOS_SETTING_DURATION, offsetof(TYPE, MEMBER), (CODE)}

static const DDS_XMLQosSettingRow DDS_XML_QOS_READER_SETTINGS[] = {
    DDS_XML_QOS_DURATION(DDS_RtpsReliableReaderProtocol_t, min_heartbeat_response_delay,
                         DDS_XML_QOS_CODE_MIN_HEARTBEAT_RESPONSE_DELAY),
    DDS_XML_QOS_DURATION(DDS_RtpsReliableReaderProtocol_t, max_heartbeat_response_delay,
                         DDS_XML_QOS_CODE_MAX_HEARTBEAT_RESPONSE_DELAY),
    DDS_XML_QOS_DURATION(DDS_RtpsReliableReaderProtocol_t, heartbeat_suppression_duration,
                         DDS_XML_QOS_CODE_HEARTBEAT_SUPPRESSION_DURATION),
    DDS_XML_QOS_DURATION(DDS_RtpsReliableReaderProtocol_t, nack_period, DDS_XML_QOS_CODE_NACK_PERIOD),
    DDS_XML_QOS_SETTING(DDS_RtpsReliableReaderProtocol_t, DDS_XML_QOS_SETTING_LONG, receive_window_size),
    DDS_XML_QOS_DURATION(DDS_RtpsReliableReaderProtocol_t, round_trip_time, DDS_XML_QOS_CODE_ROUND_TRIP_TIME),
    DDS_XML_QOS_DURATION(DDS_RtpsReliableReaderProtocol_t, app_ack_period, DDS_XML_QOS_CODE_APP_ACK_PERIOD),
    DDS_XML_QOS_DURATION(DDS_RtpsReliableReaderProtocol_t, min_app_ack_response_keep_duration,
                         DDS_XML_QOS_CODE_MIN_APP_ACK_RESPONSE_KEEP_DURATION),
    DDS_XML_QOS_SETTING(DDS_RtpsReliableReaderProtocol_t, DDS_XML_QOS_SETTING_LONG, samples_per_app_ack),
};

typedef DDS_RtpsReliableWriterProtocol_t DDS_XMLQosWriterSettings;
static const DDS_XMLQosSettingRow DDS_XML_QOS_WRITER_SETTINGS[] = {
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, low_watermark),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, high_watermark),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, heartbeat_period, DDS_XML_QOS_CODE_HEARTBEAT_PERIOD),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, fast_heartbeat_period, DDS_XML_QOS_CODE_FAST_HEARTBEAT_PERIOD),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, late_joiner_heartbeat_period,
                         DDS_XML_QOS_CODE_LATE_JOINER_HEARTBEAT_PERIOD),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, virtual_heartbeat_period, DDS_XML_QOS_CODE_VIRTUAL_HEARTBEAT_PERIOD),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, samples_per_virtual_heartbeat),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, max_heartbeat_retries),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_BOOLEAN, inactivate_nonprogressing_readers),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, heartbeats_per_max_samples),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, min_nack_response_delay, DDS_XML_QOS_CODE_MIN_NACK_RESPONSE_DELAY),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, max_nack_response_delay, DDS_XML_QOS_CODE_MAX_NACK_RESPONSE_DELAY),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, nack_suppression_duration,
                         DDS_XML_QOS_CODE_NACK_SUPPRESSION_DURATION),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, max_bytes_per_nack_response),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, disable_positive_acks_min_sample_keep_duration,
                         DDS_XML_QOS_CODE_DISABLE_POSITIVE_ACKS_MIN_SAMPLE_KEEP_DURATION),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, disable_positive_acks_max_sample_keep_duration,
                         DDS_XML_QOS_CODE_DISABLE_POSITIVE_ACKS_MAX_SAMPLE_KEEP_DURATION),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, disable_positive_acks_sample_min_separation,
                         DDS_XML_QOS_CODE_DISABLE_POSITIVE_ACKS_SAMPLE_MIN_SEPARATION),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_BOOLEAN,
                        disable_positive_acks_enable_adaptive_sample_keep_duration),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_BOOLEAN, disable_positive_acks_enable_spin_wait),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG,
                        disable_positive_acks_decrease_sample_keep_duration_factor),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG,
                        disable_positive_acks_increase_sample_keep_duration_factor),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, min_send_window_size),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, max_send_window_size),
    DDS_XML_QOS_DURATION(DDS_XMLQosWriterSettings, send_window_update_period,
                         DDS_XML_QOS_CODE_SEND_WINDOW_UPDATE_PERIOD),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, send_window_increase_factor),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, send_window_decrease_factor),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_BOOLEAN, enable_multicast_periodic_heartbeat),
    DDS_XML_QOS_SETTING(DDS_XMLQosWriterSettings, DDS_XML_QOS_SETTING_LONG, multicast_resend_threshold),
};

static int DDS_XMLQos_parseSettings(DDS_XMLQos *self, void *settings, const DDS_XMLQosSettingRow *rows, size_t count,
                                    const char *tag, const char *text, QELXMLContext *context, const char *method)
{
    unsigned char *record = (unsigned char *)settings;
    if (DDS_XMLQos_tagIs(tag, "sec") || DDS_XMLQos_tagIs(tag, "nanosec")) {
        int32_t parent = DDS_XMLQos_parentCode(self);
        for (size_t i = 0; i < count; ++i) {
            if (rows[i].kind == DDS_XML_QOS_SETTING_DURATION && rows[i].code == parent) {
                DDS_XMLQos_setDurationHalf(self, (DDS_Duration_t *)(record + rows[i].offset), tag, text,
                                           DDS_BOOLEAN_FALSE, context, method);
                return 1;
            }
        }
        DDS_XMLQos_reportLineError(method, context, "field does not exist in qos policy");
        return 1;
    }
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].kind == DDS_XML_QOS_SETTING_DURATION || !DDS_XMLQos_tagIs(tag, rows[i].name)) {
            continue;
        }
        if (rows[i].kind == DDS_XML_QOS_SETTING_LONG) {
            DDS_XMLQos_setLong(self, (DDS_Long *)(record + rows[i].offset), text, DDS_BOOLEAN_TRUE, context, method);
        } else {
            DDS_XMLQos_setBoolean(self, (DDS_Boolean *)(record + rows[i].offset), text, context, method);
        }
        return 1;
    }
    return 0;
}

int DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(DDS_XMLQos *self, DDS_RtpsReliableReaderProtocol_t *settings,
                                                      const char *tag, const char *text, const char *elementName,
                                                      QELXMLContext *context)
{
    (void)elementName;
    return DDS_XMLQos_parseSettings(self, settings, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_READER_SETTINGS), tag, text,
                                    context, __func__);
}

int DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(DDS_XMLQos *self, DDS_RtpsReliableWriterProtocol_t *settings,
                                                      const char *tag, const char *text, const char *elementName,
                                                      QELXMLContext *context)
{
    (void)elementName;
    return DDS_XMLQos_parseSettings(self, settings, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_WRITER_SETTINGS), tag, text,
                                    context, __func__);
}
