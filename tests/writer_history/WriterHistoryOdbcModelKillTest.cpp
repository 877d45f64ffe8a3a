#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mig/AppAck.h"
#include "support/ManualClock.h"
#include "writer_history/OdbcPluginFixture.h"

/*
 * A keyed writer's database history beside a model of what a writer must keep: the samples (number, instance, kind,
 * which reader acknowledged them by protocol and by application, whether the durable subscription has them), and
 * each instance's registration and disposal. Random but legal writes, disposes, unregisters, registrations,
 * acknowledgements of two readers, application acknowledgements and lifespan expiries on the test's clock run against
 * both; after every step the history must hold what the model holds. Once per run the writer process is killed with
 * SIGKILL in the middle of a step and a history made again over its tables must give back every sample whose add
 * returned and every instance as it was; the run then goes on with the restored history. A restored history counts
 * every stored sample as acknowledged by the protocol and the applications; what the durable subscription
 * acknowledged stays in the rows. Each reader's application acknowledgement states its whole acknowledged set.
 */

namespace {

constexpr int odbcKillModelKeys = 4;
constexpr int64_t odbcKillModelLifespan = 3;

struct OdbcKillModelConfig {
    const char *name;
    int32_t historyKind; /* 0 keep last, 1 keep all */
    int32_t depth;
    int32_t maxSamples;
    int32_t maxSamplesPerInstance;
    int32_t ackKind; /* 0 protocol, 1 application */
    int32_t durable;
    bool durableSubscription; /* "audit", quorum 1, reader A its member */
    const char *inMemoryState;
};

struct OdbcKillModelSample {
    int key;
    int32_t kind;
    int64_t time;
    bool protocolAcked;
    bool appAckedA;
    bool appAckedB;
    bool durableAcked;
};

struct OdbcKillModelInstance {
    bool registered;
    bool disposed;
};

enum class OdbcKillModelOpKind { write, dispose, unregister, registerInstance, ack, appAck, tick, evict };

struct OdbcKillModelOp {
    OdbcKillModelOpKind kind;
    int key;
    int reader;     /* 0 A, 1 B */
    uint32_t first; /* ack: the reader's new first unacknowledged number; appAck: the interval */
    uint32_t last;
    int32_t expected; /* an add's result */
};

std::string OdbcKillModelOp_text(const OdbcKillModelOp &op)
{
    static const char *names[] = {"write", "dispose", "unregister", "register", "ack", "appAck", "tick", "evict"};
    std::ostringstream out;
    out << names[(int)op.kind];
    switch (op.kind) {
    case OdbcKillModelOpKind::ack:
        out << " reader "
            << "AB"[op.reader] << " below " << op.first;
        break;
    case OdbcKillModelOpKind::appAck:
        out << " reader "
            << "AB"[op.reader] << " [" << op.first << "," << op.last << "]";
        break;
    case OdbcKillModelOpKind::tick:
    case OdbcKillModelOpKind::evict:
        break;
    default:
        out << " key " << op.key << " expecting " << op.expected;
    }
    return out.str();
}

struct OdbcKillModel {
    OdbcKillModelConfig config;
    std::map<uint32_t, OdbcKillModelSample> samples;
    std::map<int, OdbcKillModelInstance> instances;
    uint32_t nextSn = 1;
    uint32_t acked[2] = {1, 1}; /* each reader's first unacknowledged number */
    uint32_t sentAck = 1;       /* the first number not acknowledged by every reader, as the history was told */
    int64_t now = 100;
    /* What each reader's application acknowledged so far: every acknowledgement states the whole set. */
    std::set<uint32_t> appAcked[2];

    bool reclaimable(const OdbcKillModelSample &s) const
    {
        return s.protocolAcked && (config.ackKind == 0 || (s.appAckedA && s.appAckedB)) &&
               (!config.durableSubscription || s.durableAcked);
    }
    int32_t nonReclaimable() const
    {
        int32_t count = 0;
        for (const auto &entry : samples) {
            count += reclaimable(entry.second) ? 0 : 1;
        }
        return count;
    }
    int samplesOf(int key) const
    {
        int count = 0;
        for (const auto &entry : samples) {
            count += entry.second.key == key ? 1 : 0;
        }
        return count;
    }
    /* An unregistered instance without samples is gone. */
    void dropGoneInstances()
    {
        for (auto it = instances.begin(); it != instances.end();) {
            it = !it->second.registered && samplesOf(it->first) == 0 ? instances.erase(it) : std::next(it);
        }
    }
    std::vector<uint32_t> reclaimableNumbers() const
    {
        std::vector<uint32_t> numbers;
        for (const auto &entry : samples) {
            if (reclaimable(entry.second)) {
                numbers.push_back(entry.first);
            }
        }
        return numbers;
    }
    /* A volatile history lets a sample go the moment nobody waits for it any more. */
    void releaseNewlyReclaimable(const std::vector<uint32_t> &before)
    {
        if (config.durable) {
            return;
        }
        for (auto it = samples.begin(); it != samples.end();) {
            const bool was = std::binary_search(before.begin(), before.end(), it->first);
            it = !was && reclaimable(it->second) ? samples.erase(it) : std::next(it);
        }
        dropGoneInstances();
    }
    /* The result an add of the kind to the key's instance must give. */
    int32_t add(int32_t kind, int key)
    {
        if (instances.find(key) == instances.end()) {
            instances[key] = {true, false};
        }
        if (config.historyKind == 1) {
            if (config.maxSamplesPerInstance != -1 && samplesOf(key) + 1 > config.maxSamplesPerInstance) {
                auto oldest = samples.end();
                for (auto it = samples.begin(); it != samples.end(); ++it) {
                    if (it->second.key == key && reclaimable(it->second)) {
                        oldest = it;
                        break;
                    }
                }
                if (oldest == samples.end()) {
                    return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
                }
                samples.erase(oldest);
            }
            if (config.maxSamples != -1 && (int32_t)samples.size() + 1 > config.maxSamples) {
                if (!reclaimable(samples.begin()->second)) {
                    return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
                }
                samples.erase(samples.begin());
            }
        }
        OdbcKillModelSample sample = {
            key, kind, now, false, config.ackKind == 0, config.ackKind == 0, !config.durableSubscription};
        samples[nextSn++] = sample;
        if (config.historyKind == 0 && samplesOf(key) > config.depth) {
            for (auto it = samples.begin(); it != samples.end(); ++it) {
                if (it->second.key == key) {
                    samples.erase(it);
                    break;
                }
            }
        }
        OdbcKillModelInstance &instance = instances[key];
        if (kind == HUVA_WRITER_HISTORY_KIND_WRITE) {
            instance = {true, false};
        } else if (kind == HUVA_WRITER_HISTORY_KIND_DISPOSE) {
            instance = {true, true};
        } else {
            instance.registered = false;
        }
        dropGoneInstances();
        return 0;
    }
    void registerInstance(int key)
    {
        auto found = instances.find(key);
        if (found == instances.end()) {
            instances[key] = {true, false};
        } else {
            found->second.registered = true;
        }
    }
    void acknowledge(int reader, uint32_t below)
    {
        const std::vector<uint32_t> before = reclaimableNumbers();
        acked[reader] = below;
        if (config.durableSubscription && reader == 0) {
            for (auto &entry : samples) {
                entry.second.durableAcked = entry.second.durableAcked || entry.first < below;
            }
        }
        const uint32_t all = std::min(acked[0], acked[1]);
        if (all > sentAck) {
            sentAck = all;
            for (auto &entry : samples) {
                entry.second.protocolAcked = entry.second.protocolAcked || entry.first < all;
            }
        }
        releaseNewlyReclaimable(before);
    }
    void appAcknowledge(int reader, uint32_t first, uint32_t last)
    {
        const std::vector<uint32_t> before = reclaimableNumbers();
        for (uint32_t sn = first; sn <= last; ++sn) {
            appAcked[reader].insert(sn);
        }
        for (auto it = samples.lower_bound(first); it != samples.end() && it->first <= last; ++it) {
            (reader == 0 ? it->second.appAckedA : it->second.appAckedB) = true;
        }
        releaseNewlyReclaimable(before);
    }
    void tick()
    {
        ++now;
        for (auto it = samples.begin(); it != samples.end();) {
            const bool expired =
                it->second.kind == HUVA_WRITER_HISTORY_KIND_WRITE && it->second.time <= now - odbcKillModelLifespan;
            it = expired ? samples.erase(it) : std::next(it);
        }
        dropGoneInstances();
    }
    /*
     * What a history made again over the tables holds: every stored sample counts as acknowledged by the protocol
     * and the applications; what the durable subscription acknowledged stays in its rows.
     */
    void restored()
    {
        for (auto &entry : samples) {
            entry.second.protocolAcked = true;
            entry.second.appAckedA = true;
            entry.second.appAckedB = true;
        }
    }
};

/* The model's samples: number:key, then acknowledged by the protocol, applications A and B, the subscription. */
std::string OdbcKillModel_text(const OdbcKillModel &model)
{
    std::ostringstream out;
    out << "model:";
    for (const auto &entry : model.samples) {
        const OdbcKillModelSample &s = entry.second;
        out << " " << entry.first << ":" << s.key << (s.protocolAcked ? "p" : "-") << (s.appAckedA ? "a" : "-")
            << (s.appAckedB ? "b" : "-") << (s.durableAcked ? "d" : "-");
    }
    return out.str();
}

/* The next legal operation for the model's state; the model applies it. */
OdbcKillModelOp OdbcKillModel_step(OdbcKillModel &model, std::mt19937 &random)
{
    OdbcKillModelOp op = {};
    const unsigned roll = random() % 100;
    op.key = 1 + (int)(random() % odbcKillModelKeys);
    const auto found = model.instances.find(op.key);
    const bool registered = found != model.instances.end() && found->second.registered;
    if (roll < 40) {
        op.kind = OdbcKillModelOpKind::write;
    } else if (roll < 47 && registered) {
        op.kind = OdbcKillModelOpKind::dispose;
    } else if (roll < 53 && registered) {
        op.kind = OdbcKillModelOpKind::unregister;
    } else if (roll < 57) {
        op.kind = OdbcKillModelOpKind::registerInstance;
    } else if (roll < 77) {
        op.kind = OdbcKillModelOpKind::ack;
        op.reader = (int)(random() % 2);
        const uint32_t from = model.acked[op.reader];
        op.first = std::min(from + (uint32_t)(random() % 5), model.nextSn);
    } else if (roll < 80) {
        /* The sample cache lets its samples go: what follows reads the rows. */
        op.kind = OdbcKillModelOpKind::evict;
    } else if (roll < 90 && model.config.ackKind != 0) {
        op.kind = OdbcKillModelOpKind::appAck;
        op.reader = (int)(random() % 2);
        /* An application acknowledges what its reader received, in any order. */
        const uint32_t received = model.acked[op.reader];
        op.first = 1 + (uint32_t)(random() % received);
        op.last = std::min(op.first + (uint32_t)(random() % 3), received - 1);
        if (op.last < op.first) {
            op.kind = OdbcKillModelOpKind::tick;
        }
    } else {
        op.kind = OdbcKillModelOpKind::tick;
    }
    switch (op.kind) {
    case OdbcKillModelOpKind::write:
        op.expected = model.add(HUVA_WRITER_HISTORY_KIND_WRITE, op.key);
        break;
    case OdbcKillModelOpKind::dispose:
        op.expected = model.add(HUVA_WRITER_HISTORY_KIND_DISPOSE, op.key);
        break;
    case OdbcKillModelOpKind::unregister:
        op.expected = model.add(HUVA_WRITER_HISTORY_KIND_UNREGISTER, op.key);
        break;
    case OdbcKillModelOpKind::registerInstance:
        model.registerInstance(op.key);
        break;
    case OdbcKillModelOpKind::ack:
        model.acknowledge(op.reader, op.first);
        break;
    case OdbcKillModelOpKind::appAck:
        model.appAcknowledge(op.reader, op.first, op.last);
        break;
    case OdbcKillModelOpKind::tick:
        model.tick();
        break;
    case OdbcKillModelOpKind::evict:
        break;
    }
    return op;
}

const OdbcKillModelConfig odbcKillModelConfigs[] = {
    {"keep last 1, durable, state in memory", 0, 1, -1, -1, 0, 1, false, "1"},
    {"keep last 3, volatile", 0, 3, -1, -1, 0, 0, false, "0"},
    {"keep last 3, application acknowledged, volatile", 0, 3, -1, -1, 1, 0, false, "0"},
    {"keep all of 8 and 3 per instance, application acknowledged, durable", 1, 0, 8, 3, 1, 1, false, "0"},
    {"keep all of 8, durable subscription", 1, 0, 8, -1, 0, 1, true, "0"},
    {"keep all of 6 and 3 per instance, volatile, state in memory", 1, 0, 6, 3, 0, 0, false, "1"},
};

class WriterHistoryOdbcModelKillTest : public OdbcOneHistoryTest {
protected:
    void configure(const OdbcKillModelConfig &config)
    {
        attributes_.set("in_memory_state", config.inMemoryState);
        attributes_.set("checkpoint_period", "0");
        attributes_.set("checkpoint_volume", "1");
        property_.historyKind = config.historyKind;
        property_.historyDepth = config.depth;
        property_.maxSamples = config.maxSamples;
        property_.maxSamplesPerInstance = config.maxSamplesPerInstance;
        property_.maxInstances = -1;
        property_.ackKind = config.ackKind;
        property_.maxRemoteReaders = 10;
        property_.maxAppAckRemoteReaders = 10;
        property_.initialVirtualWriters = 1;
        property_.maxVirtualWriters = 10;
        property_.durable = config.durable;
        property_.durableSubscriptionsEnabled = config.durableSubscription ? 1 : 0;
        property_.lifespan = {(int32_t)odbcKillModelLifespan, 0};
    }
    void resetDatabase()
    {
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
    }
    /* Makes the history on the test's clock and tells it its readers and subscription; "" or what failed. */
    std::string open(const OdbcKillModel &model, bool restore)
    {
        attributes_.set("restore", restore ? "1" : "0");
        testClock_.set((int32_t)model.now);
        HUVA_WriterHistory_Handle handle = nullptr;
        const int32_t created =
            plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr, &guid_,
                                           attributes_.seq(), &testClock_.parent, nullptr, area_);
        history_ = static_cast<WriterHistoryOdbc *>(handle);
        if (created != 0 || history_ == nullptr) {
            history_ = nullptr;
            return "create gave " + std::to_string(created);
        }
        int32_t reclaimed = 0;
        if (model.config.durableSubscription) {
            const HUVA_WriterHistory_DurableSubscription audit[] = {{"audit", 1}};
            if (plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, audit, 1) != 0) {
                return "set durable subscriptions failed";
            }
        }
        for (int reader = 0; reader < 2; ++reader) {
            const char *subscription = model.config.durableSubscription && reader == 0 ? "audit" : nullptr;
            if (plugin_->parent.assert_remote_reader(&plugin_->parent, &reclaimed, history_, nullptr, &readers_[reader],
                                                     subscription, model.config.ackKind != 0, 0, 1) != 0) {
                return "assert remote reader failed";
            }
        }
        return "";
    }
    int32_t add(int32_t kind, int key, const QELNtpTime &now)
    {
        HUVA_WriterHistory_InstanceHandle handle = OdbcOneHistoryTest::key(key);
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        int marker = 0;
        const int32_t result = plugin_->parent.add_sample(
            &plugin_->parent, &added, &sample, nullptr, nullptr, nullptr, history_, kind, &handle, nullptr, 0, &marker,
            nullptr, nullptr, nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr);
        if (sample != nullptr) {
            int32_t removed = 0;
            EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        }
        return result;
    }
    /* Runs the operation against the history; "" or what went wrong. */
    std::string run(const OdbcKillModelOp &op, const OdbcKillModel &after)
    {
        const QELNtpTime now = {(int32_t)after.now, 0};
        testClock_.set(now);
        int32_t reclaimed = 0;
        int32_t result = 0;
        std::string problem;
        switch (op.kind) {
        case OdbcKillModelOpKind::write:
        case OdbcKillModelOpKind::dispose:
        case OdbcKillModelOpKind::unregister: {
            const int32_t kind = op.kind == OdbcKillModelOpKind::write     ? HUVA_WRITER_HISTORY_KIND_WRITE
                                 : op.kind == OdbcKillModelOpKind::dispose ? HUVA_WRITER_HISTORY_KIND_DISPOSE
                                                                           : HUVA_WRITER_HISTORY_KIND_UNREGISTER;
            result = add(kind, op.key, now);
            if (result != op.expected) {
                problem = "the add gave " + std::to_string(result) + "\n" + OdbcKillModel_text(after);
            }
            break;
        }
        case OdbcKillModelOpKind::registerInstance: {
            HUVA_WriterHistory_InstanceHandle handle = OdbcOneHistoryTest::key(op.key);
            result = plugin_->parent.register_instance(&plugin_->parent, history_, &handle, nullptr, nullptr, &now);
            break;
        }
        case OdbcKillModelOpKind::ack: {
            if (after.config.durableSubscription && op.reader == 0) {
                const REDASequenceNumber sn = {0, op.first};
                result = plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr,
                                                                         history_, 0, &readers_[0], 1, &sn, &now);
            }
            const REDASequenceNumber all = {0, after.sentAck};
            if (result == 0) {
                result = plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr,
                                                                         history_, 0, nullptr, 0, &all, &now);
            }
            break;
        }
        case OdbcKillModelOpKind::appAck: {
            std::vector<MIGRtpsAppAckInterval> intervals;
            for (uint32_t sn : after.appAcked[op.reader]) {
                if (!intervals.empty() && intervals.back().lastSn.low + 1 == sn) {
                    intervals.back().lastSn.low = sn;
                    continue;
                }
                MIGRtpsAppAckInterval interval;
                memset(&interval, 0, sizeof(interval));
                interval.firstSn = {0, sn};
                interval.lastSn = {0, sn};
                intervals.push_back(interval);
            }
            REDAInlineList list;
            REDAInlineList_init(&list);
            for (MIGRtpsAppAckInterval &interval : intervals) {
                REDAInlineList_addNodeToBackEA(&list, &interval.node);
            }
            MIGRtpsAppAckPerVirtualWriter ack;
            memset(&ack, 0, sizeof(ack));
            MIGRtpsAppAckPerVirtualWriter_initialize(&ack, &guid_, &list, nullptr, 1);
            result = plugin_->parent.assert_app_ack(&plugin_->parent, &reclaimed, history_, &ack, nullptr,
                                                    &readers_[op.reader], 0, &now, nullptr);
            break;
        }
        case OdbcKillModelOpKind::tick:
            result = plugin_->parent.prune_expired_samples(&plugin_->parent, &reclaimed, history_, &now, 0);
            break;
        case OdbcKillModelOpKind::evict:
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
            break;
        }
        if (problem.empty() && result != 0 && op.kind != OdbcKillModelOpKind::write &&
            op.kind != OdbcKillModelOpKind::dispose && op.kind != OdbcKillModelOpKind::unregister) {
            problem = "it gave " + std::to_string(result);
        }
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        return problem;
    }
    /* How the history differs from the model; "" when it holds what the model holds. */
    std::string compare(const OdbcKillModel &model)
    {
        std::ostringstream out;
        if (history_->error) {
            return "the history is in its error state";
        }
        if (history_->nextSn.low != model.nextSn) {
            out << "next number " << history_->nextSn.low << ", model " << model.nextSn << "; ";
        }
        const QELNtpTime now = {(int32_t)model.now, 0};
        int32_t nonReclaimable = -1;
        const int32_t writerSession = -1;
        if (plugin_->parent.get_non_reclaimable_samples_count(&plugin_->parent, &nonReclaimable, history_, 1,
                                                              &writerSession) != 0) {
            out << "no non-reclaimable count; ";
        } else if (nonReclaimable != model.nonReclaimable()) {
            out << "non-reclaimable " << nonReclaimable << ", model " << model.nonReclaimable() << "; ";
        }
        if (history_->sampleCount != (int32_t)model.samples.size()) {
            out << "sample count " << history_->sampleCount << ", model " << model.samples.size() << "; ";
        }
        int32_t registered = 0;
        for (int key = 1; key <= odbcKillModelKeys; ++key) {
            HUVA_WriterHistory_Instance *found = nullptr;
            HUVA_WriterHistory_InstanceHandle handle = OdbcOneHistoryTest::key(key);
            const int32_t result = plugin_->parent.find_instance(&plugin_->parent, &found, history_, &handle, 1);
            const std::string real = result != 0 || found == nullptr
                                         ? "none"
                                         : std::string(found->registered ? "registered" : "unregistered") +
                                               (found->disposed ? " disposed" : "");
            const auto expected = model.instances.find(key);
            const std::string wanted = expected == model.instances.end()
                                           ? "none"
                                           : std::string(expected->second.registered ? "registered" : "unregistered") +
                                                 (expected->second.disposed ? " disposed" : "");
            registered += expected != model.instances.end() && expected->second.registered ? 1 : 0;
            if (real != wanted) {
                out << "instance " << key << " " << real << ", model " << wanted << "; ";
            }
        }
        if (history_->instanceCount != (int32_t)model.instances.size() ||
            history_->registeredInstanceCount != registered) {
            out << "instances " << history_->instanceCount << " (" << history_->registeredInstanceCount
                << " registered), model " << model.instances.size() << " (" << registered << "); ";
        }
        /* A reader joining now is given every stored sample once, in order, each of its instance and kind. */
        std::ostringstream given;
        std::ostringstream expected;
        for (const auto &entry : model.samples) {
            expected << entry.first << ":" << entry.second.key << "/" << entry.second.kind << " ";
        }
        REDASequenceNumber sn = {};
        REDASequenceNumber ignored = {};
        if (plugin_->parent.get_first_available_sn(&plugin_->parent, &sn, &ignored, history_, 1, nullptr) != 0) {
            out << "no first available number; ";
        }
        for (int guard = 0; REDASequenceNumber_compare(&sn, &history_->nextSn) < 0 && guard < 200; ++guard) {
            HUVA_WriterHistory_Sample *sample = nullptr;
            REDASequenceNumber requested = sn;
            const int32_t result = plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr,
                                                               &requested, history_, 0, nullptr, nullptr, &now);
            if (result == 0 && sample != nullptr) {
                given << sample->sn.low << ":"
                      << (sample->instance != nullptr ? (int)sample->instance->handle.keyHash[0] : -1) << "/"
                      << sample->kind << " ";
                int32_t removed = 0;
                plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now);
            } else if (result != HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION) {
                out << "find " << sn.low << " gave " << result << "; ";
                break;
            }
            if (REDASequenceNumber_compare(&requested, &sn) <= 0) {
                REDASequenceNumber_plusplus(&requested);
            }
            sn = requested;
        }
        if (given.str() != expected.str()) {
            out << "a late joiner is given [" << given.str() << "], model [" << expected.str() << "]; ";
        }
        if (history_->error) {
            out << "the history went into its error state; ";
        }
        if (!out.str().empty()) {
            out << "\n" << OdbcKillModel_text(model);
        }
        return out.str();
    }
    /* The numbers of the samples the history holds, as a reader joining now finds them. */
    std::set<uint32_t> heldNumbers()
    {
        std::set<uint32_t> held;
        const QELNtpTime now = {0, 0};
        REDASequenceNumber sn = {0, 1};
        for (int guard = 0; REDASequenceNumber_compare(&sn, &history_->nextSn) < 0 && guard < 400; ++guard) {
            HUVA_WriterHistory_Sample *sample = nullptr;
            REDASequenceNumber requested = sn;
            if (plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr, &requested, history_,
                                            0, nullptr, nullptr, &now) == 0 &&
                sample != nullptr) {
                held.insert(sample->sn.low);
                int32_t removed = 0;
                plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now);
            }
            if (REDASequenceNumber_compare(&requested, &sn) <= 0) {
                REDASequenceNumber_plusplus(&requested);
            }
            sn = requested;
        }
        return held;
    }
    void destroy()
    {
        if (history_ != nullptr) {
            EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
            history_ = nullptr;
        }
    }

    /*
     * The writer process: makes the history and, for every byte the test sends, runs the next step and checks it,
     * answering with the step's number, or with ~0 and the mismatch, until it is killed.
     */
    [[noreturn]] void writerProcess(OdbcKillModel model, std::mt19937 random, int commands, int reports,
                                    std::vector<std::string> history)
    {
        const auto fail = [&](const std::string &text) {
            const uint32_t marker = ~0u;
            const uint32_t length = (uint32_t)text.size();
            (void)!write(reports, &marker, sizeof(marker));
            (void)!write(reports, &length, sizeof(length));
            (void)!write(reports, text.data(), text.size());
            _exit(1);
        };
        std::string problem = open(model, false);
        if (!problem.empty()) {
            fail(problem);
        }
        for (uint32_t step = 0;; ++step) {
            char go = 0;
            if (read(commands, &go, 1) != 1) {
                _exit(2);
            }
            const char started = 1;
            if (write(reports, &started, 1) != 1) {
                _exit(3);
            }
            const OdbcKillModelOp op = OdbcKillModel_step(model, random);
            history.push_back(OdbcKillModelOp_text(op));
            problem = run(op, model);
            if (problem.empty()) {
                problem = compare(model);
            }
            if (!problem.empty()) {
                fail("step " + std::to_string(step) + " (" + history.back() + "): " + problem);
            }
            if (write(reports, &step, sizeof(step)) != (ssize_t)sizeof(step)) {
                _exit(3);
            }
        }
    }

    ManualClock testClock_{100};
    const MIGRtpsGuid readers_[2] = {{{0x0F, 0x0E, 0x0D}, 0x107}, {{0x0F, 0x0E, 0x0D}, 0x207}};
};

std::string OdbcKillModel_historyText(const std::vector<std::string> &history)
{
    std::string text;
    for (size_t i = 0; i < history.size(); ++i) {
        text += "  " + std::to_string(i) + ": " + history[i] + "\n";
    }
    return text;
}

TEST_P(WriterHistoryOdbcModelKillTest, AgreesWithTheModelAcrossAKilledWriter)
{
    const int steps = 150;
    for (const OdbcKillModelConfig &config : odbcKillModelConfigs)
        for (uint32_t seed : {11u, 26u}) {
            SCOPED_TRACE(std::string(config.name) + ", seed " + std::to_string(seed));
            configure(config);
            resetDatabase();
            OdbcKillModel model;
            model.config = config;
            std::mt19937 random(seed);
            std::vector<std::string> history;
            std::mt19937 killRandom(seed * 7919u);
            const int killAt = 20 + (int)(killRandom() % 80);

            int commands[2];
            int reports[2];
            ASSERT_EQ(0, pipe(commands));
            ASSERT_EQ(0, pipe(reports));
            const pid_t child = fork();
            ASSERT_NE(-1, child);
            if (child == 0) {
                close(commands[1]);
                close(reports[0]);
                writerProcess(model, random, commands[0], reports[1], history);
            }
            close(commands[0]);
            close(reports[1]);
            /* In step with the writer up to the kill: the model follows each step it reports done. */
            std::string childProblem;
            for (int step = 0; step <= killAt && childProblem.empty(); ++step) {
                const char go = 1;
                ASSERT_EQ(1, write(commands[1], &go, 1));
                char started = 0;
                uint32_t reported = 0;
                if (read(reports[0], &started, 1) != 1) {
                    childProblem = "the writer stopped";
                    break;
                }
                if (step == killAt) {
                    /* Killed somewhere inside this step: a while after it began. */
                    for (volatile uint32_t spin = (uint32_t)(killRandom() % 400000u); spin > 0; spin = spin - 1) {
                    }
                    break;
                }
                if (read(reports[0], &reported, sizeof(reported)) != (ssize_t)sizeof(reported)) {
                    childProblem = "the writer stopped";
                } else if (reported == ~0u) {
                    uint32_t length = 0;
                    (void)!read(reports[0], &length, sizeof(length));
                    childProblem.resize(length);
                    size_t got = 0;
                    while (got < length) {
                        const ssize_t n = read(reports[0], &childProblem[got], length - got);
                        if (n <= 0) {
                            break;
                        }
                        got += (size_t)n;
                    }
                } else {
                    history.push_back(OdbcKillModelOp_text(OdbcKillModel_step(model, random)));
                }
            }
            kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            close(commands[1]);
            close(reports[0]);
            ASSERT_EQ("", childProblem) << "seed " << seed << "\n" << OdbcKillModel_historyText(history);

            /* The step in flight either happened or did not: the restored history shows which. */
            OdbcKillModel before = model;
            const std::mt19937 randomBefore = random;
            const OdbcKillModelOp inFlightOp = OdbcKillModel_step(model, random);
            const std::string inFlight = OdbcKillModelOp_text(inFlightOp);
            OdbcKillModel after = model;
            before.restored();
            after.restored();
            const std::string opened = open(model, true);
            ASSERT_EQ("", opened);
            if (inFlightOp.kind == OdbcKillModelOpKind::tick) {
                /* Expired samples may go at any time: the restarted writer's next expiry finishes what was begun. */
                const QELNtpTime now = {(int32_t)after.now, 0};
                int32_t pruned = 0;
                ASSERT_EQ(0, plugin_->parent.prune_expired_samples(&plugin_->parent, &pruned, history_, &now, 0));
                WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
                ASSERT_EQ("", compare(after)) << "after the kill in step " << killAt << " (" << inFlight << ")\n"
                                              << OdbcKillModel_historyText(history);
                model = after;
                history.push_back("(killed in flight: " + inFlight + "; restored, expiry run again)");
            } else {
                /*
                 * A step that removes samples may commit some removals before it is killed (an add making room,
                 * a volatile history letting acknowledged samples go): those it removes may be gone, nothing else.
                 */
                const std::set<uint32_t> held = heldNumbers();
                OdbcKillModel partlyDone = before;
                for (auto it = partlyDone.samples.begin(); it != partlyDone.samples.end();) {
                    const bool removedByStep = after.samples.count(it->first) == 0;
                    it = removedByStep && held.count(it->first) == 0 ? partlyDone.samples.erase(it) : std::next(it);
                }
                partlyDone.dropGoneInstances();
                const std::string notDone = compare(before);
                /* Keep last replaces within the add's own transaction: the replaced sample is never gone alone. */
                const bool replacing = config.historyKind == 0 && (inFlightOp.kind == OdbcKillModelOpKind::write ||
                                                                   inFlightOp.kind == OdbcKillModelOpKind::dispose ||
                                                                   inFlightOp.kind == OdbcKillModelOpKind::unregister);
                if (!notDone.empty() && !replacing && compare(partlyDone).empty()) {
                    model = partlyDone;
                    random = randomBefore;
                    history.push_back("(killed in flight, partly done: " + inFlight + "; restored)");
                } else if (notDone.empty()) {
                    model = before;
                    random = randomBefore;
                    history.push_back("(killed in flight, not done: " + inFlight + "; restored)");
                } else {
                    const std::string done = compare(after);
                    ASSERT_EQ("", done) << "after the kill in step " << killAt << " (" << inFlight
                                        << "), not done: " << notDone << "\n"
                                        << OdbcKillModel_historyText(history);
                    model = after;
                    history.push_back("(killed in flight, done: " + inFlight + "; restored)");
                }
            }

            for (int step = killAt + 1; step < steps; ++step) {
                const OdbcKillModelOp op = OdbcKillModel_step(model, random);
                history.push_back(OdbcKillModelOp_text(op));
                std::string problem = run(op, model);
                if (problem.empty()) {
                    problem = compare(model);
                }
                ASSERT_EQ("", problem) << "step " << step << " (" << history.back() << ")\n"
                                       << OdbcKillModel_historyText(history);
            }
            /* Every reader acknowledges everything: nothing waits any more. */
            for (int reader = 0; reader < 2; ++reader) {
                OdbcKillModelOp op = {OdbcKillModelOpKind::ack, 0, reader, model.nextSn, 0, 0};
                model.acknowledge(reader, model.nextSn);
                ASSERT_EQ("", run(op, model));
                if (config.ackKind != 0) {
                    op = {OdbcKillModelOpKind::appAck, 0, reader, 1, model.nextSn - 1, 0};
                    model.appAcknowledge(reader, 1, model.nextSn - 1);
                    ASSERT_EQ("", run(op, model));
                }
            }
            ASSERT_EQ("", compare(model)) << OdbcKillModel_historyText(history);
            EXPECT_EQ(0, model.nonReclaimable());
            destroy();
        }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelKillTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
namespace {

/*
 * A history made again over the tables counts every stored sample as acknowledged. Removing one of those rows, by
 * keep last or by lifespan, and acknowledgements below the restored numbers, must leave the count of samples the
 * writer still waits for as it was; the step tables are small runs of the model above.
 */
class WriterHistoryOdbcModelRestoredCountsTest : public WriterHistoryOdbcModelKillTest {};

TEST_P(WriterHistoryOdbcModelRestoredCountsTest, RemovingRestoredSamplesKeepsTheCountsOfTheNewOnes)
{
    using Kind = OdbcKillModelOpKind;
    const OdbcKillModelOp write1 = {Kind::write, 1, 0, 0, 0, 0};
    const OdbcKillModelOp write2 = {Kind::write, 2, 0, 0, 0, 0};
    const OdbcKillModelOp write3 = {Kind::write, 3, 0, 0, 0, 0};
    const OdbcKillModelOp tick = {Kind::tick, 0, 0, 0, 0, 0};
    const OdbcKillModelOp ackA2 = {Kind::ack, 0, 0, 2, 0, 0};
    const OdbcKillModelOp ackB2 = {Kind::ack, 0, 1, 2, 0, 0};
    struct Case {
        const char *name;
        int config;
        std::vector<OdbcKillModelOp> before;
        std::vector<OdbcKillModelOp> after;
    };
    const Case cases[] = {
        {"an acknowledgement below the restored numbers, then expiry (state in memory)",
         0,
         {write1, write2},
         {tick, tick, write3, ackA2, ackB2, tick}},
        {"keep last replaces a restored row (volatile)", 1, {write1, write1, write1}, {write1}},
        {"expiry of a restored row (volatile)", 1, {write1}, {tick, write2, tick, tick}},
        {"expiry of a restored row (volatile, state in memory)", 5, {write1}, {tick, write2, tick, tick}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OdbcKillModelConfig &config = odbcKillModelConfigs[c.config];
        configure(config);
        resetDatabase();
        OdbcKillModel model;
        model.config = config;
        ASSERT_EQ("", open(model, false));
        const auto apply = [&](const std::vector<OdbcKillModelOp> &ops) {
            for (OdbcKillModelOp op : ops) {
                switch (op.kind) {
                case Kind::write:
                    op.expected = model.add(HUVA_WRITER_HISTORY_KIND_WRITE, op.key);
                    break;
                case Kind::ack:
                    model.acknowledge(op.reader, op.first);
                    break;
                default:
                    model.tick();
                }
                ASSERT_EQ("", run(op, model)) << OdbcKillModelOp_text(op);
                ASSERT_EQ("", compare(model)) << OdbcKillModelOp_text(op);
            }
        };
        apply(c.before);
        destroy();
        model.restored();
        ASSERT_EQ("", open(model, true));
        ASSERT_EQ("", compare(model));
        apply(c.after);
        destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelRestoredCountsTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

/* Keep last 3: an oldest sample only the table holds still counted, and is counted out as it makes way. */
TEST_P(WriterHistoryOdbcModelRestoredCountsTest, AnUncachedSampleMakingWayIsCountedOut)
{
    for (int config : {1, 4}) {
        SCOPED_TRACE(odbcKillModelConfigs[config].name);
        OdbcKillModelConfig keepLast = odbcKillModelConfigs[config];
        keepLast.historyKind = 0;
        keepLast.depth = 3;
        configure(keepLast);
        resetDatabase();
        OdbcKillModel model;
        model.config = keepLast;
        ASSERT_EQ("", open(model, false));
        const OdbcKillModelOp write = {OdbcKillModelOpKind::write, 1, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            if (i == 3) {
                /* Nothing cached: the oldest sample is a row only. */
                while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
                }
            }
            model.add(HUVA_WRITER_HISTORY_KIND_WRITE, 1);
            ASSERT_EQ("", run(write, model));
            ASSERT_EQ("", compare(model));
        }
        destroy();
    }
}

/*
 * A volatile history deletes the rows both applications acknowledged. One that only the table held must leave its
 * instance's count too, or keep last later takes a sample too many.
 */
TEST_P(WriterHistoryOdbcModelRestoredCountsTest, AnApplicationAcknowledgedRowOnlyLeavesItsInstanceCount)
{
    const OdbcKillModelConfig &config = odbcKillModelConfigs[2];
    configure(config);
    resetDatabase();
    OdbcKillModel model;
    model.config = config;
    ASSERT_EQ("", open(model, false));
    using Kind = OdbcKillModelOpKind;
    const OdbcKillModelOp write = {Kind::write, 1, 0, 0, 0, 0};
    const OdbcKillModelOp steps[] = {write,
                                     write,
                                     {Kind::ack, 0, 0, 3, 0, 0},
                                     {Kind::ack, 0, 1, 3, 0, 0},
                                     {Kind::evict, 0, 0, 0, 0, 0},
                                     {Kind::appAck, 0, 0, 1, 1, 0},
                                     {Kind::appAck, 0, 1, 1, 1, 0},
                                     write,
                                     write};
    for (const OdbcKillModelOp &op : steps) {
        if (op.kind == Kind::write) {
            model.add(HUVA_WRITER_HISTORY_KIND_WRITE, op.key);
        } else if (op.kind == Kind::ack) {
            model.acknowledge(op.reader, op.first);
        } else if (op.kind == Kind::appAck) {
            model.appAcknowledge(op.reader, op.first, op.last);
        }
        ASSERT_EQ("", run(op, model)) << OdbcKillModelOp_text(op);
        ASSERT_EQ("", compare(model)) << OdbcKillModelOp_text(op);
    }
}

/*
 * Keep last 1: the instance's sample makes way for the new one. When the new row cannot be stored (here a row of
 * its number is in the table already), the add fails and the old sample must still be there, as after a kill.
 */
TEST_P(WriterHistoryOdbcModelRestoredCountsTest, AFailedReplacementKeepsTheInstancesSample)
{
    configure(odbcKillModelConfigs[0]);
    resetDatabase();
    OdbcKillModel model;
    model.config = odbcKillModelConfigs[0];
    ASSERT_EQ("", open(model, false));
    const QELNtpTime now = {100, 0};
    ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
    const std::string table = std::string("WS") + history_->tableSuffix;
    sql("CREATE TEMP TABLE taken AS SELECT * FROM " + table + "; UPDATE taken SET sn=2; INSERT INTO " + table +
        " SELECT * FROM taken;");
    ASSERT_EQ("1\n2\n", sql("SELECT sn FROM " + table + " ORDER BY sn"));
    OdbcHistoryLog log;
    EXPECT_EQ(HUVA_WRITER_HISTORY_RETCODE_ERROR, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
    EXPECT_EQ("1\n2\n", sql("SELECT sn FROM " + table + " ORDER BY sn")) << "the replaced sample is lost";
}

} // namespace
namespace {

/*
 * One instance at most, the oldest alive one replaced once all its samples are acknowledged. When the new sample's
 * row cannot be stored, the add fails as a kill before its commit would; a history made again over the tables must
 * still hold the replaced instance with its sample. Disabled: the purge deletes the instance's rows on the
 * autocommit connection and the new instance's row is inserted there too, so both are committed before the sample
 * is stored and the replaced sample is gone (not mended here: the purge, the new instance's row and its sample
 * would have to share the add's transaction).
 */
TEST_P(WriterHistoryOdbcModelRestoredCountsTest, AFailedInstanceReplacementKeepsTheReplacedSample)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("state in memory ") + inMemoryState);
        OdbcKillModelConfig config = odbcKillModelConfigs[0];
        config.inMemoryState = inMemoryState;
        configure(config);
        property_.maxInstances = 1;
        property_.instanceReplacement = 1;
        resetDatabase();
        OdbcKillModel model;
        model.config = config;
        ASSERT_EQ("", open(model, false));
        const QELNtpTime now = {100, 0};
        ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
        for (int reader = 0; reader < 2; ++reader) {
            model.acknowledge(reader, 2);
            ASSERT_EQ("", run({OdbcKillModelOpKind::ack, 0, reader, 2, 0, 0}, model));
        }
        /* The number the add takes is in the table already, in a row of no instance the purge deletes. */
        const std::string table = std::string("WS") + history_->tableSuffix;
        const std::string otherKey =
            GetParam() == OdbcDatabaseKind::postgres ? "decode(repeat('00', 20), 'hex')" : "zeroblob(20)";
        sql("CREATE TEMP TABLE taken AS SELECT * FROM " + table + "; UPDATE taken SET sn=2, instance_key_hash=" +
            otherKey + "; INSERT INTO " + table + " SELECT * FROM taken; DROP TABLE taken;");
        {
            OdbcHistoryLog log;
            EXPECT_NE(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 2, now));
        }
        sql("DELETE FROM " + table + " WHERE sn=2;");
        destroy();
        ASSERT_EQ("", open(model, true));
        EXPECT_EQ("1\n", sql("SELECT sn FROM " + table + " ORDER BY sn")) << "the replaced instance's sample is lost";
        HUVA_WriterHistory_Instance *found = nullptr;
        HUVA_WriterHistory_InstanceHandle one = OdbcOneHistoryTest::key(1);
        EXPECT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &one, 1));
        EXPECT_NE(nullptr, found) << "the replaced instance is gone";
        EXPECT_EQ(1, history_->instanceCount);
        destroy();
    }
}

} // namespace
