#include "dds/domain/Condition.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "pres/common/Condition.h"
#include "reda/ExclusiveArea.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

void conditionHandlerNone(void *, DDS_Condition *) {}

} // namespace

DDS_ReturnCode_t DDS_Condition_initialize(DDS_Condition *self, DDS_DomainParticipantFactory *factory,
                                          PRESCondition *presentationCondition)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->factory = factory;
    self->presentation_condition = presentationCondition;
    return DDS_Condition_set_handler(self, nullptr);
}

DDS_DomainParticipantFactory *DDS_Condition_get_factoryI(DDS_Condition *self)
{
    if (self->factory == nullptr) {
        self->factory = DDS_DomainParticipantFactory_get_instance();
    }
    return self->factory;
}

REDAWorker *DDS_Condition_get_workerI(DDS_Condition *self)
{
    DDS_DomainParticipantFactory *factory = DDS_Condition_get_factoryI(self);
    if (factory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    return DDS_DomainParticipantFactory_get_workerI(factory);
}

DDS_ReturnCode_t DDS_Condition_set_handler(DDS_Condition *self, const DDS_ConditionHandler *handler)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_Condition_get_workerI(self);
    REDAExclusiveArea *area =
        self->presentation_condition != nullptr ? self->presentation_condition->exclusiveArea : nullptr;
    if (area != nullptr && (worker == nullptr || !REDAWorker_enterExclusiveArea(worker, nullptr, area))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_ENTER_WORKER_EA_s, "condition EA");
        return DDS_RETCODE_ERROR;
    }
    if (handler != nullptr && handler->on_condition_triggered != nullptr) {
        self->handler_data = handler->handler_data;
        self->handler_function = handler->on_condition_triggered;
    } else {
        self->handler_data = nullptr;
        self->handler_function = conditionHandlerNone;
    }
    if (area != nullptr && !REDAWorker_leaveExclusiveArea(worker, nullptr, area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_LEAVE_WORKER_EA_s, "condition EA");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

void DDS_Condition_set_contextI(DDS_Condition *self, void *context)
{
    self->context = context;
}

void *DDS_Condition_get_contextI(const DDS_Condition *self)
{
    return self->context;
}
