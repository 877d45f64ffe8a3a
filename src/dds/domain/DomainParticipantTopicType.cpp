#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/qos/TopicDescription.h"
#include "dds/typecode/TypeCode.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* The plug-in the participant registered for the topic's type, or null (logged). */
static PRESTypePlugin *DDS_DomainParticipant_lookupTopicTypePluginI(DDS_DomainParticipant *participant,
                                                                    const DDS_TopicDescription *topic)
{
    /* The application asks too: without a participant or a topic there is no plug-in to find. */
    PRESTypePlugin *plugin =
        participant != nullptr && topic != nullptr
            ? PRESParticipant_lookupTypePlugin(DDS_DomainParticipant_get_presentation_participantI(participant),
                                               DDS_TopicDescription_get_type_name(topic),
                                               DDS_DomainParticipant_get_worker_per_threadI(participant))
            : nullptr;
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "type plugin");
    }
    return plugin;
}

DDS_Boolean DDS_DomainParticipant_is_flat_data_topic(DDS_DomainParticipant *participant,
                                                     const DDS_TopicDescription *topic)
{
    PRESTypePlugin *plugin = DDS_DomainParticipant_lookupTopicTypePluginI(participant, topic);
    if (plugin == nullptr || plugin->typeCode == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    return DDS_TypeCode_is_flat_data_language_binding(plugin->typeCode, &error);
}

DDS_Boolean DDS_DomainParticipant_get_topic_allowed_data_representation(DDS_DomainParticipant *participant,
                                                                        const DDS_TopicDescription *topic,
                                                                        DDS_UnsignedLong *mask)
{
    if (mask == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "mask");
        return DDS_BOOLEAN_FALSE;
    }
    PRESTypePlugin *plugin = DDS_DomainParticipant_lookupTopicTypePluginI(participant, topic);
    if (plugin == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (plugin->typeCode == nullptr) {
        /* A type without a TypeCode is sent in either encoding. */
        *mask = 0x5u;
        return DDS_BOOLEAN_TRUE;
    }
    DDS_TCError error = DDS_TC_ERROR_NONE;
    *mask = DDS_TypeCode_get_allowed_data_representation(plugin->typeCode, &error);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "type's allowed_data_representation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
