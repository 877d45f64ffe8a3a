#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsService.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_DomainParticipantService_checkShutdownPrecondition(DDS_DomainParticipantService *self,
                                                                        DDS_DomainParticipant *participant,
                                                                        REDAWorker *worker)
{
    (void)participant;
    PRESService *service = self->service != nullptr ? &self->service->table : nullptr;
    if (service != nullptr && service->hasGroup != nullptr && service->hasGroup(service, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "service has outstanding publisher/subscriber");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_checkShutdownPreconditionI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    DDS_ReturnCode_t result = DDS_DomainParticipantService_checkShutdownPrecondition(&self->service, self, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "service checkShutdownPrecondition");
        return result;
    }
    result = DDS_DomainParticipantPresentation_checkShutdownPrecondition(&self->presentation, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s,
                "presentation participant checkShutdownPrecondition");
    }
    return result;
}

namespace {

/* The local topics of the kinds the application's topics are made with, user and vendor-specific. */
int32_t countApplicationKindTopics(PRESParticipant *presentation, REDAWorker *worker)
{
    QELBool entered = QEL_FALSE;
    if (!PRESParticipant_lockTopics(presentation, &entered, worker)) {
        return 0;
    }
    int32_t count = 0;
    int32_t status = 0;
    REDACursor *iterator = PRESParticipant_getTopicIterator(presentation, &status, worker);
    if (iterator != nullptr) {
        static const uint32_t kKinds[] = {DDS_TOPIC_ENTITY_KIND_USER, DDS_TOPIC_ENTITY_KIND_VENDOR};
        for (uint32_t kind : kKinds) {
            REDACursor_gotoTop(iterator);
            while (PRESPsService_getNextUserTopic(nullptr, &status, iterator, kind, worker) != nullptr) {
                ++count;
            }
        }
        PRESPsService_finishIterator(nullptr, iterator);
    }
    QELBool left = QEL_FALSE;
    PRESParticipant_unlockTopics(presentation, &left, worker);
    return count;
}

/*
 * The groups the application's operations make, of either kind octet: a QoS read back from a builtin group keeps its
 * vendor flag, and the group made from it is vendor-kind, which the service's counts leave out.
 */
int32_t countApplicationKindGroups(PRESPsService *service, REDAWorker *worker)
{
    static const struct {
        int32_t groupKind;
        uint32_t entityKinds[2];
    } kTables[] = {
        {PRES_PS_SERVICE_GROUP_KIND_WRITER, {DDS_PUBLISHER_ENTITY_KIND_USER, DDS_PUBLISHER_ENTITY_KIND_VENDOR}},
        {PRES_PS_SERVICE_GROUP_KIND_READER, {DDS_SUBSCRIBER_ENTITY_KIND_USER, DDS_SUBSCRIBER_ENTITY_KIND_VENDOR}},
    };
    int32_t count = 0;
    for (const auto &table : kTables) {
        int32_t status = 0;
        if (!PRESPsService_lockGroups(service, &status, table.groupKind, worker)) {
            continue;
        }
        REDACursor *iterator = PRESPsService_getIterator(service, &status, table.groupKind, worker);
        if (iterator != nullptr) {
            for (uint32_t kind : table.entityKinds) {
                REDACursor_gotoTop(iterator);
                while (PRESPsService_getNextGroup(service, &status, iterator, (int32_t)kind, worker) != nullptr) {
                    ++count;
                }
            }
            PRESPsService_finishIterator(nullptr, iterator);
        }
        PRESPsService_unlockGroups(service, &status, table.groupKind, worker);
    }
    return count;
}

} // namespace

DDS_ReturnCode_t DDS_DomainParticipant_checkDestroyPreconditionI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    PRESPsService *service = self->service.service;
    if (service == nullptr) {
        return DDS_DomainParticipant_checkShutdownPreconditionI(self, worker);
    }
    /* The application's groups, the implicit ones among them, which destruction deletes itself. */
    const int32_t groups = countApplicationKindGroups(service, worker) - (self->implicitPublisher != nullptr ? 1 : 0) -
                           (self->implicitSubscriber != nullptr ? 1 : 0);
    if (groups > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "service has outstanding publisher/subscriber");
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "service checkShutdownPrecondition");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    /*
     * The builtin topics go with the builtin entities, and the topics of discovery and the participant's channels
     * with those parts, before the precondition is asked: only the application's kinds count. None of those topics
     * is of these kinds, so none is taken off the count: taking the builtin ones off let a participant holding
     * topics of the application pass, and be torn down halfway.
     */
    PRESParticipant *presentation = self->presentation.presentationParticipant;
    const int32_t topics = presentation != nullptr ? countApplicationKindTopics(presentation, worker) : 0;
    if (topics > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "participant has outstanding topics");
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s,
                "presentation participant checkShutdownPrecondition");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DomainParticipant_is_enabledI(DDS_DomainParticipant *self)
{
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(self);
    return presentation != nullptr && PRESParticipant_isEnabled(presentation) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipant_prefinalizeI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    const DDS_ReturnCode_t result = DDS_DomainParticipantService_prefinalize(
        &self->service, DDS_DomainParticipant_get_presentation_participantI(self), worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "service prefinalize");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_deleteBuiltinEntities(REDAWorker *worker, DDS_DomainParticipant *self)
{
    REDAExclusiveArea *tableEA = self->concurrency.tableEA;
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_WORKER_EA_s, "tableEA");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_Builtin_shutdownI(&self->builtin, self);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "built-in entities");
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_WORKER_EA_s, "tableEA");
    }
    return result;
}
