#ifndef QEL_TESTS_PRES_PARTICIPANT_TESTSECURITYPLUGIN_H
#define QEL_TESTS_PRES_PARTICIPANT_TESTSECURITYPLUGIN_H

#include <stdint.h>
#include <string.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pres/common/SecurityPlugin.h"
#include "pres/participant/SecurityChannel.h"
#include "reda/Buffer.h"

/*
 * A security plug-in suite whose answers the test scripts: handles are
 * numbered from 0x100, every call is logged by slot name, lines of the log
 * slot are kept as "<level> <text>". One suite per participant.
 */
struct TestSecuritySuite {
    PRESSecurityPlugin table;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    uintptr_t nextHandle = 0x100;
    PRESSecurityChannel *channel = nullptr; /* where auth-request samples come from */

    /* The first validation: its result, and whether it gives a handshake handle and an auth request. */
    int32_t preAuthenticationResult = PRES_SECURITY_VALIDATION_OK;
    bool givesHandshakeHandle = false;
    bool givesAuthRequest = false;
    uint8_t lastVersion[6] = {};
    bool trustedStateMatches = true;
    bool authorizes = true;
    bool givesCryptoHandle = true;
    bool givesTokenSample = false;
    /* The authorization registers the peer with the crypto plug-in, then fails in a later step. */
    bool registersThenRefuses = false;
    /* Handshake steps answer from these queues; empty: 4 for a reply, 0 for a processed message. */
    std::deque<int32_t> replyResults;
    std::deque<int32_t> processResults;
    bool signatureValid = true;
    bool matchPermitted = true;
    bool registersEndpoint = true;
    bool acceptsTokens = true;
    bool remoteEndpointAllowed = true;
    int32_t lastKind = 0;
    /* Decoding: whether each transform succeeds, the submessage category, and the last handles seen. */
    bool decodes = true;
    bool preprocesses = true;
    int32_t category = 1;
    PRESSecurityHandle lastLocal = nullptr;
    PRESSecurityHandle lastRemote = nullptr;
    char decoded[4] = {'d', 'e', 'c', 0};

    static std::map<const PRESParticipant *, TestSecuritySuite *> &registry()
    {
        static std::map<const PRESParticipant *, TestSecuritySuite *> suites;
        return suites;
    }
    static TestSecuritySuite &of(const PRESParticipant *participant) { return *registry()[participant]; }
    void *handle() { return (void *)nextHandle++; }
    void call(const char *slot) { calls.push_back(slot); }
    int count(const std::string &slot) const
    {
        int n = 0;
        for (const std::string &name : calls) {
            n += name == slot ? 1 : 0;
        }
        return n;
    }
    bool logged(const std::string &text) const
    {
        for (const std::string &line : lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TestSecuritySuite() { memset(&table, 0, sizeof(table)); }
    void attach(PRESParticipant *participant)
    {
        registry()[participant] = this;
        table.returnIdentityHandle = &giveBack<0>;
        table.returnPermissionsHandle = &giveBack<2>;
        table.unregisterParticipant = &giveBack<4>;
        table.returnHandshakeHandle = &giveBack<7>;
        table.returnSharedSecretHandle = &giveBack<9>;
        table.unregisterDataReader = &giveBack<18>;
        table.unregisterDataWriter = &giveBack<19>;
        table.log = &log;
        table.getPreAuthenticatedRemoteParticipantSecurityState = &preAuthenticate;
        table.getAuthenticatedRemoteParticipantSecurityState = &authenticate;
        table.verifyRemoteParticipantTrustedState = &verifyTrusted;
        table.verifyPrivateSignature = &verifySignature;
        table.beginHandshakeReply = &beginReply;
        table.processHandshake = &process;
        table.checkMatchPermissions = &checkMatch;
        table.registerMatchedRemoteEndpoint = &registerEndpoint;
        table.setRemoteParticipantInterceptorState = &setTokens;
        table.checkRemoteDataReader = &checkReader;
        table.checkRemoteDataWriter = &checkWriter;
        table.decodeRtpsMessage = &decodeMessage;
        table.preprocessSecureSubmessage = &preprocess;
        table.decodeDataReaderSubmessage = &decodeReader;
        table.decodeDataWriterSubmessage = &decodeWriter;
    }
    static void detach(PRESParticipant *participant) { registry().erase(participant); }

    template <int Slot>
    static QELBool giveBack(PRESParticipant *participant, void *)
    {
        static const char *const names[] = {"returnIdentityHandle",
                                            "",
                                            "returnPermissionsHandle",
                                            "",
                                            "unregisterParticipant",
                                            "",
                                            "",
                                            "returnHandshakeHandle",
                                            "",
                                            "returnSharedSecretHandle",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "",
                                            "unregisterDataReader",
                                            "unregisterDataWriter"};
        of(participant).call(names[Slot]);
        return QEL_TRUE;
    }
    static QELBool log(PRESParticipant *participant, int32_t level, const char *category, const char *,
                       const char *text)
    {
        of(participant).lines.push_back(std::to_string(level) + " " + category + " " + text);
        return QEL_TRUE;
    }
    static int32_t preAuthenticate(PRESParticipant *participant, PRESSecurityHandle *identityHandle,
                                   PRESSecurityHandle *handshakeHandle, void *, void *authRequestSample, const void *,
                                   const uint32_t *, const void *version, PRESSecurityHandle, const void *,
                                   const void *)
    {
        TestSecuritySuite &suite = of(participant);
        suite.call("getPreAuthenticatedRemoteParticipantSecurityState");
        memcpy(suite.lastVersion, version, sizeof(suite.lastVersion));
        *identityHandle = suite.handle();
        if (suite.givesHandshakeHandle) {
            *handshakeHandle = suite.handle();
        }
        if (suite.givesAuthRequest && suite.channel != nullptr) {
            *(void **)authRequestSample =
                PRESSecurityChannel_getSample(suite.channel, PRES_SECURITY_MESSAGE_AUTH_REQUEST, nullptr);
        }
        return suite.preAuthenticationResult;
    }
    static QELBool authenticate(PRESParticipant *participant, PRESSecurityHandle *permissionsHandle,
                                PRESSecurityHandle *sharedSecretHandle, PRESSecurityHandle *cryptoHandle,
                                void *tokenSample, PRESSecurityHandle, PRESSecurityHandle, const void *, const void *,
                                const uint32_t *)
    {
        TestSecuritySuite &suite = of(participant);
        suite.call("getAuthenticatedRemoteParticipantSecurityState");
        if (suite.registersThenRefuses) {
            *cryptoHandle = suite.handle();
            return QEL_FALSE;
        }
        if (!suite.authorizes) {
            return QEL_FALSE;
        }
        *permissionsHandle = suite.handle();
        *sharedSecretHandle = suite.handle();
        if (suite.givesCryptoHandle) {
            *cryptoHandle = suite.handle();
        }
        if (suite.givesTokenSample && suite.channel != nullptr) {
            *(void **)tokenSample =
                PRESSecurityChannel_getSample(suite.channel, PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, nullptr);
        }
        return QEL_TRUE;
    }
    static QELBool verifyTrusted(PRESParticipant *participant, PRESSecurityHandle, PRESSecurityHandle, const void *)
    {
        of(participant).call("verifyRemoteParticipantTrustedState");
        return of(participant).trustedStateMatches ? QEL_TRUE : QEL_FALSE;
    }
    static QELBool verifySignature(PRESParticipant *participant, const REDABuffer *, const REDABuffer *,
                                   PRESSecurityHandle)
    {
        of(participant).call("verifyPrivateSignature");
        return of(participant).signatureValid ? QEL_TRUE : QEL_FALSE;
    }
    static int32_t next(std::deque<int32_t> &results, int32_t otherwise)
    {
        if (results.empty()) {
            return otherwise;
        }
        const int32_t result = results.front();
        results.pop_front();
        return result;
    }
    static int32_t beginReply(PRESParticipant *participant, PRESSecurityHandle *handshakeHandle, void *, const void *,
                              PRESSecurityHandle, PRESSecurityHandle, const uint32_t *, const void *)
    {
        TestSecuritySuite &suite = of(participant);
        suite.call("beginHandshakeReply");
        *handshakeHandle = suite.handle();
        return next(suite.replyResults, PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE);
    }
    static int32_t process(PRESParticipant *participant, void *, const void *, PRESSecurityHandle, const uint32_t *)
    {
        TestSecuritySuite &suite = of(participant);
        suite.call("processHandshake");
        return next(suite.processResults, PRES_SECURITY_VALIDATION_OK);
    }
    static QELBool checkMatch(PRESParticipant *participant, PRESSecurityHandle, PRESSecurityHandle, int32_t)
    {
        of(participant).call("checkMatchPermissions");
        return of(participant).matchPermitted ? QEL_TRUE : QEL_FALSE;
    }
    static PRESSecurityHandle registerEndpoint(PRESParticipant *participant, PRESSecurityHandle, PRESSecurityHandle,
                                               PRESSecurityHandle sharedSecret, int32_t kind)
    {
        TestSecuritySuite &suite = of(participant);
        suite.call(sharedSecret == nullptr ? "registerMatchedRemoteEndpoint without secret"
                                           : "registerMatchedRemoteEndpoint");
        suite.lastKind = kind;
        return suite.registersEndpoint ? suite.handle() : nullptr;
    }
    static QELBool setTokens(PRESParticipant *participant, PRESSecurityHandle, PRESSecurityHandle, const void *)
    {
        of(participant).call("setRemoteParticipantInterceptorState");
        return of(participant).acceptsTokens ? QEL_TRUE : QEL_FALSE;
    }
    QELBool decodeInto(REDABuffer *out, const char *slot)
    {
        call(slot);
        if (!decodes) {
            return QEL_FALSE;
        }
        out->pointer = decoded;
        out->length = 3;
        return QEL_TRUE;
    }
    static QELBool decodeMessage(PRESParticipant *participant, REDABuffer *out, const REDABuffer *,
                                 PRESSecurityHandle local, PRESSecurityHandle remote)
    {
        of(participant).lastLocal = local;
        of(participant).lastRemote = remote;
        return of(participant).decodeInto(out, "decodeRtpsMessage");
    }
    static QELBool preprocess(PRESParticipant *participant, int32_t *category, PRESSecurityHandle *first,
                              PRESSecurityHandle *second, const REDABuffer *, PRESSecurityHandle local,
                              PRESSecurityHandle remote)
    {
        TestSecuritySuite &suite = of(participant);
        suite.call("preprocessSecureSubmessage");
        suite.lastLocal = local;
        suite.lastRemote = remote;
        *category = suite.category;
        *first = (void *)0x21;
        *second = (void *)0x22;
        return suite.preprocesses ? QEL_TRUE : QEL_FALSE;
    }
    static QELBool decodeReader(PRESParticipant *participant, REDABuffer *out, const REDABuffer *, PRESSecurityHandle,
                                PRESSecurityHandle)
    {
        return of(participant).decodeInto(out, "decodeDataReaderSubmessage");
    }
    static QELBool decodeWriter(PRESParticipant *participant, REDABuffer *out, const REDABuffer *, PRESSecurityHandle,
                                PRESSecurityHandle)
    {
        return of(participant).decodeInto(out, "decodeDataWriterSubmessage");
    }
    static QELBool checkReader(PRESParticipant *participant, PRESSecurityHandle, const void *, const void *, QELBool)
    {
        of(participant).call("checkRemoteDataReader");
        return of(participant).remoteEndpointAllowed ? QEL_TRUE : QEL_FALSE;
    }
    static QELBool checkWriter(PRESParticipant *participant, PRESSecurityHandle, const void *, const void *, QELBool)
    {
        of(participant).call("checkRemoteDataWriter");
        return of(participant).remoteEndpointAllowed ? QEL_TRUE : QEL_FALSE;
    }
};

#endif
