#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "SrReaderFixture.h"

/*
 * Our reliable reader facing one writer's submessages as a network that
 * reorders, repeats and delays them hands them over: HEARTBEATs older than
 * the newest one seen, GAPs that come again after later samples, samples
 * repeated or ahead of those before them. Each script ends with everything
 * the writer sent arrived once at least: the reader queue got every sample
 * the writer still had once, was told lost only what the writer no longer
 * had, and the lead stands past the last sample.
 */

namespace {

struct Step {
    char kind;                 /* 'd' DATA sn, 'h' HEARTBEAT first..last with count, 'g' GAP start..base with bits */
    int64_t a, b;              /* d: sn; h: first, last; g: start, base */
    int32_t count;             /* h: the count; -1 the next one */
    std::vector<int64_t> bits; /* g: the list's set bits */
};

struct Script {
    const char *name;
    std::vector<Step> steps;
    std::vector<int64_t> delivered; /* in the order the queue got them */
    uint32_t lost;                  /* in total */
    int64_t lead;
};

const Script kScripts[] = {
    {"an older heartbeat after a newer one loses nothing",
     {{'h', 1, 6, 2, {}},
      {'d', 1, 0, 0, {}},
      {'d', 3, 0, 0, {}},
      {'h', 1, 3, 1, {}},
      {'d', 2, 0, 0, {}},
      {'h', 1, 2, 1, {}},
      {'d', 6, 0, 0, {}},
      {'d', 5, 0, 0, {}},
      {'d', 5, 0, 0, {}},
      {'d', 4, 0, 0, {}}},
     {1, 3, 2, 6, 5, 4},
     0,
     7},
    {"a heartbeat past samples that arrived loses only the one that did not",
     {{'h', 1, 3, 1, {}},
      {'d', 2, 0, 0, {}},
      {'d', 4, 0, 0, {}},
      {'h', 3, 5, 2, {}},
      {'d', 2, 0, 0, {}},
      {'d', 3, 0, 0, {}},
      {'h', 1, 3, 1, {}},
      {'d', 5, 0, 0, {}},
      {'d', 4, 0, 0, {}}},
     {2, 4, 3, 5},
     1,
     6},
    {"a gap that comes again after later samples drops none of them",
     {{'h', 1, 6, 1, {}},
      {'g', 1, 3, 0, {}},
      {'d', 4, 0, 0, {}},
      {'d', 6, 0, 0, {}},
      {'g', 1, 3, 0, {}},
      {'d', 3, 0, 0, {}},
      {'g', 1, 3, 0, {}},
      {'d', 5, 0, 0, {}}},
     {4, 6, 3, 5},
     0,
     7},
    {"a gap ahead of the samples it does not name leaves them owed",
     {{'h', 1, 5, 1, {}},
      {'g', 2, 3, 0, {4}},
      {'d', 5, 0, 0, {}},
      {'d', 3, 0, 0, {}},
      {'d', 1, 0, 0, {}},
      {'g', 2, 3, 0, {4}},
      {'d', 1, 0, 0, {}}},
     {5, 3, 1},
     0,
     6},
    {"the empty writer's first heartbeat coming late lets no older one skip a sample",
     {{'h', 1, 0, 1, {}},
      {'h', 1, 4, 3, {}},
      {'d', 1, 0, 0, {}},
      {'d', 3, 0, 0, {}},
      {'h', 1, 0, 1, {}},
      {'h', 1, 2, 2, {}},
      {'d', 4, 0, 0, {}},
      {'d', 2, 0, 0, {}}},
     {1, 3, 4, 2},
     0,
     5},
};

class SrReaderReorderedSubmessagesTest : public SrReaderFixture, public ::testing::WithParamInterface<Script> {
protected:
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        ASSERT_TRUE(assertWriter());
        sentByReader();
    }
    uint32_t lostInTotal() const
    {
        uint32_t total = 0;
        for (const std::string &call : queue.calls) {
            if (call.rfind("lost ", 0) == 0)
                total += (uint32_t)strtoul(call.c_str() + 5, nullptr, 10);
        }
        return total;
    }
};

TEST_P(SrReaderReorderedSubmessagesTest, EverySampleTheWriterHadReachesTheQueueOnce)
{
    const Script &script = GetParam();
    for (const Step &step : script.steps) {
        if (step.kind == 'd')
            data(step.a);
        else if (step.kind == 'h')
            heartbeat(step.a, step.b, 0, step.count);
        else
            gap(step.a, step.b, step.bits);
        sentByReader();
    }
    EXPECT_EQ(script.delivered, queue.delivered);
    EXPECT_EQ(script.lost, lostInTotal());
    EXPECT_EQ(script.lead, lead());
}

INSTANTIATE_TEST_SUITE_P(Scripts, SrReaderReorderedSubmessagesTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; ++c)
                                 name += isalnum((unsigned char)*c) ? *c : '_';
                             return name;
                         });

} // namespace
