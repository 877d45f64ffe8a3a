#include "dds/domain/DomainParticipantExclusiveAreas.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/TopicLogI.h"
#include "event/ActiveDatabase.h"
#include "reda/Database.h"
#include "reda/ExclusiveArea.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

REDADatabase *participantAreasDatabase(DDS_DomainParticipant *self)
{
    return self->database.activeDatabase != nullptr ? self->database.activeDatabase->database : nullptr;
}

} // namespace

REDAExclusiveArea *DDS_DomainParticipant_get_ref_counting_exclusive_area(DDS_DomainParticipant *self, DDS_Long level,
                                                                         DDS_Boolean useShared)
{
    DDS_ExclusiveAreaQosPolicy policy;
    DDS_DomainParticipantConcurrency_get_qos(&self->concurrency, &policy);
    if (useShared || policy.use_shared_exclusive_area) {
        return self->concurrency.tableEA;
    }
    REDADatabase *database = participantAreasDatabase(self);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    REDAExclusiveArea *area =
        database != nullptr && worker != nullptr ? REDADatabase_createExclusiveArea(database, level, worker) : nullptr;
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "EA");
    }
    return area;
}

REDAExclusiveArea *DDS_DomainParticipant_get_publisher_exclusive_areaI(DDS_DomainParticipant *self,
                                                                       DDS_Boolean useShared, DDS_Long level)
{
    return DDS_DomainParticipant_get_ref_counting_exclusive_area(
        self, level == -1 ? self->concurrency.defaultPublisherLevel : level, useShared);
}

REDAExclusiveArea *DDS_DomainParticipant_get_subscriber_exclusive_areaI(DDS_DomainParticipant *self,
                                                                        DDS_Boolean useShared, DDS_Long level)
{
    return DDS_DomainParticipant_get_ref_counting_exclusive_area(
        self, level == -1 ? self->concurrency.defaultSubscriberLevel : level, useShared);
}

void DDS_DomainParticipant_release_exclusive_areaI(DDS_DomainParticipant *self, REDAExclusiveArea *area)
{
    REDADatabase *database = participantAreasDatabase(self);
    if (area == nullptr || area == self->concurrency.tableEA || database == nullptr) {
        return;
    }
    REDADatabase_releaseExclusiveArea(database, area, DDS_DomainParticipant_get_worker_per_threadI(self));
}

REDAExclusiveArea *DDS_DomainParticipant_enter_creation_areaI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    REDAExclusiveArea *area = self->concurrency.tableEA;
    if (worker == nullptr || area == nullptr ||
        (!REDAWorker_holdsExclusiveArea(worker, area) && worker->level >= area->level)) {
        return nullptr;
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_ENTER_WORKER_EA_s, "table EA");
        return nullptr;
    }
    return area;
}

void DDS_DomainParticipant_leave_creation_areaI(REDAExclusiveArea *area, REDAWorker *worker)
{
    if (area != nullptr && !REDAWorker_leaveExclusiveArea(worker, nullptr, area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_LEAVE_WORKER_EA_s, "table EA");
    }
}
