#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "log/LogCapture.h"
#include "osapi/Host.h"
#include "osapi/Md5.h"
#include "osapi/OsapiLogMessages.h"

namespace {

std::string hex(const uint8_t *bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

TEST(Md5, KnownDigests)
{
    const struct {
        const char *input;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) {
        uint8_t digest[16];
        QELOsapiMd5_compute(digest, c.input, strlen(c.input));
        EXPECT_EQ(hex(digest, 16), c.digest) << c.input;
    }
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += (char)('a' + i % 26);
    }
    uint8_t whole[16];
    QELOsapiMd5_compute(whole, text.data(), text.size());
    /* Pieces that end inside a block, on a block boundary and beyond it. */
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        QELOsapiMd5Context context;
        QELOsapiMd5_begin(&context);
        for (size_t at = 0; at < text.size(); at += piece) {
            QELOsapiMd5_add(&context, text.data() + at, std::min(piece, text.size() - at));
        }
        uint8_t digest[16];
        QELOsapiMd5_end(&context, digest);
        EXPECT_EQ(hex(digest, 16), hex(whole, 16)) << piece;
    }
}

TEST(Host, LoopbackAddresses)
{
    const struct {
        const char *ipv4;
        QELBool loopback;
    } ipv4Cases[] = {{"127.0.0.1", QEL_TRUE}, {"127.9.9.9", QEL_TRUE}, {"192.168.55.101", QEL_TRUE},
                     {"10.1.2.3", QEL_FALSE}, {"192.168.55.100", QEL_FALSE}};
    for (const auto &c : ipv4Cases) {
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, c.ipv4, &address.sin_addr);
        EXPECT_EQ(QELOsapiHost_isLoopbackAddress((struct sockaddr *)&address), c.loopback) << c.ipv4;
    }
    const struct {
        const char *ipv6;
        QELBool loopback;
    } ipv6Cases[] = {{"::1", QEL_TRUE}, {"fe80::1", QEL_TRUE}, {"fe80::2", QEL_FALSE}, {"2001:db8::1", QEL_FALSE}};
    for (const auto &c : ipv6Cases) {
        struct sockaddr_in6 address = {};
        address.sin6_family = AF_INET6;
        inet_pton(AF_INET6, c.ipv6, &address.sin6_addr);
        EXPECT_EQ(QELOsapiHost_isLoopbackAddress((struct sockaddr *)&address), c.loopback) << c.ipv6;
    }
    struct sockaddr other = {};
    other.sa_family = AF_UNIX;
    EXPECT_FALSE(QELOsapiHost_isLoopbackAddress(&other));
}

TEST(Host, IdentityIsNeverZero)
{
    EXPECT_NE(QELOsapiHost_getDefaultId(), 0u);
    EXPECT_NE(QELOsapiHost_getId(QEL_OSAPI_HOST_ID_IPV4), 0u);
    uint8_t id[QEL_OSAPI_HOST_UNIQUE_ID_LENGTH];
    QELOsapiHost_getUniqueId(id);
    uint8_t zero[QEL_OSAPI_HOST_UNIQUE_ID_LENGTH] = {0};
    EXPECT_NE(memcmp(id, zero, sizeof(id)), 0);
}

TEST(Host, NoFlagsGivesTheDefaultIdWithItsLine)
{
    LogCapture capture;
    QELOsapiLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_STATUS_LOCAL);
    EXPECT_EQ(QELOsapiHost_getId(0), QEL_OSAPI_HOST_DEFAULT_ID);
    EXPECT_NE(LogCapture::joined().find("no valid interface was found, using default host-id (0X7F000001)\n"),
              std::string::npos)
        << LogCapture::joined();
}

TEST(Host, HostName)
{
    char name[256];
    EXPECT_EQ(QELOsapiHost_getHostName(name, sizeof(name)), 0);
    EXPECT_GT(strlen(name), 0u);
    EXPECT_EQ(QELOsapiHost_getHostName(nullptr, 0), -1);
}

TEST(GuidPrefix, SuccessiveCallsDiffer)
{
    uint8_t first[QEL_OSAPI_GUID_PREFIX_LENGTH];
    uint8_t second[QEL_OSAPI_GUID_PREFIX_LENGTH];
    QELOsapiUtility_generateGuidPrefix(first);
    QELOsapiUtility_generateGuidPrefix(second);
    EXPECT_NE(memcmp(first, second, sizeof(first)), 0);
}

} // namespace
