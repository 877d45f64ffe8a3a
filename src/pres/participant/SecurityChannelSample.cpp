#include "log/Log.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/SecurityChannel.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

const char *PRESSecurityChannel_getMessageClass(int32_t kind)
{
    static const char *const kClasses[] = {"dds.sec.auth",
                                           "com.qel.sec.auth.request",
                                           "dds.sec.participant_crypto_tokens",
                                           "dds.sec.datawriter_crypto_tokens",
                                           "dds.sec.datareader_crypto_tokens",
                                           "dds.sec.auth_request"};
    return kind >= 1 && kind <= 6 ? kClasses[kind - 1] : "UNKNOWN";
}

void *PRESSecurityChannel_getSample(PRESSecurityChannel *self, int32_t kind, const void *data)
{
    const PRESPsServiceBuiltinChannelSampleSource source = {self->forwarderUserData, data};
    void *sample = self->forwarder == nullptr
                       ? nullptr
                       : self->forwarder->createSample(self->forwarder, PRES_SECURITY_CHANNEL_TYPE_NAME, kind, &source);
    if (sample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "participant generic message sample");
    }
    return sample;
}

QELBool PRESSecurityChannel_returnSample(PRESSecurityChannel *self, void *sample, int32_t kind)
{
    if (self->forwarder != nullptr) {
        self->forwarder->deleteSample(self->forwarder, PRES_SECURITY_CHANNEL_TYPE_NAME, kind, self->forwarderUserData,
                                      sample);
    }
    return QEL_TRUE;
}
