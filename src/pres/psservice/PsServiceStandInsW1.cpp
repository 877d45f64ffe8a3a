#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * The least of the writer paths the write core calls until they arrive: queue status only records the count,
 * throttling does nothing, filtering passes every reader.
 */

void PRESPsService_checkReliableQueueStatus(PRESPsService *, PRESPsWriter *writer, int32_t, int32_t afterAll, int32_t,
                                            int32_t, REDAWorker *)
{
    writer->write.unacknowledgedSampleCount = afterAll;
}

void PRESPsWriter_spin(PRESPsWriter *, int32_t, uint64_t, const QELNtpTime *) {}

QELBool PRESPsWriter_postTopicQueryPublicationEvent(PRESPsWriter *, const QELNtpTime *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_filterRemoteReaders(REDACursor *, REDACursor *, PRESPsService *, const MIGRtpsGuid *, QELBool,
                                          const void *, QELCdrStream *, const PRESFilterSampleInfo *, PRESPsWriter *,
                                          HUVA_WriterHistory_Instance *, REDAWorker *)
{
    return QEL_TRUE;
}
