#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TableFixture.h"
#include "reda/Database.h"
#include "support/WorkerDatabase.h"

/*
 * Seeded random runs of record asserts, modifications, removals, walks, key
 * and weak-reference look-ups, starts and finishes of three workers' cursors,
 * clean-ups and, now and then, the removal and re-creation of the whole table,
 * beside a std::map of the live records. After every step the table and the
 * model agree: what a walk and a look-up find, what the read-write areas
 * hold, which weak references still resolve (never one whose record went, not
 * even once its slot is reused), which removed records a clean-up frees (only
 * those no cursor that started before the removal still stands on) and that a
 * cursor still reads the removed record it stands on.
 *
 * Configurations: bucket count, a limit on weak references, and a table epoch
 * that wraps past 0xFFFFFFFF during the run.
 */

namespace {

struct TableModelCase {
    const char *name;
    int32_t buckets;            /* 1: no hash definition */
    int32_t weakReferenceLimit; /* -1: unlimited; counts the table's own reference too */
    uint32_t startEpoch;        /* 0: as created */
    uint32_t keys;
};

const TableModelCase kTableModelCases[] = {
    {"OneBucket", 1, -1, 0, 10},
    {"FourBucketsFewReferences", 4, 5, 0, 10},
    {"EpochWrap", 3, -1, 0xFFFFFFF8u, 10},
    /* References taken and freed across the manager's blocks of 2, 2, 4 and the last 5 slots, up to the limit. */
    {"ReferencesAcrossBlocks", 5, 12, 0, 20},
};

struct TableModelParam {
    TableModelCase config;
    uint32_t seed;
};

void PrintTo(const TableModelParam &param, std::ostream *out)
{
    *out << param.config.name << " seed " << param.seed;
}

constexpr int kCursors = 3;

struct ModelRecord {
    int32_t serial; /* the read-only area: tells records of one key apart */
    bool hasArea;
    ReadWrite content; /* for records with an area */
    bool contentKnown;
    bool hasReference;
    REDAWeakReference reference;
};

struct ModelCursor {
    bool started = false;
    int32_t standsOn = -1; /* the serial of the record it is positioned on */
};

struct HeldReference {
    REDAWeakReference reference;
    int32_t serial;
};

class TableCursorModelTest : public ::testing::TestWithParam<TableModelParam>, public WorkerDatabase {
protected:
    void SetUp() override
    {
        REDADatabaseProperty property = REDA_DATABASE_PROPERTY_DEFAULT;
        property.weakReferentMaximalCount = GetParam().config.weakReferenceLimit;
        openWorkerDatabase(64, "w0", &property);
        ASSERT_NE(nullptr, database);
        workers[0] = worker;
        workers[1] = REDAWorkerFactory_createWorker(factory, "w1");
        workers[2] = REDAWorkerFactory_createWorker(factory, "w2");
        tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
        recordArea = REDADatabase_createExclusiveArea(database, 20, worker);
        ASSERT_NE(nullptr, tableArea);
        ASSERT_NE(nullptr, recordArea);
        REDAOrderedDataType_define(&keyType, 4, 4, REDAOrderedDataType_compareUInt, REDAOrderedDataType_printInt);
        REDAOrderedDataType_define(&readOnlyType, 4, 4, REDAOrderedDataType_compareInt, REDAOrderedDataType_printInt);
        REDAOrderedDataType_define(&readWriteType, (int32_t)sizeof(ReadWrite), 4, REDAOrderedDataType_compareDoubleInt,
                                   REDAOrderedDataType_printDoubleInt);
    }
    void TearDown() override
    {
        if (registration != nullptr) {
            REDADatabase_destroyCursorPerWorker(database, registration, worker);
        }
        if (database != nullptr) {
            REDADatabase_releaseExclusiveArea(database, tableArea, worker);
            REDADatabase_releaseExclusiveArea(database, recordArea, worker);
            QELBool empty = QEL_FALSE;
            EXPECT_TRUE(REDADatabase_cleanup(database, &empty, worker));
            EXPECT_TRUE(empty);
        }
        REDAWorkerFactory_destroyWorker(factory, workers[1]);
        REDAWorkerFactory_destroyWorker(factory, workers[2]);
        closeWorkerDatabase();
    }

    void createTable()
    {
        REDAHashDefinition hash = {REDAHashedSkiplist_hashInt, GetParam().config.buckets};
        REDAFastBufferPoolGrowthProperty growth = {2, -1, -1};
        REDAWeakReference reference;
        ASSERT_TRUE(REDADatabase_createTable(database, &reference, "model", &keyType, &readOnlyType, &readWriteType,
                                             GetParam().config.buckets > 1 ? &hash : nullptr, tableArea,
                                             onTableFinalized, this, onRecordFinalized, this, &growth, nullptr,
                                             worker));
        registration = REDADatabase_createCursorPerWorker(database, &reference);
        ASSERT_NE(nullptr, registration);
        for (int i = 0; i < kCursors; ++i) {
            cursors[i] = REDACursorPerWorker_assertCursor(registration, workers[i]);
            ASSERT_NE(nullptr, cursors[i]);
            model[i] = ModelCursor();
        }
        if (GetParam().config.startEpoch != 0) {
            cursors[0]->table->epoch = GetParam().config.startEpoch; /* no cursor is started yet */
        }
        tableAlive = true;
        ++slotsInUse;
    }

    static void onTableFinalized(void *parameter, void *, void *, REDAWorker *)
    {
        ++((TableCursorModelTest *)parameter)->tablesFinalized;
    }
    static void onRecordFinalized(void *parameter, void *, void *readOnly, void *, REDAWorker *)
    {
        ((TableCursorModelTest *)parameter)->finalized.push_back(*(int32_t *)readOnly);
    }

    std::string context() const
    {
        std::ostringstream text;
        text << "seed " << GetParam().seed << " step " << step << ", last operations:";
        const size_t from = history.size() > 40 ? history.size() - 40 : 0;
        for (size_t i = from; i < history.size(); ++i) {
            text << "\n  " << history[i];
        }
        return text.str();
    }
    void note(const std::string &what) { history.push_back(std::to_string(step) + ": " + what); }

    /* The removed record stays while a cursor that was started at its removal is still started. */
    void removeFromModel(uint32_t key)
    {
        ModelRecord &record = live.at(key);
        std::set<int> blockers;
        for (int i = 0; i < kCursors; ++i) {
            if (model[i].started) {
                blockers.insert(i);
            }
        }
        removed[record.serial] = blockers;
        if (record.hasReference) {
            --slotsInUse;
        }
        live.erase(key);
    }
    void finishCursor(int c)
    {
        REDACursor_finish(cursors[c]);
        model[c] = ModelCursor();
        for (auto &entry : removed) {
            entry.second.erase(c);
        }
    }
    int32_t serialAt(int c) const { return *(int32_t *)REDACursor_getReadOnlyArea(cursors[c]); }
    uint32_t keyAt(int c) const { return *(uint32_t *)REDACursor_getKey(cursors[c]); }
    /* A record a started cursor may land on: live, or removed and kept for it. */
    bool reachable(int c, uint32_t key, int32_t serial) const
    {
        auto at = live.find(key);
        if (at != live.end() && at->second.serial == serial) {
            return true;
        }
        auto gone = removed.find(serial);
        return gone != removed.end() && gone->second.count(c) != 0;
    }
    /* Taking a slot fails exactly when the limit is reached. */
    bool slotAvailable() const
    {
        const int32_t limit = GetParam().config.weakReferenceLimit;
        return limit < 0 || slotsInUse < limit;
    }

    void stepOnce(std::mt19937 &random);

    REDAWorker *workers[kCursors] = {};
    REDACursor *cursors[kCursors] = {};
    ModelCursor model[kCursors];
    REDAExclusiveArea *tableArea = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    REDAOrderedDataType keyType = {};
    REDAOrderedDataType readOnlyType = {};
    REDAOrderedDataType readWriteType = {};
    REDACursorPerWorker *registration = nullptr;
    bool tableAlive = false;
    int tablesFinalized = 0;
    int tablesRemoved = 0;
    int32_t slotsInUse = 0;
    int32_t nextSerial = 1;
    std::map<uint32_t, ModelRecord> live;
    std::map<int32_t, std::set<int>> removed; /* removed, not yet freed: serial -> cursors that keep it */
    std::vector<HeldReference> references;
    std::vector<int32_t> finalized;
    std::vector<std::string> history;
    int step = 0;
};

void TableCursorModelTest::stepOnce(std::mt19937 &random)
{
    const int c = (int)(random() % kCursors);
    REDACursor *cursor = cursors[c];
    const uint32_t key = 1 + (uint32_t)(random() % GetParam().config.keys);
    const uint32_t action = random() % 100;
    const std::string who = "cursor " + std::to_string(c) + " ";

    if (!model[c].started) {
        if (action < 70) {
            note(who + "start");
            int32_t reason = 0;
            const QELBool started = REDACursor_startAndResetFlags(cursor, &reason);
            ASSERT_EQ(tableAlive, started != 0) << context();
            if (!tableAlive) {
                ASSERT_EQ(REDA_FAIL_REASON_TABLE_REMOVED, reason) << context();
            }
            model[c].started = started != 0;
        } else {
            note("clean-up by worker " + std::to_string(c));
            const bool tableGoes =
                !tableAlive && std::none_of(model, model + kCursors, [](const ModelCursor &m) { return m.started; });
            finalized.clear();
            QELBool empty = QEL_TRUE;
            ASSERT_TRUE(REDADatabase_cleanup(database, &empty, workers[c])) << context();
            std::vector<int32_t> expected;
            for (auto at = removed.begin(); at != removed.end();) {
                if (at->second.empty() || tableGoes) {
                    expected.push_back(at->first);
                    at = removed.erase(at);
                } else {
                    ++at;
                }
            }
            std::sort(finalized.begin(), finalized.end());
            ASSERT_EQ(expected, finalized) << context();
            ASSERT_EQ(tablesRemoved - (tableAlive || tableGoes ? 0 : 1), tablesFinalized) << context();
            if (tableGoes) {
                /* The table went with its records: a new one takes its place, reached through a new registration. */
                note("table finalized; a new table");
                REDADatabase_destroyCursorPerWorker(database, registration, worker);
                registration = nullptr;
                --slotsInUse;
                ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker)) << context();
                createTable();
            }
        }
        return;
    }

    if (action < 8) {
        note(who + "finish");
        finishCursor(c);
    } else if (action < 18) {
        note(who + "walk");
        std::vector<uint32_t> keys;
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            keys.push_back(keyAt(c));
            auto at = live.find(keyAt(c));
            ASSERT_TRUE(at != live.end() && at->second.serial == serialAt(c))
                << "walk found key " << keyAt(c) << " serial " << serialAt(c) << ": " << context();
        }
        model[c].standsOn = -1;
        std::sort(keys.begin(), keys.end());
        std::vector<uint32_t> expected;
        for (const auto &entry : live) {
            expected.push_back(entry.first);
        }
        ASSERT_EQ(expected, keys) << context();
        ASSERT_EQ((int32_t)live.size(), REDACursor_getTableRecordCount(cursor)) << context();
    } else if (action < 30) {
        note(who + "goto key " + std::to_string(key));
        int32_t reason = 0;
        const QELBool found = REDACursor_gotoKeyEqual(cursor, &reason, &key);
        auto at = live.find(key);
        ASSERT_EQ(at != live.end(), found != 0) << context();
        if (found) {
            ASSERT_EQ(at->second.serial, serialAt(c)) << context();
            model[c].standsOn = at->second.serial;
        } else {
            ASSERT_EQ(REDA_FAIL_REASON_NOT_FOUND, reason) << context();
            model[c].standsOn = -1;
        }
    } else if (action < 38 && model[c].standsOn >= 0) {
        /* Even a record removed since stays readable, and the walk goes on from it. */
        note(who + "read current, then next");
        ASSERT_EQ(model[c].standsOn, serialAt(c)) << context();
        ASSERT_TRUE(reachable(c, keyAt(c), serialAt(c))) << context();
        if (REDACursor_gotoNext(cursor)) {
            ASSERT_TRUE(reachable(c, keyAt(c), serialAt(c)))
                << "next reached key " << keyAt(c) << " serial " << serialAt(c) << ": " << context();
            model[c].standsOn = serialAt(c);
        } else {
            model[c].standsOn = -1;
        }
    } else if (action < 48 && !references.empty()) {
        const HeldReference held = references[random() % references.size()];
        note(who + "goto reference of serial " + std::to_string(held.serial));
        int32_t reason = 0;
        const QELBool found = REDACursor_gotoWeakReference(cursor, &reason, &held.reference);
        bool alive = false;
        for (const auto &entry : live) {
            alive = alive || entry.second.serial == held.serial;
        }
        ASSERT_EQ(alive, found != 0) << context();
        if (found) {
            ASSERT_EQ(held.serial, serialAt(c)) << context();
            model[c].standsOn = held.serial;
        } else {
            ASSERT_EQ(REDA_FAIL_REASON_STALE_WEAK_REFERENCE, reason) << context();
            model[c].standsOn = -1;
        }
    } else if (action < 56 && model[c].standsOn >= 0 && live.count(keyAt(c)) != 0 &&
               live.at(keyAt(c)).serial == model[c].standsOn && live.at(keyAt(c)).hasArea) {
        ModelRecord &record = live.at(keyAt(c));
        const ReadWrite next = {(int32_t)(random() % 1000), (int32_t)(random() % 1000)};
        note(who + "modify serial " + std::to_string(record.serial));
        ReadWrite *area = (ReadWrite *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, area) << context();
        *area = next;
        /* Another worker's started cursor on the record cannot copy it without waiting meanwhile. */
        for (int other = 0; other < kCursors; ++other) {
            if (other != c && model[other].started && model[other].standsOn == record.serial) {
                ReadWrite copy = {};
                ASSERT_FALSE(
                    REDACursor_copyReadWriteArea(cursors[other], nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_TRUE))
                    << context();
            }
        }
        ASSERT_TRUE(REDACursor_finishReadWriteArea(cursor)) << context();
        record.content = next;
        record.contentKnown = true;
    } else if (action < 64 && model[c].standsOn >= 0 && live.count(keyAt(c)) != 0 &&
               live.at(keyAt(c)).serial == model[c].standsOn && live.at(keyAt(c)).hasArea &&
               live.at(keyAt(c)).contentKnown) {
        note(who + "copy serial " + std::to_string(model[c].standsOn));
        ReadWrite copy = {};
        ASSERT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE))
            << context();
        const ReadWrite &expected = live.at(keyAt(c)).content;
        ASSERT_EQ(expected.a, copy.a) << context();
        ASSERT_EQ(expected.b, copy.b) << context();
    } else if (action < 97) {
        /* A structural change under the table's lock. */
        ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr)) << context();
        const uint32_t kind = random() % 5;
        const bool wantReference = random() % 2 == 0;
        auto at = live.find(key);
        int32_t reason = 0;
        QELBool existed = QEL_FALSE;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        if (!tableAlive && kind != 3 && kind != 4) {
            note(who + "assert into a removed table");
            const int32_t readOnly = nextSerial;
            ASSERT_FALSE(REDACursor_assertRecord(cursor, &reason, nullptr, nullptr, &key, &readOnly)) << context();
            ASSERT_EQ(REDA_FAIL_REASON_TABLE_REMOVED, reason) << context();
            model[c].standsOn = -1;
        } else if (kind == 0 || kind == 1) {
            const bool withArea = kind == 0;
            const ReadWrite content = {(int32_t)(random() % 1000), (int32_t)(random() % 1000)};
            const int32_t serial = at != live.end() ? at->second.serial : nextSerial;
            /* Now and then the existing record's read-only area is asserted with another value. */
            const bool wrongReadOnly = at != live.end() && random() % 4 == 0;
            const int32_t readOnly = wrongReadOnly ? serial + 100000 : serial;
            note(who + "assert key " + std::to_string(key) + (withArea ? " with area" : " without area") +
                 (wantReference ? " and reference" : "") + (wrongReadOnly ? " other read-only" : ""));
            QELBool ok;
            const bool inPlace = withArea && random() % 2 == 0;
            if (inPlace) {
                /* Asserted and held for modification: the content is written in place. */
                ReadWrite *area = (ReadWrite *)REDACursor_assertAndModifyReadWriteArea(
                    cursor, &reason, &existed, wantReference ? &reference : nullptr, &key, &readOnly, recordArea);
                ok = area != nullptr;
                if (ok) {
                    if (!existed) {
                        ASSERT_EQ(0, area->a) << context();
                        ASSERT_EQ(0, area->b) << context();
                    }
                    *area = content;
                    ASSERT_TRUE(REDACursor_finishReadWriteArea(cursor)) << context();
                }
            } else if (withArea) {
                ok = REDACursor_assertRecordWithReadWriteArea(cursor, &reason, &existed,
                                                              wantReference ? &reference : nullptr, &key, &readOnly,
                                                              &content, recordArea);
            } else {
                ok = REDACursor_assertRecord(cursor, &reason, &existed, wantReference ? &reference : nullptr, &key,
                                             &readOnly);
            }
            if (at != live.end() && (at->second.hasArea != withArea || wrongReadOnly)) {
                ASSERT_FALSE(ok) << context();
                ASSERT_EQ(REDA_FAIL_REASON_RECORD_MISMATCH, reason) << context();
                model[c].standsOn = -1;
            } else {
                const bool isNew = at == live.end();
                if (isNew) {
                    ModelRecord record = {nextSerial++, withArea, content,
                                          true,         false,    REDA_WEAK_REFERENCE_INITIALIZER};
                    at = live.emplace(key, record).first;
                }
                ModelRecord &record = at->second;
                const bool referenceFails = wantReference && !record.hasReference && !slotAvailable();
                if (withArea && !(inPlace && referenceFails)) {
                    record.content = content;
                    record.contentKnown = true;
                } else if (inPlace && isNew) {
                    record.contentKnown = false; /* refused before the area was cleared */
                }
                ASSERT_EQ(!referenceFails, ok != 0) << context();
                if (ok || !inPlace) {
                    /* The area held for modification says whether the record existed only when it is handed out. */
                    ASSERT_EQ(!isNew, existed != 0) << context();
                }
                ASSERT_EQ(serialAt(c), record.serial) << context();
                model[c].standsOn = record.serial;
                if (wantReference && !referenceFails) {
                    if (record.hasReference) {
                        ASSERT_EQ(0, REDAWeakReference_compare(&record.reference, &reference)) << context();
                    } else {
                        record.hasReference = true;
                        record.reference = reference;
                        ++slotsInUse;
                    }
                    references.push_back({reference, record.serial});
                }
            }
        } else if (kind == 2 && model[c].standsOn >= 0) {
            note(who + "reference of current");
            const uint32_t currentKey = keyAt(c);
            auto current = live.find(currentKey);
            const bool isLive = current != live.end() && current->second.serial == model[c].standsOn;
            if (isLive) {
                ModelRecord &record = current->second;
                const QELBool ok = REDACursor_getWeakReference(cursor, &reason, &reference);
                ASSERT_EQ(record.hasReference || slotAvailable(), ok != 0) << context();
                if (ok) {
                    if (record.hasReference) {
                        ASSERT_EQ(0, REDAWeakReference_compare(&record.reference, &reference)) << context();
                    } else {
                        record.hasReference = true;
                        record.reference = reference;
                        ++slotsInUse;
                    }
                    references.push_back({reference, record.serial});
                    REDAWeakReference existing;
                    ASSERT_TRUE(REDACursor_getExistingWeakReference(cursor, nullptr, &existing)) << context();
                    ASSERT_EQ(0, REDAWeakReference_compare(&reference, &existing)) << context();
                }
            }
        } else if (kind == 3 || kind == 2) {
            /* Removes the record the cursor stands on, or the key's. */
            bool onCurrent = model[c].standsOn >= 0 && random() % 2 == 0;
            if (!onCurrent) {
                if (!REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
                    model[c].standsOn = -1;
                    REDACursor_unlockTable(cursor);
                    note(who + "remove key " + std::to_string(key) + ": none");
                    return;
                }
                model[c].standsOn = serialAt(c);
            }
            const uint32_t currentKey = keyAt(c);
            auto current = live.find(currentKey);
            const bool isLive = current != live.end() && current->second.serial == model[c].standsOn;
            note(who + "remove serial " + std::to_string(model[c].standsOn) + (isLive ? "" : " (removed before)"));
            QELBool alreadyRemoved = QEL_TRUE;
            ASSERT_TRUE(REDACursor_removeRecord(cursor, &reason, &alreadyRemoved)) << context();
            ASSERT_EQ(!isLive, alreadyRemoved != 0) << context();
            if (isLive) {
                removeFromModel(currentKey);
            }
        } else if (kind == 4 && random() % 16 == 0) {
            note(who + "remove table");
            QELBool alreadyRemoved = QEL_TRUE;
            ASSERT_TRUE(REDACursor_removeTable(cursor, &reason, &alreadyRemoved)) << context();
            ASSERT_EQ(!tableAlive, alreadyRemoved != 0) << context();
            if (tableAlive) {
                while (!live.empty()) {
                    removeFromModel(live.begin()->first);
                }
                tableAlive = false;
                ++tablesRemoved;
            }
            model[c].standsOn = -1;
        }
        REDACursor_unlockTable(cursor);
    } else {
        note(who + "finish");
        finishCursor(c);
    }
}

TEST_P(TableCursorModelTest, TableAgreesWithTheModelAfterEveryStep)
{
    LogCapture quiet; /* refused references and asserts log by design */
    createTable();
    std::mt19937 random(GetParam().seed);
    for (step = 0; step < 400; ++step) {
        stepOnce(random);
        if (HasFatalFailure()) {
            return;
        }
        /* Every reference held resolves exactly while its record lives. */
        for (const HeldReference &held : references) {
            bool alive = false;
            for (const auto &entry : live) {
                alive = alive || entry.second.serial == held.serial;
            }
            const REDAWeakReferent *referent =
                REDAWeakReferenceManager_getReferent(held.reference.manager, (uint32_t)held.reference.slot);
            ASSERT_NE(nullptr, referent) << context();
            ASSERT_EQ(alive, referent->epoch == held.reference.epoch) << context();
        }
        ASSERT_EQ(slotsInUse, database->weakReferenceManager->usedCount) << context();
    }

    /* Everything finishes, the table goes: every record is freed once, and the database empties. */
    for (int c = 0; c < kCursors; ++c) {
        finishCursor(c);
    }
    if (tableAlive) {
        ASSERT_TRUE(REDACursor_startAndResetFlags(cursors[0], nullptr)) << context();
        ASSERT_TRUE(REDACursor_lockTable(cursors[0], nullptr));
        ASSERT_TRUE(REDACursor_removeTable(cursors[0], nullptr, nullptr));
        finishCursor(0);
        while (!live.empty()) {
            removeFromModel(live.begin()->first);
        }
        ++tablesRemoved;
    }
    finalized.clear();
    ASSERT_TRUE(REDADatabase_cleanup(database, nullptr, worker));
    std::vector<int32_t> expected;
    for (const auto &entry : removed) {
        expected.push_back(entry.first);
    }
    std::sort(finalized.begin(), finalized.end());
    ASSERT_EQ(expected, finalized) << context();
    EXPECT_EQ(tablesRemoved, tablesFinalized);
    REDADatabase_destroyCursorPerWorker(database, registration, worker);
    registration = nullptr;
    ASSERT_TRUE(REDADatabase_cleanup(database, nullptr, worker));
    EXPECT_EQ(0, database->weakReferenceManager->usedCount);
}

std::vector<TableModelParam> TableModelParams()
{
    std::vector<TableModelParam> params;
    for (const TableModelCase &c : kTableModelCases) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            params.push_back({c, seed * 7919u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, TableCursorModelTest, ::testing::ValuesIn(TableModelParams()),
                         [](const ::testing::TestParamInfo<TableModelParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });

} // namespace
