#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pres/readerqueue/CollatorModelCoherentFixture.h"
#include "pres/readerqueue/CollatorModelRun.h"

/*
 * Seeded random runs of three writers over three keys into a reliable or best-effort reader: two writers batch their
 * samples (a DATA_BATCH of one to four samples of mixed instances, now and then with a sample the writer invalidated),
 * the third sends each sample alone. The protocol numbers messages, batches by their own numbers and samples by theirs.
 * A reliable writer's messages arrive out of order with holes; each arrival passes the protocol's lowest number not yet
 * received and the one after this arrival, as the reliable protocol does; holes are filled later, given up (lostData to
 * the end of the hole), or passed by the writer's first available number (lostData past messages that wait in the
 * reader). A best-effort writer's messages arrive in order, some never. Writers are removed in the middle and matched
 * again; the reader reads everything after every step and takes it all now and then. The reader is KEEP_ALL with
 * max_samples, or KEEP_LAST of depth 1 to 3 (a best-effort one also with max_samples), with or without
 * max_samples_per_remote_writer, destination order by source timestamp of the instance or of the topic (the writers'
 * clocks give equal and decreasing stamps), or coherent access (writers group messages into sets). A reference model
 * says for every arrival and loss what is accepted, refused, lost and rejected, and after every step the readable
 * samples of every instance (with their numbers), the samples the reader holds and those each writer's queue keeps
 * agree with it. At the end everything arrives or is given up, is taken, and no entry is left waiting.
 *
 * The model's rules: a reliable writer's messages are committed in the protocol's order once nothing before them is
 * missing, their samples in order; KEEP_LAST keeps an instance's newest samples; KEEP_ALL refuses a message whose live
 * samples do not fit max_samples beside the samples held (readable or waiting), rejected and not counted lost (a
 * refused reliable message comes again, a refused best-effort one is gone); a batch with more live samples than
 * max_samples_per_remote_writer can never fit: it is counted lost and rejected and taken care of. A full best-effort
 * KEEP_LAST reader makes room entry by entry of the arrival: from the entry's instance's oldest entry (only from it),
 * else from instances keeping more than one sample, oldest first, else from any; an arrival still without room is
 * refused, and what it pushed out stays out. A batch is one entry per run of samples of one instance. By source
 * timestamp a sample passes when its stamp is later than the last admitted before its entry, or equal from a writer of
 * a GUID not greater. Under coherent access a set is complete once a received message of another set or of none follows
 * it; a loss cuts every set begun at or below the highest number it gave up and not found complete (a set is numbered by
 * its first message, so a number lost below a set is none of it), whose members are then dropped and counted lost with
 * reason 4, and so does a set still open whose waiting messages alone fill max_samples (the message that would end it
 * could never fit); a best-effort writer's set members are refused uncounted.
 *
 * A loss declares lost only the numbers that never came: messages that wait in the reader below the number the writer
 * declares lost were received, and are committed in order with the rest (the protocol does not count them lost, so a
 * discard would lose them uncounted); only those of a set the loss cut go, counted lost.
 */

namespace {

const QELNtpTime CollatorModelBatch_now = {10, 0};
const int CollatorModelBatch_writers = 3; /* 1 and 2 batch their samples, 3 sends each alone */
const int CollatorModelBatch_keys = 3;

struct CollatorModelBatchCase {
    const char *name;
    bool reliable;
    int32_t depth; /* KEEP_LAST of this depth; 0 KEEP_ALL */
    int32_t maxSamples;
    int32_t maxSamplesPerRemoteWriter;
    int32_t order; /* destination order by source timestamp: 0 none, 1 of the instance, 2 of the topic */
    bool coherent; /* coherent access of topic scope: writers group messages into sets */
};

const CollatorModelBatchCase CollatorModelBatch_cases[] = {
    {"ReliableKeepAll", true, 0, -1, -1, 0, false},
    {"ReliableKeepAllMaxSamples", true, 0, 8, -1, 0, false},
    {"ReliableKeepLast1", true, 1, -1, -1, 0, false},
    {"ReliableKeepLast2WriterLimit", true, 2, -1, 3, 0, false},
    {"ReliableKeepAllBothLimits", true, 0, 10, 3, 0, false},
    {"BestEffortKeepAllMaxSamples", false, 0, 6, -1, 0, false},
    {"BestEffortKeepLast2", false, 2, -1, -1, 0, false},
    {"BestEffortKeepLast1WriterLimit", false, 1, -1, 3, 0, false},
    {"BestEffortKeepLast3MaxSamples", false, 3, 5, -1, 0, false},
    {"BestEffortKeepLast1MaxSamples", false, 1, 2, -1, 0, false},
    {"BestEffortKeepLast2MaxSamplesBySource", false, 2, 4, -1, 1, false},
    {"ReliableKeepAllBySource", true, 0, -1, -1, 1, false},
    {"ReliableKeepAllMaxSamplesBySourceOfTopic", true, 0, 9, -1, 2, false},
    {"ReliableKeepLast2BySource", true, 2, -1, 3, 1, false},
    {"BestEffortKeepAllMaxSamplesBySource", false, 0, 7, -1, 1, false},
    {"BestEffortKeepLast1BySourceOfTopic", false, 1, -1, -1, 2, false},
    {"CoherentKeepAll", true, 0, -1, -1, 0, true},
    {"CoherentKeepAllMaxSamples", true, 0, 10, -1, 0, true},
    {"CoherentKeepLast2", true, 2, -1, -1, 0, true},
    {"CoherentKeepAllBySource", true, 0, -1, -1, 1, true},
    {"CoherentBestEffortKeepLast2", false, 2, -1, -1, 0, true},
};

struct CollatorModelBatchParam {
    CollatorModelBatchCase config;
    uint32_t seed;
};

/* A message of a writer: one DATA or one DATA_BATCH; a sample of key 0 was invalidated by the writer. */
struct CollatorModelBatchMessage {
    enum State { Unsent, Waiting, Done };
    int64_t firstSample = 0;
    std::vector<int> keys;
    std::vector<uint32_t> stamps; /* each sample's source timestamp: {1, stamp} */
    int64_t set = -1;             /* the coherent set: the number of its first message; -1 none */
    State state = Unsent;

    int32_t live() const
    {
        return (int32_t)std::count_if(keys.begin(), keys.end(), [](int key) { return key != 0; });
    }
};

struct CollatorModelBatchWriter {
    PRESCstReaderCollatorRemoteWriterQueue *queue = nullptr;
    int generation = 0;
    int64_t nextMessage = 0;
    int64_t nextSample = 0;
    std::map<int64_t, CollatorModelBatchMessage> messages; /* by protocol number */
    int64_t openSet = -1;
    int64_t completeSet = -1; /* the highest set the reader found complete */
    std::set<int64_t> broken; /* sets a loss cut before they were found complete */

    /* The protocol's lowest number neither received nor given up. */
    int64_t lead() const
    {
        for (const auto &m : messages) {
            if (m.second.state == CollatorModelBatchMessage::Unsent) {
                return m.first;
            }
        }
        return nextMessage;
    }
    int32_t waiting() const
    {
        int32_t n = 0;
        for (const auto &m : messages) {
            n += m.second.state == CollatorModelBatchMessage::Waiting ? m.second.live() : 0;
        }
        return n;
    }
};

/* A readable entry: samples of one instance, by number. */
struct CollatorModelBatchEntry {
    int key;
    std::vector<int64_t> sns;
};

/* The last source timestamp admitted and its writer, of an instance or of the topic. */
struct CollatorModelBatchStamp {
    uint32_t stamp = 0;
    MIGRtpsGuid writer = {};
};

struct CollatorModelBatchOutcome {
    bool accepted = true;
    int32_t lost = 0;
    int32_t lostReason = 0;
    int32_t rejected = 0;
    int32_t rejectedReason = 0;

    bool operator==(const CollatorModelBatchOutcome &o) const
    {
        return accepted == o.accepted && lost == o.lost && rejected == o.rejected &&
               (lost == 0 || lostReason == o.lostReason) && (rejected == 0 || rejectedReason == o.rejectedReason);
    }
    std::string str() const
    {
        std::ostringstream s;
        s << (accepted ? "accepted" : "refused") << " lost " << lost << "/" << lostReason << " rejected " << rejected
          << "/" << rejectedReason;
        return s.str();
    }
};

class CollatorModelBatchTest : public ::testing::TestWithParam<CollatorModelBatchParam> {
protected:
    const CollatorModelBatchCase &config() const { return GetParam().config; }

    void SetUp() override
    {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind =
            config().reliable ? PRES_READER_QUEUE_RELIABILITY_RELIABLE : PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property.history.kind = config().depth > 0 ? 0 : 1;
        property.history.depth = config().depth > 0 ? config().depth : 1;
        property.sampleAllocation.maximal = config().maxSamples;
        property.maxSamplesPerRemoteWriter = config().maxSamplesPerRemoteWriter;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.presentation.coherentAccess = config().coherent ? QEL_TRUE : QEL_FALSE;
        property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
        if (config().order > 0) {
            property.destinationOrder.kind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
            property.destinationOrder.scope = config().order - 1;
        }
        bench_.reset(new CollatorReceiveBench(property));
        ASSERT_NE(nullptr, bench_->collator);
        random_.seed(GetParam().seed);
        for (int w = 1; w <= CollatorModelBatch_writers; ++w) {
            match(w);
            ASSERT_NE(nullptr, writers_[w].queue);
        }
    }

    void TearDown() override
    {
        for (int w = 1; w <= CollatorModelBatch_writers; ++w) {
            unmatch(w);
        }
        bench_.reset();
    }

    uint32_t random() { return random_(); }

    /* A writer of a new generation: its numbers start apart from every earlier one's. */
    void match(int w)
    {
        CollatorModelBatchWriter &writer = writers_[w];
        ++writer.generation;
        writer.messages.clear();
        writer.openSet = writer.completeSet = -1;
        writer.broken.clear();
        writer.nextMessage = 100000 * w + 1000 * writer.generation + 1;
        writer.nextSample = 100000 * w + 1000 * writer.generation + 501;
        writer.queue = bench_->writer((uint32_t)(w + 10 * writer.generation));
    }

    void unmatch(int w)
    {
        CollatorModelBatchWriter &writer = writers_[w];
        if (writer.queue == nullptr) {
            return;
        }
        uint32_t mask = 0;
        PRESCstReaderCollator_returnRemoteWriterQueue(bench_->collator, writer.queue, &mask, bench_->changes,
                                                      &CollatorModelBatch_now, &CollatorModelBatch_now, QEL_TRUE);
        writer.queue = nullptr;
    }

    void write(int w, std::ostream &what)
    {
        CollatorModelBatchWriter &writer = writers_[w];
        CollatorModelBatchMessage m;
        const bool batching = w != 3;
        /* Without batches a sample's number is its message's. */
        m.firstSample = batching ? writer.nextSample : writer.nextMessage;
        const int count = batching ? 1 + (int)(random() % 4) : 1;
        for (int i = 0; i < count; ++i) {
            m.keys.push_back(1 + (int)(random() % CollatorModelBatch_keys));
        }
        if (batching && count > 1 && random() % 4 == 0) {
            m.keys[random() % count] = 0;
        }
        /*
         * The writers' clocks: mostly ahead, one message in four behind the last one stamped, now and then equal
         * to another writer's; in a batch they never go back.
         */
        clock_ += random() % 2;
        uint32_t stamp = clock_ - (random() % 4 == 0 ? random() % 3 : 0);
        for (int i = 0; i < count; ++i) {
            stamp += i > 0 ? random() % 2 : 0;
            m.stamps.push_back(stamp);
        }
        writer.nextSample += count;
        if (config().coherent) {
            /* A set runs over a few messages; the next one in another set or in none ends it. */
            const uint32_t choice = random() % 6;
            if (choice == 0 || (writer.openSet < 0 && choice == 1)) {
                writer.openSet = writer.nextMessage;
            } else if (choice == 2) {
                writer.openSet = -1;
            }
            m.set = writer.openSet;
        }
        what << "write w" << w << " #" << writer.nextMessage << " from " << m.firstSample << " keys";
        for (int i = 0; i < count; ++i) {
            what << " " << m.keys[i] << "@" << m.stamps[i];
        }
        if (m.set >= 0) {
            what << " in set " << m.set;
        }
        writer.messages[writer.nextMessage++] = m;
    }

    /*
     * The model's committal: a reliable writer's waiting messages below the protocol's lead, in order. Under
     * coherent access a set is complete once a received message of another set (or of none) follows it; a set's
     * messages wait until it is, and those of a set a loss cut go, counted lost.
     */
    void commitModel(int w, CollatorModelBatchOutcome &out)
    {
        CollatorModelBatchWriter &writer = writers_[w];
        const int64_t lead = writer.lead();
        const CollatorModelBatchMessage *first = nullptr;
        const CollatorModelBatchMessage *previous = nullptr;
        for (const auto &m : writer.messages) {
            if (m.first >= lead) {
                break;
            }
            if (m.second.state != CollatorModelBatchMessage::Waiting) {
                continue;
            }
            if (previous != nullptr && previous->set >= 0 && m.second.set != previous->set) {
                writer.completeSet = std::max(writer.completeSet, previous->set);
            }
            if (first == nullptr) {
                first = &m.second;
            }
            previous = &m.second;
        }
        /*
         * An open set whose waiting messages alone fill max_samples can never be completed: the message that would
         * end it finds no room. It goes as a loss would cut it.
         */
        if (config().coherent && config().maxSamples >= 0 && first != nullptr && first->set >= 0 &&
            first->set == previous->set && first->set > writer.completeSet && writer.waiting() >= config().maxSamples) {
            writer.broken.insert(first->set);
        }
        for (auto &m : writer.messages) {
            if (m.first >= lead) {
                break;
            }
            if (m.second.state != CollatorModelBatchMessage::Waiting) {
                continue;
            }
            if (m.second.set >= 0 && writer.broken.count(m.second.set) != 0) {
                out.lost += m.second.live();
                out.lostReason = PRES_CST_READER_COLLATOR_LOST_INCOMPLETE_COHERENT_SET;
                m.second.state = CollatorModelBatchMessage::Done;
                continue;
            }
            if (m.second.set > writer.completeSet) {
                break;
            }
            show(w, m.second);
            m.second.state = CollatorModelBatchMessage::Done;
        }
    }

    /*
     * A message becomes readable entry by entry: a run of live samples of one instance. By source timestamp, each
     * sample of an entry is judged against the last stamp admitted before the entry (of its instance or of the
     * topic): later, or equal from a writer whose GUID is not greater, passes; the entry's last sample left sets
     * both the instance's and the topic's.
     */
    void show(int w, const CollatorModelBatchMessage &m)
    {
        const MIGRtpsGuid &guid = writers_[w].queue->writerGuid;
        size_t i = 0;
        while (i < m.keys.size()) {
            if (m.keys[i] == 0) {
                ++i;
                continue;
            }
            const int key = m.keys[i];
            std::vector<size_t> entry;
            for (; i < m.keys.size() && (m.keys[i] == key || m.keys[i] == 0); ++i) {
                if (m.keys[i] != 0) {
                    entry.push_back(i);
                }
            }
            const CollatorModelBatchStamp reference = config().order == 2 ? topicStamp_ : stamps_[key];
            CollatorModelBatchEntry admitted = {key, {}};
            uint32_t last = 0;
            for (size_t j : entry) {
                if (config().order > 0 && !(m.stamps[j] > reference.stamp ||
                                            (m.stamps[j] == reference.stamp &&
                                             PRESCstReaderCollator_compareGuid(&guid, &reference.writer) <= 0))) {
                    continue;
                }
                last = m.stamps[j];
                admitted.sns.push_back(m.firstSample + (int64_t)j);
            }
            if (admitted.sns.empty()) {
                continue;
            }
            stamps_[key].stamp = topicStamp_.stamp = last;
            stamps_[key].writer = topicStamp_.writer = guid;
            /* KEEP_LAST: the instance's oldest samples go for the entry's, then the entry's own first. */
            int32_t excess = config().depth > 0 ? held(key) + (int32_t)admitted.sns.size() - config().depth : 0;
            for (auto it = polled_.begin(); it != polled_.end() && excess > 0;) {
                while (it->key == key && !it->sns.empty() && excess > 0) {
                    it->sns.erase(it->sns.begin());
                    --excess;
                }
                it = it->sns.empty() ? polled_.erase(it) : std::next(it);
            }
            admitted.sns.erase(admitted.sns.begin(), admitted.sns.begin() + std::max(excess, 0));
            polled_.push_back(admitted);
        }
    }

    /* The readable samples of key, or of every instance. */
    int32_t held(int key = 0) const
    {
        int32_t n = 0;
        for (const CollatorModelBatchEntry &e : polled_) {
            n += key == 0 || e.key == key ? (int32_t)e.sns.size() : 0;
        }
        return n;
    }

    /*
     * Room for an arrival in a full KEEP_LAST reader, wanted samples pushed out for an entry of key: from its
     * instance's oldest entry (only that one, as many as it has up to wanted; a single sample's from a
     * one-sample entry); with nothing of its instance held, from instances that keep more than one sample, oldest
     * first, then from any.
     */
    void pushOut(int key, int32_t wanted, bool batch)
    {
        int32_t dropped = 0;
        for (auto it = polled_.begin(); it != polled_.end(); ++it) {
            if (it->key != key) {
                continue;
            }
            const int32_t n = batch || it->sns.size() > 1 ? std::min(wanted, (int32_t)it->sns.size()) : 1;
            it->sns.erase(it->sns.begin(), it->sns.begin() + n);
            if (it->sns.empty()) {
                polled_.erase(it);
            }
            return;
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (auto it = polled_.begin(); it != polled_.end() && dropped < wanted;) {
                while (!it->sns.empty() && dropped < wanted && (pass == 1 || held(it->key) > 1)) {
                    it->sns.erase(it->sns.begin());
                    ++dropped;
                }
                it = it->sns.empty() ? polled_.erase(it) : std::next(it);
            }
        }
    }

    /* The entries a message builds: a run of live samples of one instance each, by their keys. */
    static std::vector<std::pair<int, int32_t>> entriesOf(const CollatorModelBatchMessage &m)
    {
        std::vector<std::pair<int, int32_t>> entries;
        for (int key : m.keys) {
            if (key == 0) {
                continue;
            }
            if (entries.empty() || entries.back().first != key) {
                entries.push_back({key, 0});
            }
            ++entries.back().second;
        }
        return entries;
    }

    int32_t heldModel() const
    {
        int32_t n = 0;
        n += held();
        for (int w = 1; w <= CollatorModelBatch_writers; ++w) {
            n += writers_[w].waiting();
        }
        return n;
    }

    /* What the model says of the arrival of message number sn of w. */
    CollatorModelBatchOutcome arriveModel(int w, int64_t sn)
    {
        CollatorModelBatchWriter &writer = writers_[w];
        CollatorModelBatchMessage &m = writer.messages.at(sn);
        CollatorModelBatchOutcome out;
        const int32_t n = m.live();
        const bool batch = w != 3;
        if (batch && config().maxSamplesPerRemoteWriter >= 0 && n > config().maxSamplesPerRemoteWriter) {
            out.lost = out.rejected = n;
            out.lostReason = out.rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER;
            m.state = CollatorModelBatchMessage::Done;
        } else if (!config().reliable && config().depth > 0 && config().maxSamples >= 0 && n > 0 &&
                   heldModel() + n > config().maxSamples) {
            /* A best-effort arrival may push older samples out, entry by entry, until it fits; else it is refused. */
            for (const auto &e : entriesOf(m)) {
                if (heldModel() + n > config().maxSamples) {
                    pushOut(e.first, heldModel() + n - config().maxSamples, w != 3);
                }
            }
            if (heldModel() + n > config().maxSamples) {
                out.accepted = false;
                out.rejected = n;
                out.rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES;
            } else {
                show(w, m);
            }
            m.state = CollatorModelBatchMessage::Done;
        } else if (config().depth == 0 && config().maxSamples >= 0 && n > 0 && heldModel() + n > config().maxSamples) {
            out.accepted = false;
            out.rejected = n;
            out.rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES;
            m.state = config().reliable ? CollatorModelBatchMessage::Unsent : CollatorModelBatchMessage::Done;
        } else if (config().reliable) {
            m.state = CollatorModelBatchMessage::Waiting;
        } else if (config().coherent && m.set >= 0) {
            /* A best-effort writer cannot complete a set: its members are refused, uncounted, and gone. */
            out.accepted = false;
            m.state = CollatorModelBatchMessage::Done;
        } else {
            show(w, m);
            m.state = CollatorModelBatchMessage::Done;
        }
        if (config().reliable) {
            commitModel(w, out);
        }
        return out;
    }

    COMMENDReceivedSample message(int w, int64_t sn, std::vector<CollatorReceiveBatch> &keep)
    {
        const CollatorModelBatchMessage &m = writers_[w].messages.at(sn);
        COMMENDReceivedSample received;
        if (w == 3) {
            received = bench_->data((uint8_t)m.keys[0], m.firstSample);
            received.sample.writerSn = REDASequenceNumber_fromInt64(sn);
            received.sample.secondSn = REDASequenceNumber_fromInt64(m.firstSample);
            received.sample.sourceTimestamp = {1, m.stamps[0]};
        } else {
            std::vector<uint8_t> keys(m.keys.begin(), m.keys.end());
            keep.emplace_back(keys, m.stamps);
            for (size_t i = 0; i < m.keys.size(); ++i) {
                if (m.keys[i] == 0) {
                    keep.back().invalidate(i);
                }
            }
            received = keep.back().received(sn, m.live(), m.firstSample);
        }
        if (m.set >= 0) {
            CollatorModelCoherent_inSet(*bench_, received, m.set);
        }
        received.writerGuid = writers_[w].queue->writerGuid;
        return received;
    }

    /* Delivers message sn of w as the protocol does; a disagreement with the model is noted. */
    void arrive(int w, int64_t sn, std::ostream &what)
    {
        CollatorModelBatchWriter &writer = writers_[w];
        const int64_t first = writer.lead();
        std::vector<CollatorReceiveBatch> keep;
        const COMMENDReceivedSample received = message(w, sn, keep);
        writer.messages.at(sn).state = CollatorModelBatchMessage::Waiting; /* the protocol's bit is set */
        const int64_t next = writer.lead();
        writer.messages.at(sn).state = CollatorModelBatchMessage::Unsent;
        what << "arrive w" << w << " #" << sn << " first " << first << " next " << next;
        const CollatorModelBatchOutcome expected = arriveModel(w, sn);

        CollatorModelBatchOutcome actual;
        QELBool available = QEL_FALSE;
        PRESCstReaderCollatorKeyHash rejectedInstance;
        uint32_t qosMask = 0;
        uint32_t mask = 0;
        const REDASequenceNumber firstSn = REDASequenceNumber_fromInt64(first);
        const REDASequenceNumber nextSn = REDASequenceNumber_fromInt64(next);
        actual.accepted = PRESCstReaderCollator_newData(bench_->collator, &available, &actual.lost, &actual.lostReason,
                                                        &actual.rejected, &actual.rejectedReason, &rejectedInstance,
                                                        &qosMask, writer.queue, &firstSn, &nextSn, QEL_TRUE, &received,
                                                        nullptr, nullptr, 0, -1, &CollatorModelBatch_now,
                                                        &CollatorModelBatch_now, &mask, bench_->changes, nullptr) != 0;
        what << " -> " << actual.str();
        if (!(expected == actual)) {
            wrong_ << "arrival: expected " << expected.str() << "; ";
        }
    }

    /*
     * The protocol gives up the lowest hole of w, or every number below one past a waiting message (the writer's
     * first available number passed it), then commits up to its lead, as it does.
     */
    void lose(int w, bool pastWaiting, std::ostream &what)
    {
        CollatorModelBatchWriter &writer = writers_[w];
        const int64_t first = writer.lead();
        if (first == writer.nextMessage) {
            what << "nothing missing w" << w;
            return;
        }
        int64_t below = first;
        if (pastWaiting) {
            std::vector<int64_t> waiting;
            for (const auto &m : writer.messages) {
                if (m.second.state == CollatorModelBatchMessage::Waiting) {
                    waiting.push_back(m.first);
                }
            }
            if (waiting.empty()) {
                what << "nothing waiting w" << w;
                return;
            }
            below = waiting[random() % waiting.size()] + 1;
        } else {
            while (below < writer.nextMessage && writer.messages.at(below).state == CollatorModelBatchMessage::Unsent) {
                ++below;
            }
        }
        what << (pastWaiting ? "first available w" : "gap w") << w << " below " << below;
        /*
         * The numbers given up are those not received from the lead up; a set is numbered by its first message, so
         * only the sets begun at or below the highest of them and not found complete can no longer be.
         */
        int64_t highestLost = -1;
        for (const auto &m : writer.messages) {
            if (m.first >= first && m.first < below && m.second.state == CollatorModelBatchMessage::Unsent) {
                highestLost = m.first;
            }
        }
        for (auto &m : writer.messages) {
            if (m.first <= highestLost && m.second.set == m.first && m.first > writer.completeSet) {
                writer.broken.insert(m.first);
            }
        }
        CollatorModelBatchOutcome expected;
        for (auto &m : writer.messages) {
            if (m.first < first && m.second.state == CollatorModelBatchMessage::Waiting && m.second.set >= 0 &&
                writer.broken.count(m.second.set) != 0) {
                /* Waiting for its set below the lead: dropped, counted lost. */
                expected.lost += m.second.live();
                expected.lostReason = PRES_CST_READER_COLLATOR_LOST_INCOMPLETE_COHERENT_SET;
                m.second.state = CollatorModelBatchMessage::Done;
            } else if (m.first >= first && m.first < below && m.second.state == CollatorModelBatchMessage::Unsent) {
                m.second.state = CollatorModelBatchMessage::Done;
            }
        }
        commitModel(w, expected);
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        const REDASequenceNumber belowSn = REDASequenceNumber_fromInt64(below);
        PRESCstReaderCollator_lostData(bench_->collator, &counts, writer.queue, &belowSn, -1, &CollatorModelBatch_now,
                                       &CollatorModelBatch_now, &mask, bench_->changes);
        CollatorModelBatchOutcome actual;
        actual.lost = counts.lostCount;
        actual.lostReason = counts.lostReason;
        actual.rejected = counts.rejectedCount;
        actual.rejectedReason = counts.rejectedReason;
        /* Then the protocol's lead, past what it received after the lost numbers, is committed. */
        const REDASequenceNumber leadSn = REDASequenceNumber_fromInt64(writer.lead());
        memset(&counts, 0, sizeof(counts));
        PRESCstReaderCollator_commitData(bench_->collator, &counts, writer.queue, &leadSn, -1, &CollatorModelBatch_now,
                                         &CollatorModelBatch_now, &mask, bench_->changes);
        actual.lost += counts.lostCount;
        actual.rejected += counts.rejectedCount;
        if (counts.lostCount > 0) {
            actual.lostReason = counts.lostReason;
        }
        what << " -> " << actual.str();
        if (!(expected == actual)) {
            wrong_ << "loss: expected " << expected.str() << "; ";
        }
    }

    /* The readable samples with data, by instance, in the order read gives them. */
    std::map<int, std::vector<int64_t>> readAll(bool take)
    {
        std::map<int, std::vector<int64_t>> seen;
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0;
        int32_t infoCount = 0;
        uint32_t mask = 0;
        const QELBool ok = take ? PRESCstReaderCollator_take(bench_->collator, nullptr, &data, &dataCount, &infos,
                                                             &infoCount, nullptr, -1, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                             0xFFFFFFFFu, -1, nullptr, &mask, bench_->changes)
                                : PRESCstReaderCollator_read(bench_->collator, nullptr, &data, &dataCount, &infos,
                                                             &infoCount, nullptr, -1, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                             0xFFFFFFFFu, -1, nullptr, &mask, bench_->changes);
        if (!ok) {
            wrong_ << (take ? "take" : "read") << " failed; ";
            return seen;
        }
        for (int32_t i = 0; i < infoCount; ++i) {
            const PRESReaderQueueSampleInfo *info = infos[i];
            if (info->validData == 0) {
                continue;
            }
            const int64_t sn = REDASequenceNumber_toInt64(&info->virtualSequenceNumber);
            if (info->sourceTimestamp.sec != 1) {
                wrong_ << "sample " << sn << " has no source timestamp; ";
            }
            if (REDASequenceNumber_toInt64(&info->originalVirtualSequenceNumber) != sn) {
                wrong_ << "sample " << sn << " has original number "
                       << REDASequenceNumber_toInt64(&info->originalVirtualSequenceNumber) << "; ";
            }
            const int key = info->instanceHandle.value[0];
            if (static_cast<const unsigned char *>(data[i])[0] != key) {
                wrong_ << "sample " << sn << " of instance " << key << " holds key "
                       << (int)static_cast<const unsigned char *>(data[i])[0] << "; ";
            }
            seen[key].push_back(sn);
        }
        PRESCstReaderCollator_finish(bench_->collator, data, dataCount, infos, infoCount, &mask, nullptr);
        void **infoArray = reinterpret_cast<void **>(infos);
        PRESCstReaderCollator_returnSampleArrays(bench_->collator, &infoArray, &data);
        return seen;
    }

    static std::string str(const std::map<int, std::vector<int64_t>> &samples)
    {
        std::ostringstream s;
        for (const auto &k : samples) {
            if (k.second.empty()) {
                continue;
            }
            s << " k" << k.first << ":";
            for (int64_t sn : k.second) {
                s << " " << sn;
            }
        }
        return s.str();
    }

    /* What the queue shows and holds against the model; empty when they agree. */
    std::string disagreement(bool take)
    {
        std::map<int, std::vector<int64_t>> expected;
        for (const CollatorModelBatchEntry &e : polled_) {
            expected[e.key].insert(expected[e.key].end(), e.sns.begin(), e.sns.end());
        }
        const std::map<int, std::vector<int64_t>> seen = readAll(take);
        std::ostringstream s;
        s << wrong_.str();
        wrong_.str("");
        if (seen != expected) {
            s << "readable:" << str(seen) << " model:" << str(expected) << "; ";
        }
        if (take) {
            polled_.clear();
        }
        if (bench_->collator->cachedSampleCount != heldModel()) {
            s << "held " << bench_->collator->cachedSampleCount << " model " << heldModel() << "; ";
        }
        for (int w = 1; w <= CollatorModelBatch_writers; ++w) {
            const CollatorModelBatchWriter &writer = writers_[w];
            if (writer.queue != nullptr && writer.queue->queuedSampleCount != writer.waiting()) {
                s << "w" << w << " waiting " << writer.queue->queuedSampleCount << " model " << writer.waiting()
                  << "; ";
            }
        }
        /* An instance the reader no longer holds (no writer, nothing to read) takes its last stamp with it. */
        for (auto &k : stamps_) {
            PRESCstReaderCollatorKeyHash keyHash;
            memset(&keyHash, 0, sizeof(keyHash));
            keyHash.value[0] = (unsigned char)k.first;
            keyHash.length = 16;
            if (PRESCstReaderCollator_findKeyedEntry(bench_->collator, &keyHash) == nullptr) {
                k.second = CollatorModelBatchStamp();
            }
        }
        return s.str();
    }

    std::string trail() const { return CollatorModelRun_trail(GetParam().seed, history_); }

    /* One random step; its record goes into the history. */
    void step()
    {
        std::ostringstream what;
        const int w = 1 + (int)(random() % CollatorModelBatch_writers);
        CollatorModelBatchWriter &writer = writers_[w];
        const uint32_t action = random() % 20;
        bool take = false;
        if (action < 7) {
            write(w, what);
            if (random() % 3 != 0) {
                what << "; ";
                arrive(w, writer.nextMessage - 1, what);
            }
        } else if (action < 12) {
            std::vector<int64_t> unsent;
            for (const auto &m : writer.messages) {
                if (m.second.state == CollatorModelBatchMessage::Unsent) {
                    unsent.push_back(m.first);
                }
            }
            if (unsent.empty()) {
                what << "nothing unsent w" << w;
            } else if (config().reliable) {
                arrive(w, unsent[random() % unsent.size()], what);
            } else {
                /* A best-effort writer's later message passes the earlier ones for good. */
                const int64_t sn = unsent[random() % unsent.size()];
                for (auto &m : writer.messages) {
                    if (m.first < sn && m.second.state == CollatorModelBatchMessage::Unsent) {
                        m.second.state = CollatorModelBatchMessage::Done;
                    }
                }
                arrive(w, sn, what);
            }
        } else if (action < 14 && config().reliable) {
            lose(w, action == 13, what);
        } else if (action == 14) {
            what << "rematch w" << w;
            unmatch(w);
            for (auto &m : writer.messages) {
                m.second.state = CollatorModelBatchMessage::Done;
            }
            match(w);
        } else if (action < 17) {
            what << "take all";
            take = true;
        } else {
            what << "read";
        }
        history_.push_back(what.str());
        const std::string wrong = disagreement(take);
        ASSERT_EQ("", wrong) << "after " << what.str() << "\n" << trail();
    }

    std::unique_ptr<CollatorReceiveBench> bench_;
    std::mt19937 random_;
    CollatorModelBatchWriter writers_[CollatorModelBatch_writers + 1];
    std::list<CollatorModelBatchEntry> polled_; /* the readable entries in admission order */
    uint32_t clock_ = 1000;
    std::map<int, CollatorModelBatchStamp> stamps_; /* by instance */
    CollatorModelBatchStamp topicStamp_;
    std::ostringstream wrong_;
    std::vector<std::string> history_;
};

TEST_P(CollatorModelBatchTest, AgreesWithTheModel)
{
    for (int i = 0; i < 300; ++i) {
        ASSERT_NO_FATAL_FAILURE(step());
    }
    /*
     * Everything still unsent arrives, taking what is readable to make room, until nothing waits. Without the
     * protocol's reserved counts the samples waiting behind a hole may fill max_samples and keep refusing it: the
     * protocol gives such a hole up.
     */
    for (int w = 1; w <= CollatorModelBatch_writers; ++w) {
        if (config().coherent && writers_[w].openSet >= 0) {
            /* The writer's last set ends with a message in none. */
            std::ostringstream what;
            while (writers_[w].openSet >= 0) {
                write(w, what);
            }
            history_.push_back(what.str());
        }
    }
    for (bool unsent = true; unsent;) {
        unsent = false;
        for (int w = 1; w <= CollatorModelBatch_writers; ++w) {
            std::ostringstream what;
            what << "take all; ";
            const std::string wrong = disagreement(true);
            ASSERT_EQ("", wrong) << "at the end\n" << trail();
            const CollatorModelBatchWriter &writer = writers_[w];
            for (const auto &m : writer.messages) {
                if (m.second.state == CollatorModelBatchMessage::Unsent) {
                    unsent = true;
                    const int64_t sn = m.first;
                    arrive(w, sn, what);
                    if (writer.messages.at(sn).state == CollatorModelBatchMessage::Unsent) {
                        what << "; ";
                        lose(w, false, what);
                    }
                    break;
                }
            }
            history_.push_back(what.str());
            ASSERT_EQ("", disagreement(false)) << "at the end\n" << trail();
        }
    }
    ASSERT_EQ("", disagreement(true)) << "at the end\n" << trail();
    for (int w = 1; w <= CollatorModelBatch_writers; ++w) {
        for (const auto &m : writers_[w].messages) {
            EXPECT_EQ(CollatorModelBatchMessage::Done, m.second.state) << "w" << w << " #" << m.first;
        }
        EXPECT_EQ(0, writers_[w].queue->queuedSampleCount) << "w" << w;
    }
    EXPECT_EQ(0, bench_->collator->cachedSampleCount);
    EXPECT_EQ(0, bench_->collator->outstandingLoanCount);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CollatorModelBatchTest,
    ::testing::ValuesIn(CollatorModelRun_params<CollatorModelBatchParam>(CollatorModelBatch_cases)),
    CollatorModelRun_name<CollatorModelBatchParam>);

/*
 * A writer that batches numbers its batches apart from its samples: its second batch, numbered 2, carries samples
 * 5 to 7. The reader reports the samples' own numbers, not the batch's.
 */
TEST(CollatorModelBatchExample, ABatchsSamplesAreNumberedFromItsFirstSampleNotFromTheBatch)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.history.kind = 1;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_NE(nullptr, writer);
    CollatorReceiveBatch first({1, 1, 2, 2});
    CollatorReceiveBatch second({1, 2, 2});
    const struct {
        CollatorReceiveBatch *batch;
        int64_t sn, firstSample, firstRelevant;
        int32_t count;
    } arrivals[] = {{&first, 1, 1, 1, 4}, {&second, 2, 5, 2, 3}};
    for (const auto &a : arrivals) {
        COMMENDReceivedSample received = a.batch->received(a.sn, a.count, a.firstSample);
        received.writerGuid = writer->writerGuid;
        ASSERT_TRUE(bench.receive(writer, received, a.firstRelevant).result);
    }
    CollatorReceiveLoan loan;
    ASSERT_TRUE(bench.take(loan));
    std::map<int, std::vector<int64_t>> numbers;
    for (int32_t i = 0; i < loan.infoCount; ++i) {
        numbers[loan.infos[i]->instanceHandle.value[0]].push_back(
            REDASequenceNumber_toInt64(&loan.infos[i]->virtualSequenceNumber));
    }
    bench.finish(loan);
    EXPECT_EQ((std::map<int, std::vector<int64_t>>{{1, {1, 2, 5}}, {2, {3, 4, 6, 7}}}), numbers);
}

/*
 * A full KEEP_LAST queue makes room for a single sample from its instance's oldest entry. When that entry came from
 * a batch and holds two samples, only its first goes; the second stays readable and every count follows.
 */
TEST(CollatorModelBatchExample, ASingleSamplePushesOutOnlyTheFirstSampleOfItsInstancesOldestBatchEntry)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    property.history.kind = 0;
    property.history.depth = 10;
    property.sampleAllocation.maximal = 3;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_NE(nullptr, writer);
    CollatorReceiveBatch batch({1, 1});
    COMMENDReceivedSample received = batch.received(1, 2);
    received.writerGuid = writer->writerGuid;
    ASSERT_TRUE(bench.receive(writer, received).result);
    for (const auto &sample : {std::make_pair(2, 3), std::make_pair(1, 4)}) {
        received = bench.data((uint8_t)sample.first, sample.second);
        received.writerGuid = writer->writerGuid;
        const CollatorReceiveBench::Result out = bench.receive(writer, received);
        ASSERT_TRUE(out.result);
        EXPECT_EQ(0, out.lostCount + out.rejectedCount);
    }
    std::map<int, std::vector<int64_t>> numbers;
    for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
        for (REDAInlineListNode *n = REDAInlineList_getFirst(&e->samples); n != nullptr; n = n->next) {
            numbers[e->keyHash.value[0]].push_back(
                REDASequenceNumber_toInt64(&reinterpret_cast<PRESCstReaderCollatorSample *>(n)->sn));
        }
    }
    EXPECT_EQ((std::map<int, std::vector<int64_t>>{{1, {2, 4}}, {2, {3}}}), numbers);
    EXPECT_EQ(3, bench.collator->cachedSampleCount);
    EXPECT_EQ(3, bench.collator->remoteWriterSampleCount);
    /* The newest entry is the instance's that made room. */
    ASSERT_NE(nullptr, bench.collator->entryListTail);
    ASSERT_NE(nullptr, bench.collator->entryListTail->instanceEntry);
    EXPECT_EQ(2, bench.collator->entryListTail->instanceEntry->sampleCount);
    EXPECT_EQ(3, bench.takeAll());
    EXPECT_EQ(0, bench.collator->cachedSampleCount);
    EXPECT_EQ(0, bench.collator->remoteWriterSampleCount);
}

} // namespace
