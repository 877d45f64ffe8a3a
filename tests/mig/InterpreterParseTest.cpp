#include "../netio/NetioLogCapture.h"
#include "InterpreterFixture.h"
#include "mig/Crc32.h"
#include "mig/MigLog.h"

namespace {

const uint32_t kSender = 0x55;
const uint32_t kWriter = 0x102;
const uint32_t kReaderA = 0x107;
const uint32_t kReaderB = 0x207;
const uint32_t kReaderC = 0x307;

class MigLogCapture : public NetioLogCapture {
public:
    MigLogCapture()
    {
        saved_ = MIGLog_g_masks;
        MIGLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_REMOTE);
    }
    ~MigLogCapture() { MIGLog_setMasks(saved_.submoduleMask, saved_.verbosityMask); }

private:
    QELLogModuleMasks saved_;
};

/*
 * Records its calls through the recorder and, in its first, registers the recorder under reader B of the same writer
 * through the registering worker (the parsing one, or another thread's), then, when given a second worker, under
 * reader C through that one.
 */
struct RegisteringListener {
    MIGInterpreterListener base;
    RecordingListener *recorder;
    MIGInterpreter *interpreter;
    REDAWorker *registering;
    REDAWorker *thenRegistering;
    bool registered;

    void registerRecorder(uint32_t reader, int tag, REDAWorker *through)
    {
        const MIGInterpreterListenerKey key = {kSender, 2, 3, kWriter, reader};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        memcpy(data, &tag, sizeof(tag));
        EXPECT_TRUE(MIGInterpreter_assertListener(interpreter, &key, &recorder->base, data, through));
    }
    static void onSubmessage(MIGInterpreterListener *self, MIGInterpreterContext *context,
                             const QELNtpTime *receptionTime, const void *registrationData, REDAWorker *worker)
    {
        RegisteringListener *listener = reinterpret_cast<RegisteringListener *>(self);
        RecordingListener::onSubmessage(&listener->recorder->base, context, receptionTime, registrationData, worker);
        if (listener->registered) {
            return;
        }
        listener->registered = true;
        listener->registerRecorder(kReaderB, 2, listener->registering);
        if (listener->thenRegistering != nullptr) {
            listener->registerRecorder(kReaderC, 3, listener->thenRegistering);
        }
    }
};

/* A submessage header followed by a body of zeros. */
std::vector<int> withZeros(std::initializer_list<int> head, size_t zeros)
{
    std::vector<int> bytes(head);
    bytes.resize(bytes.size() + zeros, 0);
    return bytes;
}

} // namespace

TEST_F(InterpreterFixture, ShortAndEmptyMessages)
{
    auto message = header(kSender);
    parse(std::vector<unsigned char>(message.begin(), message.begin() + 19));
    EXPECT_EQ(1u, statistics().shortMessageCount);
    EXPECT_EQ(0u, statistics().parsedMessageCount);
    parse(message);
    EXPECT_EQ(1u, statistics().parsedMessageCount);
    auto bad = message;
    bad[3] = 'Q';
    parse(bad);
    EXPECT_EQ(1u, statistics().unknownMagicCount);
}

TEST_F(InterpreterFixture, VersionsOfTheHeader)
{
    MigLogCapture log;
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    struct Case {
        uint8_t major;
        uint8_t minor;
        bool accepted;
        const char *logged;
    };
    const Case cases[] = {{2, 0, false, "version 2.X"}, {2, 1, true, nullptr}, {2, 255, true, nullptr},
                          {3, 3, false, "!version\n"}};
    for (const Case &c : cases) {
        calls.clear();
        log.clear();
        auto message = header(kSender, c.minor);
        message[4] = c.major;
        appendHeartbeat(message, kReaderA, kWriter);
        parse(message);
        EXPECT_EQ(c.accepted ? 1u : 0u, calls.size()) << (int)c.minor;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.output();
        }
    }
}

TEST_F(InterpreterFixture, HeartbeatToEveryReaderOrToTheOneNamed)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    ASSERT_TRUE(listen(kSender, kWriter, kReaderB, 2));
    ASSERT_TRUE(listen(kSender, kWriter + 0x100, kReaderA, 3)); /* another writer: never called */
    auto message = header(kSender);
    appendHeartbeat(message, 0, kWriter);
    appendHeartbeat(message, kReaderB, kWriter);
    parse(message);
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(1, calls[0].tag);
    EXPECT_EQ(2, calls[1].tag);
    EXPECT_EQ(2, calls[2].tag);
    EXPECT_EQ(kWriter, calls[2].writerId);
    EXPECT_EQ(20u, calls[2].body.size()); /* after the entity ids */
    EXPECT_EQ(MIG_RTPS_HEARTBEAT, calls[2].id);
    EXPECT_EQ(1u, statistics().submessageCount[MIG_RTPS_HEARTBEAT] - 1);
}

TEST_F(InterpreterFixture, AckNackIsLookedUpWithTheReaderAsRemote)
{
    ASSERT_TRUE(listen(kSender, kReaderA, kWriter, 7));
    auto message = header(kSender);
    appendRaw(message, {MIG_RTPS_ACKNACK, 0x01, 24, 0, 0, 0, 0x01, 0x07, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 1, 0, 0, 0,
                        0, 0, 0, 0, 1, 0, 0, 0});
    parse(message);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(7, calls[0].tag);
    EXPECT_EQ(kReaderA, calls[0].readerId);
}

TEST_F(InterpreterFixture, ZeroPrefixIsAFallBackPerSubmessage)
{
    ASSERT_TRUE(listen(0, kWriter, kReaderA, 10));
    auto message = header(kSender);
    appendHeartbeat(message, kReaderA, kWriter);
    parse(message);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(10, calls[0].tag);

    /* Once the sender's prefix has a listener, the zero-prefix one goes quiet for that sender. */
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 11));
    ASSERT_TRUE(listen(0, kWriter + 1, kReaderA, 12));
    calls.clear();
    appendHeartbeat(message, kReaderA, kWriter + 1); /* falls back */
    appendHeartbeat(message, kReaderA, kWriter);     /* the sender's own again */
    parse(message);
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(11, calls[0].tag);
    EXPECT_EQ(12, calls[1].tag);
    EXPECT_EQ(11, calls[2].tag);
}

/*
 * A listener registered by another thread while a message is parsed is not called for any of that message's
 * submessages, only for later messages; one registered on the parsing worker, by a listener it calls, is called for
 * the rest of the message, the submessage being handed out included.
 */
TEST_F(InterpreterFixture, AListenerRegisteredDuringAParseByAnotherThreadGetsOnlyLaterMessages)
{
    REDAWorker *other = REDAWorkerFactory_createWorker(factory, "otherThread");
    ASSERT_NE(nullptr, other);
    struct Case {
        const char *name;
        bool byTheParsingWorker;
        bool thenByTheParsingWorker;   /* a second registration, under reader C, after the first */
        std::vector<int> firstMessage; /* the tags called, in order */
        std::vector<int> nextMessage;
    };
    const Case cases[] = {
        {"another thread's worker", false, false, {1, 1}, {1, 2}},
        {"the parsing worker", true, false, {1, 2, 1, 2}, {1, 2}},
        /* The parsing worker's own registration does not let in the other thread's that came before it. */
        {"another thread's worker, then the parsing worker", false, true, {1, 3, 1, 3}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeInterpreter(nullptr);
        REDAWorker *registering = c.byTheParsingWorker ? worker : other;
        REDAWorker *thenRegistering = c.thenByTheParsingWorker ? worker : nullptr;
        RegisteringListener first = {
            {RegisteringListener::onSubmessage}, &listener, interpreter, registering, thenRegistering, false};
        const MIGInterpreterListenerKey key = {kSender, 2, 3, kWriter, kReaderA};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {1};
        ASSERT_TRUE(MIGInterpreter_assertListener(interpreter, &key, &first.base, data, worker));
        calls.clear();
        auto message = header(kSender);
        appendHeartbeat(message, 0, kWriter);
        appendHeartbeat(message, 0, kWriter);
        parse(message);
        std::vector<int> tags;
        for (const Received &r : calls)
            tags.push_back(r.tag);
        EXPECT_EQ(c.firstMessage, tags);

        calls.clear();
        auto next = header(kSender);
        appendHeartbeat(next, 0, kWriter);
        parse(next);
        tags.clear();
        for (const Received &r : calls)
            tags.push_back(r.tag);
        EXPECT_EQ(c.nextMessage, tags);
        destroyInterpreter();
    }
    REDAWorkerFactory_destroyWorker(factory, other);
}

TEST_F(InterpreterFixture, InfoDestinationSuppressesOtherParticipants)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    auto message = header(kSender);
    appendRaw(message, {MIG_RTPS_INFO_DST, 0x01, 12, 0, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9});
    appendHeartbeat(message, kReaderA, kWriter);
    appendRaw(message, {MIG_RTPS_INFO_DST, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    appendHeartbeat(message, kReaderA, kWriter);
    parse(message);
    ASSERT_EQ(1u, calls.size()); /* only after the zero prefix, which means this participant */
    EXPECT_EQ(2u, statistics().submessageCount[MIG_RTPS_HEARTBEAT]);
}

TEST_F(InterpreterFixture, UnknownSubmessageIds)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    for (int id : {0x41, 0x81, 0x01, 0x05}) {
        calls.clear();
        auto message = header(kSender);
        appendRaw(message, {id, 0x01, 4, 0, 1, 2, 3, 4});
        appendHeartbeat(message, kReaderA, kWriter);
        parse(message);
        EXPECT_EQ(id == 0x41 ? 0u : 1u, calls.size()) << id;
    }
}

TEST_F(InterpreterFixture, LengthZeroAndTimestamps)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    auto message = header(kSender);
    appendRaw(message, {MIG_RTPS_INFO_TS, 0x01, 8, 0, 7, 0, 0, 0, 9, 0, 0, 0});
    appendHeartbeat(message, kReaderA, kWriter);
    appendRaw(message, {MIG_RTPS_INFO_TS, 0x03, 0, 0}); /* invalidate: takes no octets */
    /* DATA with length 0: to the end of the message. */
    appendRaw(message, {MIG_RTPS_DATA, 0x05, 0, 0, 0x12, 0x34, 16, 0, 0, 0, 0x01, 0x07, 0, 0, 0x01, 0x02, 0, 0, 0, 0,
                        1, 0, 0, 0, 0, 1, 0, 0, 'a', 'b', 'c', 'd'});
    parse(message);
    ASSERT_EQ(2u, calls.size());
    EXPECT_TRUE(calls[0].timestampValid);
    EXPECT_EQ(7, calls[0].timestamp.sec);
    EXPECT_FALSE(calls[1].timestampValid);
    EXPECT_EQ(0x1234, calls[1].extraFlags);
    EXPECT_EQ(8, calls[1].octetsToInlineQos);
    EXPECT_EQ(16u, calls[1].body.size());
    EXPECT_EQ(1u, statistics().parsedMessageCount);
}

TEST_F(InterpreterFixture, MalformedInputIsDroppedWithoutReadingPastIt)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    struct Case {
        const char *what;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {"length past the message", {MIG_RTPS_HEARTBEAT, 0x01, 60, 0, 0, 0, 1, 7, 0, 0, 1, 2}},
        {"endpoint body under 8", {MIG_RTPS_HEARTBEAT, 0x01, 4, 0, 0, 0, 1, 7}},
        {"data body under 12", {MIG_RTPS_DATA, 0x01, 8, 0, 0, 0, 16, 0, 0, 0, 1, 7}},
        {"octetsToInlineQos below 8", {MIG_RTPS_DATA, 0x01, 12, 0, 0, 0, 4, 0, 0, 0, 1, 7, 0, 0, 1, 2}},
        {"octetsToInlineQos past the end", {MIG_RTPS_DATA, 0x01, 12, 0, 0, 0, 40, 0, 0, 0, 1, 7, 0, 0, 1, 2}},
        {"further header cut short", {'R', 'T', 'P', 'S', 2, 3, 1, 1}},
        {"INFO_DST body under 12", {MIG_RTPS_INFO_DST, 0x01, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"unaligned", {MIG_RTPS_PAD, 0x01, 1, 0, 0}},
        {"secure prefix without buffers", {MIG_RTPS_SEC_PREFIX, 0x01, 0, 0}},
        {"secure message without buffers", {MIG_RTPS_SRTPS_PREFIX, 0x01, 0, 0}},
        {"INFO_TS body under 8", {MIG_RTPS_INFO_TS, 0x01, 4, 0, 1, 2, 3, 4}},
        {"INFO_SRC body under 20", {MIG_RTPS_INFO_SRC, 0x01, 16, 0, 1, 2, 3, 4, 2, 3, 1, 1, 0, 0, 0, 9, 0, 0, 0, 2}},
        {"INFO_REPLY_IP4 body under 8", {MIG_RTPS_INFO_REPLY_IP4, 0x01, 4, 0, 1, 0, 0, 10}},
        {"INFO_REPLY_IP4 without its multicast part",
         {MIG_RTPS_INFO_REPLY_IP4, 0x03, 8, 0, 1, 0, 0, 10, 0xF3, 0x1C, 0, 0}},
        {"INFO_REPLY body under 32", withZeros({MIG_RTPS_INFO_REPLY, 0x01, 28, 0}, 28)},
        {"INFO_REPLY without its multicast part", withZeros({MIG_RTPS_INFO_REPLY, 0x03, 32, 0}, 32)},
        {"INFO_SRC of protocol 3",
         {MIG_RTPS_INFO_SRC, 0x00, 0, 20, 1, 2, 3, 4, 3, 1, 1, 1, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 3}},
    };
    for (const Case &c : cases) {
        calls.clear();
        auto message = header(kSender);
        for (int b : c.bytes) {
            message.push_back((unsigned char)b);
        }
        appendHeartbeat(message, kReaderA, kWriter);
        /* Exactly the message's bytes in their own block, so that a read past them is caught. */
        parse(message);
        EXPECT_EQ(0u, calls.size()) << c.what;
    }
}

/* What follows a further header is its sender's: dispatched to the endpoints registered for that sender. */
TEST_F(InterpreterFixture, FurtherHeaderChangesTheSourceAndTheLookup)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    ASSERT_TRUE(listen(0x66, kWriter, kReaderA, 2));
    auto message = header(kSender);
    auto second = header(0x66);
    message.insert(message.end(), second.begin(), second.end());
    appendHeartbeat(message, kReaderA, kWriter);
    parse(message);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(2, calls[0].tag);
    EXPECT_EQ(0x66u, calls[0].source.hostId);
}

TEST_F(InterpreterFixture, CrcIsCheckedWithoutWritingTheBuffer)
{
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.checkCrc = 1;
    makeInterpreter(&property);
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    auto message = header(kSender);
    appendRaw(message, {MIG_RTPS_CRC, 0x01, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    appendHeartbeat(message, kReaderA, kWriter);
    MIGRtps_write32(message.data() + 24, (uint32_t)message.size(), QEL_TRUE);
    MIGRtps_write32(message.data() + 28, MIGCrc32_update(0, message.data(), message.size()), QEL_TRUE);
    const auto original = message;
    parse(message);
    EXPECT_EQ(1u, calls.size());
    EXPECT_EQ(original, message);

    auto corrupted = message;
    corrupted[50] ^= 0x10; /* inside the heartbeat's sequence numbers */
    parse(corrupted);
    EXPECT_EQ(1u, calls.size());
    EXPECT_EQ(1u, statistics().crcErrorCount);
    EXPECT_EQ(1u, statistics().crcErrorCountChange);
    EXPECT_EQ(5, statistics().lastCrcErrorTime.sec);

    for (uint32_t covered : {31u, (uint32_t)message.size() + 1}) {
        auto wrongLength = message;
        MIGRtps_write32(wrongLength.data() + 24, covered, QEL_TRUE);
        parse(wrongLength);
    }
    EXPECT_EQ(3u, statistics().crcErrorCount);

    property.checkCrc = 0;
    MIGInterpreter_setProperty(interpreter, &property);
    parse(corrupted);
    EXPECT_EQ(2u, calls.size());
}

TEST_F(InterpreterFixture, ProtectedParticipantsAcceptOnlyTheBuiltinWriters)
{
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.isRtpsProtected = 1;
    makeInterpreter(&property);
    ASSERT_TRUE(listen(kSender, MIG_RTPS_OBJECT_ID_WRITER_SPDP, 0x000100c7, 1));
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 2));
    auto message = header(kSender);
    appendHeartbeat(message, 0x000100c7, MIG_RTPS_OBJECT_ID_WRITER_SPDP);
    appendHeartbeat(message, kReaderA, kWriter);
    appendHeartbeat(message, 0x000100c7, MIG_RTPS_OBJECT_ID_WRITER_SPDP);
    parse(message);
    ASSERT_EQ(1u, calls.size()); /* the second drops the whole rest */
    EXPECT_EQ(1, calls[0].tag);
}

namespace {

/* Security stand-in: a protected span is SEC_PREFIX, the plain submessage, SEC_POSTFIX; decoding strips both. */
struct StripInterceptor {
    MIGSecurityInterceptor base;
    int calls;
    bool fail = false;
    std::vector<int32_t> spans = {};             /* the length of every span handed in */
    std::vector<MIGRtpsGuidPrefix> sources = {}; /* the sender each was decoded for */
    static QELBool decode(MIGSecurityInterceptor *self, REDABuffer *out, const REDABuffer *in, int32_t kind,
                          const MIGRtpsGuidPrefix *source, REDAWorker *)
    {
        StripInterceptor *interceptor = reinterpret_cast<StripInterceptor *>(self);
        ++interceptor->calls;
        interceptor->spans.push_back(in->length);
        interceptor->sources.push_back(*source);
        if (interceptor->fail) {
            return QEL_FALSE;
        }
        if (kind == MIG_SECURITY_DECODE_MESSAGE) {
            /* The message without its SRTPS_PREFIX (right after the header). */
            memcpy(out->pointer, in->pointer, 20);
            memcpy(out->pointer + 20, in->pointer + 24, (size_t)(in->length - 24));
            out->length = in->length - 4;
            return QEL_TRUE;
        }
        /* The protected submessage after the 8-octet SEC_PREFIX, whatever follows it. */
        const unsigned char *protectedSubmessage = (const unsigned char *)in->pointer + 8;
        int32_t inner = 4 + MIGRtps_read16(protectedSubmessage + 2, (protectedSubmessage[1] & MIG_RTPS_FLAG_E) != 0);
        memcpy(out->pointer, in->pointer + 8, (size_t)inner);
        out->length = inner;
        return QEL_TRUE;
    }
};

} // namespace

TEST_F(InterpreterFixture, SecureSubmessagesAndMessagesAreDecodedFirst)
{
    StripInterceptor interceptor = {{StripInterceptor::decode}, 0};
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.useSecureBuffers = 1;
    property.isRtpsProtected = 1;
    property.securityInterceptor = &interceptor.base;
    makeInterpreter(&property);
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    auto message = header(kSender);
    appendRaw(message, {MIG_RTPS_SRTPS_PREFIX, 0x01, 0, 0});
    appendRaw(message, {MIG_RTPS_SEC_PREFIX, 0x01, 4, 0, 0, 0, 0, 0});
    appendHeartbeat(message, kReaderA, kWriter);
    appendRaw(message, {MIG_RTPS_SEC_POSTFIX, 0x01, 4, 0, 0, 0, 0, 0});
    appendHeartbeat(message, kReaderA, kWriter);
    parse(message);
    EXPECT_EQ(2, interceptor.calls);
    EXPECT_EQ(2u, calls.size()); /* a decoded message passes the protection test */

    property.securityInterceptor = nullptr;
    MIGInterpreter_setProperty(interpreter, &property);
    calls.clear();
    parse(message);
    EXPECT_EQ(0u, calls.size());
}

/*
 * Listeners learn whether their submessage came out of a secure submessage envelope: a whole protected message
 * alone says who sent it, not that the endpoint's submessage was protected.
 */
TEST_F(InterpreterFixture, ListenersAreToldWhichSubmessagesCameProtected)
{
    StripInterceptor interceptor = {{StripInterceptor::decode}, 0};
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.useSecureBuffers = 1;
    property.securityInterceptor = &interceptor.base;
    makeInterpreter(&property);
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    const struct {
        const char *what;
        bool wholeMessage;   /* all of it after an SRTPS_PREFIX */
        bool secureEnvelope; /* the heartbeat between SEC_PREFIX and SEC_POSTFIX */
    } cases[] = {
        {"plain", false, false},
        {"in a secure envelope", false, true},
        {"in a protected message", true, false},
        {"in a secure envelope of a protected message", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        auto message = header(kSender);
        if (c.wholeMessage)
            appendRaw(message, {MIG_RTPS_SRTPS_PREFIX, 0x01, 0, 0});
        if (c.secureEnvelope)
            appendRaw(message, {MIG_RTPS_SEC_PREFIX, 0x01, 4, 0, 0, 0, 0, 0});
        appendHeartbeat(message, kReaderA, kWriter);
        if (c.secureEnvelope)
            appendRaw(message, {MIG_RTPS_SEC_POSTFIX, 0x01, 4, 0, 0, 0, 0, 0});
        appendHeartbeat(message, kReaderA, kWriter); /* always plain */
        parse(message);
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(c.secureEnvelope, calls[0].submessageProtected != 0);
        EXPECT_FALSE(calls[1].submessageProtected);
    }
}

/*
 * Secure content is decoded for the participant whose endpoints it is dispatched to: an INFO_SRC or a further
 * header naming another participant before it changes both, never one without the other.
 */
TEST_F(InterpreterFixture, SecureContentIsDecodedForTheSenderItIsDispatchedAs)
{
    StripInterceptor interceptor = {{StripInterceptor::decode}, 0};
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.useSecureBuffers = 1;
    property.securityInterceptor = &interceptor.base;
    makeInterpreter(&property);
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    ASSERT_TRUE(listen(0x77, kWriter, kReaderA, 2));
    /* INFO_SRC, big-endian, version 2.3: the participant {0x77, 2, 3}. */
    const std::vector<unsigned char> infoSource = {
        MIG_RTPS_INFO_SRC, 0x00, 0, 20, 127, 0, 0, 1, 2, 3, 1, 1, 0, 0, 0, 0x77, 0, 0, 0, 2, 0, 0, 0, 3};
    const std::vector<unsigned char> furtherHeader = header(0x77);
    for (const auto *before : {&infoSource, &furtherHeader}) {
        for (bool wholeMessage : {false, true}) {
            SCOPED_TRACE(std::string(before == &infoSource ? "INFO_SRC" : "header") +
                         (wholeMessage ? ", protected message" : ", secure envelope"));
            calls.clear();
            interceptor.sources.clear();
            auto message = header(kSender);
            message.insert(message.end(), before->begin(), before->end());
            if (wholeMessage) {
                appendRaw(message, {MIG_RTPS_SRTPS_PREFIX, 0x01, 0, 0});
            } else {
                appendRaw(message, {MIG_RTPS_SEC_PREFIX, 0x01, 4, 0, 0, 0, 0, 0});
            }
            appendHeartbeat(message, kReaderA, kWriter);
            parse(message);
            ASSERT_FALSE(interceptor.sources.empty());
            EXPECT_EQ(0x77u, interceptor.sources[0].hostId);
            if (!wholeMessage) {
                /* The stand-in strips a whole message's first four octets after the header: only here is it whole. */
                ASSERT_EQ(1u, calls.size());
                EXPECT_EQ(2, calls[0].tag); /* the endpoints of the participant whose keys decoded it */
                EXPECT_EQ(0x77u, calls[0].source.hostId);
            }
        }
    }
}

TEST_F(InterpreterFixture, RegistrationsAndRemoval)
{
    MigLogCapture log;
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    EXPECT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    EXPECT_TRUE(log.contains("already created")) << log.output();
    EXPECT_FALSE(listen(kSender, kWriter, kReaderA, 2));
    EXPECT_TRUE(log.contains("!assert 0X55,0X2,0X3,0X102,0X107")) << log.output();
    MIGInterpreterListenerKey key = {kSender, 2, 3, kWriter, kReaderA};
    EXPECT_TRUE(MIGInterpreter_remove(interpreter, &key, worker));
    EXPECT_FALSE(MIGInterpreter_remove(interpreter, &key, worker));
    EXPECT_FALSE(MIGInterpreter_assertListener(interpreter, &key, nullptr, &key, worker));
    auto message = header(kSender);
    appendHeartbeat(message, kReaderA, kWriter);
    parse(message);
    EXPECT_EQ(0u, calls.size());
    /* Deleting before shutdown is refused. */
    MIGInterpreter_delete(interpreter, worker);
    EXPECT_EQ(MIG_INTERPRETER_STATE_CREATED, MIGInterpreter_getState(interpreter));
    destroyInterpreter();
    EXPECT_EQ(1, stoppedCount);
}

/* INFO_REPLY: 16-octet addresses, reversed in a little-endian body, each followed by its port. */
TEST_F(InterpreterFixture, SixteenOctetReplyAddressesFromInfoReply)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    const unsigned char unicast[16] = {0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const unsigned char multicast[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    auto message = header(kSender);
    /* Big-endian, with a multicast part: each address and port in a 32-octet slot. */
    std::vector<unsigned char> body(64, 0);
    memcpy(body.data(), unicast, 16);
    body[18] = 0x1D; /* port 7437 */
    body[19] = 0x0D;
    memcpy(body.data() + 32, multicast, 16);
    body[51] = 0xE8; /* port 7400 */
    body[50] = 0x1C;
    std::vector<unsigned char> submessage = {MIG_RTPS_INFO_REPLY, 0x02, 0, 64};
    submessage.insert(submessage.end(), body.begin(), body.end());
    message.insert(message.end(), submessage.begin(), submessage.end());
    appendHeartbeat(message, kReaderA, kWriter);
    /* Little-endian, no multicast part: the address octets come in reverse order. */
    std::vector<unsigned char> reversed = {MIG_RTPS_INFO_REPLY, 0x01, 32, 0};
    for (int i = 15; i >= 0; --i) {
        reversed.push_back(unicast[i] == 2 ? 3 : unicast[i]);
    }
    const unsigned char port[16] = {0x0E, 0x1D, 0, 0};
    reversed.insert(reversed.end(), port, port + 16);
    message.insert(message.end(), reversed.begin(), reversed.end());
    appendHeartbeat(message, kReaderA, kWriter);
    parse(message);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0, memcmp(unicast, calls[0].unicastReplyAddress, 16));
    EXPECT_EQ(7437u, calls[0].unicastReplyPort);
    EXPECT_EQ(0, memcmp(multicast, calls[0].multicastReplyAddress, 16));
    EXPECT_EQ(7400u, calls[0].multicastReplyPort);
    unsigned char second[16];
    memcpy(second, unicast, 16);
    second[15] = 3;
    EXPECT_EQ(0, memcmp(second, calls[1].unicastReplyAddress, 16));
    EXPECT_EQ(7438u, calls[1].unicastReplyPort);
    EXPECT_EQ(0u, calls[1].multicastReplyPort);
    const unsigned char zero[16] = {0};
    EXPECT_EQ(0, memcmp(zero, calls[1].multicastReplyAddress, 16));
}

/*
 * INFO_REPLY as other implementations write it: a unicast and, with the multicast flag, a multicast list of locators
 * (a count, then kind, port and 16-octet address each). The first UDP locator of each list is the reply; the
 * submessages after it are dispatched.
 */
TEST_F(InterpreterFixture, InfoReplyOfLocatorLists)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    struct Locator {
        uint32_t kind;
        uint32_t port;
        std::vector<unsigned char> address; /* 16 octets */
    };
    const std::vector<unsigned char> v4 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 7};
    const std::vector<unsigned char> v4Group = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, 1};
    const std::vector<unsigned char> v6 = {0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    const std::vector<unsigned char> zero(16, 0);
    struct Case {
        const char *what;
        bool little;
        std::vector<Locator> unicast;
        bool withMulticast;
        std::vector<Locator> multicast;
        std::vector<unsigned char> unicastReply;
        uint32_t unicastPort;
        std::vector<unsigned char> multicastReply;
        uint32_t multicastPort;
    };
    const Case cases[] = {
        {"one UDPv4 locator, little-endian", true, {{1, 7412, v4}}, false, {}, v4, 7412, zero, 0},
        {"one UDPv4 locator, big-endian", false, {{1, 7412, v4}}, false, {}, v4, 7412, zero, 0},
        {"unicast and multicast", true, {{1, 7412, v4}}, true, {{1, 7401, v4Group}}, v4, 7412, v4Group, 7401},
        {"a shared-memory locator before a UDPv6 one, big-endian",
         false,
         {{0x1000000, 3, v4}, {2, 7413, v6}},
         true,
         {},
         v6,
         7413,
         zero,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        std::vector<unsigned char> body;
        const auto word = [&](uint32_t value) {
            for (int i = 0; i < 4; ++i) {
                body.push_back((unsigned char)(value >> (8 * (c.little ? i : 3 - i))));
            }
        };
        for (const std::vector<Locator> *list : {&c.unicast, &c.multicast}) {
            if (list == &c.multicast && !c.withMulticast) {
                break;
            }
            word((uint32_t)list->size());
            for (const Locator &locator : *list) {
                word(locator.kind);
                word(locator.port);
                body.insert(body.end(), locator.address.begin(), locator.address.end());
            }
        }
        auto message = header(kSender);
        message.push_back(MIG_RTPS_INFO_REPLY);
        message.push_back((unsigned char)((c.little ? 1 : 0) | (c.withMulticast ? MIG_RTPS_INFO_REPLY_FLAG_M : 0)));
        message.push_back((unsigned char)(c.little ? body.size() : body.size() >> 8));
        message.push_back((unsigned char)(c.little ? body.size() >> 8 : body.size()));
        message.insert(message.end(), body.begin(), body.end());
        appendHeartbeat(message, kReaderA, kWriter);
        parse(message);
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(0, memcmp(c.unicastReply.data(), calls[0].unicastReplyAddress, 16));
        EXPECT_EQ(c.unicastPort, calls[0].unicastReplyPort);
        EXPECT_EQ(0, memcmp(c.multicastReply.data(), calls[0].multicastReplyAddress, 16));
        EXPECT_EQ(c.multicastPort, calls[0].multicastReplyPort);
    }
}

TEST_F(InterpreterFixture, ReplyAddressesAndSourceFromInfoSubmessages)
{
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    ASSERT_TRUE(listen(0x77, kWriter, kReaderA, 2));
    auto message = header(kSender);
    /* INFO_REPLY_IP4, little-endian, with a multicast part: 10.0.0.1:7411 and 239.255.0.1:7400. */
    appendRaw(message, {MIG_RTPS_INFO_REPLY_IP4, 0x03, 16, 0, 1, 0, 0, 10, 0xF3, 0x1C, 0, 0, 1, 0, 255, 239, 0xE8,
                        0x1C, 0, 0});
    appendHeartbeat(message, kReaderA, kWriter);
    /* An all-zero unicast address keeps the previous one; the port is taken as read. */
    appendRaw(message, {MIG_RTPS_INFO_REPLY_IP4, 0x01, 8, 0, 0, 0, 0, 0, 0x10, 0, 0, 0});
    appendHeartbeat(message, kReaderA, kWriter);
    /* INFO_SRC, big-endian: address 192.168.0.1, version 2.1, another participant, whose endpoints get what follows. */
    appendRaw(message, {MIG_RTPS_INFO_SRC, 0x00, 0, 20, 192, 168, 0, 1, 2, 1, 1, 1, 0, 0, 0, 0x77, 0, 0, 0, 2, 0, 0, 0,
                        3});
    appendHeartbeat(message, kReaderA, kWriter);
    parse(message);
    ASSERT_EQ(3u, calls.size());
    const unsigned char unicast[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1};
    const unsigned char multicast[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, 1};
    EXPECT_EQ(0, memcmp(unicast, calls[0].unicastReplyAddress, 16));
    EXPECT_EQ(7411u, calls[0].unicastReplyPort);
    EXPECT_EQ(0, memcmp(multicast, calls[0].multicastReplyAddress, 16));
    EXPECT_EQ(7400u, calls[0].multicastReplyPort);
    EXPECT_EQ(0, memcmp(unicast, calls[1].unicastReplyAddress, 16));
    EXPECT_EQ(16u, calls[1].unicastReplyPort);
    EXPECT_EQ(0u, calls[1].multicastReplyPort);
    EXPECT_EQ(1, calls[1].tag);
    EXPECT_EQ(2, calls[2].tag);
    const unsigned char source[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 192, 168, 0, 1};
    EXPECT_EQ(0, memcmp(source, calls[2].unicastReplyAddress, 16));
    EXPECT_EQ(0x77u, calls[2].source.hostId);
    EXPECT_EQ(0x0201, calls[2].version);
    EXPECT_FALSE(calls[2].timestampValid);
}

/* What a secure span takes in, and what stops it; secure submessages outside a span are passed over. */
TEST_F(InterpreterFixture, SecureSpansAndLoneSecureSubmessages)
{
    StripInterceptor interceptor = {{StripInterceptor::decode}, 0};
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.useSecureBuffers = 1;
    property.securityInterceptor = &interceptor.base;
    makeInterpreter(&property);
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    const std::vector<int> prefix = {MIG_RTPS_SEC_PREFIX, 0x01, 4, 0, 0, 0, 0, 0};
    const std::vector<int> postfix = {MIG_RTPS_SEC_POSTFIX, 0x01, 4, 0, 0, 0, 0, 0};
    const std::vector<int> heartbeat = {-1}; /* stands for a heartbeat to reader A */
    struct Case {
        const char *what;
        std::vector<std::vector<int>> parts; /* then a heartbeat to reader A */
        bool failDecode;
        std::vector<int32_t> spans;
        size_t dispatched;
        const char *logged;
    };
    const Case cases[] = {
        {"span without a postfix", {prefix, heartbeat}, false, {40}, 2, nullptr},
        {"span with a postfix", {prefix, heartbeat, postfix}, false, {48}, 2, nullptr},
        {"protected submessage past the end",
         {prefix, {MIG_RTPS_HEARTBEAT, 0x01, 60, 0}},
         false,
         {},
         0,
         "malformed secure submessage"},
        {"decode fails", {prefix, heartbeat, postfix}, true, {48}, 0, "decode_submessage failure"},
        {"a span inside a decoded span", {prefix, prefix}, false, {16}, 0, nullptr},
        {"lone SEC_BODY", {{MIG_RTPS_SEC_BODY, 0x01, 4, 0, 1, 2, 3, 4}}, false, {}, 1, "skipping SEC_BODY"},
        {"lone SEC_POSTFIX", {postfix}, false, {}, 1, "skipping SEC_POSTFIX"},
        {"lone SRTPS_POSTFIX",
         {{MIG_RTPS_SRTPS_POSTFIX, 0x01, 4, 0, 1, 2, 3, 4}},
         false,
         {},
         1,
         "skipping SRTPS_POSTFIX"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MigLogCapture log;
        calls.clear();
        interceptor.spans.clear();
        interceptor.fail = c.failDecode;
        auto message = header(kSender);
        for (const auto &part : c.parts) {
            if (part == heartbeat) {
                appendHeartbeat(message, kReaderA, kWriter);
                continue;
            }
            for (int b : part) {
                message.push_back((unsigned char)b);
            }
        }
        appendHeartbeat(message, kReaderA, kWriter);
        parse(message);
        EXPECT_EQ(c.spans, interceptor.spans);
        EXPECT_EQ(c.dispatched, calls.size());
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.output();
        }
    }
}

/*
 * A CRC submessage that comes out of a secure span lies in the decoded-submessage buffer, not in the message: its
 * check hashed the message from its start up to where that buffer lies, which for a message above the buffer is
 * a length below zero, read far past both. It is counted and dropped as any CRC that does not cover the message.
 */
TEST_F(InterpreterFixture, CrcSubmessageOutOfASecureSpanIsACrcError)
{
    StripInterceptor interceptor = {{StripInterceptor::decode}, 0};
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.useSecureBuffers = 1;
    property.checkCrc = 1;
    property.securityInterceptor = &interceptor.base;
    makeInterpreter(&property);
    ASSERT_TRUE(listen(kSender, kWriter, kReaderA, 1));
    for (uint32_t covered : {32u, 64u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(covered);
        calls.clear();
        auto message = header(kSender);
        appendRaw(message, {MIG_RTPS_SEC_PREFIX, 0x01, 4, 0, 0, 0, 0, 0});
        appendRaw(message, {MIG_RTPS_CRC, 0x01, 8, 0, (int)(covered & 0xFF), (int)((covered >> 8) & 0xFF),
                            (int)((covered >> 16) & 0xFF), (int)(covered >> 24), 0, 0, 0, 0});
        appendHeartbeat(message, kReaderA, kWriter);
        /* On the stack, above the heap's decode buffer. */
        unsigned char received[128];
        ASSERT_LE(message.size(), sizeof(received));
        memcpy(received, message.data(), message.size());
        QELNetioReceivedMessage datagram = {};
        datagram.message.buffer.length = (int32_t)message.size();
        datagram.message.buffer.pointer = (char *)received;
        datagram.message.loanToken = -1;
        const uint64_t errors = statistics().crcErrorCount;
        MIGInterpreter_parse(interpreter, MIGInterpreter_getContext(interpreter, worker), &datagram, worker);
        EXPECT_EQ(errors + 1, statistics().crcErrorCount);
        EXPECT_TRUE(calls.empty());
    }
}
