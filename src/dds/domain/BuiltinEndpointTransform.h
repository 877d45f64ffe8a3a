#ifndef QEL_DDS_DOMAIN_BUILTINENDPOINTTRANSFORM_H
#define QEL_DDS_DOMAIN_BUILTINENDPOINTTRANSFORM_H

#include "dds/domain/BuiltinTopicData.h"
#include "disc/SubscriptionData.h"

/*
 * A local or discovered reader's announcement as a builtin topic sample, for
 * code that works with DDS types. The heap variant sizes every variable member
 * exactly; the sample must be initialised, and what the transform allocated
 * goes with the matching finalize_NoPoolI before the sample is finalized. On
 * failure the sample keeps the members converted so far.
 */
DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransform_NoPool(DDS_SubscriptionBuiltinTopicData *sample,
                                                             const DISCBuiltinTopicSubscriptionData *subscription);
void DDS_SubscriptionBuiltinTopicData_finalize_NoPoolI(DDS_SubscriptionBuiltinTopicData *sample);
/* The same for a writer's announcement; its locator filters are owned by the sample and go with its finalize. */
DDS_Boolean DDS_PublicationBuiltinTopicDataTransform_NoPool(DDS_PublicationBuiltinTopicData *sample,
                                                            const DISCBuiltinTopicPublicationData *publication);
void DDS_PublicationBuiltinTopicData_finalize_NoPoolI(DDS_PublicationBuiltinTopicData *sample);

#endif
