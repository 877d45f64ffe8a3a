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

/*
 * The pooled variants: every variable member's storage borrowed from the
 * reader's pool record, for a sample set to its defaults without name
 * buffers. With copyNames the names go into the sample's own name buffers,
 * which must exist; without, the sample's names point at the announcement's
 * and the sample must not be finalized. On failure too the caller gives the
 * buffers back with the record's returnSampleBuffersI.
 */
struct DDS_SubscriptionBuiltinTopicDataPool;
struct DDS_PublicationBuiltinTopicDataPool;
DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransformI(DDS_SubscriptionBuiltinTopicData *sample,
                                                       const DISCBuiltinTopicSubscriptionData *subscription,
                                                       DDS_SubscriptionBuiltinTopicDataPool *pool,
                                                       DDS_Boolean copyNames);
DDS_Boolean DDS_PublicationBuiltinTopicDataTransformI(DDS_PublicationBuiltinTopicData *sample,
                                                      const DISCBuiltinTopicPublicationData *publication,
                                                      DDS_PublicationBuiltinTopicDataPool *pool, DDS_Boolean copyNames);

#endif
