#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Publishing.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

char DDS_SQLFILTER_NAME[] = "DDSSQL";
char DDS_STRINGMATCHFILTER_NAME[] = "DDSSTRINGMATCH";
char DDS_PRIFILTER_NAME[] = "DDSPRIFLTR";

void DDS_MultiChannelQosPolicy_free_filter_nameI(char **filterName)
{
    char *name = *filterName;
    if (name == nullptr || name == DDS_SQLFILTER_NAME || name == DDS_STRINGMATCHFILTER_NAME ||
        name == DDS_PRIFILTER_NAME) {
        return;
    }
    DDS_String_free(name);
    *filterName = nullptr;
}

DDS_Boolean DDS_ChannelSettings_t_initialize(DDS_ChannelSettings_t *self)
{
    DDS_TransportMulticastSettingsSeq_initialize(&self->multicast_settings);
    self->filter_expression = nullptr;
    self->priority = DDS_PUBLICATION_PRIORITY_UNDEFINED;
    return DDS_BOOLEAN_TRUE;
}

void DDS_ChannelSettings_t_finalize(DDS_ChannelSettings_t *self)
{
    DDS_TransportMulticastSettingsSeq_finalize(&self->multicast_settings);
    DDS_String_free(self->filter_expression);
    self->filter_expression = nullptr;
}

DDS_Boolean DDS_ChannelSettings_t_copy(DDS_ChannelSettings_t *self, const DDS_ChannelSettings_t *src)
{
    if (src->filter_expression == nullptr) {
        DDS_String_free(self->filter_expression);
        self->filter_expression = nullptr;
    } else if (self->filter_expression != nullptr && strlen(self->filter_expression) >= strlen(src->filter_expression)) {
        strcpy(self->filter_expression, src->filter_expression);
    } else {
        char *copy = DDS_String_dup(src->filter_expression);
        if (copy == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_String_free(self->filter_expression);
        self->filter_expression = copy;
    }
    if (DDS_TransportMulticastSettingsSeq_copy(&self->multicast_settings, &src->multicast_settings) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->priority = src->priority;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_ChannelSettings_prepareStep(DDS_ChannelSettings_t *slot, const DDS_ElementAllocationParams_t *)
{
    return DDS_ChannelSettings_t_initialize(slot);
}

static void DDS_ChannelSettings_releaseStep(DDS_ChannelSettings_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_ChannelSettings_t_finalize(slot);
}

DDS_SEQUENCE_DEFINE(DDS_ChannelSettingsSeq, DDS_ChannelSettings_t, DDS_ChannelSettings_prepareStep,
                    DDS_ChannelSettings_t_copy, DDS_ChannelSettings_releaseStep)

DDS_Boolean DDS_ChannelSettings_t_equals(const DDS_ChannelSettings_t *left, const DDS_ChannelSettings_t *right)
{
    if (!DDS_TransportMulticastSettingsSeq_is_equalI(&left->multicast_settings, &right->multicast_settings,
                                                     "DDS_ChannelSettings_t_equals", DDS_BOOLEAN_FALSE)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (left->priority != right->priority) {
        return DDS_BOOLEAN_FALSE;
    }
    if (left->filter_expression == nullptr || right->filter_expression == nullptr) {
        return left->filter_expression == right->filter_expression;
    }
    return strcmp(left->filter_expression, right->filter_expression) == 0;
}

DDS_Boolean DDS_ChannelSettingsSeq_equals(const DDS_ChannelSettingsSeq *left, const DDS_ChannelSettingsSeq *right)
{
    DDS_ChannelSettingsSeq *l = (DDS_ChannelSettingsSeq *)left;
    DDS_ChannelSettingsSeq *r = (DDS_ChannelSettingsSeq *)right;
    DDS_Long length = DDS_ChannelSettingsSeq_get_length(l);
    if (length != DDS_ChannelSettingsSeq_get_length(r)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!DDS_ChannelSettings_t_equals(DDS_ChannelSettingsSeq_get_reference(l, i),
                                          DDS_ChannelSettingsSeq_get_reference(r, i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* Channels held are released, not dropped; a loaned list is only let go. */
static void DDS_MultiChannelQosPolicy_releaseChannels(DDS_MultiChannelQosPolicy *self)
{
    if (DDS_ChannelSettingsSeq_has_ownership(&self->channels)) {
        DDS_ChannelSettingsSeq_finalize(&self->channels);
    } else {
        DDS_ChannelSettingsSeq_initialize(&self->channels);
    }
}

void DDS_MultiChannelQosPolicy_det_default(DDS_MultiChannelQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_MultiChannelQosPolicy_free_filter_nameI(&self->filter_name);
    DDS_MultiChannelQosPolicy_releaseChannels(self);
    self->filter_name = DDS_STRINGMATCHFILTER_NAME;
}

void DDS_MultiChannelQosPolicy_initialize(DDS_MultiChannelQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    self->filter_name = DDS_STRINGMATCHFILTER_NAME;
    DDS_ChannelSettingsSeq_initialize(&self->channels);
}

void DDS_MultiChannelQosPolicy_finalize(DDS_MultiChannelQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    DDS_MultiChannelQosPolicy_free_filter_nameI(&self->filter_name);
    DDS_MultiChannelQosPolicy_releaseChannels(self);
}

DDS_MultiChannelQosPolicy *DDS_MultiChannelQosPolicy_copy(DDS_MultiChannelQosPolicy *self,
                                                          const DDS_MultiChannelQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    if (self == src) {
        return self;
    }
    if (!(self->filter_name != nullptr && src->filter_name != nullptr &&
          strcmp(self->filter_name, src->filter_name) == 0)) {
        DDS_MultiChannelQosPolicy_free_filter_nameI(&self->filter_name);
        if (src->filter_name != nullptr) {
            self->filter_name = DDS_String_dup(src->filter_name);
            if (self->filter_name == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "copy policy");
                return nullptr;
            }
        }
    }
    if (DDS_ChannelSettingsSeq_copy(&self->channels, &src->channels) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_MultiChannelQosPolicy_equals(const DDS_MultiChannelQosPolicy *left,
                                             const DDS_MultiChannelQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    if (left->filter_name != nullptr && right->filter_name != nullptr && left->filter_name != right->filter_name &&
        strcmp(left->filter_name, right->filter_name) != 0) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_ChannelSettingsSeq_equals(&left->channels, &right->channels);
}

void DDS_ChannelSettings_t_save(const char *name, const DDS_MultiChannelQosPolicy *self, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    DDS_ChannelSettingsSeq *channels = (DDS_ChannelSettingsSeq *)&self->channels;
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_Long length = DDS_ChannelSettingsSeq_get_length(channels);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(channels, i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_ELEMENT, context);
        DDS_TransportMulticastSettings_t_save("multicast_settings", &channel->multicast_settings, context);
        DDS_XMLHelper_save_string("filter_expression", channel->filter_expression, context);
        DDS_PublicationPriority_saveI("priority", channel->priority, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_ELEMENT, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

void DDS_MultiChannelQosPolicy_save(const DDS_MultiChannelQosPolicy *self, const DDS_MultiChannelQosPolicy *base,
                                    QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_MultiChannelQosPolicy_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag("multi_channel", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_ChannelSettings_t_save("channels", self, context);
    DDS_XMLHelper_save_string("filter_name", self->filter_name, context);
    DDS_XMLHelper_save_tag("multi_channel", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
