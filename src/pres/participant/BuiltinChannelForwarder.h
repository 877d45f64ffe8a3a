#ifndef QEL_PRES_PARTICIPANT_BUILTINCHANNELFORWARDER_H
#define QEL_PRES_PARTICIPANT_BUILTINCHANNELFORWARDER_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * How a builtin channel reaches the samples of the user layer: six
 * operations a presentation service hands out. Samples belong to the user
 * layer; the channels only get, fill, send and give them back. Every
 * operation takes the forwarder first, the type name ("[ParticipantGenericMessage]",
 * "DDSServiceRequest") and the message kind or service id second and third.
 */
struct PRESPsServiceBuiltinChannelForwarder;

/* What a new sample is made from: the channel's forwarder user data, and a sample to copy or null. */
struct PRESPsServiceBuiltinChannelSampleSource {
    const void *userData;
    const void *data;
};

struct PRESPsServiceBuiltinChannelForwarder {
    void *(*createSample)(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind,
                          const PRESPsServiceBuiltinChannelSampleSource *source);
    void (*deleteSample)(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind,
                         const void *userData, void *sample);
    /* Fills sample from the presentation form (metadata, locator list); nonzero on success. */
    QELBool (*transformSampleFromPres)(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind,
                                       int32_t reserved, void *sample, const void *presentation);
    QELBool (*returnSampleLoan)(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind,
                                void *sample);
    /*
     * Fills the caller's presentation form from a received sample; context: the node pool of locator lists, or
     * the sample information of a TopicQuery request. What it lends the form goes back with returnPresSampleLoan.
     */
    QELBool (*transformSampleToPres)(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind,
                                     const void *context, void *presentation, const void *sample);
    QELBool (*returnPresSampleLoan)(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind,
                                    const void *context, void *presentation);
};

/* True when all six operations are there; else "!get %s\n" names each one missing. */
QELBool PRESPsServiceBuiltinChannelForwarder_isValid(const PRESPsServiceBuiltinChannelForwarder *self);

#endif
