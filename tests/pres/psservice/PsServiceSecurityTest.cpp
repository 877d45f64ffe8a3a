#include "pres/common/SecurityPlugin.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

/* Which transform ran, with which handle; each answers by its own rule so a swapped call shows. */
struct PsSecurityCall {
    int32_t which;
    PRESSecurityHandle handle;
    int32_t inCount;
};
PsSecurityCall g_psSecurityCall;

QELBool psEncodeWriter(PRESParticipant *, REDABuffer *, const REDABuffer *, int32_t inCount, PRESSecurityHandle handle,
                       const void *)
{
    g_psSecurityCall = {1, handle, inCount};
    return QEL_TRUE;
}
QELBool psEncodeReader(PRESParticipant *, REDABuffer *, const REDABuffer *, int32_t inCount, PRESSecurityHandle handle,
                       const void *)
{
    g_psSecurityCall = {2, handle, inCount};
    return QEL_TRUE;
}
QELBool psEncodeMessage(PRESParticipant *, REDABuffer *, const REDABuffer *, int32_t inCount, PRESSecurityHandle handle,
                        const void *)
{
    g_psSecurityCall = {3, handle, inCount};
    return QEL_FALSE;
}

class PsServiceSecurityTest : public PsServiceFixture {};

TEST_F(PsServiceSecurityTest, TheObjectKindChoosesTheTransformAndMessagesUseTheParticipantsHandle)
{
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.encodeDataWriterSubmessage = psEncodeWriter;
    plugin.encodeDataReaderSubmessage = psEncodeReader;
    plugin.encodeRtpsMessage = psEncodeMessage;
    int participantHandle = 0;
    int endpointHandle = 0;
    participant->security.plugin = &plugin;
    participant->security.localCryptoHandle = &participantHandle;
    ASSERT_NE(nullptr, create());
    MIGMessageEncoder *encoder = &service->securityEncoder.base;
    const struct {
        uint32_t objectId;
        int32_t which;
        bool result;
    } cases[] = {{0x00000102u, 1, true},  {0x00000203u, 1, true}, {0x000003C2u, 1, true}, {0x00000104u, 2, true},
                 {0x00000107u, 2, true},  {0x0000013Cu, 2, true}, {0x0000013Du, 2, true}, {0x00000000u, 3, false},
                 {0x000001C1u, 3, false}, {0x00000108u, 3, false}};
    for (const auto &c : cases) {
        g_psSecurityCall = {0, nullptr, 0};
        REDABuffer in[2] = {};
        REDABuffer out = {};
        EXPECT_EQ(c.result, encoder->encode(encoder, &out, in, 2, c.objectId, &endpointHandle, nullptr, worker) != 0)
            << std::hex << c.objectId;
        EXPECT_EQ(c.which, g_psSecurityCall.which) << std::hex << c.objectId;
        EXPECT_EQ(2, g_psSecurityCall.inCount);
        EXPECT_EQ(c.which == 3 ? (void *)&participantHandle : (void *)&endpointHandle, g_psSecurityCall.handle)
            << std::hex << c.objectId;
    }
    participant->security.plugin = nullptr;
}

} // namespace
