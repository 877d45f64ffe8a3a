/* The database policy into the active database's property and back. */
#include "dds/infrastructure/Duration.h"
#include "dds/qos/DatabaseProperty.h"

namespace {

const DDS_Long SKIPLIST_LEVEL_MAX = 31;
/* How a running database reports an unlimited number of weak references. */
const int32_t WEAK_REFERENCES_UNLIMITED_STORED = 0x0FFFFFFF;

} // namespace

void DDS_DatabaseQosPolicy_to_database_property(const DDS_DatabaseQosPolicy *self,
                                                QELEventActiveDatabaseProperty *property, DDS_Long domainId,
                                                DDS_Long participantId, DDS_Long participantIdForm)
{
    static const QELEventActiveDatabaseProperty START = QEL_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    *property = START;
    property->database.tableOfTablesGrowth.initial = self->table_allocation_block_size;
    property->database.skiplistMaxLevel =
        (uint8_t)(self->max_skiplist_level > SKIPLIST_LEVEL_MAX ? SKIPLIST_LEVEL_MAX : self->max_skiplist_level);
    property->database.expectedSkiplistNodeCount = self->initial_records;
    property->database.weakReferentInitialCount = self->initial_weak_references;
    property->database.weakReferentMaximalCount = self->max_weak_references < 0 ? -1 : self->max_weak_references;
    property->threadPriority = self->thread.priority;
    property->threadStackSize = self->thread.stack_size;
    property->threadOptions = (int32_t)self->thread.mask;
    DDS_ThreadSettings_CpuListToBitmap(&property->threadCpuBitmap, &self->thread.cpu_list, self->thread.cpu_rotation);
    DDS_Duration_to_ntp_time(&self->cleanup_period, &property->cleanupPeriod);
    property->domainId = domainId;
    property->participantId = participantId;
    property->participantIdForm = participantIdForm;
}

void DDS_DatabaseQosPolicy_from_database_property(DDS_DatabaseQosPolicy *self,
                                                  const QELEventActiveDatabaseProperty *property)
{
    self->table_allocation_block_size = property->database.tableOfTablesGrowth.initial;
    self->max_skiplist_level = property->database.skiplistMaxLevel;
    self->initial_records = property->database.expectedSkiplistNodeCount;
    self->initial_weak_references = property->database.weakReferentInitialCount;
    self->max_weak_references = property->database.weakReferentMaximalCount == WEAK_REFERENCES_UNLIMITED_STORED
                                    ? DDS_LENGTH_UNLIMITED
                                    : property->database.weakReferentMaximalCount;
    self->thread.priority = property->threadPriority;
    self->thread.stack_size = property->threadStackSize;
    self->thread.mask = (DDS_UnsignedLong)property->threadOptions;
    DDS_ThreadSettings_CpuListFromBitmap(&property->threadCpuBitmap, &self->thread.cpu_list,
                                         &self->thread.cpu_rotation);
    DDS_Duration_from_ntp_time(&self->cleanup_period, &property->cleanupPeriod);
}

void DDS_DatabaseQosPolicy_from_participant_databaseI(const DDS_DomainParticipantDatabase *database,
                                                      DDS_DatabaseQosPolicy *self, REDAWorker *worker)
{
    QELEventActiveDatabaseProperty property = QEL_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    QELEventActiveDatabase_getProperty(database->activeDatabase, &property, worker);
    DDS_DatabaseQosPolicy_from_database_property(self, &property);
    self->shutdown_timeout = database->shutdownTimeout;
}
