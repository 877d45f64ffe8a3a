#include <string.h>

#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceI.h"
#include "reda/String.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const int32_t kPsPartitionTable = PRES_PS_SERVICE_TABLE_PARTITION;
#define PS_PARTITION_TABLE_NAME "pres partition"

/* The key buffer: the service's limit (at most 256 characters with the terminator), zero-filled. */
struct PsPartitionKey {
    char text[PRES_PS_SERVICE_NAME_BUFFER_SIZE];
};

/* Shorter strings first, then byte by byte as unsigned characters. */
int psPartitionCompare(const void *left, const void *right)
{
    const char *a = (const char *)left;
    const char *b = (const char *)right;
    const size_t la = strlen(a);
    const size_t lb = strlen(b);
    if (la != lb) {
        return la < lb ? -1 : 1;
    }
    const int order = memcmp(a, b, la);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int psPartitionCompareCount(const void *left, const void *right)
{
    const int32_t a = *(const int32_t *)left;
    const int32_t b = *(const int32_t *)right;
    return a == b ? 0 : (a < b ? -1 : 1);
}

/* The characters of a partition string, bounded by its buffer; -1 when it does not end inside it. */
int32_t psPartitionLength(const PRESPartitionQosPolicy *partition)
{
    if (partition == nullptr || partition->buffer == nullptr || partition->length <= 0 || partition->maximum <= 0) {
        return 0;
    }
    const size_t bound = (size_t)partition->maximum;
    const size_t length = strnlen(partition->buffer, bound);
    if (length == bound) {
        return -1;
    }
    return (int32_t)length;
}

/* Copies the string into a key of the table's width; false when it does not fit. */
bool psPartitionMakeKey(const PRESPsService *self, PsPartitionKey *key, const PRESPartitionQosPolicy *partition)
{
    memset(key, 0, sizeof(*key));
    const int32_t length = psPartitionLength(partition);
    if (length < 0 || length + 1 > self->partitionCumulativeCharacters) {
        return false;
    }
    if (length > 0) {
        memcpy(key->text, partition->buffer, (size_t)length);
    }
    return true;
}

REDACursor *psPartitionStart(PRESPsService *self, int32_t which, REDAWorker *worker)
{
    return PRESPsService_startCursorI(self, kPsPartitionTable, which, worker);
}

/* The string a side stands for, or null (logged) when its record cannot be read. */
const char *psPartitionSide(REDACursor *cursor, const REDAWeakReference *reference)
{
    if (!REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PS_PARTITION_TABLE_NAME);
        return nullptr;
    }
    const char *key = (const char *)REDACursor_getKey(cursor);
    if (key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, PS_PARTITION_TABLE_NAME);
    }
    return key;
}

/* The holder count of the referenced record, its area open; null (logged) when it cannot be had. */
int32_t *psPartitionOpenCount(REDACursor *cursor, const REDAWeakReference *reference)
{
    if (!REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PS_PARTITION_TABLE_NAME);
        return nullptr;
    }
    int32_t *count = (int32_t *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (count == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PS_PARTITION_TABLE_NAME);
    }
    return count;
}

/* A list joined from names whose last one is the empty (default) partition ends with the separator. */
bool psPartitionEndsEmpty(const char *list, char separator)
{
    const size_t length = strlen(list);
    return length > 0 && list[length - 1] == separator;
}

QELBool psPartitionMatch(const char *a, const char *b, char separator)
{
    /* A partition name may begin or end with a quote: the lists are names joined, never quoted text. */
    if (REDAString_hasMatchingNameWithPattern(a, b, separator)) {
        return QEL_TRUE;
    }
    /*
     * The list walk reads no element after a trailing separator, yet that empty name is as much a partition as a
     * leading one: {"A", ""} belongs to the default partition just as {"", "A"} does.
     */
    const bool emptyA = psPartitionEndsEmpty(a, separator);
    const bool emptyB = psPartitionEndsEmpty(b, separator);
    return (emptyA && REDAString_hasMatchingNameWithPattern("", b, separator)) ||
                   (emptyB && REDAString_hasMatchingNameWithPattern(a, "", separator)) || (emptyA && emptyB)
               ? QEL_TRUE
               : QEL_FALSE;
}

/* An empty list, or a separator at either end or next to another one. */
QELBool psPartitionHasEmptyElement(const char *list, char separator)
{
    const size_t length = strlen(list);
    if (length == 0 || list[0] == separator || list[length - 1] == separator) {
        return QEL_TRUE;
    }
    for (size_t i = 1; i < length; ++i) {
        if (list[i] == separator && list[i - 1] == separator) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

} // namespace

QELBool PRESPsQosTable_holdsPartition(const REDAWeakReference *reference)
{
    return reference != nullptr && reference->manager != nullptr && reference->slot != REDA_WEAK_REFERENCE_SLOT_NONE
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESPsQosTable_createPartitionTable(PRESPsService *self, const PRESPsServiceProperty *property,
                                            REDADatabase *database, REDAExclusiveArea *area, REDAWorker *worker)
{
    const int32_t width = property->partitionCumulativeCharacters;
    const REDAOrderedDataType key = {width, 1, psPartitionCompare, nullptr};
    const REDAOrderedDataType count = {(int32_t)sizeof(int32_t), 4, psPartitionCompareCount, nullptr};
    REDAWeakReference table = REDA_WEAK_REFERENCE_INITIALIZER;
    const REDAFastBufferPoolGrowthProperty growth = {1, -1, -1};
    if (!REDADatabase_createTable(database, &table, PS_PARTITION_TABLE_NAME, &key, nullptr, &count, nullptr, area,
                                  nullptr, nullptr, nullptr, nullptr, &growth, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_TABLE_s, PS_PARTITION_TABLE_NAME);
        return QEL_FALSE;
    }
    return PRESPsService_createTableCursorsI(self, kPsPartitionTable, &table, worker);
}

QELBool PRESPsQosTable_lookupPartition(PRESPsService *self, REDAWeakReference *reference,
                                       const PRESPartitionQosPolicy *partition, REDAWorker *worker)
{
    PsPartitionKey key;
    if (!psPartitionMakeKey(self, &key, partition)) {
        return QEL_FALSE;
    }
    REDACursor *cursor = psPartitionStart(self, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool found = QEL_FALSE;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, key.text)) {
        found = REDACursor_getWeakReference(cursor, nullptr, reference);
        if (!found) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_WEAK_REFERENCE_s, PS_PARTITION_TABLE_NAME);
        }
    }
    REDACursor_finish(cursor);
    return found;
}

QELBool PRESPsQosPolicy_addPartition(PRESPsService *self, int32_t *failReason, REDAWeakReference *reference,
                                     const PRESPartitionQosPolicy *partition, REDAWorker *worker)
{
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    PsPartitionKey key;
    if (!psPartitionMakeKey(self, &key, partition)) {
        return QEL_FALSE;
    }
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, kPsPartitionTable, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    int32_t *count = nullptr;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, key.text)) {
        count = (int32_t *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (count == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PS_PARTITION_TABLE_NAME);
        } else if (reference != nullptr && !REDACursor_getWeakReference(cursor, nullptr, reference)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_WEAK_REFERENCE_s, PS_PARTITION_TABLE_NAME);
        } else {
            ok = QEL_TRUE;
        }
    } else {
        count = (int32_t *)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, reference, key.text,
                                                                   nullptr, self->tableEA);
        if (count == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PS_PARTITION_TABLE_NAME);
        } else {
            ok = QEL_TRUE;
        }
    }
    if (ok) {
        *count += 1;
        if (failReason != nullptr) {
            *failReason = PRES_PS_SERVICE_RETCODE_OK;
        }
    }
    if (count != nullptr) {
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsQosTable_incrementPartitionReferenceCount(PRESPsService *self, const REDAWeakReference *reference,
                                                        REDAWorker *worker)
{
    REDACursor *cursor = psPartitionStart(self, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    int32_t *count = psPartitionOpenCount(cursor, reference);
    if (count != nullptr) {
        *count += 1;
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return count != nullptr;
}

QELBool PRESPsQosTable_removePartition(PRESPsService *self, const REDAWeakReference *reference, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, kPsPartitionTable, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    int32_t *count = psPartitionOpenCount(cursor, reference);
    if (count != nullptr) {
        const int32_t left = --*count;
        REDACursor_finishReadWriteArea(cursor);
        ok = QEL_TRUE;
        if (left <= 0 && !REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, PS_PARTITION_TABLE_NAME);
            ok = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsQosTable_copyPartitionString(PRESPsService *self, PRESPartitionQosPolicy *partition,
                                           const REDAWeakReference *reference, REDAWorker *worker)
{
    REDACursor *cursor = psPartitionStart(self, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    const char *text = psPartitionSide(cursor, reference);
    if (text != nullptr) {
        const int32_t length = (int32_t)strlen(text);
        /* The string and its terminator must fit. */
        if (partition->buffer == nullptr || length + 1 > partition->maximum) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                    "partition sequence not large enough to be copied");
        } else {
            memcpy(partition->buffer, text, (size_t)length + 1);
            partition->length = length;
            ok = QEL_TRUE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsQosTable_hasMatchingStringElement(PRESPsService *self, const REDAWeakReference *left,
                                                const REDAWeakReference *right, char separator, REDAWorker *worker)
{
    REDACursor *first = psPartitionStart(self, 0, worker);
    if (first == nullptr) {
        return QEL_FALSE;
    }
    REDACursor *second = psPartitionStart(self, 1, worker);
    if (second == nullptr) {
        REDACursor_finish(first);
        return QEL_FALSE;
    }
    const bool matchesAll = self->defaultPartitionMatchesAll != 0;
    const bool hasA = PRESPsQosTable_holdsPartition(left);
    const bool hasB = PRESPsQosTable_holdsPartition(right);
    QELBool result = QEL_FALSE;
    const char *a = "";
    const char *b = "";
    bool decided = false;
    if ((!hasA || !hasB) && matchesAll) {
        result = QEL_TRUE;
        decided = true;
    }
    if (!decided && hasA) {
        a = psPartitionSide(first, left);
        decided = a == nullptr;
    }
    if (!decided && hasB) {
        b = psPartitionSide(second, right);
        decided = b == nullptr;
    }
    if (!decided) {
        result = psPartitionMatch(a, b, separator);
        if (!result && !self->patternsExcludeDefaultPartition) {
            const bool patternsA = hasA && REDAString_hasPatternsOnly(a, separator);
            const bool patternsB = hasB && REDAString_hasPatternsOnly(b, separator);
            if (patternsA && patternsB) {
                result = matchesAll ? QEL_TRUE : psPartitionMatch("", "", separator);
            } else if (patternsB) {
                result = matchesAll ? QEL_TRUE : psPartitionMatch(a, "", separator);
            } else if (patternsA) {
                result = matchesAll ? QEL_TRUE : psPartitionMatch("", b, separator);
            }
        }
        if (!result && matchesAll) {
            result = psPartitionHasEmptyElement(b, separator) || psPartitionHasEmptyElement(a, separator);
        }
    }
    REDACursor_finish(second);
    REDACursor_finish(first);
    return result;
}

QELBool PRESPsService_copyPartitionFromProperty(PRESPsService *self, REDAWeakReference *holder,
                                                const PRESPartitionQosPolicy *partition, REDAWorker *worker)
{
    const int32_t length = psPartitionLength(partition);
    const bool holds = PRESPsQosTable_holdsPartition(holder);
    if (length < 0) {
        return QEL_FALSE;
    }
    bool changed = false;
    if (length > 0) {
        REDAWeakReference found = REDA_WEAK_REFERENCE_INITIALIZER;
        changed = !holds || !PRESPsQosTable_lookupPartition(self, &found, partition, worker) ||
                  found.slot != holder->slot || found.manager != holder->manager;
        if (length + 1 > self->partitionCumulativeCharacters) {
            return QEL_FALSE;
        }
    } else {
        changed = holds;
    }
    if (!changed) {
        return QEL_TRUE;
    }
    REDAWeakReference added = REDA_WEAK_REFERENCE_INITIALIZER;
    if (length > 0 && !PRESPsQosPolicy_addPartition(self, nullptr, &added, partition, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "partition");
        return QEL_FALSE;
    }
    if (holds && !PRESPsQosTable_removePartition(self, holder, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, "partition");
        return QEL_FALSE;
    }
    *holder = added;
    return QEL_TRUE;
}
