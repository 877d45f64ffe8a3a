#include <gtest/gtest.h>

#include <string.h>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/* A suite whose tokens are the key material key's length and one octet; the key itself is never stored. */
struct TokenSuite {
    static int &installed()
    {
        static int value = 0;
        return value;
    }
    static QELBool Create(PRESParticipant *, void *, PRESSecurityHandle) { return QEL_TRUE; }
    static QELBool Encode(PRESParticipant *, REDABuffer *out, const void *, const char *key)
    {
        if (out->pointer == nullptr) {
            out->length = 2;
            return QEL_TRUE;
        }
        out->pointer[0] = (char)strlen(key);
        out->pointer[1] = 0x5A;
        out->length = 2;
        return QEL_TRUE;
    }
    static QELBool Decode(PRESParticipant *, const REDABuffer *in, void *, const char *key)
    {
        return (in->length == 2 && in->pointer[0] == (char)strlen(key)) ? QEL_TRUE : QEL_FALSE;
    }
    static QELBool Set(PRESParticipant *, PRESSecurityHandle, const void *)
    {
        installed()++;
        return QEL_TRUE;
    }
    static QELBool Return(PRESParticipant *, void *) { return QEL_TRUE; }

    PRESSecurityPlugin plugin;
    PRESWriterHistoryDriverSecurityParticipant participant;
    PRESWriterHistoryDriverSecurity security;
    int tokenSequence = 0;

    TokenSuite()
    {
        memset(&plugin, 0, sizeof(plugin));
        plugin.createLocalDataWriterCryptoTokens = Create;
        plugin.encodeLocalDataWriterCryptoTokens = Encode;
        plugin.decodeLocalDataWriterCryptoTokens = Decode;
        plugin.setLocalDataWriterCryptoTokens = Set;
        plugin.returnLocalDataWriterCryptoTokens = Return;
        memset(&participant, 0, sizeof(participant));
        participant.plugin = &plugin;
        security = {&participant, (PRESSecurityHandle)&plugin, &tokenSequence, nullptr};
    }
};

struct TokenCase {
    const char *name;
    bool secure;
    const char *key;
    int32_t storedLength;
    char storedFirst;
    bool created;
    const char *message;
};

TEST(WriterHistoryDriverCryptoTokens, DurableHistoryTokensMustMatchTheWritersSecurity)
{
    const TokenCase cases[] = {
        {"secure with matching tokens", true, "k3y!", 2, 4, true, nullptr},
        {"secure without key material key", true, nullptr, 2, 4, false,
         "property dds.data_writer.history.key_material_key is required for durable writer history that stores "
         "protected payload\n"},
        {"secure, history without tokens", true, "k3y!", 0, 0, false,
         "using security, but retrieved empty crypto tokens from non-secure durable writer history.\n"},
        {"unsecure, history with tokens", false, nullptr, 2, 4, false,
         "not using security, but retrieved non-empty crypto tokens from secure durable writer history.\n"},
        {"secure, wrong key", true, "other-key", 2, 4, false, "Possible wrong value for"},
        {"unsecure, history without tokens", false, nullptr, 0, 0, true, nullptr},
    };
    for (const TokenCase &c : cases) {
        TokenSuite suite;
        DriverUnderTest fixture;
        fixture.store.table.get_crypto_tokens = FakeStore::GetTokens;
        fixture.store.table.return_crypto_tokens = FakeStore::ReturnTokens;
        unsigned char stored[2] = {(unsigned char)c.storedFirst, 0x5A};
        fixture.store.tokens = {c.storedLength, stored};
        fixture.property.keyMaterialKey = (char *)c.key;
        fixture.security = c.secure ? &suite.security : nullptr;
        TokenSuite::installed() = 0;
        PresCapture capture;
        EXPECT_EQ(fixture.create() != nullptr, c.created) << c.name;
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << c.name << ": " << capture.output();
        }
        if (c.key != nullptr) {
            EXPECT_FALSE(capture.contains(c.key)) << c.name << ": the key material key is never logged";
        }
        if (c.created && c.secure) {
            EXPECT_EQ(TokenSuite::installed(), 1) << c.name;
            EXPECT_EQ(fixture.store.property.cryptoTokensLength, 2) << c.name;
        }
        EXPECT_EQ(fixture.store.property.cryptoTokens == nullptr, !c.secure || c.key == nullptr) << c.name;
    }
}

} // namespace
