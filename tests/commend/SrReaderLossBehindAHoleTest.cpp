#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrReaderFixture.h"

namespace {

/*
 * Samples that arrived behind a hole, then a HEARTBEAT whose first number passes the hole: the writer no longer has
 * the missing sample. What arrived is the queue's to keep; only what never came is lost.
 */
class SrReaderLossBehindAHoleTest : public SrReaderFixture {
protected:
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        ASSERT_TRUE(assertWriter());
        sentByReader();
    }
};

TEST_F(SrReaderLossBehindAHoleTest, SamplesHeldBehindAHoleAreHandedOverAndOnlyTheHoleIsCountedLost)
{
    /* The writer's script: d N a DATA, h F L a HEARTBEAT (h 1 0 is the writer announcing itself), g S B a GAP of
     * S..B-1; then a HEARTBEAT(lead, lead). */
    struct Step {
        char kind;
        int64_t a;
        int64_t b;
    };
    const struct {
        const char *name;
        std::vector<Step> script;
        std::vector<int64_t> delivered; /* in the order handed to the queue */
        const char *lost;               /* what the final HEARTBEAT reports */
        int64_t lead;
    } cases[] = {
        {"1, 3, 4 then first 5", {{'h', 1, 0}, {'d', 1, 0}, {'d', 3, 0}, {'d', 4, 0}}, {1, 3, 4}, "lost 1 below 5", 5},
        {"reordered 4, 3, 1 then first 5",
         {{'h', 1, 0}, {'d', 4, 0}, {'d', 3, 0}, {'d', 1, 0}},
         {4, 3, 1},
         "lost 1 below 5",
         5},
        {"the hole announced, then passed",
         {{'h', 1, 0}, {'d', 1, 0}, {'d', 3, 0}, {'d', 4, 0}, {'h', 1, 4}},
         {1, 3, 4},
         "lost 1 below 5",
         5},
        {"two holes, one passed", {{'h', 1, 0}, {'d', 1, 0}, {'d', 3, 0}, {'d', 5, 0}}, {1, 3, 5}, "lost 1 below 4", 4},
        {"a hole of two", {{'h', 1, 0}, {'d', 1, 0}, {'d', 4, 0}}, {1, 4}, "lost 2 below 5", 5},
        /* The writer's first HEARTBEAT places the reader's start: what it passed is not counted, what arrived is kept. */
        {"no HEARTBEAT before the one past the hole",
         {{'d', 1, 0}, {'d', 3, 0}, {'d', 4, 0}},
         {1, 3, 4},
         "commit 5",
         5},
        {"a gap and a hole", {{'h', 1, 0}, {'d', 1, 0}, {'g', 2, 3}, {'d', 4, 0}}, {1, 4}, "lost 1 below 5", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
        ASSERT_TRUE(assertWriter());
        sentByReader();
        queue.calls.clear();
        queue.delivered.clear();
        for (const Step &s : c.script) {
            if (s.kind == 'd') {
                data(s.a);
            } else if (s.kind == 'h') {
                heartbeat(s.a, s.b);
            } else {
                gap(s.a, s.b);
            }
        }
        EXPECT_EQ(c.delivered, queue.delivered);
        queue.calls.clear();
        heartbeat(c.lead, c.lead);
        /* One report, nothing handed over twice, no second loss. */
        EXPECT_EQ(std::vector<std::string>{c.lost}, queue.events());
        EXPECT_EQ(c.lead, lead());
    }
}

} // namespace
