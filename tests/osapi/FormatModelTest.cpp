#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include "osapi/Utility.h"

/*
 * The bounded formatting against the C library's snprintf, into heap blocks of
 * exactly the size given so that a byte written past it is caught.
 */
namespace format_model {

struct Arguments {
    std::string text;
    int number;
    unsigned int hex;
    char character;
    int precision;
    double real;
    int width;
    long long wide;
};

Arguments randomArguments(std::mt19937 &random)
{
    Arguments a;
    size_t length = random() % 40;
    for (size_t i = 0; i < length; ++i) {
        a.text += (char)(' ' + random() % 95);
    }
    a.number = (int)random();
    a.hex = (unsigned int)random() >> (random() % 32);
    a.character = (char)('A' + random() % 26);
    a.precision = (int)(random() % 8);
    a.real = ((double)(int32_t)random()) / (double)(1 + random() % 1000);
    a.width = (int)(random() % 30);
    a.wide = (long long)(((uint64_t)random() << 32) | random());
    return a;
}

#define FORMAT_MODEL_FORMAT "%s|%d|%#x|%c|%.*f|%-*s|%lld%%"
#define FORMAT_MODEL_ARGUMENTS(a) \
    (a).text.c_str(), (a).number, (a).hex, (a).character, (a).precision, (a).real, (a).width, "w", (a).wide

TEST(FormatModel, SnprintfWritesWhatTheLibraryWritesOrMinusOneWhenTheTerminatorDoesNotFit)
{
    std::mt19937 random(5150);
    for (int i = 0; i < 300; ++i) {
        const Arguments a = randomArguments(random);
        const int needed = snprintf(nullptr, 0, FORMAT_MODEL_FORMAT, FORMAT_MODEL_ARGUMENTS(a));
        ASSERT_GT(needed, 0);
        std::string full((size_t)needed + 1, '\0');
        snprintf(&full[0], full.size(), FORMAT_MODEL_FORMAT, FORMAT_MODEL_ARGUMENTS(a));
        full.resize((size_t)needed);

        EXPECT_EQ(QELOsapiUtility_snprintf(nullptr, 0, FORMAT_MODEL_FORMAT, FORMAT_MODEL_ARGUMENTS(a)), needed);
        /* Every size around the text's length, and a few below it. */
        for (size_t size = 0; size <= (size_t)needed + 2; size += (size + 3 < (size_t)needed ? 1 + random() % 7 : 1)) {
            char *buffer = (char *)malloc(size == 0 ? 0 : size);
            ASSERT_TRUE(size == 0 || buffer != nullptr);
            memset(buffer, 'Z', size);
            const int result =
                QELOsapiUtility_snprintfEx(buffer, size, 7, FORMAT_MODEL_FORMAT, FORMAT_MODEL_ARGUMENTS(a));
            if ((size_t)needed < size) {
                ASSERT_EQ(result, needed) << size;
                ASSERT_EQ(std::string(buffer), full) << size;
            } else {
                ASSERT_EQ(result, -1) << size << " of " << needed;
                if (size > 0) {
                    /* Cut, but still terminated within the block. */
                    ASSERT_EQ(std::string(buffer), full.substr(0, size - 1)) << size;
                }
            }
            free(buffer);
        }
    }
}

} // namespace format_model
