#include <string.h>

#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantParts.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static const DDS_Long DDS_DomainParticipantConcurrency_g_defaultTableLevel = 10;
static const DDS_Long DDS_DomainParticipantConcurrency_g_recordLevel = 40;
static const DDS_Long DDS_DomainParticipantConcurrency_g_databaseLevel = 50;

DDS_ReturnCode_t DDS_DomainParticipantConcurrency_initialize(DDS_DomainParticipantConcurrency *self,
                                                             REDAWorkerFactory *workerFactory,
                                                             const DDS_ExclusiveAreaQosPolicy *policy)
{
    memset(self, 0, sizeof(*self));
    self->defaultPublisherLevel = 30;
    self->defaultSubscriberLevel = 20;
    self->qosLevel = policy->level;
    self->tableEA = REDAWorkerFactory_createExclusiveArea(
        workerFactory, policy->level == -1 ? DDS_DomainParticipantConcurrency_g_defaultTableLevel : policy->level);
    if (self->tableEA == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "table EA");
        DDS_DomainParticipantConcurrency_finalize(self, workerFactory);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (policy->use_shared_exclusive_area) {
        self->recordEA = self->tableEA;
        self->remoteEndpointEA = self->tableEA;
        self->blockingEA = self->tableEA;
        self->databaseEA = self->tableEA;
        return DDS_RETCODE_OK;
    }
    struct AreaRow {
        REDAExclusiveArea **area;
        DDS_Long level;
        const char *name;
    };
    const AreaRow rows[] = {
        {&self->recordEA, DDS_DomainParticipantConcurrency_g_recordLevel, "record EA"},
        {&self->remoteEndpointEA, DDS_DomainParticipantConcurrency_g_recordLevel, "remote endpoint EA"},
        {&self->blockingEA, DDS_DomainParticipantConcurrency_g_recordLevel, "blocking EA"},
        {&self->databaseEA, DDS_DomainParticipantConcurrency_g_databaseLevel, "database EA"},
    };
    for (const AreaRow &row : rows) {
        *row.area = REDAWorkerFactory_createExclusiveArea(workerFactory, row.level);
        if (*row.area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, row.name);
            DDS_DomainParticipantConcurrency_finalize(self, workerFactory);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantConcurrency_finalize(DDS_DomainParticipantConcurrency *self,
                                               REDAWorkerFactory *workerFactory)
{
    if (self == nullptr) {
        return;
    }
    REDAExclusiveArea **others[] = {&self->databaseEA, &self->blockingEA, &self->remoteEndpointEA, &self->recordEA};
    for (REDAExclusiveArea **area : others) {
        if (*area != nullptr && *area != self->tableEA) {
            REDAWorkerFactory_destroyExclusiveArea(workerFactory, *area);
        }
        *area = nullptr;
    }
    if (self->tableEA != nullptr) {
        REDAWorkerFactory_destroyExclusiveArea(workerFactory, self->tableEA);
        self->tableEA = nullptr;
    }
}

void DDS_DomainParticipantConcurrency_get_qos(const DDS_DomainParticipantConcurrency *self,
                                              DDS_ExclusiveAreaQosPolicy *policy)
{
    policy->use_shared_exclusive_area = self->recordEA == self->remoteEndpointEA &&
                                                self->recordEA == self->blockingEA &&
                                                self->recordEA == self->databaseEA
                                            ? DDS_BOOLEAN_TRUE
                                            : DDS_BOOLEAN_FALSE;
    policy->level = self->qosLevel;
}
