#ifndef QEL_COMMEND_BEREADERSERVICEI_H
#define QEL_COMMEND_BEREADERSERVICEI_H

#include <stddef.h>

#include "commend/BeReaderService.h"
#include "commend/ServiceSupportI.h"

/* Where the shared operations find their fields in a kind's record areas. */
struct COMMENDBeReaderServiceLayout {
    /* The sizes of the four areas; the read-write ones are zero-filled before they are initialized. */
    size_t readerReadOnlySize;
    size_t readerReadWriteSize;
    size_t remoteWriterReadOnlySize; /* its presentation key comes first */
    size_t remoteWriterReadWriteSize;
    size_t readerRecordArea;           /* the local reader's record exclusive area in its read-only area */
    size_t remoteWriterFragments;      /* the remote writer's fragment table in its read-only area */
    size_t remoteWriterSampleListener; /* the remote writer's sample listener in its read-write area */
};

/*
 * The layout of a kind whose local reader's read-only area is READER_RO (with
 * a recordExclusiveArea), and whose remote writer's read-only area is
 * WRITER_RO (with its fragment table in FRAGMENTS) and read-write area
 * WRITER_RW (with a sampleListener).
 */
#define COMMEND_BE_READER_SERVICE_LAYOUT(READER_RO, READER_RW, WRITER_RO, FRAGMENTS, WRITER_RW) \
    {                                                                                           \
        sizeof(READER_RO), sizeof(READER_RW), sizeof(WRITER_RO), sizeof(WRITER_RW),             \
            offsetof(READER_RO, recordExclusiveArea), offsetof(WRITER_RO, FRAGMENTS),           \
            offsetof(WRITER_RW, sampleListener)                                                 \
    }

/* What the best-effort service adds to the shared operations. */
struct COMMENDBeReaderServiceSteps {
    /* Sets the service's own fields of a local reader's read-only area. */
    void (*prepareReader)(void *ro, COMMENDReaderActivityListener *activityListener,
                          const COMMENDSrReaderServiceReaderProperty *property);
    /* Completes a local reader's read-write area once it is initialized. */
    void (*completeReader)(COMMENDLocalReaderRW *rw);
    /* Sets the service's own fields of a remote writer's read-only area. */
    void (*prepareRemoteWriter)(void *ro, const void *presentationReference, const void *remoteWriterProperty);
    /* Sets the service's own fields of a remote writer's read-write area from its reader's read-only area. */
    void (*initializeRemoteWriter)(void *rw, const void *readerRO, const void *presentationReference);
    /* Once the remote writer is listened to: what else it needs (the cursor stands on it). */
    QELBool (*completeRemoteWriter)(COMMENDBeReaderService *self, REDACursor *cursor, const void *readerRO,
                                    const void *remoteWriterProperty, REDAWorker *worker);
    /* Gives back what a remote writer's read-write area holds outside the tables. */
    void (*releaseRemoteWriter)(COMMENDBeReaderService *self, void *rw, REDAWorker *worker);
};

enum {
    COMMEND_BE_READER_KIND_LOCK_READER_TO_ASSERT = 1,  /* the reader table is locked while a writer's reader is read */
    COMMEND_BE_READER_KIND_REMOTE_WRITER_PROPERTY = 2, /* a remote writer's property must be given */
    COMMEND_BE_READER_KIND_NAME_WRITER_ON_LISTENER = 4 /* a listener not removed is logged with the writer's GUID */
};

/*
 * What tells the best-effort and the stateless reader services apart where
 * they share their record and their operations. Each service has one
 * (COMMENDBeReaderService_g_kind, COMMENDAnonReaderService_g_kind); a service
 * record is of the kind whose submessage listener it registers.
 */
struct COMMENDBeReaderServiceKind {
    MIGInterpreterListenerOnSubmessageFcn onSubmessage;
    COMMENDReaderServiceSetLastReceivedSnFcn setLastReceivedSn;
    const char *readerTable;
    const char *remoteWriterTable;
    uint32_t submodule;
    COMMENDBeReaderServiceLayout layout;
    uint32_t traits;                          /* COMMEND_BE_READER_KIND_* */
    const COMMENDBeReaderServiceSteps *steps; /* and the statistics operations; null: neither */
};

extern const COMMENDBeReaderServiceKind COMMENDBeReaderService_g_kind;
extern const COMMENDBeReaderServiceKind COMMENDAnonReaderService_g_kind;

/*
 * The record a service of the kind keeps, with the shared function table and
 * the kind's submessage listener, its local-reader table keyed by object id and its
 * remote-writer table keyed by COMMENDRemoteEndpointKey (neither hashed: walks
 * by reader id need the order), each with a cursor for callers and one for the
 * receive threads. Failures log under the kind's submodule and the caller's
 * name (method); null then.
 */
COMMENDBeReaderService *COMMENDBeReaderService_newOfKind(REDADatabase *database, COMMENDFacade *facade,
                                                         const COMMENDBeReaderServiceKind *kind,
                                                         const COMMENDServiceTableProperty *readerTable,
                                                         const COMMENDServiceTableProperty *remoteWriterTable,
                                                         REDAExclusiveArea *tableEA, const char *method,
                                                         REDAWorker *worker);

#endif
