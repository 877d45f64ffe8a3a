#include <string.h>

#include <vector>

#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceLoopbackFixture.h"

namespace {

/* "value >= 10" on deserialized samples; the filter has no serialized evaluation. */
DDS_Boolean psLoopbackAtLeastTen(void *, void *, const void *sample, const void *)
{
    return ((const TestSample *)sample)->value >= 10 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

struct PsReaderFilterCase {
    const char *name;
    bool keyed;
};

/*
 * A reader whose content filter its writer does not know (the writer's record of it carries no filter, as with a
 * writer of another vendor or one lacking the filter class): the samples arrive over UDPv4 loopback through the
 * protocol, and the reader's queue judges them itself.
 */
class PsServiceReaderFilterLoopbackTest : public PsServiceLoopbackFixture,
                                          public ::testing::WithParamInterface<PsReaderFilterCase> {
protected:
    void SetUp() override
    {
        reliable = true;
        keyed = GetParam().keyed;
        PsServiceLoopbackFixture::SetUp();
    }
    void TearDown() override
    {
        if (reader != nullptr) {
            PRESPsService_finalizeReaderContentFilterI(reader);
        }
        PsServiceLoopbackFixture::TearDown();
    }
    /* The reader's filter as a content-filtered topic gives it, deserialized evaluation only. */
    QELBool filterReader()
    {
        PRESContentFilterPolicy policy;
        memset(&policy, 0, sizeof(policy));
        policy.evaluate = psLoopbackAtLeastTen;
        policy.doFilter = 1;
        char buffer[64] = {};
        const char *parts[4] = {"Filtered", "Square", "AtLeast", "value >= 10"};
        PRESContentFilterProperty property;
        memset(&property, 0, sizeof(property));
        char **slots[4] = {&property.contentFilterTopicName, &property.relatedTopicName, &property.filterClassName,
                           &property.filterExpression};
        char *next = buffer;
        for (int i = 0; i < 4; ++i) {
            *slots[i] = next;
            strcpy(next, parts[i]);
            next += strlen(parts[i]) + 1;
        }
        property.buffer = buffer;
        property.capacity = sizeof(buffer);
        property.totalLength = (DDS_Long)(next - buffer);
        return PRESPsService_notifyOfContentFilterPolicyChange(&service->table, &reader->endpointEntity, 1, &policy,
                                                               &property, worker);
    }
};

TEST_P(PsServiceReaderFilterLoopbackTest, TheReadersQueueDropsTheSamplesItsFilterRefuses)
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, reliable, keepAllWithOpenWindow));
    ASSERT_EQ(1, reader->subscriptionMatched.currentCount);
    ASSERT_TRUE(filterReader());
    std::vector<int32_t> taken;
    for (int32_t value : {3, 12, 10, 9, 40, 11}) {
        int32_t reason = 0;
        ASSERT_TRUE(writeAsDds(writer, value, &reason)) << "value " << value << " reason " << std::hex << reason;
        pumpAndTakeInto(taken);
    }
    for (int attempt = 0; attempt < 20 && taken.size() < 4; ++attempt) {
        pumpAndTakeInto(taken);
    }
    EXPECT_EQ((std::vector<int32_t>{12, 10, 40, 11}), taken);
}

INSTANTIATE_TEST_SUITE_P(Queues, PsServiceReaderFilterLoopbackTest,
                         ::testing::Values(PsReaderFilterCase{"keyed", true}, PsReaderFilterCase{"keyless", false}),
                         [](const ::testing::TestParamInfo<PsReaderFilterCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
