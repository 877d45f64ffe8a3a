/* The multi_channel element of a writer: channels with their multicast settings, and the filter's name. */

#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/MultiChannel.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"

/* Depths (after the end tag) at which channels/element and multicast_settings/element end. */
#define DDS_XML_QOS_CHANNEL_DEPTH 2
#define DDS_XML_QOS_MULTICAST_SETTING_DEPTH 4

struct DDS_XMLQosFilterAlias {
    const char *alias;
    const char *name;
};

/* What a filter_name may call the builtin filters; anything else names a user filter. */
static const DDS_XMLQosFilterAlias DDS_XML_QOS_FILTER_ALIASES[] = {
    {"DDS_SQLFILTER_NAME", "DDSSQL"},
    {"SQLFILTER_NAME", "DDSSQL"},
    {"DDS_SQL_FILTER_NAME", "DDSSQL"},
    {"SQL_FILTER_NAME", "DDSSQL"},
    {"DDS_STRINGMATCHFILTER_NAME", "DDSSTRINGMATCH"},
    {"STRINGMATCHFILTER_NAME", "DDSSTRINGMATCH"},
    {"DDS_STRINGMATCH_FILTER_NAME", "DDSSTRINGMATCH"},
    {"STRINGMATCH_FILTER_NAME", "DDSSTRINGMATCH"},
    {"DDS_PRIFILTER_NAME", "DDSPRIFLTR"},
    {"PRIFILTER_NAME", "DDSPRIFLTR"},
    {"DDS_PRI_FILTER_NAME", "DDSPRIFLTR"},
    {"PRI_FILTER_NAME", "DDSPRIFLTR"},
    {"DDS_PRIORITYFILTER_NAME", "DDSPRIFLTR"},
    {"PRIORITYFILTER_NAME", "DDSPRIFLTR"},
    {"DDS_PRIORITY_FILTER_NAME", "DDSPRIFLTR"},
    {"PRIORITY_FILTER_NAME", "DDSPRIFLTR"},
};

static const DDS_XMLQosListOps<DDS_ChannelSettingsSeq> DDS_XML_QOS_CHANNEL_LIST =
    DDS_XML_QOS_LIST_OPS(DDS_ChannelSettingsSeq);
static const DDS_XMLQosListOps<DDS_TransportMulticastSettingsSeq> DDS_XML_QOS_MULTICAST_LIST =
    DDS_XML_QOS_LIST_OPS(DDS_TransportMulticastSettingsSeq);

static void DDS_XMLQos_setFilterName(DDS_XMLQos *self, DDS_MultiChannelQosPolicy *policy, const char *text,
                                     QELXMLContext *context)
{
    const char *name = text;
    for (const DDS_XMLQosFilterAlias &row : DDS_XML_QOS_FILTER_ALIASES) {
        if (DDS_XMLQos_tagIs(text, row.alias)) {
            name = row.name;
            break;
        }
    }
    DDS_MultiChannelQosPolicy_free_filter_nameI(&policy->filter_name);
    policy->filter_name = DDS_String_dup(name);
    if (policy->filter_name == nullptr) {
        DDS_XMLQos_reportInternalError("DDS_XMLQos_onEndLocatorFilterElement", context, "duplicate string");
        return;
    }
    DDS_XMLQos_recordField(self, &policy->filter_name, sizeof(policy->filter_name), DDS_XML_QOS_COPY_STRING);
}

/* The channel being read: the last one, appended by the first end tag inside its element. */
static DDS_ChannelSettings_t *DDS_XMLQos_openChannel(DDS_XMLQos *self, DDS_MultiChannelQosPolicy *policy,
                                                     QELXMLContext *context)
{
    const char *method = "DDS_XMLQos_onEndLocatorFilterElement";
    if (!DDS_XMLQos_hasScratchFlag(self, DDS_XML_QOS_SETTING_OPEN)) {
        if (DDS_XMLQos_appendSlot(DDS_XML_QOS_CHANNEL_LIST, &policy->channels, context, method) < 0) {
            return nullptr;
        }
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_SETTING_OPEN, DDS_BOOLEAN_TRUE);
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_INNER_SETTING_OPEN, DDS_BOOLEAN_FALSE);
    }
    return DDS_ChannelSettingsSeq_get_reference(&policy->channels,
                                                DDS_ChannelSettingsSeq_get_length(&policy->channels) - 1);
}

static DDS_TransportMulticastSettings_t *DDS_XMLQos_openMulticastSetting(DDS_XMLQos *self,
                                                                        DDS_ChannelSettings_t *channel,
                                                                        QELXMLContext *context)
{
    DDS_TransportMulticastSettingsSeq *settings = &channel->multicast_settings;
    if (!DDS_XMLQos_hasScratchFlag(self, DDS_XML_QOS_INNER_SETTING_OPEN)) {
        if (DDS_XMLQos_appendSlot(DDS_XML_QOS_MULTICAST_LIST, settings, context,
                                  "DDS_XMLQos_onEndLocatorFilterElement") < 0) {
            return nullptr;
        }
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_INNER_SETTING_OPEN, DDS_BOOLEAN_TRUE);
    }
    return DDS_TransportMulticastSettingsSeq_get_reference(settings,
                                                           DDS_TransportMulticastSettingsSeq_get_length(settings) - 1);
}

static void DDS_XMLQos_setMulticastField(DDS_XMLQos *self, DDS_ChannelSettings_t *channel, const char *tag,
                                         const char *text, QELXMLContext *context)
{
    const char *method = "DDS_XMLQos_onEndLocatorFilterElement";
    DDS_TransportMulticastSettings_t *setting = DDS_XMLQos_openMulticastSetting(self, channel, context);
    if (setting == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "receive_address")) {
        (void)DDS_XMLQos_replaceString(&setting->receive_address, text, context, method);
    } else if (DDS_XMLQos_tagIs(tag, "receive_port")) {
        (void)DDS_XMLQos_parseLongInto(&setting->receive_port, text, context, method);
    } else if (DDS_XMLQos_tagIs(tag, "element")) {
        (void)DDS_XMLQos_appendString(&setting->transports, text, context, method);
    }
}

void DDS_XMLQos_onEndLocatorFilterElement(DDS_XMLQos *self, const char *tag, const char *text,
                                          QELXMLContext *context)
{
    DDS_MultiChannelQosPolicy *policy =
        (DDS_MultiChannelQosPolicy *)DDS_XMLQos_policyOf(self, DDS_MULTICHANNEL_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "filter_name")) {
        DDS_XMLQos_setFilterName(self, policy, text, context);
        return;
    }
    /* Only the channel list's own tags replace the inherited channels: a filter name alone keeps them. */
    if (DDS_XMLQos_tagIs(tag, "multi_channel")) {
        return;
    }
    if (!self->appendMode) {
        if (!DDS_XMLQos_emptyList(DDS_XML_QOS_CHANNEL_LIST, &policy->channels, context, __func__)) {
            return;
        }
        DDS_XMLQos_reading(self)->listIndex = 0;
        self->appendMode = DDS_BOOLEAN_TRUE;
    }
    if (DDS_XMLQos_tagIs(tag, "channels")) {
        DDS_XMLQos_recordField(self, &policy->channels, sizeof(policy->channels), DDS_XML_QOS_COPY_CHANNEL_SETTINGS_SEQ);
        return;
    }
    DDS_ChannelSettings_t *channel = DDS_XMLQos_openChannel(self, policy, context);
    if (channel == nullptr) {
        return;
    }
    DDS_Boolean isElement = DDS_XMLQos_tagIs(tag, "element");
    if (isElement && self->depth == DDS_XML_QOS_CHANNEL_DEPTH) {
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_SETTING_OPEN, DDS_BOOLEAN_FALSE);
    } else if (DDS_XMLQos_tagIs(tag, "multicast_settings") ||
               (isElement && self->depth == DDS_XML_QOS_MULTICAST_SETTING_DEPTH)) {
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_INNER_SETTING_OPEN, DDS_BOOLEAN_FALSE);
    } else if (DDS_XMLQos_tagIs(tag, "transports") || DDS_XMLQos_tagIs(tag, "receive_port") ||
               DDS_XMLQos_tagIs(tag, "receive_address") ||
               (isElement && DDS_XMLQos_parentCode(self) == DDS_XML_QOS_CODE_TRANSPORTS)) {
        DDS_XMLQos_setMulticastField(self, channel, tag, text, context);
    } else if (DDS_XMLQos_tagIs(tag, "filter_expression")) {
        (void)DDS_XMLQos_replaceString(&channel->filter_expression, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "priority")) {
        if (!DDS_XMLQos_parsePublicationPriority(text, &channel->priority)) {
            DDS_XMLQos_reportParseError(__func__, context, "integer expected");
        }
    }
}
