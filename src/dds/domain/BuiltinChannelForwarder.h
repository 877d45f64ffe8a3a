#ifndef QEL_DDS_DOMAIN_BUILTINCHANNELFORWARDER_H
#define QEL_DDS_DOMAIN_BUILTINCHANNELFORWARDER_H

#include "pres/participant/BuiltinChannelForwarder.h"

/*
 * The one table through which the presentation layer's builtin channels make,
 * convert and give back the DDS samples of "DDSServiceRequest" and
 * "[ParticipantGenericMessage]". The participant hands it to its
 * publish/subscribe service when it creates it.
 */
PRESPsServiceBuiltinChannelForwarder *DDS_BuiltinChannelForwarder_get_instance(void);

void *DDS_BuiltinChannelForwarder_create_sample(PRESPsServiceBuiltinChannelForwarder *self, const char *topicName,
                                                int32_t id, const PRESPsServiceBuiltinChannelSampleSource *source);
void DDS_BuiltinChannelForwarder_delete_sample(PRESPsServiceBuiltinChannelForwarder *self, const char *topicName,
                                               int32_t id, const void *context, void *sample);
QELBool DDS_BuiltinChannelForwarder_transform_sample_from_pres(PRESPsServiceBuiltinChannelForwarder *self,
                                                               const char *topicName, int32_t id, int32_t reserved,
                                                               void *sample, const void *presentation);
QELBool DDS_BuiltinChannelForwarder_return_sample_loan(PRESPsServiceBuiltinChannelForwarder *self,
                                                       const char *topicName, int32_t id, void *sample);
QELBool DDS_BuiltinChannelForwarder_transform_sample_to_pres(PRESPsServiceBuiltinChannelForwarder *self,
                                                             const char *topicName, int32_t id, const void *context,
                                                             void *presentation, const void *sample);
QELBool DDS_BuiltinChannelForwarder_return_pres_sample_loan(PRESPsServiceBuiltinChannelForwarder *self,
                                                            const char *topicName, int32_t id, const void *context,
                                                            void *presentation);

#endif
