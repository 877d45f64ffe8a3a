#include <algorithm>

#include "BeWriterServiceFixture.h"

namespace {

/* The content-filter information of the DATA in one send: bitmap words, then signatures. */
struct PsFilterInfo {
    bool found = false;
    std::vector<uint32_t> bitmaps;
    std::vector<uint32_t> firstSignatureWords;
};

PsFilterInfo filterInfoOf(const std::vector<unsigned char> &bytes)
{
    PsFilterInfo info;
    std::vector<Submessage> submessages = submessagesOf(bytes);
    auto data =
        std::find_if(submessages.begin(), submessages.end(), [](const Submessage &s) { return s.id == MIG_RTPS_DATA; });
    if (data == submessages.end() || (data->flags & MIG_RTPS_DATA_FLAG_Q) == 0) {
        return info;
    }
    const bool little = (data->flags & MIG_RTPS_FLAG_E) != 0;
    const std::vector<unsigned char> &body = data->body;
    size_t at = 20;
    while (at + 4 <= body.size()) {
        const uint32_t header = read32(body, at, little);
        const uint16_t id = little ? (uint16_t)(header & 0xFFFF) : (uint16_t)(header >> 16);
        const uint16_t length = little ? (uint16_t)(header >> 16) : (uint16_t)(header & 0xFFFF);
        if (id == MIG_RTPS_PID_SENTINEL) {
            break;
        }
        if (id == COMMEND_BE_WRITER_PID_CONTENT_FILTER_INFO) {
            info.found = true;
            const uint32_t bitmapCount = read32(body, at + 4, little);
            size_t p = at + 8;
            for (uint32_t i = 0; i < bitmapCount; ++i, p += 4) {
                info.bitmaps.push_back(read32(body, p, little));
            }
            const uint32_t signatureCount = read32(body, p, little);
            p += 4;
            for (uint32_t i = 0; i < signatureCount; ++i, p += 16) {
                info.firstSignatureWords.push_back(read32(body, p, little));
            }
        }
        at += 4 + length;
    }
    return info;
}

class BeWriterFilteredLocatorsTest : public BeWriterFixture {};

} // namespace

/* Two filtered readers behind two locators: each DATA carries only its own locator's readers' filter information. */
TEST_F(BeWriterFilteredLocatorsTest, TwoFilteredLocatorsInOneWrite)
{
    makeService();
    makeWriter();
    const QELNetioLocator first = locator(7400);
    const QELNetioLocator second = locator(7401);
    COMMENDBeWriterServiceRemoteReaderProperty a = readerProperty(&first, 1);
    a.filterIndex = 0;
    const uint32_t signatureA[4] = {0x11, 0x12, 0x13, 0x14};
    memcpy(a.filterSignature, signatureA, sizeof(signatureA));
    ASSERT_TRUE(assertReader(1, a));
    COMMENDBeWriterServiceRemoteReaderProperty b = readerProperty(&second, 1);
    b.filterIndex = 1;
    const uint32_t signatureB[4] = {0x21, 0x22, 0x23, 0x24};
    memcpy(b.filterSignature, signatureB, sizeof(signatureB));
    ASSERT_TRUE(assertReader(2, b));

    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter)); /* both pass */
    ASSERT_TRUE(write(sample(1), &filter));
    ASSERT_EQ(2u, transport.sends.size());
    std::vector<uint32_t> seen;
    for (const PortTransport::Send &send : transport.sends) {
        SCOPED_TRACE(send.port);
        const PsFilterInfo info = filterInfoOf(send.bytes);
        ASSERT_TRUE(info.found);
        ASSERT_EQ(1u, info.firstSignatureWords.size());
        EXPECT_EQ(send.port == 7400 ? 0x11u : 0x21u, info.firstSignatureWords[0]);
        ASSERT_EQ(1u, info.bitmaps.size());
        EXPECT_EQ(0x80000000u, info.bitmaps[0]);
        seen.push_back(info.firstSignatureWords[0]);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<uint32_t>{0x11u, 0x21u}), seen);

    /* One reader rejecting: only the other locator gets the sample, with its own information. */
    transport.sends.clear();
    filter.rejectedMask = 1u << 0;
    ASSERT_TRUE(write(sample(2), &filter));
    ASSERT_EQ(1u, transport.sends.size());
    EXPECT_EQ(7401u, transport.sends[0].port);
    const PsFilterInfo info = filterInfoOf(transport.sends[0].bytes);
    ASSERT_EQ(1u, info.firstSignatureWords.size());
    EXPECT_EQ(0x21u, info.firstSignatureWords[0]);
}
