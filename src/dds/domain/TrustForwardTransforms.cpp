#include "dds/domain/TrustForwarderI.h"

/*
 * The interceptor's transforms of outgoing and incoming messages,
 * submessages and payloads: every value passes through unchanged. Incoming
 * data is a peer's, so its failures log at remote-status verbosity.
 */

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataWriterSubmessage(
    PRESParticipant *participant, REDABuffer *out, const REDABuffer *in, int32_t inCount,
    PRESSecurityHandle cryptoHandle, const void *receivers)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "transform outgoing datawriter submessage", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.transform_outgoing_datawriter_submessage(
                                                  &suite->interceptor, out, in, inCount, cryptoHandle, receivers, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataReaderSubmessage(
    PRESParticipant *participant, REDABuffer *out, const REDABuffer *in, int32_t inCount,
    PRESSecurityHandle cryptoHandle, const void *receivers)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "transform outgoing datareader submessage", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.transform_outgoing_datareader_submessage(
                                                  &suite->interceptor, out, in, inCount, cryptoHandle, receivers, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingRtpsMessage(PRESParticipant *participant,
                                                                              REDABuffer *out, const REDABuffer *in,
                                                                              int32_t inCount,
                                                                              PRESSecurityHandle cryptoHandle,
                                                                              const void *receivers)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "transform outgoing RTPS message", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.transform_outgoing_rtps_message(
                                                  &suite->interceptor, out, in, inCount, cryptoHandle, receivers, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingRtpsMessage(PRESParticipant *participant,
                                                                              REDABuffer *out, const REDABuffer *in,
                                                                              PRESSecurityHandle receivingCryptoHandle,
                                                                              PRESSecurityHandle sendingCryptoHandle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "transform incoming RTPS message", true,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.transform_incoming_rtps_message(
                                                  &suite->interceptor, out, in, receivingCryptoHandle,
                                                  sendingCryptoHandle, ex);
                                          });
}

/* The plug-in numbers a secure submessage's category its own way: 2 is a writer's, 3 a reader's. */
QELBool DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg(
    PRESParticipant *participant, int32_t *category, PRESSecurityHandle *firstHandle, PRESSecurityHandle *secondHandle,
    const REDABuffer *in, PRESSecurityHandle receivingCryptoHandle, PRESSecurityHandle sendingCryptoHandle)
{
    DDS_Long pluginCategory = 0;
    if (!DDS_TrustForwarder_callBoolean(participant, __func__, "preprocess interceptor submessage", true,
                                        [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                            return suite->interceptor.preprocess_interceptor_submsg(
                                                &suite->interceptor, &pluginCategory, firstHandle, secondHandle, in,
                                                receivingCryptoHandle, sendingCryptoHandle, ex);
                                        })) {
        return QEL_FALSE;
    }
    switch (pluginCategory) {
    case 2:
        *category = 2;
        return QEL_TRUE;
    case 3:
        *category = 1;
        return QEL_TRUE;
    default:
        *category = 0;
        DDS_DomainParticipantTrustPlugins_logException("unexpected SecureSubmessageCategory", __func__, nullptr);
        return QEL_FALSE;
    }
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataWriterSubmessage(PRESParticipant *participant,
                                                                                       REDABuffer *out,
                                                                                       const REDABuffer *in,
                                                                                       PRESSecurityHandle firstHandle,
                                                                                       PRESSecurityHandle secondHandle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "transform incoming datawriter submessage", true,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.transform_incoming_datawriter_submessage(
                                                  &suite->interceptor, out, in, firstHandle, secondHandle, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataReaderSubmessage(PRESParticipant *participant,
                                                                                       REDABuffer *out,
                                                                                       const REDABuffer *in,
                                                                                       PRESSecurityHandle firstHandle,
                                                                                       PRESSecurityHandle secondHandle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "transform incoming datareader submessage", true,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.transform_incoming_datareader_submessage(
                                                  &suite->interceptor, out, in, firstHandle, secondHandle, ex);
                                          });
}

/* Nothing is logged: the size is the answer, whatever it is. */
uint32_t
DDS_DomainParticipantTrustPlugins_forwardGetTransformedOutgoingSerializedSampleSize(PRESParticipant *participant,
                                                                                    uint32_t length)
{
    TrustPluginSuite *suite = DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(participant);
    if (suite == nullptr) {
        return 0;
    }
    DDS_SecurityException ex = {};
    return suite->interceptor.get_transformed_outgoing_serialized_sample_size(&suite->interceptor, length, &ex);
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingSerializedData(PRESParticipant *participant,
                                                                                 REDABuffer *out, const REDABuffer *in,
                                                                                 int32_t value,
                                                                                 PRESSecurityHandle cryptoHandle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "transform outgoing serialized data", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.transform_outgoing_serialized_data(
                                                  &suite->interceptor, out, in, value, cryptoHandle, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingSerializedData(
    PRESParticipant *participant, REDABuffer *out, const REDABuffer *in, PRESSecurityHandle receivingCryptoHandle,
    PRESSecurityHandle sendingCryptoHandle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "transform incoming serialized data", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.transform_incoming_serialized_data(
                                                  &suite->interceptor, out, in, receivingCryptoHandle,
                                                  sendingCryptoHandle, ex);
                                          });
}
