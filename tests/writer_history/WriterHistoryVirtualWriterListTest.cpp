#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "ManagerFixture.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

namespace {

using manager_test::Capture;
using manager_test::guidOf;

REDASequenceNumber snOf(int64_t value)
{
    return REDASequenceNumber_fromInt64(value);
}

int64_t valueOf(const REDASequenceNumber &sn)
{
    return REDASequenceNumber_toInt64(&sn);
}

const MIGRtpsGuid kLocalWriter = guidOf(1, 0x102);
const MIGRtpsGuid kOriginalA = guidOf(5, 0x202);
const MIGRtpsGuid kOriginalB = guidOf(6, 0x302);

struct ListOptions {
    int32_t ackKind = 0;
    int32_t maxSamples = -1;
    int32_t maxVirtualWriters = -1;
    QELBool keepVirtualWriters = QEL_FALSE;
    QELBool keepForSubscriptions = QEL_FALSE;
};

struct ListDeleter {
    void operator()(WriterHistoryVirtualWriterList *list) const { WriterHistoryVirtualWriterList_delete(list); }
};

WriterHistoryVirtualWriterList *newList(const ListOptions &options)
{
    return WriterHistoryVirtualWriterList_new(QEL_TRUE, options.ackKind, &kLocalWriter, &kLocalWriter, nullptr,
                                              options.maxSamples, 4, 2, options.maxVirtualWriters, nullptr,
                                              options.keepVirtualWriters, options.keepForSubscriptions);
}

bool add(WriterHistoryVirtualWriterList *list, const MIGRtpsGuid &writer, int64_t sn, int64_t virtualSn,
         QELBool appAcked = QEL_FALSE, QELBool durAcked = QEL_FALSE, WriterHistoryVirtualSample **out = nullptr)
{
    const REDASequenceNumber historySn = snOf(sn);
    const REDASequenceNumber originalSn = snOf(virtualSn);
    return WriterHistoryVirtualWriterList_addVirtualSample(list, out, &historySn, &originalSn, &writer, appAcked,
                                                           durAcked, reinterpret_cast<void *>(sn)) == QEL_TRUE;
}

bool removeBySn(WriterHistoryVirtualWriterList *list, const MIGRtpsGuid &writer, int64_t virtualSn)
{
    const REDASequenceNumber originalSn = snOf(virtualSn);
    return WriterHistoryVirtualWriterList_removeVirtualSample(list, &writer, &originalSn, nullptr) == QEL_TRUE;
}

std::vector<int64_t> walk(WriterHistoryVirtualWriterList *list, WriterHistoryVirtualWriter *writer, QELBool app,
                          QELBool dur)
{
    std::vector<int64_t> result;
    WriterHistoryVirtualWriterList_beginVirtualSampleIteration(list, writer, app, dur);
    for (WriterHistoryVirtualSample *sample = WriterHistoryVirtualWriterList_nextVirtualSample(list, writer);
         sample != nullptr; sample = WriterHistoryVirtualWriterList_nextVirtualSample(list, writer)) {
        result.push_back(valueOf(sample->virtualSn));
    }
    return result;
}

bool onList(const REDAInlineList &list, const REDAInlineListNode &node)
{
    return node.list == &list;
}

TEST(WriterHistoryVirtualWriterList, FirstSampleOfANewWriterSetsFirstAndLastThenOnlyLastMoves)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    WriterHistoryVirtualSample *sample = nullptr;
    ASSERT_TRUE(add(list.get(), kOriginalA, 11, 100, QEL_FALSE, QEL_FALSE, &sample));
    ASSERT_NE(nullptr, sample);
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(writer, sample->virtualWriter);
    EXPECT_EQ(reinterpret_cast<void *>(11), sample->entry);
    EXPECT_EQ(1, writer->sampleCount);
    EXPECT_EQ(100, valueOf(writer->firstVirtualSn));
    EXPECT_EQ(100, valueOf(writer->lastVirtualSn));
    EXPECT_EQ(11, valueOf(writer->firstSn));
    EXPECT_EQ(11, valueOf(writer->lastSn));
    EXPECT_TRUE(onList(list->pendingAckList, writer->pendingAckNode));

    ASSERT_TRUE(add(list.get(), kOriginalA, 12, 104));
    EXPECT_EQ(2, writer->sampleCount);
    EXPECT_EQ(100, valueOf(writer->firstVirtualSn));
    EXPECT_EQ(104, valueOf(writer->lastVirtualSn));
    EXPECT_EQ(11, valueOf(writer->firstSn));
    EXPECT_EQ(12, valueOf(writer->lastSn));
    EXPECT_EQ(1, REDAInlineList_getSize(&list->pendingAckList));
}

TEST(WriterHistoryVirtualWriterList, WritersIterateInGuidOrderAndAssertFindsTheExistingOne)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalB, 1, 1));
    ASSERT_TRUE(add(list.get(), kOriginalA, 2, 1));
    std::vector<uint32_t> hosts;
    for (WriterHistoryVirtualWriter *w = WriterHistoryVirtualWriterList_getFirstVirtualWriter(list.get()); w != nullptr;
         w = WriterHistoryVirtualWriterList_getNextVirtualWriter(list.get())) {
        hosts.push_back(w->guid.prefix.hostId);
    }
    EXPECT_EQ((std::vector<uint32_t>{5, 6}), hosts);

    int32_t reason = -1;
    QELBool found = QEL_FALSE;
    WriterHistoryVirtualWriter *again = WriterHistoryVirtualWriterList_assertVirtualWriter(
        list.get(), &reason, &found, &kOriginalB, 9, 0, 1, 0, 1, 0, 1, 0, 1, 0);
    EXPECT_EQ(WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalB), again);
    EXPECT_TRUE(found);
    EXPECT_EQ(0, reason);
    EXPECT_EQ(1, again->sampleCount) << "an existing writer keeps its state";
}

TEST(WriterHistoryVirtualWriterList, AssertedInitialStateIsKeptAndACountJoinsThePendingList)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    int32_t reason = -1;
    QELBool found = QEL_TRUE;
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_assertVirtualWriter(
        list.get(), &reason, &found, &kOriginalA, 3, 1, 7, 2, 9, 2, 20, 0, 22, 0);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(0, reason);
    EXPECT_FALSE(found);
    EXPECT_EQ((int64_t(1) << 32) + 3, writer->sampleCount);
    EXPECT_EQ((int64_t(2) << 32) + 7, valueOf(writer->firstVirtualSn));
    EXPECT_EQ((int64_t(2) << 32) + 9, valueOf(writer->lastVirtualSn));
    EXPECT_EQ(20, valueOf(writer->firstSn));
    EXPECT_EQ(22, valueOf(writer->lastSn));
    EXPECT_TRUE(onList(list->pendingAckList, writer->pendingAckNode));

    WriterHistoryVirtualWriter *empty = WriterHistoryVirtualWriterList_assertVirtualWriter(
        list.get(), &reason, &found, &kOriginalB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_FALSE(onList(list->pendingAckList, empty->pendingAckNode));
}

struct RemovalCase {
    const char *name;
    int64_t removed;
    int64_t firstVirtual, lastVirtual, firstSn, lastSn;
};

class WriterHistoryVirtualWriterListRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(WriterHistoryVirtualWriterListRemoval, FirstAndLastComeFromTheRemainingSamples)
{
    const RemovalCase &c = GetParam();
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    /* Virtual SNs 10, 20, 30 stored as history SNs 1, 2, 3. */
    for (int64_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(add(list.get(), kOriginalA, i, 10 * i));
    }
    ASSERT_TRUE(removeBySn(list.get(), kOriginalA, c.removed));
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(2, writer->sampleCount);
    EXPECT_EQ(c.firstVirtual, valueOf(writer->firstVirtualSn));
    EXPECT_EQ(c.lastVirtual, valueOf(writer->lastVirtualSn));
    EXPECT_EQ(c.firstSn, valueOf(writer->firstSn));
    EXPECT_EQ(c.lastSn, valueOf(writer->lastSn));
    QELBool exact = QEL_TRUE;
    const REDASequenceNumber removed = snOf(c.removed);
    WriterHistoryVirtualWriterList_findVirtualSample(list.get(), writer, QEL_FALSE, QEL_FALSE, &removed, &exact);
    EXPECT_FALSE(exact);
    /* The removed sample is gone from the pending lists too. */
    std::vector<int64_t> rest;
    for (int64_t v : {10, 20, 30}) {
        if (v != c.removed) {
            rest.push_back(v);
        }
    }
    EXPECT_EQ(rest, walk(list.get(), writer, QEL_TRUE, QEL_FALSE));
    EXPECT_EQ(rest, walk(list.get(), writer, QEL_FALSE, QEL_TRUE));
}

const RemovalCase kRemovalCases[] = {
    {"first", 10, 20, 30, 2, 3},
    {"middle", 20, 10, 30, 1, 3},
    {"last", 30, 10, 20, 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Positions, WriterHistoryVirtualWriterListRemoval, ::testing::ValuesIn(kRemovalCases),
                         [](const ::testing::TestParamInfo<RemovalCase> &info) { return info.param.name; });

struct EmptiedCase {
    const char *name;
    int32_t ackKind;
    QELBool keep;
    QELBool keepForSubscriptions;
    bool stays;
    bool pending;
    int64_t firstVirtual, lastVirtual, firstSn, lastSn;
};

class WriterHistoryVirtualWriterListEmptied : public ::testing::TestWithParam<EmptiedCase> {};

TEST_P(WriterHistoryVirtualWriterListEmptied, LastSampleRemovalDeletesUnlessKept)
{
    const EmptiedCase &c = GetParam();
    ListOptions options;
    options.ackKind = c.ackKind;
    options.keepVirtualWriters = c.keep;
    options.keepForSubscriptions = c.keepForSubscriptions;
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(options));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalA, 4, 40));
    ASSERT_TRUE(add(list.get(), kOriginalA, 5, 50));
    ASSERT_TRUE(removeBySn(list.get(), kOriginalA, 40));
    ASSERT_TRUE(removeBySn(list.get(), kOriginalA, 50));
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_EQ(c.stays, writer != nullptr);
    EXPECT_EQ(c.pending ? 1 : 0, REDAInlineList_getSize(&list->pendingAckList));
    if (writer == nullptr) {
        EXPECT_EQ(nullptr, WriterHistoryVirtualWriterList_getFirstVirtualWriter(list.get()));
        return;
    }
    EXPECT_EQ(0, writer->sampleCount);
    EXPECT_EQ(c.firstVirtual, valueOf(writer->firstVirtualSn));
    EXPECT_EQ(c.lastVirtual, valueOf(writer->lastVirtualSn));
    EXPECT_EQ(c.firstSn, valueOf(writer->firstSn));
    EXPECT_EQ(c.lastSn, valueOf(writer->lastSn));
    /* A kept writer starts again from its next sample. */
    ASSERT_TRUE(add(list.get(), kOriginalA, 6, 60));
    EXPECT_EQ(60, valueOf(writer->lastVirtualSn));
    EXPECT_EQ(1, writer->sampleCount);
}

const EmptiedCase kEmptiedCases[] = {
    {"Deleted", 0, QEL_FALSE, QEL_FALSE, false, false, 0, 0, 0, 0},
    {"KeptByFlag", 0, QEL_TRUE, QEL_FALSE, true, false, 0, 0, 0, 0},
    {"KeptForSubscriptions", 1, QEL_FALSE, QEL_TRUE, true, false, 0, 0, 0, 0},
    {"ExplicitAckStaysPendingPastItsLast", 2, QEL_FALSE, QEL_FALSE, true, true, 51, 50, 6, 5},
};

INSTANTIATE_TEST_SUITE_P(KeepRules, WriterHistoryVirtualWriterListEmptied, ::testing::ValuesIn(kEmptiedCases),
                         [](const ::testing::TestParamInfo<EmptiedCase> &info) { return info.param.name; });

TEST(WriterHistoryVirtualWriterList, OwnEntryNeverPendsUnderExplicitAcknowledgement)
{
    for (int32_t ackKind : {0, 1, 2}) {
        ListOptions options;
        options.ackKind = ackKind;
        std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(options));
        ASSERT_NE(nullptr, list);
        ASSERT_TRUE(add(list.get(), kLocalWriter, 1, 1));
        ASSERT_NE(nullptr, list->ownVirtualWriter);
        EXPECT_EQ(ackKind != 2, onList(list->pendingAckList, list->ownVirtualWriter->pendingAckNode))
            << "ackKind " << ackKind;
        int32_t reason = -1;
        WriterHistoryVirtualWriterList_assertVirtualWriter(list.get(), &reason, nullptr, &kLocalWriter, 5, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0);
        EXPECT_EQ(ackKind != 2, onList(list->pendingAckList, list->ownVirtualWriter->pendingAckNode));
        ASSERT_TRUE(removeBySn(list.get(), kLocalWriter, 1));
        EXPECT_EQ(0, REDAInlineList_getSize(&list->pendingAckList)) << "ackKind " << ackKind;
    }
}

TEST(WriterHistoryVirtualWriterList, PendingListsHoldOnlyUnacknowledgedSamples)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    struct {
        int64_t virtualSn;
        QELBool app, dur;
    } const samples[] = {
        {1, QEL_FALSE, QEL_FALSE}, {2, QEL_TRUE, QEL_FALSE}, {3, QEL_FALSE, QEL_TRUE}, {4, QEL_TRUE, QEL_TRUE}};
    for (const auto &s : samples) {
        ASSERT_TRUE(add(list.get(), kOriginalA, s.virtualSn + 100, s.virtualSn, s.app, s.dur));
    }
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4}), walk(list.get(), writer, QEL_FALSE, QEL_FALSE));
    EXPECT_EQ((std::vector<int64_t>{1, 3}), walk(list.get(), writer, QEL_TRUE, QEL_FALSE));
    EXPECT_EQ((std::vector<int64_t>{1, 2}), walk(list.get(), writer, QEL_FALSE, QEL_TRUE));
}

TEST(WriterHistoryVirtualWriterList, RemovingPendingSamplesWhileWalkingVisitsEveryOneOnce)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    for (int64_t v = 1; v <= 6; ++v) {
        ASSERT_TRUE(add(list.get(), kOriginalA, v, v));
    }
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    /* Acknowledge the even ones while walking the application-pending list. */
    std::vector<int64_t> visited;
    WriterHistoryVirtualWriterList_beginVirtualSampleIteration(list.get(), writer, QEL_TRUE, QEL_FALSE);
    for (WriterHistoryVirtualSample *s = WriterHistoryVirtualWriterList_nextVirtualSample(list.get(), writer);
         s != nullptr; s = WriterHistoryVirtualWriterList_nextVirtualSample(list.get(), writer)) {
        visited.push_back(valueOf(s->virtualSn));
        if (valueOf(s->virtualSn) % 2 == 0) {
            WriterHistoryVirtualWriterList_removeAppAckPendingSample(list.get(), writer, s);
        }
    }
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4, 5, 6}), visited);
    EXPECT_EQ((std::vector<int64_t>{1, 3, 5}), walk(list.get(), writer, QEL_TRUE, QEL_FALSE));
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4, 5, 6}), walk(list.get(), writer, QEL_FALSE, QEL_TRUE));

    /* The same from a found position, on the durable list, removing every sample. */
    const REDASequenceNumber from = snOf(3);
    QELBool exact = QEL_FALSE;
    WriterHistoryVirtualSample *s =
        WriterHistoryVirtualWriterList_findVirtualSample(list.get(), writer, QEL_FALSE, QEL_TRUE, &from, &exact);
    visited.clear();
    while (s != nullptr) {
        visited.push_back(valueOf(s->virtualSn));
        WriterHistoryVirtualWriterList_removeDurAckPendingSample(list.get(), writer, s);
        s = WriterHistoryVirtualWriterList_nextVirtualSample(list.get(), writer);
    }
    EXPECT_EQ((std::vector<int64_t>{3, 4, 5, 6}), visited);
    EXPECT_EQ((std::vector<int64_t>{1, 2}), walk(list.get(), writer, QEL_FALSE, QEL_TRUE));

    /* Removing each first sample in turn, from the head of the list. */
    visited.clear();
    WriterHistoryVirtualWriterList_beginVirtualSampleIteration(list.get(), writer, QEL_TRUE, QEL_FALSE);
    for (s = WriterHistoryVirtualWriterList_nextVirtualSample(list.get(), writer); s != nullptr;
         s = WriterHistoryVirtualWriterList_nextVirtualSample(list.get(), writer)) {
        visited.push_back(valueOf(s->virtualSn));
        WriterHistoryVirtualWriterList_removeAppAckPendingSample(list.get(), writer, s);
    }
    EXPECT_EQ((std::vector<int64_t>{1, 3, 5}), visited);
    EXPECT_TRUE(walk(list.get(), writer, QEL_TRUE, QEL_FALSE).empty());
    EXPECT_EQ(6, writer->sampleCount) << "pending lists are not the samples";
}

struct FindCase {
    int64_t probe;
    QELBool app;
    bool found;
    int64_t result;
    bool exact;
};

TEST(WriterHistoryVirtualWriterList, FindReturnsTheFirstSampleAtOrAfterInTheChosenList)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalA, 1, 10));
    ASSERT_TRUE(add(list.get(), kOriginalA, 2, 20, QEL_TRUE));
    ASSERT_TRUE(add(list.get(), kOriginalA, 3, 30));
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    const FindCase cases[] = {
        {5, QEL_FALSE, true, 10, false}, {10, QEL_FALSE, true, 10, true}, {15, QEL_FALSE, true, 20, false},
        {20, QEL_FALSE, true, 20, true}, {20, QEL_TRUE, true, 30, false}, {31, QEL_FALSE, false, 0, false},
        {30, QEL_TRUE, true, 30, true},
    };
    for (const FindCase &c : cases) {
        const REDASequenceNumber probe = snOf(c.probe);
        QELBool exact = !c.exact;
        WriterHistoryVirtualSample *s =
            WriterHistoryVirtualWriterList_findVirtualSample(list.get(), writer, c.app, QEL_FALSE, &probe, &exact);
        ASSERT_EQ(c.found, s != nullptr) << "probe " << c.probe;
        if (s != nullptr) {
            EXPECT_EQ(c.result, valueOf(s->virtualSn)) << "probe " << c.probe;
        }
        EXPECT_EQ(c.exact, exact == QEL_TRUE) << "probe " << c.probe;
    }
    /* The walk goes on from the found sample. */
    const REDASequenceNumber probe = snOf(11);
    ASSERT_NE(nullptr, WriterHistoryVirtualWriterList_findVirtualSample(list.get(), writer, QEL_FALSE, QEL_FALSE,
                                                                        &probe, nullptr));
    WriterHistoryVirtualSample *next = WriterHistoryVirtualWriterList_nextVirtualSample(list.get(), writer);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(30, valueOf(next->virtualSn));
}

TEST(WriterHistoryVirtualWriterList, AcknowledgedSetsAnswerTheQueries)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalA, 1, 10));
    ASSERT_TRUE(add(list.get(), kLocalWriter, 2, 2));
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    const REDASequenceNumber first = snOf(10), last = snOf(12);
    ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(
        &writer->appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST], nullptr, &first, &last, nullptr,
        nullptr));
    ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(
        &writer->durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST], nullptr, &last, &last, nullptr,
        nullptr));
    /* Other interval lists of each kind do not count as acknowledged. */
    const REDASequenceNumber other = snOf(20);
    ASSERT_TRUE(REDASequenceNumberIntervalList_assertInterval(&writer->appAckIntervalList[0], nullptr, &other, &other,
                                                              nullptr, nullptr));
    list->ownVirtualWriter->durAckSn = snOf(7);

    struct {
        int64_t virtualSn;
        bool app;
        bool dur;
    } const cases[] = {{9, false, false}, {10, true, false}, {12, true, true}, {13, false, false}, {20, false, false}};
    for (const auto &c : cases) {
        const REDASequenceNumber v = snOf(c.virtualSn);
        EXPECT_EQ(c.app, WriterHistoryVirtualWriterList_isSampleAppAck(list.get(), writer, &kOriginalA, &v) == QEL_TRUE)
            << c.virtualSn;
        EXPECT_EQ(c.app,
                  WriterHistoryVirtualWriterList_isSampleAppAck(list.get(), nullptr, &kOriginalA, &v) == QEL_TRUE)
            << c.virtualSn;
        EXPECT_EQ(c.dur, WriterHistoryVirtualWriterList_isSampleDurAck(list.get(), nullptr, &kOriginalA, &v, nullptr) ==
                             QEL_TRUE)
            << c.virtualSn;
    }
    /* The local writer's durable point covers history SNs up to it. */
    const REDASequenceNumber v = snOf(99);
    for (int64_t sn : {6, 7, 8}) {
        const REDASequenceNumber historySn = snOf(sn);
        EXPECT_EQ(sn <= 7, WriterHistoryVirtualWriterList_isSampleDurAck(list.get(), writer, &kOriginalA, &v,
                                                                         &historySn) == QEL_TRUE)
            << sn;
    }
}

TEST(WriterHistoryVirtualWriterList, AQueryThatCannotMakeItsWriterAnswersNotAcknowledged)
{
    ListOptions options;
    options.maxVirtualWriters = 1;
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(options));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalA, 1, 1));
    Capture capture;
    const REDASequenceNumber v = snOf(1);
    EXPECT_FALSE(WriterHistoryVirtualWriterList_isSampleAppAck(list.get(), nullptr, &kOriginalB, &v));
    const REDASequenceNumber sn = snOf(0);
    EXPECT_FALSE(WriterHistoryVirtualWriterList_isSampleDurAck(list.get(), nullptr, &kOriginalB, &v, &sn));
    EXPECT_TRUE(capture.contains("exceeded max virtual writers"));
    EXPECT_TRUE(capture.contains("!create virtual writer"));
}

TEST(WriterHistoryVirtualWriterList, ExhaustedPoolsFailTheAddAndLeaveNothingBehind)
{
    ListOptions options;
    options.maxVirtualWriters = 1;
    options.maxSamples = 1; /* two virtual samples */
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(options));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalA, 1, 1));
    Capture capture;
    int32_t reason = -1;
    EXPECT_EQ(nullptr, WriterHistoryVirtualWriterList_assertVirtualWriter(list.get(), &reason, nullptr, &kOriginalB, 0,
                                                                          0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES, reason);
    EXPECT_FALSE(add(list.get(), kOriginalB, 2, 1));
    ASSERT_TRUE(add(list.get(), kOriginalA, 2, 2));
    EXPECT_FALSE(add(list.get(), kOriginalA, 3, 3)) << "the virtual-sample pool holds two";
    EXPECT_TRUE(capture.contains("!create new virtual sample"));
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(2, writer->sampleCount);
    EXPECT_EQ(2, valueOf(writer->lastVirtualSn));

    /* Freeing one makes room again; a writer emptied and deleted frees its pool slot. */
    ASSERT_TRUE(removeBySn(list.get(), kOriginalA, 1));
    ASSERT_TRUE(add(list.get(), kOriginalA, 3, 3));
    ASSERT_TRUE(removeBySn(list.get(), kOriginalA, 2));
    ASSERT_TRUE(removeBySn(list.get(), kOriginalA, 3));
    EXPECT_EQ(nullptr, WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA));
    EXPECT_TRUE(add(list.get(), kOriginalB, 4, 1));
}

TEST(WriterHistoryVirtualWriterList, DuplicateVirtualSnIsRefusedAndANewWriterIsUndone)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalA, 1, 5));
    Capture capture;
    EXPECT_FALSE(add(list.get(), kOriginalA, 2, 5));
    EXPECT_TRUE(capture.contains("!add virtual sample"));
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(1, writer->sampleCount);
    EXPECT_EQ(1, valueOf(writer->lastSn));
    EXPECT_EQ((std::vector<int64_t>{5}), walk(list.get(), writer, QEL_TRUE, QEL_FALSE));
    /* The original sample is still the one removal finds. */
    ASSERT_TRUE(removeBySn(list.get(), kOriginalA, 5));
    EXPECT_EQ(nullptr, WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA));
}

TEST(WriterHistoryVirtualWriterList, RemovingAnUnknownSampleFailsWithoutChange)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalA, 1, 5));
    Capture capture;
    EXPECT_FALSE(removeBySn(list.get(), kOriginalA, 6));
    EXPECT_TRUE(capture.contains("virtual sample not found"));
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(1, writer->sampleCount);
}

TEST(WriterHistoryVirtualWriterList, RemovalBySampleRecordMatchesRemovalBySn)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    WriterHistoryVirtualSample *second = nullptr;
    ASSERT_TRUE(add(list.get(), kOriginalA, 1, 1));
    ASSERT_TRUE(add(list.get(), kOriginalA, 2, 2, QEL_FALSE, QEL_FALSE, &second));
    const REDASequenceNumber ignored = snOf(999);
    ASSERT_TRUE(WriterHistoryVirtualWriterList_removeVirtualSample(list.get(), nullptr, &ignored, second));
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list.get(), &kOriginalA);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(1, writer->sampleCount);
    EXPECT_EQ(1, valueOf(writer->lastVirtualSn));
    EXPECT_EQ((std::vector<int64_t>{1}), walk(list.get(), writer, QEL_FALSE, QEL_FALSE));
}

TEST(WriterHistoryVirtualWriterList, MarkAllPendingQueuesEachPendingWriterOnce)
{
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list(newList(ListOptions()));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(add(list.get(), kOriginalA, 1, 1));
    ASSERT_TRUE(add(list.get(), kOriginalB, 2, 1));
    int32_t reason = -1;
    WriterHistoryVirtualWriter *idle = WriterHistoryVirtualWriterList_assertVirtualWriter(
        list.get(), &reason, nullptr, &kLocalWriter, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(nullptr, idle);
    WriterHistoryVirtualWriterList_markAllPending(list.get());
    WriterHistoryVirtualWriterList_markAllPending(list.get());
    EXPECT_EQ(2, REDAInlineList_getSize(&list->refreshList));
    EXPECT_EQ(nullptr, idle->refreshNode.list);
}

TEST(WriterHistoryVirtualWriterList, DatabaseModeIsRefusedCleanlyWithoutADatabaseLayer)
{
    Capture capture;
    EXPECT_EQ(nullptr, WriterHistoryVirtualWriterList_new(QEL_FALSE, 0, &kLocalWriter, &kLocalWriter, "w1", 10, 1, 1,
                                                          -1, nullptr, QEL_FALSE, QEL_FALSE));
    EXPECT_TRUE(capture.contains("!create select virtual writer info statement"));
}

TEST(WriterHistoryVirtualWriterList, DeletingAListWithWritersAndSamplesReleasesEverything)
{
    WriterHistoryVirtualWriterList *list = newList(ListOptions());
    ASSERT_NE(nullptr, list);
    for (int64_t v = 1; v <= 20; ++v) {
        ASSERT_TRUE(add(list, v % 2 ? kOriginalA : kOriginalB, v, v, v % 3 == 0 ? QEL_TRUE : QEL_FALSE));
    }
    WriterHistoryVirtualWriterList_delete(list); /* the sanitizer build reports anything left */
    WriterHistoryVirtualWriterList_delete(nullptr);
}

} // namespace
