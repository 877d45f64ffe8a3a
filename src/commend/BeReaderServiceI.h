#ifndef QEL_COMMEND_BEREADERSERVICEI_H
#define QEL_COMMEND_BEREADERSERVICEI_H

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
 * log under the service's submodule; null then.
 */
COMMENDBeReaderService *COMMENDBeReaderService_newWithTables(
    REDADatabase *database, COMMENDFacade *facade, const COMMENDReaderService *functions,
    MIGInterpreterListenerOnSubmessageFcn onSubmessage, const COMMENDBeReaderServiceTable &reader,
    const COMMENDBeReaderServiceTable &remoteWriter, REDAExclusiveArea *tableEA, uint32_t submodule,
    REDAWorker *worker);

#endif
