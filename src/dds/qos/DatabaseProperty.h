#ifndef QEL_DDS_QOS_DATABASEPROPERTY_H
#define QEL_DDS_QOS_DATABASEPROPERTY_H

#include "dds/qos/ParticipantResourcePolicies.h"
#include "event/ActiveDatabase.h"
#include "reda/Worker.h"

/*
 * The database policy against the participant's active database: the
 * property it is created with and read back from.
 */

struct QELEventSmartTimer;
struct QELOsapiSemaphore;
struct DDS_DomainParticipantDatabaseListener;

/* A hook the factory may give to be told, on the clean-up thread, when that thread starts and ends. */
struct DDS_DomainParticipantDatabaseThreadHook {
    void (*function)(void *data, REDAWorker *worker);
    void *data;
};

/*
 * A participant's database part: its active database with the clean-up
 * thread, the timer that thread sleeps on, the semaphore it gives as it
 * ends, and the listener it calls. The database policy reads the active
 * database and the shutdown time-out.
 */
struct DDS_DomainParticipantDatabase {
    QELEventSmartTimer *timer;
    QELOsapiSemaphore *shutdownSemaphore;
    QELEventActiveDatabase *activeDatabase;
    DDS_DomainParticipantDatabaseThreadHook threadHook;
    DDS_DomainParticipantDatabaseListener *listener;
    DDS_Duration_t shutdownTimeout;
};

/* domainId, participantId and participantIdForm name the clean-up thread and are stored as given. */
void DDS_DatabaseQosPolicy_to_database_property(const DDS_DatabaseQosPolicy *self,
                                                QELEventActiveDatabaseProperty *property, DDS_Long domainId,
                                                DDS_Long participantId, DDS_Long participantIdForm);
void DDS_DatabaseQosPolicy_from_database_property(DDS_DatabaseQosPolicy *self,
                                                  const QELEventActiveDatabaseProperty *property);
void DDS_DatabaseQosPolicy_from_participant_databaseI(const DDS_DomainParticipantDatabase *database,
                                                      DDS_DatabaseQosPolicy *self, REDAWorker *worker);

#endif
