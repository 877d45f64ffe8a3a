#ifndef QEL_DDS_DOMAIN_BUILTINGENERICMESSAGE_H
#define QEL_DDS_DOMAIN_BUILTINGENERICMESSAGE_H

#include <stdint.h>

#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/SampleInfo.h"
#include "pres/participant/SecurityChannel.h"

/* The message kinds the presentation layer tells apart; 0 is a class it does not know. */
#define DDS_GENERIC_MESSAGE_KIND_UNKNOWN 0
#define DDS_GENERIC_MESSAGE_KIND_AUTH 1
#define DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST_LEGACY 2
#define DDS_GENERIC_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS 3
#define DDS_GENERIC_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS 4
#define DDS_GENERIC_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS 5
#define DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST 6
/* The id that asks the channel for a DataHolder token instead of a message. */
#define DDS_GENERIC_MESSAGE_DATA_HOLDER_ID (-1)

/* The kind of a message class: whole, case-sensitive matches only; NULL and unknown classes give 0. */
DDS_Long DDS_ParticipantGenericMessage_kind_of_classI(const char *messageClassId);
/* The constant class text of a kind (never to be freed); "UNKNOWN" for any other kind. */
const char *DDS_ParticipantGenericMessage_class_of_kindI(DDS_Long kind);

/* Identities and the three GUIDs into the presentation form; always true. */
DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_to_pres(
    void *context, PRESSecurityMessageMetadata *presMessage, const DDS_ParticipantGenericMessage *message);
/* Only the two identities are written: the rest stays as the sample's creator set it; always true. */
DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_from_pres(
    void *context, DDS_ParticipantGenericMessage *message, const PRESSecurityMessageMetadata *presMessage);

struct DDS_DataReader;
struct DDS_DomainParticipant;
struct PRESParticipant;
struct PRESPsServiceBuiltinChannelSampleSource;
struct REDAFastBufferPool;

/*
 * What the security message channel hands back with every sample request:
 * its presentation participant and its pools of generic messages and of
 * DataHolder tokens (the first three words of the trust plug-ins channel).
 */
struct DDS_DomainParticipantTrustPluginsChannelSampleContext {
    PRESParticipant *presentation_participant;
    REDAFastBufferPool *generic_message_pool;
    REDAFastBufferPool *data_holder_pool;
};

/*
 * A generic message of the kind from the context's pool, its class the
 * kind's constant text; a handshake kind lends it one token. With a template
 * (source data) its identities, two keys and tokens are copied. NULL after
 * logging, with everything given back.
 */
DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(
    DDS_Long kind, const PRESPsServiceBuiltinChannelSampleSource *source);
/* Gives back the message (and a lent token) to the context's pools; always TRUE. */
DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
    DDS_Long kind, const DDS_DomainParticipantTrustPluginsChannelSampleContext *context,
    DDS_ParticipantGenericMessage *sample, DDS_Boolean returnTokens);
/* A zeroed token of the context's pool, with a template's contents when given; NULL after logging. */
DDS_DataHolder_t *DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(
    DDS_Long serviceId, const PRESPsServiceBuiltinChannelSampleSource *source);
/* Finalizes (or only zeroes) the token and gives it back to the context's pool. */
void DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(
    const DDS_DomainParticipantTrustPluginsChannelSampleContext *context, DDS_DataHolder_t *token,
    DDS_Boolean finalize);

/*
 * The data-available callback of the participant-message readers: takes
 * everything, dispatches it and always gives the loan back.
 */
void DDS_ParticipantGenericMessageListener_onDataAvailable(void *listenerData, DDS_DataReader *reader);
/*
 * Hands each valid message to the presentation participant with the kind of
 * its class; the result is that of the last message dispatched (TRUE for none).
 * FALSE at once when an info, a message, the presentation participant or the
 * thread's worker is missing. A message whose source names another participant
 * than its writer's is dropped with a warning.
 */
DDS_Boolean DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(DDS_DomainParticipant *participant,
                                                                         DDS_DataReader *reader,
                                                                         DDS_ParticipantGenericMessageSeq *messages,
                                                                         DDS_SampleInfoSeq *infos);

#endif
