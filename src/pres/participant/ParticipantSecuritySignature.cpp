#include <string.h>

#include "log/Log.h"
#include "pres/common/SampleSignature.h"
#include "pres/participant/ParticipantSecurityI.h"
#include "reda/Buffer.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Updates of an authenticated peer's discovery data must come from that
 * peer: signed with its identity, carrying the nonce recorded for it and an
 * epoch that never goes backwards.
 */

namespace {

bool isValidKeyHash(const MIGRtpsKeyHash *keyHash)
{
    return keyHash != nullptr && (keyHash->kind & 0x1u) != 0 && keyHash->length <= MIG_RTPS_KEY_HASH_MAX_LENGTH;
}

bool sameKeyHash(const MIGRtpsKeyHash *received, const MIGRtpsKeyHash &recorded)
{
    return (received->kind & 0x1u) == (recorded.kind & 0x1u) && received->length == recorded.length &&
           memcmp(received->value, recorded.value, received->length) == 0;
}

/* Unsigned, high words first; an equal epoch is no step back. */
bool epochBelow(uint64_t received, const uint32_t recorded[2])
{
    const uint32_t high = (uint32_t)(received >> 32);
    const uint32_t low = (uint32_t)(received & 0xFFFFFFFFu);
    return high != recorded[1] ? high < recorded[1] : low < recorded[0];
}

void logRemoteSecurity(PRESParticipant *self, uint32_t level, const MIGRtpsGuidPrefix *remote, const char *text)
{
    QEL_LOG(level, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs, PRES_PARTICIPANT_PREFIXES(self, remote), text);
}

enum SampleVerdict { kAccept, kDrop, kCheckSignature };

/* What the recorded values say of the sample; a signature that passes them is then verified. */
SampleVerdict judgeSample(PRESParticipant *self, REDACursor *cursor, PRESRemoteParticipantRW *rw,
                          const MIGRtpsGuidPrefix *remotePrefix, const PRESSampleSignature *signature,
                          uint32_t statusInfo, const MIGRtpsKeyHash *keyHash)
{
    const bool statelessReader = PRESParticipant_getStatelessDiscoveryReaderFlag(self) != 0;
    if (isValidKeyHash(keyHash) && sameKeyHash(keyHash, rw->keyHash) && statusInfo == 0) {
        if (!statelessReader) {
            return kAccept;
        }
        PRESParticipant_touchRemoteParticipantLiveliness(self, rw, QEL_FALSE, QEL_FALSE);
        return kDrop;
    }
    const int32_t state = rw->security.state;
    if (state == PRES_REMOTE_SECURITY_HANDSHAKE && statelessReader) {
        logRemoteSecurity(self, QEL_LOG_LEVEL_WARNING, remotePrefix,
                          "authentication is in progress, ignoring discovery update");
        return kDrop;
    }
    if (state != PRES_REMOTE_SECURITY_AUTHENTICATED && state != PRES_REMOTE_SECURITY_AUTHORIZED) {
        return kAccept;
    }
    const PRESRemoteParticipantRO *ro = (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, "remoteParticipant");
        return kDrop;
    }
    if (signature == nullptr) {
        if (ro->signatureNonce != 0) {
            logRemoteSecurity(self, QEL_LOG_LEVEL_ERROR, remotePrefix,
                              "received empty participant discovery sample signature");
            return kDrop;
        }
        if (self->security.nonSecureDiscoveryMutable) {
            return kAccept;
        }
        PRESParticipant_touchRemoteParticipantLiveliness(self, rw, QEL_FALSE, QEL_FALSE);
        return kDrop;
    }
    if (signature->nonce != ro->signatureNonce) {
        logRemoteSecurity(self, QEL_LOG_LEVEL_ERROR, remotePrefix,
                          "received participant discovery sample has an invalid nonce");
        return kDrop;
    }
    if (epochBelow((uint64_t)signature->epoch, rw->discoveryEpoch)) {
        logRemoteSecurity(self, QEL_LOG_LEVEL_ERROR, remotePrefix,
                          "received participant discovery sample has an invalid epoch");
        return kDrop;
    }
    return kCheckSignature;
}

} // namespace

QELBool PRESParticipant_verifyRemoteParticipantDiscoverySampleSignatureI(
    PRESParticipant *self, const MIGRtpsGuidPrefix *remotePrefix, const PRESSampleSignature *signature,
    uint32_t statusInfo, const MIGRtpsKeyHash *keyHash, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, remotePrefix)) {
        REDACursor_finish(cursor);
        return QEL_TRUE;
    }
    char signedBytes[PRES_SAMPLE_SIGNATURE_DATA_MAX_LENGTH];
    REDABuffer signedData = {(int32_t)sizeof(signedBytes), signedBytes};
    if (signature != nullptr &&
        !PRESSampleSignatureUtil_marshallSampleSignatureDataI(
            &signedData, signature->epoch, signature->nonce, statusInfo, isValidKeyHash(keyHash) ? keyHash : nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "marshall data to verify");
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    PRESRemoteParticipantRW *rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, "remoteParticipant");
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    SampleVerdict verdict = judgeSample(self, cursor, rw, remotePrefix, signature, statusInfo, keyHash);
    if (verdict == kCheckSignature) {
        /* verified under the record: its identity handle cannot be given back meanwhile */
        const uint32_t length = signature->length <= PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH
                                    ? signature->length
                                    : PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH;
        const REDABuffer signatureBuffer = {(int32_t)length, (char *)signature->value};
        verdict = kAccept;
        if (!PRESParticipant_verifySignedDataWithRemoteSecurity(&rw->security, self, remotePrefix, &signedData,
                                                                &signatureBuffer)) {
            logRemoteSecurity(self, QEL_LOG_LEVEL_ERROR, remotePrefix, "verify signed discovery sample failed");
            verdict = kDrop;
        }
    }
    PRESParticipant_finishRemoteParticipantI(cursor);
    return verdict == kAccept ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESParticipant_verifySignedDataWithRemoteSecurity(const PRESRemoteParticipantSecurityState *state,
                                                           PRESParticipant *self, const MIGRtpsGuidPrefix *remotePrefix,
                                                           const REDABuffer *signedData, const REDABuffer *signature)
{
    if (state->identityHandle == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_FUNCTION_xxxxxxs,
                PRES_PARTICIPANT_PREFIXES(self, remotePrefix), "identity is not available for remote participant");
        return QEL_FALSE;
    }
    const PRESSecurityPlugin *plugin = self->security.plugin;
    if (plugin == nullptr || plugin->verifyPrivateSignature == nullptr ||
        !plugin->verifyPrivateSignature(self, signedData, signature, state->identityHandle)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_FUNCTION_xxxxxxs,
                PRES_PARTICIPANT_PREFIXES(self, remotePrefix), "verify_private_signature");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
