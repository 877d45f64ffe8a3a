#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include "log/LogCapture.h"
#include "osapi/Utility.h"

/*
 * The bounded copies against a plain model over std::string, with the
 * destination a heap block of exactly n+1 characters and the source a block
 * of exactly its own length (for strncpy, without a terminator when count
 * ends before it).
 */
namespace string_copy_model {

std::string randomText(std::mt19937 &random, size_t most)
{
    std::string text;
    size_t length = random() % (most + 1);
    for (size_t i = 0; i < length; ++i) {
        text += (char)('a' + random() % 26);
    }
    return text;
}

struct Block {
    char *bytes;
    explicit Block(size_t size) : bytes((char *)malloc(size == 0 ? 1 : size)) { memset(bytes, 'Q', size); }
    ~Block() { free(bytes); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
};

TEST(StringCopyModel, StrcpyCopiesAtMostNCharactersAndReportsACut)
{
    std::mt19937 random(8080);
    for (int i = 0; i < 3000; ++i) {
        const std::string source = randomText(random, 30);
        const size_t n = random() % 32;
        Block from(source.size() + 1);
        memcpy(from.bytes, source.c_str(), source.size() + 1);
        Block to(n + 1);
        char *result = QELOsapiUtility_strcpy(to.bytes, n, from.bytes);
        const bool fits = source.size() <= n;
        ASSERT_EQ(result, fits ? to.bytes : nullptr) << source << " n " << n;
        ASSERT_EQ(std::string(to.bytes), source.substr(0, n)) << source << " n " << n;
    }
}

TEST(StringCopyModel, StrncpyReadsNoMoreThanCountCharacters)
{
    std::mt19937 random(8081);
    for (int i = 0; i < 3000; ++i) {
        const std::string source = randomText(random, 30);
        const size_t n = random() % 32;
        const size_t count = random() % 36;
        /* Only the characters that count allows are given when the terminator lies beyond them. */
        const size_t given = count < source.size() ? count : source.size() + 1;
        Block from(given);
        memcpy(from.bytes, source.c_str(), given);
        Block to(n + 1);
        char *result = QELOsapiUtility_strncpy(to.bytes, n, from.bytes, count);
        const std::string taken = source.substr(0, count);
        const bool fits = taken.size() <= n;
        ASSERT_EQ(result, fits ? to.bytes : nullptr) << source << " n " << n << " count " << count;
        ASSERT_EQ(std::string(to.bytes), taken.substr(0, n)) << source << " n " << n << " count " << count;
    }
}

TEST(StringCopyModel, StrcatAppendsWithinNPlusOnePositionsElseCutsAndLogs)
{
    LogCapture capture;
    std::mt19937 random(8082);
    for (int i = 0; i < 3000; ++i) {
        const size_t n = random() % 32;
        const std::string existing = randomText(random, n);
        const std::string source = randomText(random, 30);
        Block from(source.size() + 1);
        memcpy(from.bytes, source.c_str(), source.size() + 1);
        Block to(n + 1);
        memcpy(to.bytes, existing.c_str(), existing.size() + 1);
        LogCapture::clear();
        char *result = QELOsapiUtility_strcat(to.bytes, n, from.bytes);
        const std::string joined = existing + source;
        const bool fits = joined.size() <= n;
        ASSERT_EQ(result, fits ? to.bytes : nullptr) << existing << "+" << source << " n " << n;
        ASSERT_EQ(std::string(to.bytes), joined.substr(0, n)) << existing << "+" << source << " n " << n;
        ASSERT_EQ(LogCapture::lines().size(), fits ? 0u : 1u);
    }
}

} // namespace string_copy_model
