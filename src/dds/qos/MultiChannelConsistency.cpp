#include <string.h>

#include "dds/qos/MultiChannel.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

#define DDS_MULTI_CHANNEL_FILTER_NAME_MAX_LENGTH 255

/* Participant limits; a participant layer that is not linked in sets none. */
struct DDS_MultiChannelLimits {
    DDS_Long channels;
    DDS_Long filterExpressionLength;
    DDS_Long announcedLocators;
};

static QELBool DDS_MultiChannelLimits_getI(DDS_MultiChannelLimits *limits, DDS_DomainParticipant *participant)
{
    const DDS_ParticipantServices *services = DDS_ParticipantServices_get();
    if (services->DDS_DomainParticipant_get_channel_seq_max_lengthI == nullptr ||
        services->DDS_DomainParticipant_get_channel_filter_expression_max_lengthI == nullptr ||
        services->DDS_DomainParticipant_get_max_announced_locator_list_sizeI == nullptr) {
        return QEL_FALSE;
    }
    limits->channels = services->DDS_DomainParticipant_get_channel_seq_max_lengthI(participant);
    limits->filterExpressionLength =
        services->DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(participant);
    limits->announcedLocators = services->DDS_DomainParticipant_get_max_announced_locator_list_sizeI(participant);
    return QEL_TRUE;
}

static DDS_Boolean DDS_MultiChannelQosPolicy_failI(const char *reason)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, reason);
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_MultiChannelQosPolicy_is_consistentI(const DDS_MultiChannelQosPolicy *self,
                                                     DDS_DomainParticipant *participant)
{
    DDS_MultiChannelLimits limits;
    if (self == nullptr || participant == nullptr || !DDS_MultiChannelLimits_getI(&limits, participant)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_ChannelSettingsSeq *channels = (DDS_ChannelSettingsSeq *)&self->channels;
    DDS_Long length = DDS_ChannelSettingsSeq_get_length(channels);
    if (length == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if (length > limits.channels) {
        return DDS_MultiChannelQosPolicy_failI("too many locators");
    }
    if (self->filter_name == nullptr) {
        return DDS_MultiChannelQosPolicy_failI("filter name NULL");
    }
    if (strlen(self->filter_name) > DDS_MULTI_CHANNEL_FILTER_NAME_MAX_LENGTH) {
        return DDS_MultiChannelQosPolicy_failI("filter name too long");
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(channels, i);
        if (channel == nullptr || channel->filter_expression == nullptr) {
            return DDS_MultiChannelQosPolicy_failI("bad structure");
        }
        if (DDS_TransportMulticastSettingsSeq_get_length(
                (DDS_TransportMulticastSettingsSeq *)&channel->multicast_settings) > limits.announcedLocators) {
            return DDS_MultiChannelQosPolicy_failI("too many locators");
        }
        if ((int64_t)strlen(channel->filter_expression) > limits.filterExpressionLength) {
            return DDS_MultiChannelQosPolicy_failI("filter expression too long");
        }
    }
    return DDS_BOOLEAN_TRUE;
}
