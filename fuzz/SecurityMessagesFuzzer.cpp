/*
 * What peers send the security layer of a participant: the first byte picks
 * the handshake, auth-request or crypto-token handler, or the check of a
 * participant discovery sample's signature. The rest gives the message's
 * source, its writer and receiving reader, the suite's answers and the
 * signature and key hash bytes. The participant knows one peer, whose state
 * the input picks; nothing may be read past the input or leak.
 */

#include <stdint.h>
#include <string.h>

#include "FuzzSupport.h"
#include "pres/participant/SecurityPeer.h"

namespace {

const MIGRtpsGuidPrefix kFuzzLocal = {0x11, 0x22, 0x33};
const MIGRtpsGuidPrefix kFuzzPeer = {0x44, 0x55, 0x66};

/* The input read front to back; zeros once it is used up. */
struct FuzzInput {
    const uint8_t *data;
    size_t size;
    size_t next = 0;
    uint8_t byte() { return next < size ? data[next++] : 0; }
    uint32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }
    MIGRtpsGuidPrefix prefix()
    {
        switch (byte() % 4) {
        case 0:
            return kFuzzPeer;
        case 1:
            return kFuzzLocal;
        case 2:
            return {0x77, 0x88, 0x99};
        default:
            return {word(), word(), word()};
        }
    }
};

void discover(SecurityPeer &local, FuzzInput &input)
{
    TestSecuritySuite &suite = local.suite;
    suite.preAuthenticationResult = (int32_t)(input.byte() % 7);
    suite.givesHandshakeHandle = input.byte() & 1;
    suite.givesAuthRequest = input.byte() & 1;
    suite.authorizes = input.byte() & 1;
    suite.givesTokenSample = input.byte() & 1;
    local.participant->security.allowUnauthenticatedParticipants = input.byte() & 1;
    PRESRemoteParticipantProperty announced;
    initializeAnnouncement(&announced, input.byte() & 1);
    PRESRemoteParticipantProperty out;
    PRESSampleSignature signature;
    memset(&signature, 0, sizeof(signature));
    signature.nonce = input.byte();
    const MIGRtpsGuid guid = {kFuzzPeer, 0x1C1u};
    int32_t status = 0;
    PRESParticipant_assertRemoteParticipant(local.participant, &status, &out, nullptr, nullptr, nullptr,
                                            (input.byte() & 1) ? &signature : nullptr, &announced, &guid, &announced,
                                            local.worker);
}

void handleMessage(SecurityPeer &local, FuzzInput &input, uint8_t selector)
{
    local.suite.replyResults = {(int32_t)(input.byte() % 7), (int32_t)(input.byte() % 7)};
    local.suite.processResults = {(int32_t)(input.byte() % 7), (int32_t)(input.byte() % 7)};
    local.suite.acceptsTokens = input.byte() & 1;
    for (int message = 0; message < 4 && input.next < input.size; ++message) {
        PRESSecurityReceivedSample received;
        memset(&received, 0, sizeof(received));
        PRESSecurityMessageMetadata header;
        memset(&header, 0, sizeof(header));
        const MIGRtpsGuidPrefix source = input.prefix();
        header.identity.guid[0] = source.hostId;
        header.identity.guid[1] = source.appId;
        header.identity.guid[2] = source.instanceId;
        header.identity.sequenceNumber.low = input.byte();
        received.writerGuid.prefix = (input.byte() & 1) ? source : input.prefix();
        received.readerObjectId = (input.byte() & 1) ? 0x000201C4u : ((input.byte() & 1) ? 0xFF0202C4u : input.word());
        received.sampleHash.length = input.byte();
        received.sampleHash.kind = input.byte();
        for (uint8_t &value : received.sampleHash.value) {
            value = input.byte() & 0x3;
        }
        int body = 0;
        switch (selector % 3) {
        case 0:
            PRESParticipant_processHandshake(local.participant, &received, &header, &body, local.worker);
            break;
        case 1:
            PRESParticipant_processAuthRequest(local.participant, &received, &header, &body, local.worker);
            break;
        default:
            PRESParticipant_processParticipantCryptoTokens(local.participant, &received, &header, &body, local.worker);
            break;
        }
        local.clock->advance(input.byte());
        local.fireDueEvents();
    }
}

void verifySample(SecurityPeer &local, FuzzInput &input)
{
    local.suite.signatureValid = input.byte() & 1;
    local.participant->statelessDiscoveryReader = input.byte() & 1;
    local.participant->security.nonSecureDiscoveryMutable = input.byte() & 1;
    PRESSampleSignature signature;
    memset(&signature, 0, sizeof(signature));
    signature.epoch = (int64_t)(((uint64_t)input.word() << 32) | input.word());
    signature.nonce = input.byte();
    signature.length = input.word();
    for (size_t i = 0; i < 16; ++i) {
        signature.value[i] = input.byte();
    }
    MIGRtpsKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    keyHash.length = input.byte();
    keyHash.kind = input.byte();
    for (uint8_t &value : keyHash.value) {
        value = input.byte();
    }
    const MIGRtpsGuidPrefix prefix = input.prefix();
    const uint8_t shape = input.byte();
    PRESParticipant_verifyRemoteParticipantDiscoverySampleSignatureI(local.participant, &prefix,
                                                                     (shape & 1) ? &signature : nullptr, input.word(),
                                                                     (shape & 2) ? &keyHash : nullptr, local.worker);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport_quietLogs();
    FuzzInput input = {data, size};
    const uint8_t selector = input.byte();
    ManualClock clock(1000);
    REDAWorkerFactory *factory = REDAWorkerFactory_new(64);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "fuzz");
    {
        SecurityPeer local(factory, worker, &clock, kFuzzLocal);
        discover(local, input);
        if (selector < 0xC0) {
            handleMessage(local, input, selector);
        } else {
            verifySample(local, input);
        }
    }
    REDAWorkerFactory_destroyWorker(factory, worker);
    REDAWorkerFactory_delete(factory);
    return 0;
}
