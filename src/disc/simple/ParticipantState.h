#ifndef QEL_DISC_SIMPLE_PARTICIPANTSTATE_H
#define QEL_DISC_SIMPLE_PARTICIPANTSTATE_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "pres/common/TypePlugin.h"

/*
 * What a participant tells the server that proxies others: which proxied
 * participant (the key) it accepted. Serialized as the state in the stream's
 * order, then the two GUIDs most significant octet first.
 */
#define DISC_PARTICIPANT_STATE_ACCEPTED 0
#define DISC_PARTICIPANT_STATE_FROM_KEY 2

struct DISCParticipantState {
    int32_t state;
    MIGRtpsGuid participantGuid; /* the writing participant's */
    MIGRtpsGuid key;             /* the accepted participant's */
};

/* The type "DISCParticipantStateParameter": made on the first call, kept for the process; null when out of memory. */
PRESTypePlugin *DISCParticipantState_typePlugin(void);

#endif
