#ifndef QEL_COMMEND_BEREADERSERVICEI_H
#define QEL_COMMEND_BEREADERSERVICEI_H

#include <stddef.h>

#include "commend/BeReaderService.h"
#include "commend/ServiceSupportI.h"

/* One of the two tables of a best-effort or stateless reader service: its name, areas and growth. */
struct COMMENDBeReaderServiceTable {
    const char *name;
    REDAOrderedDataType readOnly;
    REDAOrderedDataType readWrite;
    REDAFastBufferPoolGrowthProperty growth;
};

/*
 * The record the best-effort and stateless reader services share, with its
 * function table and submessage listener, its local-reader table keyed by
 * object id and its remote-writer table keyed by COMMENDRemoteEndpointKey,
 * each with a cursor for callers and one for the receive threads. Failures
 * log under the service's submodule and the caller's name (method); null then.
 */
COMMENDBeReaderService *COMMENDBeReaderService_newWithTables(REDADatabase *database, COMMENDFacade *facade,
                                                             const COMMENDReaderService *functions,
                                                             MIGInterpreterListenerOnSubmessageFcn onSubmessage,
                                                             const COMMENDBeReaderServiceTable &reader,
                                                             const COMMENDBeReaderServiceTable &remoteWriter,
                                                             REDAExclusiveArea *tableEA, uint32_t submodule,
                                                             const char *method, REDAWorker *worker);

/*
 * What tells the two services apart where they share their operations: the
 * names of their tables, the submodule they log under, and how each gives
 * back a remote writer.
 */
struct COMMENDBeReaderServiceKind {
    const char *readerTable;
    const char *remoteWriterTable;
    uint32_t submodule;
    size_t readerReadWriteSize; /* the local reader's read-write area, zero-filled before it is initialized */
    /* Tears down the remote writer the cursor stands on: its parts, its record, its interpreter listener. */
    QELBool (*removeRemoteWriterRecord)(COMMENDBeReaderService *self, REDACursor *cursor, REDAWorker *worker);
    /* Gives back what the remote writer the cursor stands on owns outside its table; the table is going. */
    void (*releaseRemoteWriter)(COMMENDBeReaderService *self, REDACursor *cursor, REDAWorker *worker);
    /* Completes a local reader's read-write area once it is initialized; null when there is nothing to add. */
    void (*completeReader)(COMMENDLocalReaderRW *rw);
};

/*
 * Inserts a local reader whose read-only area (led by a COMMENDLocalReaderRO,
 * which is initialized here; the service's own fields set) is ro, and
 * initializes its read-write area (led by a COMMENDLocalReaderRW). A reader
 * that cannot open its entry ports is destroyed again, not left half made.
 */
QELBool COMMENDBeReaderService_insertReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                            REDAWeakReference *readerOut, uint32_t readerObjectId, void *ro,
                                            REDAFastBufferPool *dataPool, COMMENDReaderSampleListener *sampleListener,
                                            const void *presentationReference,
                                            const COMMENDSrReaderServiceReaderProperty *property,
                                            REDAExclusiveArea *recordEA, REDAWorker *worker);
/* Removes a local reader, its remote writers first. */
QELBool COMMENDBeReaderService_removeReaderRecords(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                                   uint32_t readerObjectId, REDAWorker *worker);
/* Moves a local reader's entry ports to the property's. */
QELBool COMMENDBeReaderService_updateReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                            uint32_t readerObjectId,
                                            const COMMENDSrReaderServiceReaderProperty *property, REDAWorker *worker);
/* Removes a remote writer of a local reader. */
QELBool COMMENDBeReaderService_removeRemoteWriterOf(COMMENDBeReaderService *self,
                                                    const COMMENDBeReaderServiceKind *kind, uint32_t readerObjectId,
                                                    const void *remoteWriterGuid, REDAWorker *worker);
/*
 * Copies a local reader's read-only area (size bytes) to out, the table locked
 * while it is read when asked. Released before the caller locks the
 * remote-writer table: removing a reader takes them the other way round.
 */
QELBool COMMENDBeReaderService_copyReader(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                          uint32_t readerObjectId, void *out, size_t size, bool lock,
                                          REDAWorker *worker);
/* What COMMENDBeReaderService_findRemoteWriter found. */
enum COMMENDBeReaderServiceRemoteWriterFound {
    COMMEND_BE_READER_REMOTE_WRITER_NEW,
    COMMEND_BE_READER_REMOTE_WRITER_KNOWN, /* asserted before: nothing to do */
    COMMEND_BE_READER_REMOTE_WRITER_FAILED /* logged */
};

/*
 * Starts remotes, locked, on the remote-writer table and looks for the key.
 * For a new writer of a reader that takes fragments, makes the writer's
 * fragment table in *fragments (which stays null otherwise).
 */
COMMENDBeReaderServiceRemoteWriterFound
COMMENDBeReaderService_findRemoteWriter(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                        COMMENDTableCursor *remotes, const COMMENDRemoteEndpointKey *key,
                                        const COMMENDLocalReaderRO *reader, COMMENDFragmentedSampleTable **fragments,
                                        REDAWorker *worker);
/* Registers the service's listener for the remote writer's submessages, with its record as registration data. */
QELBool COMMENDBeReaderService_listen(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                      const COMMENDRemoteEndpointKey *key, const REDAWeakReference *remoteWriter,
                                      REDAWorker *worker);
/* Gives back what the records still own, then removes both tables. */
QELBool COMMENDBeReaderService_removeTables(COMMENDBeReaderService *self, const COMMENDBeReaderServiceKind *kind,
                                            REDAWorker *worker);

#endif
