#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

PRESPsServiceStatusListener *DDS_DomainParticipantService_create_status_listener(DDS_DomainParticipant *participant)
{
    PRESPsServiceStatusListener *listener = nullptr;
    if (QELOsapiHeap_allocateStructure(&listener, PRESPsServiceStatusListener) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_CREATE_FAILED_s, "listener");
        return nullptr;
    }
    listener->listenerData = participant;
    listener->onNewWriterLocatorPair = DDS_DomainParticipantMonitoring_onNewWriterLocatorPair;
    listener->onDeletedWriterLocatorPair = DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair;
    listener->onNewMatchingPair = DDS_DomainParticipantMonitoring_onNewMatchingPair;
    listener->onDeletedMatchingPair = DDS_DomainParticipantMonitoring_onDeletedMatchingPair;
    return listener;
}

DDS_ReturnCode_t DDS_DomainParticipantService_set_status_listener(DDS_DomainParticipantService *self,
                                                                  DDS_DomainParticipant *participant,
                                                                  REDAWorker *worker)
{
    PRESPsServiceStatusListener *listener = DDS_DomainParticipantService_create_status_listener(participant);
    if (listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "Status Listener");
        return DDS_RETCODE_ERROR;
    }
    /* A second set replaces the first instead of leaking it. */
    DDS_DomainParticipantService_unset_status_listener(self, participant, worker);
    self->statusListener = listener;
    PRESPsService_setStatusListener(self->service, listener, worker);
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantService_unset_status_listener(DDS_DomainParticipantService *self,
                                                        DDS_DomainParticipant *participant, REDAWorker *worker)
{
    (void)participant;
    if (self->statusListener == nullptr) {
        return;
    }
    PRESPsService_setStatusListener(self->service, nullptr, worker);
    QELOsapiHeap_freeStructure(self->statusListener);
    self->statusListener = nullptr;
}
