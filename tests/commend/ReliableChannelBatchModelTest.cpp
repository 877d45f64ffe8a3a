#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ReliableChannelWire.h"
#include "SrWriterChannelFixture.h"
#include "commend/Bitmap.h"

/*
 * Our reliable writer to two or three of our reliable readers over a channel
 * the test drives message by message, in the shapes the first channel model
 * leaves out: a batching writer (each write one DATA_BATCH of one to four
 * samples, batch SNs counting batches and virtual SNs counting samples,
 * heartbeats as HB_BATCH), readers that send no positive acknowledgements,
 * two readers that also listen at one multicast group, and SNs that start
 * just below the wrap of their low 32 bits.
 *
 * Each step writes, delivers, drops, duplicates or reorders one queued
 * message, fires either side's timers on the manual clock, or removes a
 * reader (both sides, as discovery does) or matches it again. Beside it runs
 * a model of the writer's history and of what each reader was handed and
 * acknowledged.
 *
 * After every step: no reader hands on a batch twice, or with bytes, virtual
 * SNs or a sample count not its own; the point below which a reader says it
 * holds everything never goes back and never passes a batch it did not hand
 * on while the history holds it; what it reports lost, summed, fits in the
 * samples of the batches it never handed on; the writer never takes a reader
 * for having acknowledged more than the reader said (or than the history
 * still holds), and its first unacknowledged SN passes no reader's but for
 * what the first channel model allows a late joiner; every HB_BATCH names
 * the batches and virtual SNs the history holds. Readers without positive
 * acknowledgements are held to delivery alone: the writer counts their
 * samples done by time. At the end, the channel lossless: every reader has
 * every batch the history holds, the writer sees everything acknowledged,
 * and every loan is back.
 */

namespace {

struct ReliableBatchCase {
    const char *name;
    bool batching;
    int depth; /* 0: keep all */
    bool push;
    int readerWindow;
    int readers;
    int keys;
    int64_t firstSn;      /* the writer's first SN (and batch SN) */
    int64_t firstVirtual; /* the writer's first virtual SN */
    bool group;           /* readers 1 and 2 also at one multicast group */
    bool noPositiveAcks;  /* the readers acknowledge nothing; the writer counts samples done by time */
};

constexpr int64_t kBelowWrap = 0xFFFFFFF0LL;

const ReliableBatchCase kReliableBatchCases[] = {
    {"BatchPush", true, 0, true, 256, 3, 1, 1, 1, false, false},
    {"BatchPull", true, 0, false, 256, 3, 1, 1, 1, false, false},
    {"BatchNarrowWindow", true, 0, true, 4, 2, 1, 1, 1, false, false},
    {"BatchBelowWrapPush", true, 0, true, 256, 3, 1, kBelowWrap, kBelowWrap - 40, false, false},
    {"BatchBelowWrapNarrowPull", true, 0, false, 4, 2, 1, kBelowWrap, kBelowWrap - 100, false, false},
    {"BatchGroupPush", true, 0, true, 256, 3, 1, 1, 1, true, false},
    {"BatchGroupPull", true, 0, false, 256, 3, 1, 1, 1, true, false},
    {"BatchKeepLast2TwoKeysPull", true, 2, false, 256, 3, 2, 1, 1, false, false},
    {"BatchKeepLast1TwoKeysLateStartGroupNarrowPush", true, 1, true, 4, 3, 2, 100, 60, true, false},
    {"BatchKeepLast1TwoKeysBelowWrapGroupPush", true, 1, true, 4, 3, 2, kBelowWrap, kBelowWrap - 40, true, false},
    {"BelowWrapKeepAllPush", false, 0, true, 256, 3, 1, kBelowWrap, kBelowWrap, false, false},
    {"BelowWrapKeepLast2TwoKeysPull", false, 2, false, 256, 3, 2, kBelowWrap, kBelowWrap, false, false},
    {"BelowWrapGroupNarrowPush", false, 0, true, 4, 3, 1, kBelowWrap, kBelowWrap, true, false},
    {"GroupKeepLast1TwoKeysPull", false, 1, false, 256, 3, 2, 1, 1, true, false},
    {"NoPositiveAcksPush", false, 0, true, 256, 2, 1, 1, 1, false, true},
    {"NoPositiveAcksBatchPull", true, 0, false, 256, 3, 1, 1, 1, false, true},
};

struct ReliableBatchParam {
    ReliableBatchCase config;
    uint32_t seed;
};

void PrintTo(const ReliableBatchParam &p, std::ostream *os)
{
    *os << p.config.name << " seed " << p.seed;
}

} // namespace

class ReliableChannelBatchModelTest : public SrWriterChannelFixture,
                                      public ::testing::WithParamInterface<ReliableBatchParam> {
protected:
    static constexpr int kMaxReaders = 3;
    static constexpr uint32_t kPort = 7420;
    static constexpr uint32_t kGroupPort = 7450;

    struct ReaderModel : ChannelReaderModel<ReliableChannelBatchModelTest> {
        int64_t lostSoFar = 0; /* what its losses reported in all */
    };
    /* One write: a batch of count samples from virtual SN firstVirtual on, or one sample. */
    struct Batch {
        MIGGeneratorSample sample;
        std::vector<unsigned char> payload;
        unsigned char info[4] = {0, 0, 0, 0}; /* the sample-info block: no sample infos */
        int64_t firstVirtual = 0;
        int count = 1;
    };

    const ReliableBatchCase &config() const { return GetParam().config; }

    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        p->receiveWindowSize = GetParam().config.readerWindow;
        p->noPositiveAcks = GetParam().config.noPositiveAcks ? QEL_TRUE : QEL_FALSE;
    }
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterLossyFixture::configureWriter(p);
        p->pushOnWrite = GetParam().config.push ? QEL_TRUE : QEL_FALSE;
        p->samplesPerPiggybackHeartbeat = 4;
        p->maxHeartbeatRetries = -1;
        p->batchingEnabled = GetParam().config.batching ? QEL_TRUE : QEL_FALSE;
        /* Pulling readers have their repairs on the group from the first NACK, pushed ones once both asked. */
        p->multicastRepairThreshold = GetParam().config.push ? 2 : 1;
        if (GetParam().config.noPositiveAcks) {
            p->disablePositiveAcks = QEL_TRUE;
            /* A sample is taken as received two heartbeat periods after it went out. */
            p->minSampleKeepDuration = {0, 1u << 29};
            p->maxSampleKeepDuration = {0, 1u << 29};
        }
    }
    void SetUp() override
    {
        g_channel = this;
        SrWriterLossyFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const ReliableBatchCase &c = config();
        writerProperty.noPositiveAcks = c.noPositiveAcks ? QEL_TRUE : QEL_FALSE;
        sampleListener.onDataRequest = onModelDataRequest;
        lastSn = c.firstSn - 1;
        lastVirtual = c.firstVirtual - 1;
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        const REDASequenceNumber first = sn(c.firstSn), last = sn(lastSn);
        const REDASequenceNumber firstV = sn(c.firstVirtual), lastV = sn(lastVirtual);
        ASSERT_TRUE(COMMENDSrWriterService_createWriter(&writerService->base, &srWriter, kWriter, &sampleListener,
                                                        &activityListener, nullptr, &key, &srWriterProperty, &first,
                                                        &last, &firstV, &lastV, &first, writerRecordArea, worker));
        QELNetioLocator at = groupLocator(kGroupPort);
        at.address[13] = 255;
        listOneLocator(&groupNode, &group, at);
        for (int i = 0; i < c.readers; ++i) {
            ReaderModel &r = models[i];
            r.owner = this;
            r.objectId = 0x207 + 0x100 * (uint32_t)i;
            r.queue.freeCount = 100000;
            r.queue.sample.onNewData = onNewDataChecked;
            r.queue.sample.onCommitData = onCommitDataChecked;
            r.queue.sample.onLostData = onLostDataChecked;
            listOneLocator(&r.locatorNode, &r.locators, udpLocator(kPort + (uint32_t)i));
            REDAWeakReference made = REDA_WEAK_REFERENCE_INITIALIZER;
            ASSERT_TRUE(service->base.createReader(&service->base, &made, r.objectId, nullptr, &r.queue.sample,
                                                   &r.queue.activity, nullptr, &readerProperty, recordArea, worker));
            ASSERT_TRUE(matchModel(r));
        }
    }
    void TearDown() override
    {
        SrWriterChannelFixture::TearDown();
        g_channel = nullptr;
    }

    /* ----------------------------------------------------------- history */
    static std::vector<unsigned char> payloadOf(int64_t value, int count)
    {
        std::vector<unsigned char> bytes((size_t)(16 + 8 * count));
        bytes[1] = 0x01;
        memcpy(bytes.data() + 4, &value, 8);
        for (size_t i = 12; i < bytes.size(); ++i) {
            bytes[i] = (unsigned char)(((uint64_t)value * 7u + i) % 251u);
        }
        return bytes;
    }
    int64_t historyFirst() const { return samples.empty() ? lastSn + 1 : samples.begin()->first; }
    int64_t historyFirstVirtual() const
    {
        return samples.empty() ? lastVirtual + 1 : samples.begin()->second->firstVirtual;
    }
    bool writeNext(int count, int key)
    {
        const ReliableBatchCase &c = config();
        const int64_t value = ++lastSn;
        std::unique_ptr<Batch> stored(new Batch());
        stored->count = c.batching ? count : 1;
        stored->firstVirtual = c.batching ? lastVirtual + 1 : value;
        lastVirtual = c.batching ? lastVirtual + stored->count : value;
        stored->payload = payloadOf(value, stored->count);
        counts[value] = stored->count;
        firstVirtuals[value] = stored->firstVirtual;
        const REDASequenceNumber s = sn(value);
        const REDASequenceNumber v = sn(stored->firstVirtual);
        const REDABuffer payload = {(int32_t)stored->payload.size(), (char *)stored->payload.data()};
        const REDABuffer info = {(int32_t)sizeof(stored->info), (char *)stored->info};
        MIGGeneratorSample_set(&stored->sample, &s, &v, nullptr, stored->count - 1, nullptr, nullptr, nullptr,
                               c.batching ? 0 : MIG_RTPS_DATA_FLAG_D, 0, &payload, nullptr, nullptr, nullptr,
                               c.batching ? &info : nullptr, nullptr);
        stored->sample.batchSampleCount = stored->count;
        MIGGeneratorSample *sample = &stored->sample;
        samples[value] = std::move(stored);
        keyOf[value] = key;
        int kept = 0;
        for (auto at = samples.rbegin(); c.depth > 0 && at != samples.rend();) {
            if (keyOf[at->first] == key && ++kept > c.depth) {
                at = std::make_reverse_iterator(samples.erase(std::next(at).base()));
            } else {
                ++at;
            }
        }
        const REDASequenceNumber first = sn(historyFirst());
        const REDASequenceNumber firstVirtual = sn(historyFirstVirtual());
        REDASequenceNumber firstUnackedOut = {0, 0};
        return COMMENDSrWriterService_write(&writerService->base, &firstUnackedOut, &srWriter, &first, &firstVirtual,
                                            sample, 0, nullptr, nullptr, worker) != 0;
    }
    static QELBool onModelDataRequest(COMMENDWriterSampleListener *self, MIGGeneratorSample **sampleOut,
                                      QELBool *foundOut, REDASequenceNumber *, REDASequenceNumber *next,
                                      REDASequenceNumber *, REDASequenceNumber *, const QELNtpTime *, const void *,
                                      REDASequenceNumber *requested, int32_t, void *, const QELNtpTime *, const void *,
                                      REDAWorker *)
    {
        ReliableChannelBatchModelTest *f = static_cast<ReliableChannelBatchModelTest *>(of(self->parameter));
        if (channelModelLend(f->samples, requested, sampleOut, foundOut, next)) {
            ++f->loans;
        }
        return QEL_TRUE;
    }

    /* ----------------------------------------------------- reader doubles */
    static ReaderModel *modelOf(COMMENDReaderSampleListener *l) { return channelModelOf(g_channel->models, l); }
    void noteFault(ReaderModel *r, const std::string &what) { channelNoteFault(models, r, what); }
    static QELBool onNewDataChecked(COMMENDReaderSampleListener *self, void *first, void *second,
                                    const MIGGeneratorSample *s, int32_t reserved, const QELNtpTime *time,
                                    const void *reference, REDAWorker *worker)
    {
        ReaderModel *r = modelOf(self);
        ReliableChannelBatchModelTest *f = r->owner;
        const int64_t value = REDASequenceNumber_toInt64(&s->writerSn);
        if (f->counts.count(value) == 0) {
            f->noteFault(r, "handed on " + std::to_string(value) + ", never written");
        } else {
            const std::vector<unsigned char> expected = payloadOf(value, f->counts[value]);
            if (s->data.length != (int32_t)expected.size() ||
                memcmp(s->data.pointer, expected.data(), expected.size()) != 0) {
                f->noteFault(r, "handed on " + std::to_string(value) + " with bytes not its own");
            }
            if (f->config().batching &&
                (REDASequenceNumber_toInt64(&s->secondSn) != f->firstVirtuals[value] ||
                 s->batchOffsetToLastSn != f->counts[value] - 1 || s->batchSampleCount != f->counts[value])) {
                f->noteFault(r, "handed on batch " + std::to_string(value) + " as from virtual " +
                                    std::to_string(REDASequenceNumber_toInt64(&s->secondSn)) + " offset " +
                                    std::to_string(s->batchOffsetToLastSn) + " of " +
                                    std::to_string(s->batchSampleCount) + " samples, written from " +
                                    std::to_string(f->firstVirtuals[value]) + " with " +
                                    std::to_string(f->counts[value]));
            }
        }
        if (!r->taken.insert(value).second) {
            f->noteFault(r, "handed on " + std::to_string(value) + " twice");
        }
        int64_t next = REDASequenceNumber_toInt64(static_cast<const REDASequenceNumber *>(second));
        REDASequenceNumber windowEnd;
        if (next == 0 && !COMMENDBitmap_findFirst(static_cast<const COMMENDBitmap *>(first), &windowEnd, QEL_FALSE)) {
            /*
             * No SN is given when none of the window is missing: the reader
             * then holds everything below the window's end. The sample that
             * fills the last hole, behind batches handed on already, says so
             * only this way.
             */
            next = REDASequenceNumber_toInt64(&windowEnd);
        }
        if (next != 0) {
            f->inOrderUpTo(r, next, "next relevant");
        }
        return SrTestQueue::onNewData(self, first, second, s, reserved, time, reference, worker);
    }
    /* The reader says it holds everything below upTo: each of those it handed on, or the history let go. */
    void inOrderUpTo(ReaderModel *r, int64_t upTo, const char *how)
    {
        if (upTo < r->inOrderBelow) {
            noteFault(r, std::string(how) + " " + std::to_string(upTo) + " goes back from " +
                             std::to_string(r->inOrderBelow));
        }
        for (auto at = samples.lower_bound(r->inOrderBelow); at != samples.end() && at->first < upTo; ++at) {
            if (r->taken.count(at->first) == 0) {
                noteFault(r, std::string(how) + " " + std::to_string(upTo) + " passes " + std::to_string(at->first) +
                                 ", not handed on and still in the history");
                break;
            }
        }
        r->inOrderBelow = std::max(r->inOrderBelow, upTo);
    }
    static void onCommitDataChecked(COMMENDReaderSampleListener *self, const REDASequenceNumber *below,
                                    int32_t reserved, const QELNtpTime *time, const void *reference, REDAWorker *worker)
    {
        ReaderModel *r = modelOf(self);
        r->owner->inOrderUpTo(r, REDASequenceNumber_toInt64(below), "commit below");
        SrTestQueue::onCommitData(self, below, reserved, time, reference, worker);
    }
    static void onLostDataChecked(COMMENDReaderSampleListener *self, const REDASequenceNumber *below, int32_t reserved,
                                  const QELNtpTime *time, uint32_t lost, const void *reference, REDAWorker *worker)
    {
        ReaderModel *r = modelOf(self);
        ReliableChannelBatchModelTest *f = r->owner;
        const int64_t upTo = REDASequenceNumber_toInt64(below);
        if (f->config().depth == 0) {
            f->noteFault(r,
                         "lost " + std::to_string(lost) + " below " + std::to_string(upTo) + " of a keep-all writer");
        }
        /*
         * The lost count is of samples: a batch SN the writer no longer has
         * stands for every sample it held, and a batching reader learns how
         * many that was only from the virtual SN of what follows, so it may
         * report a loss later than its batch SN went by. Summed over the
         * match, what it reports lost fits in the samples it never handed on.
         */
        if (lost != COMMEND_LOST_COUNT_UNKNOWN) {
            r->lostSoFar += lost;
            int64_t couldBeLost = 0;
            for (int64_t v = f->config().firstSn; v < upTo && couldBeLost < r->lostSoFar; ++v) {
                if (r->taken.count(v) == 0) {
                    couldBeLost += f->config().batching && f->counts.count(v) != 0 ? f->counts[v] : 1;
                }
            }
            if (couldBeLost < r->lostSoFar) {
                f->noteFault(r, "lost " + std::to_string(lost) + " below " + std::to_string(upTo) + ", " +
                                    std::to_string(r->lostSoFar) + " in all, of " + std::to_string(couldBeLost) +
                                    " samples not handed on");
            }
        }
        f->inOrderUpTo(r, upTo, "lost below");
        SrTestQueue::onLostData(self, below, reserved, time, lost, reference, worker);
    }

    /* ------------------------------------------------------------ matching */
    bool inGroup(int index) const { return config().group && index >= 1; }
    bool matchModel(ReaderModel &r)
    {
        const int index = (int)(&r - models);
        r.matched = true;
        r.taken.clear();
        r.lostSoFar = 0;
        /* The reader knows nothing of where the writer starts until it hears from it. */
        r.inOrderBelow = 1;
        r.ackBase = 1;
        const int64_t first = firstUnacked();
        r.writerFloor = historyFirst() < first ? std::max(first, lastSn) : first;
        COMMENDSrWriterServiceRemoteReaderProperty property = readerProperty16;
        property.unicastLocators = &r.locators;
        property.multicastLocators = inGroup(index) ? &group : nullptr;
        property.positiveAcksDisabled = config().noPositiveAcks ? QEL_TRUE : QEL_FALSE;
        const bool ok = matchRemoteReader(r.objectId, property);
        collect();
        return ok;
    }
    bool unmatchModel(ReaderModel &r)
    {
        collect();
        const bool ok = unmatchRemoteReader(r.objectId);
        collect();
        r.matched = false;
        r.toReader.clear();
        r.toWriter.clear();
        return ok;
    }
    COMMENDSrWriterServiceRemoteReaderRW remoteReaderOf(const ReaderModel &r)
    {
        return SrWriterChannelFixture::remoteReaderOf(r.objectId);
    }

    /* ------------------------------------------------------------- channel */
    static bool toReaderSubmessage(uint8_t id)
    {
        return id == MIG_RTPS_DATA || id == MIG_RTPS_DATA_BATCH || id == MIG_RTPS_GAP || id == MIG_RTPS_HEARTBEAT ||
               id == MIG_RTPS_HEARTBEAT_BATCH;
    }
    /*
     * Each reader is as if alone in its participant: what the writer sent to
     * every reader there (to its unicast port, or to the group it listens at)
     * is addressed to that reader alone on the way.
     */
    void passToReader(int index, std::vector<unsigned char> m)
    {
        for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(m)) {
            const size_t readerAt = s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_BATCH ? s.body + 4 : s.body;
            if (toReaderSubmessage(s.id) && readerAt + 4 <= m.size() &&
                reliableChannelWireWord(m, readerAt, false) == 0) {
                for (int k = 0; k < 4; ++k) {
                    m[readerAt + (size_t)k] = (unsigned char)(models[index].objectId >> (8 * (3 - k)));
                }
            }
        }
        models[index].toReader.push_back(m);
    }
    void collect()
    {
        while (writerRead < writerSender.messages.size()) {
            const std::vector<unsigned char> m = writerSender.messages[writerRead];
            const int32_t port = writerSender.ports[writerRead];
            ++writerRead;
            for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(m)) {
                if (s.id == MIG_RTPS_GAP) {
                    checkGap(m, s);
                }
                if (s.id == MIG_RTPS_HEARTBEAT_BATCH) {
                    checkHeartbeatBatch(m, s);
                }
            }
            if (port == (int32_t)kGroupPort) {
                ++groupMessages;
                for (int i = 0; i < config().readers; ++i) {
                    if (inGroup(i) && models[i].matched) {
                        passToReader(i, m);
                    }
                }
                continue;
            }
            const int index = port - (int32_t)kPort;
            if (index >= 0 && index < config().readers && models[index].matched) {
                passToReader(index, m);
            }
        }
        channelRouteReplies(readerSender.messages, readerRead, models, config().readers, [](uint8_t id) {
            return id == MIG_RTPS_ACKNACK || id == MIG_RTPS_ACK_BATCH || id == MIG_RTPS_NACK_FRAG;
        });
    }
    void checkGap(const std::vector<unsigned char> &m, const ReliableChannelWireSubmessage &s)
    {
        const std::string fault = channelModelGapFault(m, s, samples);
        if (!fault.empty() && channelFault.empty()) {
            channelFault = fault;
        }
    }
    /* An HB_BATCH announces the batches and the virtual SNs the history holds, or what was written since. */
    void checkHeartbeatBatch(const std::vector<unsigned char> &m, const ReliableChannelWireSubmessage &s)
    {
        ++batchHeartbeats;
        if (s.length < 40 || !channelFault.empty()) {
            return;
        }
        const int64_t first = reliableChannelWireSn(m, s.body + 8, s.little);
        const int64_t last = reliableChannelWireSn(m, s.body + 16, s.little);
        const int64_t firstV = reliableChannelWireSn(m, s.body + 24, s.little);
        const int64_t lastV = reliableChannelWireSn(m, s.body + 32, s.little);
        const auto at = firstVirtuals.find(first);
        const auto lastAt = firstVirtuals.find(last);
        const bool firstFits = at != firstVirtuals.end() ? at->second == firstV : first == lastSn + 1;
        const bool lastFits =
            lastAt != firstVirtuals.end() ? lastAt->second + counts[last] - 1 == lastV : last == config().firstSn - 1;
        if (last > lastSn || !firstFits || !lastFits || (first <= last && first < historyFirst())) {
            channelFault = "HB_BATCH " + std::to_string(first) + "-" + std::to_string(last) + " virtual " +
                           std::to_string(firstV) + "-" + std::to_string(lastV) + "; the history holds " +
                           std::to_string(historyFirst()) + "-" + std::to_string(lastSn) + " virtual " +
                           std::to_string(historyFirstVirtual()) + "-" + std::to_string(lastVirtual);
        }
    }
    void deliverToWriterSide(ReaderModel &r, const std::vector<unsigned char> &m)
    {
        for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(m)) {
            if ((s.id == MIG_RTPS_ACKNACK || s.id == MIG_RTPS_ACK_BATCH) && s.length >= 20) {
                r.ackBase = std::max(r.ackBase, reliableChannelWireSn(m, s.body + 8, s.little));
            }
        }
        parse(writerInterpreter, m);
        collect();
    }
    void fireDue(SrTestEvents &timers)
    {
        srTestFireDue(timers, clock.now, worker);
        collect();
    }

    /* --------------------------------------------------------------- checks */
    std::string disagreement()
    {
        if (!channelFault.empty()) {
            return channelFault;
        }
        const int64_t allowedFloor = historyFirst();
        int64_t lowest = lastSn + 1;
        for (int i = 0; i < config().readers; ++i) {
            ReaderModel &r = models[i];
            if (!r.fault.empty()) {
                return r.fault;
            }
            if (!r.matched || config().noPositiveAcks) {
                continue;
            }
            const int64_t allowed = std::max(r.ackBase, allowedFloor);
            const COMMENDSrWriterServiceRemoteReaderRW rr = remoteReaderOf(r);
            const int64_t acknowledged = REDASequenceNumber_toInt64(&rr.lowestUnackedSn);
            if (acknowledged > allowed) {
                return "writer takes reader " + std::to_string(i) + " to have acknowledged below " +
                       std::to_string(acknowledged) + ", it acknowledged below " + std::to_string(r.ackBase);
            }
            lowest = std::min(lowest, std::max(allowed, r.writerFloor));
        }
        const int64_t first = firstUnacked();
        if (first > lowest) {
            return "writer's first unacknowledged " + std::to_string(first) + " passes " + std::to_string(lowest);
        }
        return "";
    }
    std::string trace(uint32_t seed, int step) const { return channelModelTrace(log, seed, step); }
    std::deque<std::vector<unsigned char>> &pathOf(int index, bool toReader)
    {
        return toReader ? models[index].toReader : models[index].toWriter;
    }
    void deliverFrom(int index, bool toReader, size_t at)
    {
        std::deque<std::vector<unsigned char>> &path = pathOf(index, toReader);
        const std::vector<unsigned char> m = path[at];
        path.erase(path.begin() + (long)at);
        if (toReader) {
            parse(interpreter, m);
            collect();
        } else {
            deliverToWriterSide(models[index], m);
        }
    }
    bool channelEmpty() const { return ::channelEmpty(models, config().readers); }
    void drainLossless()
    {
        for (int guard = 0; guard < 10000 && !channelEmpty(); ++guard) {
            for (int i = 0; i < config().readers; ++i) {
                while (!models[i].toReader.empty()) {
                    log.push_back("deliver to reader " + std::to_string(i));
                    deliverFrom(i, true, 0);
                    ASSERT_EQ("", disagreement()) << trace(GetParam().seed, -1);
                }
                while (!models[i].toWriter.empty()) {
                    log.push_back("deliver to writer from reader " + std::to_string(i));
                    deliverFrom(i, false, 0);
                    ASSERT_EQ("", disagreement()) << trace(GetParam().seed, -1);
                }
            }
        }
    }

    static inline ReliableChannelBatchModelTest *g_channel = nullptr;
    std::map<int64_t, std::unique_ptr<Batch>> samples;
    std::map<int64_t, int> counts;
    std::map<int64_t, int64_t> firstVirtuals;
    std::map<int64_t, int> keyOf;
    int64_t lastSn = 0;
    int64_t lastVirtual = 0;
    ReaderModel models[kMaxReaders];
    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList group;
    std::string channelFault;
    std::vector<std::string> log;
    int batchHeartbeats = 0;
    int groupMessages = 0;
};

TEST_P(ReliableChannelBatchModelTest, ReadersEndWithWhatTheHistoryHoldsAndTheWriterNeverRunsAhead)
{
    const ReliableBatchCase &c = config();
    const uint32_t seed = GetParam().seed;
    std::mt19937 random(seed);
    const int steps = 300;
    for (int step = 0; step < steps; ++step) {
        const int op = (int)(random() % 100);
        const int index = (int)(random() % (uint32_t)c.readers);
        ReaderModel &r = models[index];
        const bool toReader = random() % 3 != 0;
        std::deque<std::vector<unsigned char>> &path = pathOf(index, toReader);
        const std::string side =
            std::string(toReader ? " to reader " : " to writer from reader ") + std::to_string(index);
        const auto deliver = [&](size_t at) { deliverFrom(index, toReader, at); };
        if (op < 18) {
            const int count = 1 + (int)(random() % 4);
            const int key = (int)(random() % (uint32_t)c.keys);
            log.push_back("write " + std::to_string(lastSn + 1) + (c.batching ? " of " + std::to_string(count) : "") +
                          ", key " + std::to_string(key));
            ASSERT_TRUE(writeNext(count, key)) << trace(seed, step);
            collect();
        } else if (op < 68) {
            const ChannelMove move = op < 48   ? ChannelMove::Deliver
                                     : op < 57 ? ChannelMove::Drop
                                     : op < 61 ? ChannelMove::Duplicate
                                               : ChannelMove::DeliverAhead;
            if (!channelModelMove(move, path, random, side, log, deliver)) {
                continue;
            }
        } else if (op < 78) {
            log.push_back("writer timers");
            clock.advance(0, 1u << 28);
            fireDue(writerEvents);
        } else if (op < 85) {
            log.push_back("reader timers");
            clock.advance(0, 1u << 28);
            fireDue(events);
        } else if (op < 89) {
            if (!r.matched) {
                continue;
            }
            log.push_back("remove reader " + std::to_string(index));
            ASSERT_TRUE(unmatchModel(r)) << trace(seed, step);
        } else if (op < 94) {
            if (r.matched) {
                continue;
            }
            log.push_back("match reader " + std::to_string(index));
            ASSERT_TRUE(matchModel(r)) << trace(seed, step);
        } else {
            channelModelMove(ChannelMove::DeliverAll, path, random, side, log, deliver);
        }
        ASSERT_EQ("", disagreement()) << trace(seed, step);
    }

    for (int i = 0; i < c.readers; ++i) {
        if (!models[i].matched) {
            log.push_back("match reader " + std::to_string(i));
            ASSERT_TRUE(matchModel(models[i])) << trace(seed, steps);
        }
    }
    log.push_back("lossless");
    for (int round = 0; round < 200; ++round) {
        ASSERT_NO_FATAL_FAILURE(drainLossless());
        clock.advance(0, 1u << 28);
        fireDue(writerEvents);
        fireDue(events);
        ASSERT_EQ("", disagreement()) << trace(seed, steps);
    }
    ASSERT_NO_FATAL_FAILURE(drainLossless());
    ASSERT_EQ("", disagreement()) << trace(seed, steps);

    for (int i = 0; i < c.readers; ++i) {
        const ReaderModel &r = models[i];
        SCOPED_TRACE("reader " + std::to_string(i));
        std::string missed;
        for (const auto &kept : samples) {
            if (r.taken.count(kept.first) == 0) {
                missed += " " + std::to_string(kept.first);
            }
        }
        ASSERT_EQ("", missed) << "batches still in the history the reader did not hand on; it holds all below "
                              << r.inOrderBelow << "\n"
                              << trace(seed, steps);
        EXPECT_EQ(lastSn + 1, r.inOrderBelow) << trace(seed, steps);
        if (!c.noPositiveAcks) {
            const COMMENDSrWriterServiceRemoteReaderRW rr = remoteReaderOf(r);
            EXPECT_EQ(lastSn + 1, REDASequenceNumber_toInt64(&rr.lowestUnackedSn)) << trace(seed, steps);
        }
    }
    EXPECT_EQ(lastSn + 1, firstUnacked()) << trace(seed, steps);
    EXPECT_EQ(0, loans);
    if (c.batching) {
        EXPECT_GT(batchHeartbeats, 0);
    }
    if (c.group) {
        EXPECT_GT(groupMessages, 0);
    }
}

static std::vector<ReliableBatchParam> ReliableBatchParams()
{
    std::vector<ReliableBatchParam> params;
    for (const ReliableBatchCase &c : kReliableBatchCases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            params.push_back({c, seed * 6007u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, ReliableChannelBatchModelTest, ::testing::ValuesIn(ReliableBatchParams()),
                         [](const ::testing::TestParamInfo<ReliableBatchParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
