#include "pres/psservice/PsReaderSampleListener.h"

namespace {

/* The reliable reader does not look at the answer to a first heartbeat. */
void psInstallOnFirstHeartbeat(COMMENDReaderActivityListener *listener, const void *remoteRO,
                               const REDASequenceNumber *lastSn, REDAWorker *worker)
{
    (void)PRESPsService_readerSampleListenerOnFirstHeartbeat(listener, remoteRO, lastSn, worker);
}

} // namespace

void PRESPsService_installReaderListeners(PRESPsService *self)
{
    COMMENDReaderSampleListener &sample = self->readerSampleListener;
    sample.onNewData = PRESPsService_readerSampleListenerOnNewData;
    sample.onLostData = PRESPsService_readerSampleListenerOnLostData;
    sample.onCommitData = PRESPsService_readerSampleListenerOnCommitData;
    sample.onGetFreeCount = PRESPsService_readerSampleListenerOnGetFreeCount;
    sample.onGetAppAck = PRESPsService_readerSampleListenerOnGetAppAck;
    sample.onAppAckConf = PRESPsService_readerSampleListenerOnAppAckConf;
    sample.onHbVirtual = PRESPsService_readerSampleListenerOnHbVirtual;
    sample.parameter = self;

    /* The anonymous reader service only ever hands over samples. */
    COMMENDReaderSampleListener &anonymous = self->anonReaderSampleListener;
    anonymous = COMMENDReaderSampleListener{};
    anonymous.onNewData = PRESPsService_readerSampleListenerOnNewDataAnon;
    anonymous.parameter = self;

    COMMENDReaderActivityListener &activity = self->readerActivityListener;
    activity.onRemoteWriterInactive = PRESPsService_readerActivityListenerOnRemoteWriterInactive;
    activity.onRemoteWriterActive = PRESPsService_readerActivityListenerOnRemoteWriterActive;
    activity.onStateRequest = PRESPsService_readerActivityListenerOnStateRequest;
    activity.onFirstHeartbeat = psInstallOnFirstHeartbeat;
    activity.parameter = self;

    self->eventListeners[PRES_PS_SERVICE_EVENT_READER_APP_ACK_SEND].listener.onEvent =
        PRESPsService_onReaderAppAckSendEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT].listener.onEvent =
        PRESPsService_onReaderRetryCommitEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY].listener.onEvent =
        PRESPsService_onVirtualWriterAvailabilityTimeoutListener;
    self->eventListeners[PRES_PS_SERVICE_EVENT_VIRTUAL_SAMPLE_AVAILABILITY].listener.onEvent =
        PRESPsService_onDataAvailabilityTimeoutListener;
    self->eventListeners[PRES_PS_SERVICE_EVENT_VIRTUAL_WRITER_DATA_AVAILABILITY].listener.onEvent =
        PRESPsService_onVirtualWriterAvailabilityTimeoutListener;
}
