#include <string.h>

#include "commend/CommendLogI.h"
#include "commend/ServiceSupportI.h"
#include "commend/Statistics.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

namespace {

/* A started cursor that finishes itself. */
struct StartedCursor {
    REDACursor *cursor = nullptr;
    ~StartedCursor()
    {
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
    }
};

QELBool start(StartedCursor *started, REDACursorPerWorker *registration, const COMMENDStatisticsAccess *access,
              const char *tableName, REDAWorker *worker)
{
    REDACursor *cursor = registration != nullptr ? REDACursorPerWorker_assertCursor(registration, worker) : nullptr;
    if (cursor == nullptr || !REDACursor_start(cursor, nullptr)) {
        QELLog_log(COMMENDLog_g_masks, access->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, tableName);
        return QEL_FALSE;
    }
    started->cursor = cursor;
    return QEL_TRUE;
}

/* The statistics record behind the first word of the positioned record's read-write area, held. */
void *modifyStatistics(REDACursor *cursor)
{
    void *readWrite = REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (readWrite == nullptr) {
        return nullptr;
    }
    void *statistics = *(void **)readWrite;
    if (statistics == nullptr) {
        REDACursor_finishReadWriteArea(cursor);
    }
    return statistics;
}

void logText(const COMMENDStatisticsAccess *access, const char *text)
{
    QELLog_log(COMMENDLog_g_masks, access->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, text);
}

/* Positions the remote cursor on the local endpoint's record with the GUID; 1 with found 0 when none. */
QELBool findMatched(const COMMENDStatisticsAccess *access, StartedCursor *remote, QELBool *found,
                    REDACursorPerWorker *localCursor, REDACursorPerWorker *remoteCursor, const void *remoteGuid,
                    const REDAWeakReference *local, REDAWorker *worker)
{
    *found = QEL_FALSE;
    uint32_t objectId;
    {
        StartedCursor localStarted;
        if (!start(&localStarted, localCursor, access, access->localTableName, worker)) {
            return QEL_FALSE;
        }
        if (!REDACursor_gotoWeakReference(localStarted.cursor, nullptr, local)) {
            return QEL_FALSE; /* a stale handle is the caller's news, not an error */
        }
        objectId = *(const uint32_t *)REDACursor_getKey(localStarted.cursor);
    }
    if (!start(remote, remoteCursor, access, access->remoteTableName, worker)) {
        return QEL_FALSE;
    }
    for (QELBool on = COMMENDServiceSupport_gotoFirstOf(remote->cursor, objectId); on;
         on = COMMENDServiceSupport_gotoNextOf(remote->cursor, objectId)) {
        const COMMENDRemoteEndpointKey *current = (const COMMENDRemoteEndpointKey *)REDACursor_getKey(remote->cursor);
        if (memcmp(current->remoteGuid, remoteGuid, sizeof(current->remoteGuid)) == 0) {
            *found = QEL_TRUE;
            return QEL_TRUE;
        }
    }
    return QEL_TRUE;
}

} // namespace

void COMMENDStatistics_clearChanges(void *record, int32_t count)
{
    COMMENDStatisticsCounter *counters = COMMENDStatistics_counters(record);
    for (int32_t i = 0; i < count; ++i) {
        counters[i].change = 0;
    }
}

QELBool COMMENDStatistics_getLocal(const COMMENDStatisticsAccess *access, REDACursorPerWorker *localCursor,
                                   void *out, int32_t size, int32_t counterCount, const REDAWeakReference *local,
                                   QELBool clearChanges, REDAWorker *worker)
{
    if (access == nullptr || out == nullptr || local == nullptr || size <= 0) {
        QELLog_log(COMMENDLog_g_masks, access != nullptr ? access->submodule : 0xFFFFu, QEL_LOG_LEVEL_ERROR,
                   COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    StartedCursor started;
    if (!start(&started, localCursor, access, access->localTableName, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(started.cursor, nullptr, local)) {
        QELLog_log(COMMENDLog_g_masks, access->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s,
                   access->localTableName);
        return QEL_FALSE;
    }
    void *statistics = modifyStatistics(started.cursor);
    if (statistics == nullptr) {
        logText(access, access->localCopyFailure);
        return QEL_FALSE;
    }
    /* Copy and clear under one hold, so no update falls between the two. */
    memcpy(out, statistics, (size_t)size);
    if (clearChanges) {
        COMMENDStatistics_clearChanges(statistics, counterCount);
    }
    REDACursor_finishReadWriteArea(started.cursor);
    return QEL_TRUE;
}

QELBool COMMENDStatistics_setLocal(const COMMENDStatisticsAccess *access, REDACursorPerWorker *localCursor,
                                   const void *in, int32_t size, const REDAWeakReference *local, REDAWorker *worker)
{
    if (access == nullptr || in == nullptr || local == nullptr || size <= 0) {
        QELLog_log(COMMENDLog_g_masks, access != nullptr ? access->submodule : 0xFFFFu, QEL_LOG_LEVEL_ERROR,
                   COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    StartedCursor started;
    if (!start(&started, localCursor, access, access->localTableName, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(started.cursor, nullptr, local)) {
        QELLog_log(COMMENDLog_g_masks, access->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s,
                   access->localTableName);
        return QEL_FALSE;
    }
    void *statistics = modifyStatistics(started.cursor);
    if (statistics == nullptr) {
        logText(access, access->localCopyFailure);
        return QEL_FALSE;
    }
    memcpy(statistics, in, (size_t)size);
    REDACursor_finishReadWriteArea(started.cursor);
    return QEL_TRUE;
}

QELBool COMMENDStatistics_getMatched(const COMMENDStatisticsAccess *access, REDACursorPerWorker *localCursor,
                                     REDACursorPerWorker *remoteCursor, void *out, int32_t size,
                                     int32_t counterCount, const void *remoteGuid, const REDAWeakReference *local,
                                     QELBool clearChanges, REDAWorker *worker)
{
    if (access == nullptr || out == nullptr || remoteGuid == nullptr || local == nullptr || size <= 0) {
        QELLog_log(COMMENDLog_g_masks, access != nullptr ? access->submodule : 0xFFFFu, QEL_LOG_LEVEL_ERROR,
                   COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    StartedCursor remote;
    QELBool found = QEL_FALSE;
    if (!findMatched(access, &remote, &found, localCursor, remoteCursor, remoteGuid, local, worker)) {
        return QEL_FALSE;
    }
    if (!found) {
        return QEL_TRUE;
    }
    void *statistics = modifyStatistics(remote.cursor);
    if (statistics == nullptr) {
        if (access->matchedGetFailure != nullptr) {
            logText(access, access->matchedGetFailure);
        } else {
            QELLog_log(COMMENDLog_g_masks, access->submodule, QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s,
                       access->remoteTableName);
        }
        return QEL_FALSE;
    }
    memcpy(out, statistics, (size_t)size);
    if (clearChanges) {
        COMMENDStatistics_clearChanges(statistics, counterCount);
    }
    REDACursor_finishReadWriteArea(remote.cursor);
    return QEL_TRUE;
}

QELBool COMMENDStatistics_setMatched(const COMMENDStatisticsAccess *access, REDACursorPerWorker *localCursor,
                                     REDACursorPerWorker *remoteCursor, const void *in, int32_t size,
                                     const void *remoteGuid, const REDAWeakReference *local, REDAWorker *worker)
{
    if (access == nullptr || in == nullptr || remoteGuid == nullptr || local == nullptr || size <= 0) {
        QELLog_log(COMMENDLog_g_masks, access != nullptr ? access->submodule : 0xFFFFu, QEL_LOG_LEVEL_ERROR,
                   COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    StartedCursor remote;
    QELBool found = QEL_FALSE;
    if (!findMatched(access, &remote, &found, localCursor, remoteCursor, remoteGuid, local, worker)) {
        return QEL_FALSE;
    }
    if (!found) {
        return QEL_TRUE;
    }
    void *statistics = modifyStatistics(remote.cursor);
    if (statistics == nullptr) {
        logText(access, access->matchedSetFailure);
        return QEL_FALSE;
    }
    memcpy(statistics, in, (size_t)size);
    REDACursor_finishReadWriteArea(remote.cursor);
    return QEL_TRUE;
}
