#include <string.h>

#include "dds/domain/TrustPluginsI.h"
#include "dds/domain/TrustPluginsLogI.h"
#include "dds/qos/GenericMessage.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

void wipeText(char *text)
{
    if (text != nullptr) {
        explicit_bzero(text, strlen(text));
    }
}

/* Overwrites every text and octet a token holds, leaving its storage to be released as usual. */
void wipeTokenContents(DDS_DataHolder_t *token)
{
    wipeText(token->class_id);
    const DDS_Long properties = DDS_PropertySeq_get_length(&token->properties);
    for (DDS_Long i = 0; i < properties; ++i) {
        DDS_Property_t *property = DDS_PropertySeq_get_reference(&token->properties, i);
        wipeText(property->name);
        wipeText(property->value);
    }
    const DDS_Long binaryProperties = DDS_BinaryPropertySeq_get_length(&token->binary_properties);
    for (DDS_Long i = 0; i < binaryProperties; ++i) {
        DDS_BinaryProperty_t *property = DDS_BinaryPropertySeq_get_reference(&token->binary_properties, i);
        wipeText(property->name);
        DDS_Octet *octets = DDS_OctetSeq_get_contiguous_bufferI(&property->value);
        if (octets != nullptr) {
            explicit_bzero(octets, DDS_OctetSeq_get_maximum(&property->value));
        }
    }
}

} // namespace

void DDS_DomainParticipantTrustPlugins_wipeTokenI(DDS_DataHolder_t *token)
{
    if (token == nullptr) {
        return;
    }
    wipeTokenContents(token);
    DDS_DataHolder_t_finalize_ex(token);
    explicit_bzero(token, sizeof(*token));
}

void DDS_DomainParticipantTrustPlugins_wipeTokensI(DDS_DataHolderSeq *tokens)
{
    const DDS_Long length = DDS_DataHolderSeq_get_length(tokens);
    for (DDS_Long i = 0; i < length; ++i) {
        wipeTokenContents(DDS_DataHolderSeq_get_reference(tokens, i));
    }
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_returnHandshakeMessage(DDS_DomainParticipantTrustPlugins *self,
                                                                     DDS_ParticipantGenericMessage *sample)
{
    DDS_Boolean result = DDS_BOOLEAN_TRUE;
    const DDS_Long length = DDS_DataHolderSeq_get_length(&sample->message_data);
    if (length > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                "Internal Error: The ParticipantGenericMessage containing a handshake message somehow has more than "
                "one DataHolder.");
        result = DDS_BOOLEAN_FALSE;
    }
    DDS_TrustAuthenticationPlugin *authentication = &self->suite->authentication;
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_SecurityException ex = {};
        if (!authentication->return_handshake_message_token(
                authentication, DDS_DataHolderSeq_get_reference(&sample->message_data, i), &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "return_handshake_message_token");
            result = DDS_BOOLEAN_FALSE;
        }
    }
    return result;
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_returnInterceptorState(DDS_DomainParticipantTrustPlugins *self,
                                                                     DDS_ParticipantGenericMessage *sample)
{
    DDS_TrustInterceptorPlugin *interceptor = &self->suite->interceptor;
    DDS_SecurityException ex = {};
    if (!interceptor->return_interceptor_state(interceptor, &sample->message_data, &ex)) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "return_interceptor_state");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
