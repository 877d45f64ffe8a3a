#include <string.h>

#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterSampleView.h"

QELBool PRESPsService_initializeWriterListeners(PRESPsService *self)
{
    COMMENDWriterSampleListener &sample = self->writerSampleListener;
    sample.onDataRequest = PRESPsService_writerSampleListenerOnDataRequest;
    sample.onDataLoanFinish = PRESPsService_writerSampleListenerOnDataLoanFinish;
    sample.onFirstUnackedSnChange = PRESPsService_writerSampleListenerOnFirstUnackedSnChange;
    sample.onBeAsynchPubCompleted = PRESPsService_writerSampleListenerOnBeAsynchPubCompleted;
    sample.onFirstNonElapsedSnUpdate = PRESPsService_writerSampleListenerOnFirstNonElapsedSnUpdate;
    sample.onKeepDurationChange = PRESPsService_writerSampleListenerOnKeepDurationChange;
    sample.onSerializeSample = PRESPsService_writerSampleListenerOnSerializeSample;
    sample.onReturnSerializationBuffer = PRESPsService_writerSampleListenerOnReturnSerializationBuffer;
    sample.onDestinationUnreachable = PRESPsService_writerSampleListenerOnDestinationUnreachable;
    sample.onSendWindowChange = PRESPsService_writerSampleListenerOnSendWindowChange;
    sample.onQueueUpdate = PRESPsService_writerSampleListenerOnQueueUpdate;
    sample.onAppAck = PRESPsService_writerSampleListenerOnAppAck;
    sample.onWriterInfoListRequest = PRESPsService_writerSampleListenerOnWriterInfoListRequest;
    sample.parameter = self;

    COMMENDWriterActivityListener &activity = self->writerActivityListener;
    activity.onRemoteReaderInactive = PRESPsService_writerActivityListenerOnRemoteReaderInactive;
    activity.onRemoteReaderActive = PRESPsService_writerActivityListenerOnRemoteReaderActive;
    activity.onStateRequest = PRESPsService_writerActivityListenerOnStateRequest;
    activity.onRemoteReaderAckModeChanged = PRESPsService_writerActivityListenerOnRemoteReaderAckModeChanged;
    activity.parameter = self;

    COMMENDWriterStatusListener &status = self->writerStatusListener;
    status.onNewWriterLocatorPair = PRESPsService_writerStatusListenerOnNewWriterLocatorPair;
    status.onDeletedWriterLocatorPair = PRESPsService_writerStatusListenerOnDeletedWriterLocatorPair;
    status.parameter = self;

    self->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS].listener.onEvent =
        PRESPsService_onWriterCallReliableQueueStatusEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_AUTO_ACK_DELAY_UPDATE].listener.onEvent =
        PRESPsService_onWriterAutoAckDelayUpdateEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_INSTANCE_REPLACED].listener.onEvent =
        PRESPsService_onInstanceReplacedEvent;
    /*
     * The history wakes blocked writers through an owner record whose first word is its wake-up function: this
     * record's first word holds PRESService_unblockWriter, and it is never posted as an event.
     */
    PRESWriterHistoryDriverUnblockFunction unblock = PRESService_unblockWriter;
    static_assert(sizeof(unblock) == sizeof(QELEventListenerOnEventFunction), "one function word");
    memcpy((void *)&self->eventListeners[PRES_PS_SERVICE_EVENT_UNBLOCK_WRITER].listener.onEvent, (const void *)&unblock,
           sizeof(unblock));
    return PRESPsService_createSampleViewPool(self);
}

void PRESPsService_finalizeWriterListeners(PRESPsService *self)
{
    PRESPsService_deleteSampleViewPool(self);
}
