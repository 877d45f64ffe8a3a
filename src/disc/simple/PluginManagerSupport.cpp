#include "commend/Commend.h"
#include "disc/simple/PluginManagerI.h"
#include "osapi/Clock.h"
#include "reda/OrderedDataType.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

REDACursor *DISCPluginManager_startCursorI(DISCPluginManager *self, int32_t slot, QELBool lock, const char *method,
                                           REDAWorker *worker)
{
    const char *name = DISCPluginManager_g_tableNames[slot];
    REDACursor *cursor =
        self->cursors[slot] == nullptr ? nullptr : REDACursorPerWorker_assertCursor(self->cursors[slot], worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_START_s, name);
        return nullptr;
    }
    if (lock && !REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_LOCK_s, name);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

void DISCPluginManager_getTimeI(const DISCPluginManager *self, QELNtpTime *time)
{
    time->sec = 0;
    time->frac = 0;
    if (self->facade != nullptr && self->facade->clock != nullptr) {
        self->facade->clock->getTime(self->facade->clock, time);
    }
}

void DISCPlugin_setParticipantFactory(DISCPluginRegistration *registration, void *factory)
{
    registration->participantFactory = factory;
}
