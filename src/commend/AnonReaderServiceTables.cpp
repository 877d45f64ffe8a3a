#include <stddef.h>

#include "commend/AnonReaderService.h"
#include "commend/BeReaderServiceI.h"
#include "commend/CommendLogI.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ANON_READER);

COMMENDAnonReaderService *COMMENDAnonReaderService_new(REDADatabase *database, COMMENDFacade *facade,
                                                       const COMMENDAnonReaderServiceProperty *property,
                                                       REDAExclusiveArea *tableEA, REDAWorker *worker)
{
    return COMMENDBeReaderService_newOfKind(
        database, facade, &COMMENDAnonReaderService_g_kind, property != nullptr ? &property->readerTable : nullptr,
        property != nullptr ? &property->remoteWriterTable : nullptr, tableEA, __func__, worker);
}

QELBool COMMENDAnonReaderService_setLastReceivedSn(COMMENDReaderService *service, int32_t *codeOut,
                                                   uint32_t readerObjectId, const void *remoteWriterGuid, int32_t mode,
                                                   const REDASequenceNumber *sn, REDAWorker *worker)
{
    (void)service, (void)readerObjectId, (void)remoteWriterGuid, (void)mode, (void)sn, (void)worker;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INVALID_s, "operation");
    if (codeOut != nullptr) {
        *codeOut = 4;
    }
    return QEL_FALSE;
}

/*
 * The stateless service keeps nothing of its own beyond the shared fields: no
 * statistics, no entry ports. A remote writer's property must be given, though
 * it is not read, and the reader is read under the table's lock.
 */
const COMMENDBeReaderServiceKind COMMENDAnonReaderService_g_kind = {
    COMMENDAnonReaderService_onSubmessage,
    COMMENDAnonReaderService_setLastReceivedSn,
    COMMEND_ANON_READER_TABLE_NAME,
    COMMEND_ANON_REMOTE_WRITER_TABLE_NAME,
    COMMEND_SUBMODULE_MASK_ANON_READER,
    COMMEND_BE_READER_SERVICE_LAYOUT(COMMENDAnonReaderRO, COMMENDLocalReaderRW, COMMENDAnonRemoteWriterRO,
                                     fragmentedSampleTable, COMMENDAnonRemoteWriterRW),
    COMMEND_BE_READER_KIND_LOCK_READER_TO_ASSERT | COMMEND_BE_READER_KIND_REMOTE_WRITER_PROPERTY |
        COMMEND_BE_READER_KIND_NAME_WRITER_ON_LISTENER,
    nullptr};
