#include <gtest/gtest.h>
#include <stdlib.h>

#include "log/Log.h"
#include "osapi/Semaphore.h"
#include "pres/participant/ParticipantI.h"
#include "support/FailingHeap.h"
#include "support/WorkerDatabase.h"

namespace {

int PresParticipantTablesTest_dropLine(const char *)
{
    return 0;
}

/*
 * The participant's tables, each allocation of their making failing alone and
 * with memory exhausted from it on, over a database of their own: whatever was
 * made is removed again, so that the database, empty, can be deleted.
 */
TEST(PresParticipantTablesAllocationFailure, TablesAreMadeWholeOrLeaveAnEmptyDatabase)
{
    QELLog_setPrintFunction(PresParticipantTablesTest_dropLine);
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([exhausted](uint64_t k) {
            WorkerDatabase base;
            const REDADatabaseProperty databaseProperty = REDA_DATABASE_PROPERTY_DEFAULT;
            base.openWorkerDatabase(64, "participantTables", &databaseProperty);
            EXPECT_NE(base.database, nullptr);
            if (base.database == nullptr) {
                return false;
            }
            PRESParticipant *participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
            PRESParticipantProperty_getDefault(&participant->property);
            participant->database = base.database;
            participant->workerFactory = base.factory;
            participant->tableEA = REDADatabase_createExclusiveArea(base.database, 20, base.worker);
            participant->recordEA = REDADatabase_createExclusiveArea(base.database, 30, base.worker);
            participant->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
            bool made;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                made = PRESParticipant_createTables(participant, base.worker) != QEL_FALSE;
                fired = scope.end();
            }
            EXPECT_TRUE(made || fired) << "k " << k;
            PRESParticipant_removeTables(participant, base.worker);
            PRESParticipant_destroyCursorSlots(participant, base.worker);
            REDADatabase_releaseExclusiveArea(base.database, participant->tableEA, base.worker);
            REDADatabase_releaseExclusiveArea(base.database, participant->recordEA, base.worker);
            QELOsapiSemaphore_delete(participant->mutex);
            EXPECT_TRUE(REDADatabase_delete(base.database, base.worker))
                << "a table stayed, k " << k << (exhausted ? " on" : "");
            base.database = nullptr;
            free(participant);
            base.closeWorkerDatabase();
            return fired && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 20u);
    }
    QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
}

} // namespace
