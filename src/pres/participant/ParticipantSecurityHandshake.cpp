#include <string.h>

#include "log/Log.h"
#include "pres/common/SampleSignature.h"
#include "pres/participant/ParticipantSecurityI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Handshake and auth-request messages of peers. Each step runs inside the
 * participant's table area so that the follow-up (authorization, removal,
 * ignoring) sees the record the step left; the sample-hash list of the peer
 * makes a repeated message count once.
 */

namespace {

const char kHandshakeTable[] = "remoteParticipant";

void logRemote(PRESParticipant *self, uint32_t level, const MIGRtpsGuidPrefix *remote, const char *text)
{
    QEL_LOG(level, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs, PRES_PARTICIPANT_PREFIXES(self, remote), text);
}

void logRemoteFunction(PRESParticipant *self, const MIGRtpsGuidPrefix *remote, const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_FUNCTION_xxxxxxs,
            PRES_PARTICIPANT_PREFIXES(self, remote), text);
}

void logLocalFunction(PRESParticipant *self, const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SECURITY_FUNCTION_xxxs, self->guid.prefix.hostId,
            self->guid.prefix.appId, self->guid.prefix.instanceId, text);
}

PRESSampleHashList *sampleHashesOf(PRESRemoteParticipantRW *rw)
{
    return (PRESSampleHashList *)&rw->sampleHashes;
}

/* The checked message's record, inside the table area; null (area left) when the step cannot go on. */
REDACursor *beginStep(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                      const PRESSecurityMessageMetadata *header, int32_t kind, MIGRtpsGuidPrefix *source,
                      PRESRemoteParticipantRW **rw, REDAWorker *worker)
{
    if (!PRESParticipant_acceptSecurityMessageI(self, received, header, kind)) {
        return nullptr;
    }
    *source = PRESParticipant_getMessageSourcePrefixI(header);
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
        return nullptr;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor != nullptr && !REDACursor_gotoKeyEqual(cursor, nullptr, source)) {
        logRemote(self, QEL_LOG_LEVEL_REMOTE, source,
                  "ignoring received handshake (no discovery information available yet)");
        REDACursor_finish(cursor);
        cursor = nullptr;
    }
    if (cursor != nullptr) {
        *rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (*rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kHandshakeTable);
            REDACursor_finish(cursor);
            cursor = nullptr;
        }
    }
    if (cursor == nullptr) {
        PRESParticipant_leaveTableEAI(self, worker);
    }
    return cursor;
}

void endStep(PRESParticipant *self, REDAWorker *worker)
{
    if (!PRESParticipant_leaveTableEAI(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GIVE_SEMAPHORE);
    }
}

/* The record as a property and the values it trusts of the peer; false without a read-only area. */
bool readTrusted(PRESParticipant *self, REDACursor *cursor, PRESRemoteParticipantRW *rw,
                 PRESRemoteParticipantProperty *property, PRESRemoteParticipantDiscoveryInfo *trusted)
{
    if (!PRESParticipant_shareRemoteParticipantPropertyI(self, property, cursor, rw)) {
        return false;
    }
    PRESParticipant_getRemoteParticipantDiscoveryInfo(
        rw, (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor), trusted);
    return true;
}

/* What the handshake step leaves for after the cursor. */
struct HandshakeOutcome {
    bool reauthentication = false;
    bool remove = false;
    bool ignore = false;
    bool authorized = false;
    void *unusedSample = nullptr; /* the reply not used, or the handshake sample it replaced */
    PRESRemoteParticipantProperty property;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    bool sendTokens = false;
};

/* Step 7's sending: the reply becomes the state's handshake message; false (logged) when it could not go out. */
bool sendReply(PRESParticipant *self, PRESRemoteParticipantSecurityState *working, PRESSampleHashEntry *entry,
               void **reply, bool final, bool reauthentication, const MIGRtpsGuidPrefix *source,
               const PRESSecurityMessageMetadata *header, HandshakeOutcome *outcome, REDAWorker *worker)
{
    if (*reply == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "send auth message");
        return false;
    }
    outcome->unusedSample = working->handshakeSample;
    working->handshakeSample = *reply;
    *reply = nullptr;
    entry->userWord = final ? 1u : 0u;
    working->handshakeResend = final ? 0 : 1;
    /* a final reply goes out once now; the peer's repeated message makes it go again */
    if (!PRESParticipant_writeOrChangeWriteEvent(
            self, PRES_SECURITY_MESSAGE_AUTH, source, final ? nullptr : &working->self, &header->identity,
            working->handshakeSample, reauthentication ? QEL_TRUE : QEL_FALSE, QEL_TRUE, QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "send auth message");
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PARTICIPANT_LOG_TEXT_s, "posted auth_handshake periodic event");
    return true;
}

/* Steps 1 to 8 on the taken record. */
void runHandshakeStep(PRESParticipant *self, REDACursor *cursor, PRESRemoteParticipantRW *rw,
                      PRESRemoteParticipantSecurityState **workingOut, const PRESSecurityReceivedSample *received,
                      const PRESSecurityMessageMetadata *header, const void *message, const MIGRtpsGuidPrefix *source,
                      HandshakeOutcome *outcome, REDAWorker *worker)
{
    PRESRemoteParticipantSecurityState *current = &rw->security;
    PRESRemoteParticipantSecurityState *working = current;
    *workingOut = working;
    if (current->state == PRES_REMOTE_SECURITY_COMPUTING) {
        outcome->remove = true;
        return;
    }
    if (current->identityHandle == nullptr) {
        if (!self->security.allowUnauthenticatedParticipants) {
            logRemoteFunction(self, source,
                              "remote participant identity is null and local participant does not accept "
                              "unauthenticated participants");
            outcome->remove = true;
        }
        return;
    }
    const bool authenticated = current->state == PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED ||
                               current->state == PRES_REMOTE_SECURITY_AUTHORIZED;
    const bool reauthentication = authenticated && rw->pendingSecurity.state == PRES_REMOTE_SECURITY_HANDSHAKE;
    PRESSampleHashEntry *entry = PRESSampleHashList_find(sampleHashesOf(rw), &received->sampleHash);
    if (entry != nullptr) {
        const PRESRemoteParticipantSecurityState *answered = reauthentication ? &rw->pendingSecurity : current;
        if (entry->userWord != 0 && answered->handshakeSample != nullptr &&
            !PRESParticipant_writeOrChangeWriteEvent(self, PRES_SECURITY_MESSAGE_AUTH, source, nullptr, nullptr,
                                                     answered->handshakeSample, QEL_FALSE, QEL_FALSE, QEL_FALSE,
                                                     worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "send auth message");
            outcome->remove = true;
        }
        return;
    }
    if (authenticated) {
        if (!reauthentication) {
            logRemote(self, QEL_LOG_LEVEL_REMOTE, source,
                      "ignoring received handshake (already authenticated, no secondary authentication in progress)");
            return;
        }
        working = &rw->pendingSecurity;
        *workingOut = working;
        outcome->reauthentication = true;
    }
    entry = PRESSampleHashList_addSampleHash(sampleHashesOf(rw), self->sampleHashPool, &received->sampleHash);
    if (entry == nullptr) {
        logLocalFunction(self, "addSampleHash");
        return;
    }
    PRESSecurityChannel *channel = (PRESSecurityChannel *)self->securityChannel;
    void *reply =
        channel == nullptr ? nullptr : PRESSecurityChannel_getSample(channel, PRES_SECURITY_MESSAGE_AUTH, nullptr);
    if (reply == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "generic message sample");
    }
    const PRESSecurityPlugin *plugin = self->security.plugin;
    const bool beginning = working->handshakeHandle == nullptr;
    int32_t result = PRES_SECURITY_VALIDATION_FAILED;
    if (beginning) {
        if (plugin->beginHandshakeReply != nullptr) {
            const REDABuffer localData = {self->serializedDataLength[1], (char *)self->serializedData[1]};
            result =
                plugin->beginHandshakeReply(self, &working->handshakeHandle, reply, message, working->identityHandle,
                                            self->security.localIdentityHandle, (const uint32_t *)source, &localData);
        }
    } else if (plugin->processHandshake != nullptr) {
        result = plugin->processHandshake(self, reply, message, working->handshakeHandle, (const uint32_t *)source);
    }
    working->validationResult = result;
    bool sent = true;
    switch (result) {
    case PRES_SECURITY_VALIDATION_OK:
        working->handshakeResend = 0;
        working->state = PRES_REMOTE_SECURITY_AUTHENTICATED;
        break;
    case PRES_SECURITY_VALIDATION_FAILED:
        logRemote(self, QEL_LOG_LEVEL_REMOTE, source,
                  beginning ? "begin_handshake_reply returned VALIDATION_FAILED, ignoring received handshake message"
                            : "process_handshake returned VALIDATION_FAILED, ignoring received handshake message");
        break;
    case PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE:
    case PRES_SECURITY_VALIDATION_OK_FINAL_MESSAGE: {
        const bool final = result == PRES_SECURITY_VALIDATION_OK_FINAL_MESSAGE;
        working->state = final ? PRES_REMOTE_SECURITY_AUTHENTICATED : PRES_REMOTE_SECURITY_HANDSHAKE;
        sent =
            sendReply(self, working, entry, &reply, final, outcome->reauthentication, source, header, outcome, worker);
        if (!sent) {
            outcome->remove = true;
        }
        break;
    }
    default:
        logRemoteFunction(self, source,
                          beginning ? "begin_handshake_reply returned UNEXPECTED value"
                                    : "process_handshake returned UNEXPECTED value");
        break;
    }
    if (reply != nullptr) {
        PRESSecurityChannel_returnSample(channel, reply, PRES_SECURITY_MESSAGE_AUTH);
    }
    if (!sent || working->state != PRES_REMOTE_SECURITY_AUTHENTICATED) {
        return;
    }
    PRESRemoteParticipantDiscoveryInfo trusted;
    if (!readTrusted(self, cursor, rw, &outcome->property, &trusted)) {
        outcome->remove = true;
        return;
    }
    PRESParticipant_authorizeRemoteParticipant(self, working, &outcome->property, &trusted, source);
    if (working->state == PRES_REMOTE_SECURITY_AUTHORIZED) {
        outcome->authorized = true;
        outcome->reference = working->self;
        outcome->sendTokens = working->cryptoTokenSample != nullptr;
        return;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "authorize remote participant");
    outcome->remove = working->state == PRES_REMOTE_SECURITY_AUTHORIZING;
    outcome->ignore = working->state == PRES_REMOTE_SECURITY_NOT_AUTHORIZED;
}

} // namespace

void PRESParticipant_processHandshake(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                                      const PRESSecurityMessageMetadata *header, const void *message,
                                      REDAWorker *worker)
{
    MIGRtpsGuidPrefix source;
    PRESRemoteParticipantRW *rw = nullptr;
    REDACursor *cursor = beginStep(self, received, header, PRES_SECURITY_MESSAGE_AUTH, &source, &rw, worker);
    if (cursor == nullptr) {
        return;
    }
    HandshakeOutcome outcome;
    PRESRemoteParticipantSecurityState *working = nullptr;
    runHandshakeStep(self, cursor, rw, &working, received, header, message, &source, &outcome, worker);
    if (outcome.unusedSample != nullptr) {
        PRESSecurityChannel_returnSample((PRESSecurityChannel *)self->securityChannel, outcome.unusedSample,
                                         PRES_SECURITY_MESSAGE_AUTH);
    }
    if (working->state != PRES_REMOTE_SECURITY_HANDSHAKE &&
        !PRESParticipant_writeOrChangeWriteEvent(self, PRES_SECURITY_MESSAGE_AUTH_REQUEST, &source, &working->self,
                                                 nullptr, nullptr, QEL_FALSE, QEL_FALSE, QEL_TRUE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "cancel auth.request");
        outcome.remove = true;
    }
    /*
     * A failed re-authentication leaves the current authorization alone, but what it took goes back now: kept, the
     * pending state would refuse every later auth request of the peer, and no timeout releases a state past 2.
     */
    if (outcome.reauthentication && !outcome.authorized && (outcome.remove || outcome.ignore)) {
        PRESParticipant_finalizeRemoteParticipantSecurity(self, working);
    }
    PRESParticipant_finishRemoteParticipantI(cursor);
    const MIGRtpsGuid participantGuid = {source, 0};
    if (outcome.reauthentication && !outcome.authorized) {
        /* the current state stays; the pending one waits for another message or its timeout */
    } else if (outcome.ignore) {
        logRemote(self, QEL_LOG_LEVEL_WARNING, &source, "ignoring not authorized remote participant");
        if (!PRESParticipant_ignoreRemoteParticipant(self, &participantGuid, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "ignoreRemoteParticipant");
        }
    } else if (outcome.remove) {
        logRemote(self, QEL_LOG_LEVEL_WARNING, &source, "removing remote participant");
        int32_t status = 0;
        if (!PRESParticipant_removeRemoteParticipantWithEndpoints(self, &status, &source, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "removeRemoteParticipant");
        }
    } else if (outcome.authorized) {
        int32_t status = 0;
        if (!PRESParticipant_onAfterExistingRemoteParticipantAuthorized(
                self, &status, &self->guid.prefix, &source, &outcome.reference, &outcome.property,
                outcome.sendTokens ? QEL_TRUE : QEL_FALSE, outcome.reauthentication ? QEL_TRUE : QEL_FALSE, worker)) {
            QEL_LOG(status == PRES_PARTICIPANT_RETCODE_NOT_FOUND ? QEL_LOG_LEVEL_WARNING : QEL_LOG_LEVEL_ERROR,
                    PRES_PARTICIPANT_LOG_FAILURE_s, "onAfterExistingRemoteParticipantAuthorized");
        }
    }
    endStep(self, worker);
}

void PRESParticipant_processAuthRequest(PRESParticipant *self, const PRESSecurityReceivedSample *received,
                                        const PRESSecurityMessageMetadata *header, const void *message,
                                        REDAWorker *worker)
{
    MIGRtpsGuidPrefix source;
    PRESRemoteParticipantRW *rw = nullptr;
    REDACursor *cursor = beginStep(self, received, header, PRES_SECURITY_MESSAGE_AUTH_REQUEST, &source, &rw, worker);
    if (cursor == nullptr) {
        return;
    }
    bool switchOver = false;
    bool sendTokens = false;
    PRESRemoteParticipantProperty property;
    REDAWeakReference reference = rw->security.self;
    const int32_t current = rw->security.state;
    if ((current == PRES_REMOTE_SECURITY_AUTHENTICATED || current == PRES_REMOTE_SECURITY_AUTHORIZED) &&
        rw->pendingSecurity.state == PRES_REMOTE_SECURITY_NONE) {
        QELBool duplicate = QEL_FALSE;
        PRESRemoteParticipantDiscoveryInfo trusted;
        if (!PRESSampleHashList_assertSampleHash(sampleHashesOf(rw), &duplicate, self->sampleHashPool,
                                                 &received->sampleHash)) {
            logLocalFunction(self, "assertSampleHash");
        } else if (!duplicate) {
            logRemote(self, QEL_LOG_LEVEL_REMOTE, &source, "processing auth request...");
            if (readTrusted(self, cursor, rw, &property, &trusted)) {
                PRESRemoteParticipantSecurityState *pending = &rw->pendingSecurity;
                *pending = PRESRemoteParticipantSecurityState_g_released;
                PRESParticipant_getRemoteParticipantInitialSecurityState(self, pending, &rw->security, &reference,
                                                                         &property, &trusted, &source, message, worker);
                if (pending->state == PRES_REMOTE_SECURITY_AUTHORIZED) {
                    switchOver = true;
                    sendTokens = pending->cryptoTokenSample != nullptr;
                } else if (pending->state != PRES_REMOTE_SECURITY_HANDSHAKE) {
                    PRESParticipant_finalizeRemoteParticipantSecurity(self, pending);
                }
            }
        }
    }
    PRESParticipant_finishRemoteParticipantI(cursor);
    if (switchOver) {
        int32_t status = 0;
        if (!PRESParticipant_onAfterExistingRemoteParticipantAuthorized(
                self, &status, &self->guid.prefix, &source, &reference, &property, sendTokens ? QEL_TRUE : QEL_FALSE,
                QEL_TRUE, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "onAfterExistingRemoteParticipantAuthorized");
        }
    }
    endStep(self, worker);
}
