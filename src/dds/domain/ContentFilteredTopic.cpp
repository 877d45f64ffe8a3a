#include "dds/domain/ContentFilteredTopic.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "dds/domain/ContentFilter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/infrastructure/String.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

PRESContentFilteredTopic *DDS_ContentFileteredTopic_create_presentation_topicI(
    DDS_Topic *relatedTopic, const char *expression, DDS_DomainParticipant *participant, const char *name,
    const DDS_StringSeq *parameters, const char *filterName, DDS_Boolean vendorSpecific)
{
    (void)vendorSpecific; /* the presentation layer's filter record has no place for it */
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (presentation == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "participant");
        return nullptr;
    }
    char **block = DDS_ContentFilteredTopic_pack_parametersI(parameters);
    if (block == nullptr) {
        return nullptr;
    }
    const DDS_Long count = DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(parameters));
    int32_t failureReason = 0;
    /* The presentation layer owns the block from here, kept or freed. */
    return PRESParticipant_createContentFilteredTopic(
        presentation, &failureReason, name, static_cast<PRESTopic *>(relatedTopic->description.presentation_topic),
        expression, block, count, filterName, nullptr, DDS_DomainParticipant_get_worker_per_threadI(participant));
}

DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_createI(DDS_DomainParticipant *participant, const char *name,
                                                           DDS_Topic *relatedTopic, const char *expression,
                                                           DDS_StringSeq *parameters, const char *filterName)
{
    const DDS_Boolean vendorSpecific = DDS_Entity_is_vendor_specific(relatedTopic->as_entity);
    PRESContentFilteredTopic *presentationTopic = nullptr;
    if (filterName == nullptr || strcmp(filterName, "DDSSTRINGMATCH") != 0) {
        presentationTopic = DDS_ContentFileteredTopic_create_presentation_topicI(
            relatedTopic, expression, participant, name, parameters, filterName, vendorSpecific);
    } else {
        char *rewritten = nullptr;
        if (DDS_StringMatchFilter_adjust_parametersI(expression, parameters, &rewritten) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_PRECONDITION_s, "bad parameters");
            return nullptr;
        }
        presentationTopic = DDS_ContentFileteredTopic_create_presentation_topicI(
            relatedTopic, rewritten, participant, name, parameters, filterName, vendorSpecific);
        DDS_String_free(rewritten);
    }
    if (presentationTopic == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "DDS_ContentFilteredTopic");
        return nullptr;
    }
    DDS_ContentFilteredTopic *self = static_cast<DDS_ContentFilteredTopic *>(presentationTopic->userObject);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "userdata");
        return nullptr;
    }
    DDS_UserObjectQosPolicy userObjects;
    memset(&userObjects, 0, sizeof(userObjects));
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
    void *userObject = DDS_Entity_user_object_afterI(self, sizeof(DDS_ContentFilteredTopic),
                                                     &userObjects.content_filtered_topic_user_object);
    self->as_topicdescription = &self->description;
    self->self = self;
    DDS_TopicDescription_initializeI(&self->description, participant, DDS_TOPIC_DESCRIPTION_KIND_CONTENT_FILTERED_TOPIC,
                                     name, DDS_TopicDescription_get_type_name(relatedTopic->as_topicdescription),
                                     presentationTopic, userObject);
    self->user_object = userObject;
    self->participant = participant;
    self->related_topic = relatedTopic;
    self->vendor_specific = vendorSpecific;
    return self;
}

DDS_ReturnCode_t DDS_ContentFilteredTopic_destroyI(DDS_ContentFilteredTopic *self)
{
    DDS_DomainParticipant *participant = self->participant;
    int32_t failureReason = 0;
    if (!PRESParticipant_destroyContentFilteredTopic(
            DDS_DomainParticipant_get_presentation_participantI(participant), &failureReason,
            static_cast<PRESContentFilteredTopic *>(self->description.presentation_topic),
            DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "PRESContentFilteredTopic");
        return DDS_ReturnCode_from_presentation_retcode(failureReason);
    }
    return DDS_RETCODE_OK;
}

DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_narrow(DDS_TopicDescription *description)
{
    if (description == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (description->kind != DDS_TOPIC_DESCRIPTION_KIND_CONTENT_FILTERED_TOPIC) {
        return nullptr;
    }
    return reinterpret_cast<DDS_ContentFilteredTopic *>(reinterpret_cast<char *>(description) -
                                                        offsetof(DDS_ContentFilteredTopic, description));
}

DDS_Topic *DDS_ContentFilteredTopic_get_related_topic(DDS_ContentFilteredTopic *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->self->related_topic;
}
