#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "dds/typecode/XMLTypeCodeParserI.h"
#include "support/CommandOutput.h"

namespace {

/* md5sum's digest of the bytes: first four read little-endian, the top nibble cleared. */
DDS_Long md5sumId(const std::string &text)
{
    std::string command = "printf '%s' '" + text + "' | md5sum";
    const CommandResult result = runCommand(command);
    EXPECT_TRUE(result.started);
    if (result.output.size() < 32) {
        return -1;
    }
    const char *hex = result.output.c_str();
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        std::string byte(hex + 2 * i, 2);
        value = (value << 8) | (uint32_t)strtoul(byte.c_str(), nullptr, 16);
    }
    return (DDS_Long)(value & 0x0FFFFFFFu);
}

} // namespace

TEST(XMLMemberHashId, MatchesMd5sum)
{
    const char *names[] = {"a", "c", "position", "x_y_z", "A", "a_rather_longer_member_name_than_usual_0123456789", ""};
    for (const char *name : names) {
        EXPECT_EQ(DDS_XMLTypeCode_get_member_hash_id(name), md5sumId(name)) << name;
    }
}
