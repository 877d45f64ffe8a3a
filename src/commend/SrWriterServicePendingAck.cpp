#include "commend/SrWriterServiceI.h"

QELBool COMMENDSrWriterService_resetHighestSnAnnounced(const COMMENDSrLocalWriterRW *writerRW,
                                                       REDACursor *locatorCursor,
                                                       const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                       const COMMENDSrWriterServiceRemoteReaderRW *readerRW)
{
    (void)writerRW, (void)locatorCursor, (void)readerRO, (void)readerRW;
    return QEL_FALSE;
}

QELBool COMMENDWriterService_addRRToUnicastPendingAckList(COMMENDSrLocalWriterRW *writerRW,
                                                          const COMMENDSrWriterServiceLocatorRW *locatorRW,
                                                          const REDASequenceNumber *sn, REDACursor *readerCursor,
                                                          COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                          uint32_t notPiggybackDue, uint32_t notVirtualDue)
{
    (void)writerRW, (void)locatorRW, (void)sn, (void)readerCursor, (void)readerRW, (void)notPiggybackDue,
        (void)notVirtualDue;
    return QEL_FALSE;
}
