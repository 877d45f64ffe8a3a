#include "commend/SrWriterServiceI.h"

void COMMENDSrWriterService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *submessage,
                                         const QELNtpTime *now, const void *remoteReaderWR, REDAWorker *worker)
{
    (void)listener, (void)submessage, (void)now, (void)remoteReaderWR, (void)worker;
}
