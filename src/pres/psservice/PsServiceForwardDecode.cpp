#include "pres/participant/ParticipantSecurity.h"
#include "pres/psservice/PsServiceI.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_forwardDecode(MIGSecurityInterceptor *listener, REDABuffer *decoded, const REDABuffer *encoded,
                                    int32_t kind, const MIGRtpsGuidPrefix *sourcePrefix, REDAWorker *worker)
{
    PRESPsService *self = ((PRESPsServiceSecurityDecoder *)listener)->service;
    const bool submessage = kind == MIG_SECURITY_DECODE_SUBMESSAGE;
    REDACursor *cursors[2] = {nullptr, nullptr};
    if (submessage) {
        /* A submessage is decoded with the match it belongs to held still: neither table may change meanwhile. */
        cursors[0] = PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
        cursors[1] = cursors[0] != nullptr
                         ? PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker)
                         : nullptr;
        if (cursors[1] == nullptr) {
            if (cursors[0] != nullptr) {
                REDACursor_finish(cursors[0]);
            }
            return QEL_FALSE;
        }
    }
    const QELBool ok = PRESParticipant_decode(self->participant, decoded, encoded, submessage ? QEL_FALSE : QEL_TRUE,
                                              sourcePrefix, worker);
    if (!ok) {
        const MIGRtpsGuidPrefix &local = self->participant->guid.prefix;
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_SECURITY_PARTICIPANTS_xxxxxxs, local.hostId, local.appId,
                local.instanceId, sourcePrefix->hostId, sourcePrefix->appId, sourcePrefix->instanceId,
                "failed to decode (message/submessage). Dropping message...");
    }
    if (submessage) {
        REDACursor_finish(cursors[1]);
        REDACursor_finish(cursors[0]);
    }
    return ok;
}

void PRESPsService_installSecurityDecoderI(PRESPsService *self, QELBool install)
{
    MIGInterpreter *interpreter = self->facade != nullptr ? self->facade->interpreter : nullptr;
    if (interpreter == nullptr) {
        return;
    }
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    MIGInterpreter_getProperty(interpreter, &property);
    if (install) {
        property.securityInterceptor = &self->securityDecoder.base;
    } else if (property.securityInterceptor == &self->securityDecoder.base) {
        /* The interpreter outlives the service: it must not call into a deleted one. */
        property.securityInterceptor = nullptr;
    } else {
        return;
    }
    MIGInterpreter_setProperty(interpreter, &property);
}
