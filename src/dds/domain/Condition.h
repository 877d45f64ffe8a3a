#ifndef QEL_DDS_DOMAIN_CONDITION_H
#define QEL_DDS_DOMAIN_CONDITION_H

#include "dds/domain/StatusMask.h"
#include "dds/infrastructure/Types.h"

struct DDS_Condition;
struct DDS_DomainParticipantFactory;
struct DDS_Entity;
struct PRESCondition;
struct REDAWorker;

/* Called when the condition triggers, with the handler data set beside it. */
typedef void (*DDS_ConditionHandlerFunction)(void *handlerData, DDS_Condition *condition);

struct DDS_ConditionHandler {
    void *handler_data;
    DDS_ConditionHandlerFunction on_condition_triggered;
};

/*
 * The DDS view of a presentation condition. The handler pair is written only
 * inside the presentation condition's exclusive area, so a triggering thread
 * never sees the data of one handler with the function of another.
 */
struct DDS_Condition {
    PRESCondition *presentation_condition;
    void *context; /* read conditions keep theirs here; NULL for status conditions */
    void *handler_data;
    DDS_ConditionHandlerFunction handler_function; /* never NULL: a do-nothing function stands in */
    DDS_DomainParticipantFactory *factory;         /* the process-wide factory when first needed */
};

/*
 * The condition every entity carries first. Its enabled statuses are kept by
 * the presentation status condition, in presentation bits; binding it and
 * setting them are the entity base's (Entity.h).
 */
struct DDS_StatusCondition {
    DDS_Condition parent;
    DDS_Entity *entity;
};

DDS_ReturnCode_t DDS_Condition_initialize(DDS_Condition *self, DDS_DomainParticipantFactory *factory,
                                          PRESCondition *presentationCondition);
/* The factory, fetched from the process on first need. */
DDS_DomainParticipantFactory *DDS_Condition_get_factoryI(DDS_Condition *self);
/* The calling thread's worker, or NULL (logged) when there is no factory. */
REDAWorker *DDS_Condition_get_workerI(DDS_Condition *self);
/* NULL installs the do-nothing handler. 3 for a NULL condition, 1 when the condition's area fails. */
DDS_ReturnCode_t DDS_Condition_set_handler(DDS_Condition *self, const DDS_ConditionHandler *handler);
void DDS_Condition_set_contextI(DDS_Condition *self, void *context);
void *DDS_Condition_get_contextI(const DDS_Condition *self);

#endif
