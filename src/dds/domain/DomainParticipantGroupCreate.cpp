#include <string.h>

#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/*
 * The creation steps publishers and subscribers share once their QoS is the
 * resolved, consistent copy: legality, then the factory's hooks around the
 * kind's creator, which takes the (possibly changed) private copies.
 */
struct DDS_GroupCreation {
    DDS_DomainParticipant *participant;
    DDS_Boolean *needEnable;
    void *qos;            /* the private copy */
    const void *listener; /* the caller's, or null */
    size_t listenerSize;
    DDS_StatusMask mask;
    int beforeCreateSlot;
    void *(*create)(const DDS_GroupCreation &creation, const void *listener);
    const QELLogMessage *created;
    const char *name;
    int monitoringCreatedSlot;
};

void *DDS_GroupCreation_runI(const DDS_GroupCreation &creation)
{
    if (!DDS_DomainParticipant_is_operation_legalI(
            creation.participant, nullptr, DDS_BOOLEAN_TRUE, nullptr,
            DDS_DomainParticipant_get_worker_per_threadI(creation.participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    const DDS_EntityHookPair hooks = DDS_EntityHooks_getI(
        DDS_DomainParticipant_get_participant_factoryI(creation.participant), creation.beforeCreateSlot);
    /* The hook works on a private copy of the listener (all zero when none was given) used afterwards. */
    union {
        DDS_PublisherListener publisher;
        DDS_SubscriberListener subscriber;
    } listenerCopy;
    memset(&listenerCopy, 0, sizeof(listenerCopy));
    if (creation.listener != nullptr) {
        memcpy(&listenerCopy, creation.listener, creation.listenerSize);
    }
    DDS_GroupCreation chosen = creation;
    DDS_Boolean veto = DDS_BOOLEAN_FALSE;
    void *cookie = nullptr;
    if (hooks.before != nullptr) {
        cookie = reinterpret_cast<DDS_EntityBeforeCreateHook>(hooks.before)(
            creation.participant, nullptr, nullptr, chosen.qos, &listenerCopy, &chosen.mask, &veto, hooks.listenerData);
    }
    void *entity = nullptr;
    if (!veto) {
        const bool listenerGiven = creation.listener != nullptr || hooks.before != nullptr;
        entity = chosen.create(chosen, listenerGiven ? &listenerCopy : nullptr);
    }
    if (hooks.after != nullptr) {
        reinterpret_cast<DDS_EntityAfterCreateHook>(hooks.after)(creation.participant, entity, veto, cookie,
                                                                 hooks.listenerData);
    }
    if (entity != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, *creation.created);
        DDS_MonitoringListener_call_slotI(creation.participant->monitoringListener, creation.monitoringCreatedSlot,
                                          entity);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, creation.name);
    }
    return entity;
}

void *DDS_GroupCreation_createPublisherI(const DDS_GroupCreation &creation, const void *listener)
{
    return DDS_Publisher_createI(creation.needEnable, creation.participant,
                                 static_cast<const DDS_PublisherQos *>(creation.qos), DDS_BOOLEAN_FALSE,
                                 static_cast<const DDS_PublisherListener *>(listener), creation.mask, 0,
                                 creation.participant->monitoringListener);
}

void *DDS_GroupCreation_createSubscriberI(const DDS_GroupCreation &creation, const void *listener)
{
    const DDS_SubscriberQos *qos = static_cast<const DDS_SubscriberQos *>(creation.qos);
    return DDS_Subscriber_createI(creation.needEnable, creation.participant, qos, qos->builtin,
                                  static_cast<const DDS_SubscriberListener *>(listener), creation.mask, 0,
                                  creation.participant->monitoringListener);
}

/* Enables what a disabled creator asked to be enabled; a failure deletes it again. */
template <typename Entity>
Entity *DDS_GroupCreation_enableI(DDS_DomainParticipant *self, Entity *entity, DDS_Boolean needEnable,
                                  DDS_ReturnCode_t (*remove)(DDS_DomainParticipant *, Entity *))
{
    if (entity != nullptr && needEnable && DDS_Entity_enable(&entity->entity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_AUTO_ENABLE_FAILURE);
        remove(self, entity);
        return nullptr;
    }
    return entity;
}

} // namespace

DDS_Publisher *DDS_DomainParticipant_create_publisher_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                                const DDS_PublisherQos *qos,
                                                                const DDS_PublisherListener *listener,
                                                                DDS_StatusMask mask)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return nullptr;
    }
    if (!DDS_Publisher_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "listener");
        return nullptr;
    }
    DDS_PublisherQos copy = DDS_PublisherQos_INITIALIZER;
    DDS_Publisher *publisher = nullptr;
    const DDS_ReturnCode_t copied = qos == &DDS_PUBLISHER_QOS_DEFAULT
                                        ? DDS_DomainParticipant_get_default_publisher_qos(self, &copy)
                                        : DDS_PublisherQos_copy(&copy, qos);
    if (copied != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "qos");
    } else if (!DDS_PublisherQos_is_consistentI(&copy, self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INCONSISTENT_QOS);
    } else if (!copy.asynchronous_publisher.disable_asynchronous_batch &&
               copy.asynchronous_publisher.asynchronous_batch_blocking_kind != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, "batch blocking kind");
    } else {
        const DDS_GroupCreation creation = {self,
                                            needEnable,
                                            &copy,
                                            listener,
                                            sizeof(*listener),
                                            mask,
                                            DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_PUBLISHER,
                                            DDS_GroupCreation_createPublisherI,
                                            &DDS_ENTITY_LOG_CREATED_PUBLISHER,
                                            "publisher",
                                            DDS_MONITORING_SLOT_PUBLISHER_CREATED};
        publisher = static_cast<DDS_Publisher *>(DDS_GroupCreation_runI(creation));
    }
    DDS_PublisherQos_finalize(&copy);
    return publisher;
}

DDS_Subscriber *DDS_DomainParticipant_create_subscriber_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                                  const DDS_SubscriberQos *qos,
                                                                  const DDS_SubscriberListener *listener,
                                                                  DDS_StatusMask mask)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return nullptr;
    }
    if (!DDS_Subscriber_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "listener");
        return nullptr;
    }
    DDS_SubscriberQos copy = DDS_SubscriberQos_INITIALIZER;
    DDS_Subscriber *subscriber = nullptr;
    const DDS_ReturnCode_t copied = qos == &DDS_SUBSCRIBER_QOS_DEFAULT
                                        ? DDS_DomainParticipant_get_default_subscriber_qos(self, &copy)
                                        : DDS_SubscriberQos_copy(&copy, qos);
    if (copied != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "qos");
    } else if (!DDS_SubscriberQos_is_consistentI(&copy, self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INCONSISTENT_QOS);
    } else {
        const DDS_GroupCreation creation = {self,
                                            needEnable,
                                            &copy,
                                            listener,
                                            sizeof(*listener),
                                            mask,
                                            DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_SUBSCRIBER,
                                            DDS_GroupCreation_createSubscriberI,
                                            &DDS_ENTITY_LOG_CREATED_SUBSCRIBER,
                                            "subscriber",
                                            DDS_MONITORING_SLOT_SUBSCRIBER_CREATED};
        subscriber = static_cast<DDS_Subscriber *>(DDS_GroupCreation_runI(creation));
    }
    DDS_SubscriberQos_finalize(&copy);
    return subscriber;
}

DDS_Publisher *DDS_DomainParticipant_create_publisher(DDS_DomainParticipant *self, const DDS_PublisherQos *qos,
                                                      const DDS_PublisherListener *listener, DDS_StatusMask mask)
{
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_CREATE_s, "Pub");
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher_disabledI(self, &needEnable, qos, listener, mask);
    return DDS_GroupCreation_enableI(self, publisher, needEnable, DDS_DomainParticipant_delete_publisher);
}

DDS_Subscriber *DDS_DomainParticipant_create_subscriber(DDS_DomainParticipant *self, const DDS_SubscriberQos *qos,
                                                        const DDS_SubscriberListener *listener, DDS_StatusMask mask)
{
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_CREATE_s, "Sub");
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber_disabledI(self, &needEnable, qos, listener, mask);
    return DDS_GroupCreation_enableI(self, subscriber, needEnable, DDS_DomainParticipant_delete_subscriber);
}
