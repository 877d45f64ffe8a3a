#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/Compression.h"
#include "osapi/OsapiLogMessages.h"

/*
 * Both plug-ins against their libraries called directly with the same
 * parameters: the same bytes, the same reported length and a failure exactly
 * where the library fails, for random and compressible data of sizes up to
 * past one bzip2 block, into heap blocks of exactly the capacity given.
 */
namespace compression_model {

struct Library {
    const char *name;
    const QELOsapiCompressionPlugin *plugin;
    bool zlib;
};

const Library kLibraries[] = {
    {"zlib", &QELOsapi_g_zlibPlugin, true},
    {"bzip2", &QELOsapi_g_bzip2Plugin, false},
};

/* What each of the plug-in's levels gives each library; bzip2 has no level without compression. */
struct LevelParameters {
    uint32_t level;
    int zlibLevel;
    int bzip2BlockSize;
};

const LevelParameters kLevels[] = {
    {QEL_OSAPI_COMPRESSION_LEVEL_DEFAULT, Z_DEFAULT_COMPRESSION, 9},
    {QEL_OSAPI_COMPRESSION_LEVEL_NONE, Z_NO_COMPRESSION, 0},
    {QEL_OSAPI_COMPRESSION_LEVEL_FASTEST, Z_BEST_SPEED, 1},
    {QEL_OSAPI_COMPRESSION_LEVEL_BEST, Z_BEST_COMPRESSION, 9},
};

struct Outcome {
    int result; /* the library's own code */
    uint64_t length;
    std::vector<unsigned char> bytes;
};

Outcome libraryCompress(const Library &library, const LevelParameters &level, const std::vector<unsigned char> &data,
                        size_t capacity)
{
    Outcome outcome;
    /* A block even for no room: the libraries refuse a null one for another reason. */
    outcome.bytes.resize(capacity == 0 ? 1 : capacity);
    if (library.zlib) {
        uLongf length = capacity;
        outcome.result = compress2(outcome.bytes.data(), &length, data.data(), data.size(), level.zlibLevel);
        outcome.length = length;
    } else {
        unsigned int length = (unsigned int)capacity;
        outcome.result = BZ2_bzBuffToBuffCompress((char *)outcome.bytes.data(), &length, (char *)data.data(),
                                                  (unsigned int)data.size(), level.bzip2BlockSize, 0, 0);
        outcome.length = length;
    }
    return outcome;
}

Outcome libraryUncompress(const Library &library, const unsigned char *packed, size_t packedLength, size_t capacity)
{
    Outcome outcome;
    outcome.bytes.resize(capacity == 0 ? 1 : capacity);
    if (library.zlib) {
        uLongf length = capacity;
        outcome.result = uncompress(outcome.bytes.data(), &length, packed, packedLength);
        outcome.length = length;
    } else {
        unsigned int length = (unsigned int)capacity;
        outcome.result = BZ2_bzBuffToBuffDecompress((char *)outcome.bytes.data(), &length, (char *)packed,
                                                    (unsigned int)packedLength, 0, 0);
        outcome.length = length;
    }
    return outcome;
}

/* The message a library's failure code is reported with. */
std::string expectedMessage(const Library &library, int result)
{
    if (result == (library.zlib ? Z_BUF_ERROR : BZ_OUTBUFF_FULL)) {
        return QEL_OSAPI_LOG_COMPRESSION_BUFFER_TOO_SMALL.format;
    }
    if (result == (library.zlib ? Z_MEM_ERROR : BZ_MEM_ERROR)) {
        return QEL_OSAPI_LOG_COMPRESSION_OUT_OF_MEMORY.format;
    }
    if (result == (library.zlib ? Z_DATA_ERROR : BZ_DATA_ERROR)) {
        return QEL_OSAPI_LOG_COMPRESSION_DATA_CORRUPTED.format;
    }
    return QEL_OSAPI_LOG_COMPRESSION_LIBRARY_ERROR.format;
}

/* Checks one call of the plug-in against the library's outcome; the block given has exactly the capacity. */
void expectSameOutcome(const Library &library, int ours, int32_t ourLength, const unsigned char *ourBytes,
                       const Outcome &theirs, const std::string &what)
{
    const bool ok = theirs.result == (library.zlib ? Z_OK : BZ_OK);
    ASSERT_EQ(ours, ok ? QEL_OSAPI_COMPRESSION_OK : QEL_OSAPI_COMPRESSION_FAILURE) << what;
    ASSERT_EQ((uint64_t)ourLength, theirs.length) << what;
    const std::string logged = LogCapture::joined();
    if (ok) {
        ASSERT_EQ(logged, "") << what;
        ASSERT_EQ(memcmp(ourBytes, theirs.bytes.data(), (size_t)ourLength), 0) << what;
    } else {
        ASSERT_NE(logged.find(expectedMessage(library, theirs.result)), std::string::npos) << what << ": " << logged;
        ASSERT_EQ(LogCapture::lines().size(), 1u) << what << ": " << logged;
    }
    LogCapture::clear();
}

std::vector<unsigned char> randomData(std::mt19937 &random, size_t size)
{
    std::vector<unsigned char> data(size);
    /* Empty data is still given by its address: both the plug-ins and bzip2 refuse a null source. */
    data.reserve(1);
    switch (random() % 3) {
    case 0:
        for (unsigned char &byte : data) {
            byte = (unsigned char)random();
        }
        break;
    case 1: {
        /* Words from a small vocabulary: compresses well. */
        static const char *const words[] = {"sample ", "key ", "instance ", "writer ", "reader ", "\n"};
        size_t at = 0;
        while (at < size) {
            const char *word = words[random() % std::size(words)];
            for (size_t i = 0; word[i] != '\0' && at < size; ++i) {
                data[at++] = (unsigned char)word[i];
            }
        }
        break;
    }
    default: {
        /* Runs of one byte with occasional noise. */
        unsigned char byte = (unsigned char)random();
        for (size_t i = 0; i < size; ++i) {
            if (random() % 97 == 0) {
                byte = (unsigned char)random();
            }
            data[i] = byte;
        }
        break;
    }
    }
    return data;
}

size_t randomSize(std::mt19937 &random)
{
    static const size_t edges[] = {0, 1, 2, 100, 4096, 900000 + 17};
    switch (random() % 4) {
    case 0:
        return edges[random() % std::size(edges)];
    case 1:
        return random() % 64;
    default:
        return random() % 70000;
    }
}

class CompressionModelTest : public ::testing::Test {
protected:
    void SetUp() override { QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR}; }
    LogCapture capture_;
};

TEST_F(CompressionModelTest, BothPluginsGiveTheLibrarysBytesAndFailWhereTheLibraryFails)
{
    std::mt19937 random(1234567);
    for (int round = 0; round < 40; ++round) {
        const std::vector<unsigned char> data = randomData(random, randomSize(random));
        const Library &library = kLibraries[round % 2];
        const LevelParameters &level = kLevels[random() % std::size(kLevels)];
        if (!library.zlib && level.level == QEL_OSAPI_COMPRESSION_LEVEL_NONE) {
            continue;
        }
        const std::string what = std::string(library.name) + " level " + std::to_string(level.level) + " size " +
                                 std::to_string(data.size());
        /* Room for any input: the library's own bounds. */
        const size_t bound = library.zlib ? compressBound(data.size()) : data.size() + data.size() / 100 + 600;
        const Outcome packed = libraryCompress(library, level, data, bound);
        ASSERT_EQ(packed.result, 0) << what;
        const size_t exact = packed.length;

        for (size_t capacity : {bound, exact, exact - 1, exact / 2, (size_t)0}) {
            unsigned char *destination = (unsigned char *)malloc(capacity == 0 ? 1 : capacity);
            int32_t length = (int32_t)capacity;
            const int ours = library.plugin->compress(library.plugin, destination, &length, data.data(),
                                                      (uint32_t)data.size(), level.level);
            ASSERT_NO_FATAL_FAILURE(expectSameOutcome(library, ours, length, destination,
                                                      libraryCompress(library, level, data, capacity),
                                                      what + " compress into " + std::to_string(capacity)));
            free(destination);
        }

        const std::vector<unsigned char> stream(packed.bytes.begin(), packed.bytes.begin() + (long)exact);
        for (size_t capacity : {data.size() + 1000, data.size(), data.size() - 1, data.size() / 3}) {
            if (capacity > data.size() + 1000) {
                continue;
            }
            unsigned char *destination = (unsigned char *)malloc(capacity == 0 ? 1 : capacity);
            int32_t length = (int32_t)capacity;
            const int ours = library.plugin->uncompress(library.plugin, destination, &length, stream.data(),
                                                        (uint32_t)stream.size());
            Outcome theirs = libraryUncompress(library, stream.data(), stream.size(), capacity);
            if (library.zlib && capacity == 0 && !data.empty()) {
                /*
                 * zlib given no room inflates into a byte of its own: one byte of data comes back as a success of
                 * length 0, more as corrupted data. Either way the plug-in's buffer is too small.
                 */
                theirs.result = Z_BUF_ERROR;
                theirs.length = 0;
            }
            ASSERT_NO_FATAL_FAILURE(expectSameOutcome(library, ours, length, destination, theirs,
                                                      what + " uncompress into " + std::to_string(capacity)));
            if (ours == QEL_OSAPI_COMPRESSION_OK) {
                ASSERT_EQ(std::vector<unsigned char>(destination, destination + length), data) << what;
            }
            free(destination);
        }
    }
}

TEST_F(CompressionModelTest, DamagedOrCutStreamsAreReportedAsTheLibraryReportsThem)
{
    std::mt19937 random(7654321);
    for (int round = 0; round < 300; ++round) {
        const Library &library = kLibraries[round % 2];
        const std::vector<unsigned char> data = randomData(random, 1 + random() % 5000);
        const size_t bound = library.zlib ? compressBound(data.size()) : data.size() + data.size() / 100 + 600;
        const Outcome packed = libraryCompress(library, kLevels[0], data, bound);
        ASSERT_EQ(packed.result, 0);
        std::vector<unsigned char> stream(packed.bytes.begin(), packed.bytes.begin() + (long)packed.length);
        switch (random() % 3) {
        case 0:
            stream.resize(random() % stream.size());
            break;
        case 1:
            for (int flips = 1 + (int)(random() % 4); flips > 0; --flips) {
                stream[random() % stream.size()] ^= (unsigned char)(1u << (random() % 8));
            }
            break;
        default:
            stream.push_back((unsigned char)random());
            break;
        }
        const size_t capacity = data.size();
        unsigned char *destination = (unsigned char *)malloc(capacity);
        int32_t length = (int32_t)capacity;
        /* A cut to nothing still hands a valid block, as a caller would. */
        const unsigned char *source = stream.empty() ? packed.bytes.data() : stream.data();
        const int ours =
            library.plugin->uncompress(library.plugin, destination, &length, source, (uint32_t)stream.size());
        const Outcome theirs = libraryUncompress(library, source, stream.size(), capacity);
        ASSERT_NO_FATAL_FAILURE(expectSameOutcome(library, ours, length, destination, theirs,
                                                  std::string(library.name) + " round " + std::to_string(round)));
        free(destination);
    }
}

} // namespace compression_model
