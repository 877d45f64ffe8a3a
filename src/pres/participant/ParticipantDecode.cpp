#include <string.h>

#include "log/Log.h"
#include "pres/participant/ParticipantSecurityI.h"
#include "reda/Buffer.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Incoming protected traffic: the sender's crypto handle comes from its
 * record, so only an authorized peer's messages are ever decoded.
 */

namespace {

const char kDecodeTable[] = "remoteParticipant";

void logDecodeRefusal(PRESParticipant *self, const MIGRtpsGuidPrefix *source, const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_FUNCTION_xxxxxxs,
            PRES_PARTICIPANT_PREFIXES(self, source), text);
}

/* The peer's crypto handle; false (logged) when there is none to decode with. */
bool remoteCryptoHandle(PRESParticipant *self, const MIGRtpsGuidPrefix *source, PRESSecurityHandle *handle,
                        REDAWorker *worker)
{
    if (memcmp(source, &self->guid.prefix, sizeof(*source)) == 0) {
        *handle = self->security.localCryptoHandle;
        return true;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return false;
    }
    PRESRemoteParticipantInterceptorHandleNode *node = nullptr;
    bool ok = false;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, source)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_KEY_s, kDecodeTable);
    } else if (!REDACursor_copyReadWriteArea(cursor, nullptr, &node, (int32_t)sizeof(node),
                                             (int32_t)offsetof(PRESRemoteParticipantRW, security), QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, kDecodeTable);
    } else if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs,
                PRES_PARTICIPANT_PREFIXES(self, source),
                "received encoded message from participant that's not yet authorized. Dropping message...");
    } else if (node->base.handle == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs,
                PRES_PARTICIPANT_PREFIXES(self, source), "could not retrieve remote participant interceptor handle");
    } else {
        *handle = node->base.handle;
        ok = true;
    }
    REDACursor_finish(cursor);
    return ok;
}

bool decodeSubmessage(PRESParticipant *self, const PRESSecurityPlugin *plugin, REDABuffer *decoded,
                      const REDABuffer *encoded, const MIGRtpsGuidPrefix *source, PRESSecurityHandle remote)
{
    int32_t category = 0;
    PRESSecurityHandle first = nullptr;
    PRESSecurityHandle second = nullptr;
    if (plugin->preprocessSecureSubmessage == nullptr ||
        !plugin->preprocessSecureSubmessage(self, &category, &first, &second, encoded, self->security.localCryptoHandle,
                                            remote)) {
        logDecodeRefusal(self, source, "preprocess_secure_submsg. Dropping submessage...");
        return false;
    }
    if (category == 1) {
        if (plugin->decodeDataReaderSubmessage == nullptr ||
            !plugin->decodeDataReaderSubmessage(self, decoded, encoded, first, second)) {
            logDecodeRefusal(self, source, "decode_datareader_submessage. Dropping submessage...");
            return false;
        }
        return true;
    }
    if (category == 2) {
        if (plugin->decodeDataWriterSubmessage == nullptr ||
            !plugin->decodeDataWriterSubmessage(self, decoded, encoded, first, second)) {
            logDecodeRefusal(self, source, "decode_datawriter_submessage. Dropping submessage...");
            return false;
        }
        return true;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_SECURITY_xxxxxxs, PRES_PARTICIPANT_PREFIXES(self, source),
            "preprocessInterceptorSubmsg forwarder returned unknown secureSubmessageCategory. Dropping submessage...");
    return false;
}

} // namespace

QELBool PRESParticipant_decode(PRESParticipant *self, REDABuffer *decoded, const REDABuffer *encoded,
                               QELBool wholeMessage, const MIGRtpsGuidPrefix *sourcePrefix, REDAWorker *worker)
{
    decoded->length = 0;
    decoded->pointer = nullptr;
    const PRESSecurityPlugin *plugin = self->security.plugin;
    PRESSecurityHandle remote = nullptr;
    if (plugin == nullptr || !remoteCryptoHandle(self, sourcePrefix, &remote, worker)) {
        return QEL_FALSE;
    }
    bool ok = false;
    if (wholeMessage) {
        ok = plugin->decodeRtpsMessage != nullptr &&
             plugin->decodeRtpsMessage(self, decoded, encoded, self->security.localCryptoHandle, remote);
        if (!ok) {
            logDecodeRefusal(self, sourcePrefix, "decode_rtps_message. Dropping message...");
        }
    } else {
        ok = decodeSubmessage(self, plugin, decoded, encoded, sourcePrefix, remote);
    }
    /* a transform that claims success without bytes has decoded nothing */
    if (!ok || decoded->length < 0 || (decoded->length > 0 && decoded->pointer == nullptr)) {
        decoded->length = 0;
        decoded->pointer = nullptr;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
