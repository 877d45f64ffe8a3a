#include <string.h>

#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

typedef PRESPsReaderQueueSampleFilterMemberNode PRESPsReaderQueueMember;

static void PRESPsReaderQueue_unlinkFromSlot(PRESPsReaderQueueMember *member)
{
    PRESPsReaderQueueQueryConditionContentFilterEntry *slot = member->slot;
    if (member->previousInSlot != nullptr) {
        member->previousInSlot->nextInSlot = member->nextInSlot;
    } else {
        slot->members.first = member->nextInSlot;
    }
    if (member->nextInSlot != nullptr) {
        member->nextInSlot->previousInSlot = member->previousInSlot;
    } else {
        slot->members.last = member->previousInSlot;
    }
    --slot->members.count;
}

static void PRESPsReaderQueue_unlinkFromSample(PRESPsReaderQueueMember *member)
{
    PRESReaderQueueSample *sample = member->sample;
    if (member->previousInSample != nullptr) {
        member->previousInSample->nextInSample = member->nextInSample;
    } else {
        sample->filterMembers.first = member->nextInSample;
    }
    if (member->nextInSample != nullptr) {
        member->nextInSample->previousInSample = member->previousInSample;
    } else {
        sample->filterMembers.last = member->previousInSample;
    }
    --sample->filterMembers.count;
}

QELBool PRESPsReaderQueue_addSampleToQueryFilterQueueFnc(PRESPsReaderQueue *self, PRESReaderQueueSample *sample,
                                                         int32_t slot)
{
    PRESPsReaderQueueMember *member =
        static_cast<PRESPsReaderQueueMember *>(REDAFastBufferPool_getBuffer(self->sampleFilterMemberNodePool, -1));
    if (member == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sampleFilterMemberNode");
        return QEL_FALSE;
    }
    PRESPsReaderQueueQueryConditionContentFilterEntry *entry = &self->queryConditionFilterInfo[slot];
    memset(member, 0, sizeof(*member));
    member->slot = entry;
    member->sample = sample;
    member->previousInSlot = static_cast<PRESPsReaderQueueMember *>(entry->members.last);
    if (member->previousInSlot != nullptr) {
        member->previousInSlot->nextInSlot = member;
    } else {
        entry->members.first = member;
    }
    entry->members.last = member;
    ++entry->members.count;
    member->previousInSample = static_cast<PRESPsReaderQueueMember *>(sample->filterMembers.last);
    if (member->previousInSample != nullptr) {
        member->previousInSample->nextInSample = member;
    } else {
        sample->filterMembers.first = member;
    }
    sample->filterMembers.last = member;
    ++sample->filterMembers.count;
    return QEL_TRUE;
}

void PRESPsReaderQueue_removeSampleFromQueryFilterQueues(PRESPsReaderQueue *self, PRESReaderQueueSample *sample)
{
    PRESPsReaderQueueMember *member = static_cast<PRESPsReaderQueueMember *>(sample->filterMembers.first);
    while (member != nullptr) {
        PRESPsReaderQueueMember *next = member->nextInSample;
        PRESPsReaderQueue_unlinkFromSlot(member);
        REDAFastBufferPool_returnBuffer(self->sampleFilterMemberNodePool, member);
        member = next;
    }
    memset(&sample->filterMembers, 0, sizeof(sample->filterMembers));
}

void PRESPsReaderQueue_clearQueryFilterQueue(PRESPsReaderQueue *self, int32_t slot)
{
    PRESPsReaderQueueQueryConditionContentFilterEntry *entry = &self->queryConditionFilterInfo[slot];
    PRESPsReaderQueueMember *member = static_cast<PRESPsReaderQueueMember *>(entry->members.first);
    while (member != nullptr) {
        PRESPsReaderQueueMember *next = member->nextInSlot;
        member->sample->queryConditionMask &= ~(1u << slot);
        PRESPsReaderQueue_unlinkFromSample(member);
        REDAFastBufferPool_returnBuffer(self->sampleFilterMemberNodePool, member);
        member = next;
    }
    memset(&entry->members, 0, sizeof(entry->members));
}
