#include "commend/SrWriterServiceI.h"

QELBool COMMENDSrWriterServiceLocatorIterator_initialize(COMMENDSrWriterServiceLocatorIterator *, int32_t,
                                                         const MIGRtpsGuid *, REDACursor *, REDACursor *,
                                                         COMMENDSrLocalWriterRW *, uint32_t, REDAInlineList *,
                                                         REDAInlineList *)
{
    return 0;
}

QELBool COMMENDSrWriterServiceLocatorIterator_next(COMMENDSrWriterServiceLocatorIterator *, QELBool *,
                                                   COMMENDSrLocalWriterRW *)
{
    return 0;
}
