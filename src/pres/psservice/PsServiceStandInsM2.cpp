#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "reda/String.h"

/*
 * Least forms of the operations linking calls whose own units are built
 * elsewhere: compatibility and partitions pass, no crypto plug-in, no
 * deadlines, no TopicQueries, and reader-side records without queues.
 */

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_filterExpressionsIntersect(const char *writerExpression, const char *readerExpression,
                                                 char separator, const PRESContentFilterProperty *reader)
{
    if (readerExpression == nullptr || readerExpression[0] == '\0') {
        return QEL_TRUE;
    }
    const REDAStringParameterList parameters = {reader != nullptr ? reader->parameters : nullptr,
                                                reader != nullptr ? reader->parameterCount : 0};
    return REDAString_sqlExpressionsIntersect(writerExpression, readerExpression, separator, &parameters) ? QEL_TRUE
                                                                                                          : QEL_FALSE;
}

QELBool PRESPsService_hasMatchingPartitions(const REDAWeakReference *writerPartition,
                                            const REDAWeakReference *readerPartition, PRESPsService *, REDAWorker *)
{
    const bool writerSet = writerPartition->manager != nullptr && writerPartition->slot != -1;
    const bool readerSet = readerPartition->manager != nullptr && readerPartition->slot != -1;
    if (!writerSet && !readerSet) {
        return QEL_TRUE;
    }
    return REDAWeakReference_compare(writerPartition, readerPartition) == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_isDirectMatchAllowedForRemoteReader(const PRESPsServiceRemoteReaderRO *, const PRESPsWriter *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_isDirectMatchAllowedForRemoteWriter(const PRESPsReader *, const PRESPsServiceRemoteWriterRO *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_isLocalWriterRemoteReaderCompatible(PRESIncompatibleQosStatus *status, PRESPsService *,
                                                          PRESPsWriter *writer, const MIGRtpsGuid *,
                                                          const PRESPsServiceRemoteReaderRO *remoteRO,
                                                          const PRESPsServiceRemoteReaderRW *, REDAWorker *)
{
    if (remoteRO->reliable != 0 && writer->head.reliable == 0) {
        ++status->totalCount;
        ++status->totalCountChange;
        status->lastPolicyId = 11;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_isRemoteWriterLocalReaderCompatible(PRESIncompatibleQosStatus *status, PRESPsService *,
                                                          const MIGRtpsGuid *,
                                                          const PRESPsServiceRemoteWriterRO *remoteRO,
                                                          const PRESPsServiceRemoteWriterRW *, PRESPsReader *reader,
                                                          REDAWorker *)
{
    if (reader->head.reliable != 0 && remoteRO->reliable == 0) {
        ++status->totalCount;
        ++status->totalCountChange;
        status->lastPolicyId = 11;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_matchTopics(const PRESPsServiceTypeObjectReference *, const REDAWeakReference *, const void *,
                                  PRESPsService *, const void *, const REDAWeakReference *,
                                  const PRESTypeConsistencyEnforcementQosPolicy *, const int32_t *, QELBool,
                                  const void *, REDAWorker *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_updatePublicationMatchedStatus(PRESPsService *, PRESPsWriter *, const MIGRtpsGuid *, int32_t,
                                                     int32_t, REDAWorker *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_updateSubscriptionMatchedStatus(PRESPsService *, PRESPsReader *, const MIGRtpsGuid *, int32_t,
                                                      REDAWorker *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_assertMatchSecurity(PRESPsService *, const PRESPsEndpointSecurity *, QELBool,
                                          const PRESPsServiceMatchKey *, int32_t, PRESPsServiceMatchRW *, REDAWorker *)
{
    return QEL_TRUE;
}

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

QELBool PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(PRESPsService *, REDACursor *, PRESPsWriter *, int32_t,
                                                             const MIGRtpsGuid *, uint32_t, uint32_t, REDAWorker *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_updateDeadline(PRESPsService *, void *, int32_t, REDAWorker *)
{
    return QEL_TRUE;
}
