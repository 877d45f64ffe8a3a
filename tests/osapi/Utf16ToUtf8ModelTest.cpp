#include <gtest/gtest.h>

#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/Utility.h"

/*
 * The conversion against iconv's UTF-16 to UTF-8 in the host's byte order,
 * into heap blocks of exactly the room given. Units are encoded one by one:
 * any surrogate unit, paired or not, is refused.
 */
namespace utf16_model {

std::string iconvUtf8(const std::vector<char16_t> &units)
{
    const char *from = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";
    iconv_t converter = iconv_open("UTF-8", from);
    EXPECT_NE(converter, (iconv_t)-1);
    std::vector<char> input((const char *)units.data(), (const char *)(units.data() + units.size()));
    std::string output(units.size() * 3, '\0');
    char *in = input.data();
    size_t inLeft = input.size();
    char *out = &output[0];
    size_t outLeft = output.size();
    EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), (size_t)-1);
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return output;
}

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

char16_t randomUnit(std::mt19937 &random)
{
    switch (random() % 4) {
    case 0:
        return (char16_t)(1 + random() % 0x7F);
    case 1:
        return (char16_t)(0x80 + random() % (0x800 - 0x80));
    case 2:
        /* Around the edges of the byte lengths and of the surrogate block. */
        {
            static const char16_t edges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x0000};
            return edges[random() % std::size(edges)];
        }
    default: {
        char16_t unit;
        do {
            unit = (char16_t)(0x800 + random() % (0x10000 - 0x800));
        } while (isSurrogate(unit));
        return unit;
    }
    }
}

TEST(Utf16ToUtf8Model, ValidUnitsGiveIconvsBytesAndNeedOneByteOfRoomMore)
{
    std::mt19937 random(65001);
    for (int i = 0; i < 400; ++i) {
        std::vector<char16_t> units(random() % 60);
        for (char16_t &unit : units) {
            unit = randomUnit(random);
        }
        const std::string expected = iconvUtf8(units);
        const int count = (int)units.size();
        const int total = (int)expected.size();
        ASSERT_EQ(QELOsapiUtility_stringUtf16ToUtf8(nullptr, 0, units.data(), count), total);

        LogCapture capture;
        for (int size : {total + 1, total + 2, total, total - 1, (int)(random() % (total + 1)), -1}) {
            if (size < -1) {
                continue;
            }
            /* A negative size is no bound: the block then has just the bytes needed. */
            const size_t block = size < 0 ? (size_t)total : (size_t)size;
            char *destination = (char *)malloc(block);
            const int result = QELOsapiUtility_stringUtf16ToUtf8(destination, size, units.data(), count);
            if (size < 0 || total < size || count == 0) {
                ASSERT_EQ(result, total) << size;
                ASSERT_EQ(std::string(destination, (size_t)total), expected) << size;
            } else {
                ASSERT_EQ(result, -1) << size << " of " << total;
            }
            free(destination);
        }
    }
}

TEST(Utf16ToUtf8Model, AnySurrogateUnitIsRefusedUnlessTheRoomRanOutBeforeIt)
{
    std::mt19937 random(55296);
    for (int i = 0; i < 400; ++i) {
        std::vector<char16_t> units(1 + random() % 30);
        for (char16_t &unit : units) {
            unit = randomUnit(random);
        }
        /* A lone high or low surrogate, or a well-formed pair that iconv itself would accept. */
        const size_t at = random() % units.size();
        const char16_t high = (char16_t)(0xD800 + random() % 0x400);
        const char16_t low = (char16_t)(0xDC00 + random() % 0x400);
        switch (random() % 3) {
        case 0:
            units[at] = high;
            break;
        case 1:
            units[at] = low;
            break;
        default:
            units[at] = high;
            units.insert(units.begin() + (long)at + 1, low);
            break;
        }
        const std::vector<char16_t> before(units.begin(), units.begin() + (long)at);
        const int beforeLength = (int)iconvUtf8(before).size();
        LogCapture capture;
        EXPECT_EQ(QELOsapiUtility_stringUtf16ToUtf8(nullptr, -1, units.data(), (int)units.size()), -2);
        const int size = (int)(random() % (beforeLength + 3));
        char *destination = (char *)malloc((size_t)size);
        const int expected = beforeLength > 0 && beforeLength >= size ? -1 : -2;
        EXPECT_EQ(QELOsapiUtility_stringUtf16ToUtf8(destination, size, units.data(), (int)units.size()), expected)
            << size << " " << beforeLength;
        free(destination);
    }
}

} // namespace utf16_model
