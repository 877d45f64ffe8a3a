#include "dds/domain/TrustForwarders.h"

namespace {

const PRESSecurityPlugin DDS_TRUST_FORWARDER_TABLE = {
    /* 0 */ DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle,
    /* 1 */ DDS_DomainParticipantTrustPlugins_forwardReturnIdentityToken,
    /* 2 */ DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsHandle,
    /* 3 */ DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsToken,
    /* 4 */ DDS_DomainParticipantTrustPlugins_forwardUnregisterParticipant,
    /* 5 */ DDS_DomainParticipantTrustPlugins_forwardLog,
    /* 6 */ DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState,
    /* 7 */ DDS_DomainParticipantTrustPlugins_forwardReturnHandshakeHandle,
    /* 8 */ DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState,
    /* 9 */ DDS_DomainParticipantTrustPlugins_forwardReturnSharedSecretHandle,
    /* 10 */ DDS_DomainParticipantTrustPlugins_forwardSetLocalParticipantTrustedState,
    /* 11 */ DDS_DomainParticipantTrustPlugins_forwardVerifyRemoteParticipantTrustedState,
    /* 12 */ DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize,
    /* 13 */ DDS_DomainParticipantTrustPlugins_forwardPrivateSign,
    /* 14 */ DDS_DomainParticipantTrustPlugins_forwardVerifyPrivateSignature,
    /* 15 */ DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes,
    /* 16 */ DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes,
    /* 17 */ DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes,
    /* 18 */ DDS_DomainParticipantTrustPlugins_forwardUnregisterDataReader,
    /* 19 */ DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter,
    /* 20 */ DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader,
    /* 21 */ DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter,
    /* 22 */ DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply,
    /* 23 */ DDS_DomainParticipantTrustPlugins_forwardProcessHandshake,
    /* 24 */ DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader,
    /* 25 */ DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter,
    /* 26 */ DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint,
    /* 27 */ DDS_DomainParticipantTrustPlugins_forwardCheckMatchPermissions,
    /* 28 */ DDS_DomainParticipantTrustPlugins_forwardSetRemoteParticipantInterceptorState,
    /* 29 */ DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataWriterInterceptorState,
    /* 30 */ DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataReaderInterceptorState,
    /* 31 */ DDS_DomainParticipantTrustPlugins_forwardAssertLocalEndpointInterceptorState,
    /* 32 */ DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataWriterSubmessage,
    /* 33 */ DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataReaderSubmessage,
    /* 34 */ DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingRtpsMessage,
    /* 35 */ DDS_DomainParticipantTrustPlugins_forwardTransformIncomingRtpsMessage,
    /* 36 */ DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg,
    /* 37 */ DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataWriterSubmessage,
    /* 38 */ DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataReaderSubmessage,
    /* 39 */ DDS_DomainParticipantTrustPlugins_forwardGetTransformedOutgoingSerializedSampleSize,
    /* 40 */ DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingSerializedData,
    /* 41 */ DDS_DomainParticipantTrustPlugins_forwardTransformIncomingSerializedData,
    /* 42 */ DDS_DomainParticipantTrustPlugins_forwardSetLocalDataWriterInterceptorState,
    /* 43 */ DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingLocalDataWriterInterceptorState,
    /* 44 */ DDS_DomainParticipantTrustPlugins_forwardTransformIncomingLocalDataWriterInterceptorState,
    DDS_DomainParticipantTrustPlugins_forwardCreateLocalDataWriterInterceptorState,
    DDS_DomainParticipantTrustPlugins_forwardReturnLocalDataWriterInterceptorState,
};

} // namespace

const PRESSecurityPlugin *DDS_DomainParticipantTrustPlugins_getForwarderTable(void)
{
    return &DDS_TRUST_FORWARDER_TABLE;
}
