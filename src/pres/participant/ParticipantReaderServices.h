#ifndef QEL_PRES_PARTICIPANT_PARTICIPANTREADERSERVICES_H
#define QEL_PRES_PARTICIPANT_PARTICIPANTREADERSERVICES_H

#include "cdr/Guid.h"
#include "dds/infrastructure/ServiceTable.h"
#include "osapi/Types.h"

/*
 * How the participant's own channels take what their readers received: the
 * publication/subscription service registers the operation when it is made.
 */
struct PRESLocalEndpoint;
struct REDAWorker;

/* One taken sample: its data, whether it carries data, and its writer's GUID (null when unknown). */
typedef void (*PRESParticipantTakenSampleOperation)(void *param, const void *sample, QELBool validData,
                                                    const MIGRtpsGuid *writerGuid, REDAWorker *worker);

/* Takes every sample the reader holds, hands each to the operation, then ends the loan; false when the take failed. */
#define PRES_PARTICIPANT_READER_SERVICES(FUNCTION, DATA) \
    FUNCTION(                                            \
        QELBool, PRESPsReader_takeEachI,                 \
        (PRESLocalEndpoint * reader, PRESParticipantTakenSampleOperation operation, void *param, REDAWorker *worker))

DDS_SERVICE_TABLE_DECLARE(PRESParticipantReaderServices, PRES_PARTICIPANT_READER_SERVICES)

#endif
