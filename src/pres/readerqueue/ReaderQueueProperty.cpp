#include "pres/readerqueue/ReaderQueuePropertyI.h"

#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

static char *PRESReaderQueueProperty_duplicateName(const char *name)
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

static QELBool PRESReaderQueueProperty_copyNames(const char *topicName, const char *typeName, char **topicCopy,
                                                 char **typeCopy)
{
    char *topic = PRESReaderQueueProperty_duplicateName(topicName);
    if (topic == nullptr) {
        return QEL_FALSE;
    }
    char *type = PRESReaderQueueProperty_duplicateName(typeName);
    if (type == nullptr) {
        QELOsapiHeap_freeString(topic);
        return QEL_FALSE;
    }
    *topicCopy = topic;
    *typeCopy = type;
    return QEL_TRUE;
}

QELBool PRESReaderQueueProperty_copyRecord(void *destination, const void *source, size_t size, const char *topicName,
                                           const char *typeName, char **destinationTopicName,
                                           char **destinationTypeName)
{
    char *topic = nullptr;
    char *type = nullptr;
    if (!PRESReaderQueueProperty_copyNames(topicName, typeName, &topic, &type)) {
        return QEL_FALSE;
    }
    if (destination != source) {
        memcpy(destination, source, size);
    }
    *destinationTopicName = topic;
    *destinationTypeName = type;
    return QEL_TRUE;
}

void PRESReaderQueueProperty_finalizeNames(char **topicName, char **typeName)
{
    QELOsapiHeap_freeString(*topicName);
    QELOsapiHeap_freeString(*typeName);
    *topicName = nullptr;
    *typeName = nullptr;
}
