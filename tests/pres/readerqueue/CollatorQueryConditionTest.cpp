#include <gtest/gtest.h>

#include <algorithm>

#include "pres/readerqueue/CollatorFixture.h"
#include "reda/FastBufferPool.h"

namespace {

int CollatorQueryConditionTest_calls = 0;

/* Passes samples whose first byte is odd. */
QELBool CollatorQueryConditionTest_odd(void *, void *, void *, const void *sample, const PRESCstReaderCollatorEntry *)
{
    ++CollatorQueryConditionTest_calls;
    return (static_cast<const unsigned char *>(sample)[0] & 1) != 0;
}

/* Two instances, three polled entries with data: values 1 and 2 on the first instance, 3 on the second. */
struct QueryFixture {
    CollatorHolder holder;
    PRESCstReaderCollatorInstanceEntry *instances[2] = {};
    std::vector<PRESCstReaderCollatorEntry *> entries;

    explicit QueryFixture(bool instanceNodes) : holder(property(instanceNodes))
    {
        CollatorQueryConditionTest_calls = 0;
        if (holder.collator == nullptr)
            return;
        for (int i = 0; i < 2; ++i) {
            PRESCstReaderCollatorKeyedEntry *keyed = holder.instance((uint8_t)(0x10 * (i + 1)));
            instances[i] = keyed->instanceEntry;
            instances[i]->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
            instances[i]->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        }
        const int owners[] = {0, 0, 1};
        for (int i = 0; i < 3; ++i) {
            int32_t reason = 0;
            PRESCstReaderCollatorEntry *entry = PRESCstReaderCollator_getCollatorEntry(
                holder.collator, &reason, QEL_TRUE, QEL_TRUE, QEL_FALSE, QEL_TRUE, QEL_TRUE);
            static_cast<unsigned char *>(entry->firstSample.userSample)[0] = (unsigned char)(i + 1);
            PRESCstReaderCollator_addEntryToInstance(&entry->instanceEntryNode, holder.collator, instances[owners[i]],
                                                     &reason, QEL_FALSE);
            instances[owners[i]]->lastEntry = entry;
            entry->previousPolled = holder.collator->entryListTail;
            if (holder.collator->entryListTail != nullptr)
                holder.collator->entryListTail->nextPolled = entry;
            else
                holder.collator->entryListHead = entry;
            holder.collator->entryListTail = entry;
            entries.push_back(entry);
        }
    }
    ~QueryFixture()
    {
        if (holder.collator == nullptr)
            return;
        for (PRESCstReaderCollatorEntry *entry : entries) {
            PRESCstReaderCollator_removeSampleFromQueryFilterQueues(holder.collator, &entry->firstSample);
            REDAInlineList_removeNodeEA(&entry->instanceEntryNode);
            holder.collator->typePlugin->return_sample(nullptr, entry->firstSample.userSample, nullptr);
            REDAFastBufferPool_returnBuffer(holder.collator->entryPool, entry);
        }
        holder.collator->entryListHead = nullptr;
        holder.collator->entryListTail = nullptr;
    }
    static PRESCstReaderCollatorProperty property(bool instanceNodes)
    {
        PRESCstReaderCollatorProperty p = CollatorFixture_property();
        p.maxQueryConditionFilters = 2;
        p.presentation.orderedAccess = instanceNodes ? QEL_FALSE : QEL_TRUE;
        return p;
    }
    std::vector<int> passing(int32_t slot, const PRESCstReaderCollatorInstanceEntry *instance = nullptr)
    {
        std::vector<int> values;
        PRESCstReaderCollatorQueryConditionIterator iterator;
        for (PRESCstReaderCollatorSample *sample =
                 PRESCstReaderCollator_getFirstQueryConditionSample(&iterator, holder.collator, slot, instance);
             sample != nullptr;
             sample = PRESCstReaderCollator_getNextQueryConditionSample(&iterator, holder.collator, slot, instance)) {
            values.push_back(static_cast<unsigned char *>(sample->userSample)[0]);
        }
        return values;
    }
};

TEST(PRESCstReaderCollatorQueryCondition, InstallingOverHeldSamplesReportsTheMaskAndFilesThePassingOnes)
{
    for (bool instanceNodes : {true, false}) {
        QueryFixture fixture(instanceNodes);
        ASSERT_NE(nullptr, fixture.holder.collator);
        EXPECT_EQ(instanceNodes, fixture.holder.collator->instanceFilterMemberNodePool != nullptr);
        uint32_t changes[33] = {0};
        ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(fixture.holder.collator, 1, nullptr, nullptr, nullptr,
                                                            nullptr, CollatorQueryConditionTest_odd, nullptr, 0,
                                                            QEL_FALSE, changes));
        EXPECT_EQ(1u << 1, changes[0]);
        EXPECT_EQ(1u << 1, changes[2]); /* NOT_READ, NEW, ALIVE */
        EXPECT_EQ(3, CollatorQueryConditionTest_calls);
        EXPECT_EQ((std::vector<int>{1, 3}), fixture.passing(1)) << instanceNodes;
        EXPECT_EQ((std::vector<int>{3}), fixture.passing(1, fixture.instances[1])) << instanceNodes;
        EXPECT_EQ(2u, fixture.entries[0]->firstSample.queryConditionPassMask);
        uint32_t masks[33];
        PRESCstReaderCollator_getQueryConditionStateMasks(fixture.holder.collator, masks);
        EXPECT_EQ(2u, masks[0]);
        EXPECT_EQ(0u, masks[1]);
        EXPECT_EQ(1u << 1, masks[2]);

        PRESCstReaderCollator_removeQueryCondition(fixture.holder.collator, 1);
        for (PRESCstReaderCollatorEntry *entry : fixture.entries) {
            EXPECT_EQ(0u, entry->firstSample.queryConditionPassMask);
            EXPECT_EQ(0, REDAInlineList_getSize(&entry->firstSample.memberNodes));
        }
        PRESCstReaderCollator_getQueryConditionStateMasks(fixture.holder.collator, masks);
        EXPECT_EQ(0u, masks[0]);
        EXPECT_EQ(0u, masks[2]);
    }
}

/* Passes samples whose first byte is even. */
QELBool CollatorQueryConditionTest_even(void *, void *, void *, const void *sample, const PRESCstReaderCollatorEntry *)
{
    return (static_cast<const unsigned char *>(sample)[0] & 1) == 0;
}

/*
 * A query condition's parameters changed while samples are held install its slot again with the new filter: what
 * the old filter passed must leave the slot, its counts and the samples' marks, or the condition would lend and
 * trigger for samples the new parameters refuse.
 */
TEST(PRESCstReaderCollatorQueryCondition, InstallingAnInstalledSlotAgainJudgesTheHeldSamplesAfresh)
{
    for (bool instanceNodes : {true, false}) {
        for (int32_t instanceBased : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << "instance nodes " << instanceNodes << ", instance based " << instanceBased);
            QueryFixture fixture(instanceNodes);
            PRESCstReaderCollator *collator = fixture.holder.collator;
            ASSERT_NE(nullptr, collator);
            uint32_t changes[33] = {0};
            ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(collator, 1, nullptr, nullptr, nullptr, nullptr,
                                                                CollatorQueryConditionTest_odd, nullptr, instanceBased,
                                                                QEL_FALSE, changes));
            ASSERT_EQ(1u << 1, changes[2]);
            uint32_t again[33] = {0};
            ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(collator, 1, nullptr, nullptr, nullptr, nullptr,
                                                                CollatorQueryConditionTest_even, nullptr, instanceBased,
                                                                QEL_FALSE, again));
            EXPECT_EQ(instanceBased, collator->instanceBasedQueryConditionCount);
            /* Instance based, the first instance's first sample (1) decides for both of its samples. */
            const std::vector<int> expected = instanceBased ? std::vector<int>{} : std::vector<int>{2};
            EXPECT_EQ(expected, fixture.passing(1));
            EXPECT_EQ((std::vector<int>{}), fixture.passing(1, fixture.instances[1]));
            const uint32_t passMasks[] = {0u, instanceBased ? 0u : 2u, 0u};
            for (size_t i = 0; i < fixture.entries.size(); ++i) {
                EXPECT_EQ(passMasks[i], fixture.entries[i]->firstSample.queryConditionPassMask) << "entry " << i;
                EXPECT_EQ(passMasks[i] != 0u ? 1 : 0,
                          REDAInlineList_getSize(&fixture.entries[i]->firstSample.memberNodes))
                    << "entry " << i;
            }
            uint32_t masks[33];
            PRESCstReaderCollator_getQueryConditionStateMasks(collator, masks);
            EXPECT_EQ(instanceBased ? 0u : 1u << 1, masks[2]);
            /* The samples the new filter passes leave: nothing is left counted in the slot. */
            if (!instanceBased) {
                uint32_t leaving[33] = {0};
                PRESCstReaderCollator_decrementQueryConditionCounts(collator, fixture.instances[0],
                                                                    &fixture.entries[1]->firstSample, leaving);
                PRESCstReaderCollator_getQueryConditionStateMasks(collator, masks);
                EXPECT_EQ(0u, masks[2]);
            }
            PRESCstReaderCollator_removeQueryCondition(collator, 1);
            EXPECT_EQ(0, collator->instanceBasedQueryConditionCount);
            for (PRESCstReaderCollatorEntry *entry : fixture.entries) {
                EXPECT_EQ(0, REDAInlineList_getSize(&entry->firstSample.memberNodes));
            }
        }
    }
}

QELBool CollatorQueryConditionTest_none(void *, void *, void *, const void *, const PRESCstReaderCollatorEntry *)
{
    return QEL_FALSE;
}

/*
 * The reader moves a query condition's trigger only for the slots named in word 0 of the change set. A slot
 * installed again whose held samples no longer pass must be named there with its empty mask, or the condition stays
 * triggered over samples it no longer selects; one whose mask is unchanged may be named or not.
 */
TEST(PRESCstReaderCollatorQueryCondition, InstallingAgainReportsTheSlotsMaskWhenTheNewFilterChangesIt)
{
    struct Case {
        const char *name;
        PRESCstReaderCollatorEvaluateFunction second;
        uint32_t mask;
    };
    const Case cases[] = {
        {"passing none", CollatorQueryConditionTest_none, 0u},
        {"passing the even one", CollatorQueryConditionTest_even, 1u << 1},
        {"passing the same", CollatorQueryConditionTest_odd, 1u << 1},
    };
    for (const Case &c : cases) {
        for (bool instanceNodes : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", instance nodes " << instanceNodes);
            QueryFixture fixture(instanceNodes);
            PRESCstReaderCollator *collator = fixture.holder.collator;
            ASSERT_NE(nullptr, collator);
            uint32_t changes[33] = {0};
            ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(collator, 1, nullptr, nullptr, nullptr, nullptr,
                                                                CollatorQueryConditionTest_odd, nullptr, 0, QEL_FALSE,
                                                                changes));
            ASSERT_EQ(1u << 1, changes[0]);
            ASSERT_EQ(1u << 1, changes[2]);
            uint32_t again[33] = {0};
            ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(collator, 1, nullptr, nullptr, nullptr, nullptr,
                                                                c.second, nullptr, 0, QEL_FALSE, again));
            uint32_t masks[33];
            PRESCstReaderCollator_getQueryConditionStateMasks(collator, masks);
            EXPECT_EQ(c.mask, masks[2]);
            if (c.mask != changes[2]) {
                EXPECT_EQ(1u << 1, again[0]) << "the slot's mask changed unreported";
            }
            if ((again[0] & (1u << 1)) != 0) {
                EXPECT_EQ(c.mask, again[2]);
            }
            EXPECT_EQ(0u, again[0] & ~(1u << 1));
        }
    }
}

/*
 * Two query conditions that judge by instance each keep their own verdict per instance: an entry polled after both
 * were installed is judged by each of them, not by the verdict the first one left for its instance.
 */
TEST(PRESCstReaderCollatorQueryCondition, EachInstanceBasedSlotJudgesANewEntryByItsOwnVerdict)
{
    struct Case {
        const char *name;
        PRESCstReaderCollatorEvaluateFunction filters[2];
        std::vector<int> passing[2];
    };
    /* Instance based, the first instance's first sample (1) decides for both of its samples (1 and 2). */
    const Case cases[] = {
        {"none, then odd", {CollatorQueryConditionTest_none, CollatorQueryConditionTest_odd}, {{}, {1, 2, 3}}},
        {"odd, then none", {CollatorQueryConditionTest_odd, CollatorQueryConditionTest_none}, {{1, 2, 3}, {}}},
        {"even, then odd", {CollatorQueryConditionTest_even, CollatorQueryConditionTest_odd}, {{}, {1, 2, 3}}},
    };
    for (const Case &c : cases) {
        for (bool instanceNodes : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", instance nodes " << instanceNodes);
            QueryFixture fixture(instanceNodes);
            PRESCstReaderCollator *collator = fixture.holder.collator;
            ASSERT_NE(nullptr, collator);
            for (int32_t slot = 0; slot < 2; ++slot) {
                ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(collator, slot, nullptr, nullptr, nullptr, nullptr,
                                                                    c.filters[slot], nullptr, 1, QEL_FALSE, nullptr));
            }
            uint32_t changes[33] = {0};
            for (PRESCstReaderCollatorEntry *entry : fixture.entries) {
                PRESCstReaderCollator_evaluateEntryForQueryConditions(collator, entry, changes, "test");
            }
            for (int32_t slot = 0; slot < 2; ++slot) {
                std::vector<int> passing = fixture.passing(slot);
                std::sort(passing.begin(), passing.end());
                EXPECT_EQ(c.passing[slot], passing) << "slot " << slot;
            }
            for (int32_t slot = 0; slot < 2; ++slot) {
                PRESCstReaderCollator_removeQueryCondition(collator, slot);
            }
        }
    }
}

TEST(PRESCstReaderCollatorQueryCondition, InstanceBasedResultsAreCachedPerInstance)
{
    QueryFixture fixture(true);
    ASSERT_NE(nullptr, fixture.holder.collator);
    uint32_t changes[33] = {0};
    ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(fixture.holder.collator, 0, nullptr, nullptr, nullptr, nullptr,
                                                        CollatorQueryConditionTest_odd, nullptr, 1, QEL_FALSE,
                                                        changes));
    /* The first instance's first sample decides for its second: one call per instance. */
    EXPECT_EQ(2, CollatorQueryConditionTest_calls);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), fixture.passing(0));
    EXPECT_EQ(1u, fixture.instances[0]->keyedEntry->queryConditionPassMask);
}

TEST(PRESCstReaderCollatorQueryCondition, CountsFollowTheSamplesLeaving)
{
    QueryFixture fixture(false);
    ASSERT_NE(nullptr, fixture.holder.collator);
    uint32_t changes[33] = {0};
    ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(fixture.holder.collator, 0, nullptr, nullptr, nullptr, nullptr,
                                                        CollatorQueryConditionTest_odd, nullptr, 0, QEL_FALSE,
                                                        changes));
    uint32_t leaving[33] = {0};
    PRESCstReaderCollator_decrementQueryConditionCounts(fixture.holder.collator, fixture.instances[0],
                                                        &fixture.entries[0]->firstSample, leaving);
    EXPECT_EQ(0u, leaving[0]); /* the second instance still holds a passing unread sample */
    PRESCstReaderCollator_decrementQueryConditionCounts(fixture.holder.collator, fixture.instances[1],
                                                        &fixture.entries[2]->firstSample, leaving);
    EXPECT_EQ(1u, leaving[0]);
    EXPECT_EQ(0u, leaving[1]);
}

int CollatorQueryConditionTest_setups = 0;
int32_t CollatorQueryConditionTest_setup(void *)
{
    ++CollatorQueryConditionTest_setups;
    return 1;
}

TEST(PRESCstReaderCollatorQueryCondition, ContentFilterInstallationMakesEveryCacheStale)
{
    /* Counted afresh in every repetition of the program's tests. */
    CollatorQueryConditionTest_setups = 0;
    CollatorHolder holder(CollatorFixture_property());
    ASSERT_NE(nullptr, holder.collator);
    const uint32_t signature[4] = {1, 2, 3, 4};
    PRESCstReaderCollatorContentFilter filter = {
        nullptr, CollatorQueryConditionTest_setup, signature, nullptr, nullptr, nullptr, nullptr};
    uint64_t before = holder.collator->contentFilterEpoch;
    PRESCstReaderCollator_setContentFilter(holder.collator, &filter);
    EXPECT_EQ(before + 1, holder.collator->contentFilterEpoch);
    EXPECT_EQ(1, holder.collator->contentFilterCaching);
    EXPECT_EQ(1, CollatorQueryConditionTest_setups);
    EXPECT_EQ(signature, holder.collator->contentFilterSignature);
    PRESCstReaderCollator_setContentFilter(holder.collator, nullptr);
    EXPECT_EQ(before + 2, holder.collator->contentFilterEpoch);
    EXPECT_EQ(0, holder.collator->contentFilterCaching);
    EXPECT_EQ(nullptr, holder.collator->contentFilterSignature);
}

} // namespace
