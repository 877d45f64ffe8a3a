#ifndef QEL_TESTS_WRITER_HISTORY_MANAGERFIXTURE_H
#define QEL_TESTS_WRITER_HISTORY_MANAGERFIXTURE_H

#include <string.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mig/AppAck.h"
#include "reda/SequenceNumber.h"
#include "support/ModuleLogCapture.h"
#include "support/SkiplistNodesInUse.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryManagerDatabase.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

/* Shared pieces of the remote reader and durable subscription manager tests. */
namespace manager_test {

typedef ModuleLogCapture<&WriterHistoryLog_g_masks, WriterHistoryLog_setMasks, false> Capture;
typedef std::vector<std::pair<int64_t, int64_t>> Intervals;

inline MIGRtpsGuid guidOf(uint32_t host, uint32_t object)
{
    MIGRtpsGuid guid;
    memset(&guid, 0, sizeof(guid));
    guid.prefix.hostId = host;
    guid.prefix.appId = 7;
    guid.prefix.instanceId = 9;
    guid.objectId = object;
    return guid;
}

inline Intervals intervalsOf(REDASequenceNumberIntervalList *list)
{
    Intervals out;
    if (list == nullptr) {
        return out;
    }
    for (REDASequenceNumberInterval *i = REDASequenceNumberIntervalList_getFirstInterval(list); i != nullptr;
         i = REDASequenceNumberIntervalList_getNextInterval(list)) {
        out.emplace_back(REDASequenceNumber_toInt64(&i->first), REDASequenceNumber_toInt64(&i->last));
    }
    return out;
}

/* An APP_ACK entry for one virtual writer holding the given intervals. */
class AppAck {
public:
    AppAck(const MIGRtpsGuid &virtualGuid, const Intervals &intervals) : records_(intervals.size())
    {
        memset(&list_, 0, sizeof(list_));
        REDAInlineList_init(&list_);
        for (size_t i = 0; i < intervals.size(); ++i) {
            memset(&records_[i], 0, sizeof(records_[i]));
            records_[i].firstSn = REDASequenceNumber_fromInt64(intervals[i].first);
            records_[i].lastSn = REDASequenceNumber_fromInt64(intervals[i].second);
            REDAInlineList_addNodeToBackEA(&list_, &records_[i].node);
        }
        memset(&entry_, 0, sizeof(entry_));
        MIGRtpsAppAckPerVirtualWriter_initialize(&entry_, &virtualGuid, &list_, nullptr, 1);
    }
    AppAck(const AppAck &) = delete;
    AppAck &operator=(const AppAck &) = delete;
    MIGRtpsAppAckPerVirtualWriter *get() { return &entry_; }

private:
    REDAInlineList list_;
    std::vector<MIGRtpsAppAckInterval> records_;
    MIGRtpsAppAckPerVirtualWriter entry_;
};

struct ListDeleter {
    void operator()(WriterHistoryVirtualWriterList *list) const { WriterHistoryVirtualWriterList_delete(list); }
};

inline WriterHistoryVirtualWriterList *newVirtualWriterList(const MIGRtpsGuid &writer, int32_t maxVirtualWriters = -1)
{
    return WriterHistoryVirtualWriterList_new(QEL_TRUE, 1, &writer, &writer, nullptr, -1, 4, 2, maxVirtualWriters,
                                              nullptr, QEL_TRUE, QEL_TRUE);
}

/*
 * A database layer that records what the managers ask of it: statement texts,
 * bindings, executions with the bound values at that moment, and answers
 * queued rows. failPrepare fails every preparation; lockedPrepares reports
 * that many lock conflicts first.
 */
struct FakeDatabase {
    struct Binding {
        bool column;
        int32_t index;
        int32_t cType;
        int32_t sqlType;
        void *buffer;
        int32_t bufferLength;
        int64_t *length;
    };
    struct Statement {
        bool autocommit;
        std::string text;
        std::vector<Binding> bindings;
    };
    int32_t dialect = 0;
    bool failPrepare = false;
    int32_t lockedPrepares = 0;
    bool lastLocked = false;
    int32_t commits = 0;
    int32_t rollbacks = 0;
    int32_t waits = 0;
    std::deque<Statement> statements;
    std::vector<Statement *> dropped;
    std::vector<std::string> executed;         /* "text|param1|param2..." with the values bound at execution */
    std::deque<std::vector<std::string>> rows; /* one queued result per fetch; empty vector: no row */

    static FakeDatabase *of(WriterHistoryOdbcDatabaseConnection *db) { return reinterpret_cast<FakeDatabase *>(db); }
    WriterHistoryOdbcDatabaseConnection *handle()
    {
        return reinterpret_cast<WriterHistoryOdbcDatabaseConnection *>(this);
    }

    static std::string valueOf(const Binding &b)
    {
        if (b.length != nullptr && *b.length == WRITERHISTORY_SQL_NULL_DATA) {
            return "NULL";
        }
        if (b.cType == WRITERHISTORY_SQL_C_SBIGINT) {
            return std::to_string(*(const int64_t *)b.buffer);
        }
        if (b.cType == WRITERHISTORY_SQL_C_CHAR) {
            return std::string((const char *)b.buffer);
        }
        std::string hex;
        const int32_t n = b.length != nullptr ? *b.length : b.bufferLength;
        for (int32_t i = 0; i < n; ++i) {
            char two[3];
            snprintf(two, sizeof(two), "%02x", ((const unsigned char *)b.buffer)[i]);
            hex += two;
        }
        return hex;
    }

    static const WriterHistoryManagerDatabaseOps *ops()
    {
        static const WriterHistoryManagerDatabaseOps table = {
            [](WriterHistoryOdbcDatabaseConnection *db) { return of(db)->dialect; },
            [](WriterHistoryOdbcDatabaseConnection *db, QELBool autocommit, const char *) -> void * {
                of(db)->statements.push_back(Statement{autocommit != 0, std::string(), {}});
                return &of(db)->statements.back();
            },
            [](WriterHistoryOdbcDatabaseConnection *, void *s, int32_t index, int32_t cType, int32_t sqlType,
               void *buffer, int32_t bufferLength, int64_t *length, const char *) -> QELBool {
                ((Statement *)s)
                    ->bindings.push_back(Binding{false, index, cType, sqlType, buffer, bufferLength, length});
                return QEL_TRUE;
            },
            [](WriterHistoryOdbcDatabaseConnection *, void *s, int32_t index, int32_t cType, void *buffer,
               int32_t bufferLength, int64_t *length, const char *) -> QELBool {
                ((Statement *)s)->bindings.push_back(Binding{true, index, cType, 0, buffer, bufferLength, length});
                return QEL_TRUE;
            },
            [](WriterHistoryOdbcDatabaseConnection *db, void *s, const char *text, const char *) -> QELBool {
                FakeDatabase *self = of(db);
                if (self->lockedPrepares > 0) {
                    --self->lockedPrepares;
                    self->lastLocked = true;
                    return QEL_FALSE;
                }
                self->lastLocked = false;
                if (self->failPrepare) {
                    return QEL_FALSE;
                }
                ((Statement *)s)->text = text;
                return QEL_TRUE;
            },
            [](WriterHistoryOdbcDatabaseConnection *db) -> QELBool {
                return of(db)->lastLocked ? QEL_TRUE : QEL_FALSE;
            },
            [](WriterHistoryOdbcDatabaseConnection *db, void *s, const char *) -> QELBool {
                const Statement *st = (const Statement *)s;
                std::string line = st->text;
                for (const Binding &b : st->bindings) {
                    if (!b.column) {
                        line += "|" + valueOf(b);
                    }
                }
                of(db)->executed.push_back(line);
                return QEL_TRUE;
            },
            [](WriterHistoryOdbcDatabaseConnection *db, void *s, const char *) -> int32_t {
                FakeDatabase *self = of(db);
                if (self->rows.empty() || self->rows.front().empty()) {
                    if (!self->rows.empty()) {
                        self->rows.pop_front();
                    }
                    return WRITERHISTORY_DATABASE_FETCH_NO_ROW;
                }
                std::vector<std::string> row = self->rows.front();
                self->rows.pop_front();
                size_t column = 0;
                for (const Binding &b : ((Statement *)s)->bindings) {
                    if (!b.column || column >= row.size()) {
                        continue;
                    }
                    const std::string &value = row[column++];
                    if (b.cType == WRITERHISTORY_SQL_C_SBIGINT) {
                        *(int64_t *)b.buffer = std::stoll(value);
                    } else if (value == "NULL") {
                        *b.length = WRITERHISTORY_SQL_NULL_DATA;
                    } else {
                        memcpy(b.buffer, value.data(), value.size());
                        if (b.cType == WRITERHISTORY_SQL_C_CHAR) {
                            ((char *)b.buffer)[value.size()] = '\0';
                        }
                        if (b.length != nullptr) {
                            *b.length = (int32_t)value.size();
                        }
                    }
                }
                return WRITERHISTORY_DATABASE_FETCH_ROW;
            },
            [](WriterHistoryOdbcDatabaseConnection *, void *, const char *) {},
            [](WriterHistoryOdbcDatabaseConnection *db, void *s, const char *) {
                of(db)->dropped.push_back((Statement *)s);
            },
            [](WriterHistoryOdbcDatabaseConnection *db, QELBool, const char *) -> QELBool {
                ++of(db)->commits;
                return QEL_TRUE;
            },
            [](WriterHistoryOdbcDatabaseConnection *db, QELBool, const char *) { ++of(db)->rollbacks; },
            [](WriterHistoryOdbcDatabaseConnection *db, int32_t) { ++of(db)->waits; },
        };
        return &table;
    }
};

/* Installs the fake database layer for one test. */
class InstalledDatabase {
public:
    InstalledDatabase() { WriterHistoryManagerDatabase_install(FakeDatabase::ops()); }
    ~InstalledDatabase() { WriterHistoryManagerDatabase_install(nullptr); }
};

} // namespace manager_test

#endif
