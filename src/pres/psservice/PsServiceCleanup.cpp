#include "osapi/Clock.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "writer_history/PRESWriterHistoryDriver.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Walks one endpoint table, calling prune on every enabled endpoint; false when the walk stopped early. */
template <typename Endpoint, typename Prune>
bool psCleanupWalk(PRESPsService *self, int32_t table, Prune prune, REDACursor **started, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 1, worker);
    *started = cursor;
    if (cursor == nullptr) {
        return false;
    }
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        Endpoint *endpoint = (Endpoint *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (endpoint == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[table]);
            return false;
        }
        if (endpoint->head.entity != nullptr && endpoint->head.entity->state == 1) {
            prune(endpoint);
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    return true;
}

/* What outlived its lifespan leaves the history; writes blocked on a full history may then go on. */
void psCleanupWriter(PRESPsWriter *writer, const QELNtpTime *now, REDAWorker *worker)
{
    if (writer->historyDriver != nullptr) {
        PRESWriterHistoryDriver_pruneExpiredEntries(writer->historyDriver, nullptr, nullptr, 0, now, worker);
    }
}

} // namespace

void PRESPsService_cleanup(PRESService *service, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    QELNtpTime now = {0, 0};
    if (self->internalClock != nullptr) {
        self->internalClock->getTime(self->internalClock, &now);
    }
    const PRESPsServiceUpperLayer *upper = PRESPsServiceUpperLayer_get();
    REDACursor *writers = nullptr;
    REDACursor *readers = nullptr;
    const bool walked = psCleanupWalk<PRESPsWriter>(
        self, PRES_PS_SERVICE_TABLE_WRITER,
        [&](PRESPsWriter *writer) {
            /* A layer above may prune in its own way; without one the service does it itself. */
            if (upper != nullptr && upper->pruneWriter != nullptr) {
                upper->pruneWriter(self, writer, &now, worker);
            } else {
                psCleanupWriter(writer, &now, worker);
            }
        },
        &writers, worker);
    if (walked) {
        psCleanupWalk<PRESPsReader>(
            self, PRES_PS_SERVICE_TABLE_READER,
            [&](PRESPsReader *reader) {
                if (upper != nullptr && upper->pruneReader != nullptr) {
                    upper->pruneReader(self, reader, &now, worker);
                } else {
                    /* The queue lets go of what expired, and the conditions follow the states it has left. */
                    PRESPsReader_pruneAndApplyI(reader, &now, worker);
                }
            },
            &readers, worker);
    }
    if (readers != nullptr) {
        REDACursor_finish(readers);
    }
    if (writers != nullptr) {
        REDACursor_finish(writers);
    }
}

int32_t PRESPsService_initializeIdentifier(uint32_t *record, uint32_t value)
{
    record[0] = 0;
    record[1] = 0;
    record[2] = value;
    record[3] = 0;
    return 1;
}
