#include <stddef.h>
#include <string.h>

#include "log/Log.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * How a remote participant leaves the tables: removed by discovery,
 * unregistered and later purged, ignored, or purged when its lease ran out.
 */

namespace {

const char kRemoteTable[] = "remoteParticipant";

/* The four locator lists a removal hands on, copied out of the record. */
struct RemovedParticipantLocators {
    DISCBuiltinMulticastLocators metatrafficMulticast;
    PRESLocatorQosPolicy metatrafficUnicast;
    DISCBuiltinMulticastLocators defaultMulticast;
    PRESLocatorQosPolicy defaultUnicast;
};

bool isLocalPrefix(const PRESParticipant *self, const MIGRtpsGuidPrefix *prefix)
{
    return memcmp(&self->guid.prefix, prefix, sizeof(*prefix)) == 0;
}

/* The remote participant's record, cursor started; null when absent (status not found) or failing. */
REDACursor *gotoRemoteParticipantRecord(PRESParticipant *self, int32_t *status, const MIGRtpsGuidPrefix *prefix,
                                        int32_t level, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, prefix)) {
        if (status != nullptr) {
            *status = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
        }
        QEL_LOG(level, PRES_PARTICIPANT_LOG_GOTO_KEY_s, kRemoteTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

/* The record found and its read-write area held; null (cursor finished) when absent or failing. */
REDACursor *modifyRemoteParticipantRecord(PRESParticipant *self, int32_t *status, const MIGRtpsGuidPrefix *prefix,
                                          int32_t level, PRESRemoteParticipantRW **rw, REDAWorker *worker)
{
    REDACursor *cursor = gotoRemoteParticipantRecord(self, status, prefix, level, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    *rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (*rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kRemoteTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

/* Removal within the table area: the record is found, its lists go to the channels, then it goes. */
bool removeRemoteParticipantEA(PRESParticipant *self, int32_t *status, const MIGRtpsGuidPrefix *prefix,
                               REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return false;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, prefix)) {
        *status = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
        /* discovery removes our own announcement too: no news */
        if (!isLocalPrefix(self, prefix)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_GOTO_KEY_s, kRemoteTable);
        }
        REDACursor_finish(cursor);
        return false;
    }
    bool ok = false;
    bool pinged = false;
    RemovedParticipantLocators lists;
    PRESRemoteParticipantRW *rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kRemoteTable);
    } else if (REDACursor_getReadOnlyArea(cursor) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, kRemoteTable);
        REDACursor_finishReadWriteArea(cursor);
    } else {
        lists.metatrafficMulticast = rw->metatrafficMulticastLocators;
        lists.metatrafficUnicast = rw->metatrafficUnicastLocators;
        lists.defaultMulticast = rw->defaultMulticastLocators;
        lists.defaultUnicast = rw->defaultUnicastLocators;
        /*
         * The locator-ping channel counts a peer's lists from the time it is let in, unauthenticated or authorized;
         * one still authenticating has none counted there, and taking its lists away would take the count of
         * another peer announcing the same locator (the domain's multicast one), which then goes unpinged.
         */
        pinged = !PRESParticipant_isSecurityEnabled(self) ||
                 rw->security.state == PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED ||
                 rw->security.state == PRES_REMOTE_SECURITY_AUTHORIZED;
        REDACursor_finishReadWriteArea(cursor);
        ok = true;
    }
    if (ok &&
        !PRESParticipant_removeRemoteParticipantFromBuiltinChannels(
            self, prefix, pinged ? &lists.metatrafficMulticast : nullptr, pinged ? &lists.metatrafficUnicast : nullptr,
            pinged ? &lists.defaultMulticast : nullptr, pinged ? &lists.defaultUnicast : nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "remove remote participant from builtin channels");
        ok = false;
    }
    if (ok) {
        const PRESParticipantConfigListener *listener = self->configListener;
        if (listener != nullptr && listener->onRemoteParticipantRemoved != nullptr) {
            listener->onRemoteParticipantRemoved(listener->param, &self->guid, &lists.metatrafficMulticast,
                                                 &lists.metatrafficUnicast, worker);
        }
        if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kRemoteTable);
            ok = false;
        } else {
            *status = PRES_PARTICIPANT_RETCODE_OK;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

} // namespace

QELBool PRESParticipant_removeRemoteParticipantFromBuiltinChannels(
    PRESParticipant *self, const MIGRtpsGuidPrefix *prefix, const void *metatrafficMulticast,
    const void *metatrafficUnicast, const void *defaultMulticast, const void *defaultUnicast, REDAWorker *worker)
{
    const MIGRtpsGuid guid = {*prefix, 0};
    if (self->interParticipantChannel != nullptr &&
        !PRESInterParticipant_removeRemoteParticipant((PRESInterParticipant *)self->interParticipantChannel, &guid,
                                                      worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_FROM_CHANNEL_xxxs, prefix->hostId, prefix->appId,
                prefix->instanceId, "inter participant");
        return QEL_FALSE;
    }
    if (self->locatorPingChannel != nullptr &&
        !PRESLocatorPingChannel_removeRemoteParticipant((PRESLocatorPingChannel *)self->locatorPingChannel, &guid,
                                                        metatrafficMulticast, metatrafficUnicast, defaultMulticast,
                                                        defaultUnicast, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_FROM_CHANNEL_xxxs, prefix->hostId, prefix->appId,
                prefix->instanceId, "locator ping");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_removeRemoteParticipant(PRESParticipant *self, int32_t *status, const MIGRtpsGuidPrefix *prefix,
                                                REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *result = status != nullptr ? status : &ignored;
    *result = PRES_PARTICIPANT_RETCODE_ERROR;
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    const bool ok = removeRemoteParticipantEA(self, result, prefix, worker);
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESParticipant_removeRemoteParticipantWithEndpoints(PRESParticipant *self, int32_t *status,
                                                             const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    const MIGRtpsGuid guid = {*prefix, 0};
    if (!PRESParticipant_removeMatchingRemoteEndpointsByGuid(self, &guid, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_REMOTE_ENDPOINTS_xxx, prefix->hostId, prefix->appId,
                prefix->instanceId);
        return QEL_FALSE;
    }
    if (!PRESParticipant_removeRemoteParticipant(self, status, prefix, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_REMOTE_PARTICIPANT_xxx, prefix->hostId, prefix->appId,
                prefix->instanceId);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_unregisterRemoteParticipant(PRESParticipant *self, int32_t *status,
                                                    const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *result = status != nullptr ? status : &ignored;
    *result = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESRemoteParticipantRW *rw = nullptr;
    REDACursor *cursor = modifyRemoteParticipantRecord(self, result, prefix, QEL_LOG_LEVEL_WARNING, &rw, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    rw->unregistered = 1;
    bool expired = false;
    if (self->property.remoteParticipantLivelinessCheck) {
        const PRESRemoteParticipantRO *ro = (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor);
        if (ro == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, kRemoteTable);
            REDACursor_finishReadWriteArea(cursor);
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
        expired = PRESParticipant_isRemoteParticipantLeaseExpired(self, &rw->autoLivelinessTs, &ro->leaseDuration);
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    if (expired && !PRESParticipant_removeRemoteParticipantWithEndpoints(self, nullptr, prefix, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_REMOTE_ENDPOINTS_xxx, prefix->hostId, prefix->appId,
                prefix->instanceId);
        return QEL_FALSE;
    }
    *result = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}

QELBool PRESParticipant_ignoreRemoteParticipant(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    /* our own prefix in the table would unmatch every pair of our own endpoints and refuse each new one for good */
    if (isLocalPrefix(self, &guid->prefix)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "ignore the local participant itself");
        return QEL_FALSE;
    }
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const MIGRtpsGuid key = {guid->prefix, 0};
    const int32_t replacementKind = self->property.resourceLimits.ignoredEntityReplacementKind;
    REDAInlineList *recent = &self->remoteParticipantLists[0];
    /* an entry already there is found before the full-table test: a second ignore must not evict another one */
    if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
        if (replacementKind == 1) {
            PRESParticipantIgnoredEntityRW *area =
                (PRESParticipantIgnoredEntityRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (area != nullptr) {
                if (area->node.list == recent) {
                    REDAInlineList_removeNodeEA(&area->node);
                    REDAInlineList_addNodeToFrontEA(recent, &area->node);
                }
                REDACursor_finishReadWriteArea(cursor);
            }
        }
        REDACursor_finish(cursor);
        return QEL_TRUE;
    }
    PRESParticipantTableSettings settings;
    PRESParticipantProperty_getTableSettings(&self->property, PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY, &settings);
    bool full = settings.maximalCount != -1 && REDACursor_getTableRecordCount(cursor) >= settings.maximalCount;
    if (full && replacementKind == 1) {
        PRESParticipantIgnoredEntityRW *oldest = (PRESParticipantIgnoredEntityRW *)REDAInlineList_getLast(recent);
        if (oldest == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, "ignoredEntity");
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
        const REDAWeakReference reference = oldest->self;
        REDAInlineList_removeNodeEA(&oldest->node);
        if (!REDACursor_gotoWeakReference(cursor, nullptr, &reference) ||
            !REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, "ignoredEntity");
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
        full = false;
    }
    PRESParticipantIgnoredEntityRW *area = nullptr;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!full) {
        area = (PRESParticipantIgnoredEntityRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &reference, &key, nullptr, self->tableEA);
    }
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, "ignoredEntity");
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    memset(area, 0, sizeof(*area));
    if (replacementKind == 1) {
        area->self = reference;
        REDAInlineList_addNodeToFrontEA(recent, &area->node);
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);

    const PRESParticipantConfigListener *listener = self->configListener;
    if (listener != nullptr && listener->onRemoteParticipantIgnored != nullptr) {
        listener->onRemoteParticipantIgnored(listener->param, guid, worker);
    }
    int32_t status = PRES_PARTICIPANT_RETCODE_ERROR;
    const bool endpointsGone = PRESParticipant_removeMatchingRemoteEndpoints(self, &key, 1, worker) != QEL_FALSE;
    const bool participantGone = PRESParticipant_removeRemoteParticipant(self, &status, &guid->prefix, worker) ||
                                 status == PRES_PARTICIPANT_RETCODE_NOT_FOUND;
    if (!endpointsGone || !participantGone) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "remove remote participant with all its entities");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_unignoreLocator(PRESParticipant *self, const QELNetioLocator *locator, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, locator) && !REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, "ignoredLocator");
        ok = QEL_FALSE;
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_getRemoteParticipantProperty(PRESParticipant *self, PRESRemoteParticipantProperty *property,
                                                     const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    REDACursor *cursor = gotoRemoteParticipantRecord(self, nullptr, prefix, QEL_LOG_LEVEL_WARNING, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    const PRESRemoteParticipantRO *ro = (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, kRemoteTable);
    } else {
        /* a buffer of the caller's too small for what it asked fails the read-out: less would pass for all there is */
        const QELBool fixedCopied =
            PRESParticipant_copyRoToImmutableRemoteParticipantProperty(self, property, ro, QEL_FALSE);
        const PRESRemoteParticipantRW *rw =
            (const PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kRemoteTable);
        } else {
            const QELBool mutableCopied =
                PRESParticipant_copyRwToMutableRemoteParticipantProperty(property, rw, QEL_FALSE);
            REDACursor_finishReadWriteArea(cursor);
            ok = fixedCopied && mutableCopied ? QEL_TRUE : QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_updateRemoteParticipantLiveliness(PRESParticipant *self, int32_t *status,
                                                          const MIGRtpsGuidPrefix *prefix, QELBool manual,
                                                          QELBool secure, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *result = status != nullptr ? status : &ignored;
    *result = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESRemoteParticipantRW *rw = nullptr;
    REDACursor *cursor = modifyRemoteParticipantRecord(self, nullptr, prefix, QEL_LOG_LEVEL_ERROR, &rw, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipant_touchRemoteParticipantLiveliness(self, rw, secure, manual);
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    *result = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}

int32_t PRESRemoteParticipantPurgeListener_onEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                   QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                                   const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    PRESRemoteParticipantPurgeListener *self = (PRESRemoteParticipantPurgeListener *)listener;
    PRESParticipant *participant = self->participant;
    if (storage != nullptr) {
        uint32_t generation = 0;
        memcpy(&generation, (const unsigned char *)storage + sizeof(self), sizeof(generation));
        /*
         * Only a check older than the last one posted ends: a later post, due sooner, checks instead. The one just
         * posted may run before its poster has noted its generation, and it is the check that must go on.
         */
        const uint32_t current = __atomic_load_n(&self->generation, __ATOMIC_RELAXED);
        if ((int32_t)(generation - current) < 0) {
            return 0;
        }
    }
    QELNtpTime shortest = QEL_NTP_TIME_INFINITE_INITIALIZER;
    REDACursor *cursor =
        PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT_2, worker);
    if (cursor != nullptr) {
        const bool checkRegistered = participant->statelessDiscoveryReader != 0;
        const bool removeUnregistered = participant->property.remoteParticipantLivelinessCheck != 0;
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            /* unregistered flag and the two stamps after it, read without blocking the record's writers */
            struct {
                int32_t unregistered;
                QELNtpTime manual;
                QELNtpTime automatic;
            } stamps;
            static_assert(offsetof(PRESRemoteParticipantRW, autoLivelinessTs) -
                                  offsetof(PRESRemoteParticipantRW, unregistered) ==
                              offsetof(decltype(stamps), automatic),
                          "the purge reads one consecutive span");
            const int32_t span = (int32_t)(offsetof(PRESRemoteParticipantRW, autoLivelinessTs) + sizeof(QELNtpTime) -
                                           offsetof(PRESRemoteParticipantRW, unregistered));
            if (!REDACursor_copyReadWriteArea(cursor, nullptr, &stamps, span,
                                              (int32_t)offsetof(PRESRemoteParticipantRW, unregistered), QEL_TRUE)) {
                const PRESRemoteParticipantRW *rw =
                    (const PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
                if (rw == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kRemoteTable);
                    continue;
                }
                stamps.unregistered = rw->unregistered;
                stamps.automatic = rw->autoLivelinessTs;
                REDACursor_finishReadWriteArea(cursor);
            }
            const PRESRemoteParticipantRO *ro = (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor);
            if (ro == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, kRemoteTable);
                continue;
            }
            const QELNtpTime lease = ro->leaseDuration;
            const bool checked = stamps.unregistered != 0 || checkRegistered;
            if (checked && PRESParticipant_isRemoteParticipantLeaseExpired(participant, &stamps.automatic, &lease)) {
                const MIGRtpsGuidPrefix *key = (const MIGRtpsGuidPrefix *)REDACursor_getKey(cursor);
                if (key == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "remote participant key");
                    continue;
                }
                const MIGRtpsGuidPrefix prefix = *key;
                if (stamps.unregistered != 0) {
                    if (removeUnregistered &&
                        !PRESParticipant_removeRemoteParticipantWithEndpoints(participant, nullptr, &prefix, worker)) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_REMOTE_PARTICIPANT_xxx, prefix.hostId,
                                prefix.appId, prefix.instanceId);
                    }
                } else if (!PRESParticipant_unregisterRemoteParticipant(participant, nullptr, &prefix, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_UNREGISTER_REMOTE_PARTICIPANT_xxx, prefix.hostId,
                            prefix.appId, prefix.instanceId);
                }
                continue;
            }
            /* A lease of zero or less does not shorten the period either (see updateDetectionPeriod). */
            const QELNtpTime zero = {0, 0u};
            if (QELEvent_compareTime(&lease, &zero) > 0 && QELEvent_compareTime(&lease, &shortest) < 0) {
                shortest = lease;
            }
        }
    }
    const QELNtpTime &maximum = participant->property.qos.livelinessLossDetectionPeriod;
    const QELNtpTime period = QELEvent_compareTime(&shortest, &maximum) < 0 ? shortest : maximum;
    /* A receive thread that discovers a participant shortens the period holding the table's lock. */
    if (cursor != nullptr && !REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kRemoteTable);
    }
    self->period = period;
    if (cursor != nullptr) {
        REDACursor_finish(cursor);
    }
    *newTime = QELEvent_addTimeSaturated(now, &period);
    *newSnooze = *snooze;
    return 1;
}
