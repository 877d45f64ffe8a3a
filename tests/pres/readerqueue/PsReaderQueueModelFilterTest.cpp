#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "pres/common/PRESLog.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"
#include "support/ManualClock.h"

/*
 * Seeded random runs of a keyless reader against a small model, for what
 * decides which samples the reader may see, which conditions wake it and
 * what its writers hear acknowledged: the reader's content filter, two query
 * conditions installed and removed as the run goes, a minimum separation
 * between admitted samples, the writers' lifespan on a manual clock (its
 * event now and then late, so that read, take and finish come across expired
 * samples), samples the middleware adds itself between the remote writers'
 * ones, acknowledgement by the application (explicit, or by finishing a
 * loan), and two writers delivering copies of one virtual writer's samples.
 * After every step the samples held, the instance's states and each query
 * condition's counts and trigger state agree with the model, a call that
 * changed a condition's state reported it, and no writer hears acknowledged
 * a sample the application may still read or has read without
 * acknowledging; at the end everything was taken, every number acknowledged
 * and every buffer went back. The examples at the end are faults the model
 * found.
 */

namespace {

/* The type plug-in's samples: three words each, from a store that outlives the queue. */
PsTripleCountedStore<256> g_filterStore;

QELBool FilterModel_copy(void *destination, const void *source, void *)
{
    memcpy(destination, source, 12);
    return QEL_TRUE;
}

/* The reader's content filter: ids that are multiples of five do not pass. */
bool FilterModel_passesContent(int id)
{
    return id % 5 != 0;
}
QELBool FilterModel_contentFilter(void *, const void *sample, const void *)
{
    return FilterModel_passesContent((int)static_cast<const uint32_t *>(sample)[0]) ? QEL_TRUE : QEL_FALSE;
}

/* The query conditions: slot 0 takes odd ids, slot 1 multiples of three. */
bool FilterModel_passesQuery(int slot, int id)
{
    return slot == 0 ? id % 2 == 1 : id % 3 == 0;
}
QELBool FilterModel_query(void *context, void *, void *, const void *sample, const void *)
{
    return FilterModel_passesQuery(*static_cast<const int *>(context), (int)static_cast<const uint32_t *>(sample)[0])
               ? QEL_TRUE
               : QEL_FALSE;
}
const int kFilterSlots[2] = {0, 1};

struct FilterCase {
    const char *name;
    int32_t depth;      /* 0: keep all */
    int32_t maxSamples; /* the queue's limit */
    bool contentFilter;
    int32_t separation; /* minimum separation in eighths of a second; 0 none */
    int32_t lifespan;   /* the writers' lifespan in eighths of a second; 0 infinite */
    bool localSamples;
    int32_t acknowledgment; /* 0: none; else reliable writers and the application acknowledges, 1 by finishing
                               its loans, 3 explicitly */
    bool redundant;         /* the first two writers are copies of one virtual writer, in availability mode */
};

const FilterCase kFilterCases[] = {
    {"QueryConditionsKeepAll", 0, 100, false, 0, 0, false, 0, false},
    {"QueryConditionsKeepLast3", 3, 100, false, 0, 0, false, 0, false},
    {"QueryConditionsKeepLast1", 1, 100, false, 0, 0, true, 0, false},
    {"ContentFilterKeepLast4", 4, 100, true, 0, 0, false, 0, false},
    {"TimeFilterKeepAll", 0, 100, false, 3, 0, true, 0, false},
    {"TimeFilterAndContentFilter", 5, 100, true, 2, 0, false, 0, false},
    {"LifespanKeepAll", 0, 100, false, 0, 6, false, 0, false},
    {"LifespanKeepLast2", 2, 100, true, 0, 4, true, 0, false},
    {"LocalSamplesKeepLast3", 3, 100, false, 0, 0, true, 0, false},
    {"LocalSamplesKeepAllFull", 0, 5, false, 0, 0, true, 0, false},
    {"EverythingKeepLast4", 4, 100, true, 1, 5, true, 0, false},
    {"ExplicitAckKeepAll", 0, 100, false, 0, 0, false, 3, false},
    {"ExplicitAckFiltersKeepLast3", 3, 100, true, 2, 0, true, 3, false},
    {"ExplicitAckLifespanKeepLast2", 2, 100, true, 0, 4, false, 3, false},
    {"AutoAckFiltersAndLifespan", 4, 100, true, 1, 5, true, 1, false},
    {"RedundantWritersKeepAll", 0, 100, false, 0, 0, false, 0, true},
    {"RedundantWritersFiltersKeepLast3", 3, 100, true, 1, 5, true, 0, true},
    {"RedundantWritersAutoAck", 4, 100, true, 1, 0, false, 1, true},
};

struct FilterParam {
    FilterCase config;
    uint32_t seed;
};

void PrintTo(const FilterParam &param, std::ostream *os)
{
    *os << param.config.name << " seed " << param.seed;
}

/* A sample as the model keeps it. */
struct FSample {
    int id;     /* the payload's first word: host * 1000 + number; local ones host 9, redundant copies 50 */
    int writer; /* host id; 0 for a local sample */
    int64_t expires = -1;
    bool read = false;
    bool removed = false;
    int loans = 0;
    int generation = 0; /* the instance's no-writers generation at admission */
    int64_t sn = 0;
    bool acknowledged = false; /* by the application: explicitly, or by a finished loan */
};

struct FLoan {
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t count = 0;
    std::vector<FSample *> samples; /* null: the not-alive marker */
};

struct FWriter {
    int host = 0;
    PRESPsReaderQueueRemoteWriterQueue *queue = nullptr;
    bool active = true;
    int64_t nextSn = 1;
    std::vector<FSample *> admitted; /* the samples it delivered to the application, by number */
};

const int kLocalHost = 9;
const int kVirtualHost = 50;

} /* namespace */

/* A best-effort queue whose type plug-in takes its samples from the store, with up to two query conditions. */
class PsReaderQueueModelFilterQueueTest : public PsReaderQueueOpenTest {
protected:
    /* A member, not a local: the queue still reads its clock when the fixture tears it down. */
    ManualClock clock_{10};
    void SetUp() override
    {
        PsReaderQueueOpenTest::SetUp();
        PsTripleCountedStore_install<g_filterStore>(&plugin_);
        property_.readerGuid.prefix.hostId = 0x77;
        property_.outstandingReadAllocation = {1, 8, 1};
        property_.maxSamplesPerRead = 6;
        property_.maxQueryConditionFilters = 2;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    }
    /* Reads or takes every sample of the sample states asked, the reader's whole queue with the defaults. */
    bool lendAll(bool take, void **&data, PRESReaderQueueSampleInfo **&infos, int32_t &infoCount, uint32_t *mask,
                 PRESReaderQueueQueryConditionChanges *changes = nullptr, uint32_t sampleStates = 0xFFFF)
    {
        int32_t dataCount = 0, status = 0;
        return (take ? PRESPsReaderQueue_take : PRESPsReaderQueue_read)(queue_, nullptr, &data, &dataCount, &infos,
                                                                        &infoCount, &status, -1, sampleStates, 0xFFFF,
                                                                        0xFFFF, -1, mask, changes) != 0;
    }
    PRESPsReaderQueueRemoteWriterQueue *matchWriter(int host, const QELNtpTime &lifespan, int virtualHost = 0)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = (uint32_t)host;
        s.remoteWriterGuid.objectId = 0x102;
        if (virtualHost != 0) {
            s.virtualWriterGuid.prefix.hostId = (uint32_t)virtualHost;
            s.virtualWriterGuid.objectId = 0x102;
        }
        s.lifespan = lifespan;
        return PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
    }
    /* The writer's DATA numbered sn, best effort; its payload's first word is the id. */
    QELBool send(PRESPsReaderQueueRemoteWriterQueue *writer, int64_t sn, int id, const QELNtpTime &time,
                 QELBool *available, uint32_t *mask, PRESReaderQueueQueryConditionChanges *changes,
                 int32_t *rejected = nullptr, bool reliable = false)
    {
        std::vector<unsigned char> payload = {0, 1, 0, 0};
        for (uint32_t word : {(uint32_t)id, 0u, 0u}) {
            for (int i = 0; i < 4; ++i) {
                payload.push_back((unsigned char)(word >> (8 * i)));
            }
        }
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = REDASequenceNumber_fromInt64(sn);
        r.sample.flags = 0x1 | 0x4;
        r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        r.sample.data.length = (int32_t)payload.size();
        r.sample.sourceTimestamp = time;
        r.sample.flagWord = MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
        r.writerGuid = writer->remoteWriterGuid;
        r.vendorId = 0x0101;
        /* Reliable and in order: nothing missing before it, the next missing after it, room for it alone. */
        const REDASequenceNumber first = reliable ? REDASequenceNumber_fromInt64(sn) : REDASequenceNumber{0, 0};
        const REDASequenceNumber next = reliable ? REDASequenceNumber_fromInt64(sn + 1) : REDASequenceNumber{0, 0};
        int32_t lost = 0, lostReason = 0, refused = 0, rejectedReason = 0;
        uint32_t qosMask = 0;
        if (rejected == nullptr) {
            rejected = &refused;
        }
        return PRESPsReaderQueue_newData(queue_, available, &lost, &lostReason, rejected, &rejectedReason, &qosMask,
                                         writer, &first, &next, QEL_TRUE, &r, nullptr, nullptr, 0, reliable ? 1 : -1,
                                         &time, &time, mask, changes, nullptr);
    }
    /* A sample the middleware adds itself, of that id. */
    QELBool addLocal(int id, const QELNtpTime &time, QELBool *available, QELBool *rejected, uint32_t *mask,
                     PRESReaderQueueQueryConditionChanges *changes)
    {
        const uint32_t source[3] = {(uint32_t)id, 0, 0};
        MIGRtpsGuid writer = {};
        writer.prefix.hostId = 0x99;
        writer.objectId = 0x100C2;
        int32_t reason = 0;
        return PRESPsReaderQueue_addSample(queue_, available, rejected, &reason, FilterModel_copy, source, nullptr,
                                           &writer, &time, QEL_FALSE, &time, &time, mask, changes);
    }
    void installCondition(int slot, PRESReaderQueueQueryConditionChanges *changes)
    {
        PRESPsReaderQueue_setQueryCondition(queue_, slot, const_cast<int *>(&kFilterSlots[slot]), nullptr,
                                            FilterModel_query, nullptr, nullptr, nullptr, QEL_FALSE, changes);
    }
};

class PsReaderQueueModelFilterTest : public PsReaderQueueModelFilterQueueTest,
                                     public ::testing::WithParamInterface<FilterParam> {
protected:
    void TearDown() override
    {
        for (FLoan &loan : loans_) {
            endLoan(loan.infos, loan.count, loan.data);
        }
        loans_.clear();
        PsReaderQueueOpenTest::TearDown();
        for (FSample *s : all_) {
            delete s;
        }
        PRESLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
    }
    const FilterCase &config() const { return GetParam().config; }

    /* ---------------------------------------------------------------- model */
    int instanceState_ = 0;
    int viewState_ = 0;
    int activeWriters_ = 0;
    int generation_ = 0;
    bool marker_ = false;
    bool markerRead_ = false;
    bool installed_[2] = {false, false};
    int64_t lastAdmitted_ = -1;
    int64_t lastVirtualSn_ = 0; /* of the redundant writers' virtual writer */
    std::vector<FSample *> polled_;
    std::vector<FSample *> all_;
    std::vector<FLoan> loans_;
    std::vector<FWriter> writers_;
    int nextHost_ = 1;
    int nextLocal_ = 1;
    int64_t now_ = 100;
    ManualClock clock_;
    std::ostringstream history_;
    int step_ = 0;
    std::mt19937 random_;

    std::string where(const std::string &what) const
    {
        return "seed " + std::to_string(GetParam().seed) + " step " + std::to_string(step_) + " (" + what +
               ")\nhistory:\n" + history_.str();
    }
    void log(const std::string &what) { history_ << step_ << ": " << what << "\n"; }
    QELNtpTime time() const { return QELNtpTime{(int32_t)(now_ / 8), (uint32_t)(now_ % 8) << 29}; }
    static QELNtpTime span(int32_t eighths)
    {
        return eighths == 0 ? QELNtpTime(QEL_NTP_TIME_INFINITE_INITIALIZER)
                            : QELNtpTime{eighths / 8, (uint32_t)(eighths % 8) << 29};
    }

    int heldCount() const
    {
        int count = 0;
        for (const FSample *s : all_) {
            count += !s->removed || s->loans > 0 ? 1 : 0;
        }
        return count;
    }
    void removeFromPolled(FSample *s)
    {
        polled_.erase(std::find(polled_.begin(), polled_.end(), s));
        s->removed = true;
    }
    /* The read-condition bits of the instance's states for read and not-read samples present. */
    uint32_t stateMask(bool hasRead, bool hasUnread) const
    {
        if (viewState_ == 0 || instanceState_ == 0) {
            return 0;
        }
        const int base = (instanceState_ & 6) * 2 + (viewState_ == PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW ? 2 : 0);
        return (hasRead ? 1u << base : 0u) | (hasUnread ? 1u << (base + 1) : 0u);
    }
    /* A query condition's members by state; the not-alive marker belongs to every condition. */
    void slotCounts(int slot, int *read, int *unread, int *members) const
    {
        *read = marker_ && markerRead_ ? 1 : 0;
        *unread = marker_ && !markerRead_ ? 1 : 0;
        *members = 0;
        for (const FSample *s : polled_) {
            if (FilterModel_passesQuery(slot, s->id)) {
                ++(s->read ? *read : *unread);
                ++*members;
            }
        }
    }
    uint32_t slotMask(int slot) const
    {
        if (!installed_[slot]) {
            return 0;
        }
        int read = 0, unread = 0, members = 0;
        slotCounts(slot, &read, &unread, &members);
        return stateMask(read > 0, unread > 0);
    }
    uint32_t queueMask() const
    {
        bool hasRead = marker_ && markerRead_;
        bool hasUnread = marker_ && !markerRead_;
        for (const FSample *s : polled_) {
            (s->read ? hasRead : hasUnread) = true;
        }
        return stateMask(hasRead, hasUnread);
    }

    /* Brackets a call that takes a change set: a condition whose state the call changed must hear of it. */
    struct Watch {
        uint32_t before[2];
        PRESReaderQueueQueryConditionChanges changes;
    };
    void watch(Watch &w) const
    {
        memset(&w.changes, 0, sizeof(w.changes));
        for (int slot = 0; slot < 2; ++slot) {
            w.before[slot] = slotMask(slot);
        }
    }
    void checkReported(const Watch &w, const std::string &what)
    {
        for (int slot = 0; slot < 2; ++slot) {
            const uint32_t after = slotMask(slot);
            if (installed_[slot] && after != w.before[slot]) {
                EXPECT_NE(0u, w.changes.changedMask & (1u << slot))
                    << where(what + ": condition " + std::to_string(slot) + " went from " +
                             std::to_string(w.before[slot]) + " to " + std::to_string(after) + " unreported");
                if ((w.changes.changedMask & (1u << slot)) != 0) {
                    EXPECT_EQ(after, w.changes.stateMasks[slot])
                        << where(what + ": condition " + std::to_string(slot) + " reported state");
                }
            }
        }
    }

    void revive()
    {
        if (instanceState_ == PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS) {
            ++generation_;
        }
        marker_ = false;
        viewState_ = PRES_PS_READER_QUEUE_VIEW_STATE_NEW;
        instanceState_ = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
    }
    bool expired(const FSample *s) const { return s->expires >= 0 && now_ >= s->expires; }
    void expireAll()
    {
        for (FSample *s : std::vector<FSample *>(polled_)) {
            if (expired(s)) {
                removeFromPolled(s);
            }
        }
    }
    /* A change of the instance's state recomputes the expirations: what expired goes, but only once the
     * KEEP_LAST replacement has made room, so the oldest sample is replaced whether it expired or not. */
    void admit(FSample *s)
    {
        const bool revived = instanceState_ != PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
        if (revived) {
            revive();
        }
        s->generation = generation_;
        polled_.push_back(s);
        lastAdmitted_ = now_;
        if (config().depth > 0) {
            while ((int32_t)polled_.size() > config().depth) {
                removeFromPolled(polled_.front());
            }
        }
        if (revived) {
            expireAll();
        }
    }
    bool separated() const { return lastAdmitted_ < 0 || now_ >= lastAdmitted_ + config().separation; }
    /* Under KEEP_ALL a full queue refuses what comes; under KEEP_LAST the depth makes room first. */
    bool full() const { return config().depth == 0 && heldCount() >= config().maxSamples; }

    /* ----------------------------------------------------------- the real queue */
    void openQueue()
    {
        const FilterCase &c = config();
        property_.history.kind = c.depth > 0 ? PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST : 1;
        property_.history.depth = c.depth > 0 ? c.depth : 1;
        property_.sampleAllocation = {4, c.maxSamples, 0};
        property_.minimumSeparation = c.separation > 0 ? span(c.separation) : QELNtpTime{0, 0};
        if (c.redundant) {
            property_.virtualWriterMode = 2;
            property_.maxRemoteWritersPerSample = 4;
            property_.availability.dataAvailabilityWaitingTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
        }
        if (c.acknowledgment > 0) {
            property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
            property_.reliability.acknowledgmentKind = c.acknowledgment;
            property_.samplesPerAppAck = -1;
        }
        memset(&filter_, 0, sizeof(filter_));
        filter_.evaluateSample = FilterModel_contentFilter;
        clock_.set(time());
        queue_ =
            PRESPsReaderQueue_new(&property_, nullptr, nullptr, nullptr, &plugin_, nullptr, &clock_.parent,
                                  c.contentFilter ? &filter_ : nullptr, nullptr, nullptr, nullptr, nullptr, &reader_);
        ASSERT_NE(queue_, nullptr);
        writers_.resize(3);
    }
    void addWriter(FWriter &w)
    {
        w = FWriter();
        /* The virtual writer's host number names no real writer, however many a long run matches. */
        nextHost_ += nextHost_ == kVirtualHost ? 1 : 0;
        w.host = nextHost_++;
        w.queue = matchWriter(w.host, span(config().lifespan), redundant(w) ? kVirtualHost : 0);
        ASSERT_NE(w.queue, nullptr);
        ++activeWriters_;
        log("writer " + std::to_string(w.host) + " matches");
    }
    void goNotAlive()
    {
        if (instanceState_ == PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE) {
            instanceState_ = PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS;
            marker_ = true;
            markerRead_ = false;
            /* The sample that brings the instance back is never too soon. */
            lastAdmitted_ = -1;
            expireAll();
        }
    }
    void removeWriter(FWriter &w)
    {
        log("writer " + std::to_string(w.host) + " leaves");
        const QELNtpTime t = time();
        uint32_t mask = 0;
        if (w.active && --activeWriters_ == 0) {
            goNotAlive();
        }
        PRESPsReaderQueue_returnRemoteWriterQueue(queue_, w.queue, &mask, nullptr, &t, &t);
        w = FWriter();
    }
    void setActive(FWriter &w, bool active)
    {
        if (w.active == active) {
            return;
        }
        log("writer " + std::to_string(w.host) + (active ? " regains" : " loses") + " liveliness");
        const QELNtpTime t = time();
        uint32_t mask = 0;
        w.active = active;
        if (active) {
            ++activeWriters_;
            PRESPsReaderQueue_activateRemoteWriterQueue(queue_, w.queue);
            return;
        }
        if (--activeWriters_ == 0) {
            goNotAlive();
        }
        PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, w.queue, &mask, nullptr, &t, &t);
    }

    /* A remote writer's DATA, best effort and in order; its payload's first word is its id. */
    /* The first two writer slots deliver copies of one virtual writer's samples in redundant configurations. */
    bool redundant(const FWriter &w) const { return config().redundant && &w - writers_.data() < 2; }
    void deliver(FWriter &w)
    {
        const int64_t sn = w.nextSn++;
        const int id = (redundant(w) ? kVirtualHost : w.host) * 1000 + (int)sn;
        log("writer " + std::to_string(w.host) + " sends " + std::to_string(id));
        bool stored = !full();
        bool available = false;
        FSample *s = nullptr;
        /* A copy of what the virtual writer already delivered through the other writer is not delivered again. */
        const bool copy = redundant(w) && stored && sn <= lastVirtualSn_;
        if (redundant(w) && stored && !copy) {
            lastVirtualSn_ = sn;
        }
        if (stored && !copy && (!config().contentFilter || FilterModel_passesContent(id)) && separated()) {
            s = new FSample();
            s->id = id;
            s->writer = w.host;
            s->sn = sn;
            w.admitted.push_back(s);
            s->expires = config().lifespan > 0 ? now_ + config().lifespan : -1;
            all_.push_back(s);
            available = true;
        }
        QELBool actualAvailable = QEL_FALSE;
        uint32_t mask = 0;
        Watch watched;
        watch(watched);
        if (s != nullptr) {
            admit(s);
        }
        int32_t rejected = 0;
        const QELBool result = send(w.queue, sn, id, time(), &actualAvailable, &mask, &watched.changes, &rejected,
                                    config().acknowledgment > 0);
        EXPECT_EQ(stored, result != 0) << where("stored");
        EXPECT_EQ(stored ? 0 : 1, rejected) << where("rejected");
        EXPECT_EQ(available, actualAvailable != 0) << where("data available");
        EXPECT_EQ(queueMask(), mask) << where("read state mask");
        checkReported(watched, "remote sample");
    }

    /* A sample the middleware adds itself: no lifespan, no content filter, one entry. */
    void addLocal()
    {
        const int id = kLocalHost * 1000 + nextLocal_++;
        log("local sample " + std::to_string(id));
        const bool refused = full();
        FSample *s = nullptr;
        if (!refused && separated()) {
            s = new FSample();
            s->id = id;
            s->writer = 0;
            all_.push_back(s);
        }
        QELBool available = QEL_FALSE, rejected = QEL_FALSE;
        uint32_t mask = 0;
        Watch watched;
        watch(watched);
        if (s != nullptr) {
            admit(s);
        }
        const QELBool result =
            PsReaderQueueModelFilterQueueTest::addLocal(id, time(), &available, &rejected, &mask, &watched.changes);
        EXPECT_EQ(s != nullptr, result != 0) << where("local sample added");
        EXPECT_EQ(s != nullptr, available != 0) << where("local sample available");
        EXPECT_EQ(refused, rejected != 0) << where("local sample rejected");
        EXPECT_EQ(queueMask(), mask) << where("read state mask");
        checkReported(watched, "local sample");
    }

    /*
     * Time goes on. The lifespan event prunes what expired, a lent sample staying until its loan ends; now and
     * then it is late, and what read, take and finish come across expired goes then.
     */
    void tick(int64_t eighths)
    {
        now_ += eighths;
        clock_.set(time());
        if (config().lifespan == 0 || random_() % 2 == 0) {
            return;
        }
        log("lifespan event");
        Watch watched;
        watch(watched);
        expireAll();
        const QELNtpTime t = time();
        uint32_t mask = 0;
        PRESPsReaderQueue_pruneAndUpdate(queue_, &t, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, &mask,
                                         &watched.changes);
        checkReported(watched, "expiry");
    }

    void setCondition(int slot)
    {
        Watch watched;
        watch(watched);
        installed_[slot] = !installed_[slot];
        log(std::string(installed_[slot] ? "install" : "remove") + " condition " + std::to_string(slot));
        if (!installed_[slot]) {
            PRESPsReaderQueue_removeQueryCondition(queue_, slot);
            return;
        }
        installCondition(slot, &watched.changes);
        /* A new condition's state is reported whatever it was before. */
        EXPECT_EQ(slotMask(slot), watched.changes.stateMasks[slot]) << where("installed condition's state");
    }

    void readOrTake(bool take, int32_t maxSamples, uint32_t sampleMask)
    {
        log(std::string(take ? "take" : "read") + " max " + std::to_string(maxSamples) + " mask " +
            std::to_string(sampleMask));
        const int32_t limit =
            maxSamples < 0 || maxSamples > property_.maxSamplesPerRead ? property_.maxSamplesPerRead : maxSamples;
        /*
         * The walk goes through the samples in order, from the first unread one when only those are asked for;
         * the expired samples it passes leave, and it stops once the limit is placed.
         */
        std::vector<FSample *> expected;
        std::vector<FSample *> passedExpired;
        size_t start = 0;
        while (sampleMask == PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ && start < polled_.size() &&
               polled_[start]->read) {
            ++start;
        }
        for (size_t i = start; i < polled_.size() && (int32_t)expected.size() < limit; ++i) {
            FSample *s = polled_[i];
            if (expired(s)) {
                passedExpired.push_back(s);
            } else if ((sampleMask & (uint32_t)(s->read ? PRES_PS_READER_QUEUE_SAMPLE_STATE_READ
                                                        : PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ)) != 0) {
                expected.push_back(s);
            }
        }
        const bool markerPlaced =
            marker_ && (int32_t)expected.size() < limit &&
            (sampleMask & (uint32_t)(markerRead_ ? PRES_PS_READER_QUEUE_SAMPLE_STATE_READ
                                                 : PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ)) != 0;
        FLoan loan;
        int32_t dataCount = 0, status = 0;
        uint32_t mask = 0;
        Watch watched;
        watch(watched);
        const QELBool ok =
            take ? PRESPsReaderQueue_take(queue_, nullptr, &loan.data, &dataCount, &loan.infos, &loan.count, &status,
                                          maxSamples, sampleMask, 0xFFFF, 0xFFFF, -1, &mask, &watched.changes)
                 : PRESPsReaderQueue_read(queue_, nullptr, &loan.data, &dataCount, &loan.infos, &loan.count, &status,
                                          maxSamples, sampleMask, 0xFFFF, 0xFFFF, -1, &mask, &watched.changes);
        ASSERT_TRUE(ok) << where("read or take");
        for (FSample *s : passedExpired) {
            removeFromPolled(s);
        }
        const int32_t records = (int32_t)expected.size() + (markerPlaced ? 1 : 0);
        ASSERT_EQ(records, loan.count) << where("records placed");
        /* Only a record of the instance's current generation makes it NOT_NEW. */
        bool current = markerPlaced;
        for (int32_t i = 0; i < records; ++i) {
            const PRESReaderQueueSampleInfo *info = loan.infos[i];
            if (i == (int32_t)expected.size()) {
                EXPECT_EQ(0, info->validData) << where("marker");
                loan.samples.push_back(nullptr);
                continue;
            }
            FSample *s = expected[i];
            EXPECT_EQ(1, info->validData) << where("record " + std::to_string(i));
            EXPECT_EQ(s->id, (int)static_cast<uint32_t *>(loan.data[i])[0]) << where("record " + std::to_string(i));
            current = current || s->generation == generation_;
            s->read = true;
            ++s->loans;
            if (take) {
                removeFromPolled(s);
            }
            loan.samples.push_back(s);
        }
        if (markerPlaced) {
            if (take) {
                marker_ = false;
            } else {
                markerRead_ = true;
            }
        }
        if (current) {
            viewState_ = PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW;
        }
        if (records > 0) {
            loans_.push_back(loan);
        }
        EXPECT_EQ(queueMask(), mask) << where("read state mask");
        checkReported(watched, take ? "take" : "read");
    }

    void finish(size_t index)
    {
        FLoan loan = loans_[index];
        loans_.erase(loans_.begin() + (long)index);
        log("finish loan of " + std::to_string(loan.count));
        /* A lent sample found expired as its loan ends has every expired sample go. */
        bool found = false;
        for (const FSample *s : loan.samples) {
            found = found || (s != nullptr && !s->removed && expired(s));
        }
        if (found) {
            expireAll();
        }
        for (FSample *s : loan.samples) {
            if (s != nullptr) {
                --s->loans;
                s->acknowledged = s->acknowledged || config().acknowledgment == 1;
            }
        }
        uint32_t mask = 0;
        Watch watched;
        watch(watched);
        endLoan(loan.infos, loan.count, loan.data, &mask, &watched.changes);
        checkReported(watched, "finish");
    }

    /* The reader takes all it can and gives the loan back at once; a take that placed nothing lends nothing. */
    void takeAllAndFinish()
    {
        const size_t before = loans_.size();
        readOrTake(true, -1, 0xFFFF);
        if (loans_.size() > before) {
            finish(loans_.size() - 1);
        }
    }

    /* The application acknowledges one sample it read and has not acknowledged yet, of a writer still matched. */
    void acknowledgeOne()
    {
        std::vector<std::pair<FWriter *, FSample *>> due;
        for (FWriter &w : writers_) {
            for (FSample *s : w.admitted) {
                if (w.host != 0 && s->read && !s->acknowledged) {
                    due.push_back({&w, s});
                }
            }
        }
        if (due.empty()) {
            return;
        }
        const auto &[w, s] = due[random_() % due.size()];
        acknowledge(*w, s);
    }
    void acknowledge(FWriter &w, FSample *s)
    {
        log("acknowledge " + std::to_string(s->id));
        s->acknowledged = true;
        const REDASequenceNumber sn = REDASequenceNumber_fromInt64(s->sn);
        QELBool changed = QEL_FALSE;
        EXPECT_TRUE(PRESPsReaderQueue_acknowledgeVirtualSample(queue_, &changed, nullptr, &w.queue->virtualWriterGuid,
                                                               &sn, nullptr, QEL_FALSE))
            << where("acknowledge");
    }
    bool acknowledgedInQueue(const FWriter &w, int64_t sn) const
    {
        const REDASequenceNumber number = REDASequenceNumber_fromInt64(sn);
        return REDASequenceNumberIntervalList_containsSequenceNumber(&w.queue->virtualWriter->appAckIntervals,
                                                                     &number) != 0;
    }
    /*
     * What the writer may hear acknowledged: never a sample the application read and did not acknowledge, nor one
     * it can still read; what it will never see (filtered, replaced or expired unread) may go at any time.
     */
    void compareAcknowledgements(const std::string &what)
    {
        for (const FWriter &w : writers_) {
            if (w.host == 0) {
                continue;
            }
            ASSERT_NE(nullptr, w.queue->virtualWriter) << where(what);
            for (const FSample *s : w.admitted) {
                const bool mustWait = !s->acknowledged && (s->read || !s->removed);
                if (mustWait) {
                    ASSERT_FALSE(acknowledgedInQueue(w, s->sn))
                        << where(what + ": " + std::to_string(s->id) + " acknowledged before the application did");
                }
            }
        }
    }

    void compare(const std::string &what)
    {
        if (config().redundant && writers_[0].host != 0 && writers_[1].host != 0) {
            ASSERT_EQ(writers_[0].queue->virtualWriter, writers_[1].queue->virtualWriter) << where(what);
        }
        if (config().acknowledgment > 0) {
            compareAcknowledgements(what);
        }
        ASSERT_EQ(instanceState_, queue_->instanceState) << where(what);
        ASSERT_EQ(viewState_, queue_->viewState) << where(what);
        ASSERT_EQ(marker_, queue_->notAliveSample.present != 0) << where(what);
        ASSERT_EQ((int)polled_.size(), queue_->entrySampleCount) << where(what);
        ASSERT_EQ(heldCount(), queue_->cachedSampleCount) << where(what);
        ASSERT_EQ(heldCount(), queue_->remoteWriterSampleCount) << where(what);
        ASSERT_EQ(heldCount(), g_filterStore.outstanding) << where(what);
        ASSERT_EQ(queueMask(), PRESPsReaderQueue_getReadStateMask(queue_)) << where(what);
        for (int slot = 0; slot < 2; ++slot) {
            const std::string at = what + ", condition " + std::to_string(slot);
            ASSERT_EQ(installed_[slot], (queue_->installedQueryConditionMask & (1u << slot)) != 0) << where(at);
            if (!installed_[slot]) {
                continue;
            }
            const PRESPsReaderQueueQueryConditionContentFilterEntry &e = queue_->queryConditionFilterInfo[slot];
            int read = 0, unread = 0, members = 0;
            slotCounts(slot, &read, &unread, &members);
            ASSERT_EQ(read, e.readCount) << where(at + " read");
            ASSERT_EQ(unread, e.notReadCount) << where(at + " not read");
            ASSERT_EQ(members, e.members.count) << where(at + " members");
        }
    }

    PRESPsReaderQueueContentFilter filter_;
};

TEST_P(PsReaderQueueModelFilterTest, QueueAndConditionsAgreeWithTheModelAfterEveryStep)
{
    const FilterCase &c = config();
    random_.seed(GetParam().seed);
    PRESLog_setMasks(0, 0); /* refusals log by design here */
    openQueue();
    if (HasFatalFailure()) {
        return;
    }
    addWriter(writers_[0]);
    addWriter(writers_[1]);
    setCondition(0);
    for (step_ = 0; step_ < 300; ++step_) {
        tick(random_() % 3);
        FWriter &w = writers_[random_() % writers_.size()];
        const uint32_t action = random_() % 100;
        std::string what = "step";
        if (action < 30) {
            what = "deliver";
            if (w.host == 0) {
                addWriter(w);
            } else {
                setActive(w, true);
                deliver(w);
            }
        } else if (action < 40) {
            what = "local sample";
            if (c.localSamples) {
                addLocal();
            }
        } else if (action < 62) {
            const int32_t lengths[] = {-1, 1, 2, 6};
            const uint32_t masks[] = {1, 2, 0xFFFF};
            const bool take = random_() % 2 == 0;
            const int32_t length = lengths[random_() % 4];
            const uint32_t mask = masks[random_() % 3];
            what = "read or take";
            if (loans_.size() < 4) {
                readOrTake(take, length, mask);
            }
        } else if (action < 76) {
            what = "finish";
            if (!loans_.empty()) {
                finish(random_() % loans_.size());
            }
        } else if (action < 80) {
            what = "condition";
            setCondition((int)(random_() % 2));
        } else if (action < 84) {
            what = "remove writer";
            if (w.host != 0) {
                removeWriter(w);
            }
        } else if (action < 87 && c.acknowledgment == 3) {
            what = "acknowledge";
            acknowledgeOne();
        } else if (action < 92) {
            what = "liveliness";
            if (w.host != 0) {
                setActive(w, !w.active);
            }
        } else {
            what = "time";
            tick(1 + random_() % 6);
        }
        if (HasFatalFailure() || HasFailure()) {
            ADD_FAILURE() << where(what);
            return;
        }
        compare(what);
        if (HasFatalFailure()) {
            return;
        }
    }
    /* Convergence: every loan comes back and the reader takes everything. */
    while (!loans_.empty()) {
        finish(loans_.size() - 1);
    }
    for (int round = 0; round < 100 && (!polled_.empty() || marker_); ++round) {
        takeAllAndFinish();
        compare("convergence");
        if (HasFatalFailure() || HasFailure()) {
            return;
        }
    }
    if (c.acknowledgment > 0) {
        /* Each writer's last sample reaches the application, which acknowledges all it read: the writers hear
         * every number acknowledged. */
        for (FWriter &w : writers_) {
            if (w.host == 0) {
                continue;
            }
            setActive(w, true);
            for (int tries = 0; tries < 3 && (w.admitted.empty() || w.admitted.back()->sn != w.nextSn - 1); ++tries) {
                tick(c.separation);
                deliver(w);
            }
        }
        while (!polled_.empty() && !HasFailure()) {
            takeAllAndFinish();
        }
        for (FWriter &w : writers_) {
            for (FSample *s : w.admitted) {
                if (w.host != 0 && s->read && !s->acknowledged) {
                    acknowledge(w, s);
                }
            }
            for (int64_t sn = 1; w.host != 0 && sn < w.nextSn; ++sn) {
                EXPECT_TRUE(acknowledgedInQueue(w, sn)) << where("writer " + std::to_string(w.host) + " never hears " +
                                                                 std::to_string(sn) + " acknowledged");
            }
        }
        compare("acknowledged");
    }
    for (FWriter &w : writers_) {
        if (w.host != 0) {
            removeWriter(w);
        }
    }
    while (!polled_.empty() || marker_) {
        takeAllAndFinish();
        if (HasFailure()) {
            return;
        }
    }
    compare("end");
    EXPECT_EQ(0, queue_->cachedSampleCount) << where("end");
    EXPECT_EQ(0, queue_->outstandingLoanCount) << where("end");
    EXPECT_EQ(0, g_filterStore.outstanding) << where("end");
}

static std::vector<FilterParam> PsReaderQueueModelFilterParams()
{
    std::vector<FilterParam> params;
    for (const FilterCase &c : kFilterCases) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            params.push_back({c, seed * 104729u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, PsReaderQueueModelFilterTest,
                         ::testing::ValuesIn(PsReaderQueueModelFilterParams()),
                         [](const ::testing::TestParamInfo<FilterParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });

/*
 * Every query condition counts the not-alive marker. Read, it is counted read; taken, it leaves as read, or the
 * condition keeps an unread member that is not there and its read count goes below zero.
 */
TEST_F(PsReaderQueueModelFilterQueueTest, AReadNotAliveMarkerCountsAsReadInTheConditions)
{
    property_.history.kind = 1; /* keep all */
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    PRESReaderQueueQueryConditionChanges changes;
    memset(&changes, 0, sizeof(changes));
    installCondition(0, &changes);
    PRESPsReaderQueueRemoteWriterQueue *writer = matchWriter(1, QEL_NTP_TIME_INFINITE_INITIALIZER);
    ASSERT_NE(writer, nullptr);
    const QELNtpTime now = {10, 0};
    QELBool available = QEL_FALSE;
    uint32_t mask = 0;
    ASSERT_TRUE(send(writer, 1, 1, now, &available, &mask, nullptr));
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, writer, &mask, nullptr, &now, &now);
    ASSERT_TRUE(queue_->notAliveSample.present);
    const PRESPsReaderQueueQueryConditionContentFilterEntry &condition = queue_->queryConditionFilterInfo[0];
    struct Step {
        bool take;
        int32_t records, readCount, notReadCount;
    };
    /* The sample and the marker read, then both taken. */
    for (const Step &step : {Step{false, 2, 2, 0}, Step{true, 2, 0, 0}}) {
        SCOPED_TRACE(step.take ? "take" : "read");
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t infoCount = 0;
        ASSERT_TRUE(lendAll(step.take, data, infos, infoCount, &mask, &changes));
        EXPECT_EQ(step.records, infoCount);
        EXPECT_EQ(step.readCount, condition.readCount);
        EXPECT_EQ(step.notReadCount, condition.notReadCount);
        endLoan(infos, infoCount, data, &mask);
    }
}

/*
 * A sample that brings the instance back to life changes the state of every condition with members, also one
 * whose filter the sample does not pass: the change set tells, or a condition on ALIVE or NEW never triggers.
 */
TEST_F(PsReaderQueueModelFilterQueueTest, TheInstanceComingBackToLifeIsReportedToConditionsItLeavesUncounted)
{
    property_.history.kind = 1; /* keep all */
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    PRESReaderQueueQueryConditionChanges changes;
    memset(&changes, 0, sizeof(changes));
    installCondition(0, &changes); /* odd ids */
    PRESPsReaderQueueRemoteWriterQueue *writer = matchWriter(1, QEL_NTP_TIME_INFINITE_INITIALIZER);
    ASSERT_NE(writer, nullptr);
    const QELNtpTime now = {10, 0};
    QELBool available = QEL_FALSE;
    uint32_t mask = 0;
    ASSERT_TRUE(send(writer, 1, 1, now, &available, &mask, nullptr));
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t infoCount = 0;
    ASSERT_TRUE(lendAll(false, data, infos, infoCount, &mask));
    ASSERT_EQ(1, infoCount);
    endLoan(infos, infoCount, data, &mask);
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, writer, &mask, nullptr, &now, &now);
    /* The marker taken: the condition holds sample 1, read, of an instance NOT_NEW and without writers. */
    data = nullptr;
    infos = nullptr;
    ASSERT_TRUE(lendAll(true, data, infos, infoCount, &mask, nullptr, PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ));
    ASSERT_EQ(1, infoCount);
    EXPECT_EQ(0, infos[0]->validData);
    endLoan(infos, infoCount, data, &mask);
    /* Sample 2 of another writer: not the condition's, but the instance is ALIVE and NEW again. */
    writer = matchWriter(2, QEL_NTP_TIME_INFINITE_INITIALIZER);
    ASSERT_NE(writer, nullptr);
    memset(&changes, 0, sizeof(changes));
    ASSERT_TRUE(send(writer, 1, 2, now, &available, &mask, &changes));
    EXPECT_TRUE(available);
    EXPECT_EQ(1u, changes.changedMask);
    EXPECT_EQ(0x1u, changes.stateMasks[0]); /* read, NEW, ALIVE */
    EXPECT_EQ(1, queue_->queryConditionFilterInfo[0].readCount);
}

/*
 * KEEP_LAST of depth 1: a local sample replaces the one the reader holds on loan. The replaced one no longer
 * counts as readable, in the read states nor in the conditions, from then on rather than when its loan ends.
 */
TEST_F(PsReaderQueueModelFilterQueueTest, ALocalSampleReplacingALentOneStopsItCountingAtOnce)
{
    property_.history = {PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST, 0, 1};
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    PRESReaderQueueQueryConditionChanges changes;
    memset(&changes, 0, sizeof(changes));
    installCondition(0, &changes); /* odd ids */
    const QELNtpTime now = {10, 0};
    QELBool available = QEL_FALSE, rejected = QEL_FALSE;
    uint32_t mask = 0;
    ASSERT_TRUE(addLocal(1, now, &available, &rejected, &mask, nullptr));
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t infoCount = 0;
    ASSERT_TRUE(lendAll(false, data, infos, infoCount, &mask));
    ASSERT_EQ(1, infoCount);
    memset(&changes, 0, sizeof(changes));
    ASSERT_TRUE(addLocal(3, now, &available, &rejected, &mask, &changes));
    /* Only sample 3, not read, of an instance NOT_NEW and ALIVE. */
    EXPECT_EQ(0x8u, mask);
    EXPECT_EQ(0x8u, PRESPsReaderQueue_getReadStateMask(queue_));
    EXPECT_EQ(0, queue_->queryConditionFilterInfo[0].readCount);
    EXPECT_EQ(1, queue_->queryConditionFilterInfo[0].notReadCount);
    EXPECT_EQ(1, queue_->queryConditionFilterInfo[0].members.count);
    EXPECT_EQ(1u, changes.changedMask);
    EXPECT_EQ(0x8u, changes.stateMasks[0]);
    EXPECT_EQ(1u, static_cast<uint32_t *>(data[0])[0]); /* the loan still holds its sample */
    endLoan(infos, infoCount, data, &mask);
    EXPECT_EQ(1, queue_->cachedSampleCount);
    EXPECT_EQ(1, g_filterStore.outstanding);
}

/*
 * With acknowledgement by the application, a sample the time-based filter drops is never presented, so it is
 * acknowledged as it goes: nothing later acknowledges it, and its writer would wait for it for ever.
 */
TEST_F(PsReaderQueueModelFilterQueueTest, ASampleTheTimeFilterDropsIsAcknowledgedForTheApplication)
{
    property_.history.kind = 1; /* keep all */
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    property_.samplesPerAppAck = -1;
    property_.minimumSeparation = {1, 0};
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    PRESPsReaderQueueRemoteWriterQueue *writer = matchWriter(1, QEL_NTP_TIME_INFINITE_INITIALIZER);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(writer->virtualWriter, nullptr);
    auto acknowledged = [&](int64_t sn) {
        const REDASequenceNumber number = REDASequenceNumber_fromInt64(sn);
        return REDASequenceNumberIntervalList_containsSequenceNumber(&writer->virtualWriter->appAckIntervals,
                                                                     &number) != 0;
    };
    struct Step {
        int64_t sn;
        int32_t sec;
        bool available;
    };
    /* 1 is admitted, 2 comes within the separation, 3 after it. */
    for (const Step &step : {Step{1, 10, true}, Step{2, 10, false}, Step{3, 12, true}}) {
        QELBool available = QEL_FALSE;
        uint32_t mask = 0;
        EXPECT_TRUE(send(writer, step.sn, 1001, QELNtpTime{step.sec, 0}, &available, &mask, nullptr, nullptr, true));
        EXPECT_EQ(step.available, available != 0) << step.sn;
    }
    EXPECT_FALSE(acknowledged(1)); /* the application has not acknowledged it yet */
    EXPECT_TRUE(acknowledged(2));
    EXPECT_FALSE(acknowledged(3));
    EXPECT_EQ(2, queue_->entrySampleCount);
}

/*
 * A read that comes across an expired sample the reader still holds on loan removes it: from then on it counts
 * neither in the read states nor in the conditions, or they show a sample nobody can read until the loan ends.
 */
TEST_F(PsReaderQueueModelFilterQueueTest, ALentSampleAReadFindsExpiredStopsCountingAtOnce)
{
    property_.history.kind = 1; /* keep all */
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    ManualClock &clock = clock_;
    queue_->participantClock = &clock.parent;
    PRESReaderQueueQueryConditionChanges changes;
    memset(&changes, 0, sizeof(changes));
    installCondition(0, &changes); /* odd ids */
    PRESPsReaderQueueRemoteWriterQueue *writer = matchWriter(1, QELNtpTime{1, 0});
    ASSERT_NE(writer, nullptr);
    QELBool available = QEL_FALSE;
    uint32_t mask = 0;
    ASSERT_TRUE(send(writer, 1, 1, clock.now(), &available, &mask, nullptr));
    void **lentData = nullptr;
    PRESReaderQueueSampleInfo **lentInfos = nullptr;
    int32_t lentCount = 0;
    ASSERT_TRUE(lendAll(false, lentData, lentInfos, lentCount, &mask));
    ASSERT_EQ(1, lentCount);
    /* Two seconds later the sample has expired; a second read finds it so, and nothing to lend. */
    clock.set(12);
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t infoCount = 0;
    memset(&changes, 0, sizeof(changes));
    ASSERT_TRUE(lendAll(false, data, infos, infoCount, &mask, &changes));
    EXPECT_EQ(0, infoCount);
    EXPECT_EQ(0, queue_->entrySampleCount);
    EXPECT_EQ(0u, mask);
    EXPECT_EQ(0u, PRESPsReaderQueue_getReadStateMask(queue_));
    EXPECT_EQ(0, queue_->queryConditionFilterInfo[0].readCount);
    EXPECT_EQ(0, queue_->queryConditionFilterInfo[0].members.count);
    EXPECT_EQ(1u, changes.changedMask);
    EXPECT_EQ(0u, changes.stateMasks[0]);
    /* The loan still holds the sample's data until it ends. */
    EXPECT_EQ(1u, static_cast<uint32_t *>(lentData[0])[0]);
    EXPECT_EQ(1, queue_->cachedSampleCount);
    endLoan(lentInfos, lentCount, lentData, &mask);
    EXPECT_EQ(0, queue_->cachedSampleCount);
    EXPECT_EQ(0, queue_->remoteWriterSampleCount);
    EXPECT_EQ(0, g_filterStore.outstanding);
}
