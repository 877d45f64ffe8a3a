#include <stddef.h>

#include "disc/simple/ParticipantDiscoveryPlugin.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/PresentationStandIns.h"
#include "event/Generator.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

QELBool DISCParticipantDiscoveryPlugin_assertCookie(DISCPdpRegistration *registration, int32_t *status,
                                                    DISCCookieHandle *cookie, const void *cookieValue,
                                                    REDAWorker *worker)
{
    DISCPluginManager *manager = registration->base.manager;
    REDACursor *cursor = REDACursorPerWorker_assertCursor(manager->cursors[DISC_PLUGIN_MANAGER_CURSOR_COOKIES], worker);
    if (cursor == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_START_s, "DISC_Cookies");
        return QEL_FALSE;
    }
    return DISCPluginManager_assertCookie(manager, status, cookie, cursor, &registration->base, cookieValue, worker);
}

QELBool DISCParticipantDiscoveryPlugin_removeCookie(DISCPdpRegistration *registration, int32_t *status,
                                                    const DISCCookieHandle *cookie, REDAWorker *worker)
{
    DISCPluginManager *manager = registration->base.manager;
    REDACursor *cursor = REDACursorPerWorker_assertCursor(manager->cursors[DISC_PLUGIN_MANAGER_CURSOR_COOKIES], worker);
    if (cursor == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_START_s, "DISC_Cookies");
        return QEL_FALSE;
    }
    return DISCPluginManager_removeCookie(manager, status, cursor, &registration->base, cookie, worker);
}

QELBool DISCParticipantDiscoveryPlugin_verifySampleSignature(DISCPdpRegistration *registration,
                                                             const MIGRtpsGuidPrefix *prefix, const void *sample,
                                                             const PRESSampleSignature *securityRecord,
                                                             int32_t sampleKind, REDAWorker *worker)
{
    DISCPluginManager *manager = registration->base.manager;
    if (!manager->validateSignatures || (securityRecord != nullptr && (securityRecord->flag & 0x1u) != 0)) {
        return QEL_TRUE;
    }
    const int32_t kind = sampleKind == 4 ? 2 : sampleKind == 2 ? 3 : 0;
    return DISCPresentation_g_standIns.verifyRemoteParticipantDiscoverySampleSignature(
        manager->participant, prefix, securityRecord, kind, sample, worker);
}

int32_t DISCParticipantDiscoveryPlugin_getDomainId(const DISCPdpRegistration *registration)
{
    return registration->base.manager->property.domainId;
}

const char *DISCParticipantDiscoveryPlugin_getDomainTag(const DISCPdpRegistration *registration)
{
    return registration->base.manager->property.domainTag;
}

QELBool DISCParticipantDiscoveryPlugin_noteAnnouncement(DISCPdpRegistration *registration, const MIGRtpsGuid *guid,
                                                        const REDASequenceNumber *sn, const QELNtpTime *written,
                                                        REDAWorker *worker)
{
    DISCPluginManager *manager = registration->base.manager;
    REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                        QEL_TRUE, __func__, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool restarted = QEL_FALSE;
    DISCRemoteParticipantRW *area = REDACursor_gotoKeyEqual(cursor, nullptr, guid)
                                        ? (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr)
                                        : nullptr;
    if (area != nullptr) {
        const QELNtpTime &last = area->announcementTime;
        const bool known = last.sec != 0 || last.frac != 0;
        const bool later = QELEvent_compareTime(written, &last) > 0;
        /* Without their numbers, two announcements tell nothing of the participant's lives. */
        const bool numbered =
            (sn->high != 0 || sn->low != 0) && (area->announcementSn.high != 0 || area->announcementSn.low != 0);
        /* A copy of the last one, or one overtaken on the way, was written no later. */
        restarted = known && later && numbered && REDASequenceNumber_compare(sn, &area->announcementSn) <= 0
                        ? QEL_TRUE
                        : QEL_FALSE;
        if (!known || later) {
            area->announcementSn = *sn;
            area->announcementTime = *written;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return restarted;
}

QELBool DISCParticipantDiscoveryPlugin_holdsRemoteParticipant(DISCPdpRegistration *registration,
                                                              const MIGRtpsGuid *guid, REDAWorker *worker)
{
    REDACursor *cursor = DISCPluginManager_startCursorI(
        registration->base.manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS, QEL_TRUE, __func__, worker);
    if (cursor == nullptr) {
        return QEL_TRUE; /* not known to be refused: kept */
    }
    QELBool held = QEL_FALSE;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, guid)) {
        /* A record no plug-in asserts is what an assertion the presentation layer refused leaves: not held. */
        int32_t asserters = 1; /* not known to be refused: kept */
        REDACursor_copyReadWriteArea(cursor, nullptr, &asserters, (int32_t)sizeof(asserters),
                                     (int32_t)offsetof(DISCRemoteParticipantRW, assertedCount), QEL_FALSE);
        held = asserters > 0 ? QEL_TRUE : QEL_FALSE;
    }
    REDACursor_finish(cursor);
    return held;
}
