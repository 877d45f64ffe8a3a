#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pres/readerqueue/CollatorReceiveFixture.h"
#include "support/ManualClock.h"

/*
 * Seeded random runs against a hand-moved clock: two best-effort writers (one
 * whose samples live for a while, one whose samples live for ever) write,
 * dispose and unregister three keys, lose liveliness and regain it, are
 * removed and matched again, while the clock moves on and the reader's expiry
 * event prunes what is due; the first writer announces new lifespans, the
 * reader changes its autopurge delays, a time-based filter may drop samples
 * that come too soon after the last one of their instance, and reads and
 * takes (some of whose loans are held over later steps) look at what is left.
 * Beside it a reference model of each sample's end: its writer's lifespan
 * from its arrival, and while its instance stays disposed or without writers,
 * the autopurge delay of that state from the moment the instance entered it,
 * whichever comes first; an instance that comes alive again drops the
 * autopurge deadline. After every step the queue's samples, their expiration
 * times, the instances and their states, the counts and the trigger states of
 * the read conditions and of a query condition on odd keys agree with the
 * model; at the end every loan is returned, everything is taken and nothing
 * is left lent or held.
 *
 * Choices of the queue the model follows: a dispose or an unregister of an
 * instance the driver knows is not alive is not sent; a not-alive instance
 * with no samples left is forgotten once no writer is registered with it, or
 * at once when disposed instances are purged without delay; a read shows an
 * instance as seen only through a sample of its current generation; samples
 * without data pass a query condition whatever their key (it is not
 * instance-based); the time-based filter counts from the last sample it let
 * in, and forgets it when the instance stops being alive.
 */

namespace {

const int CollatorModelLifecycle_keys = 3;
const int64_t CollatorModelLifecycle_never = INT64_MAX;

struct CollatorModelLifecycleCase {
    const char *name;
    int32_t historyKind; /* 0 keep last, 1 keep all */
    int32_t depth;
    int64_t lifespan;         /* ticks of writer 1's samples; writer 2's never end */
    int64_t noWriterDelay;    /* ticks, or never */
    int64_t disposedDelay;    /* ticks, or never */
    bool purgeDisposedAtOnce; /* disposed instances delay zero, else infinite */
    int64_t separation;       /* ticks of the time-based filter, 0 none */
};

const CollatorModelLifecycleCase CollatorModelLifecycle_cases[] = {
    {"KeepLastNoPurge", 0, 2, 500, CollatorModelLifecycle_never, CollatorModelLifecycle_never, false, 0},
    {"KeepLastBothPurges", 0, 2, 700, 300, 200, false, 0},
    {"KeepLastDepth1ShortLife", 0, 1, 150, 400, 600, true, 0},
    {"KeepAllNoWriterPurge", 1, 1, 900, 250, CollatorModelLifecycle_never, false, 0},
    {"KeepAllDisposedPurge", 1, 1, 400, CollatorModelLifecycle_never, 350, true, 0},
    {"KeepAllLongLife", 1, 1, 5000, 100, 100, false, 0},
    {"KeepLastSeparated", 0, 2, 600, 300, 200, false, 120},
    {"KeepAllSeparatedPurgeAtOnce", 1, 1, 800, 150, 250, true, 60},
};

struct CollatorModelLifecycleParam {
    CollatorModelLifecycleCase config;
    uint32_t seed;
};

void PrintTo(const CollatorModelLifecycleParam &param, std::ostream *out)
{
    *out << param.config.name << " seed " << param.seed;
}

/* Times in ticks of 1/1024 s, which NTP fractions hold exactly: an end that falls on the clock is due. */
QELNtpTime CollatorModelLifecycle_time(int64_t ticks)
{
    if (ticks == CollatorModelLifecycle_never) {
        return QELNtpTime(QEL_NTP_TIME_INFINITE_INITIALIZER);
    }
    return QELNtpTime{(int32_t)(ticks / 1024), (uint32_t)(ticks % 1024) << 22};
}

int64_t CollatorModelLifecycle_ticks(const QELNtpTime &time)
{
    if (time.sec == QEL_NTP_TIME_SEC_MAX) {
        return CollatorModelLifecycle_never;
    }
    return (int64_t)time.sec * 1024 + (int64_t)(time.frac >> 22);
}

/* The query condition's filter: samples of odd keys. */
QELBool CollatorModelLifecycle_oddKey(void *, void *, void *, const void *sample, const PRESCstReaderCollatorEntry *)
{
    return (static_cast<const unsigned char *>(sample)[0] & 1) != 0 ? QEL_TRUE : QEL_FALSE;
}

struct CollatorModelLifecycleSample {
    int key;
    bool valid;
    int64_t sn; /* data only */
    int writer; /* data only */
    int64_t arrival;
    int64_t lifeEnd; /* arrival and lifespan; never for a not-alive sample */
    int generation;  /* of its instance when it arrived */
    bool read = false;
    int loans = 0;
    bool shown = true; /* in the queue, not taken, replaced or ended */
};

struct CollatorModelLifecycleInstance {
    int view = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
    int state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    int64_t stateChange = 0;  /* when it last left ALIVE */
    int generation = 0;       /* times it came alive again */
    int64_t lastAccepted = 0; /* arrival of the last sample the time-based filter let in while alive; 0 none */
    std::set<int> writers;
    std::vector<int> shown; /* sample ids in arrival order */
};

class CollatorModelLifecycleModel {
public:
    explicit CollatorModelLifecycleModel(const CollatorModelLifecycleCase &c)
        : noWriterDelay(c.noWriterDelay), disposedDelay(c.disposedDelay), c_(c)
    {}

    int64_t noWriterDelay; /* the reader's autopurge delays, which it may change */
    int64_t disposedDelay;

    std::map<int, CollatorModelLifecycleInstance> instances;
    std::map<int, CollatorModelLifecycleSample> samples;
    int nextId = 1;
    bool alive[3] = {false, true, true}; /* the writers' liveliness */

    /* The end of a sample: its lifespan, or sooner its instance's autopurge while it stays not alive. */
    int64_t end(int id) const
    {
        const CollatorModelLifecycleSample &s = samples.at(id);
        const CollatorModelLifecycleInstance &inst = instances.at(s.key);
        int64_t delay = CollatorModelLifecycle_never;
        if (inst.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED) {
            delay = disposedDelay;
        } else if (inst.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS) {
            delay = noWriterDelay;
        }
        const int64_t purge = delay == CollatorModelLifecycle_never ? delay : inst.stateChange + delay;
        return std::min(s.lifeEnd, purge);
    }

    /* A sample leaves the queue's view; its buffer goes back when no loan holds it. */
    void unshow(int id)
    {
        CollatorModelLifecycleSample &s = samples.at(id);
        const int key = s.key;
        s.shown = false;
        CollatorModelLifecycleInstance &inst = instances.at(key);
        inst.shown.erase(std::find(inst.shown.begin(), inst.shown.end(), id));
        if (s.loans == 0) {
            samples.erase(id);
        }
        forgetIfUnused(key);
    }
    void giveBack(const std::vector<int> &ids)
    {
        for (int id : ids) {
            CollatorModelLifecycleSample &s = samples.at(id);
            const int key = s.key;
            if (--s.loans == 0 && !s.shown) {
                samples.erase(id);
                forgetIfUnused(key);
            }
        }
    }
    int held(int key) const
    {
        int n = 0;
        for (const auto &s : samples) {
            n += s.second.key == key ? 1 : 0;
        }
        return n;
    }
    void forgetIfUnused(int key)
    {
        const CollatorModelLifecycleInstance &inst = instances.at(key);
        const bool disposedAndPurged =
            inst.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED && c_.purgeDisposedAtOnce;
        if (inst.state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE && held(key) == 0 &&
            (inst.writers.empty() || disposedAndPurged)) {
            instances.erase(key);
        }
    }
    /* What is due at now leaves, as the reader's expiry event finds it. */
    void prune(int64_t now)
    {
        std::vector<int> due;
        for (const auto &s : samples) {
            if (s.second.shown && end(s.first) <= now) {
                due.push_back(s.first);
            }
        }
        for (int id : due) {
            unshow(id);
        }
    }
    int add(int key, bool valid, int64_t sn, int writer, int64_t arrival, int64_t lifeEnd)
    {
        CollatorModelLifecycleSample s;
        s.key = key;
        s.valid = valid;
        s.sn = sn;
        s.writer = writer;
        s.arrival = arrival;
        s.lifeEnd = lifeEnd;
        s.generation = instances.at(key).generation;
        samples[nextId] = s;
        instances.at(key).shown.push_back(nextId);
        return nextId++;
    }
    int marker(int key) const
    {
        for (int id : instances.at(key).shown) {
            if (!samples.at(id).valid) {
                return id;
            }
        }
        return 0;
    }
    int dataCount(int key) const
    {
        int n = 0;
        for (int id : instances.at(key).shown) {
            n += samples.at(id).valid ? 1 : 0;
        }
        return n;
    }

    /* False when the time-based filter drops it. */
    bool write(int w, int key, int64_t sn, int64_t now, int64_t lifespan)
    {
        CollatorModelLifecycleInstance &inst = instances[key];
        inst.writers.insert(w);
        if (c_.separation != 0 && inst.lastAccepted != 0 && now < inst.lastAccepted + c_.separation) {
            return false;
        }
        inst.lastAccepted = now;
        /* Alive again first: the instance stays while its history makes room. */
        if (inst.state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            inst.view = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
            inst.state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
            ++inst.generation;
        }
        if (c_.historyKind == 0) {
            while (dataCount(key) >= c_.depth) {
                for (int id : inst.shown) {
                    if (samples.at(id).valid) {
                        unshow(id);
                        break;
                    }
                }
            }
        }
        add(key, true, sn, w, now,
            lifespan == CollatorModelLifecycle_never ? CollatorModelLifecycle_never : now + lifespan);
        const int m = marker(key);
        if (m != 0) {
            unshow(m);
        }
        return true;
    }
    /* The instance leaves ALIVE at now and shows it with a sample without data. */
    void leaveAlive(int key, int state, int64_t now)
    {
        CollatorModelLifecycleInstance &inst = instances.at(key);
        inst.state = state;
        inst.stateChange = now;
        inst.lastAccepted = 0;
        add(key, false, -1, 0, now, CollatorModelLifecycle_never);
    }
    void dispose(int w, int key, int64_t now)
    {
        instances.at(key).writers.insert(w);
        leaveAlive(key, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, now);
        prune(now);
    }
    int aliveWriters(const CollatorModelLifecycleInstance &inst) const
    {
        int n = 0;
        for (int w : inst.writers) {
            n += alive[w] ? 1 : 0;
        }
        return n;
    }
    /*
     * A writer leaves the instance (unlink), or stays linked but no longer alive; the last alive one leaving an
     * alive instance ends it.
     */
    void leave(int w, int key, int64_t now, bool unlink)
    {
        CollatorModelLifecycleInstance &inst = instances.at(key);
        if (inst.writers.count(w) == 0) {
            return;
        }
        const int before = aliveWriters(inst);
        if (unlink) {
            inst.writers.erase(w);
        }
        const bool last = unlink ? before == 1 && alive[w] : before == 0;
        if (last && inst.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            leaveAlive(key, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, now);
        }
        forgetIfUnused(key);
        prune(now);
    }
    /* The writer's lifespan changes: its samples shown end by the new one, counted from their arrival. */
    void setLifespan(int w, int64_t lifespan, int64_t now)
    {
        for (auto &s : samples) {
            if (s.second.shown && s.second.valid && s.second.writer == w) {
                s.second.lifeEnd = s.second.arrival + lifespan;
            }
        }
        prune(now);
    }
    void remove(int w, int64_t now, bool unlink)
    {
        for (int key = 1; key <= CollatorModelLifecycle_keys; ++key) {
            if (instances.count(key) != 0) {
                leave(w, key, now, unlink);
            }
        }
    }

    /* What a read or take of everything with these masks returns: per instance, in arrival order. */
    std::vector<int> select(uint32_t sampleMask, uint32_t viewMask, uint32_t stateMask) const
    {
        std::vector<int> chosen;
        for (const auto &entry : instances) {
            const CollatorModelLifecycleInstance &inst = entry.second;
            if ((viewMask & (uint32_t)inst.view) == 0 || (stateMask & (uint32_t)inst.state) == 0) {
                continue;
            }
            for (int id : inst.shown) {
                const int sampleState =
                    samples.at(id).read ? PRES_READER_QUEUE_SAMPLE_STATE_READ : PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
                if ((sampleMask & (uint32_t)sampleState) != 0) {
                    chosen.push_back(id);
                }
            }
        }
        return chosen;
    }
    /* The records as lent, then the read or take applied. */
    std::vector<std::string> lend(const std::vector<int> &chosen, bool take)
    {
        std::vector<std::string> records;
        std::set<int> seen;
        for (int id : chosen) {
            const CollatorModelLifecycleSample &s = samples.at(id);
            const CollatorModelLifecycleInstance &inst = instances.at(s.key);
            records.push_back(record(s.key, s.valid, s.sn, s.writer, s.read ? 1 : 2, inst.view, inst.state));
            /* Only a sample of its current generation shows the instance as seen. */
            if (s.generation == inst.generation) {
                seen.insert(s.key);
            }
        }
        for (int id : chosen) {
            samples.at(id).read = true;
            ++samples.at(id).loans;
        }
        for (int key : seen) {
            instances.at(key).view = PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW;
        }
        if (take) {
            for (int id : chosen) {
                unshow(id);
            }
        }
        return records;
    }
    static std::string record(int key, bool valid, int64_t sn, int writer, int sampleState, int view, int state)
    {
        std::ostringstream out;
        out << key << ":" << (valid ? std::to_string(sn) + "w" + std::to_string(writer) : std::string("-")) << "/s"
            << sampleState << "v" << view << "i" << state;
        return out.str();
    }

    /*
     * The trigger state of a read condition, or with onlyOdd of the query condition on odd keys (which samples
     * without data pass whatever their key).
     */
    uint32_t readStateMask(bool onlyOdd = false) const
    {
        uint32_t mask = 0;
        for (const auto &entry : instances) {
            const CollatorModelLifecycleInstance &inst = entry.second;
            for (int id : inst.shown) {
                if (onlyOdd && samples.at(id).valid && entry.first % 2 == 0) {
                    continue;
                }
                const int i = (inst.state & 6) / 2;
                const int v = inst.view - 1;
                mask |= 1u << (4 * i + 2 * v + (samples.at(id).read ? 0 : 1));
            }
        }
        return mask;
    }

private:
    const CollatorModelLifecycleCase &c_;
};

} /* namespace */

class CollatorModelLifecycleTest : public ::testing::TestWithParam<CollatorModelLifecycleParam> {
protected:
    void SetUp() override
    {
        const CollatorModelLifecycleCase &c = GetParam().config;
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property.history.kind = c.historyKind;
        property.history.depth = c.depth;
        property.sampleAllocation.maximal = -1;
        property.instanceAllocation.maximal = -1;
        property.totalInstanceAllocation.maximal = -1;
        property.maxSamplesPerInstance = -1;
        property.remoteWriterAllocation.maximal = -1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.outstandingReadAllocation.maximal = -1;
        property.maxQueryConditionFilters = 1;
        property.autopurgeNoWriterSamplesDelay = CollatorModelLifecycle_time(c.noWriterDelay);
        property.autopurgeDisposedSamplesDelay = CollatorModelLifecycle_time(c.disposedDelay);
        property.autopurgeDisposedInstancesDelay =
            c.purgeDisposedAtOnce ? QELNtpTime{0, 0} : QELNtpTime(QEL_NTP_TIME_INFINITE_INITIALIZER);
        bench_ = new CollatorReceiveBench(property);
        ASSERT_NE(nullptr, bench_->collator);
        bench_->collator->participantClock = &clock_.parent;
        ASSERT_TRUE(CollatorFixture_setSlotZeroFilter(bench_->collator, CollatorModelLifecycle_oddKey));
        const QELNtpTime separation = CollatorModelLifecycle_time(c.separation);
        PRESCstReaderCollator_setMinimumSeparation(bench_->collator, &separation);
        model_ = new CollatorModelLifecycleModel(c);
        savedMasks_ = PRESLog_g_masks;
        PRESLog_setMasks(0, 0);
    }
    void TearDown() override
    {
        for (Loan &loan : loans_) {
            bench_->finish(loan);
        }
        delete model_;
        delete bench_;
        PRESLog_g_masks = savedMasks_;
    }

    int64_t lifespanOf(int w) const { return lifespan_[w]; }

    PRESCstReaderCollatorRemoteWriterQueue *match(int w)
    {
        MIGRtpsGuid guid = VirtualWriterFixture_guid((uint32_t)w, 0xEEu);
        MIGRtpsGuid virtualGuid;
        memset(&virtualGuid, 0, sizeof(virtualGuid));
        const QELNtpTime lifespan = CollatorModelLifecycle_time(lifespanOf(w));
        PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        REDASequenceNumber first;
        int32_t reason = 0;
        return PRESCstReaderCollator_getRemoteWriterQueue(
            bench_->collator, &reason, &first, &guid, &virtualGuid, nullptr, &lifespan, 0, 0, &name,
            PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, nullptr, QEL_FALSE, 0, QEL_FALSE);
    }

    bool send(int w, int key, int64_t sn, int change)
    {
        COMMENDReceivedSample received =
            change != 0 ? bench_->statusChange((uint8_t)key, sn, change) : bench_->data((uint8_t)key, sn);
        received.writerGuid = writers_[w]->writerGuid;
        return bench_->receiveFrom(writers_[w], received, sn, 0, clock_.now()).result != 0;
    }

    using Loan = CollatorReceiveLoan;

    void giveBack(size_t which)
    {
        bench_->finish(loans_[which]);
        model_->giveBack(loans_[which].ids);
        loans_.erase(loans_.begin() + (long)which);
    }

    /* Reads or takes everything the masks select into loan; the records as the model writes them. */
    bool lend(Loan &loan, bool take, uint32_t sampleMask, uint32_t viewMask, uint32_t stateMask,
              std::vector<std::string> &records)
    {
        void **&data = loan.data;
        PRESReaderQueueSampleInfo **&infos = loan.infos;
        int32_t &dataCount = loan.dataCount;
        int32_t &infoCount = loan.infoCount;
        int32_t status = 0;
        int32_t instanceStatus = 0;
        uint32_t mask = 0;
        if (!PRESCstReaderCollator_readOrTake(bench_->collator, nullptr, &data, &dataCount, &infos, &infoCount, &status,
                                              &instanceStatus, -1, nullptr, sampleMask, viewMask, stateMask, -1,
                                              nullptr, take ? QEL_TRUE : QEL_FALSE, &mask, bench_->changes)) {
            return false;
        }
        for (int32_t i = 0; i < infoCount; ++i) {
            const PRESReaderQueueSampleInfo &r = *infos[i];
            records.push_back(CollatorModelLifecycleModel::record(
                r.instanceHandle.value[0], r.validData != 0, REDASequenceNumber_toInt64(&r.publicationSequenceNumber),
                r.publicationHandle.value[15], r.sampleState, r.viewState, r.instanceState));
        }
        return true;
    }

    /* Both sides' samples by instance, with their ends; instances with their states. */
    std::string queueState() const
    {
        std::ostringstream out;
        std::map<int, std::vector<std::string>> byKey;
        for (const PRESCstReaderCollatorEntry *e = bench_->collator->entryListHead; e != nullptr; e = e->nextPolled) {
            std::ostringstream s;
            s << (e->hasData ? std::to_string(REDASequenceNumber_toInt64(&e->sn)) : std::string("-")) << "@";
            const int64_t end = CollatorModelLifecycle_ticks(e->expirationTime);
            s << (end == CollatorModelLifecycle_never ? std::string("never") : std::to_string(end));
            byKey[e->keyHash.value[0]].push_back(s.str());
        }
        for (int key = 1; key <= CollatorModelLifecycle_keys; ++key) {
            const PRESCstReaderCollatorInstanceEntry *real = bench_->instanceOf(key);
            if (real == nullptr) {
                continue;
            }
            out << " " << key << "(v" << real->viewState << "i" << real->instanceState << " w"
                << REDAInlineList_getSize(&real->writers) << ")[";
            for (const std::string &s : byKey[key]) {
                out << " " << s;
            }
            out << " ]";
            byKey.erase(key);
        }
        for (const auto &orphan : byKey) {
            out << " unregistered " << orphan.first << "[" << orphan.second.size() << "]";
        }
        uint32_t masks[33];
        PRESCstReaderCollator_getQueryConditionStateMasks(bench_->collator, masks);
        out << " mask 0x" << std::hex << bench_->collator->readStateMask << " query 0x" << masks[1];
        return out.str();
    }
    std::string modelState() const
    {
        std::ostringstream out;
        for (const auto &entry : model_->instances) {
            const CollatorModelLifecycleInstance &inst = entry.second;
            out << " " << entry.first << "(v" << inst.view << "i" << inst.state << " w" << inst.writers.size() << ")[";
            for (int id : inst.shown) {
                const CollatorModelLifecycleSample &s = model_->samples.at(id);
                const int64_t end = model_->end(id);
                out << " " << (s.valid ? std::to_string(s.sn) : std::string("-")) << "@"
                    << (end == CollatorModelLifecycle_never ? std::string("never") : std::to_string(end));
            }
            out << " ]";
        }
        out << " mask 0x" << std::hex << model_->readStateMask() << " query 0x" << model_->readStateMask(true);
        return out.str();
    }
    std::string disagreement() const
    {
        std::ostringstream out;
        const std::string q = queueState();
        const std::string m = modelState();
        if (q != m) {
            out << "\n  queue:" << q << "\n  model:" << m;
        }
        int32_t shown = 0;
        for (const auto &entry : model_->instances) {
            shown += (int32_t)entry.second.shown.size();
        }
        if (bench_->collator->entrySampleCount != shown) {
            out << " entrySampleCount " << bench_->collator->entrySampleCount << "/" << shown;
        }
        int32_t data = 0;
        for (const auto &s : model_->samples) {
            data += s.second.valid ? 1 : 0;
        }
        int32_t lent = 0;
        for (const Loan &loan : loans_) {
            lent += loan.infoCount;
        }
        if (bench_->collator->outstandingLoanCount != lent) {
            out << " outstandingLoanCount " << bench_->collator->outstandingLoanCount << "/" << lent;
        }
        if (bench_->collator->cachedSampleCount != data) {
            out << " cachedSampleCount " << bench_->collator->cachedSampleCount << "/" << data;
        }
        if (bench_->collator->registeredInstanceCount != (int32_t)model_->instances.size()) {
            out << " registeredInstanceCount " << bench_->collator->registeredInstanceCount << "/"
                << model_->instances.size();
        }
        return out.str();
    }

    int64_t now() const { return CollatorModelLifecycle_ticks(clock_.now()); }

    ManualClock clock_{100, 0};
    CollatorReceiveBench *bench_ = nullptr;
    CollatorModelLifecycleModel *model_ = nullptr;
    PRESCstReaderCollatorRemoteWriterQueue *writers_[3] = {};
    int64_t nextSn_[3] = {0, 1, 1};
    std::vector<Loan> loans_;
    int64_t lifespan_[3] = {0, GetParam().config.lifespan, CollatorModelLifecycle_never};
    QELLogModuleMasks savedMasks_ = {};
};

TEST_P(CollatorModelLifecycleTest, EverySampleEndsWhenTheModelSays)
{
    std::mt19937 random(GetParam().seed);
    std::vector<std::string> history;
    auto trail = [&history]() {
        std::string text;
        const size_t from = history.size() > 40 ? history.size() - 40 : 0;
        for (size_t i = from; i < history.size(); ++i) {
            text += "\n  " + std::to_string(i) + ": " + history[i];
        }
        return "seed " + std::to_string(GetParam().seed) + ", last steps:" + text;
    };
    const uint32_t masks[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 2, 3};
    for (int step = 0; step < 300; ++step) {
        const uint32_t action = random() % 20;
        const int w = 1 + (int)(random() % 2);
        const int key = 1 + (int)(random() % CollatorModelLifecycle_keys);
        std::ostringstream what;
        what << "t" << now() << " ";
        auto it = model_->instances.find(key);
        const bool alive =
            it != model_->instances.end() && it->second.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        if (action < 12 && writers_[w] != nullptr && !model_->alive[w]) {
            /* Whatever a writer sends shows it alive again. */
            PRESCstReaderCollator_activateRemoteWriterQueue(bench_->collator, writers_[w]);
            model_->alive[w] = true;
            what << "(w" << w << " alive again) ";
        }
        if (action < 12 && (action < 7 || !alive)) {
            if (writers_[w] == nullptr) {
                writers_[w] = match(w);
                ASSERT_NE(nullptr, writers_[w]);
            }
            const int64_t sn = nextSn_[w]++;
            what << "write w" << w << " key " << key << " sn " << sn;
            history.push_back(what.str());
            ASSERT_TRUE(send(w, key, sn, 0)) << trail();
            if (!model_->write(w, key, sn, now(), lifespanOf(w))) {
                history.back() += " (too early)";
            }
        } else if (action < 12 && writers_[w] != nullptr) {
            /* A writer ends an alive instance: dispose, or unregister when it is registered with it. */
            const bool registered = it->second.writers.count(w) != 0;
            const int change = action < 9 || !registered ? 2 : 1;
            const int64_t sn = nextSn_[w]++;
            what << (change == 2 ? "dispose" : "unregister") << " w" << w << " key " << key << " sn " << sn;
            history.push_back(what.str());
            ASSERT_TRUE(send(w, key, sn, change)) << trail();
            if (change == 2) {
                model_->dispose(w, key, now());
            } else {
                model_->leave(w, key, now(), true);
            }
        } else if (action < 16) {
            /* The clock moves on; the reader's expiry event prunes what is due. */
            const int64_t by = 1 + (int64_t)(random() % 300);
            clock_.set(CollatorModelLifecycle_time(now() + by));
            what << "advance " << by << " -> t" << now();
            history.push_back(what.str());
            const QELNtpTime time = clock_.now();
            uint32_t mask = 0;
            PRESCstReaderCollator_pruneAndUpdate(bench_->collator, &time, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE,
                                                 &mask, bench_->changes);
            model_->prune(now());
        } else if (action < 19) {
            const bool take = random() % 2 == 0;
            const uint32_t sampleMask = masks[random() % 5];
            const uint32_t viewMask = masks[random() % 5];
            const uint32_t stateMask = random() % 3 == 0 ? (uint32_t)(1 + random() % 7) : 0xFFFFFFFFu;
            what << (take ? "take" : "read") << " masks " << sampleMask << "," << viewMask << "," << stateMask;
            history.push_back(what.str());
            std::vector<std::string> got;
            loans_.emplace_back();
            ASSERT_TRUE(lend(loans_.back(), take, sampleMask, viewMask, stateMask, got)) << trail();
            loans_.back().ids = model_->select(sampleMask, viewMask, stateMask);
            std::vector<std::string> expected = model_->lend(loans_.back().ids, take);
            /* Some loans are held over later steps, where their samples may end or be replaced. */
            if (random() % 3 != 0 || loans_.size() > 3) {
                giveBack(loans_.size() - 1);
            }
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
            std::ostringstream g, e;
            for (const std::string &s : got) {
                g << " " << s;
            }
            for (const std::string &s : expected) {
                e << " " << s;
            }
            ASSERT_EQ(e.str(), g.str()) << trail();
        } else if (writers_[w] != nullptr && model_->alive[w] && random() % 3 == 0) {
            what << "lose w" << w;
            history.push_back(what.str());
            const QELNtpTime time = clock_.now();
            uint32_t mask = 0;
            model_->alive[w] = false;
            PRESCstReaderCollator_inactivateRemoteWriterQueue(bench_->collator, writers_[w], &mask, bench_->changes,
                                                              &time, &time);
            model_->remove(w, now(), false);
        } else if (writers_[1] != nullptr && random() % 4 == 0) {
            /* Writer 1 announces another lifespan. */
            lifespan_[1] = 50 + (int64_t)(random() % 600);
            what << "lifespan w1 " << lifespan_[1];
            history.push_back(what.str());
            uint32_t filter[4];
            memcpy(filter, &writers_[1]->writerGuid, sizeof(filter));
            const QELNtpTime lifespan = CollatorModelLifecycle_time(lifespan_[1]);
            const QELNtpTime time = clock_.now();
            uint32_t mask = 0;
            PRESCstReaderCollator_setRemoteWriterLifespan(bench_->collator, writers_[1], filter, &lifespan, &time,
                                                          &mask, bench_->changes);
            model_->setLifespan(1, lifespan_[1], now());
        } else if (random() % 4 == 0) {
            /* The reader's autopurge delays change. */
            const int64_t choices[] = {CollatorModelLifecycle_never, 80, 250, 500};
            model_->noWriterDelay = choices[random() % 4];
            model_->disposedDelay = choices[random() % 4];
            what << "autopurge delays " << model_->noWriterDelay << ", " << model_->disposedDelay;
            history.push_back(what.str());
            PRESCstReaderCollatorDataLifecycle lifecycle;
            lifecycle.autopurgeNoWriterSamplesDelay = CollatorModelLifecycle_time(model_->noWriterDelay);
            lifecycle.autopurgeDisposedSamplesDelay = CollatorModelLifecycle_time(model_->disposedDelay);
            lifecycle.autopurgeDisposedInstancesDelay = bench_->collator->property.autopurgeDisposedInstancesDelay;
            const QELNtpTime time = clock_.now();
            uint32_t mask = 0;
            PRESCstReaderCollator_setReaderDataLifecycle(bench_->collator, &lifecycle, &time, &mask, bench_->changes);
            model_->prune(now());
        } else if (!loans_.empty() && random() % 2 == 0) {
            const size_t which = random() % loans_.size();
            history.push_back(what.str() + "return loan " + std::to_string(which));
            giveBack(which);
        } else if (writers_[w] != nullptr) {
            what << "remove w" << w;
            history.push_back(what.str());
            const QELNtpTime time = clock_.now();
            uint32_t mask = 0;
            PRESCstReaderCollator_returnRemoteWriterQueue(bench_->collator, writers_[w], &mask, bench_->changes, &time,
                                                          &time, QEL_TRUE);
            writers_[w] = nullptr;
            model_->remove(w, now(), true);
            model_->alive[w] = true; /* matched again as alive */
        } else {
            history.push_back(what.str() + "nothing");
        }
        const std::string broken = disagreement();
        ASSERT_EQ("", broken) << "after " << history.back() << "\n" << trail();
    }
    /* Every loan goes back and everything left is taken; nothing stays lent or held. */
    while (!loans_.empty()) {
        giveBack(loans_.size() - 1);
        ASSERT_EQ("", disagreement()) << "returning the loans\n" << trail();
    }
    std::vector<std::string> got;
    loans_.emplace_back();
    ASSERT_TRUE(lend(loans_.back(), true, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, got)) << trail();
    loans_.back().ids = model_->select(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    const std::vector<std::string> expected = model_->lend(loans_.back().ids, true);
    EXPECT_EQ(expected.size(), got.size()) << trail();
    giveBack(0);
    ASSERT_EQ("", disagreement()) << trail();
    EXPECT_EQ(0, bench_->collator->cachedSampleCount);
    EXPECT_EQ(0, bench_->collator->entrySampleCount);
    EXPECT_EQ(0, bench_->collator->outstandingLoanCount);
    EXPECT_EQ(nullptr, bench_->collator->entryListHead);
    EXPECT_EQ(0u, bench_->collator->readStateMask);
}

static std::vector<CollatorModelLifecycleParam> CollatorModelLifecycleParams()
{
    std::vector<CollatorModelLifecycleParam> params;
    for (const CollatorModelLifecycleCase &c : CollatorModelLifecycle_cases) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            params.push_back({c, seed * 7919u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, CollatorModelLifecycleTest,
                         ::testing::ValuesIn(CollatorModelLifecycleParams()),
                         [](const ::testing::TestParamInfo<CollatorModelLifecycleParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
