#ifndef QEL_PRES_PSSERVICE_PSSERVICEUPPERLAYER_H
#define QEL_PRES_PSSERVICE_PSSERVICEUPPERLAYER_H

#include "pres/psservice/PsService.h"

/*
 * Operations of the service that the discovery and matching layers above
 * build: they install them once at start-up. Until then each call fails.
 */
struct PRESPsServiceUpperLayer {
    /* The next object id of that kind, (key << 8) | kind; 0 when none is left. */
    uint32_t (*getUniqueObjectId)(PRESPsService *service, int32_t kind, REDAWorker *worker);
    /* The periodic clean-up of one enabled writer: expire its samples at now, serve waiting unblock requests. */
    void (*pruneWriter)(PRESPsService *service, PRESPsWriter *writer, const QELNtpTime *now, REDAWorker *worker);
    /* Of one enabled reader: prune its queue at now, then refresh its read, query and index conditions. */
    void (*pruneReader)(PRESPsService *service, PRESPsReader *reader, const QELNtpTime *now, REDAWorker *worker);
};

/* The writer-history driver's hooks that the write path installs; a writer gets them while someone listens. */
struct PRESPsServiceWriterHistoryHooks {
    PRESWriterHistoryDriverListener_OnInstanceReplaced onInstanceReplaced;
    PRESWriterHistoryDriverListener_OnApplicationAcknowledgement onApplicationAcknowledgement;
};
void PRESPsServiceWriterHistoryHooks_install(const PRESPsServiceWriterHistoryHooks *hooks);
const PRESPsServiceWriterHistoryHooks *PRESPsServiceWriterHistoryHooks_get(void);

void PRESPsServiceUpperLayer_install(const PRESPsServiceUpperLayer *table);
const PRESPsServiceUpperLayer *PRESPsServiceUpperLayer_get(void);

/* Through the installed table; 0 with "!precondition\n" when nothing is installed. */
uint32_t PRESPsService_getUniqueObjectId(PRESPsService *self, int32_t kind, REDAWorker *worker);

#endif
