/* The discovery_config element of a participant: its own fields and the builtin endpoints' structures it holds. */

#include <string.h>
#include <strings.h>

#include "dds/qos/DiscoveryConfig.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/HandlerLogMessages.h"
#include "dds/xml_qos/MaskText.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

#define DDS_XML_QOS_TZOP_ENABLED_PROPERTY "QEL_DDS_isTzopEnabled"

typedef DDS_DiscoveryConfigQosPolicy DDS_XMLQosDiscoveryConfig;

/* Accepted, but this build has nothing to configure with them (names compared exactly). */
static const char *const DDS_XML_QOS_UNSUPPORTED_DISCOVERY_TAGS[] = {
    "max_participant_locators",
    "max_locators_per_discovered_participant",
    "cache_serialized_samples",
};

/* The structures of builtin endpoints that discovery_config holds, by the field code of their element. */
enum DDS_XMLQosNestedKind {
    DDS_XML_QOS_NESTED_PUBLISH_MODE,
    DDS_XML_QOS_NESTED_ASYNCHRONOUS_PUBLISHER,
    DDS_XML_QOS_NESTED_READER_LIMITS,
    DDS_XML_QOS_NESTED_RELIABLE_READER,
    DDS_XML_QOS_NESTED_RELIABLE_WRITER,
    DDS_XML_QOS_NESTED_WRITER_LIFECYCLE
};

struct DDS_XMLQosNestedRow {
    int32_t code;
    int32_t kind; /* DDS_XMLQosNestedKind */
    size_t offset;
    const char *elementName;
};

#define DDS_XML_QOS_NESTED(CODE, KIND, MEMBER) \
    {(CODE), (KIND), offsetof(DDS_XMLQosDiscoveryConfig, MEMBER), #MEMBER}

static const DDS_XMLQosNestedRow DDS_XML_QOS_DISCOVERY_NESTED[] = {
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SUBSCRIPTION_WRITER_PUBLISH_MODE, DDS_XML_QOS_NESTED_PUBLISH_MODE,
                       subscription_writer_publish_mode),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PUBLICATION_WRITER_PUBLISH_MODE, DDS_XML_QOS_NESTED_PUBLISH_MODE,
                       publication_writer_publish_mode),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SERVICE_REQUEST_WRITER_PUBLISH_MODE, DDS_XML_QOS_NESTED_PUBLISH_MODE,
                       service_request_writer_publish_mode),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SECURE_VOLATILE_WRITER_PUBLISH_MODE, DDS_XML_QOS_NESTED_PUBLISH_MODE,
                       secure_volatile_writer_publish_mode),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_ASYNCHRONOUS_PUBLISHER, DDS_XML_QOS_NESTED_ASYNCHRONOUS_PUBLISHER,
                       asynchronous_publisher),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PARTICIPANT_READER_RESOURCE_LIMITS, DDS_XML_QOS_NESTED_READER_LIMITS,
                       participant_reader_resource_limits),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PUBLICATION_READER_RESOURCE_LIMITS, DDS_XML_QOS_NESTED_READER_LIMITS,
                       publication_reader_resource_limits),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SUBSCRIPTION_READER_RESOURCE_LIMITS, DDS_XML_QOS_NESTED_READER_LIMITS,
                       subscription_reader_resource_limits),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PUBLICATION_READER, DDS_XML_QOS_NESTED_RELIABLE_READER, publication_reader),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SUBSCRIPTION_READER, DDS_XML_QOS_NESTED_RELIABLE_READER, subscription_reader),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PARTICIPANT_MESSAGE_READER, DDS_XML_QOS_NESTED_RELIABLE_READER,
                       participant_message_reader),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PARTICIPANT_PROXY_READER, DDS_XML_QOS_NESTED_RELIABLE_READER,
                       participant_proxy_reader),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SERVICE_REQUEST_READER, DDS_XML_QOS_NESTED_RELIABLE_READER,
                       service_request_reader),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PUBLICATION_WRITER, DDS_XML_QOS_NESTED_RELIABLE_WRITER, publication_writer),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SUBSCRIPTION_WRITER, DDS_XML_QOS_NESTED_RELIABLE_WRITER, subscription_writer),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PARTICIPANT_MESSAGE_WRITER, DDS_XML_QOS_NESTED_RELIABLE_WRITER,
                       participant_message_writer),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PARTICIPANT_STATE_WRITER, DDS_XML_QOS_NESTED_RELIABLE_WRITER,
                       participant_state_writer),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SERVICE_REQUEST_WRITER, DDS_XML_QOS_NESTED_RELIABLE_WRITER,
                       service_request_writer),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_PUBLICATION_WRITER_DATA_LIFECYCLE, DDS_XML_QOS_NESTED_WRITER_LIFECYCLE,
                       publication_writer_data_lifecycle),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SUBSCRIPTION_WRITER_DATA_LIFECYCLE, DDS_XML_QOS_NESTED_WRITER_LIFECYCLE,
                       subscription_writer_data_lifecycle),
    DDS_XML_QOS_NESTED(DDS_XML_QOS_CODE_SERVICE_REQUEST_WRITER_DATA_LIFECYCLE, DDS_XML_QOS_NESTED_WRITER_LIFECYCLE,
                       service_request_writer_data_lifecycle),
};

/* The policy's own durations, by the field code of the element holding sec and nanosec. */
struct DDS_XMLQosDurationRow {
    int32_t code;
    DDS_Boolean own; /* false: a writer lifecycle's duration, which its own handler stored */
    size_t offset;
};

#define DDS_XML_QOS_OWN_DURATION(CODE, MEMBER) {(CODE), DDS_BOOLEAN_TRUE, offsetof(DDS_XMLQosDiscoveryConfig, MEMBER)}

static const DDS_XMLQosDurationRow DDS_XML_QOS_DISCOVERY_DURATIONS[] = {
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_PARTICIPANT_LIVELINESS_LEASE_DURATION,
                             participant_liveliness_lease_duration),
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_PARTICIPANT_LIVELINESS_ASSERT_PERIOD,
                             participant_liveliness_assert_period),
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_MAX_LIVELINESS_LOSS_DETECTION_PERIOD,
                             max_liveliness_loss_detection_period),
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_MIN_INITIAL_PARTICIPANT_ANNOUNCEMENT_PERIOD,
                             min_initial_participant_announcement_period),
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_MAX_INITIAL_PARTICIPANT_ANNOUNCEMENT_PERIOD,
                             max_initial_participant_announcement_period),
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_DEFAULT_DOMAIN_ANNOUNCEMENT_PERIOD, default_domain_announcement_period),
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_LOCATOR_REACHABILITY_ASSERT_PERIOD, locator_reachability_assert_period),
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_LOCATOR_REACHABILITY_LEASE_DURATION, locator_reachability_lease_duration),
    DDS_XML_QOS_OWN_DURATION(DDS_XML_QOS_CODE_LOCATOR_REACHABILITY_CHANGE_DETECTION_PERIOD,
                             locator_reachability_change_detection_period),
    {DDS_XML_QOS_CODE_AUTOPURGE_DISPOSED_SAMPLES_DELAY, DDS_BOOLEAN_FALSE, 0},
    {DDS_XML_QOS_CODE_AUTOPURGE_DISPOSED_INSTANCES_DELAY, DDS_BOOLEAN_FALSE, 0},
    {DDS_XML_QOS_CODE_AUTOPURGE_UNREGISTERED_INSTANCES_DELAY, DDS_BOOLEAN_FALSE, 0},
};

/* Hands the tag to the handler of the structure; true when that handler took it. */
static DDS_Boolean DDS_XMLQos_forwardToNested(DDS_XMLQos *self, DDS_XMLQosDiscoveryConfig *policy,
                                              const DDS_XMLQosNestedRow *row, const char *tag, const char *text,
                                              QELXMLContext *context)
{
    unsigned char *member = (unsigned char *)policy + row->offset;
    uint32_t saved = self->policyOffset;
    self->policyOffset = (uint32_t)(member - DDS_XMLQos_qosBytes(self));
    DDS_Boolean taken = DDS_BOOLEAN_TRUE;
    switch (row->kind) {
    case DDS_XML_QOS_NESTED_PUBLISH_MODE:
        DDS_XMLQos_onEndPublishModeSettings(self, (DDS_PublishModeQosPolicy *)member, tag, text, context);
        break;
    case DDS_XML_QOS_NESTED_ASYNCHRONOUS_PUBLISHER:
        DDS_XMLQos_onEndAsynchronousPublisherElement(self, tag, text, context);
        break;
    case DDS_XML_QOS_NESTED_READER_LIMITS:
        taken = DDS_XMLQos_onEndBuildinTopicReaderResourceLimitsElement(
            self, (DDS_BuiltinTopicReaderResourceLimits_t *)member, tag, text, row->elementName, context);
        break;
    case DDS_XML_QOS_NESTED_RELIABLE_READER:
        taken = DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(self, (DDS_RtpsReliableReaderProtocol_t *)member,
                                                                  tag, text, row->elementName, context) != 0;
        break;
    case DDS_XML_QOS_NESTED_RELIABLE_WRITER:
        taken = DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(self, (DDS_RtpsReliableWriterProtocol_t *)member,
                                                                  tag, text, row->elementName, context) != 0;
        break;
    default:
        DDS_XMLQos_onEndWriterDataLifecycleElement(self, (DDS_WriterDataLifecycleQosPolicy *)member, tag, text,
                                                   context);
        break;
    }
    self->policyOffset = saved;
    return taken;
}

/* Each name alone, behind its long prefix, and behind "DDS_" and the long prefix. */
#define DDS_XML_QOS_PLUGIN_SPELLINGS(NAME, LONG_PREFIX, BITS)                                                    \
    {NAME, (BITS), DDS_BOOLEAN_FALSE}, {LONG_PREFIX NAME, (BITS), DDS_BOOLEAN_FALSE},                          \
        {"DDS_" LONG_PREFIX NAME, (BITS), DDS_BOOLEAN_FALSE}
#define DDS_XML_QOS_PROTOCOL_PREFIX "DISCOVERYCONFIG_BUILTIN_"
#define DDS_XML_QOS_PLUGIN_MASK_PREFIX "DISCOVERYCONFIG_BUILTIN_PLUGIN_"

static const DDS_XMLMaskName DDS_XML_QOS_PLUGIN_NAMES[] = {
    DDS_XML_QOS_PLUGIN_SPELLINGS("SDP", DDS_XML_QOS_PROTOCOL_PREFIX, DDS_DISCOVERYCONFIG_BUILTIN_SDP),
    DDS_XML_QOS_PLUGIN_SPELLINGS("KVD", DDS_XML_QOS_PROTOCOL_PREFIX, DDS_DISCOVERYCONFIG_BUILTIN_KVD),
    DDS_XML_QOS_PLUGIN_SPELLINGS("SPDP", DDS_XML_QOS_PROTOCOL_PREFIX, DDS_DISCOVERYCONFIG_BUILTIN_SPDP),
    DDS_XML_QOS_PLUGIN_SPELLINGS("SEDP", DDS_XML_QOS_PROTOCOL_PREFIX, DDS_DISCOVERYCONFIG_BUILTIN_SEDP),
    DDS_XML_QOS_PLUGIN_SPELLINGS("MASK_ALL", DDS_XML_QOS_PLUGIN_MASK_PREFIX,
                                 DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_ALL),
    DDS_XML_QOS_PLUGIN_SPELLINGS("MASK_NONE", DDS_XML_QOS_PLUGIN_MASK_PREFIX,
                                 DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE),
    DDS_XML_QOS_PLUGIN_SPELLINGS("MASK_DEFAULT", DDS_XML_QOS_PLUGIN_MASK_PREFIX,
                                 DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT),
};

static const char *const DDS_XML_QOS_PLUGIN_PREFIXES[] = {""};

static void DDS_XMLQos_enableTzop(DDS_XMLQos *self)
{
    DDS_PropertyQosPolicy *properties = (DDS_PropertyQosPolicy *)DDS_XMLQos_policyOf(self, DDS_PROPERTY_QOS_POLICY_ID);
    if (properties == nullptr || !DDS_XMLQos_ownProperties(self) ||
        DDS_PropertyQosPolicyHelper_assert_property(properties, DDS_XML_QOS_TZOP_ENABLED_PROPERTY, "1",
                                                    DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_onEndDiscoveryConfigElement",
                      DDS_XMLQOS_LOG_TZOP_PROPERTY_FAILURE);
    }
}

/* TZOP adds a property instead of a bit; VRUX is known but unsupported, and ends the text unstored. */
static DDS_XMLMaskTokenOutcome DDS_XMLQos_onOtherPluginToken(DDS_XMLQos *self, const char *token,
                                                             QELXMLContext *context, const char *method)
{
    if (DDS_XMLQos_tagIs(token, "TZOP")) {
        DDS_XMLQos_enableTzop(self);
        return DDS_XML_MASK_TOKEN_TAKEN;
    }
    if (DDS_XMLQos_tagIs(token, "VRUX")) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, DDS_XMLQOS_LOG_UNSUPPORTED_VALUE_ds,
                      DDS_XMLQos_currentLine(context), token);
        return DDS_XML_MASK_TOKEN_STOP;
    }
    return DDS_XML_MASK_TOKEN_INVALID;
}

static const DDS_XMLQosMaskGrammar DDS_XML_QOS_PLUGIN_GRAMMAR = {
    {DDS_XML_MASK_COUNTED(DDS_XML_QOS_PLUGIN_NAMES), DDS_XML_MASK_COUNTED(DDS_XML_QOS_PLUGIN_PREFIXES),
     DDS_BOOLEAN_FALSE /* emptyTextIsZero */, DDS_BOOLEAN_FALSE /* goOnAfterInvalid */, nullptr},
    "builtin_discovery_plugins too long",
    DDS_BOOLEAN_TRUE, /* tooLongLineForm */
    "builtin_discovery_plugins",
    DDS_XMLQos_onOtherPluginToken,
};

static void DDS_XMLQos_setDiscoveryPlugins(DDS_XMLQos *self, DDS_XMLQosDiscoveryConfig *policy, const char *tag,
                                           const char *text, QELXMLContext *context)
{
    if (DDS_XMLQos_parseMaskText(self, &DDS_XML_QOS_PLUGIN_GRAMMAR, &policy->builtin_discovery_plugins, tag, text,
                                 context, "DDS_XMLQos_onEndDiscoveryConfigElement")) {
        DDS_XMLQos_recordField(self, &policy->builtin_discovery_plugins, sizeof(policy->builtin_discovery_plugins),
                               DDS_XML_QOS_COPY_FIELD);
    }
}

static void DDS_XMLQos_setDiscoveryDuration(DDS_XMLQos *self, DDS_XMLQosDiscoveryConfig *policy, const char *tag,
                                            const char *text, QELXMLContext *context)
{
    int32_t code = DDS_XMLQos_parentCode(self);
    for (const DDS_XMLQosDurationRow &row : DDS_XML_QOS_DISCOVERY_DURATIONS) {
        if (row.code != code) {
            continue;
        }
        if (row.own) {
            DDS_Duration_t *duration = (DDS_Duration_t *)((unsigned char *)policy + row.offset);
            DDS_XMLQos_setPickedDurationHalf(self, duration, tag, text, context,
                                             "DDS_XMLQos_onEndDiscoveryConfigElement");
        }
        return;
    }
    DDS_XMLQos_setPickedDurationHalf(self, nullptr, tag, text, context, "DDS_XMLQos_onEndDiscoveryConfigElement");
}

void DDS_XMLQos_onEndDiscoveryConfigElement(DDS_XMLQos *self, const char *tag, const char *text,
                                            QELXMLContext *context)
{
    DDS_XMLQosDiscoveryConfig *policy =
        (DDS_XMLQosDiscoveryConfig *)DDS_XMLQos_policyOf(self, DDS_DISCOVERYCONFIG_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "remote_participant_purge_kind")) {
        DDS_XMLQos_setNamedEnum(self, &policy->remote_participant_purge_kind,
                                DDS_QOS_ENUM_NAMES(DDS_REMOTE_PARTICIPANT_PURGE_KIND_NAMES), tag, text, context,
                                __func__);
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "initial_participant_announcements")) {
        DDS_XMLQos_setLong(self, &policy->initial_participant_announcements, text, DDS_BOOLEAN_TRUE, context,
                           __func__);
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "endpoint_type_object_lb_serialization_threshold")) {
        DDS_XMLQos_setLong(self, &policy->endpoint_type_object_lb_serialization_threshold, text, DDS_BOOLEAN_TRUE,
                           context, __func__);
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "ignore_default_domain_announcements")) {
        DDS_XMLQos_setBoolean(self, &policy->ignore_default_domain_announcements, text, context, __func__);
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "participant_message_reader_reliability_kind")) {
        DDS_XMLQos_setNamedEnum(self, &policy->participant_message_reader_reliability_kind,
                                DDS_QOS_ENUM_NAMES(DDS_RELIABILITY_KIND_NAMES), tag, text, context, __func__);
        return;
    }
    for (const char *name : DDS_XML_QOS_UNSUPPORTED_DISCOVERY_TAGS) {
        if (strcmp(tag, name) == 0) {
            DDS_XMLQos_reportUnsupportedTag(__func__, context, tag);
            return;
        }
    }
    /* Inside one of the builtin endpoints' structures: the element at depth 2 names it. */
    int32_t structureCode = DDS_XMLQos_codeAt(self, 2);
    for (const DDS_XMLQosNestedRow &row : DDS_XML_QOS_DISCOVERY_NESTED) {
        if (row.code == structureCode) {
            if (DDS_XMLQos_forwardToNested(self, policy, &row, tag, text, context) || context->error) {
                return;
            }
            break;
        }
    }
    if (DDS_XMLQos_tagIs(tag, "builtin_discovery_plugins")) {
        DDS_XMLQos_setDiscoveryPlugins(self, policy, tag, text, context);
    } else if (DDS_XMLQos_isDurationTag(tag)) {
        DDS_XMLQos_setDiscoveryDuration(self, policy, tag, text, context);
    }
}
