#include <string.h>

#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/*
 * Looks in a slot of the participant and, asked to, fills it once under the
 * table area: the second look inside the area keeps two threads from making
 * two. make() returns the new entity (needEnable set by it) or null.
 */
void *DDS_DomainParticipant_get_or_makeI(
    DDS_DomainParticipant *self, void **slot, DDS_Boolean *created, DDS_Boolean *needEnable, DDS_Boolean create,
    void *(*make)(DDS_DomainParticipant *self, DDS_Boolean *needEnable, void *argument), void *argument)
{
    if (created != nullptr) {
        *created = DDS_BOOLEAN_FALSE;
    }
    if (needEnable != nullptr) {
        *needEnable = DDS_BOOLEAN_FALSE;
    }
    /* Read without the area first: the slot is only ever published whole, under the area. */
    void *existing = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (existing != nullptr || !create) {
        return existing;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    REDAExclusiveArea *tableEA = self->concurrency.tableEA;
    if (worker == nullptr || !REDAWorker_enterExclusiveArea(worker, nullptr, tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_WORKER_EA_s, "tableEA");
        return nullptr;
    }
    void *result = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (result == nullptr) {
        result = make(self, needEnable, argument);
        __atomic_store_n(slot, result, __ATOMIC_RELEASE);
        if (result != nullptr && created != nullptr) {
            *created = DDS_BOOLEAN_TRUE;
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_WORKER_EA_s, "tableEA");
    }
    return result;
}

void *DDS_DomainParticipant_makeImplicitPublisherI(DDS_DomainParticipant *self, DDS_Boolean *needEnable, void *)
{
    return DDS_DomainParticipant_create_publisher_disabledI(self, needEnable, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
}

void *DDS_DomainParticipant_makeImplicitSubscriberI(DDS_DomainParticipant *self, DDS_Boolean *needEnable, void *)
{
    return DDS_DomainParticipant_create_subscriber_disabledI(self, needEnable, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
}

void *DDS_DomainParticipant_makeBuiltinPublisherI(DDS_DomainParticipant *self, DDS_Boolean *needEnable, void *)
{
    return DDS_DomainParticipant_create_builtin_publisher_disabledI(self, needEnable);
}

void *DDS_DomainParticipant_makeBuiltinSubscriberI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                   void *entityKind)
{
    return DDS_DomainParticipant_create_builtin_subscriber_disabledI(self, needEnable,
                                                                     *static_cast<DDS_Long *>(entityKind));
}

/* A participant given and the calling thread allowed to create in it; else logged. */
bool DDS_DomainParticipant_may_create_builtinI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    if (!DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr,
                                                   DDS_DomainParticipant_get_worker_per_threadI(self))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return false;
    }
    return true;
}

/* Gets the entity made on demand and enables it when its making asked for that; a failure deletes it. */
template <typename Entity>
Entity *DDS_DomainParticipant_get_enabledI(DDS_DomainParticipant *self,
                                           Entity *(*get)(DDS_DomainParticipant *, DDS_Boolean *, DDS_Boolean *,
                                                          DDS_Boolean),
                                           DDS_ReturnCode_t (*remove)(DDS_DomainParticipant *, Entity *))
{
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    Entity *entity = get(self, &created, &needEnable, DDS_BOOLEAN_TRUE);
    if (entity != nullptr && created && needEnable && DDS_Entity_enable(&entity->entity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_AUTO_ENABLE_FAILURE);
        remove(self, entity);
        return nullptr;
    }
    return entity;
}

} // namespace

DDS_Publisher *DDS_DomainParticipant_get_implicit_publisherI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                             DDS_Boolean *needEnable, DDS_Boolean create)
{
    return static_cast<DDS_Publisher *>(
        DDS_DomainParticipant_get_or_makeI(self, reinterpret_cast<void **>(&self->implicitPublisher), created,
                                           needEnable, create, DDS_DomainParticipant_makeImplicitPublisherI, nullptr));
}

DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriberI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                               DDS_Boolean *needEnable, DDS_Boolean create)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return static_cast<DDS_Subscriber *>(
        DDS_DomainParticipant_get_or_makeI(self, reinterpret_cast<void **>(&self->implicitSubscriber), created,
                                           needEnable, create, DDS_DomainParticipant_makeImplicitSubscriberI, nullptr));
}

DDS_Publisher *DDS_DomainParticipant_get_implicit_publisher(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DDS_DomainParticipant_get_enabledI(self, DDS_DomainParticipant_get_implicit_publisherI,
                                              DDS_DomainParticipant_delete_publisher);
}

DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriber(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DDS_DomainParticipant_get_enabledI(self, DDS_DomainParticipant_get_implicit_subscriberI,
                                              DDS_DomainParticipant_delete_subscriber);
}

DDS_ReturnCode_t DDS_DomainParticipant_deleteImplicitEntities(DDS_DomainParticipant *self, REDAWorker *worker)
{
    if (self->implicitPublisher == nullptr && self->implicitSubscriber == nullptr) {
        return DDS_RETCODE_OK;
    }
    REDAExclusiveArea *tableEA = self->concurrency.tableEA;
    if (worker == nullptr || !REDAWorker_enterExclusiveArea(worker, nullptr, tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_WORKER_EA_s, "tableEA");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_DomainParticipant_delete_publisher(self, self->implicitPublisher);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "default publisher");
    } else {
        result = DDS_DomainParticipant_delete_subscriber(self, self->implicitSubscriber);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "default subscriber");
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_WORKER_EA_s, "tableEA");
    }
    return result;
}

DDS_Publisher *DDS_DomainParticipant_create_builtin_publisher_disabledI(DDS_DomainParticipant *self,
                                                                        DDS_Boolean *needEnable)
{
    if (!DDS_DomainParticipant_may_create_builtinI(self)) {
        return nullptr;
    }
    DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
    DDS_Builtin_get_default_publisher_qosI(&qos);
    DDS_Publisher *publisher = DDS_Publisher_createI(needEnable, self, &qos, DDS_BOOLEAN_TRUE, nullptr, 0,
                                                     DDS_PUBLISHER_ENTITY_KIND_INTERNAL, nullptr);
    if (publisher != nullptr) {
        __atomic_store_n(&self->builtin.builtin_publisher, publisher, __ATOMIC_RELEASE);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_CREATED_PUBLISHER);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "publisher");
    }
    DDS_PublisherQos_finalize(&qos);
    return publisher;
}

DDS_Publisher *DDS_DomainParticipant_get_builtin_publisherI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                            DDS_Boolean *needEnable, DDS_Boolean create)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return static_cast<DDS_Publisher *>(
        DDS_DomainParticipant_get_or_makeI(self, reinterpret_cast<void **>(&self->builtin.builtin_publisher), created,
                                           needEnable, create, DDS_DomainParticipant_makeBuiltinPublisherI, nullptr));
}

DDS_Publisher *DDS_DomainParticipant_get_builtin_publisher(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_DomainParticipantActivity activity(self, DDS_ENTITY_LOG_CONTEXT_GET_BUILTIN_PUB, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_get_enabledI(self, DDS_DomainParticipant_get_builtin_publisherI,
                                                                  DDS_DomainParticipant_delete_publisher);
    if (publisher == nullptr) {
        self->builtin.builtin_publisher = nullptr;
    }
    return publisher;
}

DDS_Subscriber *DDS_DomainParticipant_create_builtin_subscriber_disabledI(DDS_DomainParticipant *self,
                                                                          DDS_Boolean *needEnable, DDS_Long entityKind)
{
    if (!DDS_DomainParticipant_may_create_builtinI(self)) {
        return nullptr;
    }
    DDS_SubscriberQos qos = DDS_SubscriberQos_INITIALIZER;
    DDS_Builtin_get_default_subscriber_qosI(&qos);
    DDS_Subscriber *subscriber = DDS_Subscriber_createI(needEnable, self, &qos, DDS_BOOLEAN_TRUE, nullptr, 0,
                                                        (DDS_UnsignedLong)entityKind, nullptr);
    if (subscriber != nullptr) {
        DDS_Builtin_set_subscriberI(&self->builtin, entityKind, subscriber);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_CREATED_SUBSCRIBER);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "subscriber");
    }
    DDS_SubscriberQos_finalize(&qos);
    return subscriber;
}

DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriberI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                              DDS_Boolean *needEnable, DDS_Boolean create,
                                                              DDS_Long entityKind)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    void **slot = entityKind == DDS_BUILTIN_META_SUBSCRIBER_KIND
                      ? reinterpret_cast<void **>(&self->builtin.meta_subscriber)
                      : reinterpret_cast<void **>(&self->builtin.builtin_subscriber);
    return static_cast<DDS_Subscriber *>(DDS_DomainParticipant_get_or_makeI(
        self, slot, created, needEnable, create, DDS_DomainParticipant_makeBuiltinSubscriberI, &entityKind));
}
