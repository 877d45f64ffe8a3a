#include "RecordingSender.h"

#include "netio/Sender.h"

QELBool QELNetioSender_send(QELNetioSender *self, QELNetioSenderDestinationGroup *group,
                            const REDAWeakReference *destinations, int32_t destinationCount,
                            const HUVA_Transport_Buffer *buffers, int32_t bufferCount, int32_t transportPriority,
                            REDAWorker *worker)
{
    (void)group;
    (void)destinations;
    (void)destinationCount;
    (void)transportPriority;
    (void)worker;
    RecordingSender *recorder = reinterpret_cast<RecordingSender *>(self);
    std::vector<unsigned char> message;
    std::vector<REDABuffer> gather;
    for (int32_t i = 0; i < bufferCount; ++i) {
        gather.push_back(buffers[i]);
        message.insert(message.end(), (const unsigned char *)buffers[i].pointer,
                       (const unsigned char *)buffers[i].pointer + buffers[i].length);
    }
    recorder->messages.push_back(message);
    recorder->gatherLists.push_back(gather);
    return recorder->failSend ? QEL_FALSE : QEL_TRUE;
}

QELBool QELNetioSender_queryLeastCommonCapability(QELNetioSender *self, int32_t *messageSizeMaxOut,
                                                  int32_t *gatherSendBufferCountMaxOut,
                                                  QELNetioSenderDestinationGroup *group,
                                                  const REDAWeakReference *destinations, int32_t destinationCount,
                                                  REDAWorker *worker)
{
    (void)group;
    (void)destinations;
    (void)destinationCount;
    (void)worker;
    RecordingSender *recorder = reinterpret_cast<RecordingSender *>(self);
    *messageSizeMaxOut = recorder->messageSizeMax;
    *gatherSendBufferCountMaxOut = recorder->gatherCountMax;
    return recorder->failQuery ? QEL_FALSE : QEL_TRUE;
}
