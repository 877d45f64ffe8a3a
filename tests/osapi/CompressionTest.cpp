#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/Compression.h"
#include "osapi/OsapiLogMessages.h"

namespace {

struct PluginCase {
    const char *name;
    const QELOsapiCompressionPlugin *plugin;
};

const PluginCase kPlugins[] = {
    {"zlib", &QELOsapi_g_zlibPlugin},
    {"bzip2", &QELOsapi_g_bzip2Plugin},
};

std::vector<unsigned char> sampleData()
{
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "struct Sample { long id; string<64> name; } member " + std::to_string(i % 7) + ";\n";
    }
    return std::vector<unsigned char>(text.begin(), text.end());
}

class CompressionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    }
    LogCapture capture_;
};

} // namespace

TEST_F(CompressionTest, EveryAcceptedLevelRoundTrips)
{
    const std::vector<unsigned char> data = sampleData();
    const uint32_t levels[] = {QEL_OSAPI_COMPRESSION_LEVEL_DEFAULT, QEL_OSAPI_COMPRESSION_LEVEL_NONE,
                               QEL_OSAPI_COMPRESSION_LEVEL_FASTEST, QEL_OSAPI_COMPRESSION_LEVEL_BEST};
    for (const PluginCase &c : kPlugins) {
        for (uint32_t level : levels) {
            if (c.plugin->classId == QEL_OSAPI_COMPRESSION_CLASS_ID_BZIP2 &&
                level == QEL_OSAPI_COMPRESSION_LEVEL_NONE) {
                continue;
            }
            std::vector<unsigned char> packed(data.size() + 1024);
            int32_t packedLength = (int32_t)packed.size();
            ASSERT_EQ(c.plugin->compress(c.plugin, packed.data(), &packedLength, data.data(), (uint32_t)data.size(),
                                         level),
                      0)
                << c.name << " level " << level;
            if (level != QEL_OSAPI_COMPRESSION_LEVEL_NONE) {
                EXPECT_LT(packedLength, (int32_t)data.size()) << c.name << " level " << level;
            }
            std::vector<unsigned char> unpacked(data.size());
            int32_t unpackedLength = (int32_t)unpacked.size();
            ASSERT_EQ(c.plugin->uncompress(c.plugin, unpacked.data(), &unpackedLength, packed.data(),
                                           (uint32_t)packedLength),
                      0);
            EXPECT_EQ(unpackedLength, (int32_t)data.size());
            EXPECT_EQ(unpacked, data);
        }
        EXPECT_EQ(c.plugin->reserved(), 0);
    }
    EXPECT_EQ(LogCapture::joined(), "");
}

TEST_F(CompressionTest, ZlibLevelsMatchTheLibrarysDefaultAndBest)
{
    const std::vector<unsigned char> data = sampleData();
    const struct {
        uint32_t level;
        int zlibLevel;
    } cases[] = {{QEL_OSAPI_COMPRESSION_LEVEL_DEFAULT, Z_DEFAULT_COMPRESSION},
                 {QEL_OSAPI_COMPRESSION_LEVEL_BEST, Z_BEST_COMPRESSION},
                 {QEL_OSAPI_COMPRESSION_LEVEL_NONE, Z_NO_COMPRESSION}};
    for (const auto &c : cases) {
        std::vector<unsigned char> ours(data.size() + 1024);
        std::vector<unsigned char> theirs(data.size() + 1024);
        int32_t oursLength = (int32_t)ours.size();
        uLongf theirsLength = theirs.size();
        ASSERT_EQ(QELOsapi_Zlib_compress(nullptr, ours.data(), &oursLength, data.data(), (uint32_t)data.size(),
                                         c.level),
                  0);
        ASSERT_EQ(compress2(theirs.data(), &theirsLength, data.data(), data.size(), c.zlibLevel), Z_OK);
        ours.resize((size_t)oursLength);
        theirs.resize(theirsLength);
        EXPECT_EQ(ours, theirs) << "level " << c.level;
    }
}

TEST_F(CompressionTest, RefusedLevelsReturnTheirResultWithoutCompressing)
{
    unsigned char destination[64] = {0x5A};
    const unsigned char source[] = "abc";
    int32_t length = (int32_t)sizeof(destination);
    EXPECT_EQ(QELOsapi_Bzip2_compress(nullptr, destination, &length, source, 3, QEL_OSAPI_COMPRESSION_LEVEL_NONE), -2);
    EXPECT_EQ(length, (int32_t)sizeof(destination));
    EXPECT_EQ(destination[0], 0x5A);
    EXPECT_EQ(QELOsapi_Bzip2_compress(nullptr, destination, &length, source, 3, 4), -1);
    EXPECT_EQ(QELOsapi_Zlib_compress(nullptr, destination, &length, source, 3, 4), -1);
    EXPECT_EQ(LogCapture::joined(), "QELOsapi_Bzip2_compress:Passed non valid compression level\n"
                                    "QELOsapi_Bzip2_compress:Passed non valid compression level\n"
                                    "QELOsapi_Zlib_compress:Passed non valid compression level\n");
}

TEST_F(CompressionTest, TooSmallOutputAndDamagedInputAreReported)
{
    const std::vector<unsigned char> data = sampleData();
    for (const PluginCase &c : kPlugins) {
        LogCapture::clear();
        std::vector<unsigned char> packed(data.size() + 1024);
        int32_t packedLength = (int32_t)packed.size();
        ASSERT_EQ(c.plugin->compress(c.plugin, packed.data(), &packedLength, data.data(), (uint32_t)data.size(),
                                     QEL_OSAPI_COMPRESSION_LEVEL_BEST),
                  0);
        std::vector<unsigned char> small(data.size() / 2);
        int32_t smallLength = (int32_t)small.size();
        EXPECT_EQ(c.plugin->uncompress(c.plugin, small.data(), &smallLength, packed.data(), (uint32_t)packedLength),
                  -1);
        std::vector<unsigned char> damaged(packed.begin(), packed.begin() + packedLength);
        for (size_t i = 10; i < damaged.size(); i += 3) {
            damaged[i] ^= 0xA5;
        }
        std::vector<unsigned char> unpacked(data.size());
        int32_t unpackedLength = (int32_t)unpacked.size();
        EXPECT_EQ(c.plugin->uncompress(c.plugin, unpacked.data(), &unpackedLength, damaged.data(),
                                       (uint32_t)damaged.size()),
                  -1);
        int32_t tinyLength = 4;
        EXPECT_EQ(c.plugin->compress(c.plugin, unpacked.data(), &tinyLength, data.data(), (uint32_t)data.size(),
                                     QEL_OSAPI_COMPRESSION_LEVEL_DEFAULT),
                  -1);
        std::vector<std::string> lines = LogCapture::lines();
        ASSERT_EQ(lines.size(), 3u) << c.name;
        EXPECT_NE(lines[0].find("The output buffer length is not enough\n"), std::string::npos) << c.name;
        EXPECT_NE(lines[1].find("The input data was corrupted\n"), std::string::npos) << c.name;
        EXPECT_NE(lines[2].find("The output buffer length is not enough\n"), std::string::npos) << c.name;
    }
}

TEST_F(CompressionTest, NegativeCapacityIsRefusedBeforeTheLibrary)
{
    unsigned char destination[8];
    const unsigned char source[] = "abc";
    for (const PluginCase &c : kPlugins) {
        int32_t length = -1;
        EXPECT_EQ(c.plugin->compress(c.plugin, destination, &length, source, 3, 0), -1);
        EXPECT_EQ(c.plugin->uncompress(c.plugin, destination, &length, source, 3), -1);
    }
    EXPECT_NE(LogCapture::joined().find("!precondition: *lengthInOut < 0\n"), std::string::npos);
}

TEST_F(CompressionTest, NoRoomForTheUncompressedDataIsTooSmallABuffer)
{
    struct RoomCase {
        const char *text;
        int result;
    };
    /* No room at all: enough for nothing only, whatever the length of the data. */
    const RoomCase kCases[] = {{"", 0}, {"k", -1}, {"ke", -1}, {"key and value", -1}};
    for (const PluginCase &c : kPlugins) {
        for (const RoomCase &room : kCases) {
            const std::string text = room.text;
            unsigned char packed[1024];
            int32_t packedLength = (int32_t)sizeof(packed);
            ASSERT_EQ(c.plugin->compress(c.plugin, packed, &packedLength, text.data(), (uint32_t)text.size(),
                                         QEL_OSAPI_COMPRESSION_LEVEL_DEFAULT),
                      0)
                << c.name;
            unsigned char destination[1];
            int32_t length = 0;
            EXPECT_EQ(c.plugin->uncompress(c.plugin, destination, &length, packed, (uint32_t)packedLength), room.result)
                << c.name << " '" << text << "'";
            EXPECT_EQ(length, 0) << c.name << " '" << text << "'";
            EXPECT_EQ(LogCapture::joined().find("The output buffer length is not enough\n") != std::string::npos,
                      room.result != 0)
                << c.name << " '" << text << "': " << LogCapture::joined();
            LogCapture::clear();
        }
    }
}
