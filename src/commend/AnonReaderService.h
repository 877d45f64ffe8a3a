#ifndef QEL_COMMEND_ANONREADERSERVICE_H
#define QEL_COMMEND_ANONREADERSERVICE_H

#include "commend/BeReaderService.h"
#include "commend/Commend.h"
#include "commend/LocalReader.h"
#include "mig/Interpreter.h"
#include "reda/OrderedDataType.h"

struct COMMENDFragmentedSampleTable;

/*
 * Stateless readers: one record per local reader ("commend anon reader") and
 * one per asserted remote writer ("commend anon remoteWriter"). Every DATA
 * is handed on at once, repeats included; nothing is acknowledged, ordered
 * or asked again. The service keeps the best-effort reader's record.
 */
typedef COMMENDBeReaderService COMMENDAnonReaderService;
typedef COMMENDBeReaderServiceListener COMMENDAnonReaderServiceListener;

/* Null to the constructor: {16, -1, -1, 1} for both tables. */
struct COMMENDAnonReaderServiceProperty {
    COMMENDServiceTableProperty readerTable;
    COMMENDServiceTableProperty remoteWriterTable;
};

struct COMMENDAnonReaderRO {
    COMMENDLocalReaderRO base; /* its presentationReference is the one given to createReader */
    REDAExclusiveArea *recordExclusiveArea;
};

struct COMMENDAnonRemoteWriterRO {
    unsigned char presentationKey[16];                   /* first: handed back with every sample */
    COMMENDFragmentedSampleTable *fragmentedSampleTable; /* null: the reader takes no fragments */
};

struct COMMENDAnonRemoteWriterRW {
    uint32_t reserved;                           /* always 0 */
    COMMENDReaderSampleListener *sampleListener; /* null once the writer is being removed */
    QELNtpTime dropWindowStart;
};

COMMENDAnonReaderService *COMMENDAnonReaderService_new(REDADatabase *database, COMMENDFacade *facade,
                                                       const COMMENDAnonReaderServiceProperty *property,
                                                       REDAExclusiveArea *tableEA, REDAWorker *worker);
/*
 * The stateless service's table operations are the best-effort service's,
 * which run each service with its own tables. The stateless assertion of a
 * remote writer ignores presentationReference, and needs a
 * remoteWriterProperty, which it does not read.
 */
constexpr COMMENDReaderServiceCreateReaderFcn COMMENDAnonReaderService_createReader =
    COMMENDBeReaderService_createReader;
constexpr COMMENDReaderServiceSetReaderPropertyFcn COMMENDAnonReaderService_setReaderProperty =
    COMMENDBeReaderService_setReaderProperty;
constexpr COMMENDReaderServiceByObjectIdFcn COMMENDAnonReaderService_destroyReader =
    COMMENDBeReaderService_removeReader;
constexpr COMMENDReaderServiceAssertRemoteWriterFcn COMMENDAnonReaderService_assertRemoteWriter =
    COMMENDBeReaderService_assertRemoteWriter;
constexpr COMMENDReaderServiceRemoveRemoteWriterFcn COMMENDAnonReaderService_removeRemoteWriter =
    COMMENDBeReaderService_removeRemoteWriter;
constexpr COMMENDReaderServiceLifecycleFcn COMMENDAnonReaderService_shutdown = COMMENDBeReaderService_shutdown;
/* Always refused, with reason 4. */
QELBool COMMENDAnonReaderService_setLastReceivedSn(COMMENDReaderService *service, int32_t *codeOut,
                                                   uint32_t readerObjectId, const void *remoteWriterGuid, int32_t mode,
                                                   const REDASequenceNumber *sn, REDAWorker *worker);

void COMMENDAnonReaderService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                           const QELNtpTime *receptionTime, const void *registrationData,
                                           REDAWorker *worker);

#define COMMEND_ANON_READER_TABLE_NAME "commend anon reader"
#define COMMEND_ANON_REMOTE_WRITER_TABLE_NAME "commend anon remoteWriter"

#endif
