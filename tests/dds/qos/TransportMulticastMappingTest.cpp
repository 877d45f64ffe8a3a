#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/TransportMulticastMapping.h"
#include "osapi/Md5.h"

namespace {

struct MappingSpec {
    const char *addresses;
    const char *topicExpression;
    const char *dll;
    const char *functionName;
};

/* A library every Linux system has, and a function in it that fits the mapping signature well enough. */
const char LIBC[] = "libc.so.6";
const char LENGTH_FUNCTION[] = "strnlen";

struct TransportMulticastMappingTest : ::testing::Test {
    DDS_TransportMulticastMappingQosPolicy policy = DDS_TRANSPORT_MULTICAST_MAPPING_QOS_POLICY_DEFAULT;
    DDS_TransportMulticastSettings_t setting;
    void SetUp() override { DDS_TransportMulticastSettings_t_initialize(&setting); }
    void TearDown() override
    {
        DDS_TransportMulticastMappingQosPolicy_finalize(&policy);
        DDS_TransportMulticastSettings_t_finalize(&setting);
    }
    void set(std::initializer_list<MappingSpec> specs)
    {
        DDS_TransportMulticastMappingQosPolicy_finalize(&policy);
        ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&policy.value, (DDS_Long)specs.size(),
                                                                   (DDS_Long)specs.size()));
        DDS_Long i = 0;
        for (const MappingSpec &spec : specs) {
            DDS_TransportMulticastMapping_t *mapping = DDS_TransportMulticastMappingSeq_get_reference(&policy.value, i++);
            mapping->addresses = spec.addresses ? DDS_String_dup(spec.addresses) : nullptr;
            mapping->topic_expression = spec.topicExpression ? DDS_String_dup(spec.topicExpression) : nullptr;
            mapping->mapping_function.dll = spec.dll ? DDS_String_dup(spec.dll) : nullptr;
            mapping->mapping_function.function_name = spec.functionName ? DDS_String_dup(spec.functionName) : nullptr;
        }
    }
    std::string choose(const char *topic)
    {
        if (DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(&policy, topic, &setting) !=
            DDS_RETCODE_OK) {
            return "ERROR";
        }
        return setting.receive_address;
    }
};

/* The candidate index a name hashes to among count candidates. */
DDS_Long expectedHashIndex(const char *name, uint32_t count)
{
    uint8_t digest[16];
    QELOsapiMd5_compute(digest, name, strlen(name));
    uint32_t sum = 0;
    for (int i = 0; i < 16; i += 4) {
        uint32_t word;
        memcpy(&word, digest + i, 4); /* the test host is little-endian */
        sum += word;
    }
    return (DDS_Long)(sum % count);
}

} // namespace

TEST_F(TransportMulticastMappingTest, HashPicksTheSameCandidateEveryTime)
{
    set({{"[239.255.0.1,239.255.0.10]", "*", nullptr, nullptr}});
    for (const char *topic : {"Square", "Circle", "Triangle", "a"}) {
        const std::string expected = "239.255.0." + std::to_string(1 + expectedHashIndex(topic, 10));
        EXPECT_EQ(expected, choose(topic)) << topic;
        EXPECT_EQ(expected, choose(topic)) << topic;
    }
}

TEST_F(TransportMulticastMappingTest, OnlyTheFirstMatchingMappingIsUsed)
{
    set({{"239.1.1.1", "Circle,Sq*", nullptr, nullptr}, {"239.2.2.2", "Square", nullptr, nullptr}});
    EXPECT_EQ("239.1.1.1", choose("Square"));
    PolicyLogCapture log;
    EXPECT_EQ("ERROR", choose("Triangle"));
    EXPECT_TRUE(log.contains("ERROR: Failed to set : topic does not match any topic_expression\n"));

    set({{nullptr, "Square", nullptr, nullptr}, {"239.2.2.2", "Square", nullptr, nullptr}});
    EXPECT_EQ("ERROR", choose("Square"));
}

TEST_F(TransportMulticastMappingTest, EmptyCandidateListIsRefusedNotDividedBy)
{
    set({{" , ", "*", nullptr, nullptr}});
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_TransportMulticastMappingQosPolicy_is_consistentI(&policy));
    EXPECT_TRUE(log.contains("incorrect addresses string"));
    EXPECT_EQ("ERROR", choose("Square"));
}

TEST_F(TransportMulticastMappingTest, UserFunctionChoosesTheIndex)
{
    set({{"[239.0.0.1,239.0.0.5]", "*", LIBC, LENGTH_FUNCTION}});
    EXPECT_EQ("239.0.0.3", choose("ab"));
    PolicyLogCapture log;
    EXPECT_EQ("ERROR", choose("abcdefgh"));
    EXPECT_TRUE(log.contains("ERROR: Failed to set plugin function returned invalid value\n"));

    log.clear();
    set({{"239.0.0.1", "*", "qel-no-such-mapping-library", LENGTH_FUNCTION}});
    EXPECT_EQ("ERROR", choose("ab"));
    EXPECT_TRUE(log.contains("load plugin shared library library"));
    log.clear();
    set({{"239.0.0.1", "*", LIBC, "qel_no_such_function"}});
    EXPECT_EQ("ERROR", choose("ab"));
    EXPECT_TRUE(log.contains("load plugin's create function from library"));

    /* Only one of the two names: the hash decides. */
    set({{"239.0.0.9", "*", LIBC, nullptr}});
    EXPECT_EQ("239.0.0.9", choose("abcdefgh"));
}

TEST_F(TransportMulticastMappingTest, ConsistencyChecksAddressesAndNeverLoadsALibrary)
{
    struct Row {
        MappingSpec spec;
        const char *message; /* null: consistent */
    };
    static const Row rows[] = {
        {{"239.0.0.1", "*", nullptr, nullptr}, nullptr},
        {{nullptr, "*", nullptr, nullptr}, "ERROR: Failed to set addresses string cannot be null\n"},
        {{"[239.0.0.1,", "*", nullptr, nullptr}, "ERROR: Failed to set incorrect addresses string\n"},
        {{"", "*", nullptr, nullptr}, "ERROR: Failed to set incorrect addresses string\n"},
        {{"239.0.0.1", nullptr, "qel-no-such-mapping-library", "f"}, nullptr},
    };
    for (const Row &row : rows) {
        set({{"239.9.9.9", "*", nullptr, nullptr}, row.spec});
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_TransportMulticastMappingQosPolicy_is_consistentI(&policy));
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        } else {
            EXPECT_EQ("", log.text());
        }
    }
}

TEST_F(TransportMulticastMappingTest, CopyOwnsItsStrings)
{
    set({{"239.0.0.1", "Square", LIBC, LENGTH_FUNCTION}, {"ff02::1", nullptr, nullptr, nullptr}});
    DDS_TransportMulticastMappingQosPolicy copy = DDS_TRANSPORT_MULTICAST_MAPPING_QOS_POLICY_DEFAULT;
    ASSERT_EQ(&copy, DDS_TransportMulticastMappingQosPolicy_copy(&copy, &policy));
    DDS_TransportMulticastMappingQosPolicy_finalize(&policy);
    ASSERT_EQ(2, DDS_TransportMulticastMappingSeq_get_length(&copy.value));
    const DDS_TransportMulticastMapping_t *first = DDS_TransportMulticastMappingSeq_get_reference(&copy.value, 0);
    EXPECT_STREQ("Square", first->topic_expression);
    EXPECT_STREQ(LENGTH_FUNCTION, first->mapping_function.function_name);
    EXPECT_EQ(nullptr, DDS_TransportMulticastMappingSeq_get_reference(&copy.value, 1)->topic_expression);
    DDS_TransportMulticastMappingQosPolicy_finalize(&copy);
}

TEST_F(TransportMulticastMappingTest, EqualityComparesEveryTextOfEveryMapping)
{
    const MappingSpec base = {"239.0.0.1", "Square", LIBC, LENGTH_FUNCTION};
    struct Row {
        MappingSpec other;
        bool equal;
    };
    static const Row rows[] = {
        {{"239.0.0.1", "Square", LIBC, LENGTH_FUNCTION}, true},
        {{"239.0.0.2", "Square", LIBC, LENGTH_FUNCTION}, false},
        {{"239.0.0.1", "Circle", LIBC, LENGTH_FUNCTION}, false},
        {{"239.0.0.1", "Square", "libm.so.6", LENGTH_FUNCTION}, false},
        {{"239.0.0.1", "Square", LIBC, nullptr}, false},
        {{nullptr, "Square", LIBC, LENGTH_FUNCTION}, false},
    };
    for (const Row &row : rows) {
        set({base});
        DDS_TransportMulticastMappingQosPolicy other = DDS_TRANSPORT_MULTICAST_MAPPING_QOS_POLICY_DEFAULT;
        DDS_TransportMulticastMappingQosPolicy_copy(&other, &policy);
        set({row.other});
        EXPECT_EQ(row.equal, (bool)DDS_TransportMulticastMappingQosPolicy_equals(&policy, &other));
        EXPECT_EQ(row.equal, (bool)DDS_TransportMulticastMappingQosPolicy_equals(&other, &policy));
        set({base, base});
        EXPECT_FALSE(DDS_TransportMulticastMappingQosPolicy_equals(&policy, &other));
        DDS_TransportMulticastMappingQosPolicy_finalize(&other);
    }
}
