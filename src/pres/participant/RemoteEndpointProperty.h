#ifndef QEL_PRES_PARTICIPANT_REMOTEENDPOINTPROPERTY_H
#define QEL_PRES_PARTICIPANT_REMOTEENDPOINTPROPERTY_H

#include <stdint.h>

#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"

/*
 * A remote writer or reader as the publication/subscription service takes
 * it: discovery asserts what it learned, the participant's builtin channels
 * what they know of a peer's channel endpoints.
 */

/* A remote writer as endpoint discovery asserts it through PRESParticipant_assertRemoteEndpoint. */
struct PRESPsRemoteWriterProperty {
    int32_t leading; /* a local endpoint's announcement: its security attribute bits; else 0 */
    DISCBuiltinTopicPublicationParameterData parameters;
    void *channelSequenceNumbers; /* channelCount REDASequenceNumbers, or none: every number zero */
    int32_t channelCount;
};

/* A remote reader, likewise. */
struct PRESPsRemoteReaderProperty {
    int32_t leading[2]; /* a local endpoint's announcement: its security attribute bits, 0; else 0, 0 */
    DISCBuiltinTopicSubscriptionParameterData parameters;
};

#endif
