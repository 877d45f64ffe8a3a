#include <string.h>

#include <type_traits>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/GroupEntityService.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/domain/StatusMask.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/qos/DomainParticipantQos.h"
#include "event/ActiveDatabase.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/*
 * The service's own starting values. Every table and limit is then taken from
 * the participant QoS, so only what no policy carries is set here: the
 * liveliness-loss detection period stays infinite until the discovery
 * configuration gives one, and the user objects start without storage.
 */
static void DDS_DomainParticipantService_defaultProperty(PRESPsServiceProperty *property)
{
    memset((void *)property, 0, sizeof(*property));
    property->livelinessLossDetectionPeriod = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
}

static void DDS_DomainParticipantService_deleteService(DDS_DomainParticipantService *self, REDAWorker *worker)
{
    if (self->service != nullptr) {
        PRESService *table = &self->service->table;
        table->deleteService(table, worker);
        self->service = nullptr;
    }
    if (self->entityFinalizeListener != nullptr) {
        QELOsapiHeap_freeStructure(self->entityFinalizeListener);
        self->entityFinalizeListener = nullptr;
    }
}

/*
 * Undoes a creation that failed after the service was made. Prefinalize stops
 * at a listener it cannot remove; the service is shut down all the same, so
 * that deleting it never frees tables a running service still uses. A service
 * the presentation participant refused to install is not prefinalized: that
 * acts by class id, and would take out the service that holds the class.
 */
static void DDS_DomainParticipantService_unwind(DDS_DomainParticipantService *self,
                                                PRESParticipant *presentationParticipant, bool installed,
                                                REDAWorker *worker)
{
    if (!installed ||
        DDS_DomainParticipantService_prefinalize(self, presentationParticipant, worker) != DDS_RETCODE_OK) {
        PRESService *table = &self->service->table;
        int32_t reason = 0;
        (void)table->shutdown(table, &reason, worker);
    }
    DDS_DomainParticipantService_deleteService(self, worker);
}

DDS_ReturnCode_t DDS_DomainParticipantService_initialize(
    DDS_DomainParticipantService *self, DDS_DomainParticipantFactory *factory, const DDS_DomainParticipantQos *qos,
    PRESParticipant *presentationParticipant, DDS_DomainParticipant *participant,
    const void *participantListenerForwarders, DDS_StatusMask statusMask,
    const DDS_DomainParticipantRemoteEndpointConfigListener *remoteEndpointConfigListener,
    const void *builtinChannelForwarder, QELEventActiveDatabase *activeDatabase, REDAExclusiveArea *tableEA,
    REDAExclusiveArea *remoteEndpointEA, REDAExclusiveArea *blockingEA, QELClock *internalClock,
    REDAWorkerFactory *workerFactory, REDAWorker *worker)
{
    (void)participant;
    memset((void *)self, 0, sizeof(*self));
    PRESPsServiceProperty property;
    DDS_DomainParticipantService_defaultProperty(&property);
    DDS_ReturnCode_t result = DDS_DomainParticipantQos_to_service_property(qos, &property);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "QoS");
        return result;
    }
    property.participant = presentationParticipant;
    property.workerFactory = workerFactory;
    property.database = activeDatabase != nullptr ? activeDatabase->database : nullptr;
    property.internalClock = internalClock;
    property.tableEA = tableEA;
    property.remoteEndpointEA = remoteEndpointEA;
    property.blockingEA = blockingEA;
    if (factory != nullptr) {
        property.hookParameter = DDS_DomainParticipantFactory_get_service_hook_paramI(factory);
        /* The service calls the factory's hook through its own record: one layout, one function type. */
        static_assert(std::is_same<decltype(PRESPsServiceTopicQueryHook::function),
                                   DDS_DomainParticipantFactoryHookFunction>::value,
                      "the topic-query hook's function type");
        property.topicQueryAnnouncementHook = DDS_DomainParticipantFactory_get_topic_query_hookI(factory);
        property.topicQueryDeleteHook = DDS_DomainParticipantFactory_get_topic_query_finalize_hookI(factory);
    }
    property.serviceListener = participantListenerForwarders;
    property.serviceListenerMask =
        participantListenerForwarders != nullptr ? DDS_StatusMask_to_presentation_maskI(statusMask) : 0u;
    property.builtinChannelListener = builtinChannelForwarder;
    DDS_GroupEntity_place_recordsI(&property, &qos->user_object);
    QELOsapiHeap_allocateStructure(&self->entityFinalizeListener, PRESPsServiceEntityFinalizeListener);
    if (self->entityFinalizeListener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "group finalize listener");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    memset((void *)self->entityFinalizeListener, 0, sizeof(*self->entityFinalizeListener));
    DDS_GroupEntity_fill_finalize_listenerI(self->entityFinalizeListener, property.hookParameter);
    property.entityFinalizeListener = self->entityFinalizeListener;

    self->service = PRESPsService_new(&property, worker);
    if (self->service == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                "publish/subscribe service (participant_index collision?)");
        DDS_DomainParticipantService_deleteService(self, worker);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    self->serviceClassId = DDS_DOMAIN_PARTICIPANT_SERVICE_CLASS_ID;
    self->statusListener = nullptr;
    const bool installed =
        PRESParticipant_assertService(presentationParticipant, self->serviceClassId, &self->service->table, worker);
    if (!installed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "install publish/subscribe service");
        result = DDS_RETCODE_ERROR;
    } else if (remoteEndpointConfigListener != nullptr && remoteEndpointConfigListener->entries[0] != nullptr &&
               remoteEndpointConfigListener->entries[1] != nullptr &&
               remoteEndpointConfigListener->entries[2] != nullptr &&
               !PRESParticipant_setRemoteEndpointconfigListener(presentationParticipant, self->serviceClassId,
                                                                remoteEndpointConfigListener, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "RemoteEndpointConfigListener");
        result = DDS_RETCODE_ERROR;
    }
    if (result != DDS_RETCODE_OK) {
        DDS_DomainParticipantService_unwind(self, presentationParticipant, installed, worker);
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantService_enable(DDS_DomainParticipantService *self, REDAWorker *worker)
{
    PRESService *table = &self->service->table;
    int32_t reason = 0;
    if (!table->enable(table, &reason, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "enable publish/subscribe service");
        return DDS_ReturnCode_from_presentation_retcode(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantService_prefinalize(DDS_DomainParticipantService *self,
                                                          PRESParticipant *presentationParticipant, REDAWorker *worker)
{
    if (self->service == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (!PRESParticipant_setRemoteEndpointconfigListener(presentationParticipant, self->serviceClassId, nullptr,
                                                         worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "RemoteEndpointConfigListener");
        return DDS_RETCODE_ERROR;
    }
    int32_t status = 0;
    /* A service never installed is no reason to leave it running. */
    (void)PRESParticipant_removeService(presentationParticipant, &status, self->serviceClassId, worker);
    PRESService *table = &self->service->table;
    int32_t reason = 0;
    if (!table->shutdown(table, &reason, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "shut down publish/subscribe service");
        return DDS_ReturnCode_from_presentation_retcode(reason);
    }
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantService_finalize(DDS_DomainParticipantService *self, DDS_DomainParticipant *participant,
                                           REDAWorker *worker)
{
    if (self != nullptr) {
        DDS_DomainParticipantService_unset_status_listener(self, participant, worker);
        DDS_DomainParticipantService_deleteService(self, worker);
    }
}

void DDS_DomainParticipantService_get_qos(const DDS_DomainParticipantService *self, DDS_DomainParticipantQos *qos,
                                          REDAWorker *worker)
{
    (void)worker;
    PRESPsServiceProperty property;
    DDS_DomainParticipantService_defaultProperty(&property);
    PRESPsService_getProperty(self->service, &property);
    DDS_DomainParticipantQos_from_service_property(qos, &property);
}
