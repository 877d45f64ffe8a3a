#include <string.h>

#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "pres/participant/BuiltinChannelForwarder.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

bool isCryptoTokensKind(DDS_Long kind)
{
    return kind == DDS_GENERIC_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS ||
           kind == DDS_GENERIC_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS ||
           kind == DDS_GENERIC_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS;
}

/* The trust plug-ins of the participant whose channel the context is, when it has a suite. */
DDS_DomainParticipantTrustPlugins *trustPluginsOf(const DDS_DomainParticipantTrustPluginsChannelSampleContext *context)
{
    if (context->presentation_participant == nullptr) {
        return nullptr;
    }
    DDS_DomainParticipant *participant =
        DDS_DomainParticipant_from_presentation_participantI(context->presentation_participant);
    if (participant == nullptr || participant->trustPlugins.suite == nullptr) {
        return nullptr;
    }
    return &participant->trustPlugins;
}

bool isHandshakeKind(DDS_Long kind)
{
    return kind == DDS_GENERIC_MESSAGE_KIND_AUTH || kind == DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST_LEGACY ||
           kind == DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST;
}

const DDS_DomainParticipantTrustPluginsChannelSampleContext *
trustContextOf(const PRESPsServiceBuiltinChannelSampleSource *source)
{
    return (const DDS_DomainParticipantTrustPluginsChannelSampleContext *)source->userData;
}

/* The sample goes back without its tokens going to the plug-ins; the class text is a constant and is not freed. */
void giveBackUntouched(DDS_Long kind, const DDS_DomainParticipantTrustPluginsChannelSampleContext *context,
                       DDS_ParticipantGenericMessage *sample)
{
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(kind, context, sample,
                                                                               DDS_BOOLEAN_FALSE);
}

} // namespace

DDS_DataHolder_t *DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(
    DDS_Long, const PRESPsServiceBuiltinChannelSampleSource *source)
{
    DDS_DataHolder_t *token =
        (DDS_DataHolder_t *)REDAFastBufferPool_getBuffer(trustContextOf(source)->data_holder_pool, -1);
    if (token == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "DataHolder");
        return nullptr;
    }
    memset(token, 0, sizeof(*token));
    if (source->data != nullptr) {
        DDS_DataHolder_t_copy(token, (const DDS_DataHolder_t *)source->data);
    }
    return token;
}

void DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(
    const DDS_DomainParticipantTrustPluginsChannelSampleContext *context, DDS_DataHolder_t *token, DDS_Boolean finalize)
{
    if (finalize) {
        DDS_DomainParticipantTrustPlugins_wipeTokenI(token);
    }
    explicit_bzero(token, sizeof(*token));
    REDAFastBufferPool_returnBuffer(context->data_holder_pool, token);
}

DDS_ParticipantGenericMessage *DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(
    DDS_Long kind, const PRESPsServiceBuiltinChannelSampleSource *source)
{
    const DDS_DomainParticipantTrustPluginsChannelSampleContext *context = trustContextOf(source);
    DDS_ParticipantGenericMessage *sample =
        (DDS_ParticipantGenericMessage *)REDAFastBufferPool_getBuffer(context->generic_message_pool, -1);
    if (sample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "generic message");
        return nullptr;
    }
    memset(sample, 0, sizeof(*sample));
    const DDS_ElementAllocationParams_t settings = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    if (DDS_ParticipantGenericMessagePluginSupport_initialize_data_w_params(sample, &settings) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "ParticipantGenericMessage");
        giveBackUntouched(kind, context, sample);
        return nullptr;
    }
    sample->message_class_id = const_cast<char *>(DDS_ParticipantGenericMessage_class_of_kindI(kind));
    if (isHandshakeKind(kind)) {
        const PRESPsServiceBuiltinChannelSampleSource noTemplate = {context, nullptr};
        DDS_DataHolder_t *token = DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(-1, &noTemplate);
        if (token == nullptr || !DDS_DataHolderSeq_loan_contiguous(&sample->message_data, token, 0, 1)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "loan handshake token buffer");
            if (token != nullptr) {
                DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(context, token,
                                                                                       DDS_BOOLEAN_TRUE);
            }
            giveBackUntouched(kind, context, sample);
            return nullptr;
        }
    }
    const DDS_ParticipantGenericMessage *templateMessage = (const DDS_ParticipantGenericMessage *)source->data;
    if (templateMessage != nullptr) {
        sample->message_identity = templateMessage->message_identity;
        sample->related_message_identity = templateMessage->related_message_identity;
        sample->source_endpoint_key = templateMessage->source_endpoint_key;
        sample->destination_endpoint_key = templateMessage->destination_endpoint_key;
        if (DDS_DataHolderSeq_copy(&sample->message_data,
                                   const_cast<DDS_DataHolderSeq *>(&templateMessage->message_data)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "copy DataHolderSeq");
            if (isHandshakeKind(kind)) {
                DDS_DataHolder_t_finalize_ex(DDS_DataHolderSeq_get_contiguous_bufferI(&sample->message_data));
            }
            giveBackUntouched(kind, context, sample);
            return nullptr;
        }
    }
    return sample;
}

DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
    DDS_Long kind, const DDS_DomainParticipantTrustPluginsChannelSampleContext *context,
    DDS_ParticipantGenericMessage *sample, DDS_Boolean returnTokens)
{
    DDS_DomainParticipantTrustPlugins *trust = returnTokens ? trustPluginsOf(context) : nullptr;
    if (isHandshakeKind(kind)) {
        if (trust != nullptr && !DDS_DomainParticipantTrustPlugins_returnHandshakeMessage(trust, sample)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "return handshake token");
        }
        DDS_DataHolder_t *token = DDS_DataHolderSeq_has_ownership(&sample->message_data)
                                      ? nullptr
                                      : DDS_DataHolderSeq_get_contiguous_bufferI(&sample->message_data);
        if (token != nullptr) {
            if (!DDS_DataHolderSeq_unloan(&sample->message_data)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "unloan handshake token buffer");
            }
            DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(context, token, DDS_BOOLEAN_TRUE);
        }
    } else if (isCryptoTokensKind(kind)) {
        if (trust != nullptr && !DDS_DomainParticipantTrustPlugins_returnInterceptorState(trust, sample)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "return crypto tokens");
        }
    }
    /*
     * Whatever the plug-ins left in the tokens is ours (copies of received
     * ones among them): wiped before it is freed, since neither the heap nor
     * the pools zero what they take back.
     */
    DDS_DomainParticipantTrustPlugins_wipeTokensI(&sample->message_data);
    DDS_DataHolderSeq_finalize(&sample->message_data);
    explicit_bzero(sample, sizeof(*sample));
    REDAFastBufferPool_returnBuffer(context->generic_message_pool, sample);
    return DDS_BOOLEAN_TRUE;
}
