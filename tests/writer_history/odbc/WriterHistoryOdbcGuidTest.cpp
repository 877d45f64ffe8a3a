#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string.h>

#include <string>

#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

namespace {

std::string GuidTest_suffix(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    MIGRtpsGuid guid = {{a, b, c}, d};
    char suffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH + 1];
    memset(suffix, '#', sizeof(suffix));
    WriterHistoryOdbcPlugin_guidToTableSuffix(&guid, suffix);
    EXPECT_EQ('#', suffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH]) << "no terminator is written";
    return std::string(suffix, WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH);
}

TEST(WriterHistoryOdbcGuid, EachWordGivesSevenCharactersFirstWordFirst)
{
    struct Case {
        uint32_t words[4];
        const char *suffix;
    };
    const Case cases[] = {
        {{0xFFFFFFFFu, 0, 0, 0}, "3VVVVVV000000000000000000000"},
        {{0, 0, 0, 0}, "0000000000000000000000000000"},
        /* top bits 01, then 00000 00000 00000 00000 00000 00001 */
        {{0x40000001u, 0x80000000u, 0xC0000000u, 0x0000001Fu}, "100000120000003000000000000V"},
        /* 0x12345678: 00 | 01001 00011 01000 10101 10011 11000; then one five-bit group set per word */
        {{0x12345678u, 0x3E000000u, 0x01F00000u, 0x000F8000u}, "0938LJO0V0000000V0000000V000"},
    };
    for (const Case &c : cases) {
        std::string suffix = GuidTest_suffix(c.words[0], c.words[1], c.words[2], c.words[3]);
        EXPECT_EQ(c.suffix, suffix);
        EXPECT_TRUE(WriterHistoryOdbcPlugin_isTableSuffix(suffix.c_str())) << suffix;
    }
}

TEST(WriterHistoryOdbcGuid, OnlyEncodedSuffixesPassTheCheck)
{
    const char *refused[] = {
        "",
        "000000000000000000000000000",   /* 27 characters */
        "00000000000000000000000000000", /* 29 */
        "4000000000000000000000000000",  /* a word's first character is at most 3 */
        "000000W000000000000000000000",  /* W is past the 32 digits */
        "000000a000000000000000000000",  /* lower case */
        "0000000000000' OR '1'='1'000",
        "000000000000000000000000000;",
    };
    for (const char *text : refused) {
        EXPECT_FALSE(WriterHistoryOdbcPlugin_isTableSuffix(text)) << text;
    }
    EXPECT_FALSE(WriterHistoryOdbcPlugin_isTableSuffix(nullptr));
}

TEST(WriterHistoryOdbcGuid, ColumnFormHoldsEachWordInNetworkOrder)
{
    MIGRtpsGuid guid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x0D0E0F10u};
    unsigned char column[16];
    WriterHistoryOdbcPlugin_guidToNetworkOrder(column, &guid);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(i + 1, column[i]) << i;
    }
    MIGRtpsGuid read;
    memcpy(&read, column, sizeof(read));
    WriterHistoryOdbcPlugin_guidFromNetworkOrder(&read);
    EXPECT_EQ(0, memcmp(&guid, &read, sizeof(guid)));
}

} // namespace
