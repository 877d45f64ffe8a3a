#ifndef QEL_TESTS_WRITER_HISTORY_WRITERHISTORYODBCMODELSETS_H
#define QEL_TESTS_WRITER_HISTORY_WRITERHISTORYODBCMODELSETS_H

#include "writer_history/WriterHistoryOdbcModel.h"

namespace {

/*
 * Coherent sets beside acknowledgements, a random run against a model: sets begin and end between writes, the
 * readers acknowledge by the protocol and their applications acknowledge single samples in any order, and a volatile
 * history lets each sample go once nobody waits for it, the end of a set perhaps before the samples of its set. The
 * writer is killed once at a step's end (or destroys its history) and a history made again over the tables must
 * hold every sample it held, less the samples of the one set begun and not ended; the run goes on with it. In
 * checkpoint mode only what the last commit (every so many adds) stored survives a kill, and no number an add took
 * before a restart, lost or not, is given again after it.
 */
struct OdbcSetModelConfig {
    const char *name;
    int32_t ackKind; /* 0 protocol, 1 application */
    int32_t durable;
    const char *inMemoryState;
    int32_t checkpointVolume;
    int32_t maxSamples = -1; /* at the limit the oldest sample makes way when reclaimable, else an add is refused */
};

struct OdbcSetModelSample {
    uint32_t set; /* the number of its set's first sample, 0 outside any set and for an end */
    bool end;
    bool appAcked[2];
    bool restored; /* a restored history counts it acknowledged by everyone */
};

enum class OdbcSetModelOpKind { write, begin, end, ack, appAck };

struct OdbcSetModelOp {
    OdbcSetModelOpKind kind;
    int key;
    int reader;
    uint32_t sn;      /* ack: every reader acknowledged below it; appAck: the sample */
    int32_t expected; /* an add's result */
};

struct OdbcSetModel {
    OdbcSetModelConfig config;
    std::map<uint32_t, OdbcSetModelSample> samples;
    uint32_t nextSn = 1;
    bool open = false;      /* a set began and has not ended */
    uint32_t openFirst = 0; /* its first sample, 0 before one */
    uint32_t acked = 1;
    int32_t uncommitted = 0;

    bool reclaimable(uint32_t sn, const OdbcSetModelSample &s) const
    {
        return s.restored || (sn < acked && (config.ackKind == 0 || (s.appAcked[0] && s.appAcked[1])));
    }
    /* A volatile history lets a sample go the moment nobody waits for it any more. */
    void release(const std::set<uint32_t> &before)
    {
        if (config.durable) {
            return;
        }
        for (auto it = samples.begin(); it != samples.end();) {
            it = before.count(it->first) == 0 && reclaimable(it->first, it->second) ? samples.erase(it) : std::next(it);
        }
    }
    std::set<uint32_t> reclaimableNumbers() const
    {
        std::set<uint32_t> numbers;
        for (const auto &entry : samples) {
            if (reclaimable(entry.first, entry.second)) {
                numbers.insert(entry.first);
            }
        }
        return numbers;
    }
    /* True when the add committed its transaction. */
    bool added(uint32_t set, bool end)
    {
        if (config.maxSamples != -1 && (int32_t)samples.size() >= config.maxSamples) {
            samples.erase(samples.begin());
        }
        samples[nextSn++] = {set, end, {false, false}, false};
        if (++uncommitted >= std::max(config.checkpointVolume, 1)) {
            uncommitted = 0;
            return true;
        }
        return false;
    }
    /* At the sample limit with an oldest sample that still waits: an add is refused. */
    bool full() const
    {
        return config.maxSamples != -1 && (int32_t)samples.size() >= config.maxSamples &&
               !reclaimable(samples.begin()->first, samples.begin()->second);
    }
    /*
     * What a history made again over the tables holds: the set begun and not ended is gone. In checkpoint mode the
     * numbers go on past those a volume's adds may have taken uncommitted, sent and lost.
     */
    void restored()
    {
        nextSn += (uint32_t)std::max(config.checkpointVolume - 1, 0);
        for (auto it = samples.begin(); it != samples.end();) {
            it = open && openFirst != 0 && it->second.set == openFirst ? samples.erase(it) : std::next(it);
        }
        for (auto &entry : samples) {
            entry.second.restored = true;
        }
        open = false;
        openFirst = 0;
        uncommitted = 0;
    }
};

void OdbcSetModel_apply(OdbcSetModel &model, OdbcSetModel &committed, OdbcSetModelOp &op);

/* The next legal operation; the model takes it. committed: the model as the database holds it after the step. */
OdbcSetModelOp OdbcSetModel_step(OdbcSetModel &model, OdbcSetModel &committed, std::mt19937 &random)
{
    OdbcSetModelOp op = {};
    const unsigned roll = random() % 100;
    op.key = 1 + (int)(random() % 2);
    op.kind = OdbcSetModelOpKind::write;
    if (roll < 40) {
    } else if (roll < 52) {
        op.kind = model.open ? OdbcSetModelOpKind::write : OdbcSetModelOpKind::begin;
    } else if (roll < 64) {
        op.kind = model.open ? OdbcSetModelOpKind::end : OdbcSetModelOpKind::write;
    } else if (roll < 80 || model.config.ackKind == 0) {
        op.kind = OdbcSetModelOpKind::ack;
        op.sn = std::min(model.acked + (uint32_t)(random() % 4), model.nextSn);
    } else if (model.acked > 1) {
        /* An application acknowledges one sample its reader received. */
        op.kind = OdbcSetModelOpKind::appAck;
        op.reader = (int)(random() % 2);
        op.sn = 1 + (uint32_t)(random() % (model.acked - 1));
    }
    if (op.kind == OdbcSetModelOpKind::end && model.full()) {
        /* Where a refused end leaves its set is not the model's to tell. */
        op.kind = OdbcSetModelOpKind::ack;
        op.sn = model.nextSn;
    }
    OdbcSetModel_apply(model, committed, op);
    return op;
}

/* The model takes the operation and learns what an add must give. */
void OdbcSetModel_apply(OdbcSetModel &model, OdbcSetModel &committed, OdbcSetModelOp &op)
{
    bool commit = model.config.checkpointVolume <= 1;
    const std::set<uint32_t> before = model.reclaimableNumbers();
    switch (op.kind) {
    case OdbcSetModelOpKind::write:
        if (model.full()) {
            op.expected = HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
            break;
        }
        if (model.open && model.openFirst == 0) {
            model.openFirst = model.nextSn;
        }
        commit = model.added(model.open ? model.openFirst : 0, false) || commit;
        break;
    case OdbcSetModelOpKind::begin:
        model.open = true;
        model.openFirst = 0;
        break;
    case OdbcSetModelOpKind::end:
        model.open = false;
        if (model.openFirst == 0) {
            op.expected = HUVA_WRITER_HISTORY_RETCODE_EMPTY_COHERENT_SET;
        } else {
            model.openFirst = 0;
            commit = model.added(0, true) || commit;
        }
        break;
    case OdbcSetModelOpKind::ack:
        model.acked = std::max(model.acked, op.sn);
        break;
    case OdbcSetModelOpKind::appAck: {
        const auto found = model.samples.find(op.sn);
        if (found != model.samples.end()) {
            found->second.appAcked[op.reader] = true;
        }
        break;
    }
    }
    model.release(before);
    if (commit) {
        committed = model;
    }
}

std::string OdbcSetModelOp_text(const OdbcSetModelOp &op)
{
    switch (op.kind) {
    case OdbcSetModelOpKind::write:
        return "write key " + std::to_string(op.key);
    case OdbcSetModelOpKind::begin:
        return "begin";
    case OdbcSetModelOpKind::end:
        return "end expecting " + std::to_string(op.expected);
    case OdbcSetModelOpKind::ack:
        return "ack below " + std::to_string(op.sn);
    case OdbcSetModelOpKind::appAck:
        return std::string("appAck ") + "AB"[op.reader] + " " + std::to_string(op.sn);
    }
    return "";
}

std::string OdbcSetModel_text(const OdbcSetModel &model)
{
    std::ostringstream out;
    out << "model:";
    for (const auto &entry : model.samples) {
        const OdbcSetModelSample &s = entry.second;
        out << " " << entry.first << (s.end ? "e" : "") << "/" << s.set << (s.appAcked[0] ? "a" : "")
            << (s.appAcked[1] ? "b" : "") << (s.restored ? "r" : "");
    }
    out << " | acked below " << model.acked << (model.open ? ", a set open" : "");
    return out.str();
}

const OdbcSetModelConfig odbcSetModelConfigs[] = {
    {"volatile, application acknowledged", 1, 0, "0", 1},
    {"volatile, state in memory", 0, 0, "1", 1},
    {"durable, application acknowledged", 1, 1, "0", 1},
    {"volatile, application acknowledged, commit every 3 adds", 1, 0, "0", 3},
    {"durable, state in memory, commit every 4 adds", 0, 1, "1", 4},
    {"durable, state in memory, 6 samples at most", 0, 1, "1", 1, 6},
    {"volatile, state in memory, commit every 5 adds, 6 samples at most", 0, 0, "1", 5, 6},
};

class WriterHistoryOdbcModelCoherentSetRunTest : public OdbcModelFixture {
protected:
    void configureSets(const OdbcSetModelConfig &config)
    {
        const OdbcKillModelConfig base = {config.name,         1, 0, -1, -1, config.ackKind, config.durable, false,
                                          config.inMemoryState};
        configure(base);
        attributes_.set("checkpoint_volume", std::to_string(config.checkpointVolume).c_str());
        property_.maxSamples = config.maxSamples;
        shadow_ = OdbcKillModel();
        shadow_.config = base;
    }
    /* Runs the operation against the history; "" or what went wrong. */
    std::string runSet(const OdbcSetModelOp &op, const OdbcSetModel &model)
    {
        const QELNtpTime now = {100, 0};
        const bool commit = model.config.checkpointVolume <= 1;
        int32_t result = 0;
        switch (op.kind) {
        case OdbcSetModelOpKind::write:
        case OdbcSetModelOpKind::end:
            result = add(op.kind == OdbcSetModelOpKind::write ? HUVA_WRITER_HISTORY_KIND_WRITE
                                                              : HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET,
                         op.key, now);
            return result == op.expected ? "" : "the add gave " + std::to_string(result);
        case OdbcSetModelOpKind::begin:
            result = plugin_->parent.begin_coherent_changes(&plugin_->parent, history_);
            return result == 0 ? "" : "begin gave " + std::to_string(result);
        case OdbcSetModelOpKind::ack: {
            shadow_.acknowledge(0, op.sn);
            shadow_.acknowledge(1, op.sn);
            const OdbcKillModelOp ack = {OdbcKillModelOpKind::ack, 0, 0, op.sn, 0, 0};
            return run(ack, shadow_, commit);
        }
        case OdbcSetModelOpKind::appAck: {
            shadow_.appAcknowledge(op.reader, op.sn, op.sn);
            const OdbcKillModelOp ack = {OdbcKillModelOpKind::appAck, 0, op.reader, op.sn, op.sn, 0};
            return run(ack, shadow_, commit);
        }
        }
        return "";
    }
    /*
     * How the history differs from the model; "" when it holds what the model holds. A volatile history may let a
     * restored sample go whenever it looks at it again (everybody counts as having acknowledged it): the model
     * follows, but not right after the restore.
     */
    std::string compareSets(OdbcSetModel &model, bool restoring = false)
    {
        std::ostringstream out;
        if (history_->error) {
            out << "the history is in its error state; ";
        }
        const std::set<uint32_t> held = heldNumbers();
        std::set<uint32_t> expected;
        for (auto it = model.samples.begin(); it != model.samples.end();) {
            if (!restoring && !model.config.durable && it->second.restored && held.count(it->first) == 0) {
                it = model.samples.erase(it);
                continue;
            }
            expected.insert(it->first);
            ++it;
        }
        if (held != expected) {
            out << "holds";
            for (uint32_t sn : held) {
                out << " " << sn;
            }
            out << "; ";
        }
        if (history_->sampleCount != (int32_t)model.samples.size()) {
            out << "sample count " << history_->sampleCount << "; ";
        }
        int32_t waiting = 0;
        for (const auto &entry : model.samples) {
            waiting += model.reclaimable(entry.first, entry.second) ? 0 : 1;
        }
        int32_t nonReclaimable = -1;
        const int32_t writerSession = -1;
        if (plugin_->parent.get_non_reclaimable_samples_count(&plugin_->parent, &nonReclaimable, history_, 1,
                                                              &writerSession) != 0 ||
            nonReclaimable != waiting) {
            out << "non-reclaimable " << nonReclaimable << ", model " << waiting << "; ";
        }
        if (history_->nextSn.low != model.nextSn) {
            out << "next number " << history_->nextSn.low << ", model " << model.nextSn << "; ";
        }
        /* Exact with the state in memory; the table's may lag behind a gap, never lead. */
        REDASequenceNumber first = {};
        REDASequenceNumber ignored = {};
        const uint32_t modelFirst = model.samples.empty() ? model.nextSn : model.samples.begin()->first;
        if (plugin_->parent.get_first_available_sn(&plugin_->parent, &first, &ignored, history_, 1, nullptr) != 0 ||
            (history_->inMemoryState ? first.low != modelFirst : first.low > modelFirst)) {
            out << "first available number " << first.low << ", model " << modelFirst << "; ";
        }
        if (!out.str().empty()) {
            out << "\n" << OdbcSetModel_text(model);
        }
        return out.str();
    }
    /* Runs the operations from the model's state, each compared; "" or the step and what went wrong. */
    std::string runSteps(const std::vector<OdbcSetModelOp> &ops, std::vector<OdbcSetModel> &models, size_t from,
                         size_t to, std::string *steps)
    {
        for (size_t i = from; i < to; ++i) {
            *steps += "  " + std::to_string(i) + ": " + OdbcSetModelOp_text(ops[i]) + "\n";
            std::string problem = runSet(ops[i], models[i]);
            if (problem.empty()) {
                problem = compareSets(models[i]);
            }
            if (!problem.empty()) {
                return "step " + std::to_string(i) + ": " + problem;
            }
        }
        return "";
    }

    OdbcKillModel shadow_; /* what the acknowledgement steps of the other model need */
};

} // namespace

#endif
