#include <string.h>

#include "dds/domain/ParticipantChannels.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/qos/DomainParticipantQos.h"
#include "disc/simple/PluginManager.h"
#include "pres/participant/InterParticipant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_DomainParticipantLiveliness_initialize(DDS_DomainParticipantLiveliness *self,
                                                            const DDS_DomainParticipantQos *qos, DDS_Long serviceId,
                                                            PRESParticipant *participant, COMMENDFacade *facade,
                                                            REDAExclusiveArea *readerGroupEA,
                                                            REDAExclusiveArea *writerGroupEA, REDAWorker *worker)
{
    PRESInterParticipantProperty property;
    memset((void *)&property, 0, sizeof(property));
    /*
     * The QoS converts only the reliability protocols and the limits of the channel's endpoints: their other
     * policies start as every builtin endpoint's, never zero (a lease without assertions cannot be asserted and
     * the writer would not be made).
     */
    DISCBuiltinEndpointQos_setDefaultsI(&property.readerQos);
    DISCBuiltinEndpointQos_setDefaultsI(&property.writerQos);
    self->channel = nullptr;
    self->interParticipantDataMaxLength = qos->resource_limits.inter_participant_data_max_length;
    /* A policy the conversion cannot take is logged there and leaves its default. */
    DDS_DomainParticipantQos_to_liveliness_property(qos, &property);
    property.serviceId = serviceId;
    self->channel = DDS_ParticipantChannel_g_operations.interParticipantNew(participant, facade, readerGroupEA,
                                                                            writerGroupEA, &property, worker);
    if (self->channel == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "liveliness");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantLiveliness_enableI(DDS_DomainParticipantLiveliness *self,
                                                         PRESParticipant *participant, REDAWorker *worker)
{
    (void)participant;
    if (!DDS_ParticipantChannel_g_operations.interParticipantEnable(self->channel, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "liveliness");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantLiveliness_shutdownI(DDS_DomainParticipantLiveliness *self, REDAWorker *worker)
{
    if (self == nullptr || self->channel == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (!DDS_ParticipantChannel_g_operations.interParticipantShutdown(self->channel, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "liveliness");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantLiveliness_finalizeI(DDS_DomainParticipantLiveliness *self, REDAWorker *worker)
{
    if (self == nullptr || self->channel == nullptr) {
        return DDS_RETCODE_OK;
    }
    const QELBool deleted = DDS_ParticipantChannel_g_operations.interParticipantDelete(self->channel, worker);
    self->channel = nullptr;
    return deleted ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

void DDS_DomainParticipantLiveliness_get_qosI(const DDS_DomainParticipantLiveliness *self,
                                              DDS_DomainParticipantQos *qos)
{
    qos->resource_limits.inter_participant_data_max_length = self->interParticipantDataMaxLength;
}
