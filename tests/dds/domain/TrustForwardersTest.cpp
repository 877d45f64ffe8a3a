#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/TrustForwarders.h"
#include "dds/domain/TrustPluginsChannel.h"
#include "dds/infrastructure/Guid.h"
#include "dds/qos/GenericMessage.h"
#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"
#include "pres/participant/Participant.h"
#include "pres/participant/RemoteEndpointProperty.h"
#include "pres/participant/RemoteParticipant.h"
#include "reda/Buffer.h"
#include "reda/FastBufferPool.h"

namespace {

/*
 * An in-process suite: every operation records its name and the handles it
 * was given, fails when named in failing (with a message when also named in
 * withMessage), and answers from the fields below.
 */
struct FakeSuite {
    TrustPluginSuite suite = {};
    std::vector<std::string> calls;
    std::vector<const void *> arguments; /* handles and tokens of the last call, in order */
    std::set<std::string> failing;
    std::set<std::string> withMessage;
    DDS_GUID_t remoteGuid = {};
    DDS_Long validateResult = DDS_TRUST_VALIDATION_OK;
    DDS_Long handshakeResult = DDS_TRUST_VALIDATION_OK;
    bool givesHandle = true;          /* validate_remote_identity gives an identity handle */
    bool givesHandshakeHandle = true; /* the handshake operations give a handshake handle */
    const DDS_DataHolder_t *remoteAuthToken = nullptr;
    DDS_Long category = 2;
    DDS_Long signatureSize = 64;
    std::string localAuthClass = "(none)";
    DDS_TopicTrustAttributes topic = {};
    int returnedTokens = 0;
    bool createsTokens = true;
    std::string topicName;
};

FakeSuite *g_fake = nullptr;

DDS_Boolean record(const char *name, DDS_SecurityException *ex, std::initializer_list<const void *> arguments = {})
{
    g_fake->calls.push_back(name);
    g_fake->arguments.assign(arguments.begin(), arguments.end());
    if (g_fake->failing.count(name) == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    if (g_fake->withMessage.count(name) != 0) {
        ex->message = "plug-in says no";
    }
    return DDS_BOOLEAN_FALSE;
}

void *handleIf(DDS_Boolean ok)
{
    return ok ? (void *)0x5150 : nullptr;
}

void installFake(TrustPluginSuite *s)
{
    typedef DDS_TrustAuthenticationPlugin A;
    typedef DDS_TrustAccessControlPlugin C;
    typedef DDS_TrustInterceptorPlugin I;
    s->logging.log = [](TrustPluginSuite *, DDS_Long, const char *, const char *, const char *,
                        DDS_SecurityException *ex) -> DDS_Boolean { return record("log", ex); };
    s->authentication.return_identity_handle = [](A *, DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("return_identity_handle", ex, {h});
    };
    s->authentication.return_identity_token = [](A *, DDS_DataHolder_t *t, DDS_SecurityException *ex) {
        return record("return_identity_token", ex, {t});
    };
    s->authentication.return_handshake_handle = [](A *, DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("return_handshake_handle", ex, {h});
    };
    s->authentication.return_sharedsecret_handle = [](A *, DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("return_sharedsecret_handle", ex, {h});
    };
    s->authentication.set_local_participant_trusted_state = [](A *, DDS_TrustHandle h, const void *state,
                                                               DDS_SecurityException *ex) {
        return record("set_local_participant_trusted_state", ex, {h, state});
    };
    s->authentication.verify_remote_participant_trusted_state = [](A *, DDS_TrustHandle h, DDS_TrustHandle hs,
                                                                   const void *state, DDS_SecurityException *ex) {
        return record("verify_remote_participant_trusted_state", ex, {h, hs, state});
    };
    s->authentication.get_max_private_signature_size = [](A *, DDS_SecurityException *ex) -> DDS_Long {
        record("get_max_private_signature_size", ex);
        return g_fake->signatureSize;
    };
    s->authentication.private_sign = [](A *, REDABuffer *signature, const REDABuffer *data, DDS_SecurityException *ex) {
        return record("private_sign", ex, {signature, data});
    };
    s->authentication.verify_private_signature = [](A *, const REDABuffer *data, const REDABuffer *signature,
                                                    DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("verify_private_signature", ex, {data, signature, h});
    };
    s->authentication.return_handshake_message_token = [](A *, DDS_DataHolder_t *, DDS_SecurityException *) {
        ++g_fake->returnedTokens;
        return DDS_BOOLEAN_TRUE;
    };
    s->authentication.validate_remote_identity =
        [](A *, DDS_TrustHandle *identity, DDS_DataHolder_t *local, const DDS_DataHolder_t *remote, DDS_TrustHandle,
           const DDS_DataHolder_t *, const DDS_GUID_t *guid, DDS_SecurityException *ex) -> DDS_Long {
        record("validate_remote_identity", ex, {remote});
        g_fake->remoteGuid = *guid;
        g_fake->remoteAuthToken = remote;
        g_fake->localAuthClass = local->class_id == nullptr ? "(null)" : local->class_id;
        *identity = g_fake->givesHandle ? (void *)0x1D : nullptr;
        return g_fake->validateResult;
    };
    s->authentication.set_remote_participant_info = [](A *, DDS_TrustHandle h, const DDS_TrustedParticipantInfo *,
                                                       DDS_SecurityException *ex) {
        return record("set_remote_participant_info", ex, {h});
    };
    s->authentication.begin_handshake_request = [](A *, DDS_TrustHandle *handshake, DDS_DataHolder_t *, DDS_TrustHandle,
                                                   DDS_TrustHandle, const DDS_OctetSeq *,
                                                   DDS_SecurityException *ex) -> DDS_Long {
        record("begin_handshake_request", ex);
        *handshake = g_fake->givesHandshakeHandle ? (void *)0x45 : nullptr;
        return g_fake->handshakeResult;
    };
    s->authentication.begin_handshake_reply = [](A *, DDS_TrustHandle *handshake, DDS_DataHolder_t *out,
                                                 const DDS_DataHolder_t *in, DDS_TrustHandle, DDS_TrustHandle,
                                                 const DDS_OctetSeq *, DDS_SecurityException *ex) -> DDS_Long {
        record("begin_handshake_reply", ex, {out, in});
        *handshake = g_fake->givesHandshakeHandle ? (void *)0x45 : nullptr;
        return g_fake->handshakeResult;
    };
    s->authentication.process_handshake = [](A *, DDS_DataHolder_t *out, const DDS_DataHolder_t *in, DDS_TrustHandle,
                                             DDS_SecurityException *ex) -> DDS_Long {
        record("process_handshake", ex, {out, in});
        return g_fake->handshakeResult;
    };
    s->authentication.get_authenticated_peer_credential_token = [](A *, DDS_DataHolder_t *, DDS_TrustHandle h,
                                                                   DDS_SecurityException *ex) {
        return record("get_authenticated_peer_credential_token", ex, {h});
    };
    s->authentication.return_authenticated_peer_credential_token = [](A *, DDS_DataHolder_t *,
                                                                      DDS_SecurityException *ex) {
        return record("return_authenticated_peer_credential_token", ex);
    };
    s->authentication.get_shared_secret = [](A *, DDS_TrustHandle *secret, DDS_TrustHandle, DDS_TrustHandle,
                                             DDS_TrustHandle, DDS_SecurityException *ex) {
        const DDS_Boolean ok = record("get_shared_secret", ex);
        *secret = ok ? (void *)0x5EC : nullptr;
        return ok;
    };
    s->access_control.validate_remote_permissions = [](C *, DDS_TrustHandle, DDS_TrustHandle, const DDS_DataHolder_t *,
                                                       const DDS_DataHolder_t *, DDS_SecurityException *ex) {
        return handleIf(record("validate_remote_permissions", ex));
    };
    s->access_control.check_remote_participant =
        [](C *, DDS_TrustHandle h, DDS_Long, const DDS_ParticipantBuiltinTopicData *, DDS_SecurityException *ex) {
            return record("check_remote_participant", ex, {h});
        };
    s->interceptor.register_matched_remote_participant = [](I *, DDS_TrustHandle, DDS_TrustHandle, DDS_TrustHandle,
                                                            DDS_TrustHandle, DDS_SecurityException *ex) {
        return handleIf(record("register_matched_remote_participant", ex));
    };
    s->interceptor.create_local_participant_interceptor_state = [](I *, DDS_DataHolderSeq *t, DDS_TrustHandle,
                                                                   DDS_TrustHandle, DDS_SecurityException *ex) {
        if (g_fake->createsTokens) {
            DDS_DataHolderSeq_ensure_length(t, 1, 1);
        }
        return record("create_local_participant_interceptor_state", ex);
    };
    s->access_control.return_permissions_handle = [](C *, DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("return_permissions_handle", ex, {h});
    };
    s->access_control.return_permissions_token = [](C *, DDS_DataHolder_t *t, DDS_SecurityException *ex) {
        return record("return_permissions_token", ex, {t});
    };
    s->access_control.check_local_datawriter_match =
        [](C *, DDS_TrustHandle a, DDS_TrustHandle b, const DDS_PublicationBuiltinTopicData *p,
           const DDS_SubscriptionBuiltinTopicData *q, DDS_SecurityException *ex) {
            return record("check_local_datawriter_match", ex, {a, b, p, q});
        };
    s->access_control.check_local_datareader_match =
        [](C *, DDS_TrustHandle a, DDS_TrustHandle b, const DDS_SubscriptionBuiltinTopicData *q,
           const DDS_PublicationBuiltinTopicData *p, DDS_SecurityException *ex) {
            return record("check_local_datareader_match", ex, {a, b, q, p});
        };
    s->access_control.get_topic_sec_attributes = [](C *, DDS_TrustHandle, const char *topicName,
                                                    DDS_TopicTrustAttributes *attributes, DDS_SecurityException *ex) {
        *attributes = g_fake->topic;
        g_fake->topicName = topicName;
        return record("get_topic_sec_attributes", ex);
    };
    s->access_control.check_remote_topic = [](C *, DDS_TrustHandle h, DDS_Long, const DDS_TopicBuiltinTopicData *,
                                              DDS_SecurityException *ex) {
        return record("check_remote_topic", ex, {h});
    };
    s->access_control.check_remote_datawriter = [](C *, DDS_TrustHandle h, DDS_Long,
                                                   const DDS_PublicationBuiltinTopicData *, DDS_SecurityException *ex) {
        return record("check_remote_datawriter", ex, {h});
    };
    s->access_control.check_remote_datareader =
        [](C *, DDS_TrustHandle h, DDS_Long, const DDS_SubscriptionBuiltinTopicData *, DDS_Boolean *,
           DDS_SecurityException *ex) { return record("check_remote_datareader", ex, {h}); };
    s->access_control.get_datawriter_sec_attributes = [](C *, DDS_TrustHandle, const char *topicName,
                                                         DDS_EndpointTrustAttributes *attributes,
                                                         DDS_SecurityException *ex) {
        g_fake->topicName = topicName;
        attributes->is_write_protected = DDS_BOOLEAN_TRUE;
        attributes->is_payload_protected = DDS_BOOLEAN_TRUE;
        return record("get_datawriter_sec_attributes", ex);
    };
    s->access_control.get_datareader_sec_attributes = [](C *, DDS_TrustHandle, const char *topicName,
                                                         DDS_EndpointTrustAttributes *attributes,
                                                         DDS_SecurityException *ex) {
        g_fake->topicName = topicName;
        attributes->is_read_protected = DDS_BOOLEAN_TRUE;
        return record("get_datareader_sec_attributes", ex);
    };
    s->access_control.return_datawriter_sec_attributes = [](C *, DDS_EndpointTrustAttributes *,
                                                            DDS_SecurityException *ex) {
        return record("return_datawriter_sec_attributes", ex);
    };
    s->access_control.return_datareader_sec_attributes = [](C *, DDS_EndpointTrustAttributes *,
                                                            DDS_SecurityException *ex) {
        return record("return_datareader_sec_attributes", ex);
    };
    s->interceptor.unregister_participant = [](I *, DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("unregister_participant", ex, {h});
    };
    s->interceptor.unregister_datareader = [](I *, DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("unregister_datareader", ex, {h});
    };
    s->interceptor.unregister_datawriter = [](I *, DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("unregister_datawriter", ex, {h});
    };
    s->interceptor.register_matched_remote_datawriter = [](I *, DDS_TrustHandle a, DDS_TrustHandle b, DDS_TrustHandle c,
                                                           DDS_SecurityException *ex) {
        return handleIf(record("register_matched_remote_datawriter", ex, {a, b, c}));
    };
    s->interceptor.register_matched_remote_datareader = [](I *, DDS_TrustHandle a, DDS_TrustHandle b, DDS_TrustHandle c,
                                                           DDS_SecurityException *ex) {
        return handleIf(record("register_matched_remote_datareader", ex, {a, b, c}));
    };
    s->interceptor.set_remote_participant_interceptor_state =
        [](I *, DDS_TrustHandle a, DDS_TrustHandle b, const DDS_DataHolderSeq *t, DDS_SecurityException *ex) {
            return record("set_remote_participant_interceptor_state", ex, {a, b, t});
        };
    s->interceptor.set_remote_datawriter_interceptor_state = [](I *, DDS_TrustHandle a, DDS_TrustHandle b,
                                                                const DDS_DataHolderSeq *t, DDS_SecurityException *ex) {
        return record("set_remote_datawriter_interceptor_state", ex, {a, b, t});
    };
    s->interceptor.set_remote_datareader_interceptor_state = [](I *, DDS_TrustHandle a, DDS_TrustHandle b,
                                                                const DDS_DataHolderSeq *t, DDS_SecurityException *ex) {
        return record("set_remote_datareader_interceptor_state", ex, {a, b, t});
    };
    s->interceptor.create_local_datawriter_interceptor_state = [](I *, DDS_DataHolderSeq *t, DDS_TrustHandle a,
                                                                  DDS_TrustHandle b, DDS_SecurityException *ex) {
        DDS_DataHolderSeq_ensure_length(t, 1, 1);
        return record("create_local_datawriter_interceptor_state", ex, {t, a, b});
    };
    s->interceptor.create_local_datareader_interceptor_state = [](I *, DDS_DataHolderSeq *t, DDS_TrustHandle a,
                                                                  DDS_TrustHandle b, DDS_SecurityException *ex) {
        DDS_DataHolderSeq_ensure_length(t, 1, 1);
        return record("create_local_datareader_interceptor_state", ex, {t, a, b});
    };
    s->interceptor.set_local_datawriter_interceptor_state = [](I *, DDS_TrustHandle a, const DDS_DataHolderSeq *t,
                                                               DDS_SecurityException *ex) {
        return record("set_local_datawriter_interceptor_state", ex, {a, t});
    };
    s->interceptor.return_interceptor_state = [](I *, DDS_DataHolderSeq *t, DDS_SecurityException *ex) {
        return record("return_interceptor_state", ex, {t});
    };
    s->interceptor.transform_outgoing_local_datawriter_interceptor_state =
        [](I *, REDABuffer *out, const DDS_DataHolderSeq *t, const char *key, DDS_SecurityException *ex) {
            return record("transform_outgoing_local_datawriter_interceptor_state", ex, {out, t, key});
        };
    s->interceptor.transform_incoming_local_datawriter_interceptor_state =
        [](I *, const REDABuffer *in, DDS_DataHolderSeq *t, const char *key, DDS_SecurityException *ex) {
            return record("transform_incoming_local_datawriter_interceptor_state", ex, {in, t, key});
        };
    s->interceptor.transform_outgoing_serialized_data = [](I *, REDABuffer *out, const REDABuffer *in, DDS_Long,
                                                           DDS_TrustHandle h, DDS_SecurityException *ex) {
        return record("transform_outgoing_serialized_data", ex, {out, in, h});
    };
    s->interceptor.transform_outgoing_datawriter_submessage = [](I *, REDABuffer *out, const REDABuffer *in, DDS_Long,
                                                                 DDS_TrustHandle h, const void *r,
                                                                 DDS_SecurityException *ex) {
        return record("transform_outgoing_datawriter_submessage", ex, {out, in, h, r});
    };
    s->interceptor.transform_outgoing_datareader_submessage = [](I *, REDABuffer *out, const REDABuffer *in, DDS_Long,
                                                                 DDS_TrustHandle h, const void *r,
                                                                 DDS_SecurityException *ex) {
        return record("transform_outgoing_datareader_submessage", ex, {out, in, h, r});
    };
    s->interceptor.transform_outgoing_rtps_message = [](I *, REDABuffer *out, const REDABuffer *in, DDS_Long,
                                                        DDS_TrustHandle h, const void *r, DDS_SecurityException *ex) {
        return record("transform_outgoing_rtps_message", ex, {out, in, h, r});
    };
    s->interceptor.preprocess_interceptor_submsg = [](I *, DDS_Long *category, DDS_TrustHandle *, DDS_TrustHandle *,
                                                      const REDABuffer *in, DDS_TrustHandle a, DDS_TrustHandle b,
                                                      DDS_SecurityException *ex) {
        *category = g_fake->category;
        return record("preprocess_interceptor_submsg", ex, {in, a, b});
    };
    s->interceptor.transform_incoming_rtps_message = [](I *, REDABuffer *out, const REDABuffer *in, DDS_TrustHandle a,
                                                        DDS_TrustHandle b, DDS_SecurityException *ex) {
        return record("transform_incoming_rtps_message", ex, {out, in, a, b});
    };
    s->interceptor.transform_incoming_datawriter_submessage = [](I *, REDABuffer *out, const REDABuffer *in,
                                                                 DDS_TrustHandle a, DDS_TrustHandle b,
                                                                 DDS_SecurityException *ex) {
        return record("transform_incoming_datawriter_submessage", ex, {out, in, a, b});
    };
    s->interceptor.transform_incoming_datareader_submessage = [](I *, REDABuffer *out, const REDABuffer *in,
                                                                 DDS_TrustHandle a, DDS_TrustHandle b,
                                                                 DDS_SecurityException *ex) {
        return record("transform_incoming_datareader_submessage", ex, {out, in, a, b});
    };
    s->interceptor.transform_incoming_serialized_data = [](I *, REDABuffer *out, const REDABuffer *in,
                                                           DDS_TrustHandle a, DDS_TrustHandle b,
                                                           DDS_SecurityException *ex) {
        return record("transform_incoming_serialized_data", ex, {out, in, a, b});
    };
    s->interceptor.get_transformed_outgoing_serialized_sample_size = [](I *, DDS_UnsignedLong length,
                                                                        DDS_SecurityException *ex) {
        record("get_transformed_outgoing_serialized_sample_size", ex);
        return length + 40u;
    };
}

const REDAFastBufferPoolProperty kPoolProperty = {{2, -1, -1}, QEL_TRUE, QEL_FALSE, QEL_FALSE, QEL_FALSE};

/* A presentation participant whose DDS participant holds the fake suite and the channel's two pools. */
class TrustForwardersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake;
        installFake(&fake.suite);
        owner = (DDS_DomainParticipant *)calloc(1, sizeof(DDS_DomainParticipant));
        pres = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
        pres->userObject = owner;
        pres->guid = {{0x0A0B0C0Du, 0x11121314u, 0x21222324u}, 0x1C1u};
        owner->trustPlugins.suite = &fake.suite;
        DDS_DomainParticipantTrustPluginsChannelSampleContext &context = owner->trustPluginsChannel.context;
        context.presentation_participant = pres;
        context.generic_message_pool =
            REDAFastBufferPool_new((int32_t)sizeof(DDS_ParticipantGenericMessage), 8, &kPoolProperty);
        context.data_holder_pool = REDAFastBufferPool_new((int32_t)sizeof(DDS_DataHolder_t), 4, &kPoolProperty);
        table = DDS_DomainParticipantTrustPlugins_getForwarderTable();
    }
    void TearDown() override
    {
        REDAFastBufferPool_delete(owner->trustPluginsChannel.context.data_holder_pool);
        REDAFastBufferPool_delete(owner->trustPluginsChannel.context.generic_message_pool);
        free(pres);
        free(owner);
        g_fake = nullptr;
    }
    DDS_DomainParticipantTrustPluginsChannel *channel() { return &owner->trustPluginsChannel; }

    FakeSuite fake;
    DDS_DomainParticipant *owner = nullptr;
    PRESParticipant *pres = nullptr;
    const PRESSecurityPlugin *table = nullptr;
    DdsLogCapture log;
};

std::string octets(const DDS_GUID_t &guid)
{
    char text[64] = {};
    for (int i = 0; i < 16; ++i) {
        snprintf(text + 3 * i, 4, "%02X ", guid.value[i]);
    }
    return std::string(text, 47);
}

/* A generic-message sample made and released by the test; its class text is never owned. */
struct Message {
    DDS_ParticipantGenericMessage sample = {};
    explicit Message(int tokens = 0)
    {
        if (tokens > 0) {
            DDS_DataHolderSeq_ensure_length(&sample.message_data, tokens, tokens);
        }
    }
    ~Message() { DDS_DataHolderSeq_finalize(&sample.message_data); }
};

TEST_F(TrustForwardersTest, EachSlotCallsItsOperationWithItsValuesAndLogsAFailureByItsText)
{
    REDABuffer out = {}, in = {};
    Message tokens(1);
    void *const h1 = (void *)0x101, *const h2 = (void *)0x202, *const h3 = (void *)0x303;
    const char *key = "key";
    struct Row {
        const char *operation;
        const char *logged;
        std::function<bool()> forward;
        std::vector<const void *> arguments;
    };
    const DDS_DataHolderSeq *seq = &tokens.sample.message_data;
    const std::vector<Row> rows = {
        {"return_identity_handle",
         "return_identity_handle",
         [&] { return table->returnIdentityHandle(pres, h1); },
         {h1}},
        {"return_identity_token", "return_identity_token", [&] { return table->returnIdentityToken(pres, h2); }, {h2}},
        {"return_permissions_handle",
         "return_permissions_handle",
         [&] { return table->returnPermissionsHandle(pres, h1); },
         {h1}},
        {"return_permissions_token",
         "return_permissions_token",
         [&] { return table->returnPermissionsToken(pres, h2); },
         {h2}},
        {"unregister_participant",
         "unregister_participant",
         [&] { return table->unregisterParticipant(pres, h3); },
         {h3}},
        {"return_handshake_handle",
         "return_handshake_handle",
         [&] { return table->returnHandshakeHandle(pres, h1); },
         {h1}},
        {"return_sharedsecret_handle",
         "return_sharedsecret_handle",
         [&] { return table->returnSharedSecretHandle(pres, h2); },
         {h2}},
        {"set_local_participant_trusted_state",
         "set_local_participant_trusted_state",
         [&] { return table->setLocalParticipantTrustedState(pres, h1, h2); },
         {h1, h2}},
        {"verify_remote_participant_trusted_state",
         "verify_remote_participant_trusted_state",
         [&] { return table->verifyRemoteParticipantTrustedState(pres, h1, h2, h3); },
         {h1, h2, h3}},
        {"private_sign", "private_sign", [&] { return table->sign(pres, &out, &in); }, {&out, &in}},
        {"verify_private_signature",
         "verify_private_signature",
         [&] { return table->verifyPrivateSignature(pres, &in, &out, h3); },
         {&in, &out, h3}},
        {"unregister_datareader", "unregister_datareader", [&] { return table->unregisterDataReader(pres, h1); }, {h1}},
        {"unregister_datawriter", "unregister_datawriter", [&] { return table->unregisterDataWriter(pres, h2); }, {h2}},
        {"register_matched_remote_datawriter",
         "register matched remote endpoint",
         [&] { return table->registerMatchedRemoteEndpoint(pres, h1, h2, h3, 2) != nullptr; },
         {h1, h2, h3}},
        {"register_matched_remote_datareader",
         "register matched remote endpoint",
         [&] { return table->registerMatchedRemoteEndpoint(pres, h1, h2, h3, 1) != nullptr; },
         {h1, h2, h3}},
        {"register_matched_remote_datareader",
         "register matched remote endpoint",
         [&] { return table->registerMatchedRemoteEndpoint(pres, h1, h2, h3, 0) != nullptr; },
         {h1, h2, h3}},
        {"check_local_datareader_match",
         "check local endpoint match permissions",
         [&] { return table->checkMatchPermissions(pres, h1, h2, 2); },
         {h1, h2, nullptr, nullptr}},
        {"check_local_datawriter_match",
         "check local endpoint match permissions",
         [&] { return table->checkMatchPermissions(pres, h1, h2, 1); },
         {h1, h2, nullptr, nullptr}},
        {"set_remote_participant_interceptor_state",
         "set remote participant interceptor state",
         [&] { return table->setRemoteParticipantInterceptorState(pres, h1, h2, &tokens.sample); },
         {h1, h2, seq}},
        {"set_remote_datawriter_interceptor_state",
         "set remote datawriter interceptor state",
         [&] { return table->setRemoteDataWriterInterceptorState(pres, h1, h2, &tokens.sample); },
         {h1, h2, seq}},
        {"set_remote_datareader_interceptor_state",
         "set remote datareader interceptor state",
         [&] { return table->setRemoteDataReaderInterceptorState(pres, h1, h2, &tokens.sample); },
         {h1, h2, seq}},
        {"transform_outgoing_datawriter_submessage",
         "transform outgoing datawriter submessage",
         [&] { return table->encodeDataWriterSubmessage(pres, &out, &in, 1, h1, h2); },
         {&out, &in, h1, h2}},
        {"transform_outgoing_datareader_submessage",
         "transform outgoing datareader submessage",
         [&] { return table->encodeDataReaderSubmessage(pres, &out, &in, 1, h1, h2); },
         {&out, &in, h1, h2}},
        {"transform_outgoing_rtps_message",
         "transform outgoing RTPS message",
         [&] { return table->encodeRtpsMessage(pres, &out, &in, 1, h1, h2); },
         {&out, &in, h1, h2}},
        {"transform_incoming_rtps_message",
         "transform incoming RTPS message",
         [&] { return table->decodeRtpsMessage(pres, &out, &in, h1, h2); },
         {&out, &in, h1, h2}},
        {"transform_incoming_datawriter_submessage",
         "transform incoming datawriter submessage",
         [&] { return table->decodeDataWriterSubmessage(pres, &out, &in, h1, h2); },
         {&out, &in, h1, h2}},
        {"transform_incoming_datareader_submessage",
         "transform incoming datareader submessage",
         [&] { return table->decodeDataReaderSubmessage(pres, &out, &in, h1, h2); },
         {&out, &in, h1, h2}},
        {"transform_outgoing_serialized_data",
         "transform outgoing serialized data",
         [&] { return table->encodeSerializedData(pres, &out, &in, 1, h3); },
         {&out, &in, h3}},
        {"transform_incoming_serialized_data",
         "transform incoming serialized data",
         [&] { return table->decodeSerializedData(pres, &out, &in, h1, h2); },
         {&out, &in, h1, h2}},
        {"set_local_datawriter_interceptor_state",
         "set local datawriter interceptor state",
         [&] { return table->setLocalDataWriterCryptoTokens(pres, h1, &tokens.sample); },
         {h1, seq}},
        {"transform_outgoing_local_datawriter_interceptor_state",
         "transform outgoing local datawriter interceptor state",
         [&] { return table->encodeLocalDataWriterCryptoTokens(pres, &out, &tokens.sample, key); },
         {&out, seq, key}},
        {"transform_incoming_local_datawriter_interceptor_state",
         "transform incoming local datawriter interceptor state",
         [&] { return table->decodeLocalDataWriterCryptoTokens(pres, &in, &tokens.sample, key); },
         {&in, seq, key}},
        {"return_interceptor_state",
         "return_interceptor_state",
         [&] { return table->returnLocalDataWriterCryptoTokens(pres, &tokens.sample); },
         {seq}},
        {"create_local_datawriter_interceptor_state",
         "create_local_datawriter_interceptor_state",
         [&] { return table->createLocalDataWriterCryptoTokens(pres, &tokens.sample, h1); },
         {seq, h1, nullptr}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.operation);
        fake.calls.clear();
        fake.failing.clear();
        log.clear();
        EXPECT_TRUE(row.forward());
        EXPECT_EQ(std::vector<std::string>{row.operation}, fake.calls);
        EXPECT_EQ(row.arguments, fake.arguments);
        EXPECT_EQ("", log.output());

        fake.failing = {row.operation};
        EXPECT_FALSE(row.forward());
        EXPECT_TRUE(log.contains(std::string("!security function ") + row.logged)) << log.output();

        fake.withMessage = {row.operation};
        log.clear();
        EXPECT_FALSE(row.forward());
        EXPECT_TRUE(log.contains("!plug-in says no")) << log.output();
        EXPECT_FALSE(log.contains("!security function")) << log.output();
        fake.withMessage.clear();
    }
}

TEST_F(TrustForwardersTest, ASuiteWithoutTheOptionalOperationsKeepsTheHarmlessAnswers)
{
    fake.suite.authentication.set_local_participant_trusted_state = nullptr;
    fake.suite.authentication.verify_remote_participant_trusted_state = nullptr;
    fake.suite.authentication.get_max_private_signature_size = nullptr;
    fake.suite.authentication.private_sign = nullptr;
    fake.suite.authentication.verify_private_signature = nullptr;
    REDABuffer signature = {256, (char *)"x"};
    const REDABuffer data = {0, nullptr};
    EXPECT_TRUE(table->setLocalParticipantTrustedState(pres, nullptr, nullptr));
    EXPECT_TRUE(table->verifyRemoteParticipantTrustedState(pres, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, table->getMaxPrivateSignatureSize(pres));
    EXPECT_TRUE(table->sign(pres, &signature, &data));
    EXPECT_EQ(0, signature.length);
    EXPECT_TRUE(table->verifyPrivateSignature(pres, &data, &signature, nullptr));
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ("", log.output());
}

TEST_F(TrustForwardersTest, SignatureSizeAndSerializedSizeAreTheSuitesAnswers)
{
    EXPECT_EQ(64, table->getMaxPrivateSignatureSize(pres));
    EXPECT_EQ("", log.output());
    fake.signatureSize = -3;
    EXPECT_EQ(-3, table->getMaxPrivateSignatureSize(pres));
    EXPECT_TRUE(log.contains("!security function get_max_private_signature_size")) << log.output();
    EXPECT_EQ(140u, table->getTransformedSerializedSize(pres, 100));
}

TEST_F(TrustForwardersTest, LogFailsSilentlyWithoutAMessage)
{
    EXPECT_TRUE(table->log(pres, 3, "Authentication", "f", "text"));
    fake.failing = {"log"};
    EXPECT_FALSE(table->log(pres, 3, "Authentication", "f", "text"));
    EXPECT_EQ("", log.output());
    fake.withMessage = {"log"};
    EXPECT_FALSE(table->log(pres, 3, "Authentication", "f", "text"));
    EXPECT_TRUE(log.contains("!plug-in says no")) << log.output();
}

TEST_F(TrustForwardersTest, SecureSubmessageCategoriesTranslate)
{
    const struct {
        DDS_Long plugin;
        bool ok;
        int32_t category;
    } cases[] = {{2, true, 2}, {3, true, 1}, {1, false, 0}, {7, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plugin);
        log.clear();
        fake.category = c.plugin;
        int32_t category = -1;
        PRESSecurityHandle first = nullptr, second = nullptr;
        const REDABuffer in = {};
        EXPECT_EQ(c.ok,
                  table->preprocessSecureSubmessage(pres, &category, &first, &second, &in, nullptr, nullptr) != 0);
        EXPECT_EQ(c.category, category);
        EXPECT_EQ(!c.ok, log.contains("!unexpected SecureSubmessageCategory")) << log.output();
    }
}

TEST_F(TrustForwardersTest, EndpointTokensAreAddressedFromOurVolatileWriterAndMadeOnce)
{
    const struct {
        uint32_t localObjectId;
        const char *messageClass;
        const char *operation;
    } cases[] = {
        {0x000003C2u, "dds.sec.datawriter_crypto_tokens", "create_local_datawriter_interceptor_state"},
        {0x00000403u, "dds.sec.datawriter_crypto_tokens", "create_local_datawriter_interceptor_state"},
        {0x00000507u, "dds.sec.datareader_crypto_tokens", "create_local_datareader_interceptor_state"},
        {0x0000063Cu, "dds.sec.datareader_crypto_tokens", "create_local_datareader_interceptor_state"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.messageClass);
        fake.calls.clear();
        Message message;
        const MIGRtpsGuid local = {pres->guid.prefix, c.localObjectId};
        const MIGRtpsGuid remote = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000107u};
        void *const localHandle = (void *)0x11, *const remoteHandle = (void *)0x22;
        ASSERT_TRUE(table->assertLocalEndpointInterceptorState(pres, &message.sample, localHandle, remoteHandle, &local,
                                                               &remote));
        EXPECT_STREQ(c.messageClass, message.sample.message_class_id);
        EXPECT_EQ("0A 0B 0C 0D 11 12 13 14 21 22 23 24 FF 02 02 C3",
                  octets(message.sample.message_identity.source_guid));
        EXPECT_EQ("01 02 03 04 05 06 07 08 09 0A 0B 0C 00 00 01 C1",
                  octets(message.sample.destination_participant_key));
        EXPECT_EQ("01 02 03 04 05 06 07 08 09 0A 0B 0C 00 00 01 07", octets(message.sample.destination_endpoint_key));
        DDS_GUID_t localNetworkOrder = {};
        DDS_GUID_from_presentation_guidI(&local, &localNetworkOrder);
        EXPECT_EQ(octets(localNetworkOrder), octets(message.sample.source_endpoint_key));
        EXPECT_EQ(std::vector<std::string>{c.operation}, fake.calls);
        EXPECT_EQ((std::vector<const void *>{&message.sample.message_data, localHandle, remoteHandle}), fake.arguments);

        /* Tokens already there go out again as they are. */
        fake.calls.clear();
        EXPECT_TRUE(table->assertLocalEndpointInterceptorState(pres, &message.sample, localHandle, remoteHandle, &local,
                                                               &remote));
        EXPECT_TRUE(fake.calls.empty());
        message.sample.message_class_id = nullptr;
    }
}

/* Slot 6 with a peer of the given vendor and version; the outgoing handshake sample is the test's. */
struct PreAuthentication {
    PRESSecurityHandle identity = nullptr;
    PRESSecurityHandle handshake = nullptr;
    DDS_ParticipantGenericMessage *authRequest = nullptr;
    Message handshakeMessage{0};
    int32_t result = -1;
};

int32_t preAuthenticate(const PRESSecurityPlugin *table, PRESParticipant *pres, PreAuthentication *run,
                        const uint8_t version[6], const void *receivedAuthRequest = nullptr)
{
    const uint32_t prefix[3] = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
    const DDS_DataHolder_t identityToken = {};
    const REDABuffer localData = {4, (char *)"data"};
    run->result = table->getPreAuthenticatedRemoteParticipantSecurityState(
        pres, &run->identity, &run->handshake, &run->handshakeMessage.sample, &run->authRequest, &identityToken, prefix,
        version, (void *)0x10CA1, &localData, receivedAuthRequest);
    return run->result;
}

TEST_F(TrustForwardersTest, OldPeersOfOurVendorAreAskedWithTheOldAuthenticationRequest)
{
    const struct {
        uint8_t version[6];
        const char *authClass;
        const char *messageClass; /* null: no request is sent */
    } cases[] = {
        {{1, 1, 5, 3, 0, 0}, "com.qel.sec.use_530_auth_request", "com.qel.sec.auth.request"},
        {{1, 1, 5, 0, 1, 0}, "com.qel.sec.use_530_auth_request", "com.qel.sec.auth.request"},
        {{1, 1, 5, 4, 0, 0}, "", nullptr},
        {{1, 2, 5, 3, 0, 0}, "", nullptr},
        {{1, 1, 6, 0, 0, 0}, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.version[1]) + "/" + std::to_string(c.version[2]) + "." +
                     std::to_string(c.version[3]));
        PreAuthentication run;
        const int returnedBefore = fake.returnedTokens;
        EXPECT_EQ(DDS_TRUST_VALIDATION_OK, preAuthenticate(table, pres, &run, c.version));
        EXPECT_EQ(c.authClass, fake.localAuthClass);
        EXPECT_EQ("01 02 03 04 05 06 07 08 09 0A 0B 0C 00 00 01 C1", octets(fake.remoteGuid));
        if (c.messageClass == nullptr) {
            /* Nothing to ask: the sample went back to the channel, its token to the plug-in. */
            EXPECT_EQ(nullptr, run.authRequest);
            EXPECT_EQ(returnedBefore + 1, fake.returnedTokens);
            continue;
        }
        EXPECT_EQ(returnedBefore, fake.returnedTokens);
        ASSERT_NE(nullptr, run.authRequest);
        EXPECT_STREQ(c.messageClass, run.authRequest->message_class_id);
        EXPECT_EQ(1, DDS_DataHolderSeq_get_length(&run.authRequest->message_data));
        EXPECT_EQ("0A 0B 0C 0D 11 12 13 14 21 22 23 24 00 02 01 C3",
                  octets(run.authRequest->message_identity.source_guid));
        DDS_DomainParticipantTrustPluginsChannel_returnSample(channel(), DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST_LEGACY,
                                                              run.authRequest);
    }
}

TEST_F(TrustForwardersTest, APendingHandshakeRequestBeginsTheHandshakeInTheOutgoingMessage)
{
    const uint8_t version[6] = {1, 1, 6, 0, 0, 0};
    {
        PreAuthentication run;
        fake.validateResult = DDS_TRUST_VALIDATION_OK;
        preAuthenticate(table, pres, &run, version);
        EXPECT_EQ(nullptr, run.handshakeMessage.sample.message_class_id);
        EXPECT_EQ(0, DDS_DataHolderSeq_get_length(&run.handshakeMessage.sample.message_data));
    }
    const struct {
        DDS_Long begin;
        bool givesHandle;
        int32_t result;
        const char *logged;
    } cases[] = {
        {DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE, true, DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE, nullptr},
        {DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE, true, DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE, nullptr},
        {DDS_TRUST_VALIDATION_FAILED, true, 1, "begin_handshake_request returned VALIDATION_FAILED"},
        {DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE, false, 1, "returned null handshake_handle"},
        {DDS_TRUST_VALIDATION_PENDING_RETRY, true, 1, "PENDING_RETRY, which is not supported"},
        {DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST, true, 1, "which should not happen in any plugin"},
        {9, true, 1, "begin_handshake_request returned unknown validation result"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.begin);
        log.clear();
        fake.calls.clear();
        fake.validateResult = DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST;
        fake.handshakeResult = c.begin;
        fake.givesHandshakeHandle = c.givesHandle;
        PreAuthentication run;
        EXPECT_EQ(c.result, preAuthenticate(table, pres, &run, version));
        EXPECT_STREQ("dds.sec.auth", run.handshakeMessage.sample.message_class_id);
        EXPECT_EQ(1, DDS_DataHolderSeq_get_length(&run.handshakeMessage.sample.message_data));
        EXPECT_EQ("0A 0B 0C 0D 11 12 13 14 21 22 23 24 00 02 01 C3",
                  octets(run.handshakeMessage.sample.message_identity.source_guid));
        EXPECT_EQ("01 02 03 04 05 06 07 08 09 0A 0B 0C 00 00 01 C1",
                  octets(run.handshakeMessage.sample.destination_participant_key));
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.output();
        }
    }
}

TEST_F(TrustForwardersTest, ValidationOutcomesOfARemoteIdentity)
{
    const uint8_t version[6] = {1, 3, 2, 0, 0, 0};
    const struct {
        DDS_Long validate;
        bool givesHandle;
        const char *failing;
        int32_t result;
        const char *logged;
        bool handshakeBegun;
    } cases[] = {
        {DDS_TRUST_VALIDATION_OK, true, nullptr, 0, nullptr, false},
        {DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE, true, nullptr, 4, nullptr, false},
        {DDS_TRUST_VALIDATION_FAILED, true, nullptr, 1, "validate_remote_identity returned VALIDATION_FAILED", false},
        {DDS_TRUST_VALIDATION_OK, false, nullptr, 1, "returned null remote_identity_handle", false},
        {DDS_TRUST_VALIDATION_PENDING_RETRY, true, nullptr, 1, "PENDING_RETRY, which is not supported", false},
        {6, true, nullptr, 1, "validate_remote_identity returned unknown validation result", false},
        /* A plug-in refusing the peer's version info does not let it through, and begins nothing. */
        {DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST, true, "set_remote_participant_info", 1,
         "!security function set_remote_participant_info", false},
        {DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST, true, nullptr, 0, nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.validate);
        log.clear();
        fake.calls.clear();
        fake.validateResult = c.validate;
        fake.givesHandle = c.givesHandle;
        fake.handshakeResult = DDS_TRUST_VALIDATION_OK;
        fake.failing.clear();
        if (c.failing != nullptr) {
            fake.failing.insert(c.failing);
        }
        PreAuthentication run;
        EXPECT_EQ(c.result, preAuthenticate(table, pres, &run, version));
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.output();
        }
        const bool begun =
            std::find(fake.calls.begin(), fake.calls.end(), "begin_handshake_request") != fake.calls.end();
        EXPECT_EQ(c.handshakeBegun, begun);
        EXPECT_EQ(nullptr, run.authRequest);
        run.handshakeMessage.sample.message_class_id = nullptr;
    }
}

TEST_F(TrustForwardersTest, AnOptionalVersionInfoOperationIsSkippedWhenMissing)
{
    fake.suite.authentication.set_remote_participant_info = nullptr;
    const uint8_t version[6] = {1, 3, 2, 0, 0, 0};
    PreAuthentication run;
    EXPECT_EQ(0, preAuthenticate(table, pres, &run, version));
    EXPECT_EQ(std::vector<std::string>{"validate_remote_identity"}, fake.calls);
}

TEST_F(TrustForwardersTest, AReceivedAuthenticationRequestLendsItsTokenOrFails)
{
    const uint8_t version[6] = {1, 3, 2, 0, 0, 0};
    Message withToken(1);
    PreAuthentication run;
    EXPECT_EQ(0, preAuthenticate(table, pres, &run, version, &withToken.sample));
    EXPECT_EQ(DDS_DataHolderSeq_get_reference(&withToken.sample.message_data, 0), fake.remoteAuthToken);

    Message empty(0);
    PreAuthentication failed;
    fake.calls.clear();
    EXPECT_EQ(1, preAuthenticate(table, pres, &failed, version, &empty.sample));
    EXPECT_TRUE(log.contains("!get remote auth request handshake token")) << log.output();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(nullptr, failed.authRequest);
}

TEST_F(TrustForwardersTest, HandshakeRepliesAndStepsCheckTheirTokensAndHandles)
{
    const uint32_t prefix[3] = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
    const REDABuffer data = {0, nullptr};
    const struct {
        bool reply;
        int incomingTokens;
        DDS_Long result;
        bool givesHandle;
        int32_t expected;
        const char *logged;
    } cases[] = {
        {true, 1, DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE, true, 4, nullptr},
        {true, 1, DDS_TRUST_VALIDATION_OK, false, 1, "begin_handshake_reply returned null handshake_handle"},
        {true, 1, DDS_TRUST_VALIDATION_FAILED, true, 1, "begin_handshake_reply returned VALIDATION_FAILED"},
        {true, 0, DDS_TRUST_VALIDATION_OK, true, 1, "!get handshakeMessageIn token"},
        {false, 1, DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE, true, 5, nullptr},
        {false, 1, DDS_TRUST_VALIDATION_FAILED, true, 1, "process_handshake returned VALIDATION_FAILED"},
        {false, 0, DDS_TRUST_VALIDATION_OK, true, 1, "!get handshakeMessageIn token"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.reply ? "reply " : "process ") + std::to_string(c.result));
        log.clear();
        fake.calls.clear();
        fake.handshakeResult = c.result;
        fake.givesHandshakeHandle = c.givesHandle;
        Message out(0);
        Message in(c.incomingTokens);
        PRESSecurityHandle handshake = nullptr;
        const int32_t result = c.reply ? table->beginHandshakeReply(pres, &handshake, &out.sample, &in.sample,
                                                                    (void *)1, (void *)2, prefix, &data)
                                       : table->processHandshake(pres, &out.sample, &in.sample, (void *)0x45, prefix);
        EXPECT_EQ(c.expected, result);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.output();
        }
        if (c.incomingTokens > 0) {
            EXPECT_STREQ("dds.sec.auth", out.sample.message_class_id);
            EXPECT_EQ((std::vector<const void *>{DDS_DataHolderSeq_get_reference(&out.sample.message_data, 0),
                                                 DDS_DataHolderSeq_get_reference(&in.sample.message_data, 0)}),
                      fake.arguments);
        } else {
            EXPECT_TRUE(fake.calls.empty());
        }
        out.sample.message_class_id = nullptr;
    }
}

TEST_F(TrustForwardersTest, ARemoteReaderIsJudgedOnlyWhenItsTopicIsReadProtected)
{
    PRESPsRemoteReaderProperty property;
    memset(&property, 0, sizeof(property));
    char topicName[256] = {};
    char typeName[256] = {};
    property.parameters.topic_name = topicName;
    property.parameters.type_name = typeName;
    DISCBuiltinTopicSubscriptionData announced = {};
    announced.parameters = &property.parameters;
    DISCBuiltinTopicSubscriptionData_initializeDefaults(&announced);
    strcpy(topicName, "Square");
    strcpy(typeName, "ShapeType");
    const MIGRtpsGuid remote = {{1, 2, 3}, 0x107u};
    void *const permissions = (void *)0x9E;
    const struct {
        bool read;
        bool write;
        QELBool skipTopicCheck;
        std::vector<std::string> calls;
    } cases[] = {
        {false, true, QEL_FALSE, {"get_topic_sec_attributes"}},
        {true, false, QEL_FALSE, {"get_topic_sec_attributes", "check_remote_datareader"}},
        {true, true, QEL_TRUE, {"get_topic_sec_attributes", "check_remote_datareader"}},
        {true, true, QEL_FALSE, {"get_topic_sec_attributes", "check_remote_topic", "check_remote_datareader"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.read) + std::to_string(c.write) + std::to_string(c.skipTopicCheck));
        fake.calls.clear();
        fake.topic = {};
        fake.topic.is_read_protected = c.read;
        fake.topic.is_write_protected = c.write;
        EXPECT_TRUE(table->checkRemoteDataReader(pres, permissions, &remote, &property, c.skipTopicCheck))
            << log.output();
        EXPECT_EQ(c.calls, fake.calls);
    }
    fake.failing = {"check_remote_datareader"};
    EXPECT_FALSE(table->checkRemoteDataReader(pres, permissions, &remote, &property, QEL_TRUE));
    EXPECT_TRUE(log.contains("!security function check_remote_datareader")) << log.output();
}

/* Slot 8 after a finished handshake, with the local participant's protection flags. */
struct Authorization {
    PRESSecurityHandle permissions = nullptr;
    PRESSecurityHandle secret = nullptr;
    PRESSecurityHandle crypto = nullptr;
    DDS_ParticipantGenericMessage *tokens = nullptr;
};

TEST_F(TrustForwardersTest, AuthorizationFollowsTheLocalProtectionFlags)
{
    const uint32_t prefix[3] = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
    PRESRemoteParticipantProperty property;
    PRESRemoteParticipantProperty_initialize(&property);
    const std::string credential = "get_authenticated_peer_credential_token";
    const std::string giveBack = "return_authenticated_peer_credential_token";
    const struct {
        const char *name;
        bool accessProtected;
        bool allowUnauthenticated;
        bool rtpsProtected;
        bool createsTokens;
        const char *failing;
        bool result;
        bool tokensSent;
        std::vector<std::string> calls;
    } cases[] = {
        {"unprotected",
         false,
         false,
         false,
         true,
         nullptr,
         true,
         false,
         {credential, "validate_remote_permissions", "get_shared_secret", "register_matched_remote_participant",
          giveBack}},
        {"tokens for an RTPS-protected participant",
         false,
         false,
         true,
         true,
         nullptr,
         true,
         true,
         {credential, "validate_remote_permissions", "get_shared_secret", "register_matched_remote_participant",
          "create_local_participant_interceptor_state", giveBack}},
        /* The unused sample goes back to the channel, which hands its (empty) tokens back to the interceptor. */
        {"no tokens made: nothing to send",
         false,
         false,
         true,
         false,
         nullptr,
         true,
         false,
         {credential, "validate_remote_permissions", "get_shared_secret", "register_matched_remote_participant",
          "create_local_participant_interceptor_state", giveBack, "return_interceptor_state"}},
        {"unauthenticated peers allowed without a secret",
         false,
         true,
         true,
         true,
         "get_shared_secret",
         true,
         false,
         {credential, "validate_remote_permissions", "get_shared_secret", giveBack}},
        {"no secret",
         false,
         false,
         false,
         true,
         "get_shared_secret",
         false,
         false,
         {credential, "validate_remote_permissions", "get_shared_secret", giveBack}},
        {"no credential without access protection",
         false,
         false,
         false,
         true,
         credential.c_str(),
         true,
         false,
         {credential, "get_shared_secret", "register_matched_remote_participant"}},
        {"no credential with access protection",
         true,
         false,
         false,
         true,
         credential.c_str(),
         false,
         false,
         {credential}},
        {"access refused",
         true,
         false,
         false,
         true,
         "check_remote_participant",
         false,
         false,
         {credential, "validate_remote_permissions", "check_remote_participant", giveBack}},
        {"access granted",
         true,
         false,
         false,
         true,
         nullptr,
         true,
         false,
         {credential, "validate_remote_permissions", "check_remote_participant", "get_shared_secret",
          "register_matched_remote_participant", giveBack}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.calls.clear();
        fake.failing.clear();
        if (c.failing != nullptr) {
            fake.failing.insert(c.failing);
        }
        fake.createsTokens = c.createsTokens;
        PRESSecurityPluginInterface local = {};
        local.localPermissionsHandle = (void *)0x9E;
        local.localCryptoHandle = (void *)0xC0;
        local.accessProtected = c.accessProtected;
        local.allowUnauthenticatedParticipants = c.allowUnauthenticated;
        local.participantSecurityAttributesMask = 0x80000000u | (c.rtpsProtected ? 0x1u : 0u);
        Authorization run;
        EXPECT_EQ(c.result, table->getAuthenticatedRemoteParticipantSecurityState(
                                pres, &run.permissions, &run.secret, &run.crypto, &run.tokens, (void *)0x45,
                                (void *)0x1D, &property, &local, prefix) != 0)
            << log.output();
        EXPECT_EQ(c.calls, fake.calls);
        EXPECT_EQ(c.tokensSent, run.tokens != nullptr);
        if (run.tokens != nullptr) {
            EXPECT_STREQ("dds.sec.participant_crypto_tokens", run.tokens->message_class_id);
            EXPECT_EQ("0A 0B 0C 0D 11 12 13 14 21 22 23 24 FF 02 02 C3",
                      octets(run.tokens->message_identity.source_guid));
            EXPECT_EQ("01 02 03 04 05 06 07 08 09 0A 0B 0C 00 00 01 C1",
                      octets(run.tokens->destination_participant_key));
            DDS_DomainParticipantTrustPluginsChannel_returnSample(
                channel(), DDS_GENERIC_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS, run.tokens);
        }
    }
}

TEST_F(TrustForwardersTest, LocalEndpointsRegisterWithTheirPropertiesLentAndAttributesConverted)
{
    PRESProperty entries[1] = {{(char *)"name", (char *)"value", QEL_TRUE}};
    PRESPropertyQosPolicy properties = {1, 1, entries, 0, 0, nullptr};
    PRESEndpointSecurityAttributes attributes = {0x80000000u | 0x8u | 0x10u, 7, nullptr};
    /* What the plug-in saw, copied while the call lasts: the lent list lives only as long as it. */
    static DDS_EndpointTrustAttributes seen;
    static DDS_Long seenLength;
    static std::string seenValue;
    fake.suite.interceptor.register_local_datareader =
        [](DDS_TrustInterceptorPlugin *, DDS_TrustHandle, const DDS_PropertySeq *p,
           const DDS_EndpointTrustAttributes *a, DDS_SecurityException *ex) {
            DDS_PropertySeq *list = const_cast<DDS_PropertySeq *>(p);
            seen = *a;
            seenLength = DDS_PropertySeq_get_length(list);
            seenValue = seenLength > 0 ? DDS_PropertySeq_get_reference(list, 0)->value : "";
            return handleIf(record("register_local_datareader", ex));
        };
    fake.suite.interceptor.register_local_datawriter =
        [](DDS_TrustInterceptorPlugin *, DDS_TrustHandle, const DDS_PropertySeq *, const DDS_EndpointTrustAttributes *,
           DDS_SecurityException *ex) { return handleIf(record("register_local_datawriter", ex)); };
    EXPECT_NE(nullptr, table->registerLocalDataReader(pres, (void *)0xC0, &properties, &attributes));
    EXPECT_TRUE(seen.is_submessage_protected);
    EXPECT_TRUE(seen.is_payload_protected);
    EXPECT_FALSE(seen.is_read_protected);
    EXPECT_EQ(7u, seen.plugin_endpoint_attributes);
    EXPECT_EQ(1, seenLength);
    EXPECT_EQ("value", seenValue);
    fake.failing = {"register_local_datawriter"};
    EXPECT_EQ(nullptr, table->registerLocalDataWriter(pres, (void *)0xC0, &properties, &attributes));
    EXPECT_TRUE(log.contains("!security function register local datawriter")) << log.output();
}

TEST_F(TrustForwardersTest, TopicAttributesAreAskedUnderTheMappedName)
{
    fake.topic = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE};
    PRESTopicSecurityAttributes out;
    memset(&out, 9, sizeof(out));
    ASSERT_TRUE(table->getTopicAttributes(pres, &out, (void *)0x9E, "DISCParticipant"));
    EXPECT_EQ("DCPSParticipantMessage", fake.topicName);
    EXPECT_EQ(1, out.isReadProtected);
    EXPECT_EQ(0, out.isWriteProtected);
    EXPECT_EQ(1, out.isDiscoveryProtected);
    EXPECT_EQ(0, out.isLivelinessProtected);
    ASSERT_TRUE(table->getTopicAttributes(pres, &out, (void *)0x9E, "Square"));
    EXPECT_EQ("Square", fake.topicName);
    fake.failing = {"get_topic_sec_attributes"};
    EXPECT_FALSE(table->getTopicAttributes(pres, &out, (void *)0x9E, "Square"));
    EXPECT_TRUE(log.contains("!security function get topic attributes")) << log.output();
}

TEST_F(TrustForwardersTest, EndpointAttributesGoByKindAndComeBackByKind)
{
    const struct {
        int32_t kind;
        const char *get;
        const char *giveBack;
        uint32_t flags;
    } cases[] = {
        {PRES_SECURITY_ENDPOINT_WRITER, "get_datawriter_sec_attributes", "return_datawriter_sec_attributes",
         0x80000000u | 0x2u | 0x10u},
        {PRES_SECURITY_ENDPOINT_READER, "get_datareader_sec_attributes", "return_datareader_sec_attributes",
         0x80000000u | 0x1u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.get);
        fake.calls.clear();
        PRESEndpointSecurityAttributes out = {};
        ASSERT_TRUE(table->getEndpointAttributes(pres, &out, (void *)0x9E, "Square", c.kind)) << log.output();
        EXPECT_EQ(c.flags, out.securityAttributes);
        EXPECT_TRUE(table->returnEndpointAttributes(pres, &out, c.kind)) << log.output();
        EXPECT_EQ((std::vector<std::string>{c.get, c.giveBack}), fake.calls);
    }
    /* Any kind but a writer's asks for a reader's attributes. */
    fake.calls.clear();
    PRESEndpointSecurityAttributes out = {};
    ASSERT_TRUE(table->getEndpointAttributes(pres, &out, (void *)0x9E, "Square", 0));
    EXPECT_EQ(std::vector<std::string>{"get_datareader_sec_attributes"}, fake.calls);
    EXPECT_TRUE(table->returnEndpointAttributes(pres, &out, PRES_SECURITY_ENDPOINT_READER));

    fake.failing = {"get_datareader_sec_attributes"};
    EXPECT_FALSE(table->getEndpointAttributes(pres, &out, (void *)0x9E, "Square", PRES_SECURITY_ENDPOINT_READER));
    EXPECT_TRUE(log.contains("!security function get endpoint attributes")) << log.output();
}

/* A remote writer: the same checks with the protection flags' roles swapped. */
TEST_F(TrustForwardersTest, ARemoteWriterIsJudgedOnlyWhenItsTopicIsWriteProtected)
{
    PRESPsRemoteWriterProperty property;
    memset(&property, 0, sizeof(property));
    char topicName[256] = {};
    char typeName[256] = {};
    property.parameters.topic_name = topicName;
    property.parameters.type_name = typeName;
    DISCBuiltinTopicPublicationData announced = {};
    announced.parameters = &property.parameters;
    DISCBuiltinTopicPublicationData_initializeDefaults(&announced);
    strcpy(topicName, "Square");
    strcpy(typeName, "ShapeType");
    const MIGRtpsGuid remote = {{1, 2, 3}, 0x102u};
    void *const permissions = (void *)0x9E;
    const struct {
        bool read;
        bool write;
        QELBool skipTopicCheck;
        std::vector<std::string> calls;
    } cases[] = {
        {true, false, QEL_FALSE, {"get_topic_sec_attributes"}},
        {false, true, QEL_FALSE, {"get_topic_sec_attributes", "check_remote_datawriter"}},
        {true, true, QEL_TRUE, {"get_topic_sec_attributes", "check_remote_datawriter"}},
        {true, true, QEL_FALSE, {"get_topic_sec_attributes", "check_remote_topic", "check_remote_datawriter"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.read) + std::to_string(c.write) + std::to_string(c.skipTopicCheck));
        fake.calls.clear();
        fake.topic = {};
        fake.topic.is_read_protected = c.read;
        fake.topic.is_write_protected = c.write;
        EXPECT_TRUE(table->checkRemoteDataWriter(pres, permissions, &remote, &property, c.skipTopicCheck))
            << log.output();
        EXPECT_EQ(c.calls, fake.calls);
        EXPECT_EQ("Square", fake.topicName);
    }
    fake.failing = {"check_remote_topic"};
    EXPECT_FALSE(table->checkRemoteDataWriter(pres, permissions, &remote, &property, QEL_FALSE));
    EXPECT_TRUE(log.contains("!security function check_remote_topic")) << log.output();
}

TEST(TrustForwarderTable, EverySlotForwards)
{
    const PRESSecurityPlugin *table = DDS_DomainParticipantTrustPlugins_getForwarderTable();
    void (*const *slots)(void) = reinterpret_cast<void (*const *)(void)>(table);
    for (size_t slot = 0; slot < sizeof(PRESSecurityPlugin) / sizeof(slots[0]); ++slot) {
        EXPECT_NE(nullptr, slots[slot]) << "slot " << slot;
    }
}

} // namespace
