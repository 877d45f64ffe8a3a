#include <string.h>

#include "dds/qos/MultiChannel.h"
#include "dds/qos/PolicyLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_ReturnCode_t DDS_ChannelSettingsSeq_to_presentation_sequence(const DDS_MultiChannelQosPolicy *self,
                                                                 PRESChannelQosPolicy *dst,
                                                                 const DDS_ChannelLocatorArguments *arguments)
{
    DDS_ChannelSettingsSeq *channels = (DDS_ChannelSettingsSeq *)&self->channels;
    DDS_Long length = DDS_ChannelSettingsSeq_get_length(channels);
    if (length == 0) {
        memset(dst, 0, sizeof(*dst));
        return DDS_RETCODE_OK;
    }
    DDS_Long maximum = DDS_ChannelSettingsSeq_get_maximum(channels);
    PRESChannel *elements = nullptr;
    uint64_t byteSize = (uint64_t)maximum * sizeof(PRESChannel);
    if (byteSize > INT32_MAX || QELOsapiHeap_allocateArray(&elements, maximum, PRESChannel) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    dst->maximum = maximum;
    dst->length = length;
    dst->elements = elements;
    dst->filterName = self->filter_name;
    dst->byteSize = (DDS_Long)byteSize;
    dst->bufferByteSize = (DDS_Long)byteSize;
    dst->buffer = elements;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(channels, i);
        PRESChannel *core = &elements[i];
        if (DDS_TransportMulticastSettingsSeq_to_locatorsI(
                &channel->multicast_settings, &core->locators, arguments->capacity, arguments->domainId,
                arguments->ports, arguments->enabledTransports, arguments->configurator, arguments->multicastOnly,
                arguments->worker, "DDS_ChannelSettingsSeq_to_presentation_sequence") != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                    "DDS_TransportMulticastSettingsSeq_to_locators failure");
            return DDS_RETCODE_ERROR;
        }
        DDS_Long expressionLength =
            channel->filter_expression != nullptr ? (DDS_Long)strlen(channel->filter_expression) + 1 : 0;
        core->filterExpression.maximum = expressionLength;
        core->filterExpression.length = expressionLength;
        core->filterExpression.value = channel->filter_expression;
        core->priority = channel->priority;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_MultiChannelQosPolicy_to_presentation_qos_property(const DDS_MultiChannelQosPolicy *self,
                                                                        PRESChannelQosPolicy *dst,
                                                                        const DDS_ChannelLocatorArguments *arguments)
{
    if (self == nullptr || dst == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "dst");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_ChannelSettingsSeq_to_presentation_sequence(self, dst, arguments);
}

void DDS_ChannelSettingsSeq_finalize_presentation_sequenceI(PRESChannelQosPolicy *dst)
{
    if (dst->elements != nullptr) {
        QELOsapiHeap_freeArray(dst->elements);
    }
    memset(dst, 0, sizeof(*dst));
}
