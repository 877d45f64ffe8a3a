#include "dds/domain/DomainParticipantTopics.h"

#include <string.h>

#include "advlog/AdvLogger.h"
#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/EntityListingI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicAccessControl.h"
#include "dds/domain/TopicLogI.h"
#include "log/CommonMessages.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const size_t DDS_TOPIC_NAME_MAX_LENGTH = 255;
const DDS_Long DDS_CONTENT_FILTER_PARAMETERS_MAX = 100;

bool DDS_DomainParticipant_is_topic_name_validI(const char *name)
{
    return name != nullptr && strlen(name) <= DDS_TOPIC_NAME_MAX_LENGTH;
}

DDS_Boolean DDS_DomainParticipant_topic_is_legalI(DDS_DomainParticipant *self, void *entity)
{
    return DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, entity,
                                                     DDS_DomainParticipant_get_worker_per_threadI(self));
}

/* The topic's own "T=%s" entry inside the participant's activity. */
class DDS_TopicNameContext {
public:
    DDS_TopicNameContext(DDS_DomainParticipant *participant, const char *name)
        : worker_(participant != nullptr ? DDS_DomainParticipant_get_worker_per_threadI(participant) : nullptr)
    {
        ADVLOGContext_enter(worker_, &DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s, 0, name);
    }
    ~DDS_TopicNameContext() { ADVLOGContext_leave(worker_, &DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s); }
    DDS_TopicNameContext(const DDS_TopicNameContext &) = delete;
    DDS_TopicNameContext &operator=(const DDS_TopicNameContext &) = delete;

private:
    REDAWorker *worker_;
};

DDS_Topic *DDS_DomainParticipant_create_topic_with_hooksI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                          const char *topicName, const char *typeName,
                                                          DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                                          DDS_StatusMask mask)
{
    const DDS_EntityHookPair hooks = DDS_EntityHooks_getI(DDS_DomainParticipant_get_participant_factoryI(self),
                                                          DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_TOPIC);
    DDS_TopicListener listenerCopy;
    memset(&listenerCopy, 0, sizeof(listenerCopy));
    if (listener != nullptr) {
        listenerCopy = *listener;
    }
    DDS_Boolean veto = DDS_BOOLEAN_FALSE;
    void *cookie = nullptr;
    if (hooks.before != nullptr) {
        cookie = reinterpret_cast<DDS_EntityBeforeCreateHook>(hooks.before)(
            self, topicName, typeName, qos, &listenerCopy, &mask, &veto, hooks.listenerData);
    }
    DDS_Topic *topic = nullptr;
    if (!veto) {
        topic = DDS_Topic_createI(needEnable, self, topicName, typeName, qos, DDS_BOOLEAN_FALSE,
                                  listener != nullptr || hooks.before != nullptr ? &listenerCopy : nullptr, mask, 0,
                                  self->monitoringListener);
    }
    if (hooks.after != nullptr) {
        reinterpret_cast<DDS_EntityAfterCreateHook>(hooks.after)(self, topic, veto, cookie, hooks.listenerData);
    }
    return topic;
}

DDS_ReturnCode_t DDS_DomainParticipant_destroyTopicI(void *owner, void *entity, void *)
{
    DDS_DomainParticipant *self = static_cast<DDS_DomainParticipant *>(owner);
    DDS_Topic *topic = static_cast<DDS_Topic *>(entity);
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_delete_topic_permissionI(topic, self);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "topic");
        return result;
    }
    /* The library hears only of a deletion that goes ahead: a topic its writers or readers still use stays. */
    if (self->monitoringListener != nullptr &&
        !PRESTopic_isUsedByLocalEndpoints(static_cast<PRESTopic *>(topic->description.presentation_topic),
                                          DDS_DomainParticipant_get_worker_per_threadI(self))) {
        DDS_MonitoringListener_call_slotI(self->monitoringListener, DDS_MONITORING_SLOT_TOPIC_BEFORE_DELETE, topic);
    }
    /* The names live in the record the destruction releases. */
    char topicName[DDS_TOPIC_NAME_MAX_LENGTH + 1];
    char typeName[DDS_TOPIC_NAME_MAX_LENGTH + 1];
    snprintf(topicName, sizeof(topicName), "%s", DDS_TopicDescription_get_name(&topic->description));
    snprintf(typeName, sizeof(typeName), "%s", DDS_TopicDescription_get_type_name(&topic->description));
    result = DDS_Topic_destroyI(topic);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "topic");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_DELETED_TOPIC_ss, topicName, typeName);
        DDS_Builtin_forget_entityI(&self->builtin, topic);
    }
    return result;
}

} // namespace

namespace {

/* Whether the participant's security, when it has any, lets it create the topic. */
DDS_Boolean DDS_DomainParticipant_check_create_topicI(DDS_DomainParticipant *self, const char *topicName,
                                                      const DDS_TopicQos *qos)
{
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(self);
    PRESSecurityPluginInterface security;
    memset(&security, 0, sizeof(security));
    if (presentation != nullptr) {
        PRESParticipant_getSecurityPlugins(presentation, &security);
    }
    return DDS_DomainParticipantTrustPlugins_checkCreateTopic(DDS_DomainParticipant_getTrustPlugins(self), &security,
                                                              DDS_DomainParticipant_get_domain_id(self), topicName,
                                                              qos);
}

} // namespace

DDS_Topic *DDS_DomainParticipant_create_topic_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                        const char *topicName, const char *typeName,
                                                        const DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                                        DDS_StatusMask mask)
{
    const char *bad = self == nullptr                                                     ? "self"
                      : !DDS_DomainParticipant_is_topic_name_validI(topicName)            ? "topic_name"
                      : !DDS_DomainParticipant_is_topic_name_validI(typeName)             ? "type_name"
                      : qos == nullptr                                                    ? "qos"
                      : !DDS_Topic_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE) ? "listener"
                                                                                          : nullptr;
    if (bad != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, bad);
        return nullptr;
    }
    if (DDS_Builtin_is_builtin_topic_nameI(topicName)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_ENTITY_LOG_RESERVED_TOPIC_NAME_s, topicName);
        return nullptr;
    }
    DDS_TopicQos copy;
    DDS_TopicQos_initialize(&copy);
    DDS_Topic *topic = nullptr;
    const DDS_ReturnCode_t copied =
        qos == &DDS_TOPIC_QOS_DEFAULT ? DDS_DomainParticipant_get_default_topic_qos_w_topic_name(self, &copy, topicName)
                                      : DDS_TopicQos_copy(&copy, qos);
    if (copied != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "default topic qos");
    } else if (!DDS_TopicQos_is_consistentI(&copy, self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INCONSISTENT_QOS);
    } else if (!DDS_DomainParticipant_topic_is_legalI(self, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
    } else if (!DDS_DomainParticipant_check_create_topicI(self, topicName, &copy)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_DENIED_PERMISSIONS);
    } else {
        topic = DDS_DomainParticipant_create_topic_with_hooksI(self, needEnable, topicName, typeName, &copy, listener,
                                                               mask);
        if (topic != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_CREATED_TOPIC_ss, topicName, typeName);
            DDS_MonitoringListener_call_slotI(self->monitoringListener, DDS_MONITORING_SLOT_TOPIC_CREATED, topic);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_CREATE_FAILURE_s, "topic");
        }
    }
    DDS_TopicQos_finalize(&copy);
    return topic;
}

DDS_Topic *DDS_DomainParticipant_create_topic(DDS_DomainParticipant *self, const char *topicName, const char *typeName,
                                              const DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                              DDS_StatusMask mask)
{
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_CREATE_s, "Topic");
    DDS_TopicNameContext name(self, topicName);
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic_disabledI(self, &needEnable, topicName, typeName, qos, listener, mask);
    if (topic != nullptr && needEnable && DDS_Entity_enable(&topic->entity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_AUTO_ENABLE_FAILURE);
        DDS_DomainParticipant_delete_topic(self, topic);
        return nullptr;
    }
    return topic;
}

DDS_Topic *DDS_DomainParticipant_create_builtin_topic_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                                const char *topicName)
{
    if (self == nullptr || topicName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return nullptr;
    }
    if (!DDS_DomainParticipant_topic_is_legalI(self, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    DDS_Builtin_get_default_topic_qosI(&qos);
    const char *typeName = DDS_Builtin_get_type_name_for_topicI(topicName);
    DDS_Topic *topic = DDS_Topic_createI(needEnable, self, topicName, typeName, &qos, DDS_BOOLEAN_TRUE, nullptr, 0,
                                         (DDS_UnsignedLong)DDS_Builtin_get_topic_object_kindI(topicName), nullptr);
    if (topic != nullptr) {
        DDS_Builtin_set_topicI(&self->builtin, topic, topicName);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_CREATED_TOPIC_ss, topicName, typeName != nullptr ? typeName : "");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "topic");
    }
    DDS_TopicQos_finalize(&qos);
    return topic;
}

namespace {

/* Topics and content-filtered topics alike: only their own participant deletes them. */
DDS_ReturnCode_t DDS_DomainParticipant_get_delete_permissionI(DDS_DomainParticipant *self, DDS_DomainParticipant *owner,
                                                              void *entity)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (owner != self) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!DDS_DomainParticipant_topic_is_legalI(self, entity)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_DomainParticipant_get_delete_topic_permissionI(DDS_Topic *topic, DDS_DomainParticipant *self)
{
    return DDS_DomainParticipant_get_delete_permissionI(self, DDS_Entity_get_participantI(&topic->entity), topic);
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_topic(DDS_DomainParticipant *self, DDS_Topic *topic)
{
    if (topic == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_DELETE_s, "Topic");
    DDS_TopicNameContext name(self, DDS_TopicDescription_get_name(&topic->description));
    return DDS_EntityHooks_run_deleteI(DDS_DomainParticipant_get_participant_factoryI(self),
                                       DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_TOPIC, self, topic,
                                       DDS_DomainParticipant_destroyTopicI, nullptr);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_topics(DDS_DomainParticipant *self, DDS_TopicSeq *topics)
{
    if (self == nullptr || topics == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topics");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(self);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    if (presentation == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s,
                presentation == nullptr ? "presentation participant" : "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DomainParticipant_topic_is_legalI(self, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (!PRESParticipant_lockTopics(presentation, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    int32_t status = 0;
    REDACursor *iterator = PRESParticipant_getTopicIterator(presentation, &status, worker);
    if (iterator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "iterator");
        result = DDS_RETCODE_ERROR;
    } else {
        /* Topics still being made or unmade are not listed (nor counted). */
        auto next = [&](DDS_ReturnCode_t *failure) -> DDS_Topic * {
            for (;;) {
                PRESTopic *presentationTopic =
                    PRESPsService_getNextUserTopic(nullptr, &status, iterator, DDS_TOPIC_ENTITY_KIND_USER, worker);
                if (presentationTopic == nullptr) {
                    return nullptr;
                }
                DDS_Topic *topic = static_cast<DDS_Topic *>(presentationTopic->userObject);
                if (topic == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "ddsTopic conversion");
                    *failure = DDS_RETCODE_ERROR;
                    return nullptr;
                }
                if (DDS_Topic_is_listedI(topic)) {
                    return topic;
                }
            }
        };
        result = DDS_EntityListing_fillI(topics, PRESParticipant_getUserTopicCount(presentation, worker), next,
                                         DDS_TopicSeq_set_maximum, DDS_TopicSeq_set_length, DDS_TopicSeq_get_reference);
        PRESPsService_finishIterator(nullptr, iterator);
    }
    if (!PRESParticipant_unlockTopics(presentation, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "unlock");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
    DDS_DomainParticipant *self, const char *name, DDS_Topic *relatedTopic, const char *filterExpression,
    const DDS_StringSeq *filterParameters, const char *filterName)
{
    const bool emptyRefused = filterExpression != nullptr && filterExpression[0] == '\0' && filterName != nullptr &&
                              (strcmp(filterName, "DDSSQL") == 0 || strcmp(filterName, "DDSSTRINGMATCH") == 0);
    const DDS_Long parameterCount =
        filterParameters != nullptr ? DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(filterParameters)) : 0;
    const char *bad = self == nullptr                                               ? "self"
                      : name == nullptr || strlen(name) > DDS_TOPIC_NAME_MAX_LENGTH ? "name"
                      : relatedTopic == nullptr                                     ? "related_topic"
                      : filterExpression == nullptr                                 ? "filter_expression"
                      : filterParameters == nullptr                                 ? "filter_parameters"
                      : filterName == nullptr                                       ? "filter_name"
                      : emptyRefused                                                ? "filter_expression empty"
                      : parameterCount < 0 || parameterCount > DDS_CONTENT_FILTER_PARAMETERS_MAX
                          ? "filter_parameters length not in range [0,100]"
                      : DDS_Entity_get_participantI(&relatedTopic->entity) != self ? "not in same participant"
                                                                                   : nullptr;
    if (bad != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, bad);
        return nullptr;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_CREATE_s, "CFTopic");
    DDS_TopicNameContext context(self, name);
    if (!DDS_DomainParticipant_topic_is_legalI(self, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    /*
     * The string-match rewrite changes the parameters in place: it works on a
     * private copy, so that the caller's sequence (const, maybe loaned or
     * reused for the next topic) stays as it was given. Other filters only
     * read them.
     */
    const bool rewritten = filterName != nullptr && strcmp(filterName, "DDSSTRINGMATCH") == 0;
    DDS_StringSeq copy = DDS_SEQUENCE_INITIALIZER;
    if (rewritten && DDS_StringSeq_copy(&copy, filterParameters) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "filter_parameters");
        DDS_StringSeq_finalize(&copy);
        return nullptr;
    }
    DDS_ContentFilteredTopic *topic =
        DDS_ContentFilteredTopic_createI(self, name, relatedTopic, filterExpression,
                                         rewritten ? &copy : const_cast<DDS_StringSeq *>(filterParameters), filterName);
    DDS_StringSeq_finalize(&copy);
    if (topic != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_CREATED_TOPIC_ss, name, "");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "content filtered topic");
    }
    return topic;
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_contentfilteredtopic(DDS_DomainParticipant *self,
                                                                   DDS_ContentFilteredTopic *topic)
{
    if (topic == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_DELETE_s, "CFTopic");
    /* The name is read only once the topic is known to be this participant's: another's is in its own tables. */
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_delete_permissionI(self, topic->participant, nullptr);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "content filtered topic");
        return result;
    }
    /* The name lives in the record the destruction releases. */
    char name[DDS_TOPIC_NAME_MAX_LENGTH + 1];
    const char *current = DDS_TopicDescription_get_name(&topic->description);
    snprintf(name, sizeof(name), "%s", current != nullptr ? current : "");
    DDS_TopicNameContext context(self, name);
    result = DDS_ContentFilteredTopic_destroyI(topic);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "content filtered topic");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_DELETED_TOPIC_ss, name, "");
    }
    return result;
}
