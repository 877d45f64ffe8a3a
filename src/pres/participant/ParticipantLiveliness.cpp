#include <stddef.h>
#include <string.h>

#include "osapi/Clock.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Writers' threads mark liveliness with every sample, from inside any
 * exclusive area, without a lock: the time is one 8-byte word stored and
 * loaded whole, and the pending flag is atomic. The liveliness event refreshes
 * when a mark is pending and tells the inter-participant channel.
 */

namespace {

/* Seconds compared signed, then the fraction unsigned. */
bool isEarlier(const QELNtpTime &a, const QELNtpTime &b)
{
    return a.sec != b.sec ? a.sec < b.sec : a.frac < b.frac;
}

} // namespace

QELBool PRESParticipant_updateLiveliness(PRESParticipant *self, const QELNtpTime *time, REDAWorker *)
{
    QELNtpTime mark = *time;
    __atomic_store(&self->lastLivelinessUpdate, &mark, __ATOMIC_RELEASE);
    /* Left alone while already set: a steady writer does not write the flag's line again and again. */
    if (__atomic_load_n(&self->livelinessUpdatePending, __ATOMIC_SEQ_CST) == 0) {
        __atomic_store_n(&self->livelinessUpdatePending, 1, __ATOMIC_SEQ_CST);
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_getLastLivelinessUpdate(PRESParticipant *self, QELNtpTime *time, REDAWorker *)
{
    __atomic_load(&self->lastLivelinessUpdate, time, __ATOMIC_ACQUIRE);
    return QEL_TRUE;
}

QELBool PRESParticipant_refreshInternal(PRESParticipant *self, QELNtpTime *time, REDAWorker *worker)
{
    __atomic_store_n(&self->livelinessUpdatePending, 0, __ATOMIC_SEQ_CST);
    QELNtpTime now = {0, 0u};
    if (self->clock != nullptr) {
        self->clock->getTime(self->clock, &now);
    }
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    self->lastRefresh = now;
    if (time != nullptr) {
        *time = now;
    }
    PRESParticipantLivelinessChannel *channel = self->interParticipantChannel;
    if (channel != nullptr && channel->assertManualLiveliness != nullptr) {
        channel->assertManualLiveliness(channel, worker);
    }
    PRESParticipant_leaveTableEAI(self, worker);
    return QEL_TRUE;
}

QELBool PRESParticipant_refreshIfUpdated(PRESParticipant *self, QELNtpTime *time, REDAWorker *worker)
{
    if (__atomic_load_n(&self->livelinessUpdatePending, __ATOMIC_SEQ_CST)) {
        return PRESParticipant_refreshInternal(self, time, worker);
    }
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    *time = self->lastRefresh;
    PRESParticipant_leaveTableEAI(self, worker);
    return QEL_TRUE;
}

QELBool PRESParticipant_setLivelinessUpdateRate(PRESParticipant *self, PRESService *service, const QELNtpTime *rate,
                                                QELBool secure, REDAWorker *worker)
{
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELNtpTime smallest = QEL_NTP_TIME_INFINITE_INITIALIZER;
    for (PRESParticipantServiceNode *node = (PRESParticipantServiceNode *)REDAInlineList_getFirst(&self->serviceList);
         node != nullptr; node = (PRESParticipantServiceNode *)REDAInlineListNode_getNext(&node->node)) {
        QELNtpTime &slot = secure ? node->secureLivelinessRate : node->livelinessRate;
        if (node->service == service) {
            slot = *rate;
        }
        if (isEarlier(slot, smallest)) {
            smallest = slot;
        }
    }
    QELNtpTime &current = secure ? self->secureLivelinessRate : self->livelinessRate;
    if (current.sec != smallest.sec || current.frac != smallest.frac) {
        current = smallest;
        PRESParticipantLivelinessChannel *channel = self->interParticipantChannel;
        if (channel != nullptr && channel->setAutomaticLivelinessRate != nullptr) {
            channel->setAutomaticLivelinessRate(channel, &smallest, secure, worker);
        }
    }
    PRESParticipant_leaveTableEAI(self, worker);
    return QEL_TRUE;
}

namespace {

bool isOwnPrefix(const PRESParticipant *self, const MIGRtpsGuidPrefix *prefix)
{
    return memcmp(&self->guid.prefix, prefix, sizeof(*prefix)) == 0;
}

/* The remote participant's record, cursor started; null (finished) with the failure logged. */
REDACursor *gotoRemoteParticipant(PRESParticipant *self, const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, prefix)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_KEY_s, "remoteParticipant");
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

} // namespace

QELBool PRESParticipant_getLocalOrRemoteParticipantLivelinessTs(PRESParticipant *self, QELNtpTime *manual,
                                                                QELNtpTime *automatic, const MIGRtpsGuidPrefix *prefix,
                                                                QELBool secure, REDAWorker *worker)
{
    if (isOwnPrefix(self, prefix)) {
        *manual = self->lastRefresh;
        if (self->clock != nullptr) {
            self->clock->getTime(self->clock, automatic);
        }
        return QEL_TRUE;
    }
    REDACursor *cursor = gotoRemoteParticipant(self, prefix, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    /* manual then automatic, secure pair likewise: two adjacent stamps each */
    static_assert(offsetof(PRESRemoteParticipantRW, autoLivelinessTs) ==
                      offsetof(PRESRemoteParticipantRW, manualLivelinessTs) + sizeof(QELNtpTime),
                  "stamps are adjacent");
    static_assert(offsetof(PRESRemoteParticipantRW, secureAutoLivelinessTs) ==
                      offsetof(PRESRemoteParticipantRW, secureManualLivelinessTs) + sizeof(QELNtpTime),
                  "secure stamps are adjacent");
    QELNtpTime stamps[2];
    const size_t offset = secure ? offsetof(PRESRemoteParticipantRW, secureManualLivelinessTs)
                                 : offsetof(PRESRemoteParticipantRW, manualLivelinessTs);
    const QELBool copied =
        REDACursor_copyReadWriteArea(cursor, nullptr, stamps, (int32_t)sizeof(stamps), (int32_t)offset, QEL_FALSE);
    REDACursor_finish(cursor);
    if (!copied) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, "remoteParticipant");
        return QEL_FALSE;
    }
    *manual = stamps[0];
    *automatic = stamps[1];
    return QEL_TRUE;
}

QELBool PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(PRESParticipant *self, int32_t *flag,
                                                                               const MIGRtpsGuidPrefix *prefix,
                                                                               REDAWorker *worker)
{
    if (isOwnPrefix(self, prefix)) {
        *flag = 0;
        return QEL_TRUE;
    }
    REDACursor *cursor = gotoRemoteParticipant(self, prefix, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const PRESRemoteParticipantRO *ro = (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, "remoteParticipant");
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    *flag = ro->shmemIncompatible;
    REDACursor_finish(cursor);
    return QEL_TRUE;
}
