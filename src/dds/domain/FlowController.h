#ifndef QEL_DDS_DOMAIN_FLOWCONTROLLER_H
#define QEL_DDS_DOMAIN_FLOWCONTROLLER_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/Publishing.h"

struct DDS_DomainParticipant;
struct PRESFlowController;

/*
 * The DDS face of a presentation flow controller: it lives in the
 * presentation controller's user object, and the application's own user
 * storage (the participant's flow-controller user-object settings) follows it.
 */
struct DDS_FlowController {
    DDS_Long reserved;
    void *userObject;
    DDS_DomainParticipant *participant;
    PRESFlowController *presentationFlowController;
    DDS_Boolean isVendorSpecific;
};

/* Passed by address, it stands for the participant's default flow-controller property. */
extern const DDS_FlowControllerProperty DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT_VALUE;

/* The prefix of the participant properties that define flow controllers. */
#define DDS_FLOW_CONTROLLER_PROPERTY_PREFIX "dds.flow_controller.token_bucket."

DDS_FlowController *DDS_DomainParticipant_create_flowcontroller(DDS_DomainParticipant *self, const char *name,
                                                                const DDS_FlowControllerProperty *property);
DDS_FlowController *DDS_DomainParticipant_create_flowcontrollerI(DDS_DomainParticipant *self, const char *name,
                                                                 DDS_Boolean isBuiltin,
                                                                 const DDS_FlowControllerProperty *property);
/* PRECONDITION_NOT_MET for a controller of another participant, or one writers still use. */
DDS_ReturnCode_t DDS_DomainParticipant_delete_flowcontroller(DDS_DomainParticipant *self,
                                                             DDS_FlowController *controller);
DDS_FlowController *DDS_DomainParticipant_lookup_flowcontroller(DDS_DomainParticipant *self, const char *name);
DDS_ReturnCode_t DDS_DomainParticipant_get_default_flowcontroller_property(DDS_DomainParticipant *self,
                                                                           DDS_FlowControllerProperty *property);
/* The three builtin controllers; those made before a failure stay for destruction. */
DDS_ReturnCode_t DDS_DomainParticipant_createBuiltinFlowControllersI(DDS_DomainParticipant *self);
DDS_ReturnCode_t DDS_DomainParticipant_deleteBuiltinFlowControllersI(DDS_DomainParticipant *self);
/* Creates or changes the controllers that properties named with the prefix define; warnings never stop it. */
DDS_ReturnCode_t DDS_DomainParticipant_setup_flow_controllers(DDS_PropertyQosPolicy *properties,
                                                              DDS_DomainParticipant *self);

DDS_FlowController *DDS_FlowController_createI(DDS_DomainParticipant *participant, const char *name,
                                               DDS_Boolean isBuiltin, const DDS_FlowControllerProperty *property);
DDS_ReturnCode_t DDS_FlowController_destroyI(DDS_FlowController *self);
DDS_FlowController *DDS_FlowController_lookupI(DDS_DomainParticipant *participant, const char *name);
DDS_ReturnCode_t DDS_FlowController_get_property(DDS_FlowController *self, DDS_FlowControllerProperty *property);
DDS_ReturnCode_t DDS_FlowController_set_property(DDS_FlowController *self, const DDS_FlowControllerProperty *property);

#endif
