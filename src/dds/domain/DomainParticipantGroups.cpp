#include "dds/domain/DomainParticipantGroups.h"

#include <string.h>

#include "advlog/AdvLogger.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/EntityListingI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* What deleting a publisher and deleting a subscriber differ in. */
struct DDS_ParticipantGroupRole {
    const char *contextName;
    const char *name;
    const QELLogMessage *deleted;
    int beforeDeleteSlot;
    int monitoringDeletedSlot;
    DDS_ReturnCode_t (*permission)(DDS_DomainParticipant *participant, void *entity);
    DDS_ReturnCode_t (*destroy)(void *entity);
    void **(*implicitSlot)(DDS_DomainParticipant *participant);
    bool (*holdsEndpoints)(void *entity);
};

/* A group that still holds writers or readers is refused its deletion by the service. */
bool DDS_Publisher_holds_writersI(void *entity)
{
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    DDS_DataWriterSeq_initialize(&writers);
    const bool holds =
        DDS_Publisher_get_all_datawriters(static_cast<DDS_Publisher *>(entity), &writers) == DDS_RETCODE_OK &&
        DDS_DataWriterSeq_get_length(&writers) > 0;
    DDS_DataWriterSeq_finalize(&writers);
    return holds;
}

bool DDS_Subscriber_holds_readersI(void *entity)
{
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    DDS_DataReaderSeq_initialize(&readers);
    const bool holds =
        DDS_Subscriber_get_all_datareaders(static_cast<DDS_Subscriber *>(entity), &readers) == DDS_RETCODE_OK &&
        DDS_DataReaderSeq_get_length(&readers) > 0;
    DDS_DataReaderSeq_finalize(&readers);
    return holds;
}

const DDS_ParticipantGroupRole DDS_PARTICIPANT_PUBLISHER_ROLE = {
    "Pub",
    "publisher",
    &DDS_ENTITY_LOG_DELETED_PUBLISHER,
    DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_PUBLISHER,
    DDS_MONITORING_SLOT_PUBLISHER_BEFORE_DELETE,
    [](DDS_DomainParticipant *participant, void *entity) {
        return DDS_DomainParticipant_get_delete_publisher_permissionI(participant,
                                                                      static_cast<DDS_Publisher *>(entity));
    },
    [](void *entity) { return DDS_Publisher_destroyI(static_cast<DDS_Publisher *>(entity)); },
    [](DDS_DomainParticipant *participant) { return reinterpret_cast<void **>(&participant->implicitPublisher); },
    DDS_Publisher_holds_writersI,
};

const DDS_ParticipantGroupRole DDS_PARTICIPANT_SUBSCRIBER_ROLE = {
    "Sub",
    "subscriber",
    &DDS_ENTITY_LOG_DELETED_SUBSCRIBER,
    DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_SUBSCRIBER,
    DDS_MONITORING_SLOT_SUBSCRIBER_BEFORE_DELETE,
    [](DDS_DomainParticipant *participant, void *entity) {
        return DDS_DomainParticipant_get_delete_subscriber_permissionI(participant,
                                                                       static_cast<DDS_Subscriber *>(entity));
    },
    [](void *entity) { return DDS_Subscriber_destroyI(static_cast<DDS_Subscriber *>(entity)); },
    [](DDS_DomainParticipant *participant) { return reinterpret_cast<void **>(&participant->implicitSubscriber); },
    DDS_Subscriber_holds_readersI,
};

DDS_ReturnCode_t DDS_DomainParticipant_deleteGroupEntityI(void *owner, void *entity, void *context)
{
    DDS_DomainParticipant *participant = static_cast<DDS_DomainParticipant *>(owner);
    const DDS_ParticipantGroupRole *role = static_cast<const DDS_ParticipantGroupRole *>(context);
    DDS_ReturnCode_t result = role->permission(participant, entity);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, role->name);
        return result;
    }
    /* The library hears only of a deletion that goes ahead: one the service refuses leaves the group as it was. */
    if (participant->monitoringListener != nullptr && !role->holdsEndpoints(entity)) {
        DDS_MonitoringListener_call_slotI(participant->monitoringListener, role->monitoringDeletedSlot, entity);
    }
    result = role->destroy(entity);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, role->name);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, *role->deleted);
        DDS_Builtin_forget_entityI(&participant->builtin, entity);
    }
    /*
     * A failed destroy may leave the implicit entity unusable: it is made anew on next use. One refused because the
     * group still holds endpoints changed nothing, and stays the implicit one: forgotten, it would live on beside a
     * second one, and as the application's own it would refuse the participant's deletion.
     */
    if (result != DDS_RETCODE_PRECONDITION_NOT_MET) {
        void *expected = entity;
        __atomic_compare_exchange_n(role->implicitSlot(participant), &expected, nullptr, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE);
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_groupI(DDS_DomainParticipant *self, void *entity,
                                                     const DDS_ParticipantGroupRole &role)
{
    if (entity == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_DELETE_s, role.contextName);
    return DDS_EntityHooks_run_deleteI(DDS_DomainParticipant_get_participant_factoryI(self), role.beforeDeleteSlot,
                                       self, entity, DDS_DomainParticipant_deleteGroupEntityI,
                                       const_cast<DDS_ParticipantGroupRole *>(&role));
}

DDS_Boolean DDS_DomainParticipant_is_legal_for_tableI(DDS_DomainParticipant *self, void *entity)
{
    return DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, entity,
                                                     DDS_DomainParticipant_get_worker_per_threadI(self));
}

/*
 * Lists the complete groups of one entity kind into a publisher or
 * subscriber sequence. A group whose DDS record is still being made (or
 * unmade) is passed over: a concurrent creation must not fail the listing.
 */
template <typename Seq, typename Element>
DDS_ReturnCode_t DDS_DomainParticipant_list_groupsI(DDS_DomainParticipant *self, Seq *sequence, int32_t groupKind,
                                                    uint32_t entityKind, DDS_Boolean (*setMaximum)(Seq *, DDS_Long),
                                                    DDS_Boolean (*setLength)(Seq *, DDS_Long),
                                                    Element *(*reference)(Seq *, DDS_Long))
{
    PRESPsService *service = DDS_DomainParticipant_get_ps_serviceI(self);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, service == nullptr ? "service" : "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DomainParticipant_is_legal_for_tableI(self, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    int32_t status = 0;
    if (!PRESPsService_lockGroups(service, &status, groupKind, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDACursor *iterator = PRESPsService_getIterator(service, &status, groupKind, worker);
    if (iterator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "iterator");
        result = DDS_RETCODE_ERROR;
    } else {
        auto next = [&](DDS_ReturnCode_t *failure) -> Element {
            for (;;) {
                PRESPsGroupEntity *group =
                    PRESPsService_getNextGroup(service, &status, iterator, (int32_t)entityKind, worker);
                /* A step that failed has not seen the groups after it: the list so far is not the whole one. */
                if (group == nullptr && status != PRES_PS_SERVICE_RETCODE_OK) {
                    *failure = DDS_RETCODE_ERROR;
                }
                void *record = group != nullptr ? __atomic_load_n(&group->ddsObject, __ATOMIC_ACQUIRE) : nullptr;
                if (group == nullptr || record != nullptr) {
                    return static_cast<Element>(record);
                }
            }
        };
        result = DDS_EntityListing_fillI(sequence, PRESPsService_getGroupCount(service, groupKind), next, setMaximum,
                                         setLength, reference);
        PRESPsService_finishIterator(nullptr, iterator);
    }
    if (!PRESPsService_unlockGroups(service, &status, groupKind, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "unlock");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

} // namespace

DDS_ReturnCode_t DDS_DomainParticipant_delete_publisher(DDS_DomainParticipant *self, DDS_Publisher *publisher)
{
    return DDS_DomainParticipant_delete_groupI(self, publisher, DDS_PARTICIPANT_PUBLISHER_ROLE);
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_subscriber(DDS_DomainParticipant *self, DDS_Subscriber *subscriber)
{
    return DDS_DomainParticipant_delete_groupI(self, subscriber, DDS_PARTICIPANT_SUBSCRIBER_ROLE);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_delete_publisher_permissionI(DDS_DomainParticipant *self,
                                                                        DDS_Publisher *publisher)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DomainParticipant_is_legal_for_tableI(self, publisher)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_Entity_get_participantI(&publisher->entity) == self ? DDS_RETCODE_OK : DDS_RETCODE_PRECONDITION_NOT_MET;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_delete_subscriber_permissionI(DDS_DomainParticipant *self,
                                                                         DDS_Subscriber *subscriber)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* Ownership before legality: another participant's subscriber is refused the same way everywhere. */
    if (DDS_Entity_get_participantI(&subscriber->entity) != self) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!DDS_DomainParticipant_is_legal_for_tableI(self, subscriber)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_publishers(DDS_DomainParticipant *self, DDS_PublisherSeq *publishers)
{
    if (self == nullptr || publishers == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "publishers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_ENTITY_LOG_CONTEXT_GET_PUBS, nullptr);
    return DDS_DomainParticipant_list_groupsI(self, publishers, PRES_PS_SERVICE_GROUP_KIND_WRITER,
                                              DDS_PUBLISHER_ENTITY_KIND_USER, DDS_PublisherSeq_set_maximum,
                                              DDS_PublisherSeq_set_length, DDS_PublisherSeq_get_reference);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_subscribers(DDS_DomainParticipant *self, DDS_SubscriberSeq *subscribers)
{
    if (self == nullptr || subscribers == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "subscribers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_ENTITY_LOG_CONTEXT_GET_SUBS, nullptr);
    return DDS_DomainParticipant_list_groupsI(self, subscribers, PRES_PS_SERVICE_GROUP_KIND_READER,
                                              DDS_SUBSCRIBER_ENTITY_KIND_USER, DDS_SubscriberSeq_set_maximum,
                                              DDS_SubscriberSeq_set_length, DDS_SubscriberSeq_get_reference);
}
