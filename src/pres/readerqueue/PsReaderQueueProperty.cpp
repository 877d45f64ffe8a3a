#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

static char *PRESPsReaderQueueProperty_duplicateName(const char *name)
{
    const char *text = name != nullptr ? name : "unknown";
    size_t length = strlen(text);
    char *copy = nullptr;
    if (QELOsapiHeap_allocateString(&copy, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_STRING_d, (int)(length + 1));
        return nullptr;
    }
    memcpy(copy, text, length + 1);
    return copy;
}

QELBool PRESPsReaderQueueProperty_copy(const PRESPsReaderQueueProperty *source, PRESPsReaderQueueProperty *destination)
{
    char *topicName = PRESPsReaderQueueProperty_duplicateName(source->topicName);
    char *typeName = topicName == nullptr ? nullptr : PRESPsReaderQueueProperty_duplicateName(source->typeName);
    if (typeName == nullptr) {
        if (topicName != nullptr) {
            QELOsapiHeap_freeString(topicName);
        }
        return QEL_FALSE;
    }
    if (destination != source) {
        memcpy(destination, source, sizeof(*destination));
    }
    destination->topicName = topicName;
    destination->typeName = typeName;
    return QEL_TRUE;
}

void PRESPsReaderQueueProperty_finalize(PRESPsReaderQueueProperty *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->topicName != nullptr) {
        QELOsapiHeap_freeString(self->topicName);
    }
    if (self->typeName != nullptr) {
        QELOsapiHeap_freeString(self->typeName);
    }
    self->topicName = nullptr;
    self->typeName = nullptr;
}
