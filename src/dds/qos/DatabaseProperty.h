#ifndef QEL_DDS_QOS_DATABASEPROPERTY_H
#define QEL_DDS_QOS_DATABASEPROPERTY_H

#include "dds/qos/ParticipantResourcePolicies.h"
#include "event/ActiveDatabase.h"
#include "reda/Worker.h"

/*
 * The database policy against the participant's active database: the
 * property it is created with and read back from.
 */

/* What the database policy reads of a participant's database. */
struct DDS_DomainParticipantDatabase {
    QELEventActiveDatabase *activeDatabase;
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
