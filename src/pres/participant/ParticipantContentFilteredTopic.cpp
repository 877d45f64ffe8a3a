#include <string.h>

#include "osapi/Heap.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Content-filtered topics: a named view of a local topic through a filter
 * compiled once at creation. Readers on it are recorded in the group table;
 * each association hands the reader's service the filter and its flat
 * property with the property's signature.
 */

int PRESParticipant_compareContentFilteredTopicReadOnlyI(const void *left, const void *right)
{
    const PRESParticipantContentFilteredTopicRO *a = (const PRESParticipantContentFilteredTopicRO *)left;
    const PRESParticipantContentFilteredTopicRO *b = (const PRESParticipantContentFilteredTopicRO *)right;
    if (a->relatedTopic != b->relatedTopic) {
        return (uintptr_t)a->relatedTopic < (uintptr_t)b->relatedTopic ? -1 : 1;
    }
    if (a->filterObject != b->filterObject) {
        return (uintptr_t)a->filterObject < (uintptr_t)b->filterObject ? -1 : 1;
    }
    return 0;
}

void PRESParticipant_finalizeContentFilteredTopicRecordI(void *participant, void *, void *, void *readWriteArea,
                                                         REDAWorker *worker)
{
    PRESParticipant *self = (PRESParticipant *)participant;
    PRESParticipantContentFilteredTopicRW *area = (PRESParticipantContentFilteredTopicRW *)readWriteArea;
    if (self->topicFinalizeHook.onFinalize != nullptr && area->handle.userObject != nullptr) {
        self->topicFinalizeHook.onFinalize(self->topicFinalizeHook.data, area->handle.userObject, worker);
    }
    memset(&area->handle, 0, sizeof(area->handle));
    area->topic = nullptr;
    if (area->filterExpression != nullptr) {
        QELOsapiHeap_freeString(area->filterExpression);
        area->filterExpression = nullptr;
    }
    if (area->parameters != nullptr) {
        QELOsapiHeap_freeBufferAligned(area->parameters);
        area->parameters = nullptr;
    }
}
