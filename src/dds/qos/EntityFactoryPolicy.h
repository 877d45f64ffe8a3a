#ifndef QEL_DDS_QOS_ENTITYFACTORYPOLICY_H
#define QEL_DDS_QOS_ENTITYFACTORYPOLICY_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"

/* Whether the entities a factory creates start enabled. */
struct DDS_EntityFactoryQosPolicy {
    DDS_Boolean autoenable_created_entities;
};

#define DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT {DDS_BOOLEAN_TRUE}

/* Two nulls are equal, one null is not. */
DDS_Boolean DDS_EntityFactoryQosPolicy_equals(const DDS_EntityFactoryQosPolicy *left,
                                              const DDS_EntityFactoryQosPolicy *right);
/* Writes the whole element; base is not looked at (the caller decides whether the policy differs). */
void DDS_EntityFactoryQosPolicy_save(const DDS_EntityFactoryQosPolicy *self, const DDS_EntityFactoryQosPolicy *base,
                                     QELXMLSaveContext *context);

#endif
