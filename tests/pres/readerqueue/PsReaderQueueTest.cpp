#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueue.h"

namespace {

const QELNtpTime INFINITE_TIME = QEL_NTP_TIME_INFINITE_INITIALIZER;

/* A zeroed queue as creation leaves its single instance: no owner, nothing received. */
struct PsQueueFixture {
    PsQueueFixture()
    {
        memset(&queue, 0, sizeof(queue));
        queue.ownerStrength = PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH;
        queue.kind = PRES_PS_READER_QUEUE_KIND_READER;
        queue.property.deadline = INFINITE_TIME;
        queue.maxSamples = -1;
        queue.property.maxSamplesPerRemoteWriter = -1;
    }
    PRESPsReaderQueueRemoteWriterQueue *addWriter(PRESPsReaderQueueRemoteWriterQueue *writer, uint32_t firstWord,
                                                  int32_t strength)
    {
        memset(writer, 0, sizeof(*writer));
        writer->remoteWriterGuid.prefix.hostId = firstWord;
        writer->virtualWriterGuid.prefix.hostId = firstWord + 100;
        writer->ownershipStrength = strength;
        writer->isActive = QEL_TRUE;
        if (queue.remoteWriterQueueListTail == nullptr) {
            queue.remoteWriterQueueListHead = writer;
        } else {
            queue.remoteWriterQueueListTail->queueListNext = writer;
            writer->queueListPrevious = queue.remoteWriterQueueListTail;
        }
        queue.remoteWriterQueueListTail = writer;
        return writer;
    }
    PRESPsReaderQueue queue;
};

TEST(PsReaderQueueProperty, CopiesOwnNamesAndCallsAnAbsentOneUnknown)
{
    struct Case {
        const char *topic;
        const char *type;
        const char *expectedTopic;
        const char *expectedType;
    };
    const Case cases[] = {
        {"Square", "ShapeType", "Square", "ShapeType"},
        {nullptr, "ShapeType", "unknown", "ShapeType"},
        {"Square", nullptr, "Square", "unknown"},
    };
    for (const Case &c : cases) {
        PRESPsReaderQueueProperty source;
        memset(&source, 0, sizeof(source));
        source.topicName = const_cast<char *>(c.topic);
        source.typeName = const_cast<char *>(c.type);
        source.maxSamplesPerRead = 7;
        PRESPsReaderQueueProperty copy;
        ASSERT_TRUE(PRESPsReaderQueueProperty_copy(&source, &copy));
        EXPECT_STREQ(copy.topicName, c.expectedTopic);
        EXPECT_STREQ(copy.typeName, c.expectedType);
        EXPECT_NE(copy.topicName, source.topicName);
        EXPECT_EQ(copy.maxSamplesPerRead, 7);
        PRESPsReaderQueueProperty_finalize(&copy);
        EXPECT_EQ(copy.topicName, nullptr);
        EXPECT_EQ(copy.typeName, nullptr);
    }
    PRESPsReaderQueueProperty_finalize(nullptr);
}

TEST(PsReaderQueueReadState, TheSingleInstanceReportsItsStatesInItsStreamsBits)
{
    struct Case {
        int32_t read, unread, view, instance, kind;
        uint32_t mask;
    };
    const Case cases[] = {
        {1, 1, PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW, PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE, 1, 0x00C},
        {1, 1, PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW, PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE, 2, 0xC000},
        {0, 1, PRES_PS_READER_QUEUE_VIEW_STATE_NEW, PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS, 1, 0x200},
        {0, 0, PRES_PS_READER_QUEUE_VIEW_STATE_NEW, PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE, 1, 0},
        /* A queue before its first admission: states still 0. */
        {1, 0, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        PsQueueFixture f;
        f.queue.readEntryCount = c.read;
        f.queue.unreadEntryCount = c.unread;
        f.queue.viewState = c.view;
        f.queue.instanceState = c.instance;
        f.queue.kind = c.kind;
        EXPECT_EQ(PRESPsReaderQueue_getReadStateMask(&f.queue), c.mask) << c.read << c.unread << c.view << c.instance;
    }
}

TEST(PsReaderQueueFreeCount, TheSmallerOfTheWritersAndTheQueuesRoomPerBatch)
{
    struct Case {
        int32_t writerLimit, writerCount, writerBatch;
        int32_t maxSamples, remoteCount, historyKind, polled, queueBatch;
        int32_t expected;
    };
    const Case cases[] = {
        {10, 2, 4, 100, 50, PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST, 30, 0, 2},
        {-1, 2, 0, 100, 50, PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST, 30, 0, 80},
        {-1, 2, 0, 100, 50, 1, 30, 0, 50},
        {-1, 2, 0, 100, 50, 1, 30, 5, 10},
        {-1, 0, 0, -1, 50, 1, 0, 0, INT32_MAX},
        {-1, 0, 4, -1, 0, 1, 0, 0, INT32_MAX / 4},
    };
    for (const Case &c : cases) {
        PsQueueFixture f;
        PRESPsReaderQueueRemoteWriterQueue writer;
        f.addWriter(&writer, 1, 0);
        f.queue.property.maxSamplesPerRemoteWriter = c.writerLimit;
        writer.sampleCount = c.writerCount;
        writer.maxBatchSampleCount = c.writerBatch;
        f.queue.maxSamples = c.maxSamples;
        f.queue.remoteWriterSampleCount = c.remoteCount;
        f.queue.property.history.kind = c.historyKind;
        f.queue.entrySampleCount = c.polled;
        f.queue.maxBatchSampleCount = c.queueBatch;
        EXPECT_EQ(PRESPsReaderQueue_getRemoteWriterFreeCount(&f.queue, &writer), c.expected) << c.expected;
    }
}

TEST(PsReaderQueueOwnership, EqualStrengthGoesToTheSmallerGuidAndAMissedDeadlinePassesItOn)
{
    PsQueueFixture f;
    f.queue.property.ownershipKind = PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE;
    PRESPsReaderQueueRemoteWriterQueue larger;
    PRESPsReaderQueueRemoteWriterQueue smaller;
    PRESPsReaderQueueRemoteWriterQueue inactive;
    f.addWriter(&larger, 9, 5);
    f.addWriter(&smaller, 3, 5);
    f.addWriter(&inactive, 1, 50)->isActive = QEL_FALSE;
    PRESPsReaderQueue_updateOwner(&f.queue, QEL_FALSE);
    EXPECT_EQ(f.queue.ownerGuid.prefix.hostId, 3u);
    EXPECT_EQ(f.queue.ownerVirtualGuid.prefix.hostId, 103u);
    EXPECT_EQ(f.queue.ownerStrength, 5);

    const QELNtpTime deadline = {1, 0};
    PRESPsReaderQueue_setDeadlinePeriod(&f.queue, &deadline);
    const QELNtpTime first = {10, 0};
    PRESPsReaderQueue_setFirstSampleTime(&f.queue, &first);
    QELNtpTime next;
    const QELNtpTime early = {10, 0x80000000u};
    EXPECT_FALSE(PRESPsReaderQueue_checkDeadline(&f.queue, &next, &early));
    EXPECT_EQ(next.sec, 11);
    const QELNtpTime late = {11, 0};
    EXPECT_TRUE(PRESPsReaderQueue_checkDeadline(&f.queue, &next, &late));
    EXPECT_EQ(next.sec, 12);
    EXPECT_EQ(f.queue.lastSampleTime.sec, 11);
    EXPECT_EQ(f.queue.ownerGuid.prefix.hostId, 9u);
    EXPECT_TRUE(smaller.lostOwnership);

    /* A stronger writer wins outright; a weaker one never. */
    PRESPsReaderQueueRemoteWriterQueue probe;
    memset(&probe, 0, sizeof(probe));
    probe.ownershipStrength = 6;
    EXPECT_TRUE(PRESPsReaderQueue_isNewOwner(&f.queue, &probe));
    probe.ownershipStrength = 4;
    EXPECT_FALSE(PRESPsReaderQueue_isNewOwner(&f.queue, &probe));
}

TEST(PsReaderQueueDeadline, NeverMissedBeforeTheFirstSampleOrWhenInfinite)
{
    PsQueueFixture f;
    QELNtpTime next = {0, 0};
    const QELNtpTime now = {100, 0};
    EXPECT_FALSE(PRESPsReaderQueue_checkDeadline(&f.queue, &next, &now));
    EXPECT_EQ(next.sec, QEL_NTP_TIME_SEC_MAX);

    const QELNtpTime deadline = {1, 0};
    PRESPsReaderQueue_setDeadlinePeriod(&f.queue, &deadline);
    EXPECT_TRUE(f.queue.hasDeadline);
    EXPECT_FALSE(PRESPsReaderQueue_checkDeadline(&f.queue, &next, &now));
    EXPECT_EQ(next.sec, 1);

    /* Shared ownership: a miss reports without touching any owner. */
    const QELNtpTime first = {50, 0};
    PRESPsReaderQueue_setFirstSampleTime(&f.queue, &first);
    const QELNtpTime ignored = {70, 0};
    PRESPsReaderQueue_setFirstSampleTime(&f.queue, &ignored);
    EXPECT_EQ(f.queue.lastSampleTime.sec, 50);
    f.queue.ownerGuid.prefix.hostId = 4;
    EXPECT_TRUE(PRESPsReaderQueue_checkDeadline(&f.queue, &next, &now));
    EXPECT_EQ(f.queue.ownerGuid.prefix.hostId, 4u);
}

/*
 * The queue's one instance misses its deadline before its first sample and while alive, never once disposed or left
 * without writers: nothing moves then, and the next check is not due until a sample revives the instance.
 */
TEST(PsReaderQueueDeadline, AnInstanceNoLongerAliveIsNeverMissed)
{
    const struct {
        int32_t state;
        bool missed;
    } cases[] = {
        {0, true},
        {PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE, true},
        {PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_DISPOSED, false},
        {PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        PsQueueFixture f;
        f.queue.property.ownershipKind = PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE;
        PRESPsReaderQueueRemoteWriterQueue owner;
        f.addWriter(&owner, 3, 5);
        PRESPsReaderQueue_updateOwner(&f.queue, QEL_FALSE);
        const QELNtpTime deadline = {1, 0};
        PRESPsReaderQueue_setDeadlinePeriod(&f.queue, &deadline);
        const QELNtpTime first = {10, 0};
        PRESPsReaderQueue_setFirstSampleTime(&f.queue, &first);
        f.queue.instanceState = c.state;
        QELNtpTime next = {0, 0};
        const QELNtpTime now = {20, 0};
        EXPECT_EQ(PRESPsReaderQueue_checkDeadline(&f.queue, &next, &now) != QEL_FALSE, c.missed);
        EXPECT_EQ(next.sec, c.missed ? 21 : QEL_NTP_TIME_SEC_MAX);
        EXPECT_EQ(f.queue.lastSampleTime.sec, c.missed ? 20 : 10);
        EXPECT_EQ(f.queue.ownerGuid.prefix.hostId, c.missed ? 0u : 3u) << "the owner that missed is passed over";
        EXPECT_EQ(owner.lostOwnership != QEL_FALSE, c.missed);
    }
}

/* Near the last representable second the deadline after the last sample never comes; wrapped, it was missed at once. */
TEST(PsReaderQueueDeadline, ADeadlinePastTheLastRepresentableSecondIsNeverMissed)
{
    PsQueueFixture f;
    const QELNtpTime deadline = {31536000, 0};
    PRESPsReaderQueue_setDeadlinePeriod(&f.queue, &deadline);
    const QELNtpTime first = {0x7FFFFFF0, 0};
    PRESPsReaderQueue_setFirstSampleTime(&f.queue, &first);
    QELNtpTime next = {0, 0};
    const QELNtpTime now = {0x7FFFFFF8, 0};
    EXPECT_FALSE(PRESPsReaderQueue_checkDeadline(&f.queue, &next, &now));
    EXPECT_EQ(next.sec, QEL_NTP_TIME_SEC_MAX);
    EXPECT_EQ(f.queue.lastSampleTime.sec, 0x7FFFFFF0);
}

TEST(PsReaderQueueSampleTime, NewerThanTheLastAdmittedAndNotBeyondTheTolerance)
{
    struct Case {
        QELNtpTime source;
        QELBool hasWriterGuid;
        uint32_t writerWord;
        QELNtpTime tolerance;
        QELBool expected;
    };
    /* The last admitted sample: {20, 0} from writer word 5; reception at {30, 0}. */
    const Case cases[] = {
        {{21, 0}, QEL_TRUE, 9, {1, 0}, QEL_TRUE},
        {{19, 0}, QEL_TRUE, 1, {1, 0}, QEL_FALSE},
        {{20, 0}, QEL_TRUE, 5, {1, 0}, QEL_TRUE},
        {{20, 0}, QEL_TRUE, 4, {1, 0}, QEL_TRUE},
        {{20, 0}, QEL_TRUE, 6, {1, 0}, QEL_FALSE},
        {{20, 0}, QEL_FALSE, 6, {1, 0}, QEL_TRUE},
        {{31, 0}, QEL_TRUE, 1, {1, 0}, QEL_FALSE},
        {{31, 1}, QEL_TRUE, 1, {1, 1}, QEL_FALSE},
        {{31, 0}, QEL_TRUE, 1, {1, 1}, QEL_TRUE},
        {{90, 0}, QEL_TRUE, 1, QEL_NTP_TIME_INFINITE_INITIALIZER, QEL_TRUE},
        {{29, 0}, QEL_TRUE, 1, QEL_NTP_TIME_INFINITE_INITIALIZER, QEL_TRUE},
        {{19, 0}, QEL_TRUE, 1, QEL_NTP_TIME_INFINITE_INITIALIZER, QEL_FALSE},
    };
    for (const Case &c : cases) {
        PsQueueFixture f;
        f.queue.lastSourceTimestamp = {20, 0};
        f.queue.lastSourceWriterGuid.prefix.hostId = 5;
        PRESPsReaderQueueEntry entry;
        memset(&entry, 0, sizeof(entry));
        entry.hasWriterGuid = c.hasWriterGuid;
        entry.remoteWriterGuid.prefix.hostId = c.writerWord;
        PRESReaderQueueSample &sample = entry.embeddedSample;
        sample.entry = &entry;
        sample.sourceTimestamp = c.source;
        const QELNtpTime now = {30, 0};
        EXPECT_EQ(PRESPsReaderQueue_checkSampleTime(&f.queue, &sample, &now, &c.tolerance), c.expected)
            << c.source.sec << "." << c.source.frac << " writer " << c.writerWord;
    }
}

} // namespace
