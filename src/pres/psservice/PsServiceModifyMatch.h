#ifndef QEL_PRES_PSSERVICE_PSSERVICEMODIFYMATCH_H
#define QEL_PRES_PSSERVICE_PSSERVICEMODIFYMATCH_H

#include "pres/psservice/PsServiceRemoteEndpoint.h"

/*
 * Matches whose endpoints changed: the handlers of the modify events and the
 * walks that evaluate the changed endpoint's matches anew. The walks return
 * 1 when done, also when the endpoint is gone meanwhile; 0 after a logged
 * failure. The event records are PRESPsServiceLinkEventData (a local
 * endpoint's event carries its kind octet in the object id's low octet).
 */

int32_t PRESPsService_onModifyRemoteEndpointInMatchingTableEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                                 QELNtpTime *newSnooze, const QELNtpTime *now,
                                                                 const QELNtpTime *time, const QELNtpTime *snooze,
                                                                 void *storage, REDAWorker *worker);
int32_t PRESPsService_onModifyLocalEndpointInMatchingTableEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                                QELNtpTime *newSnooze, const QELNtpTime *now,
                                                                const QELNtpTime *time, const QELNtpTime *snooze,
                                                                void *storage, REDAWorker *worker);

/* A remote reader asserted again: its matches with local writers. */
QELBool PRESPsService_modifyRemoteReaderInWrrTable(PRESPsService *self, const PRESPsServiceLinkEventData *event,
                                                   REDAWorker *worker);
/* A local writer whose QoS or properties changed: its matches with remote readers. */
QELBool PRESPsService_modifyLocalWriterInWrrTable(PRESPsService *self, const PRESPsServiceLinkEventData *event,
                                                  REDAWorker *worker);
/* The reader side of a local reader's changes (a remote writer's are PRESPsService_modifyRemoteWriterInRrwTable). */
QELBool PRESPsService_modifyLocalReaderInRrwTable(PRESPsService *self, const PRESPsServiceLinkEventData *event,
                                                  const QELNtpTime *now, REDAWorker *worker);

#endif
