#ifndef QEL_TESTS_COMMEND_SRWRITERCHANNELFIXTURE_H
#define QEL_TESTS_COMMEND_SRWRITERCHANNELFIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ManualJobDispatcher.h"
#include "ReliableChannelWire.h"
#include "SrWriterLossyFixture.h"
#include "event/JobDispatcher.h"

/* A copy of what the writer keeps of the remote reader 1.2.3.objectId of its local writer writerObjectId. */
inline COMMENDSrWriterServiceRemoteReaderRW
srWriterRemoteReaderOf(COMMENDSrWriterService *service, uint32_t writerObjectId, uint32_t objectId, REDAWorker *worker)
{
    COMMENDSrWriterServiceRemoteReaderRW copy;
    memset(&copy, 0, sizeof(copy));
    COMMENDSrWriterServiceRemoteReaderKey key;
    memset(&key, 0, sizeof(key));
    key.localObjectId = writerObjectId;
    key.remoteGuid[0] = 1;
    key.remoteGuid[1] = 2;
    key.remoteGuid[2] = 3;
    key.remoteGuid[3] = objectId;
    REDACursor *cursor = REDACursorPerWorker_assertCursor(service->remoteReaderCursor[3], worker);
    EXPECT_TRUE(REDACursor_start(cursor, nullptr));
    EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
    EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
    REDACursor_finish(cursor);
    return copy;
}

/* The timed events of timers that are due at now, each once, as the event thread would fire them. */
inline void srTestFireDue(SrTestEvents &timers, const QELNtpTime &now, REDAWorker *worker)
{
    std::vector<const QELEventListener *> due;
    for (const SrTestEvents::Event &e : timers.events) {
        if (QELEvent_compareTime(&e.time, &now) <= 0) {
            due.push_back(e.listener);
        }
    }
    for (const QELEventListener *listener : due) {
        if (timers.countOf(listener) > 0) {
            timers.fire(listener, now, worker);
        }
    }
}

/* The seed, the step and every step taken so far: what reproduces a model run's failure. */
inline std::string channelModelTrace(const std::vector<std::string> &log, uint32_t seed, int step)
{
    std::string out = "seed " + std::to_string(seed) + " step " + std::to_string(step) + "; the steps:\n";
    for (size_t i = 0; i < log.size(); ++i) {
        out += "  " + std::to_string(i) + " " + log[i] + "\n";
    }
    return out;
}

/*
 * Answers the writer's request for a sample from a model history keyed by SN, each entry holding its sample: the
 * sample when the history holds it, and the next SN it holds after the one asked for. True when lent.
 */
template <typename History>
bool channelModelLend(History &samples, const REDASequenceNumber *requested, MIGGeneratorSample **sampleOut,
                      QELBool *foundOut, REDASequenceNumber *next)
{
    const int64_t want = REDASequenceNumber_toInt64(requested);
    auto at = samples.find(want);
    *foundOut = at != samples.end() ? QEL_TRUE : QEL_FALSE;
    *sampleOut = *foundOut ? &at->second->sample : nullptr;
    auto after = samples.upper_bound(want);
    *next = after != samples.end() ? REDASequenceNumber_fromInt64(after->first) : *requested;
    return *foundOut != QEL_FALSE;
}

/*
 * A GAP tells the reader the samples it names are gone: what it names that a model history keyed by SN still
 * holds, "" when nothing.
 */
template <typename History>
std::string channelModelGapFault(const std::vector<unsigned char> &m, const ReliableChannelWireSubmessage &s,
                                 const History &samples)
{
    if (s.length < 32) {
        return "";
    }
    const int64_t start = reliableChannelWireSn(m, s.body + 8, s.little);
    const int64_t base = reliableChannelWireSn(m, s.body + 16, s.little);
    const uint32_t bits = reliableChannelWireWord(m, s.body + 24, s.little);
    std::vector<int64_t> named;
    for (auto at = samples.lower_bound(start); at != samples.end() && at->first < base; ++at) {
        named.push_back(at->first);
    }
    for (uint32_t i = 0; i < bits && s.body + 28 + 4 * (i / 32) + 4 <= s.body + s.length; ++i) {
        if (reliableChannelWireWord(m, s.body + 28 + 4 * (i / 32), s.little) & (1u << (31 - (i % 32)))) {
            named.push_back(base + i);
        }
    }
    for (int64_t v : named) {
        if (samples.count(v) != 0) {
            return "GAP " + std::to_string(start) + "/" + std::to_string(base) + " names " + std::to_string(v) +
                   ", still in the history";
        }
    }
    return "";
}

/* What one reader's queue saw of its current match, and what is on its way between it and the writer. */
template <typename Owner>
struct ChannelReaderModel {
    SrTestQueue queue;
    Owner *owner = nullptr;
    uint32_t objectId = 0;
    bool matched = false;
    std::set<int64_t> taken;
    int64_t inOrderBelow = 1; /* the reader said it holds everything below */
    int64_t ackBase = 1;      /* the highest lead of its ACKNACKs that reached the writer */
    /*
     * How far the writer's first unacknowledged SN may run ahead of this
     * reader: what the readers matched before it acknowledged stays
     * acknowledged, and a late joiner that has something to catch up on
     * holds it down only from the last SN written when it joined.
     */
    int64_t writerFloor = 1;
    std::string fault; /* the first thing the reader did wrong */
    std::deque<std::vector<unsigned char>> toReader;
    std::deque<std::vector<unsigned char>> toWriter;
    COMMENDSrWriterServiceLocatorNode locatorNode;
    REDAInlineList locators;
};

/* The reader model whose queue listener l is. */
template <typename Model, size_t N>
Model *channelModelOf(Model (&models)[N], const COMMENDReaderSampleListener *l)
{
    for (Model &r : models) {
        if (l->parameter == &r.queue) {
            return &r;
        }
    }
    return nullptr;
}

/* Keeps the first thing reader r of models did wrong. */
template <typename Model, size_t N>
void channelNoteFault(Model (&models)[N], Model *r, const std::string &what)
{
    if (r->fault.empty()) {
        r->fault = "reader " + std::to_string(r - models) + ": " + what;
    }
}

/* True when nothing is on its way between the writer and any of the first readers of models. */
template <typename Model>
bool channelEmpty(const Model *models, int readers)
{
    for (int i = 0; i < readers; ++i) {
        if (!models[i].toReader.empty() || !models[i].toWriter.empty()) {
            return false;
        }
    }
    return true;
}

/*
 * Puts each message the readers sent from read on onto the way to the writer
 * of the matched reader it is from: the one whose object id its first
 * submessage that isReply names as the reader.
 */
template <typename Model, typename IsReply>
void channelRouteReplies(const std::vector<std::vector<unsigned char>> &messages, size_t &read, Model *models,
                         int readers, const IsReply &isReply)
{
    while (read < messages.size()) {
        const std::vector<unsigned char> &m = messages[read++];
        for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(m)) {
            if (!isReply(s.id)) {
                continue;
            }
            const uint32_t from = reliableChannelWireWord(m, s.body, false);
            for (int i = 0; i < readers; ++i) {
                if (models[i].objectId == from && models[i].matched) {
                    models[i].toWriter.push_back(m);
                }
            }
            break;
        }
    }
}

/* What a channel model step does to one way between the writer and a reader. */
enum class ChannelMove { Deliver, Drop, Duplicate, DeliverAhead, DeliverAll };

/*
 * One move on path, side naming it in log: deliver(at) hands on the message
 * at at and takes it off path. False when there was nothing to move and the
 * step does nothing.
 */
template <typename Deliver>
bool channelModelMove(ChannelMove move, std::deque<std::vector<unsigned char>> &path, std::mt19937 &random,
                      const std::string &side, std::vector<std::string> &log, const Deliver &deliver)
{
    switch (move) {
    case ChannelMove::Deliver:
        if (path.empty()) {
            return false;
        }
        log.push_back("deliver" + side);
        deliver((size_t)0);
        return true;
    case ChannelMove::Drop: {
        if (path.empty()) {
            return false;
        }
        const size_t at = random() % path.size();
        log.push_back("drop " + std::to_string(at) + side);
        path.erase(path.begin() + (long)at);
        return true;
    }
    case ChannelMove::Duplicate: {
        if (path.empty()) {
            return false;
        }
        const size_t at = random() % path.size();
        log.push_back("duplicate " + std::to_string(at) + side);
        const std::vector<unsigned char> copy = path[at];
        path.insert(path.begin() + (long)(random() % (path.size() + 1)), copy);
        return true;
    }
    case ChannelMove::DeliverAhead: {
        if (path.size() < 2) {
            return false;
        }
        const size_t at = 1 + random() % (path.size() - 1);
        log.push_back("deliver " + std::to_string(at) + " ahead" + side);
        deliver(at);
        return true;
    }
    case ChannelMove::DeliverAll:
        log.push_back("deliver all" + side);
        while (!path.empty()) {
            deliver((size_t)0);
        }
        return true;
    }
    return false;
}

/*
 * Our reliable writer to readers the test matches and removes by object id
 * 1.2.3.objectId, each also a remote writer's reader on our reader service,
 * the writer synchronous or, after makeWriterAsynchronous, its locator agents
 * run by the test.
 */
class SrWriterChannelFixture : public SrWriterLossyFixture {
protected:
    void TearDown() override
    {
        /* The service goes first: its agents and job groups go back to the dispatcher with it. */
        deleteWriterService();
        if (dispatcher != nullptr) {
            ManualJobDispatcher_destroy(dispatcher, thread, bucket, worker);
        }
        SrWriterLossyFixture::TearDown();
    }
    /* The writer to be created publishes through a manual dispatcher. Call it under ASSERT_NO_FATAL_FAILURE. */
    void makeWriterAsynchronous()
    {
        ASSERT_NO_FATAL_FAILURE(ManualJobDispatcher_create(&dispatcher, &thread, &bucket, &clock.clock,
                                                           &dispatcherEvents.base, factory, worker));
        writerFacade.jobDispatcher = dispatcher;
        srWriterProperty.asynchronousPublisher = QEL_TRUE;
        srWriterProperty.flowController = bucket;
        srWriterProperty.agentThread = thread;
        srWriterProperty.jobGroupPriority = -1;
    }
    /* The job agent of reader's first unicast locator. Call it under ASSERT_NO_FATAL_FAILURE. */
    void locatorAgentOf(const COMMENDSrWriterServiceRemoteReaderRW &reader, QELEventJobDispatcherAgent **agentOut)
    {
        *agentOut = nullptr;
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerLocatorCursor[0], worker);
        ASSERT_TRUE(REDACursor_start(cursor, nullptr));
        ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &reader.unicastLocatorWR[0]));
        const COMMENDSrWriterServiceLocatorRW *locator =
            (const COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, locator);
        *agentOut = locator->jobAgent;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        ASSERT_NE(nullptr, *agentOut);
    }
    COMMENDSrWriterServiceRemoteReaderRW remoteReaderOf(uint32_t objectId)
    {
        return srWriterRemoteReaderOf(writerService, kWriter, objectId, worker);
    }
    /* Both sides of a match, as discovery makes it: our writer as the reader's remote writer, then the reader. */
    bool matchRemoteReader(uint32_t objectId, const COMMENDSrWriterServiceRemoteReaderProperty &property)
    {
        const unsigned char key[16] = {1};
        const unsigned char reference[16] = {9};
        if (!service->base.assertRemoteWriter(&service->base, objectId, &writerGuid, key, reference, &writerProperty,
                                              worker)) {
            return false;
        }
        const uint32_t guid[4] = {1, 2, 3, objectId};
        const uint32_t info[5] = {0, 0, 0, 0, 0};
        int32_t existed = -1;
        REDAWeakReference made = REDA_WEAK_REFERENCE_INITIALIZER;
        return COMMENDSrWriterService_assertRemoteReader(&writerService->base, &made, &existed, &srWriter, nullptr,
                                                         guid, nullptr, 0, info, &property, worker) != 0;
    }
    /* Both sides of a removal, as discovery makes it. */
    bool unmatchRemoteReader(uint32_t objectId)
    {
        const uint32_t guid[4] = {1, 2, 3, objectId};
        return COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker) != 0 &&
               service->base.removeRemoteWriter(&service->base, objectId, &writerGuid, worker) != 0;
    }

    SrTestEvents dispatcherEvents;
    QELEventJobDispatcher *dispatcher = nullptr;
    QELEventJobDispatcherThread *thread = nullptr;
    QELEventJobDispatcherTokenBucket *bucket = nullptr;
};

#endif
