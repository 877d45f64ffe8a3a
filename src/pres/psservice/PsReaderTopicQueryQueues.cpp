#include <string.h>

#include "pres/psservice/PsServiceI.h"

PRESPsReaderTopicQueryQueue *PRESPsReader_findTopicQueryQueue(PRESPsReader *reader, const MIGRtpsGuid *guid)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&reader->topicQueryQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESPsReaderTopicQueryQueue *entry = (PRESPsReaderTopicQueryQueue *)node;
        if (memcmp(&entry->topicQueryGuid, guid, sizeof(*guid)) == 0) {
            return entry;
        }
    }
    return nullptr;
}

void *PRESPsReader_getTopicQueryReaderQueue(PRESPsReaderTopicQueryQueue *entry)
{
    return entry->queue != nullptr ? (void *)entry->queue : (void *)entry->collator;
}
