#ifndef QEL_COMMEND_SERVICESUPPORTI_H
#define QEL_COMMEND_SERVICESUPPORTI_H

#include <stdint.h>
#include <string.h>

#include <initializer_list>

#include "commend/Commend.h"
#include "commend/FragmentedSampleTable.h"
#include "commend/Statistics.h"
#include "mig/Interpreter.h"
#include "mig/Rtps.h"
#include "osapi/Heap.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/FastBufferPool.h"
#include "reda/OrderedDataType.h"

/*
 * What the endpoint services share about their tables: a cursor that lets go
 * of everything it took, and the conversions between a remote endpoint key,
 * its GUID and the interpreter's listener key.
 */

/*
 * A started cursor that releases what it holds when it goes: the read-write
 * area it modifies, the table lock it took, then the cursor itself. Failures
 * log under the owning service's submodule.
 */
struct COMMENDTableCursor {
    REDACursor *cursor = nullptr;
    bool locked = false;
    bool modifying = false;

    explicit COMMENDTableCursor(uint32_t submodule) : submodule(submodule) {}
    COMMENDTableCursor(const COMMENDTableCursor &) = delete;
    COMMENDTableCursor &operator=(const COMMENDTableCursor &) = delete;
    ~COMMENDTableCursor() { finish(); }

    /* Starts a cursor of this worker on the table, locking it when asked; logs and fails otherwise. */
    QELBool start(REDACursorPerWorker *registration, const char *table, REDAWorker *worker, bool lock = false);
    /* The positioned record's read-write area, held until release() or the next modify; null when refused. */
    void *modify();
    /* As modify(), logging the refusal with the table's name. */
    void *modify(const char *table);
    void release();
    void finish();

private:
    uint32_t submodule;
};

/* The cursor type of one service: its submodule fixed, so that a cursor is declared with no argument. */
template <uint32_t SUBMODULE>
struct COMMENDServiceCursor : COMMENDTableCursor {
    COMMENDServiceCursor() : COMMENDTableCursor(SUBMODULE) {}
};

/* A service record from the heap, zero-filled; null when the heap refuses. */
template <typename Service>
inline Service *COMMENDServiceSupport_allocate()
{
    Service *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, Service);
    if (self != nullptr) {
        memset(self, 0, sizeof(*self));
    }
    return self;
}

/* A local endpoint's key: its object id, compared as an unsigned word. */
REDAOrderedDataType COMMENDServiceSupport_objectIdKey(REDAOrderedDataTypePrintFunction print);
/* A remote endpoint's key (COMMENDRemoteEndpointKey), compared word by word. */
REDAOrderedDataType COMMENDServiceSupport_remoteEndpointKey(REDAOrderedDataTypePrintFunction print);

/* An area holding a T, compared and printed as given (null: not at all). */
template <typename T>
inline REDAOrderedDataType COMMENDServiceSupport_area(REDAOrderedDataTypeCompareFunction compare = nullptr,
                                                      REDAOrderedDataTypePrintFunction print = nullptr,
                                                      int32_t alignment = 8)
{
    return REDAOrderedDataType{(int32_t)sizeof(T), alignment, compare, print};
}

#define COMMEND_SERVICE_TABLE_CURSORS_MAX 4
#define COMMEND_SERVICE_TABLES_MAX 5

/*
 * One table of a service: its name, how its key and areas are laid out (a
 * read-only area of size 0: the table has none), the growth and hashing of
 * its records (hashBuckets of 1 or fewer: ordered only), the finalizer of
 * records that go with the table, and the slots of the cursors opened on it
 * (null past the last). The table keeps copies of the types.
 */
struct COMMENDServiceTableRow {
    const char *name;
    REDAOrderedDataType key;
    REDAOrderedDataType readOnly;
    REDAOrderedDataType readWrite;
    REDAFastBufferPoolGrowthProperty growth;
    int32_t hashBuckets;
    REDATableRecordFinalizeCallback finalize;
    void *finalizeParameter;
    REDACursorPerWorker **cursors[COMMEND_SERVICE_TABLE_CURSORS_MAX];
};

/* A row's growth from a service's table property; the default property when none is given. */
REDAFastBufferPoolGrowthProperty COMMENDServiceTableProperty_growth(const COMMENDServiceTableProperty *property);

/*
 * Makes each row's table and cursors, in row order (at most
 * COMMEND_SERVICE_TABLES_MAX rows). Stops, logged under the submodule and
 * the caller's name (method), at the first table the database refuses; a
 * missing cursor is told once every table exists. False on either failure,
 * after removing the tables it made and destroying their cursors (the slots
 * are cleared): the service's shutdown and delete find nothing of them.
 */
QELBool COMMENDServiceSupport_createTables(REDADatabase *database, const COMMENDServiceTableRow *rows, int32_t count,
                                           REDAExclusiveArea *tableEA, uint32_t submodule, const char *method,
                                           REDAWorker *worker);

/* Destroys the cursors in the given slots that are set, and clears them. */
void COMMENDServiceSupport_destroyCursors(REDADatabase *database, std::initializer_list<REDACursorPerWorker **> slots,
                                          REDAWorker *worker);

/*
 * The remote endpoints of one local endpoint lie together in a table keyed by
 * COMMENDRemoteEndpointKey. These stand the cursor on the first of them, then
 * on the next; false past the last.
 */
QELBool COMMENDServiceSupport_gotoFirstOf(REDACursor *cursor, uint32_t localObjectId);
QELBool COMMENDServiceSupport_gotoNextOf(REDACursor *cursor, uint32_t localObjectId);

/* The facade's clock; 0 when it has none or cannot tell. */
QELNtpTime COMMENDServiceSupport_now(COMMENDFacade *facade);

/*
 * Gives the listener back the buffer a sample holds for one encapsulation and clears the sample's entry, whatever
 * the answer: false only when the listener refused it, for the caller to log.
 */
QELBool COMMENDServiceSupport_returnSerializationBuffer(COMMENDWriterSampleListener *listener,
                                                        const COMMENDWriterPresentationKey *key,
                                                        MIGGeneratorSample *sample, int32_t encapsulationIndex,
                                                        int32_t encapsulationId, REDAWorker *worker);

/* Tables hash a record by its first key word, so the records of one local endpoint share a bucket. */
int32_t COMMENDServiceSupport_hashFirstWord(const void *key, int32_t bucketCount);

/* Table printers: the record's name, and a titled list of weak references. */
void COMMENDServiceSupport_printPrefix(const char *name, int indent);
void COMMENDServiceSupport_printReferences(const char *title, const REDAWeakReference *references, int32_t count,
                                           int indent);

/* The per-worker destroy function of arrays made by COMMENDServiceSupport_createDestinationArray. */
void COMMENDServiceSupport_destroyArray(void *array, void *parameter, REDAWorker *worker);

/* A per-worker array of *count empty weak references (count read as int32_t); null for a count below 1. */
void *COMMENDServiceSupport_createDestinationArray(const void *count);

COMMENDRemoteEndpointKey COMMENDRemoteEndpointKey_make(uint32_t localObjectId, const MIGRtpsGuid *remoteGuid);
MIGRtpsGuid COMMENDRemoteEndpointKey_getGuid(const COMMENDRemoteEndpointKey *key);
MIGInterpreterListenerKey COMMENDRemoteEndpointKey_toListenerKey(const COMMENDRemoteEndpointKey *key);

/*
 * A reader service's registration of a remote writer with the interpreter (a
 * fixed-size copy): the remote writer's reference, then its local reader's,
 * which spares each received submessage the search of the readers by key.
 */
void COMMENDReaderRegistration_fill(unsigned char *registration, const REDAWeakReference *remoteWriter,
                                    const REDAWeakReference *reader);
/* The registration's remote writer reference. */
const REDAWeakReference *COMMENDReaderRegistration_getRemoteWriter(const void *registration);
/*
 * Positions readers on the local reader readerId: by the registration's
 * reference when it still names that reader, else by key; false when neither
 * finds it.
 */
QELBool COMMENDReaderRegistration_gotoReader(const void *registration, REDACursor *readers, uint32_t readerId);

/* Logs that a table refused the read-write area of a record ("!get <table>"). */
void COMMENDServiceSupport_logRefusedArea(uint32_t submodule, const char *table);
/*
 * True, logged under the submodule, when the current submessage is to be dropped: it came plain to an endpoint
 * whose submessages travel protected. Anyone can put a matched peer's GUID on a plain submessage; only that peer's
 * keys make one the security plug-in decodes.
 */
bool COMMENDServiceSupport_refusesPlainSubmessage(uint32_t submodule, bool protectedOnly,
                                                  const MIGInterpreterContext *context);

/*
 * A received submessage's hold on the remote writer's and the local reader's
 * records: both read-write areas are taken together, writer first, and given
 * up together around listener calls, which may call back into the service.
 */
template <typename WriterRW, typename ReaderRW>
struct COMMENDReceptionHolds {
    REDACursor *remoteCursor = nullptr;
    REDACursor *readerCursor = nullptr;
    WriterRW *writerRW = nullptr;
    ReaderRW *readerRW = nullptr;
    bool held = false;

    COMMENDReceptionHolds() = default;
    COMMENDReceptionHolds(const COMMENDReceptionHolds &) = delete;
    COMMENDReceptionHolds &operator=(const COMMENDReceptionHolds &) = delete;
    ~COMMENDReceptionHolds()
    {
        release();
        if (readerCursor != nullptr) {
            REDACursor_finish(readerCursor);
        }
        if (remoteCursor != nullptr) {
            REDACursor_finish(remoteCursor);
        }
    }
    void release()
    {
        if (held) {
            REDACursor_finishReadWriteArea(readerCursor);
            REDACursor_finishReadWriteArea(remoteCursor);
            held = false;
        }
    }
    /* Takes both areas unless held; false, logged with the refusing table's name, when either is refused. */
    bool holdAreas(uint32_t submodule, const char *writerTable, const char *readerTable)
    {
        if (held) {
            return true;
        }
        writerRW = (WriterRW *)REDACursor_modifyReadWriteArea(remoteCursor, nullptr);
        if (writerRW == nullptr) {
            COMMENDServiceSupport_logRefusedArea(submodule, writerTable);
            return false;
        }
        readerRW = (ReaderRW *)REDACursor_modifyReadWriteArea(readerCursor, nullptr);
        if (readerRW == nullptr) {
            REDACursor_finishReadWriteArea(remoteCursor);
            COMMENDServiceSupport_logRefusedArea(submodule, readerTable);
            return false;
        }
        held = true;
        return true;
    }
    /*
     * Gives a sample detached for its delivery back to its fragment pool under the reader's area, under which the
     * reader's other receive threads use the pool and its destruction deletes it: with the two-area hold when that is
     * had, else the reader's area entered alone (a delivery gave the hold up, or the writer's area was refused). Not
     * given back when even that area cannot be had.
     */
    void returnDetachedSample(COMMENDFragmentedSampleTableResourcePool *pool, COMMENDFragmentedSampleEntry *entry,
                              QELBool returnData)
    {
        if (held) {
            COMMENDFragmentedSampleTableResourcePool_returnDetachedSample(pool, entry, returnData);
        } else if (REDACursor_modifyReadWriteArea(readerCursor, nullptr) != nullptr) {
            COMMENDFragmentedSampleTableResourcePool_returnDetachedSample(pool, entry, returnData);
            REDACursor_finishReadWriteArea(readerCursor);
        }
    }
};

/*
 * Writes the content-filter information at p: the parameter's head, one
 * bitmap holding the result word, the count, then the readers' 16-byte
 * signatures, in the message's byte order. Returns where the sentinel goes
 * (16 + 16 x count bytes on); its length word differs between writers.
 */
template <typename Word>
inline unsigned char *COMMENDServiceSupport_putFilterInfo(unsigned char *p, QELBool little, uint32_t result,
                                                          int32_t count, const Word (*signatures)[4])
{
    MIGRtps_write16(p, MIG_RTPS_PID_CONTENT_FILTER_INFO, little);
    MIGRtps_write16(p + 2, (uint16_t)(12 + 16 * count), little);
    MIGRtps_write32(p + 4, 1, little);
    MIGRtps_write32(p + 8, result, little);
    MIGRtps_write32(p + 12, (uint32_t)count, little);
    p += 16;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = 0; j < 4; ++j) {
            MIGRtps_write32(p, (uint32_t)signatures[i][j], little);
            p += 4;
        }
    }
    return p;
}

#endif
