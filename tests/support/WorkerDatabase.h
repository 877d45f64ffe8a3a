#ifndef QEL_TESTS_SUPPORT_WORKERDATABASE_H
#define QEL_TESTS_SUPPORT_WORKERDATABASE_H

#include <stdint.h>

#include <vector>

#include "reda/Database.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"

/*
 * What the table-driven tests stand on: a worker factory with one worker, a
 * database guarded by an exclusive area of its own (level 100), and the
 * further exclusive areas a test asks for. A fixture derives from it, opens
 * it first and closes it last, once it has deleted what lives in the
 * database; close() removes everything in the reverse order of making.
 */
struct WorkerDatabase {
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *databaseArea = nullptr;
    REDADatabase *database = nullptr;

    void openWorkerDatabase(int32_t maxObjects, const char *workerName, const REDADatabaseProperty *property = nullptr)
    {
        openWorker(maxObjects, workerName);
        database = REDADatabase_new(factory, databaseArea, property, worker);
    }
    /* The factory, its worker and the database's area, for a fixture whose database another object makes and
     * deletes (an active database): it sets database only while it lends it, and back to null before close(). */
    void openWorker(int32_t maxObjects, const char *workerName)
    {
        factory = REDAWorkerFactory_new(maxObjects);
        worker = REDAWorkerFactory_createWorker(factory, workerName);
        databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
    }
    /* A further exclusive area at the level, removed by close(). */
    REDAExclusiveArea *createArea(int32_t level)
    {
        REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, level);
        areas.push_back(area);
        return area;
    }
    void closeWorkerDatabase()
    {
        if (database != nullptr) {
            REDADatabase_delete(database, worker);
            database = nullptr;
        }
        for (auto area = areas.rbegin(); area != areas.rend(); ++area) {
            REDAWorkerFactory_destroyExclusiveArea(factory, *area);
        }
        areas.clear();
        REDAWorkerFactory_destroyExclusiveArea(factory, databaseArea);
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
        databaseArea = nullptr;
        worker = nullptr;
        factory = nullptr;
    }

private:
    std::vector<REDAExclusiveArea *> areas;
};

#endif
