#include "dds/domain/TrustPluginsChannel.h"

#include <string.h>

#include "dds/domain/TrustPluginsLogI.h"
#include "pres/participant/BuiltinChannelForwarder.h"
#include "pres/participant/SecurityChannel.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/*
 * Two buffers to start with, no upper bound; each pool guards itself, since
 * samples come and go on any thread of the presentation layer. The pools do
 * not zero: the sample operations do, and wipe tokens before they go back.
 */
const REDAFastBufferPoolProperty DDS_TRUST_CHANNEL_POOL_PROPERTY = {
    {2, -1, -1}, QEL_TRUE, QEL_FALSE, QEL_FALSE, QEL_FALSE};

} // namespace

DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_initialize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                     const DDS_DomainParticipantQos *,
                                                                     DDS_Long serviceId, PRESParticipant *participant,
                                                                     COMMENDFacade *, REDAExclusiveArea *,
                                                                     REDAExclusiveArea *, REDAWorker *worker)
{
    memset(self, 0, sizeof(*self));
    self->context.presentation_participant = participant;
    self->context.generic_message_pool =
        REDAFastBufferPool_new((int32_t)sizeof(DDS_ParticipantGenericMessage), 8, &DDS_TRUST_CHANNEL_POOL_PROPERTY);
    if (self->context.generic_message_pool != nullptr) {
        self->context.data_holder_pool =
            REDAFastBufferPool_new((int32_t)sizeof(DDS_DataHolder_t), 4, &DDS_TRUST_CHANNEL_POOL_PROPERTY);
    }
    if (self->context.generic_message_pool == nullptr || self->context.data_holder_pool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "generic message pool");
        DDS_DomainParticipantTrustPluginsChannel_finalize(self, worker);
        return DDS_RETCODE_ERROR;
    }
    PRESSecurityChannelProperty property;
    memset(&property, 0, sizeof(property));
    property.serviceClassId = serviceId;
    property.forwarderUserData[0] = self->context.presentation_participant;
    property.forwarderUserData[1] = self->context.generic_message_pool;
    property.forwarderUserData[2] = self->context.data_holder_pool;
    self->channel = PRESSecurityChannel_new(participant, &property, worker);
    if (self->channel == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "security channel");
        DDS_DomainParticipantTrustPluginsChannel_finalize(self, worker);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_enableI(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                  PRESParticipant *, REDAWorker *worker)
{
    if (!PRESSecurityChannel_enable(self->channel, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "security channel");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantTrustPluginsChannel_shutdownI(DDS_DomainParticipantTrustPluginsChannel *,
                                                                    REDAWorker *)
{
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantTrustPluginsChannel_finalize(DDS_DomainParticipantTrustPluginsChannel *self,
                                                       REDAWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    if (self->channel != nullptr) {
        PRESSecurityChannel_delete(self->channel, worker);
        self->channel = nullptr;
    }
    if (self->context.data_holder_pool != nullptr) {
        REDAFastBufferPool_delete(self->context.data_holder_pool);
        self->context.data_holder_pool = nullptr;
    }
    if (self->context.generic_message_pool != nullptr) {
        REDAFastBufferPool_delete(self->context.generic_message_pool);
        self->context.generic_message_pool = nullptr;
    }
    self->context.presentation_participant = nullptr;
}

DDS_ParticipantGenericMessage *
DDS_DomainParticipantTrustPluginsChannel_getSample(DDS_DomainParticipantTrustPluginsChannel *self, DDS_Long kind)
{
    const PRESPsServiceBuiltinChannelSampleSource source = {&self->context, nullptr};
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(kind, &source);
}

DDS_Boolean DDS_DomainParticipantTrustPluginsChannel_returnSample(DDS_DomainParticipantTrustPluginsChannel *self,
                                                                  DDS_Long kind, DDS_ParticipantGenericMessage *sample)
{
    return DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(kind, &self->context, sample,
                                                                                      DDS_BOOLEAN_TRUE);
}
