#include "pres/psservice/PsServiceBuiltinChannelFixture.h"
#include "reda/ExclusiveArea.h"

namespace {

using PsDecodeLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

/* What the suite saw while it decoded: whether the service's tables were held by the decoding worker. */
struct PsDecodeSeen {
    REDAExclusiveArea *tables = nullptr;
    REDAWorker *worker = nullptr;
    int calls = 0;
    bool held = false;
    bool succeed = true;
};
PsDecodeSeen &psDecodeSeen()
{
    static PsDecodeSeen seen;
    return seen;
}
unsigned char g_plain[4] = {1, 2, 3, 4};

QELBool psDecodeRecord(REDABuffer *out)
{
    PsDecodeSeen &seen = psDecodeSeen();
    ++seen.calls;
    seen.held = seen.tables->owner == seen.worker;
    if (seen.succeed) {
        out->pointer = (char *)g_plain;
        out->length = (int32_t)sizeof(g_plain);
    }
    return seen.succeed ? QEL_TRUE : QEL_FALSE;
}
QELBool psDecodePreprocess(PRESParticipant *, int32_t *category, PRESSecurityHandle *, PRESSecurityHandle *,
                           const REDABuffer *, PRESSecurityHandle, PRESSecurityHandle)
{
    *category = 2;
    return QEL_TRUE;
}
QELBool psDecodeSubmessage(PRESParticipant *, REDABuffer *out, const REDABuffer *, PRESSecurityHandle,
                           PRESSecurityHandle)
{
    return psDecodeRecord(out);
}
QELBool psDecodeMessage(PRESParticipant *, REDABuffer *out, const REDABuffer *, PRESSecurityHandle, PRESSecurityHandle)
{
    return psDecodeRecord(out);
}

class PsServiceForwardDecodeTest : public PsServiceBuiltinChannelFixture {
protected:
    bool secure() const override { return true; }
    void customize() override
    {
        PsServiceBuiltinChannelFixture::customize();
        suite.preprocessSecureSubmessage = psDecodePreprocess;
        suite.decodeDataWriterSubmessage = psDecodeSubmessage;
        suite.decodeRtpsMessage = psDecodeMessage;
    }
};

TEST_F(PsServiceForwardDecodeTest, SubmessagesAreDecodedWithTheMatchingTablesHeldAndWholeMessagesWithout)
{
    struct Case {
        const char *name;
        int32_t kind;
        bool succeed;
        bool held;
    } cases[] = {
        {"submessage", MIG_SECURITY_DECODE_SUBMESSAGE, true, true},
        {"undecodable submessage", MIG_SECURITY_DECODE_SUBMESSAGE, false, true},
        {"whole message", MIG_SECURITY_DECODE_MESSAGE, true, false},
        {"undecodable message", MIG_SECURITY_DECODE_MESSAGE, false, false},
    };
    MIGSecurityInterceptor *decoder = &service->securityDecoder.base;
    for (const Case &c : cases) {
        PsDecodeSeen &seen = psDecodeSeen();
        seen = PsDecodeSeen();
        seen.tables = service->tableEA;
        seen.worker = worker;
        seen.succeed = c.succeed;
        unsigned char protectedBytes[8] = {};
        const REDABuffer in = {(int32_t)sizeof(protectedBytes), (char *)protectedBytes};
        REDABuffer out = {0, nullptr};
        PsDecodeLogCapture log;
        EXPECT_EQ(c.succeed ? QEL_TRUE : QEL_FALSE,
                  decoder->decode(decoder, &out, &in, c.kind, &participant->guid.prefix, worker))
            << c.name;
        EXPECT_EQ(1, seen.calls) << c.name;
        EXPECT_EQ(c.held, seen.held) << c.name;
        EXPECT_EQ(nullptr, service->tableEA->owner) << c.name; /* both tables unlocked again */
        EXPECT_EQ(!c.succeed, log.contains("[Local Participant: 1020304 5060708 90a0b0c] [Remote Participant: "
                                           "1020304 5060708 90a0b0c] security: failed to decode "
                                           "(message/submessage). Dropping message...\n"))
            << c.name << log.output();
    }
}

} // namespace
