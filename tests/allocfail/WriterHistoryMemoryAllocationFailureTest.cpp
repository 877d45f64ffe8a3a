#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/Log.h"
#include "support/FailingHeap.h"
#include "writer_history/WriterHistoryMemoryFixture.h"
#include "writer_history/WriterHistoryMemoryInvariants.h"

namespace {

int WriterHistoryMemoryAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* A pool that cannot grow gives no buffer: the driver's allocator says so instead of handing out a null buffer. */
int32_t WriterHistoryMemoryAllocationFailure_getBuffer(void *pool, HUVA_WriterHistory_SerializedData *element,
                                                       int32_t size, const void *sample)
{
    if (TestSampleAllocator_getBuffer(pool, element, size, sample) == 0 || element->buffer == nullptr) {
        element->buffer = nullptr;
        element->length = 0;
        return 0;
    }
    return 1;
}

/* What a history holds, as a caller can see it: its entries' SNs and instances' keys, the counts, the next SN. */
struct WriterHistoryMemoryAllocationFailureContent {
    std::vector<std::pair<int64_t, int>> entries;
    int32_t sampleCount;
    int32_t instanceCount;
    int64_t nextSn;
    bool operator==(const WriterHistoryMemoryAllocationFailureContent &other) const
    {
        return entries == other.entries && sampleCount == other.sampleCount && instanceCount == other.instanceCount &&
               nextSn == other.nextSn;
    }
};

class WriterHistoryMemoryAllocationFailure : public WriterHistoryMemoryTest {
protected:
    void SetUp() override
    {
        WriterHistoryMemoryTest::SetUp();
        callbacks_.getBuffer = WriterHistoryMemoryAllocationFailure_getBuffer;
        QELLog_setPrintFunction(WriterHistoryMemoryAllocationFailure_dropLine);
    }
    void TearDown() override
    {
        WriterHistoryMemoryTest::TearDown();
        QELLog_setPrintFunction(nullptr);
    }

    WriterHistoryMemoryAllocationFailureContent content()
    {
        WriterHistoryMemoryAllocationFailureContent c;
        WriterHistoryMemory *h = history();
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&h->entryList); node != nullptr; node = node->next) {
            WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
            const int key = entry->instance == nullptr ? -1 : entry->instance->base.handle.keyHash[0];
            c.entries.push_back(std::make_pair(REDASequenceNumber_toInt64(&entry->sn), key));
        }
        c.sampleCount = h->sampleCount;
        c.instanceCount = h->instanceCount;
        c.nextSn = nextSn();
        return c;
    }

    /* A history of keyed samples past its initial pools (4 samples, 2 instances): full, so that the next add grows them, each sample kept until acknowledged. */
    void fill(int samples)
    {
        ASSERT_EQ(0, create());
        for (int i = 0; i < samples; ++i) {
            ASSERT_EQ(0, add((uint8_t)(i % 2 + 1)));
        }
    }

    /* One add of the case's kind, key and original writer onto a full history, every kth allocation failing. */
    struct AddCase {
        const char *name;
        bool keyless;
        uint8_t keyId;
        int32_t kind;
        bool virtualWriter;
    };

    void sweepAdd(const AddCase &c, bool andAllLater, uint64_t step)
    {
        property_.keyless = c.keyless ? 1 : 0;
        MIGRtpsGuid originalGuid = writerGuid_;
        originalGuid.prefix.hostId = 0x0A0B0C0Du;
        int64_t virtualSn = 100;
        const auto addOne = [&]() {
            const HUVA_WriterHistory_OriginalWriterInfo original = {originalGuid,
                                                                    REDASequenceNumber_fromInt64(virtualSn)};
            const int32_t result = add(c.keyId, c.kind, nullptr, c.virtualWriter ? &original : nullptr);
            if (result == 0) {
                ++virtualSn;
            }
            return result;
        };
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                fill(4);
                const WriterHistoryMemoryAllocationFailureContent before = content();
                int32_t result;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    result = addOne();
                    fired = scope.end();
                }
                EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << c.name << " k " << k;
                if (result != 0) {
                    EXPECT_TRUE(fired) << c.name << " k " << k;
                    EXPECT_TRUE(before == content()) << c.name << " k " << k;
                    EXPECT_EQ(0, addOne()) << c.name << " k " << k;
                }
                const WriterHistoryMemoryAllocationFailureContent after = content();
                EXPECT_EQ(before.nextSn + 1, after.nextSn) << c.name << " k " << k;
                EXPECT_EQ(before.entries.size() + 1, after.entries.size()) << c.name << " k " << k;
                if (!c.keyless && !after.entries.empty()) {
                    EXPECT_EQ(c.keyId, after.entries.back().second) << c.name << " k " << k;
                }
                EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << c.name << " k " << k;
                destroy();
                return fired;
            },
            step);
        EXPECT_GT(reached, 0u) << c.name;
        if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
            printf("%s: %llu allocations\n", c.name, (unsigned long long)reached);
        }
    }
};

TEST_F(WriterHistoryMemoryAllocationFailure, CreateFailsWholeOrSucceedsWhole)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            int32_t result;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                result = create();
                fired = scope.end();
            }
            if (result != 0) {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_EQ(nullptr, handle_) << "k " << k;
                EXPECT_EQ(0, create()) << "k " << k;
            }
            EXPECT_EQ(0, add(1)) << "k " << k;
            EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
            destroy();
            return fired;
        });
        EXPECT_GT(reached, 10u);
    }
}

/* Each add grows a pool (samples, instances, virtual writers): the failure of any allocation leaves the history as it was. */
TEST_F(WriterHistoryMemoryAllocationFailure, AddKeepsWhatTheHistoryHeld)
{
    const AddCase cases[] = {
        {"new instance", false, 9, WRITERHISTORY_KIND_WRITE, false},
        {"known instance", false, 2, WRITERHISTORY_KIND_WRITE, false},
        {"keyless", true, 1, WRITERHISTORY_KIND_WRITE, false},
        {"dispose", false, 2, WRITERHISTORY_KIND_DISPOSE, false},
        {"unregister", false, 1, WRITERHISTORY_KIND_UNREGISTER, false},
        {"virtual writer", false, 9, WRITERHISTORY_KIND_WRITE, true},
    };
    for (const AddCase &c : cases) {
        for (bool andAllLater : {false, true}) {
            sweepAdd(c, andAllLater, 1);
        }
    }
}

TEST_F(WriterHistoryMemoryAllocationFailure, RegisterAndUnregisterKeepTheInstances)
{
    static const int keySample = 1;
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            fill(4);
            const HUVA_WriterHistory_InstanceHandle handle = key(9);
            const WriterHistoryMemoryAllocationFailureContent before = content();
            int32_t result;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                result = table_->register_instance(table_, handle_, &handle, &keySample, nullptr, nullptr);
                fired = scope.end();
            }
            EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
            if (result != 0) {
                EXPECT_TRUE(before == content()) << "k " << k;
                EXPECT_EQ(0, table_->register_instance(table_, handle_, &handle, &keySample, nullptr, nullptr));
            }
            EXPECT_EQ(before.instanceCount + 1, history()->instanceCount) << "k " << k;
            {
                FailingHeapScope scope(k, andAllLater);
                result = table_->unregister_instance(table_, handle_, &handle, nullptr, nullptr);
                scope.end();
            }
            if (result != 0) {
                EXPECT_EQ(0, table_->unregister_instance(table_, handle_, &handle, nullptr, nullptr)) << "k " << k;
            }
            EXPECT_TRUE(before == content()) << "k " << k;
            EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
            EXPECT_EQ(0, add(9)) << "k " << k;
            destroy();
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

} // namespace
