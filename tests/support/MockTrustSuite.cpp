/*
 * A security plug-in suite for tests, loaded like any suite through its
 * library and create function. It records the name of every operation
 * called, authenticates every peer with a three-message exchange, and can
 * be told through its creation properties (names without the prefix):
 *   mock.omit           operations left unset, separated by ','
 *   mock.fail           operations that fail, separated by ','
 *   mock.zero_key_word  index (0-2) of the adjusted key word set to zero
 *   mock.rtps_protected, mock.allow_unauthenticated   participant attributes ("1")
 *   mock.overheads      answers of the two submessage overhead getters, "a,b"
 *   mock.optional       "1": the nine optional operations are supplied too
 *   mock.read_protected, mock.write_protected, mock.payload_protected   topic and endpoint answers ("1")
 *   mock.access_topics  topics that are read and write protected (topic and endpoint answers),
 *                       separated by ','
 *   mock.submessage_topics  topics whose endpoints' submessages are protected, separated by ','
 *   mock.discovery_topics   topics whose discovery is protected (topic and endpoint answers), separated by ','
 *   mock.payload_topics topics whose endpoints are payload protected, separated by ','
 *   mock.key_topics     topics whose endpoints' keys are protected, separated by ','
 *   mock.refuse_topics  topics check_create_datawriter and check_create_datareader
 *                       refuse, separated by ','
 *   mock.refuse_remote_topics  topics whose remote writers and readers
 *                       check_remote_datawriter and check_remote_datareader refuse,
 *                       separated by ','; a refusal adds "<operation>(<topic>)=refused". The
 *                       participant's own writers and readers (checked with its own
 *                       permissions handle) are not refused.
 *   mock.tokens         "1": the create_local_*_interceptor_state operations put one
 *                       token of their own class ("mock.participant_tokens",
 *                       "mock.datawriter_tokens", "mock.datareader_tokens") into
 *                       the sequence, and the set_remote_* ones refuse tokens of
 *                       any other class
 *   mock.refuse_create  the create function leaves the suite absent
 *   mock.keep           delete_function leaves the record for the test to read
 *                       and delete (QELTest_MockTrustSuite_delete)
 *   mock.quiet          "1": no call is recorded (a fuzz target's suite lives
 *                       through millions of calls)
 * The submessage and message transforms really transform (see wrap below), so
 * a test can tell protected octets on the wire from plain ones.
 * Of two participants, the one whose GUID is the greater begins the
 * handshake; the other waits for its request. process_handshake adds
 * "process_handshake=<result>" after its own entry.
 * It links nothing of the system: what it puts into tokens is its own
 * (malloc), given back through the suite's return operations, which leave
 * the caller's own storage alone.
 */
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTopicData.h"
#include "dds/domain/TrustPluginSuite.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "reda/Buffer.h"

namespace {

std::atomic<TrustPluginSuite *> lastCreated{nullptr};

struct MockSuite {
    TrustPluginSuite suite; /* first: the system holds a pointer to it */
    std::mutex lock;
    std::vector<std::string> calls;
    std::set<std::string> failing;
    std::set<void *> allocations; /* what this suite put into tokens */
    std::string created;          /* the properties it was created with: name=value; ... */
    int zeroKeyWord = -1;
    bool rtpsProtected = false;
    bool allowUnauthenticated = false;
    bool readProtected = false;
    bool writeProtected = false;
    bool payloadProtected = false;
    std::set<std::string> submessageTopics;
    std::set<std::string> discoveryTopics;
    std::set<std::string> payloadTopics;
    std::set<std::string> keyTopics;
    std::set<std::string> refusedTopics;
    std::set<std::string> refusedRemoteTopics;
    std::set<std::string> accessTopics;
    DDS_TrustHandle localPermissions = nullptr; /* what validate_local_permissions gave */
    bool tokens = false;
    bool keep = false;
    bool quiet = false;
    bool deleted = false;
    DDS_UnsignedLong overheads[2] = {0, 0};
    uintptr_t nextHandle = 0x1000;
    DDS_GUID_t local = {}; /* the adjusted GUID of the local participant */
};

/* Each plug-in sits inside the suite record, which sits first in the mock. */
template <typename Plugin>
MockSuite *mockOf(Plugin *plugin, size_t offset)
{
    return reinterpret_cast<MockSuite *>(reinterpret_cast<char *>(plugin) - offset);
}
MockSuite *of(TrustPluginSuite *p)
{
    return reinterpret_cast<MockSuite *>(p);
}
MockSuite *of(DDS_TrustInterceptorPlugin *p)
{
    return mockOf(p, offsetof(TrustPluginSuite, interceptor));
}
MockSuite *of(DDS_TrustAuthenticationPlugin *p)
{
    return mockOf(p, offsetof(TrustPluginSuite, authentication));
}
MockSuite *of(DDS_TrustAccessControlPlugin *p)
{
    return mockOf(p, offsetof(TrustPluginSuite, access_control));
}

/* Records the call; true when the operation is to succeed. */
template <typename Plugin>
bool called(Plugin *plugin, const char *name, DDS_SecurityException *ex)
{
    MockSuite *mock = of(plugin);
    std::lock_guard<std::mutex> guard(mock->lock);
    if (!mock->quiet) {
        mock->calls.push_back(name);
    }
    if (mock->failing.count(name) != 0) {
        if (ex != nullptr) {
            ex->message = "mock refused";
        }
        return false;
    }
    return true;
}

/* Adds an entry that is no call: what a call answered, for the tests to read. */
template <typename Plugin>
void note(Plugin *plugin, const std::string &text)
{
    MockSuite *mock = of(plugin);
    std::lock_guard<std::mutex> guard(mock->lock);
    if (!mock->quiet) {
        mock->calls.push_back(text);
    }
}

template <typename Plugin>
DDS_TrustHandle newHandle(Plugin *plugin)
{
    MockSuite *mock = of(plugin);
    std::lock_guard<std::mutex> guard(mock->lock);
    mock->nextHandle += 0x10;
    return reinterpret_cast<DDS_TrustHandle>(mock->nextHandle);
}

template <typename Plugin>
void fillToken(Plugin *plugin, DDS_DataHolder_t *token, const char *classId)
{
    MockSuite *mock = of(plugin);
    char *text = strdup(classId);
    std::lock_guard<std::mutex> guard(mock->lock);
    mock->allocations.insert(text);
    token->class_id = text;
}

/* Frees what this suite put into the token; storage of the caller stays. */
template <typename Plugin>
void releaseToken(Plugin *plugin, DDS_DataHolder_t *token)
{
    MockSuite *mock = of(plugin);
    std::lock_guard<std::mutex> guard(mock->lock);
    if (token->class_id != nullptr && mock->allocations.erase(token->class_id) != 0) {
        free(token->class_id);
        token->class_id = nullptr;
    }
}

bool hasClass(const DDS_DataHolder_t *token, const char *classId)
{
    return token != nullptr && token->class_id != nullptr && strcmp(token->class_id, classId) == 0;
}

/* ---- logging ---- */
DDS_Boolean mockLog(TrustPluginSuite *suite, DDS_Long, const char *, const char *, const char *,
                    DDS_SecurityException *ex)
{
    return called(suite, "log", ex);
}
DDS_Boolean mockSetDomainParticipant(TrustPluginSuite *suite, DDS_DomainParticipant *, DDS_SecurityException *ex)
{
    return called(suite, "set_domain_participant", ex);
}
void mockLoggingDelete(TrustPluginSuite *suite)
{
    called(suite, "logging.delete_function", nullptr);
}

/* ---- interceptor ---- */
#define MOCK_BOOL(PLUGIN, NAME, ...)                                              \
    DDS_Boolean mock_##NAME(PLUGIN *self, __VA_ARGS__, DDS_SecurityException *ex) \
    {                                                                             \
        return called(self, #NAME, ex);                                           \
    }
#define MOCK_HANDLE(PLUGIN, NAME, ...)                                                \
    DDS_TrustHandle mock_##NAME(PLUGIN *self, __VA_ARGS__, DDS_SecurityException *ex) \
    {                                                                                 \
        return called(self, #NAME, ex) ? newHandle(self) : nullptr;                   \
    }

MOCK_HANDLE(DDS_TrustInterceptorPlugin, register_local_participant, DDS_TrustHandle, DDS_TrustHandle,
            const DDS_PropertyQosPolicy *, const DDS_ParticipantTrustAttributes *)
MOCK_HANDLE(DDS_TrustInterceptorPlugin, register_matched_remote_participant, DDS_TrustHandle, DDS_TrustHandle,
            DDS_TrustHandle, DDS_TrustHandle)
MOCK_HANDLE(DDS_TrustInterceptorPlugin, register_local_datawriter, DDS_TrustHandle, const DDS_PropertySeq *,
            const DDS_EndpointTrustAttributes *)
MOCK_HANDLE(DDS_TrustInterceptorPlugin, register_matched_remote_datareader, DDS_TrustHandle, DDS_TrustHandle,
            DDS_TrustHandle)
MOCK_HANDLE(DDS_TrustInterceptorPlugin, register_local_datareader, DDS_TrustHandle, const DDS_PropertySeq *,
            const DDS_EndpointTrustAttributes *)
MOCK_HANDLE(DDS_TrustInterceptorPlugin, register_matched_remote_datawriter, DDS_TrustHandle, DDS_TrustHandle,
            DDS_TrustHandle)
MOCK_BOOL(DDS_TrustInterceptorPlugin, unregister_participant, DDS_TrustHandle)
MOCK_BOOL(DDS_TrustInterceptorPlugin, unregister_datawriter, DDS_TrustHandle)
MOCK_BOOL(DDS_TrustInterceptorPlugin, unregister_datareader, DDS_TrustHandle)
MOCK_BOOL(DDS_TrustInterceptorPlugin, set_local_datawriter_interceptor_state, DDS_TrustHandle,
          const DDS_DataHolderSeq *)
MOCK_BOOL(DDS_TrustInterceptorPlugin, transform_outgoing_local_datawriter_interceptor_state, REDABuffer *,
          const DDS_DataHolderSeq *, const char *)
MOCK_BOOL(DDS_TrustInterceptorPlugin, transform_incoming_local_datawriter_interceptor_state, const REDABuffer *,
          DDS_DataHolderSeq *, const char *)

/*
 * Protection as the suite does it: a submessage becomes SEC_PREFIX {'M', 'K', its category, 0, its length}, SEC_BODY
 * with its octets each XORed with a mask (padded to 4) and SEC_POSTFIX {"MKEN"}; a whole message keeps its header and
 * wraps the rest the same way between SRTPS_PREFIX and SRTPS_POSTFIX, with another mask, so that protected
 * submessages inside a protected message do not come back plain. Not secret at all, but nothing of the
 * plain octets is left on the wire, and what is decoded is checked to have been encoded so.
 */
const unsigned char kSubmessageMask = 0x5A, kMessageMask = 0x3C;
const unsigned char kSecBody = 0x30, kSecPrefix = 0x31, kSecPostfix = 0x32, kSrtpsPrefix = 0x33, kSrtpsPostfix = 0x34;
const unsigned char kWriterCategory = 2, kReaderCategory = 3, kMessageCategory = 'R';
const size_t kRtpsHeader = 20;

void putSubmessageHeader(std::vector<unsigned char> &out, unsigned char id, size_t length)
{
    out.push_back(id);
    out.push_back(0x01); /* little-endian lengths */
    out.push_back((unsigned char)(length & 0xFF));
    out.push_back((unsigned char)(length >> 8));
}

/* prefix, masked body, postfix of plain; false when it does not fit one submessage. */
bool wrap(std::vector<unsigned char> &out, const std::vector<unsigned char> &plain, unsigned char prefixId,
          unsigned char postfixId, unsigned char category)
{
    const unsigned char mask = prefixId == kSrtpsPrefix ? kMessageMask : kSubmessageMask;
    const size_t padded = (plain.size() + 3) & ~(size_t)3;
    if (padded > 0xFFFF) {
        return false;
    }
    putSubmessageHeader(out, prefixId, 8);
    const uint32_t length = (uint32_t)plain.size();
    const unsigned char prefix[8] = {'M',
                                     'K',
                                     category,
                                     0,
                                     (unsigned char)(length & 0xFF),
                                     (unsigned char)((length >> 8) & 0xFF),
                                     (unsigned char)((length >> 16) & 0xFF),
                                     (unsigned char)(length >> 24)};
    out.insert(out.end(), prefix, prefix + 8);
    putSubmessageHeader(out, kSecBody, padded);
    for (unsigned char octet : plain) {
        out.push_back(octet ^ mask);
    }
    out.resize(out.size() + (padded - plain.size()), 0);
    putSubmessageHeader(out, postfixId, 4);
    const unsigned char postfix[4] = {'M', 'K', 'E', 'N'};
    out.insert(out.end(), postfix, postfix + 4);
    return true;
}

/* The plain octets of what wrap made at in (size octets), or false when it is not that. */
bool unwrap(const unsigned char *in, size_t size, unsigned char prefixId, unsigned char postfixId,
            unsigned char category, std::vector<unsigned char> &plain)
{
    if (size < 12 + 4 + 8 || in[0] != prefixId || in[4] != 'M' || in[5] != 'K' || in[6] != category) {
        return false;
    }
    const size_t length = (size_t)in[8] | (size_t)in[9] << 8 | (size_t)in[10] << 16 | (size_t)in[11] << 24;
    const size_t padded = (length + 3) & ~(size_t)3;
    if (in[12] != kSecBody || ((size_t)in[14] | (size_t)in[15] << 8) != padded || 16 + padded + 8 > size ||
        in[16 + padded] != postfixId || memcmp(in + 16 + padded + 4, "MKEN", 4) != 0) {
        return false;
    }
    const unsigned char mask = prefixId == kSrtpsPrefix ? kMessageMask : kSubmessageMask;
    plain.resize(length);
    for (size_t i = 0; i < length; ++i) {
        plain[i] = in[16 + i] ^ mask;
    }
    return true;
}

std::vector<unsigned char> gathered(const REDABuffer *in, DDS_Long count, size_t skip)
{
    std::vector<unsigned char> all;
    for (DDS_Long i = 0; i < count; ++i) {
        all.insert(all.end(), in[i].pointer, in[i].pointer + in[i].length);
    }
    all.erase(all.begin(), all.begin() + (ptrdiff_t)(skip < all.size() ? skip : all.size()));
    return all;
}

/* Where the protected octets go: the room the caller gives, which is its protection buffer. */
void emit(REDABuffer *out, const std::vector<unsigned char> &bytes)
{
    memcpy(out->pointer, bytes.data(), bytes.size());
    out->length = (DDS_Long)bytes.size();
}

/* The decoded octets stay here until the caller has parsed them: one buffer for messages, one for submessages. */
thread_local std::vector<unsigned char> t_decodedMessage;
thread_local std::vector<unsigned char> t_decodedSubmessage;

bool encodeSubmessage(DDS_TrustInterceptorPlugin *self, const char *name, unsigned char category, REDABuffer *out,
                      const REDABuffer *in, DDS_Long inCount, DDS_SecurityException *ex)
{
    if (!called(self, name, ex)) {
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!wrap(bytes, gathered(in, inCount, 0), kSecPrefix, kSecPostfix, category)) {
        return false;
    }
    emit(out, bytes);
    return true;
}

DDS_Boolean mock_transform_outgoing_datawriter_submessage(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                          const REDABuffer *in, DDS_Long inCount, DDS_TrustHandle,
                                                          const void *, DDS_SecurityException *ex)
{
    return encodeSubmessage(self, "transform_outgoing_datawriter_submessage", kWriterCategory, out, in, inCount, ex);
}
DDS_Boolean mock_transform_outgoing_datareader_submessage(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                          const REDABuffer *in, DDS_Long inCount, DDS_TrustHandle,
                                                          const void *, DDS_SecurityException *ex)
{
    return encodeSubmessage(self, "transform_outgoing_datareader_submessage", kReaderCategory, out, in, inCount, ex);
}
DDS_Boolean mock_transform_outgoing_rtps_message(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                 const REDABuffer *in, DDS_Long inCount, DDS_TrustHandle, const void *,
                                                 DDS_SecurityException *ex)
{
    if (!called(self, "transform_outgoing_rtps_message", ex)) {
        return false;
    }
    const std::vector<unsigned char> all = gathered(in, inCount, 0);
    if (all.size() < kRtpsHeader) {
        return false;
    }
    std::vector<unsigned char> bytes(all.begin(), all.begin() + kRtpsHeader);
    if (!wrap(bytes, std::vector<unsigned char>(all.begin() + kRtpsHeader, all.end()), kSrtpsPrefix, kSrtpsPostfix,
              kMessageCategory)) {
        return false;
    }
    emit(out, bytes);
    return true;
}
DDS_Boolean mock_preprocess_interceptor_submsg(DDS_TrustInterceptorPlugin *self, DDS_Long *category,
                                               DDS_TrustHandle *first, DDS_TrustHandle *second, const REDABuffer *in,
                                               DDS_TrustHandle receiving, DDS_TrustHandle sending,
                                               DDS_SecurityException *ex)
{
    if (!called(self, "preprocess_interceptor_submsg", ex)) {
        return false;
    }
    const unsigned char *octets = reinterpret_cast<const unsigned char *>(in->pointer);
    if (in->length < 8 || octets[0] != kSecPrefix) {
        return false;
    }
    *category = octets[6];
    *first = receiving;
    *second = sending;
    return true;
}
DDS_Boolean mock_transform_incoming_rtps_message(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                 const REDABuffer *in, DDS_TrustHandle, DDS_TrustHandle,
                                                 DDS_SecurityException *ex)
{
    if (!called(self, "transform_incoming_rtps_message", ex)) {
        return false;
    }
    const unsigned char *octets = reinterpret_cast<const unsigned char *>(in->pointer);
    std::vector<unsigned char> plain;
    if (in->length < (DDS_Long)kRtpsHeader || !unwrap(octets + kRtpsHeader, (size_t)in->length - kRtpsHeader,
                                                      kSrtpsPrefix, kSrtpsPostfix, kMessageCategory, plain)) {
        note(self, "transform_incoming_rtps_message=refused");
        return false;
    }
    t_decodedMessage.assign(octets, octets + kRtpsHeader);
    t_decodedMessage.insert(t_decodedMessage.end(), plain.begin(), plain.end());
    out->pointer = reinterpret_cast<char *>(t_decodedMessage.data());
    out->length = (DDS_Long)t_decodedMessage.size();
    return true;
}
bool decodeSubmessage(DDS_TrustInterceptorPlugin *self, const char *name, unsigned char category, REDABuffer *out,
                      const REDABuffer *in, DDS_SecurityException *ex)
{
    if (!called(self, name, ex)) {
        return false;
    }
    if (!unwrap(reinterpret_cast<const unsigned char *>(in->pointer), (size_t)in->length, kSecPrefix, kSecPostfix,
                category, t_decodedSubmessage)) {
        note(self, std::string(name) + "=refused");
        return false;
    }
    out->pointer = reinterpret_cast<char *>(t_decodedSubmessage.data());
    out->length = (DDS_Long)t_decodedSubmessage.size();
    return true;
}
DDS_Boolean mock_transform_incoming_datawriter_submessage(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                          const REDABuffer *in, DDS_TrustHandle, DDS_TrustHandle,
                                                          DDS_SecurityException *ex)
{
    return decodeSubmessage(self, "transform_incoming_datawriter_submessage", kWriterCategory, out, in, ex);
}
DDS_Boolean mock_transform_incoming_datareader_submessage(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                          const REDABuffer *in, DDS_TrustHandle, DDS_TrustHandle,
                                                          DDS_SecurityException *ex)
{
    return decodeSubmessage(self, "transform_incoming_datareader_submessage", kReaderCategory, out, in, ex);
}

/*
 * A protected payload keeps its 4-octet encapsulation header, then "MKPL" and the rest of the serialized octets
 * XORed with kPayloadMask: kPayloadOverhead octets longer than the plain one.
 */
const unsigned char kPayloadMask = 0x69;
const DDS_Long kPayloadOverhead = 4;

DDS_Boolean mock_transform_outgoing_serialized_data(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                    const REDABuffer *in, DDS_Long inCount, DDS_TrustHandle,
                                                    DDS_SecurityException *ex)
{
    if (!called(self, "transform_outgoing_serialized_data", ex)) {
        return false;
    }
    const std::vector<unsigned char> plain = gathered(in, inCount, 0);
    if (plain.size() < 4) {
        return false;
    }
    std::vector<unsigned char> bytes(plain.begin(), plain.begin() + 4);
    bytes.insert(bytes.end(), {'M', 'K', 'P', 'L'});
    for (size_t i = 4; i < plain.size(); ++i) {
        bytes.push_back(plain[i] ^ kPayloadMask);
    }
    emit(out, bytes);
    return true;
}
DDS_Boolean mock_transform_incoming_serialized_data(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                    const REDABuffer *in, DDS_TrustHandle, DDS_TrustHandle,
                                                    DDS_SecurityException *ex)
{
    if (!called(self, "transform_incoming_serialized_data", ex)) {
        return false;
    }
    const unsigned char *octets = reinterpret_cast<const unsigned char *>(in->pointer);
    if (in->length < 4 + kPayloadOverhead || memcmp(octets + 4, "MKPL", 4) != 0 ||
        out->length < in->length - kPayloadOverhead) {
        note(self, "transform_incoming_serialized_data=refused");
        return false;
    }
    unsigned char *plain = reinterpret_cast<unsigned char *>(out->pointer);
    memcpy(plain, octets, 4);
    for (DDS_Long i = 4 + kPayloadOverhead; i < in->length; ++i) {
        plain[i - kPayloadOverhead] = octets[i] ^ kPayloadMask;
    }
    out->length = in->length - kPayloadOverhead;
    return true;
}

/*
 * Tokens in a caller's sequence: one element, in the caller's buffer when it
 * has room, else in one of the suite's own, lent to the sequence until
 * return_interceptor_state.
 */
void putTokens(DDS_TrustInterceptorPlugin *self, DDS_DataHolderSeq *tokens, const char *classId)
{
    if (!of(self)->tokens || tokens->length != 0) {
        return;
    }
    if (tokens->maximum == 0 || tokens->contiguous_buffer == nullptr) {
        void *buffer = calloc(1, sizeof(DDS_DataHolder_t));
        {
            MockSuite *mock = of(self);
            std::lock_guard<std::mutex> guard(mock->lock);
            mock->allocations.insert(buffer);
        }
        tokens->owned = DDS_BOOLEAN_FALSE;
        tokens->contiguous_buffer = static_cast<DDS_DataHolder_t *>(buffer);
        tokens->maximum = 1;
    }
    fillToken(self, &tokens->contiguous_buffer[0], classId);
    tokens->length = 1;
}

/* With tokens on, a set operation takes only tokens whose first element is of the class given. */
bool tokensOfClass(DDS_TrustInterceptorPlugin *self, const DDS_DataHolderSeq *tokens, const char *classId)
{
    return !of(self)->tokens ||
           (tokens != nullptr && tokens->length > 0 && hasClass(&tokens->contiguous_buffer[0], classId));
}

#define MOCK_CREATE_TOKENS(NAME, CLASS)                                                                   \
    DDS_Boolean mock_##NAME(DDS_TrustInterceptorPlugin *self, DDS_DataHolderSeq *tokens, DDS_TrustHandle, \
                            DDS_TrustHandle, DDS_SecurityException *ex)                                   \
    {                                                                                                     \
        if (!called(self, #NAME, ex)) {                                                                   \
            return DDS_BOOLEAN_FALSE;                                                                     \
        }                                                                                                 \
        putTokens(self, tokens, CLASS);                                                                   \
        return DDS_BOOLEAN_TRUE;                                                                          \
    }
#define MOCK_SET_TOKENS(NAME, CLASS)                                                            \
    DDS_Boolean mock_##NAME(DDS_TrustInterceptorPlugin *self, DDS_TrustHandle, DDS_TrustHandle, \
                            const DDS_DataHolderSeq *tokens, DDS_SecurityException *ex)         \
    {                                                                                           \
        if (!called(self, #NAME, ex)) {                                                         \
            return DDS_BOOLEAN_FALSE;                                                           \
        }                                                                                       \
        if (!tokensOfClass(self, tokens, CLASS)) {                                              \
            if (ex != nullptr) {                                                                \
                ex->message = "mock: tokens of another class";                                  \
            }                                                                                   \
            return DDS_BOOLEAN_FALSE;                                                           \
        }                                                                                       \
        return DDS_BOOLEAN_TRUE;                                                                \
    }

MOCK_CREATE_TOKENS(create_local_participant_interceptor_state, "mock.participant_tokens")
MOCK_CREATE_TOKENS(create_local_datawriter_interceptor_state, "mock.datawriter_tokens")
MOCK_CREATE_TOKENS(create_local_datareader_interceptor_state, "mock.datareader_tokens")
MOCK_SET_TOKENS(set_remote_participant_interceptor_state, "mock.participant_tokens")
MOCK_SET_TOKENS(set_remote_datawriter_interceptor_state, "mock.datawriter_tokens")
MOCK_SET_TOKENS(set_remote_datareader_interceptor_state, "mock.datareader_tokens")

/* Takes back what putTokens lent; tokens of the caller's own (copies) stay untouched. */
DDS_Boolean mock_return_interceptor_state(DDS_TrustInterceptorPlugin *self, DDS_DataHolderSeq *tokens,
                                          DDS_SecurityException *ex)
{
    if (tokens != nullptr && tokens->contiguous_buffer != nullptr) {
        for (DDS_UnsignedLong i = 0; i < tokens->length; ++i) {
            releaseToken(self, &tokens->contiguous_buffer[i]);
        }
        MockSuite *mock = of(self);
        bool lent = false;
        {
            std::lock_guard<std::mutex> guard(mock->lock);
            lent = mock->allocations.erase(tokens->contiguous_buffer) != 0;
        }
        if (lent) {
            free(tokens->contiguous_buffer);
            tokens->contiguous_buffer = nullptr;
            tokens->owned = DDS_BOOLEAN_TRUE;
            tokens->maximum = 0;
            tokens->length = 0;
        }
    }
    return called(self, "return_interceptor_state", ex);
}

DDS_UnsignedLong mock_get_transformed_outgoing_serialized_sample_size(DDS_TrustInterceptorPlugin *self,
                                                                      DDS_UnsignedLong length,
                                                                      DDS_SecurityException *ex)
{
    called(self, "get_transformed_outgoing_serialized_sample_size", ex);
    return length + kPayloadOverhead;
}
DDS_UnsignedLong mockWriterOverhead(DDS_TrustInterceptorPlugin *self, DDS_Long, DDS_SecurityException *ex)
{
    called(self, "get_datawriter_submessage_overhead", ex);
    return of(self)->overheads[0];
}
DDS_UnsignedLong mockReaderOverhead(DDS_TrustInterceptorPlugin *self, DDS_Long, DDS_SecurityException *ex)
{
    called(self, "get_datareader_submessage_overhead", ex);
    return of(self)->overheads[1];
}
DDS_UnsignedLong mockRtpsOverhead(DDS_TrustInterceptorPlugin *self, DDS_Long, DDS_SecurityException *ex)
{
    called(self, "get_rtps_message_overhead", ex);
    return of(self)->overheads[0];
}

/* ---- authentication ---- */
DDS_Long mock_validate_local_identity(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *identity,
                                      DDS_GUID_t *adjusted, DDS_Long, const DDS_DomainParticipantQos *,
                                      const DDS_GUID_t *candidate, DDS_SecurityException *ex)
{
    if (!called(self, "validate_local_identity", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    *identity = newHandle(self);
    *adjusted = *candidate;
    const int word = of(self)->zeroKeyWord;
    if (word >= 0 && word < 3) {
        memset(&adjusted->value[4 * word], 0, 4);
    }
    of(self)->local = *adjusted;
    return DDS_TRUST_VALIDATION_OK;
}
DDS_Boolean mock_get_identity_token(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *token, DDS_TrustHandle,
                                    DDS_SecurityException *ex)
{
    if (!called(self, "get_identity_token", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    fillToken(self, token, "mock.identity");
    return DDS_BOOLEAN_TRUE;
}
MOCK_BOOL(DDS_TrustAuthenticationPlugin, set_permissions_credential_and_token, DDS_TrustHandle,
          const DDS_DataHolder_t *, const DDS_DataHolder_t *)
DDS_Long mock_validate_remote_identity(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *remoteIdentity,
                                       DDS_DataHolder_t *, const DDS_DataHolder_t *, DDS_TrustHandle,
                                       const DDS_DataHolder_t *, const DDS_GUID_t *remote, DDS_SecurityException *ex)
{
    if (!called(self, "validate_remote_identity", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    *remoteIdentity = newHandle(self);
    const bool begins = remote == nullptr || memcmp(of(self)->local.value, remote->value, 16) > 0;
    return begins ? DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST : DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}
DDS_Long mock_begin_handshake_request(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *handshake,
                                      DDS_DataHolder_t *out, DDS_TrustHandle, DDS_TrustHandle, const DDS_OctetSeq *,
                                      DDS_SecurityException *ex)
{
    if (!called(self, "begin_handshake_request", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    *handshake = newHandle(self);
    fillToken(self, out, "mock.handshake.request");
    return DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}
DDS_Long mock_begin_handshake_reply(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *handshake,
                                    DDS_DataHolder_t *out, const DDS_DataHolder_t *in, DDS_TrustHandle, DDS_TrustHandle,
                                    const DDS_OctetSeq *, DDS_SecurityException *ex)
{
    if (!called(self, "begin_handshake_reply", ex) || !hasClass(in, "mock.handshake.request")) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    *handshake = newHandle(self);
    fillToken(self, out, "mock.handshake.reply");
    return DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}
DDS_Long mock_process_handshake(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *out, const DDS_DataHolder_t *in,
                                DDS_TrustHandle, DDS_SecurityException *ex)
{
    if (!called(self, "process_handshake", ex)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    DDS_Long result = DDS_TRUST_VALIDATION_FAILED;
    if (hasClass(in, "mock.handshake.reply")) {
        fillToken(self, out, "mock.handshake.final");
        result = DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE;
    } else if (hasClass(in, "mock.handshake.final")) {
        result = DDS_TRUST_VALIDATION_OK;
    }
    note(self, "process_handshake=" + std::to_string(result));
    return result;
}
DDS_Boolean mock_return_handshake_message_token(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *token,
                                                DDS_SecurityException *ex)
{
    releaseToken(self, token);
    return called(self, "return_handshake_message_token", ex);
}
DDS_Boolean mock_get_authenticated_peer_credential_token(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *token,
                                                         DDS_TrustHandle, DDS_SecurityException *ex)
{
    if (!called(self, "get_authenticated_peer_credential_token", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    fillToken(self, token, "mock.peer_credential");
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean mock_get_shared_secret(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *secret, DDS_TrustHandle,
                                   DDS_TrustHandle, DDS_TrustHandle, DDS_SecurityException *ex)
{
    if (!called(self, "get_shared_secret", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    *secret = newHandle(self);
    return DDS_BOOLEAN_TRUE;
}
MOCK_BOOL(DDS_TrustAuthenticationPlugin, return_sharedsecret_handle, DDS_TrustHandle)
DDS_Boolean mock_return_authenticated_peer_credential_token(DDS_TrustAuthenticationPlugin *self,
                                                            DDS_DataHolder_t *token, DDS_SecurityException *ex)
{
    releaseToken(self, token);
    return called(self, "return_authenticated_peer_credential_token", ex);
}
DDS_Boolean mock_return_identity_token(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *token,
                                       DDS_SecurityException *ex)
{
    releaseToken(self, token);
    return called(self, "return_identity_token", ex);
}
MOCK_BOOL(DDS_TrustAuthenticationPlugin, return_handshake_handle, DDS_TrustHandle)
MOCK_BOOL(DDS_TrustAuthenticationPlugin, return_identity_handle, DDS_TrustHandle)
MOCK_BOOL(DDS_TrustAuthenticationPlugin, set_local_participant_trusted_state, DDS_TrustHandle, const void *)
MOCK_BOOL(DDS_TrustAuthenticationPlugin, verify_remote_participant_trusted_state, DDS_TrustHandle, DDS_TrustHandle,
          const void *)
DDS_Long mock_get_max_private_signature_size(DDS_TrustAuthenticationPlugin *self, DDS_SecurityException *ex)
{
    return called(self, "get_max_private_signature_size", ex) ? 64 : -1;
}
MOCK_BOOL(DDS_TrustAuthenticationPlugin, private_sign, REDABuffer *, const REDABuffer *)
MOCK_BOOL(DDS_TrustAuthenticationPlugin, verify_private_signature, const REDABuffer *, const REDABuffer *,
          DDS_TrustHandle)
MOCK_BOOL(DDS_TrustAuthenticationPlugin, set_remote_participant_info, DDS_TrustHandle,
          const DDS_TrustedParticipantInfo *)

/* ---- access control ---- */
DDS_TrustHandle mock_validate_local_permissions(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle, DDS_Long,
                                                const DDS_DomainParticipantQos *, DDS_SecurityException *ex)
{
    if (!called(self, "validate_local_permissions", ex)) {
        return nullptr;
    }
    DDS_TrustHandle handle = newHandle(self);
    std::lock_guard<std::mutex> guard(of(self)->lock);
    of(self)->localPermissions = handle;
    return handle;
}
MOCK_BOOL(DDS_TrustAccessControlPlugin, return_permissions_handle, DDS_TrustHandle)
MOCK_BOOL(DDS_TrustAccessControlPlugin, check_create_participant, DDS_TrustHandle, DDS_Long,
          const DDS_DomainParticipantQos *)
DDS_Boolean mock_get_permissions_token(DDS_TrustAccessControlPlugin *self, DDS_DataHolder_t *token, DDS_TrustHandle,
                                       DDS_SecurityException *ex)
{
    if (!called(self, "get_permissions_token", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    fillToken(self, token, "mock.permissions");
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean mock_get_permissions_credential_token(DDS_TrustAccessControlPlugin *self, DDS_DataHolder_t *token,
                                                  DDS_TrustHandle, DDS_SecurityException *ex)
{
    if (!called(self, "get_permissions_credential_token", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    fillToken(self, token, "mock.permissions_credential");
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean mock_return_permissions_token(DDS_TrustAccessControlPlugin *self, DDS_DataHolder_t *token,
                                          DDS_SecurityException *ex)
{
    releaseToken(self, token);
    return called(self, "return_permissions_token", ex);
}
DDS_Boolean mock_return_permissions_credential_token(DDS_TrustAccessControlPlugin *self, DDS_DataHolder_t *token,
                                                     DDS_SecurityException *ex)
{
    releaseToken(self, token);
    return called(self, "return_permissions_credential_token", ex);
}
MOCK_HANDLE(DDS_TrustAccessControlPlugin, validate_remote_permissions, DDS_TrustHandle, DDS_TrustHandle,
            const DDS_DataHolder_t *, const DDS_DataHolder_t *)
MOCK_BOOL(DDS_TrustAccessControlPlugin, check_remote_participant, DDS_TrustHandle, DDS_Long,
          const DDS_ParticipantBuiltinTopicData *)
/* A creation check that also refuses the topics named to be refused. */
bool checkCreate(DDS_TrustAccessControlPlugin *self, const char *operation, const char *topicName,
                 DDS_SecurityException *ex)
{
    if (!called(self, operation, ex)) {
        return false;
    }
    if (topicName != nullptr && of(self)->refusedTopics.count(topicName) != 0) {
        if (ex != nullptr) {
            ex->message = "mock refused the topic";
        }
        return false;
    }
    return true;
}
DDS_Boolean mock_check_create_datawriter(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle, DDS_Long,
                                         const char *topicName, const DDS_DataWriterQos *,
                                         const DDS_PartitionQosPolicy *, DDS_SecurityException *ex)
{
    return checkCreate(self, "check_create_datawriter", topicName, ex);
}
DDS_Boolean mock_check_create_datareader(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle, DDS_Long,
                                         const char *topicName, const DDS_DataReaderQos *,
                                         const DDS_PartitionQosPolicy *, DDS_SecurityException *ex)
{
    return checkCreate(self, "check_create_datareader", topicName, ex);
}
MOCK_BOOL(DDS_TrustAccessControlPlugin, check_create_topic, DDS_TrustHandle, DDS_Long, const char *,
          const DDS_TopicQos *)
/* A remote endpoint check that also refuses the endpoints of the topics named to be refused. */
bool checkRemote(DDS_TrustAccessControlPlugin *self, const char *operation, DDS_TrustHandle permissions,
                 const char *topicName, DDS_SecurityException *ex)
{
    if (!called(self, operation, ex)) {
        return false;
    }
    if (topicName != nullptr && permissions != of(self)->localPermissions &&
        of(self)->refusedRemoteTopics.count(topicName) != 0) {
        note(self, std::string(operation) + "(" + topicName + ")=refused");
        if (ex != nullptr) {
            ex->message = "mock refused the remote endpoint";
        }
        return false;
    }
    return true;
}
DDS_Boolean mock_check_remote_datawriter(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions, DDS_Long,
                                         const DDS_PublicationBuiltinTopicData *data, DDS_SecurityException *ex)
{
    return checkRemote(self, "check_remote_datawriter", permissions, data != nullptr ? data->topic_name : nullptr, ex);
}
DDS_Boolean mock_check_remote_datareader(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions, DDS_Long,
                                         const DDS_SubscriptionBuiltinTopicData *data, DDS_Boolean *,
                                         DDS_SecurityException *ex)
{
    return checkRemote(self, "check_remote_datareader", permissions, data != nullptr ? data->topic_name : nullptr, ex);
}
MOCK_BOOL(DDS_TrustAccessControlPlugin, check_remote_topic, DDS_TrustHandle, DDS_Long,
          const DDS_TopicBuiltinTopicData *)
MOCK_BOOL(DDS_TrustAccessControlPlugin, check_local_datawriter_match, DDS_TrustHandle, DDS_TrustHandle,
          const DDS_PublicationBuiltinTopicData *, const DDS_SubscriptionBuiltinTopicData *)
MOCK_BOOL(DDS_TrustAccessControlPlugin, check_local_datareader_match, DDS_TrustHandle, DDS_TrustHandle,
          const DDS_SubscriptionBuiltinTopicData *, const DDS_PublicationBuiltinTopicData *)
DDS_Boolean mock_get_participant_sec_attributes(DDS_TrustAccessControlPlugin *self,
                                                DDS_ParticipantTrustAttributes *attributes, DDS_TrustHandle, DDS_Long,
                                                DDS_SecurityException *ex)
{
    if (!called(self, "get_participant_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    attributes->is_rtps_protected = of(self)->rtpsProtected ? 1 : 0;
    attributes->allow_unauthenticated_participants = of(self)->allowUnauthenticated ? 1 : 0;
    attributes->is_access_protected = 1;
    attributes->plugin_participant_attributes = 0x5u;
    return DDS_BOOLEAN_TRUE;
}
/* Records the topic name too: "operation(name)". */
template <typename Attributes>
bool answerProtection(DDS_TrustAccessControlPlugin *self, const char *operation, const char *topicName,
                      Attributes *attributes, DDS_SecurityException *ex)
{
    const std::string call = std::string(operation) + "(" + (topicName != nullptr ? topicName : "") + ")";
    MockSuite *mock = of(self);
    {
        std::lock_guard<std::mutex> guard(mock->lock);
        if (!mock->quiet) {
            mock->calls.push_back(call);
        }
        if (mock->failing.count(operation) != 0) {
            ex->message = "mock refused";
            return false;
        }
    }
    const bool access = topicName != nullptr && mock->accessTopics.count(topicName) != 0;
    attributes->is_read_protected = mock->readProtected || access ? 1 : 0;
    attributes->is_write_protected = mock->writeProtected || access ? 1 : 0;
    attributes->is_discovery_protected = topicName != nullptr && mock->discoveryTopics.count(topicName) != 0;
    return true;
}
bool payloadProtectedTopic(DDS_TrustAccessControlPlugin *self, const char *topicName)
{
    const MockSuite *mock = of(self);
    return mock->payloadProtected || (topicName != nullptr && mock->payloadTopics.count(topicName) != 0);
}
DDS_Boolean mock_get_topic_sec_attributes(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle, const char *topicName,
                                          DDS_TopicTrustAttributes *attributes, DDS_SecurityException *ex)
{
    return answerProtection(self, "get_topic_sec_attributes", topicName, attributes, ex);
}
DDS_Boolean mock_get_datawriter_sec_attributes(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle,
                                               const char *topicName, DDS_EndpointTrustAttributes *attributes,
                                               DDS_SecurityException *ex)
{
    const bool answered = answerProtection(self, "get_datawriter_sec_attributes", topicName, attributes, ex);
    attributes->is_payload_protected = payloadProtectedTopic(self, topicName) ? 1 : 0;
    attributes->is_submessage_protected = topicName != nullptr && of(self)->submessageTopics.count(topicName) != 0;
    attributes->is_key_protected = topicName != nullptr && of(self)->keyTopics.count(topicName) != 0;
    return answered;
}
DDS_Boolean mock_get_datareader_sec_attributes(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle,
                                               const char *topicName, DDS_EndpointTrustAttributes *attributes,
                                               DDS_SecurityException *ex)
{
    const bool answered = answerProtection(self, "get_datareader_sec_attributes", topicName, attributes, ex);
    attributes->is_payload_protected = payloadProtectedTopic(self, topicName) ? 1 : 0;
    attributes->is_submessage_protected = topicName != nullptr && of(self)->submessageTopics.count(topicName) != 0;
    attributes->is_key_protected = topicName != nullptr && of(self)->keyTopics.count(topicName) != 0;
    return answered;
}
MOCK_BOOL(DDS_TrustAccessControlPlugin, return_participant_sec_attributes, DDS_ParticipantTrustAttributes *)
MOCK_BOOL(DDS_TrustAccessControlPlugin, return_datawriter_sec_attributes, DDS_EndpointTrustAttributes *)
MOCK_BOOL(DDS_TrustAccessControlPlugin, return_datareader_sec_attributes, DDS_EndpointTrustAttributes *)

void mockSuiteFree(TrustPluginSuite *suite)
{
    MockSuite *mock = of(suite);
    for (void *allocation : mock->allocations) {
        free(allocation);
    }
    delete mock;
}

void mockSuiteDelete(TrustPluginSuite *suite)
{
    MockSuite *mock = of(suite);
    if (mock->keep) {
        called(suite, "delete_function", nullptr);
        mock->deleted = true;
        return;
    }
    mockSuiteFree(suite);
}

const char *propertyValue(const DDS_PropertyQosPolicy *properties, const char *name)
{
    for (DDS_UnsignedLong i = 0; i < properties->value.length; ++i) {
        const DDS_Property_t &property = properties->value.contiguous_buffer[i];
        if (property.name != nullptr && strcmp(property.name, name) == 0) {
            return property.value;
        }
    }
    return nullptr;
}

std::set<std::string> listOf(const char *text)
{
    std::set<std::string> names;
    std::string rest = text != nullptr ? text : "";
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t comma = rest.find(',', start);
        const std::string name = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) {
            names.insert(name);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return names;
}

/* Sets the operation unless the omit list names it. */
template <typename F>
void install(F &slot, F function, const char *name, const std::set<std::string> &omitted)
{
    slot = omitted.count(name) != 0 ? nullptr : function;
}

} // namespace

#define MOCK_INSTALL(PLUGIN, NAME) install(s.PLUGIN.NAME, mock_##NAME, #NAME, omit)

extern "C" __attribute__((visibility("default"))) void
QELTest_MockTrustSuite_create(TrustPluginSuite **result, const DDS_PropertyQosPolicy *properties)
{
    MockSuite *mock = new MockSuite();
    memset(&mock->suite, 0, sizeof(mock->suite));
    for (DDS_UnsignedLong i = 0; i < properties->value.length; ++i) {
        const DDS_Property_t &property = properties->value.contiguous_buffer[i];
        mock->created += std::string(property.name != nullptr ? property.name : "") + "=" +
                         (property.value != nullptr ? property.value : "") + ";";
    }
    const std::set<std::string> omit = listOf(propertyValue(properties, "mock.omit"));
    mock->failing = listOf(propertyValue(properties, "mock.fail"));
    if (const char *word = propertyValue(properties, "mock.zero_key_word")) {
        mock->zeroKeyWord = atoi(word);
    }
    mock->rtpsProtected = propertyValue(properties, "mock.rtps_protected") != nullptr;
    mock->allowUnauthenticated = propertyValue(properties, "mock.allow_unauthenticated") != nullptr;
    mock->readProtected = propertyValue(properties, "mock.read_protected") != nullptr;
    mock->writeProtected = propertyValue(properties, "mock.write_protected") != nullptr;
    mock->payloadProtected = propertyValue(properties, "mock.payload_protected") != nullptr;
    mock->submessageTopics = listOf(propertyValue(properties, "mock.submessage_topics"));
    mock->discoveryTopics = listOf(propertyValue(properties, "mock.discovery_topics"));
    mock->payloadTopics = listOf(propertyValue(properties, "mock.payload_topics"));
    mock->keyTopics = listOf(propertyValue(properties, "mock.key_topics"));
    mock->refusedTopics = listOf(propertyValue(properties, "mock.refuse_topics"));
    mock->refusedRemoteTopics = listOf(propertyValue(properties, "mock.refuse_remote_topics"));
    mock->accessTopics = listOf(propertyValue(properties, "mock.access_topics"));
    mock->tokens = propertyValue(properties, "mock.tokens") != nullptr;
    mock->keep = propertyValue(properties, "mock.keep") != nullptr;
    mock->quiet = propertyValue(properties, "mock.quiet") != nullptr;
    const char *overheads = propertyValue(properties, "mock.overheads");
    const bool optional = propertyValue(properties, "mock.optional") != nullptr;
    TrustPluginSuite &s = mock->suite;
    install(s.logging.log, mockLog, "log", omit);
    install(s.logging.set_domain_participant, mockSetDomainParticipant, "set_domain_participant", omit);
    install(s.logging.delete_function, mockLoggingDelete, "logging.delete_function", omit);
    install(s.delete_function, mockSuiteDelete, "delete_function", omit);

    MOCK_INSTALL(interceptor, register_local_participant);
    MOCK_INSTALL(interceptor, register_matched_remote_participant);
    MOCK_INSTALL(interceptor, register_local_datawriter);
    MOCK_INSTALL(interceptor, register_matched_remote_datareader);
    MOCK_INSTALL(interceptor, register_local_datareader);
    MOCK_INSTALL(interceptor, register_matched_remote_datawriter);
    MOCK_INSTALL(interceptor, unregister_participant);
    MOCK_INSTALL(interceptor, unregister_datawriter);
    MOCK_INSTALL(interceptor, unregister_datareader);
    MOCK_INSTALL(interceptor, create_local_participant_interceptor_state);
    MOCK_INSTALL(interceptor, set_remote_participant_interceptor_state);
    MOCK_INSTALL(interceptor, create_local_datawriter_interceptor_state);
    MOCK_INSTALL(interceptor, set_remote_datawriter_interceptor_state);
    MOCK_INSTALL(interceptor, create_local_datareader_interceptor_state);
    MOCK_INSTALL(interceptor, set_remote_datareader_interceptor_state);
    MOCK_INSTALL(interceptor, set_local_datawriter_interceptor_state);
    MOCK_INSTALL(interceptor, return_interceptor_state);
    MOCK_INSTALL(interceptor, transform_outgoing_local_datawriter_interceptor_state);
    MOCK_INSTALL(interceptor, transform_incoming_local_datawriter_interceptor_state);
    MOCK_INSTALL(interceptor, transform_outgoing_serialized_data);
    MOCK_INSTALL(interceptor, transform_outgoing_datawriter_submessage);
    MOCK_INSTALL(interceptor, transform_outgoing_datareader_submessage);
    MOCK_INSTALL(interceptor, transform_outgoing_rtps_message);
    MOCK_INSTALL(interceptor, preprocess_interceptor_submsg);
    MOCK_INSTALL(interceptor, transform_incoming_rtps_message);
    MOCK_INSTALL(interceptor, transform_incoming_datawriter_submessage);
    MOCK_INSTALL(interceptor, transform_incoming_datareader_submessage);
    MOCK_INSTALL(interceptor, transform_incoming_serialized_data);
    MOCK_INSTALL(interceptor, get_transformed_outgoing_serialized_sample_size);
    if (overheads != nullptr) {
        mock->overheads[0] = (DDS_UnsignedLong)strtoul(overheads, nullptr, 10);
        const char *second = strchr(overheads, ',');
        mock->overheads[1] = second != nullptr ? (DDS_UnsignedLong)strtoul(second + 1, nullptr, 10) : 0;
        s.interceptor.get_datawriter_submessage_overhead = mockWriterOverhead;
        s.interceptor.get_datareader_submessage_overhead = mockReaderOverhead;
        s.interceptor.get_rtps_message_overhead = mockRtpsOverhead;
    }

    MOCK_INSTALL(authentication, validate_local_identity);
    MOCK_INSTALL(authentication, get_identity_token);
    MOCK_INSTALL(authentication, set_permissions_credential_and_token);
    MOCK_INSTALL(authentication, validate_remote_identity);
    MOCK_INSTALL(authentication, begin_handshake_request);
    MOCK_INSTALL(authentication, begin_handshake_reply);
    MOCK_INSTALL(authentication, process_handshake);
    MOCK_INSTALL(authentication, return_handshake_message_token);
    MOCK_INSTALL(authentication, get_authenticated_peer_credential_token);
    MOCK_INSTALL(authentication, get_shared_secret);
    MOCK_INSTALL(authentication, return_sharedsecret_handle);
    MOCK_INSTALL(authentication, return_authenticated_peer_credential_token);
    MOCK_INSTALL(authentication, return_identity_token);
    MOCK_INSTALL(authentication, return_handshake_handle);
    MOCK_INSTALL(authentication, return_identity_handle);
    if (optional) {
        MOCK_INSTALL(authentication, set_local_participant_trusted_state);
        MOCK_INSTALL(authentication, verify_remote_participant_trusted_state);
        MOCK_INSTALL(authentication, get_max_private_signature_size);
        MOCK_INSTALL(authentication, private_sign);
        MOCK_INSTALL(authentication, verify_private_signature);
        MOCK_INSTALL(authentication, set_remote_participant_info);
    }

    MOCK_INSTALL(access_control, validate_local_permissions);
    MOCK_INSTALL(access_control, return_permissions_handle);
    MOCK_INSTALL(access_control, check_create_participant);
    MOCK_INSTALL(access_control, get_permissions_token);
    MOCK_INSTALL(access_control, get_permissions_credential_token);
    MOCK_INSTALL(access_control, return_permissions_token);
    MOCK_INSTALL(access_control, return_permissions_credential_token);
    MOCK_INSTALL(access_control, validate_remote_permissions);
    MOCK_INSTALL(access_control, check_remote_participant);
    MOCK_INSTALL(access_control, check_create_datawriter);
    MOCK_INSTALL(access_control, check_create_datareader);
    MOCK_INSTALL(access_control, check_create_topic);
    MOCK_INSTALL(access_control, check_remote_datawriter);
    MOCK_INSTALL(access_control, check_remote_datareader);
    MOCK_INSTALL(access_control, check_remote_topic);
    MOCK_INSTALL(access_control, check_local_datawriter_match);
    MOCK_INSTALL(access_control, check_local_datareader_match);
    MOCK_INSTALL(access_control, get_participant_sec_attributes);
    MOCK_INSTALL(access_control, get_topic_sec_attributes);
    MOCK_INSTALL(access_control, get_datawriter_sec_attributes);
    MOCK_INSTALL(access_control, get_datareader_sec_attributes);
    MOCK_INSTALL(access_control, return_participant_sec_attributes);
    MOCK_INSTALL(access_control, return_datawriter_sec_attributes);
    MOCK_INSTALL(access_control, return_datareader_sec_attributes);
    *result = propertyValue(properties, "mock.refuse_create") != nullptr ? nullptr : &mock->suite;
    if (*result == nullptr) {
        delete mock;
    }
    lastCreated.store(*result);
}

/* The suite the create function made last (null before any); a kept suite stays readable after deletion. */
extern "C" __attribute__((visibility("default"))) TrustPluginSuite *QELTest_MockTrustSuite_last(void)
{
    return lastCreated.load();
}

/* The operations called so far, in order, separated by ','. */
extern "C" __attribute__((visibility("default"))) const char *QELTest_MockTrustSuite_calls(TrustPluginSuite *suite)
{
    static thread_local std::string joined;
    MockSuite *mock = of(suite);
    std::lock_guard<std::mutex> guard(mock->lock);
    joined.clear();
    for (const std::string &call : mock->calls) {
        joined += joined.empty() ? call : "," + call;
    }
    return joined.c_str();
}

/* The properties the suite was created with, "name=value;" each. */
extern "C" __attribute__((visibility("default"))) const char *QELTest_MockTrustSuite_created(TrustPluginSuite *suite)
{
    return of(suite)->created.c_str();
}

/* How many token texts the suite handed out and has not had back. */
extern "C" __attribute__((visibility("default"))) int QELTest_MockTrustSuite_outstanding(TrustPluginSuite *suite)
{
    MockSuite *mock = of(suite);
    std::lock_guard<std::mutex> guard(mock->lock);
    return (int)mock->allocations.size();
}

/* Deletes a suite created without its delete_function. */
extern "C" __attribute__((visibility("default"))) void QELTest_MockTrustSuite_delete(TrustPluginSuite *suite)
{
    mockSuiteFree(suite);
}
