#include "commend/SrWriterServiceI.h"

QELBool COMMENDSrWriterService_updateRemoteReaderMulticastLocators(
    COMMENDSrWriterService *, QELNetioLocator *, int32_t *, const QELNetioLocator *, int32_t, const uint32_t *,
    const COMMENDSrLocalWriterRO *, COMMENDSrLocalWriterRW *, const void *,
    const COMMENDSrWriterServiceRemoteReaderRO *, COMMENDSrWriterServiceRemoteReaderRW *,
    COMMENDSrWriterServicePluginInfo *, REDACursor *, REDACursor *, REDACursor *, REDACursor *, REDAExclusiveArea *,
    REDAWorker *)
{
    return 0;
}

QELBool COMMENDSrWriterService_updateRemoteReaderUnicastLocators(
    COMMENDSrWriterService *, QELNetioLocator *, int32_t *, const QELNetioLocator *, int32_t, const uint32_t *,
    const COMMENDSrLocalWriterRO *, COMMENDSrLocalWriterRW *, const void *,
    const COMMENDSrWriterServiceRemoteReaderRO *, COMMENDSrWriterServiceRemoteReaderRW *,
    COMMENDSrWriterServicePluginInfo *, REDACursor *, REDACursor *, REDACursor *, REDAExclusiveArea *, void *,
    REDAWorker *)
{
    return 0;
}
