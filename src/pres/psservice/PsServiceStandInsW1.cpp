#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * The least of the writer paths the write core calls until they arrive: filtering passes every reader.
 */

QELBool PRESPsService_filterRemoteReaders(REDACursor *, REDACursor *, PRESPsService *, const MIGRtpsGuid *, QELBool,
                                          const void *, QELCdrStream *, const PRESFilterSampleInfo *, PRESPsWriter *,
                                          HUVA_WriterHistory_Instance *, REDAWorker *)
{
    return QEL_TRUE;
}
