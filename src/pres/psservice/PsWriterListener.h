#ifndef QEL_PRES_PSSERVICE_PSWRITERLISTENER_H
#define QEL_PRES_PSSERVICE_PSWRITERLISTENER_H

#include <stdint.h>

#include "pres/psservice/PsService.h"

/*
 * A local writer's listener: thirteen operations in this order, each taking the listener first and the worker last.
 * The status operations receive the writer's endpoint and a copy of the status record; an operation whose bit a
 * listener's mask never names may be left empty.
 */
typedef void (*PRESPsWriterListenerStatusFcn)(const void *listener, PRESLocalEndpoint *writer, const void *status,
                                              REDAWorker *worker);
struct PRESPsWriterListener {
    PRESPsWriterListenerStatusFcn onOfferedDeadlineMissed;         /* 0x200 */
    PRESPsWriterListenerStatusFcn onOfferedIncompatibleQos;        /* 0x400 */
    PRESPsWriterListenerStatusFcn onLivelinessLost;                /* 0x100 */
    PRESPsWriterListenerStatusFcn onReliableReaderActivityChanged; /* 0x800 */
    PRESPsWriterListenerStatusFcn onPublicationMatched;            /* 0x2000 */
    PRESPsWriterListenerStatusFcn onReliableWriterCacheChanged;    /* 0x8000 */
    void *onDataRequest;
    void *onDataReturn;
    PRESPsWriterListenerStatusFcn onSampleRemoved; /* 0x20000, with the cookie record */
    void *onDestinationUnreachable;
    void *onInstanceReplaced;
    void *onApplicationAcknowledgment;
    PRESPsWriterListenerStatusFcn onServiceRequestAccepted; /* 0x100000 */
};
/* The reader part that leads the service listener; its writer part follows. */
#define PRES_PS_SERVICE_LISTENER_READER_OPERATIONS 9

/* The writer part of the service's listener, or null when the service has none. */
inline const PRESPsWriterListener *PRESPsService_getServiceWriterListenerI(const PRESPsService *self)
{
    return self->serviceListener == nullptr
               ? nullptr
               : (const PRESPsWriterListener *)((const void *const *)self->serviceListener +
                                                PRES_PS_SERVICE_LISTENER_READER_OPERATIONS);
}

/*
 * Delivers every pending status of the writer whose bit is in the mask: the most specific listener that asks for it
 * gets a copy, the writer's status condition is raised, and a status no listener took stays pending. 1.
 */
int32_t PRESPsService_onNotifyPsWriter(REDAWorker *worker, PRESPsWriter *writer, PRESPsService *service, uint32_t mask);

#endif
