#include <gtest/gtest.h>

#include <string>

#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/TransportBuiltin.h"

TEST(TransportBuiltinTest, TheMaskIsWrittenByBitNames)
{
    struct Row {
        DDS_UnsignedLong mask;
        const char *text;
    };
    static const Row rows[] = {
        {3, "UDPv4 | SHMEM"}, {0, "MASK_NONE"}, {4, "MASK_NONE"}, {0xFFFFFFFFu, "UDPv4 | SHMEM | UDPv6"}, {8, "UDPv6"},
    };
    for (const Row &row : rows) {
        DDS_TransportBuiltinQosPolicy policy = {row.mask};
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_TransportBuiltinQosPolicy_save(&policy, nullptr, c); }, 1);
        EXPECT_TRUE(saved.consistent);
        EXPECT_EQ("    <transport_builtin>\n        <mask>" + std::string(row.text) + "</mask>\n    </transport_builtin>\n",
                  saved.text);
    }
    DDS_TransportBuiltinQosPolicy policy = DDS_TRANSPORT_BUILTIN_QOS_POLICY_DEFAULT;
    EXPECT_EQ("", saveAllWays([&](QELXMLSaveContext *c) { DDS_TransportBuiltinQosPolicy_save(&policy, &policy, c); }).text);
}
