#include <string.h>

#include "log/Log.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/participant/SecurityChannel.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Releasing what a remote participant's security state holds: every
 * release is tried even after one failed, and the state is overwritten in
 * any case, so that nothing is released twice.
 */

const PRESRemoteParticipantSecurityState PRESRemoteParticipantSecurityState_g_released = {
    nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, 0, REDA_WEAK_REFERENCE_INITIALIZER};

namespace {

void logSecurityFunctionFailure(const PRESParticipant *self, const char *function)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SECURITY_FUNCTION_xxxs, self->guid.prefix.hostId,
            self->guid.prefix.appId, self->guid.prefix.instanceId, function);
}

/* Gives a handle back through the plug-in slot; false (logged) when the plug-in refuses. */
bool returnSecurityHandle(PRESParticipant *self, PRESSecurityPlugin_ReturnFunction release, void *handle,
                          const char *function)
{
    if (release == nullptr || release(self, handle)) {
        return true;
    }
    logSecurityFunctionFailure(self, function);
    return false;
}

bool returnSecuritySample(PRESParticipant *self, void *sample, int32_t kind, const char *what)
{
    PRESSecurityChannel *channel = (PRESSecurityChannel *)self->securityChannel;
    if (channel != nullptr && PRESSecurityChannel_returnSample(channel, sample, kind)) {
        return true;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, what);
    return false;
}

} // namespace

QELBool PRESParticipant_destroyRemoteParticipantInterceptorHandle(PRESParticipant *self,
                                                                  PRESRemoteParticipantInterceptorHandleNode *node)
{
    if (node->state == 0) {
        node->state = 1;
        return QEL_TRUE;
    }
    const bool linked = node->base.node.list == &self->interceptorHandles;
    if (linked) {
        REDAInlineList_removeNodeEA(&node->base.node);
    }
    QELBool ok = QEL_TRUE;
    const PRESSecurityPlugin *plugin = self->security.plugin;
    if (plugin != nullptr && plugin->unregisterParticipant != nullptr &&
        !plugin->unregisterParticipant(self, node->base.handle)) {
        logSecurityFunctionFailure(self, "unregister participant");
        ok = QEL_FALSE;
    }
    if (linked && self->interceptorHandlePool != nullptr) {
        REDAFastBufferPool_returnBuffer(self->interceptorHandlePool, node);
    }
    return ok;
}

QELBool PRESParticipant_copyRemoteParticipantSecurity(PRESParticipant *self,
                                                      PRESRemoteParticipantSecurityState *destination,
                                                      const PRESRemoteParticipantSecurityState *source)
{
    const PRESSecurityPlugin *plugin = self->security.plugin;
    bool ok = true;
    if (destination->cryptoTokenSample != nullptr && source->cryptoTokenSample == nullptr) {
        ok &= returnSecuritySample(self, destination->cryptoTokenSample,
                                   PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, "return crypto token message");
    }
    if (destination->interceptorNode != nullptr && source->interceptorNode == nullptr &&
        destination->interceptorNode->base.handle != nullptr &&
        !PRESParticipant_destroyRemoteParticipantInterceptorHandle(self, destination->interceptorNode)) {
        logSecurityFunctionFailure(self, "destroy remote participant interceptor handle");
        ok = false;
    }
    if (plugin != nullptr) {
        const struct {
            void *held;
            const void *kept;
            PRESSecurityPlugin_ReturnFunction release;
            const char *function;
        } handles[] = {
            {destination->permissionsHandle, source->permissionsHandle, plugin->returnPermissionsHandle,
             "return permissions handle"},
            {destination->sharedSecretHandle, source->sharedSecretHandle, plugin->returnSharedSecretHandle,
             "return shared secret handle"},
        };
        for (const auto &handle : handles) {
            if (handle.held != nullptr && handle.kept == nullptr) {
                ok &= returnSecurityHandle(self, handle.release, handle.held, handle.function);
            }
        }
    }
    if (destination->authRequestSample != nullptr && source->authRequestSample == nullptr) {
        ok &= returnSecuritySample(self, destination->authRequestSample, PRES_SECURITY_MESSAGE_AUTH_REQUEST,
                                   "return auth request message");
    }
    if (destination->handshakeSample != nullptr && source->handshakeSample == nullptr) {
        ok &= returnSecuritySample(self, destination->handshakeSample, PRES_SECURITY_MESSAGE_AUTH,
                                   "return handshake message");
    }
    if (plugin != nullptr) {
        if (destination->handshakeHandle != nullptr && source->handshakeHandle == nullptr) {
            ok &= returnSecurityHandle(self, plugin->returnHandshakeHandle, destination->handshakeHandle,
                                       "return handshake handle");
        }
        if (destination->identityHandle != nullptr && source->identityHandle == nullptr) {
            ok &= returnSecurityHandle(self, plugin->returnIdentityHandle, destination->identityHandle,
                                       "return identity handle");
        }
    }
    *destination = *source;
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESParticipant_finalizeRemoteParticipantSecurity(PRESParticipant *self,
                                                          PRESRemoteParticipantSecurityState *state)
{
    return PRESParticipant_copyRemoteParticipantSecurity(self, state, &PRESRemoteParticipantSecurityState_g_released);
}
