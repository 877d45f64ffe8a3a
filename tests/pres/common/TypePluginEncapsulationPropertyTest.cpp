#include <gtest/gtest.h>

#include "TypePluginTestSupport.h"

namespace {

struct TokenCase {
    const char *token;
    bool valid;
    QELCdrEncapsulationId id;
};

TEST(PRESTypePluginTokenToEncapsulationId, NamedTokensWithOrWithoutPrefixOrNumbers)
{
    const TokenCase cases[] = {
        {"ENCAPSULATION_ID_CDR_BE", true, 0},
        {"dds_encapsulation_id_cdr_le", true, 1},
        {"DDS_ENCAPSULATION_ID_CDR_NATIVE", true, 1},
        {"encapsulation_id_cdr2_be", true, 6},
        {"ENCAPSULATION_ID_CDR2_LE", true, 7},
        {"DDS_ENCAPSULATION_ID_CDR2_NATIVE", true, 7},
        {"10", true, 10},
        {"0x3", true, 3},
        {"65535", true, 65535},
        {"65536", false, 0},
        {"-1", false, 0},
        {"CDR_BE", false, 0},
        {"7x", false, 0},
        {"", false, 0},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.token);
        QELCdrEncapsulationId id = 0xEEEE;
        PRESLogCapture log;
        EXPECT_EQ(PRESTypePlugin_tokenToEncapsulationId(&id, c.token) != 0, c.valid);
        if (c.valid) {
            EXPECT_EQ(id, c.id);
        } else {
            EXPECT_NE(log.output().find("!create invalid encapsulation id"), std::string::npos);
        }
    }
}

struct ValueCase {
    const char *title;
    const char *text; /* null: property absent */
    bool succeeds;
    std::vector<int32_t> expected; /* for ids 0, 1, 6, 7 */
    const char *message;
};

TEST(PRESTypePluginGetEncapsulationPropertyValueAsInt, OneValueForAllOrPairsPerEncapsulation)
{
    const QELCdrEncapsulationId ids[4] = {0, 1, 6, 7};
    const ValueCase cases[] = {
        {"absent", nullptr, true, {-1, -1, -1, -1}, nullptr},
        {"unlimited", "LENGTH_UNLIMITED", true, {-1, -1, -1, -1}, nullptr},
        {"unlimited with prefix, any case", " dds_length_unlimited ", true, {-1, -1, -1, -1}, nullptr},
        {"one number for all", "1024", true, {1024, 1024, 1024, 1024}, nullptr},
        {"hexadecimal, trailing text ignored", "0x10 bytes", true, {16, 16, 16, 16}, nullptr},
        {"minus one", "-1", true, {-1, -1, -1, -1}, nullptr},
        {"below minus one", "-2", false, {}, "invalid encapsulation property value"},
        {"pairs in parentheses",
         "(ENCAPSULATION_ID_CDR_BE, 100), (DDS_ENCAPSULATION_ID_CDR2_LE, 200)",
         true,
         {100, -1, -1, 200},
         nullptr},
        {"pairs with an unlimited value and an unknown id",
         "ENCAPSULATION_ID_CDR_LE LENGTH_UNLIMITED 11 5",
         true,
         {-1, -1, -1, -1},
         nullptr},
        {"numeric id", "(6,300)", true, {-1, -1, 300, -1}, nullptr},
        {"missing value", "(ENCAPSULATION_ID_CDR_BE)", false, {}, "invalid encapsulation property value"},
        {"bad value", "(ENCAPSULATION_ID_CDR_BE, -5)", false, {}, "invalid encapsulation property value"},
        {"bad id", "(CDR_BE, 5)", false, {}, "!create invalid encapsulation id"},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestProperties pairs;
        if (c.text != nullptr) {
            pairs.emplace_back("p", c.text);
        }
        TestPropertyList properties(pairs);
        std::vector<int32_t> values(4, 99);
        QELBool found = 7;
        PRESLogCapture log;
        ASSERT_EQ(PRESTypePlugin_getEncapsulationPropertyValueAsInt(values.data(), &found, "p", properties.get(), 4,
                                                                    ids) != 0,
                  c.succeeds);
        EXPECT_EQ(found, c.text != nullptr ? QEL_TRUE : QEL_FALSE);
        if (c.succeeds) {
            EXPECT_EQ(values, c.expected);
        } else {
            EXPECT_NE(log.output().find(c.message), std::string::npos) << log.output();
        }
    }
}

TEST(PRESTypePluginGetEncapsulationPropertyValueAsInt, AValueLongerThanTheScratchBufferIsRead)
{
    std::string text = "(ENCAPSULATION_ID_CDR2_BE, 77)";
    text += std::string(600, ' ');
    text += "(ENCAPSULATION_ID_CDR_LE, 88)";
    TestPropertyList properties(TestProperties{{"p", text}});
    const QELCdrEncapsulationId ids[2] = {1, 6};
    int32_t values[2] = {0, 0};
    ASSERT_TRUE(PRESTypePlugin_getEncapsulationPropertyValueAsInt(values, nullptr, "p", properties.get(), 2, ids));
    EXPECT_EQ(values[0], 88);
    EXPECT_EQ(values[1], 77);
}

struct PoolMaxCase {
    const char *title;
    const char *value;
    int32_t kind;
    int32_t expected;
};

TEST(PRESTypePluginGetPoolBufferMaxSize, TheSmallestLimitPlusTheHeaderWord)
{
    const PoolMaxCase cases[] = {
        {"plain number", "1024", PRES_TYPEPLUGIN_ENDPOINT_WRITER, 1028},
        {"unlimited", "LENGTH_UNLIMITED", PRES_TYPEPLUGIN_ENDPOINT_WRITER, -1},
        {"zero stays zero", "0", PRES_TYPEPLUGIN_ENDPOINT_WRITER, 0},
        {"smallest of the pairs", "(ENCAPSULATION_ID_CDR_BE, 500), (ENCAPSULATION_ID_CDR2_LE, 200)",
         PRES_TYPEPLUGIN_ENDPOINT_WRITER, 204},
        {"a reader reads its own property", "1024", PRES_TYPEPLUGIN_ENDPOINT_READER, -1},
        {"refused value", "-2", PRES_TYPEPLUGIN_ENDPOINT_WRITER, -1},
    };
    for (const PoolMaxCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestPropertyList properties(
            TestProperties{{"dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", c.value}});
        PRESLogCapture log;
        EXPECT_EQ(PRESTypePlugin_getPoolBufferMaxSize(properties.get(), c.kind), c.expected);
        if (strcmp(c.value, "-2") == 0) {
            EXPECT_NE(log.output().find("error parsing property "
                                        "'dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size'"),
                      std::string::npos)
                << log.output();
        }
    }
    TestPropertyList reader(
        TestProperties{{"dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "64"}});
    EXPECT_EQ(PRESTypePlugin_getPoolBufferMaxSize(reader.get(), PRES_TYPEPLUGIN_ENDPOINT_READER), 68);
}

} // namespace
