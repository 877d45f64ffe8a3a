#include "dds/domain/TopicDescription.h"
#include "advlog/AdvLogger.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TOPIC);

namespace {

REDAWorker *topicDescriptionWorker(const DDS_TopicDescription *self)
{
    return self->participant != nullptr ? DDS_DomainParticipant_get_worker_per_threadI(self->participant) : nullptr;
}

/* The policy checks ask through these; the description's kind was checked there. */
const char *topicDescriptionPresentationName(const DDS_TopicDescription *self)
{
    REDAWorker *worker = topicDescriptionWorker(self);
    return self->kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC
               ? PRESTopic_getTopicName(static_cast<PRESTopic *>(self->presentation_topic), worker)
               : PRESContentFilteredTopic_getTopicName(
                     static_cast<PRESContentFilteredTopic *>(self->presentation_topic), worker);
}

const char *topicDescriptionPresentationTypeName(const DDS_TopicDescription *self)
{
    REDAWorker *worker = topicDescriptionWorker(self);
    return self->kind == DDS_TOPIC_DESCRIPTION_KIND_TOPIC
               ? PRESTopic_getTypeName(static_cast<PRESTopic *>(self->presentation_topic), worker)
               : PRESContentFilteredTopic_getTypeName(static_cast<PRESContentFilteredTopic *>(self->presentation_topic),
                                                      worker);
}

const DDS_TopicDescriptionServices kTopicDescriptionServices = {topicDescriptionPresentationName,
                                                                topicDescriptionPresentationTypeName};
/* Installed before main, as the other layers of this module install theirs. */
const bool kTopicDescriptionServicesRegistered =
    (DDS_TopicDescriptionServices_register(&kTopicDescriptionServices), true);

} // namespace

void DDS_TopicDescription_initializeI(DDS_TopicDescription *self, DDS_DomainParticipant *participant, DDS_Long kind,
                                      const char *, const char *typeName, void *presentationTopic, void *userObject)
{
    (void)kTopicDescriptionServicesRegistered;
    self->presentation_topic = presentationTopic;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "worker");
        return;
    }
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    PRESTypePlugin *plugin =
        presentation != nullptr ? PRESParticipant_lookupTypePlugin(presentation, typeName, worker) : nullptr;
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "type plug-in");
        return;
    }
    self->key_kind = plugin->get_key_kind != nullptr ? plugin->get_key_kind() : 0;
    self->endpoint_type_name = PRESTypePlugin_getEndpointTypeName(plugin);
    if (self->endpoint_type_name == nullptr) {
        QELLog_debugPrint(DDS_TOPIC_LOG_NO_ENDPOINT_NAME_ss.format, __func__, typeName);
    }
    self->kind = kind;
    self->participant = participant;
    self->user_object = userObject;
}

DDS_DomainParticipant *DDS_TopicDescription_get_participant(const DDS_TopicDescription *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->participant;
}

DDS_ReturnCode_t DDS_TopicDescription_get_key_kind(const DDS_TopicDescription *self, DDS_Long *keyKind)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_ERROR;
    }
    if (keyKind == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "key_kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *keyKind = self->key_kind;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_TopicDescription_is_content_filteredI(const DDS_TopicDescription *self)
{
    return self != nullptr && self->kind == DDS_TOPIC_DESCRIPTION_KIND_CONTENT_FILTERED_TOPIC ? DDS_BOOLEAN_TRUE
                                                                                              : DDS_BOOLEAN_FALSE;
}

void DDS_TopicDescription_enter_contextI(const DDS_TopicDescription *self, REDAWorker *worker)
{
    ADVLOGContext_enter(worker, &DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s, 0, DDS_TopicDescription_get_name(self));
}

void DDS_TopicDescription_leave_contextI(REDAWorker *worker)
{
    ADVLOGContext_leave(worker, &DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s);
}
