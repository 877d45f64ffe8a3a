#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "log/Log.h"
#include "support/FailingHeap.h"
#include "writer_history/ManagerFixture.h"
#include "writer_history/WriterHistoryMemoryFixture.h"
#include "writer_history/WriterHistoryMemoryInvariants.h"
#include "writer_history/WriterHistoryMemoryVirtualWriterInfo.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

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
    std::string text() const
    {
        std::string out;
        for (const auto &entry : entries) {
            out += std::to_string(entry.first) + ":" + std::to_string(entry.second) + " ";
        }
        return out + "samples " + std::to_string(sampleCount) + " instances " + std::to_string(instanceCount) +
               " next " + std::to_string(nextSn);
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
        bool virtualWriterInfo; /* the history keeps its virtual writers and their per-session summaries */
    };

    /* The per-session summaries of the virtual writers: {GUID host, session, first and last numbers}. */
    std::string virtualWriterInfos() const
    {
        std::string out;
        if (!history()->property.keepVirtualWriterInfoList) {
            return out;
        }
        for (REDASkiplistNode *n = REDASkiplist_getFirstNode(&history()->virtualWriterInfoList); n != nullptr;
             n = REDASkiplistNode_getNext(n)) {
            const WriterHistoryMemoryVirtualWriterNode *node =
                static_cast<const WriterHistoryMemoryVirtualWriterNode *>(n->userData);
            out += std::to_string(node->virtualWriterGuid.prefix.hostId) + "/" + std::to_string(node->sessionIndex) +
                   ":" + std::to_string(REDASequenceNumber_toInt64(&node->info.firstVirtualSn)) + "-" +
                   std::to_string(REDASequenceNumber_toInt64(&node->info.lastVirtualSn)) + "," +
                   std::to_string(REDASequenceNumber_toInt64(&node->info.firstSessionSn)) + "-" +
                   std::to_string(REDASequenceNumber_toInt64(&node->info.lastSessionSn)) + " ";
        }
        return out;
    }

    void sweepAdd(const AddCase &c, bool andAllLater, uint64_t step)
    {
        property_.keyless = c.keyless ? 1 : 0;
        if (c.virtualWriterInfo) {
            property_.keepVirtualWriters = 1;
            property_.keepVirtualWriterInfoList = 1;
            property_.initialVirtualWriters = 1;
            property_.maxVirtualWriters = -1;
            property_.virtualWriterIncrement = -1;
        }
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
        /* What the virtual writers' summaries are after the add without a failure. */
        fill(4);
        ASSERT_EQ(0, addOne());
        const std::string reference = virtualWriterInfos();
        destroy();
        virtualSn = 100;
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                virtualSn = 100;
                fill(4);
                const WriterHistoryMemoryAllocationFailureContent before = content();
                const std::string infosBefore = virtualWriterInfos();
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
                    EXPECT_EQ(infosBefore, virtualWriterInfos()) << c.name << " k " << k;
                    EXPECT_EQ(0, addOne()) << c.name << " k " << k;
                }
                if (c.virtualWriterInfo) {
                    EXPECT_EQ(reference, virtualWriterInfos()) << c.name << " k " << k;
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
        {"new instance", false, 9, WRITERHISTORY_KIND_WRITE, false, false},
        {"known instance", false, 2, WRITERHISTORY_KIND_WRITE, false, false},
        {"keyless", true, 1, WRITERHISTORY_KIND_WRITE, false, false},
        {"dispose", false, 2, WRITERHISTORY_KIND_DISPOSE, false, false},
        {"unregister", false, 1, WRITERHISTORY_KIND_UNREGISTER, false, false},
        {"original writer", false, 9, WRITERHISTORY_KIND_WRITE, true, false},
        {"virtual writer summaries, own", false, 9, WRITERHISTORY_KIND_WRITE, false, true},
        {"virtual writer summaries, original", false, 9, WRITERHISTORY_KIND_WRITE, true, true},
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

/*
 * The end of a coherent set stores a marker in the sessions and in the virtual writers' summaries, whose records
 * grow: when any of it cannot be stored the end fails, leaves the history as it was with the set still open, and
 * succeeds when asked again.
 */
TEST_F(WriterHistoryMemoryAllocationFailure, AnEndOfCoherentSetThatFailsLeavesTheSetOpen)
{
    property_.keepVirtualWriters = 1;
    property_.keepVirtualWriterInfoList = 1;
    property_.initialVirtualWriters = 1;
    property_.maxVirtualWriters = -1;
    property_.virtualWriterIncrement = -1;
    /* Pools that grow by one buffer: the marker's records are always new ones. */
    property_.sampleIncrement = 1;
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            fill(4);
            EXPECT_EQ(0, table_->begin_coherent_changes(table_, handle_));
            EXPECT_EQ(0, add(1));
            const WriterHistoryMemoryAllocationFailureContent before = content();
            const std::string infosBefore = virtualWriterInfos();
            int32_t result;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                result = add(1, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET);
                fired = scope.end();
            }
            EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
            if (result != 0) {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_TRUE(before == content()) << "k " << k << ": " << before.text() << " / " << content().text();
                EXPECT_EQ(infosBefore, virtualWriterInfos()) << "k " << k;
                EXPECT_EQ(1, history()->inCoherentSet) << "k " << k;
                EXPECT_EQ(0, add(1, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET)) << "k " << k;
            }
            const WriterHistoryMemoryAllocationFailureContent after = content();
            EXPECT_EQ(before.nextSn + 1, after.nextSn) << "k " << k;
            EXPECT_EQ(before.entries.size() + 1, after.entries.size()) << "k " << k;
            EXPECT_EQ(0, history()->inCoherentSet) << "k " << k;
            EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
            destroy();
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/*
 * A keep-all history whose samples wait for two readers' application acknowledgements, in a virtual writer of
 * its own: the readers and their acknowledged sets live in records and interval lists that grow.
 */
class WriterHistoryMemoryAppAckAllocationFailure : public WriterHistoryMemoryAllocationFailure {
protected:
    void SetUp() override
    {
        WriterHistoryMemoryAllocationFailure::SetUp();
        property_.historyKind = 1;
        property_.keepVirtualWriters = 1;
        property_.ackKind = 1;
        property_.maxRemoteReaders = -1;
        property_.maxAppAckRemoteReaders = -1;
        property_.initialVirtualWriters = 1;
        property_.maxVirtualWriters = -1;
        property_.virtualWriterIncrement = -1;
    }
    int32_t assertReader(const MIGRtpsGuid &guid)
    {
        int32_t freed = 0;
        return table_->assert_remote_reader(table_, &freed, handle_, nullptr, &guid, nullptr, 1, 0, 1);
    }
    int32_t appAck(const MIGRtpsGuid &reader, const manager_test::Intervals &set)
    {
        manager_test::AppAck ack(writerGuid_, set);
        int32_t freed = 0;
        return table_->assert_app_ack(table_, &freed, handle_, ack.get(), nullptr, &reader, 0, nullptr, nullptr);
    }
    std::vector<int64_t> appAcked()
    {
        std::vector<int64_t> out;
        for (int64_t sn = 1; sn < nextSn(); ++sn) {
            HUVA_WriterHistory_SampleIdentity identity = {writerGuid_, REDASequenceNumber_fromInt64(sn)};
            int32_t acked = 0;
            EXPECT_EQ(0, table_->is_sample_app_ack(table_, &acked, handle_, &identity));
            if (acked) {
                out.push_back(sn);
            }
        }
        return out;
    }
    /* Two readers, 20 samples acknowledged by the protocol, reader a's set in pieces. */
    void prepare()
    {
        ASSERT_EQ(0, create());
        ASSERT_EQ(0, assertReader(a));
        ASSERT_EQ(0, assertReader(b));
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(0, add((uint8_t)(i % 3 + 1)));
        }
        ASSERT_EQ(0, acknowledgeUpTo(20));
        ASSERT_EQ(0, appAck(a, {{1, 3}, {5, 8}, {10, 12}, {14, 20}}));
    }

    const MIGRtpsGuid a = manager_test::guidOf(20, 7);
    const MIGRtpsGuid b = manager_test::guidOf(21, 7);
};

/*
 * An application acknowledgement that cannot be recorded is refused; what the history then holds is what it held
 * before, and the acknowledgement given again (as the reader repeats it until confirmed) takes effect whole: the
 * same samples acknowledged and stored as without the failure.
 */
TEST_F(WriterHistoryMemoryAppAckAllocationFailure, AnAcknowledgementThatFailsTakesEffectWhenRepeated)
{
    const manager_test::Intervals set = {{2, 6}, {8, 9}, {11, 16}, {18, 19}};
    prepare();
    ASSERT_EQ(0, appAck(b, set));
    const std::vector<int64_t> expected = appAcked();
    const WriterHistoryMemoryAllocationFailureContent reference = content();
    ASSERT_FALSE(expected.empty());
    destroy();
    /* The interval lists' skiplists draw their node levels at random: each round fails other allocations. */
    for (int round = 0; round < 6; ++round) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                prepare();
                const std::vector<int64_t> before = appAcked();
                const WriterHistoryMemoryAllocationFailureContent held = content();
                int32_t result;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    result = appAck(b, set);
                    fired = scope.end();
                }
                EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
                if (result != 0) {
                    EXPECT_TRUE(fired) << "k " << k;
                    EXPECT_TRUE(held == content()) << "k " << k;
                    EXPECT_EQ(0, appAck(b, set)) << "k " << k;
                }
                EXPECT_EQ(expected, appAcked()) << "k " << k;
                EXPECT_EQ(reference.text(), content().text()) << "k " << k;
                EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
                destroy();
                return fired;
            });
            EXPECT_GT(reached, 0u);
            if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
                printf("app ack: %llu allocations\n", (unsigned long long)reached);
            }
        }
    }
}

/*
 * A reader that needs application acknowledgements and could not be recorded is asserted again (out of records
 * its assertion is not reported as failed); once it acknowledged what it was sent, the history holds what it holds
 * without the failure. A late joiner's acknowledgement of what was written before it that could not be recorded
 * keeps those samples until the reader acknowledges them itself.
 */
TEST_F(WriterHistoryMemoryAppAckAllocationFailure, AReaderThatCannotBeAddedIsAddedWhenAssertedAgain)
{
    const MIGRtpsGuid c = manager_test::guidOf(22, 7);
    const auto proceed = [&]() {
        EXPECT_EQ(0, add(1));
        EXPECT_EQ(0, add(2));
        EXPECT_EQ(0, acknowledgeUpTo(22));
        EXPECT_EQ(0, appAck(b, {{1, 22}}));
        EXPECT_EQ(0, appAck(c, {{1, 22}}));
    };
    prepare();
    ASSERT_EQ(0, assertReader(c));
    proceed();
    const std::vector<int64_t> expected = appAcked();
    const WriterHistoryMemoryAllocationFailureContent reference = content();
    destroy();
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            prepare();
            int32_t result;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                result = assertReader(c);
                fired = scope.end();
            }
            EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
            /* Out of records the assertion is not reported: the reader is missing until asserted again. */
            if (result != 0 ||
                WriterHistoryRemoteReaderManager_findRemoteReader(
                    history()->remoteReaderManager, &c, WRITERHISTORY_REMOTE_READER_LIST_APP_ACK) == nullptr) {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_EQ(0, assertReader(c)) << "k " << k;
            }
            proceed();
            EXPECT_EQ(expected, appAcked()) << "k " << k;
            EXPECT_EQ(reference.text(), content().text()) << "k " << k;
            EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
            destroy();
            return fired;
        });
        EXPECT_GT(reached, 0u);
        if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
            printf("assert reader: %llu allocations\n", (unsigned long long)reached);
        }
    }
}

/*
 * Durable subscriptions: the samples wait for a quorum of the readers of every subscription, the readers'
 * acknowledgements kept per subscription and virtual writer in lists that grow.
 */
class WriterHistoryMemoryDurableAllocationFailure : public WriterHistoryMemoryAppAckAllocationFailure {
protected:
    void SetUp() override
    {
        WriterHistoryMemoryAppAckAllocationFailure::SetUp();
        property_.keepVirtualWriters = 0;
        property_.ackKind = 0;
        property_.durableSubscriptionsEnabled = 1;
    }
    int32_t setSubscriptions(const std::vector<HUVA_WriterHistory_DurableSubscription> &list)
    {
        int32_t freed = 0;
        return table_->set_durable_subscriptions(table_, &freed, handle_, list.data(), (int32_t)list.size());
    }
    int32_t assertDurableReader(const MIGRtpsGuid &guid, const char *name)
    {
        int32_t freed = 0;
        return table_->assert_remote_reader(table_, &freed, handle_, nullptr, &guid, name, 0, 0, 1);
    }
    int32_t protocolAck(const MIGRtpsGuid &reader, int64_t upTo)
    {
        int32_t freed = 0;
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(upTo + 1);
        return table_->change_first_non_reclaimable_sn(table_, &freed, nullptr, handle_, 0, &reader, 0, &next, nullptr);
    }
    /* Two subscriptions, three readers, ten samples; alpha needs two readers. */
    void prepareDurable()
    {
        ASSERT_EQ(0, create());
        ASSERT_EQ(0, setSubscriptions({{"alpha", 2}, {"beta", 1}}));
        ASSERT_EQ(0, assertDurableReader(a1, "alpha"));
        ASSERT_EQ(0, assertDurableReader(a2, "alpha"));
        ASSERT_EQ(0, assertDurableReader(b1, "beta"));
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(0, add((uint8_t)(i % 3 + 1)));
        }
        ASSERT_EQ(0, protocolAck(a1, 8));
        ASSERT_EQ(0, protocolAck(b1, 3));
    }
    /*
     * Steps run in turn, one of them armed at a time: a step that fails (or, for a reader, is not recorded) is
     * repeated unarmed, as its caller repeats it; the steps then leave what they leave without the failure.
     */
    void sweepDurable(const char *what, const std::vector<std::function<int32_t()>> &steps,
                      const std::function<bool(size_t)> &missing)
    {
        prepareDurable();
        for (const auto &step : steps) {
            ASSERT_EQ(0, step());
        }
        const WriterHistoryMemoryAllocationFailureContent reference = content();
        destroy();
        for (size_t armed = 0; armed < steps.size(); ++armed) {
            for (bool andAllLater : {false, true}) {
                const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                    prepareDurable();
                    bool fired = false;
                    for (size_t i = 0; i < steps.size(); ++i) {
                        if (i != armed) {
                            EXPECT_EQ(0, steps[i]()) << what << " step " << i << " k " << k;
                            continue;
                        }
                        int32_t result;
                        {
                            FailingHeapScope scope(k, andAllLater);
                            result = steps[i]();
                            fired = scope.end();
                        }
                        EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << what << " k " << k;
                        if (result != 0 || missing(i)) {
                            EXPECT_TRUE(fired) << what << " step " << i << " k " << k;
                            EXPECT_EQ(0, steps[i]()) << what << " step " << i << " k " << k;
                        }
                    }
                    EXPECT_EQ(reference.text(), content().text()) << what << " step " << armed << " k " << k;
                    EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << what << " k " << k;
                    destroy();
                    return fired;
                });
                if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
                    printf("%s step %zu: %llu allocations\n", what, armed, (unsigned long long)reached);
                }
            }
        }
    }

    const MIGRtpsGuid a1 = manager_test::guidOf(20, 7);
    const MIGRtpsGuid a2 = manager_test::guidOf(21, 7);
    const MIGRtpsGuid b1 = manager_test::guidOf(22, 7);
};

/*
 * A new subscription, its reader and the readers' acknowledgements: whichever of them fails is repeated, and the
 * history then keeps exactly what it keeps without the failure.
 */
TEST_F(WriterHistoryMemoryDurableAllocationFailure, SubscriptionsReadersAndAcknowledgementsTakeEffectWhenRepeated)
{
    const MIGRtpsGuid g1 = manager_test::guidOf(23, 7);
    const std::vector<std::function<int32_t()>> steps = {
        [&] {
            return setSubscriptions({{"alpha", 2}, {"beta", 1}, {"gamma", 1}});
        },
        [&] { return assertDurableReader(g1, "gamma"); },
        [&] { return protocolAck(a2, 6); },
        [&] { return protocolAck(b1, 9); },
        [&] { return protocolAck(g1, 5); },
    };
    /* Out of records a reader's assertion is not reported as failed: it is missing until asserted again. */
    sweepDurable("durable", steps, [&](size_t step) {
        return step == 1 && WriterHistoryRemoteReaderManager_findRemoteReader(
                                history()->remoteReaderManager, &g1, WRITERHISTORY_REMOTE_READER_LIST_ALL) == nullptr;
    });
}

/*
 * A history with its virtual writers, remote readers, durable subscriptions and per-session virtual writer
 * summaries is made whole or not at all; the next one is made and takes samples and acknowledgements.
 */
TEST_F(WriterHistoryMemoryDurableAllocationFailure, CreationWithEveryManagerFailsWhole)
{
    property_.keepVirtualWriters = 1;
    property_.keepVirtualWriterInfoList = 1;
    property_.ackKind = 1;
    /* Some 1800 allocations: a stride here, every one with QEL_ALLOCFAIL_FULL set. */
    const uint64_t stride = getenv("QEL_ALLOCFAIL_FULL") != nullptr ? 1 : 13;
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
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
                EXPECT_EQ(0, setSubscriptions({{"alpha", 1}})) << "k " << k;
                EXPECT_EQ(0, assertDurableReader(a1, "alpha")) << "k " << k;
                EXPECT_EQ(0, assertReader(b)) << "k " << k;
                EXPECT_EQ(0, add(1)) << "k " << k;
                EXPECT_EQ(0, add(2)) << "k " << k;
                EXPECT_EQ(0, protocolAck(a1, 2)) << "k " << k;
                EXPECT_EQ(0, appAck(b, {{1, 2}})) << "k " << k;
                EXPECT_EQ("", WriterHistoryMemory_disagreement(table_, handle_)) << "k " << k;
                destroy();
                return fired;
            },
            stride);
        EXPECT_GT(reached, 10u);
        if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
            printf("create with managers: %llu attempts at step %llu\n", (unsigned long long)reached,
                   (unsigned long long)stride);
        }
    }
}

} // namespace
