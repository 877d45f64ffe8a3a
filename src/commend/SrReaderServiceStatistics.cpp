#include "commend/SrReaderService.h"

namespace {

const COMMENDStatisticsAccess kAccess = {0x80u,
                                         COMMEND_SR_READER_TABLE_NAME,
                                         COMMEND_SR_REMOTE_WRITER_TABLE_NAME,
                                         "copyReadWriteArea of local SRR stats",
                                         nullptr,
                                         "copyReadWriteArea of local SRR stats"};

COMMENDSrReaderService *serviceOf(COMMENDReaderService *service)
{
    return reinterpret_cast<COMMENDSrReaderService *>(service);
}

} // namespace

QELBool COMMENDSrReaderService_getLocalReaderStatistics(COMMENDReaderService *service,
                                                        COMMENDLocalReaderStatistics *out,
                                                        const REDAWeakReference *reader, QELBool clearChanges,
                                                        REDAWorker *worker)
{
    return COMMENDStatistics_getLocal(&kAccess, service != nullptr ? serviceOf(service)->readerCursor : nullptr, out,
                                      (int32_t)sizeof(*out), COMMEND_LOCAL_READER_STATISTICS_COUNTERS, reader,
                                      clearChanges, worker);
}

QELBool COMMENDSrReaderService_getMatchedPublicationStatistics(COMMENDReaderService *service,
                                                               COMMENDMatchedPublicationStatistics *out,
                                                               const void *remoteWriterGuid,
                                                               const REDAWeakReference *reader, QELBool clearChanges,
                                                               REDAWorker *worker)
{
    if (service == nullptr) {
        return QEL_FALSE;
    }
    return COMMENDStatistics_getMatched(
        &kAccess, serviceOf(service)->readerCursor, serviceOf(service)->remoteWriterCursor, out, (int32_t)sizeof(*out),
        COMMEND_MATCHED_PUBLICATION_STATISTICS_COUNTERS, remoteWriterGuid, reader, clearChanges, worker);
}

QELBool COMMENDSrReaderService_setLocalReaderStatistics(COMMENDReaderService *service,
                                                        const COMMENDLocalReaderStatistics *in,
                                                        const REDAWeakReference *reader, REDAWorker *worker)
{
    return COMMENDStatistics_setLocal(&kAccess, service != nullptr ? serviceOf(service)->readerCursor : nullptr, in,
                                      (int32_t)sizeof(*in), reader, worker);
}

QELBool COMMENDSrReaderService_setMatchedPublicationStatistics(COMMENDReaderService *service,
                                                               const COMMENDMatchedPublicationStatistics *in,
                                                               const void *remoteWriterGuid,
                                                               const REDAWeakReference *reader, REDAWorker *worker)
{
    if (service == nullptr) {
        return QEL_FALSE;
    }
    return COMMENDStatistics_setMatched(&kAccess, serviceOf(service)->readerCursor,
                                        serviceOf(service)->remoteWriterCursor, in, (int32_t)sizeof(*in),
                                        remoteWriterGuid, reader, worker);
}
