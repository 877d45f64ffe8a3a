#ifndef QEL_DDS_QOS_RECEIVERPOOL_H
#define QEL_DDS_QOS_RECEIVERPOOL_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantCoreQos.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/ThreadSettings.h"

/*
 * The threads that receive from the transports and their receive buffers.
 * The thread counts and the private flag have no XML form but are copied,
 * compared and converted like the rest.
 */
struct DDS_ReceiverPoolQosPolicy {
    DDS_ThreadSettings_t thread;
    DDS_Long initial_receive_threads;
    DDS_Long max_receive_threads; /* -1: unlimited */
    DDS_Long buffer_size;         /* -2: automatic */
    DDS_Long buffer_alignment;
    DDS_Boolean is_private;
};

#define DDS_RECEIVER_POOL_QOS_POLICY_INITIALIZER \
    {DDS_THREAD_SETTINGS_DEFAULT, 4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_AUTO, 16, DDS_BOOLEAN_TRUE}

void DDS_ReceiverPoolQosPolicy_initialize(DDS_ReceiverPoolQosPolicy *self);
/* The participant default: a floating-point and stdio thread of priority 2. */
DDS_ReceiverPoolQosPolicy *DDS_ReceiverPoolQosPolicy_get_default(DDS_ReceiverPoolQosPolicy *self);
void DDS_ReceiverPoolQosPolicy_finalize(DDS_ReceiverPoolQosPolicy *self);
DDS_ReceiverPoolQosPolicy *DDS_ReceiverPoolQosPolicy_copy(DDS_ReceiverPoolQosPolicy *self,
                                                          const DDS_ReceiverPoolQosPolicy *src);
DDS_Boolean DDS_ReceiverPoolQosPolicy_equals(const DDS_ReceiverPoolQosPolicy *left,
                                             const DDS_ReceiverPoolQosPolicy *right);
DDS_Boolean DDS_ReceiverPoolQosPolicy_is_consistentI(const DDS_ReceiverPoolQosPolicy *self);
DDS_ReturnCode_t DDS_ReceiverPoolQosPolicy_to_presentation_qos_policy(const DDS_ReceiverPoolQosPolicy *self,
                                                                      PRESParticipantQos *dst);
DDS_ReturnCode_t DDS_ReceiverPoolQosPolicy_from_presentation_qos_policy(DDS_ReceiverPoolQosPolicy *self,
                                                                        const PRESParticipantQos *src);
void DDS_ReceiverPoolQosPolicy_save(const DDS_ReceiverPoolQosPolicy *self, const DDS_ReceiverPoolQosPolicy *base,
                                    QELXMLSaveContext *context);

#endif
