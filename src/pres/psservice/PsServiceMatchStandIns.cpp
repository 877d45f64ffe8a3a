
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

/*
 * Least forms of the matching operations whose own units are not built yet: reader-side records without queues.
 */

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_assertRemoteWriterInRrwTable(PRESPsServiceMatchRW **match, QELBool *alreadyExisted,
                                                   PRESPsReader *reader, REDACursor *cursor,
                                                   REDAWeakReference *reference, const PRESPsServiceMatchKey *key,
                                                   const PRESPsServiceMatchRO *readOnlyArea,
                                                   REDAExclusiveArea *recordArea)
{
    QELBool existed = QEL_FALSE;
    *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, &existed, reference, key,
                                                                             readOnlyArea, recordArea);
    if (*match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, "pres reader matching remote writer");
        return QEL_FALSE;
    }
    if (alreadyExisted != nullptr) {
        *alreadyExisted = existed;
    }
    if (!existed) {
        ++reader->rrwRecordCount;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_getMatchingRemoteWriterQueues(PRESPsService *, void *queues[2], QELBool, QELBool, PRESPsReader *,
                                                    const MIGRtpsGuid *, const PRESPsServiceRemoteWriterRO *,
                                                    const PRESPsServiceRemoteWriterRW *, PRESPsServiceMatchRW *)
{
    queues[0] = nullptr;
    queues[1] = nullptr;
    return QEL_TRUE;
}

