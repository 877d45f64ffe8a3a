#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "log/Log.h"
#include "osapi/Heap.h"
#include "support/FailingHeap.h"

namespace {

int InfrastructureSequenceAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

std::vector<std::string> InfrastructureSequenceAllocationFailureTest_elements(DDS_StringSeq *sequence)
{
    std::vector<std::string> elements;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(sequence); ++i) {
        const char *element = DDS_StringSeq_get(sequence, i);
        elements.push_back(element != nullptr ? element : "<null>");
    }
    return elements;
}

void InfrastructureSequenceAllocationFailureTest_fill(DDS_StringSeq *sequence, const std::vector<std::string> &values)
{
    ASSERT_TRUE(DDS_StringSeq_ensure_length(sequence, (DDS_Long)values.size(), (DDS_Long)values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(sequence, (DDS_Long)i), values[i].c_str()), nullptr);
    }
}

class InfrastructureSequenceAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override { QELLog_setPrintFunction(InfrastructureSequenceAllocationFailureTest_dropLine); }
    void TearDown() override { QELLog_setPrintFunction(QELLog_getDefaultPrintFunction()); }
};

/* Each sweep starts from an empty list and from one that already holds other (shorter and longer) elements. */
const std::vector<std::vector<std::string>> STARTING_LISTS = {{}, {"x", "a much longer element than any piece"}};

/*
 * Splitting a delimited text (a long piece too), each allocation failing in
 * turn and with memory exhausted: OK with every piece in place, or
 * OUT_OF_RESOURCES; the list finalizes cleanly and takes the text afterwards.
 */
TEST_F(InfrastructureSequenceAllocationFailure, StringSeqFromDelimitedString)
{
    const std::string longPiece(5000, 'l');
    const std::string text = "alpha,beta,," + longPiece + ",gamma,";
    const std::vector<std::string> expected = {"alpha", "beta", "", longPiece, "gamma", ""};
    for (const std::vector<std::string> &start : STARTING_LISTS) {
        for (bool exhausted : {false, true}) {
            uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
                InfrastructureSequenceAllocationFailureTest_fill(&sequence, start);
                FailingHeapScope scope(k, exhausted);
                DDS_ReturnCode_t result = DDS_StringSeq_from_delimited_string(&sequence, text.c_str(), ',');
                bool hit = scope.end();
                if (result == DDS_RETCODE_OK) {
                    EXPECT_EQ(InfrastructureSequenceAllocationFailureTest_elements(&sequence), expected)
                        << "allocation " << k;
                } else {
                    EXPECT_EQ(result, DDS_RETCODE_OUT_OF_RESOURCES) << "allocation " << k;
                }
                EXPECT_EQ(DDS_StringSeq_from_delimited_string(&sequence, text.c_str(), ','), DDS_RETCODE_OK);
                EXPECT_EQ(InfrastructureSequenceAllocationFailureTest_elements(&sequence), expected)
                    << "allocation " << k;
                EXPECT_TRUE(DDS_StringSeq_finalize(&sequence));
                return hit && !::testing::Test::HasFailure();
            });
            EXPECT_GT(reached, 1u);
        }
    }
}

/* Copying, growing and joining string lists: failure reported, the list still whole enough to finalize and retry. */
TEST_F(InfrastructureSequenceAllocationFailure, StringSeqCopyEnsureLengthAndJoin)
{
    const std::vector<std::string> source = {"one", "two", "three", "a fourth, longer element"};
    DDS_StringSeq from = DDS_SEQUENCE_INITIALIZER;
    InfrastructureSequenceAllocationFailureTest_fill(&from, source);
    for (const std::vector<std::string> &start : STARTING_LISTS) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_StringSeq to = DDS_SEQUENCE_INITIALIZER;
            InfrastructureSequenceAllocationFailureTest_fill(&to, start);
            FailingHeapScope scope(k);
            DDS_StringSeq *copied = DDS_StringSeq_copy(&to, &from);
            bool hit = scope.end();
            if (copied != nullptr) {
                EXPECT_TRUE(DDS_StringSeq_equals(&to, &from)) << "allocation " << k;
            }
            EXPECT_NE(DDS_StringSeq_copy(&to, &from), nullptr);
            EXPECT_EQ(InfrastructureSequenceAllocationFailureTest_elements(&to), source) << "allocation " << k;
            EXPECT_TRUE(DDS_StringSeq_finalize(&to));
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 0u);
    }
    /* Growing keeps the elements held, whether the growth was had or not. */
    FailingHeap_sweep([&](uint64_t k) {
        DDS_StringSeq grown = DDS_SEQUENCE_INITIALIZER;
        EXPECT_NE(DDS_StringSeq_copy(&grown, &from), nullptr);
        FailingHeapScope scope(k);
        DDS_Boolean ensured = DDS_StringSeq_ensure_length(&grown, 9, 12);
        bool hit = scope.end();
        std::vector<std::string> held = InfrastructureSequenceAllocationFailureTest_elements(&grown);
        if (ensured) {
            EXPECT_EQ(held.size(), 9u);
            held.resize(source.size());
        }
        EXPECT_EQ(held, source) << "allocation " << k;
        EXPECT_TRUE(DDS_StringSeq_finalize(&grown));
        return hit && !::testing::Test::HasFailure();
    });
    FailingHeap_sweep([&](uint64_t k) {
        char *joined = nullptr;
        DDS_UnsignedLong size = 0;
        FailingHeapScope scope(k);
        DDS_ReturnCode_t result = DDS_StringSeq_to_delimited_string_w_alloc(&from, &joined, &size, ';');
        bool hit = scope.end();
        if (result == DDS_RETCODE_OK) {
            EXPECT_STREQ(joined, "one;two;three;a fourth, longer element");
            QELOsapiHeap_freeArray(joined);
        } else {
            EXPECT_EQ(joined, nullptr);
        }
        return hit && !::testing::Test::HasFailure();
    });
    EXPECT_TRUE(DDS_StringSeq_finalize(&from));
}

/*
 * A list read from an environment variable, each allocation failing in turn:
 * the whole list, or OUT_OF_RESOURCES, never the NO_DATA of a variable that
 * is not set (on which callers take their defaults).
 */
TEST_F(InfrastructureSequenceAllocationFailure, StringSeqFromEnvironmentVariable)
{
    const char *name = "QEL_ALLOCFAIL_INFRASTRUCTURE_LIST";
    ASSERT_EQ(setenv(name, "udpv4://10.0.0.1,shmem://,239.255.0.1", 1), 0);
    const std::vector<std::string> expected = {"udpv4://10.0.0.1", "shmem://", "239.255.0.1"};
    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
            FailingHeapScope scope(k, exhausted);
            DDS_ReturnCode_t result =
                DDS_StringSeq_from_environment_variable_or_file(&sequence, name, nullptr, ',', ';');
            bool hit = scope.end();
            if (result == DDS_RETCODE_OK) {
                EXPECT_EQ(InfrastructureSequenceAllocationFailureTest_elements(&sequence), expected)
                    << "allocation " << k;
            } else {
                EXPECT_EQ(result, DDS_RETCODE_OUT_OF_RESOURCES) << "allocation " << k;
            }
            EXPECT_TRUE(DDS_StringSeq_finalize(&sequence));
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 2u);
    }
    unsetenv(name);
}

std::vector<std::string> InfrastructureSequenceAllocationFailureTest_properties(DDS_PropertyQosPolicy *policy)
{
    std::vector<std::string> properties;
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&policy->value); ++i) {
        DDS_Property_t *property = DDS_PropertySeq_get_reference(&policy->value, i);
        properties.push_back(std::string(property->name != nullptr ? property->name : "<null>") + "=" +
                             (property->value != nullptr ? property->value : "<null>") +
                             (property->propagate ? " propagated" : ""));
    }
    return properties;
}

/*
 * Adding properties to a list and copying such lists: an addition that
 * fails leaves the list as it was; a copy that fails leaves a list that
 * finalizes and takes the copy afterwards.
 */
TEST_F(InfrastructureSequenceAllocationFailure, PropertyListAddAndCopy)
{
    DDS_PropertyQosPolicy base;
    DDS_PropertyQosPolicy_initialize(&base);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&base, "dds.one", "1", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&base, "dds.two", "two", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    const std::vector<std::string> before = InfrastructureSequenceAllocationFailureTest_properties(&base);
    std::vector<std::string> after = before;
    after.push_back("dds.three=a third value propagated");

    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_PropertyQosPolicy policy;
            DDS_PropertyQosPolicy_initialize(&policy);
            EXPECT_NE(DDS_PropertyQosPolicy_copy(&policy, &base), nullptr);
            FailingHeapScope scope(k, exhausted);
            DDS_ReturnCode_t result =
                DDS_PropertyQosPolicyHelper_add_property(&policy, "dds.three", "a third value", DDS_BOOLEAN_TRUE);
            bool hit = scope.end();
            EXPECT_EQ(InfrastructureSequenceAllocationFailureTest_properties(&policy),
                      result == DDS_RETCODE_OK ? after : before)
                << "allocation " << k;
            DDS_PropertyQosPolicy_finalize(&policy);
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 0u);
    }

    DDS_PropertyQosPolicy longer;
    DDS_PropertyQosPolicy_initialize(&longer);
    ASSERT_NE(DDS_PropertyQosPolicy_copy(&longer, &base), nullptr);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&longer, "dds.three", "a third value", DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    for (const DDS_PropertyQosPolicy *start :
         {static_cast<const DDS_PropertyQosPolicy *>(nullptr), static_cast<const DDS_PropertyQosPolicy *>(&base)}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_PropertyQosPolicy policy;
            DDS_PropertyQosPolicy_initialize(&policy);
            if (start != nullptr) {
                EXPECT_NE(DDS_PropertyQosPolicy_copy(&policy, start), nullptr);
            }
            FailingHeapScope scope(k);
            DDS_PropertyQosPolicy *copied = DDS_PropertyQosPolicy_copy(&policy, &longer);
            bool hit = scope.end();
            if (copied != nullptr) {
                EXPECT_EQ(InfrastructureSequenceAllocationFailureTest_properties(&policy), after) << "allocation " << k;
            }
            EXPECT_NE(DDS_PropertyQosPolicy_copy(&policy, &longer), nullptr);
            EXPECT_EQ(InfrastructureSequenceAllocationFailureTest_properties(&policy), after) << "allocation " << k;
            DDS_PropertyQosPolicy_finalize(&policy);
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 0u);
    }
    DDS_PropertyQosPolicy_finalize(&longer);
    DDS_PropertyQosPolicy_finalize(&base);
}

} // namespace
