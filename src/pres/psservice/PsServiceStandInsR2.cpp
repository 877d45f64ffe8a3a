#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

/*
 * Least bodies of the condition, TopicQuery, status-delivery and matched-status operations the read path calls,
 * until their own units land: no conditions are marked, no TopicQuery queue exists, pending statuses stay pending.
 */

QELBool PRESPsReader_markReadConditionTriggers(PRESPsReader *, REDAWorker *)
{
    return QEL_FALSE;
}

QELBool PRESPsReader_markQueryConditionTriggers(PRESPsReader *, int32_t, REDAWorker *)
{
    return QEL_FALSE;
}

QELBool PRESPsReader_markIndexConditionTriggers(PRESPsReader *, REDAWorker *)
{
    return QEL_FALSE;
}

void PRESPsReader_triggerPendingReadConditions(PRESPsReader *, REDAWorker *) {}

void PRESPsReader_triggerPendingIndexConditions(PRESPsReader *, REDAWorker *) {}

uint32_t PRESPsReader_getReadStateMask(PRESPsReader *reader)
{
    if (reader->enabled.queue != nullptr) {
        return PRESPsReaderQueue_getReadStateMask(reader->enabled.queue);
    }
    return reader->enabled.collator != nullptr ? reader->enabled.collator->readStateMask : 0u;
}

void PRESPsReader_getQueryConditionStateMasks(PRESPsReader *, uint32_t masks[33])
{
    memset(masks, 0, 33 * sizeof(uint32_t));
}

PRESPsReaderTopicQueryQueue *PRESPsReader_findTopicQueryQueue(PRESPsReader *, const MIGRtpsGuid *)
{
    return nullptr;
}

void *PRESPsReader_getTopicQueryReaderQueue(PRESPsReaderTopicQueryQueue *)
{
    return nullptr;
}

QELBool PRESPsService_onNotifyPsReader(REDAWorker *, PRESPsReader *, PRESPsService *, uint32_t)
{
    return QEL_TRUE;
}

void PRESPsService_updateSubscriptionMatchedStatus(PRESPsService *, PRESPsReader *, const MIGRtpsGuid *, int32_t,
                                                   REDAWorker *)
{}

const char *PRESPsService_getMatchStateName(int32_t transition)
{
    static const char *const names[] = {"NEW_ACTIVE", "BECAME_ACTIVE", "ACTIVE_DELETED", "BECAME_INACTIVE",
                                        "INACTIVE_DROPPED"};
    return transition >= 0 && transition < 5 ? names[transition] : nullptr;
}
