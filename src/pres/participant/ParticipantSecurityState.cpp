#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "commend/Commend.h"
#include "log/Log.h"
#include "osapi/Clock.h"
#include "pres/participant/ParticipantSecurityI.h"
#include "reda/Buffer.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Where a remote participant's authentication stands: the state it starts
 * in, authorization once the handshake succeeded, the timeout that ends an
 * authentication that never completes, and the switch to a new state after
 * a re-authentication.
 */

namespace {

const char kSecurityStateTable[] = "remoteParticipant";
const char kCompatibilityVersion[] = "dds.participant.trust_plugins.compatibility_mode.version_id";

/* A decimal number at text[0]: digits only, at most 65535. */
bool parseVersionNumber(const char *text, uint8_t *value)
{
    uint32_t number = 0;
    int32_t digits = 0;
    while (text[digits] >= '0' && text[digits] <= '9') {
        number = number * 10u + (uint32_t)(text[digits] - '0');
        if (number > 0xFFFFu) {
            return false;
        }
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    *value = (uint8_t)(number & 0xFFu);
    return true;
}

/* Vendor id, then major, minor, release and revision; a compatibility version replaces the first three. */
void fillPeerVersion(const PRESRemoteParticipantProperty *property, uint8_t version[6])
{
    version[0] = (uint8_t)(property->vendorId >> 8);
    version[1] = (uint8_t)(property->vendorId & 0xFFu);
    version[2] = property->productVersion.major;
    version[3] = property->productVersion.minor;
    version[4] = property->productVersion.release;
    version[5] = property->productVersion.revision;
    const char *value = PRESPropertyQosPolicy_getValue(&property->property, kCompatibilityVersion);
    if (value == nullptr || strlen(value) <= 4) {
        return;
    }
    if (value[1] != '.' || value[3] != '.') {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s,
                "unexpected format for compatibility_mode version");
    }
    const char *const names[] = {"major version", "minor version", "release version"};
    for (int32_t i = 0; i < 3; ++i) {
        if (!parseVersionNumber(value + 2 * i, &version[2 + i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, names[i]);
        }
    }
}

/* The participant data the plug-ins give peers during the handshake: the little-endian serialization. */
REDABuffer localParticipantData(const PRESParticipant *self)
{
    REDABuffer data = {self->serializedDataLength[1], (char *)self->serializedData[1]};
    return data;
}

bool sendThroughWriteEvent(PRESParticipant *self, int32_t kind, const MIGRtpsGuidPrefix *prefix,
                           const PRESRemoteParticipantSecurityState *state, void *sample, bool reauthentication,
                           REDAWorker *worker)
{
    return PRESParticipant_writeOrChangeWriteEvent(self, kind, prefix, &state->self, nullptr, sample,
                                                   reauthentication ? QEL_TRUE : QEL_FALSE, QEL_TRUE, QEL_FALSE,
                                                   worker) != QEL_FALSE;
}

/* What the plug-in's first answer makes of the state. */
void applyPreAuthenticatedResult(PRESParticipant *self, PRESRemoteParticipantSecurityState *state, bool existing,
                                 bool allowUnauthenticated, const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    switch (state->validationResult) {
    case PRES_SECURITY_VALIDATION_OK:
        state->state = PRES_REMOTE_SECURITY_AUTHENTICATED;
        return;
    case PRES_SECURITY_VALIDATION_FAILED:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s,
                "get pre-authenticated remote participant security state");
        if (allowUnauthenticated) {
            PRESParticipant_allowUnauthenticatedRemoteParticipant(self, state, prefix);
        }
        return;
    case PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE:
    case PRES_SECURITY_VALIDATION_OK_FINAL_MESSAGE:
        break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "unexpected validation result");
        return;
    }
    if (state->handshakeHandle != nullptr) {
        state->handshakeResend = 1;
        if (!sendThroughWriteEvent(self, PRES_SECURITY_MESSAGE_AUTH, prefix, state, state->handshakeSample, existing,
                                   worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "send auth message");
            return;
        }
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PARTICIPANT_LOG_TEXT_s, "posted auth_handshake periodic event");
    }
    if (state->validationResult == PRES_SECURITY_VALIDATION_OK_FINAL_MESSAGE) {
        state->state = PRES_REMOTE_SECURITY_AUTHENTICATED;
        return;
    }
    state->state = PRES_REMOTE_SECURITY_HANDSHAKE;
    if (!existing && state->authRequestSample != nullptr) {
        if (!sendThroughWriteEvent(self, PRES_SECURITY_MESSAGE_AUTH_REQUEST, prefix, state, state->authRequestSample,
                                   false, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "start auth.request");
            return;
        }
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PARTICIPANT_LOG_TEXT_s, "posted auth_request periodic event");
    }
}

/* The found record's RW area taken; null (cursor finished) when it cannot be. */
REDACursor *modifyFoundRecord(REDACursor *cursor, PRESRemoteParticipantRW **rw)
{
    *rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (*rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kSecurityStateTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

/*
 * A crypto handle the plug-in registered for an authorization that then failed: no state keeps it, so nothing
 * would ever unregister it.
 */
void unregisterUnkeptCryptoHandle(PRESParticipant *self, PRESSecurityHandle cryptoHandle)
{
    const PRESSecurityPlugin *plugin = self->security.plugin;
    if (cryptoHandle == nullptr || plugin->unregisterParticipant == nullptr ||
        plugin->unregisterParticipant(self, cryptoHandle)) {
        return;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SECURITY_FUNCTION_xxxs, self->guid.prefix.hostId,
            self->guid.prefix.appId, self->guid.prefix.instanceId, "unregister participant");
}

QELNtpTime participantNow(PRESParticipant *self)
{
    QELNtpTime now = {0, 0u};
    QELClock *clock = self->clock;
    if (clock == nullptr && self->facade != nullptr) {
        clock = self->facade->clock;
    }
    if (clock != nullptr) {
        clock->getTime(clock, &now);
    }
    return now;
}

} // namespace

QELBool PRESRemoteParticipantProperty_hasIdentityToken(const PRESRemoteParticipantProperty *self)
{
    const DDS_DataHolder_t &token = self->identityToken;
    return token.class_id != nullptr || token.properties.length != 0 || token.binary_properties.length != 0;
}

void PRESParticipant_logSecurityI(PRESParticipant *self, int32_t level, const char *function, const char *format, ...)
{
    const PRESSecurityPlugin *plugin = self->security.plugin;
    if (plugin == nullptr || plugin->log == nullptr) {
        return;
    }
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    plugin->log(self, level, "Authentication", function, text);
}

REDACursor *PRESParticipant_modifyRemoteParticipantByKeyI(PRESParticipant *self, int32_t slot,
                                                          const MIGRtpsGuidPrefix *prefix, PRESRemoteParticipantRW **rw,
                                                          int32_t missingLevel, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, slot, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, prefix)) {
        if (missingLevel != 0) {
            QEL_LOG((uint32_t)missingLevel, PRES_PARTICIPANT_LOG_GOTO_KEY_s, kSecurityStateTable);
        }
        REDACursor_finish(cursor);
        return nullptr;
    }
    return modifyFoundRecord(cursor, rw);
}

REDACursor *PRESParticipant_modifyRemoteParticipantByReferenceI(PRESParticipant *self, int32_t slot,
                                                                const REDAWeakReference *reference,
                                                                PRESRemoteParticipantRW **rw, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, slot, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PARTICIPANT_LOG_GOTO_WR_s, kSecurityStateTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return modifyFoundRecord(cursor, rw);
}

void PRESParticipant_finishRemoteParticipantI(REDACursor *cursor)
{
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
}

QELBool PRESParticipant_shareRemoteParticipantPropertyI(PRESParticipant *self, PRESRemoteParticipantProperty *property,
                                                        REDACursor *cursor, const PRESRemoteParticipantRW *rw)
{
    const PRESRemoteParticipantRO *ro = (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, kSecurityStateTable);
        return QEL_FALSE;
    }
    PRESRemoteParticipantProperty_initialize(property);
    PRESParticipant_copyRoToImmutableRemoteParticipantProperty(self, property, ro, QEL_TRUE);
    PRESParticipant_copyRwToMutableRemoteParticipantProperty(property, rw, QEL_TRUE);
    return QEL_TRUE;
}

void PRESParticipant_getRemoteParticipantInitialSecurityState(
    PRESParticipant *self, PRESRemoteParticipantSecurityState *state,
    const PRESRemoteParticipantSecurityState *existing, const REDAWeakReference *weakReference,
    const PRESRemoteParticipantProperty *property, const PRESRemoteParticipantDiscoveryInfo *trustedState,
    const MIGRtpsGuidPrefix *remotePrefix, const void *receivedAuthRequest, REDAWorker *worker)
{
    state->state = PRES_REMOTE_SECURITY_COMPUTING;
    if (!PRESParticipant_isSecurityEnabled(self)) {
        state->state = PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED;
        return;
    }
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs,
            PRES_PARTICIPANT_PREFIXES(self, remotePrefix), "getting remote participant initial state");
    state->self = *weakReference;
    const bool allowUnauthenticated = existing == nullptr && self->security.allowUnauthenticatedParticipants;
    if (!PRESRemoteParticipantProperty_hasIdentityToken(property)) {
        if (allowUnauthenticated) {
            PRESParticipant_allowUnauthenticatedRemoteParticipant(self, state, remotePrefix);
        } else {
            PRESParticipant_logSecurityI(self, PRES_SECURITY_LOG_LEVEL_WARNING, __func__,
                                         "unauthenticated remote participant %x.%x.%x denied", remotePrefix->hostId,
                                         remotePrefix->appId, remotePrefix->instanceId);
        }
        return;
    }
    PRESSecurityChannel *channel = (PRESSecurityChannel *)self->securityChannel;
    void *handshake =
        channel == nullptr ? nullptr : PRESSecurityChannel_getSample(channel, PRES_SECURITY_MESSAGE_AUTH, nullptr);
    if (handshake == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "handshake message sample");
        return;
    }
    state->handshakeSample = handshake;
    if (!PRESParticipant_postCheckAuthenticationTimeoutEvent(self, weakReference,
                                                             allowUnauthenticated ? QEL_TRUE : QEL_FALSE,
                                                             existing != nullptr ? QEL_TRUE : QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, "authentication timeout event");
        return;
    }
    uint8_t version[6];
    fillPeerVersion(property, version);
    const PRESSecurityPlugin *plugin = self->security.plugin;
    if (plugin->getPreAuthenticatedRemoteParticipantSecurityState == nullptr) {
        state->validationResult = PRES_SECURITY_VALIDATION_FAILED;
    } else {
        const REDABuffer localData = localParticipantData(self);
        state->validationResult = plugin->getPreAuthenticatedRemoteParticipantSecurityState(
            self, &state->identityHandle, &state->handshakeHandle, state->handshakeSample, &state->authRequestSample,
            &property->identityToken, (const uint32_t *)remotePrefix, version, self->security.localIdentityHandle,
            &localData, receivedAuthRequest);
    }
    applyPreAuthenticatedResult(self, state, existing != nullptr, allowUnauthenticated, remotePrefix, worker);
    if (state->state == PRES_REMOTE_SECURITY_AUTHENTICATED) {
        PRESParticipant_authorizeRemoteParticipant(self, state, property, trustedState, remotePrefix);
        if (state->state != PRES_REMOTE_SECURITY_AUTHORIZED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "authorize remote participant");
        }
    }
}

void PRESParticipant_allowUnauthenticatedRemoteParticipant(PRESParticipant *self,
                                                           PRESRemoteParticipantSecurityState *state,
                                                           const MIGRtpsGuidPrefix *remotePrefix)
{
    PRESParticipant_logSecurityI(self, PRES_SECURITY_LOG_LEVEL_WARNING, __func__,
                                 "allowing unauthenticated participant %x.%x.%x", remotePrefix->hostId,
                                 remotePrefix->appId, remotePrefix->instanceId);
    state->state = PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED;
}

void PRESParticipant_authorizeRemoteParticipant(PRESParticipant *self, PRESRemoteParticipantSecurityState *state,
                                                const PRESRemoteParticipantProperty *property,
                                                const PRESRemoteParticipantDiscoveryInfo *trustedState,
                                                const MIGRtpsGuidPrefix *remotePrefix)
{
    state->state = PRES_REMOTE_SECURITY_AUTHORIZING;
    const PRESSecurityPlugin *plugin = self->security.plugin;
    const MIGRtpsGuidPrefix &local = self->guid.prefix;
    if (!PRESParticipant_isSignatureValidationDisabled(self) &&
        (plugin->verifyRemoteParticipantTrustedState == nullptr ||
         !plugin->verifyRemoteParticipantTrustedState(self, state->identityHandle, state->handshakeHandle,
                                                      trustedState))) {
        PRESParticipant_logSecurityI(
            self, PRES_SECURITY_LOG_LEVEL_ERROR, __func__,
            "authenticated trusted state remote participant %x.%x.%x does not match the one received through "
            "discovery by local participant %x.%x.%x, removing participant...",
            remotePrefix->hostId, remotePrefix->appId, remotePrefix->instanceId, local.hostId, local.appId,
            local.instanceId);
        return;
    }
    const MIGRtpsGuid remoteGuid = {*remotePrefix, 0x1C1u};
    if (!PRESParticipant_checkSecurityInfoMatching(self, &property->securityInfo, &remoteGuid)) {
        PRESParticipant_logSecurityI(self, PRES_SECURITY_LOG_LEVEL_ERROR, __func__,
                                     "security info for authenticated remote participant %x.%x.%x  does not match the "
                                     "one for local participant %x.%x.%x, ignoring participant...",
                                     remotePrefix->hostId, remotePrefix->appId, remotePrefix->instanceId, local.hostId,
                                     local.appId, local.instanceId);
        state->state = PRES_REMOTE_SECURITY_NOT_AUTHORIZED;
        return;
    }
    PRESSecurityHandle cryptoHandle = nullptr;
    if (plugin->getAuthenticatedRemoteParticipantSecurityState == nullptr ||
        !plugin->getAuthenticatedRemoteParticipantSecurityState(
            self, &state->permissionsHandle, &state->sharedSecretHandle, &cryptoHandle, &state->cryptoTokenSample,
            state->handshakeHandle, state->identityHandle, property, &self->security, (const uint32_t *)remotePrefix)) {
        PRESParticipant_logSecurityI(self, PRES_SECURITY_LOG_LEVEL_ERROR, __func__,
                                     "unauthorized remote participant %x.%x.%x denied by local participant %x.%x.%x",
                                     remotePrefix->hostId, remotePrefix->appId, remotePrefix->instanceId, local.hostId,
                                     local.appId, local.instanceId);
        state->state = PRES_REMOTE_SECURITY_NOT_AUTHORIZED;
        unregisterUnkeptCryptoHandle(self, cryptoHandle);
        return;
    }
    if (cryptoHandle != nullptr) {
        PRESRemoteParticipantInterceptorHandleNode *node =
            self->interceptorHandlePool == nullptr
                ? nullptr
                : (PRESRemoteParticipantInterceptorHandleNode *)REDAFastBufferPool_getBuffer(
                      self->interceptorHandlePool, -1);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, "remoteParticipantInterceptorHandle");
            unregisterUnkeptCryptoHandle(self, cryptoHandle);
            return;
        }
        memset(node, 0, sizeof(*node));
        node->base.handle = cryptoHandle;
        REDAInlineList_addNodeToBackEA(&self->interceptorHandles, &node->base.node);
        state->interceptorNode = node;
    }
    state->state = PRES_REMOTE_SECURITY_AUTHORIZED;
}

QELBool PRESParticipant_postCheckAuthenticationTimeoutEvent(PRESParticipant *self,
                                                            const REDAWeakReference *weakReference,
                                                            QELBool allowUnauthenticated, QELBool existing,
                                                            REDAWorker *)
{
    PRESCheckAuthenticationEventData data;
    memset(&data, 0, sizeof(data));
    data.remoteParticipant = *weakReference;
    data.existing = existing ? 1 : 0;
    data.allowUnauthenticated = allowUnauthenticated ? 1 : 0;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime now = participantNow(self);
    const QELNtpTime due = QELEvent_addTimeSaturated(&now, &self->authenticationTimeout);
    const QELNtpTime noSnooze = {0, 0u};
    /* Set once, before the first event names it: the event thread reads it as it fires an earlier one. */
    PRESParticipantEventHandler &handler = self->checkAuthenticationHandler;
    if (handler.listener.onEvent == nullptr) {
        handler.listener.onEvent = PRESParticipant_onCheckAuthenticationInProgressListenerEvent;
        handler.participant = self;
    }
    QELEventGenerator *generator = self->facade == nullptr ? nullptr : self->facade->eventGenerator;
    if (generator == nullptr || !generator->postEvent(generator, &due, &noSnooze, &handler.listener, storage,
                                                      PRES_CHECK_AUTHENTICATION_EVENT_IDENTITY_SIZE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ADD_s, "check authentication in progress event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int32_t PRESParticipant_onCheckAuthenticationInProgressListenerEvent(const QELEventListener *listener, QELNtpTime *,
                                                                     QELNtpTime *, const QELNtpTime *,
                                                                     const QELNtpTime *, const QELNtpTime *,
                                                                     void *storage, REDAWorker *worker)
{
    PRESParticipant *self = ((const PRESParticipantEventHandler *)listener)->participant;
    PRESCheckAuthenticationEventData data;
    memcpy(&data, storage, sizeof(data));
    /* the table area keeps the record's buffers, which the switch-over borrows, from being removed */
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return 0;
    }
    PRESRemoteParticipantRW *rw = nullptr;
    REDACursor *cursor = PRESParticipant_modifyRemoteParticipantByReferenceI(
        self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT_2, &data.remoteParticipant, &rw, worker);
    if (cursor == nullptr) {
        PRESParticipant_leaveTableEAI(self, worker);
        return 0;
    }
    const MIGRtpsGuidPrefix prefix = *(const MIGRtpsGuidPrefix *)REDACursor_getKey(cursor);
    PRESRemoteParticipantSecurityState *state = data.existing ? &rw->pendingSecurity : &rw->security;
    bool remove = false;
    bool switchOver = false;
    PRESRemoteParticipantProperty property;
    switch (state->state) {
    case PRES_REMOTE_SECURITY_COMPUTING:
    case PRES_REMOTE_SECURITY_HANDSHAKE:
        state->handshakeResend = 0;
        if (data.existing) {
            PRESParticipant_finalizeRemoteParticipantSecurity(self, state);
        } else if (data.allowUnauthenticated) {
            state->state = PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED;
            switchOver = PRESParticipant_shareRemoteParticipantPropertyI(self, &property, cursor, rw) != QEL_FALSE;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs,
                    PRES_PARTICIPANT_PREFIXES(self, &prefix),
                    "authentication has timed out: removing remote participant state to allow the participants to "
                    "start a new discovery and authentication process at a later point");
            remove = true;
        }
        break;
    case PRES_REMOTE_SECURITY_AUTHENTICATED:
    case PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED:
    case PRES_REMOTE_SECURITY_AUTHORIZED:
        state->handshakeResend = 0;
        break;
    case PRES_REMOTE_SECURITY_NONE:
        break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "unexpected remote participant security status");
        break;
    }
    PRESParticipant_finishRemoteParticipantI(cursor);
    if (switchOver) {
        int32_t status = 0;
        PRESParticipant_onAfterExistingRemoteParticipantAuthorized(self, &status, &self->guid.prefix, &prefix,
                                                                   &data.remoteParticipant, &property, QEL_FALSE,
                                                                   QEL_FALSE, worker);
    } else if (remove) {
        int32_t status = 0;
        PRESParticipant_removeRemoteParticipantWithEndpoints(self, &status, &prefix, worker);
    }
    PRESParticipant_leaveTableEAI(self, worker);
    return 0;
}

QELBool PRESParticipant_onAfterExistingRemoteParticipantAuthorized(
    PRESParticipant *self, int32_t *status, const MIGRtpsGuidPrefix *, const MIGRtpsGuidPrefix *remotePrefix,
    const REDAWeakReference *weakReference, const PRESRemoteParticipantProperty *property, QELBool sendTokens,
    QELBool reauthentication, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    const MIGRtpsGuid remoteGuid = {*remotePrefix, 0x1C1u};
    if (reauthentication) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PARTICIPANT_LOG_TEXT_s, "removing remote participant's endpoints");
        const MIGRtpsGuid pattern = {*remotePrefix, 0};
        if (!PRESParticipant_removeMatchingRemoteEndpointsByGuid(self, &pattern, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, "remote endpoints");
            return QEL_FALSE;
        }
        PRESRemoteParticipantRW *rw = nullptr;
        REDACursor *cursor = PRESParticipant_modifyRemoteParticipantByReferenceI(
            self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, weakReference, &rw, worker);
        if (cursor == nullptr) {
            return QEL_FALSE;
        }
        /* the new authorization has handles of its own: every handle of the former one goes back */
        PRESParticipant_finalizeRemoteParticipantSecurity(self, &rw->security);
        rw->security = rw->pendingSecurity;
        rw->pendingSecurity = PRESRemoteParticipantSecurityState_g_released;
        PRESParticipant_finishRemoteParticipantI(cursor);
    }
    int32_t channelStatus = 0;
    const QELBool channelsAsserted = reauthentication
                                         ? PRESParticipant_assertReauthenticatedRemoteParticipantToBuiltinChannelsI(
                                               self, &channelStatus, &remoteGuid, property, worker)
                                         : PRESParticipant_assertRemoteParticipantToBuiltinChannels(
                                               self, &channelStatus, QEL_FALSE, worker, nullptr, &remoteGuid, property);
    if (!channelsAsserted) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "assert remote participant to builtin channels");
    }
    if (sendTokens && !PRESParticipant_writeOrChangeWriteEvent(self, PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS,
                                                               remotePrefix, weakReference, nullptr, nullptr, QEL_FALSE,
                                                               QEL_FALSE, QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "send participant crypto tokens");
    }
    const PRESParticipantConfigListener *listener = self->configListener;
    if (listener != nullptr && listener->onAfterRemoteParticipantAuthenticated != nullptr &&
        !listener->onAfterRemoteParticipantAuthenticated(listener->param, &remoteGuid, property, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_FAILURE_s, "onAfterRemoteParticipantAuthenticated");
        int32_t removeStatus = 0;
        PRESParticipant_removeRemoteParticipantWithEndpoints(self, &removeStatus, remotePrefix, worker);
        *status = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
        return QEL_FALSE;
    }
    *status = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}
