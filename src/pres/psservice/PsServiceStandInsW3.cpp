#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterListener.h"
#include "pres/psservice/PsWriterQueueStatus.h"

/*
 * Until the full status delivery lands: the reliable writer cache changed status (0x8000) by the delivery rule,
 * every other bit passed over.
 */
int32_t PRESPsService_onNotifyPsWriter(REDAWorker *worker, PRESPsWriter *writer, PRESPsService *service, uint32_t mask)
{
    if ((mask & 0x8000u) == 0) {
        return 1;
    }
    PRESReliableWriterCacheChangedStatus &status = writer->queueStatus.status;
    const PRESReliableWriterCacheChangedStatus copy = status;
    bool due = false;
    for (PRESReliableWriterCacheEventCount &event : status.events) {
        due = due || event.totalCountChange != 0;
        event.totalCountChange = 0;
    }
    if (!due) {
        return 1;
    }
    const PRESPsEndpointHead &head = writer->head;
    const PRESPsWriterListener *listener = nullptr;
    if ((head.listenerMask & 0x8000u) != 0) {
        listener = (const PRESPsWriterListener *)head.listener;
    } else if ((head.groupListenerMask & 0x8000u) != 0) {
        listener = (const PRESPsWriterListener *)head.groupListener;
    } else if ((service->serviceListenerMask & 0x8000u) != 0) {
        listener = PRESPsService_getServiceWriterListenerI(service);
    }
    const bool handled = listener != nullptr && listener->onReliableWriterCacheChanged != nullptr;
    if (handled) {
        listener->onReliableWriterCacheChanged(listener, &writer->endpointEntity.head, &copy, worker);
    }
    PRESStatusCondition_raise_statuses(&writer->endpointEntity.statusCondition, 0x8000u, handled ? QEL_TRUE : QEL_FALSE,
                                       worker);
    if (!handled) {
        for (int32_t i = 0; i < 4; ++i) {
            status.events[i].totalCountChange = copy.events[i].totalCountChange;
        }
    }
    return 1;
}

/* Until the write path's pooled views land: a heap view carrying the sample's sequence number and timestamp. */
MIGGeneratorSample *PRESPsWriter_lendGeneratorSampleI(PRESPsWriter *, HUVA_WriterHistory_Sample *sample)
{
    MIGGeneratorSample *view = nullptr;
    QELOsapiHeap_allocateStructure(&view, MIGGeneratorSample);
    if (view == nullptr) {
        return nullptr;
    }
    memset(view, 0, sizeof(*view));
    view->writerSn = sample->sn;
    view->secondSn = sample->sn;
    view->sourceTimestamp = sample->sourceTimestamp;
    return view;
}

void PRESPsWriter_returnGeneratorSampleI(PRESPsWriter *, MIGGeneratorSample *view)
{
    QELOsapiHeap_freeStructure(view);
}
