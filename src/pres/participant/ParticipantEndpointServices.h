#ifndef QEL_PRES_PARTICIPANT_PARTICIPANTENDPOINTSERVICES_H
#define QEL_PRES_PARTICIPANT_PARTICIPANTENDPOINTSERVICES_H

#include "cdr/Guid.h"
#include "dds/infrastructure/ServiceTable.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "writer_history/WriterHistoryPlugin.h"

/*
 * What the participant's own channels do with their endpoints beyond the
 * service's operation slots: the publication/subscription service registers
 * these when it is made.
 */
struct PRESLocalEndpoint;
struct REDAWorker;

/*
 * A local reader's listener as the service calls it: nine operations by position; the participant's channels fill
 * only data available (slot 6), which gets this record back with the reader's endpoint.
 */
typedef void (*PRESParticipantReaderNotifyOperation)(const void *listener, PRESLocalEndpoint *reader,
                                                     REDAWorker *worker);
struct PRESParticipantReaderListener {
    void *statusOperations[6];
    PRESParticipantReaderNotifyOperation onDataAvailable;
    void *otherOperations[2];
    void *userData;
};
#define PRES_PARTICIPANT_READER_LISTENER_DATA_AVAILABLE_MASK 0x80u

/* One taken sample: its data, whether it carries data, and its writer's GUID (null when unknown). */
typedef void (*PRESParticipantTakenSampleOperation)(void *param, const void *sample, QELBool validData,
                                                    const MIGRtpsGuid *writerGuid, REDAWorker *worker);

/*
 * PRESPsReader_takeEachI takes every sample the reader holds, hands each to the operation, then ends the loan; false
 * when the take failed. PRESPsWriter_registerInstance registers the key sample's instance and gives its handle.
 */
#define PRES_PARTICIPANT_ENDPOINT_SERVICES(FUNCTION, DATA)                                                            \
    FUNCTION(                                                                                                         \
        QELBool, PRESPsReader_takeEachI,                                                                              \
        (PRESLocalEndpoint * reader, PRESParticipantTakenSampleOperation operation, void *param, REDAWorker *worker)) \
    FUNCTION(QELBool, PRESPsWriter_registerInstance,                                                                  \
             (PRESLocalEndpoint * writer, HUVA_WriterHistory_InstanceHandle * handle, const void *keySample,          \
              const QELNtpTime *sourceTimestamp, REDAWorker *worker))

DDS_SERVICE_TABLE_DECLARE(PRESParticipantEndpointServices, PRES_PARTICIPANT_ENDPOINT_SERVICES)

#endif
