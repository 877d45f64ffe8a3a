/*
 * Seeded random scripts of a keyed, reliable exchange between our participant
 * and a Cyclone DDS participant (tests/interop/CycloneInstanceModelPeer.c)
 * over loopback, both ways, beside a model of what a DDS reader shows: one or
 * two writers write random values to a handful of keys, dispose them,
 * unregister them (Cyclone's writers: ours cannot unregister one instance),
 * write them again after their death, and come and go; between batches of
 * those steps, once the reader has everything (the writer's samples
 * acknowledged, or a marker of each writer arrived after them), the reader (or
 * one of our two readers, the second keeping the last few samples) reads and
 * takes with random state masks, of every instance or of one. Each result
 * must be, instance by instance, the samples the model expects in order: their
 * values or none, their sample states, the view and instance states, the
 * generation counts they were received with and their ranks. At the end each
 * reader gives up everything.
 * Both directions also run with both sides dropping datagrams (ours sending
 * some twice or late too). Cyclone's volatile reader starts a new writer's
 * stream after what the first heartbeat it takes announces, and acknowledges
 * the rest unseen: a sample of ours lost on the way before that heartbeat,
 * though written after both sides matched, is never asked for (even when
 * later ones arrived before it). So each writer of ours, once matched, writes
 * a marker and waits until it is acknowledged, which Cyclone's reader does
 * only on a heartbeat: the script's samples all come after the reader's
 * start. Our discovery writers then heartbeat often: at their usual 3 s, a
 * periodic heartbeat is skipped when an earlier one, piggybacked on an
 * announcement, went less than a period before, and a lost announcement of a
 * writer made or deleted waited up to 6 s for each repair.
 *
 * What the model keeps: an instance that dies (disposed, or its last writer
 * gone) gains a sample without data; one that comes back to life is new again,
 * counts the death it came back from, and drops that sample without data; a
 * death of an instance that is not alive changes nothing; only samples with
 * data count against a keep-last depth; a read or take makes an instance
 * NOT_NEW only when it returned a sample of the instance's current life; an
 * instance that is not alive, has no writers and holds no sample is forgotten,
 * and a later write starts it anew, its generation counts 0. Our writer's
 * deletion unregisters each of its instances, disposing them when it disposes
 * its unregistered instances; Cyclone's writer goes without a word about its
 * instances, and our reader that releases it ends only its alive ones. A
 * reader that propagates unregisters of disposed instances makes a disposed
 * instance whose last writer unregisters it one without writers, counting the
 * disposal as a life; a writer that goes without unregistering leaves it
 * disposed.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropInstanceModel";
const char *const kReturnTopic = "InteropInstanceModelBack";
const int kKeys = 4;
/*
 * Cyclone's writers ask for acknowledgments at once when waited for, not at their usual pace; Cyclone drops
 * perMille of every thousand datagrams it sends.
 */
std::string instanceModelConfiguration(int perMille)
{
    std::string configuration = kCycloneConfiguration;
    configuration.insert(configuration.find("</Domain>"),
                         "<Internal><HeartbeatInterval min=\"1ms\" minsched=\"1ms\" max=\"5ms\">2ms"
                         "</HeartbeatInterval>" +
                             (perMille > 0
                                  ? "<Test><XmitLossiness>" + std::to_string(perMille) + "</XmitLossiness></Test>"
                                  : std::string()) +
                             "</Internal>");
    return configuration;
}
const int kWriters = 2;

enum { Model_read = 1, Model_notRead = 2 };
enum { Model_new = 1, Model_notNew = 2 };
enum { Model_alive = 1, Model_disposed = 2, Model_noWriters = 4 };

struct InstanceModelCase {
    const char *name;
    bool oursWrite;   /* our writers to Cyclone's reader, else Cyclone's writers to ours */
    int32_t depth;    /* the reader's keep-last depth, 0 keep all */
    bool autodispose; /* the writers dispose the instances they unregister */
    uint32_t seed;
    int steps;
    int32_t secondDepth;      /* Cyclone to ours: our second reader's depth, 0 keep all; -1 no second reader */
    bool propagateUnregister; /* Cyclone to ours: a disposed instance whose last writer leaves has no writers */
    int lossPerMille;         /* of the datagrams each side sends, dropped (ours also sends some twice or late) */
};

/* One sample as a reader gave it or the model expects it. */
struct ModelSample {
    bool valid = false;
    uint32_t number = 0;
    bool read = false;
    int disposedGeneration = 0;
    int noWritersGeneration = 0;
};

struct ModelInstance {
    int state = Model_alive;
    int view = Model_new;
    int disposedGeneration = 0;
    int noWritersGeneration = 0;
    std::set<int> writers;
    std::vector<ModelSample> samples;
};

/*
 * "<number>|- <sample state> <view state> <instance state> <disposed generations> <no-writers generations> <sample
 * rank> <generation rank> <absolute generation rank>".
 */
std::string sampleText(bool valid, uint32_t number, const std::vector<int> &states)
{
    std::string text = valid ? std::to_string(number) : std::string("-");
    for (int each : states)
        text += " " + std::to_string(each);
    return text;
}

/* One read or take: its masks, and the one instance it asks for (-1 every instance). */
struct ReadRequest {
    bool take;
    int sampleMask, viewMask, instanceMask;
    int key;
};

/* Per key, what a read or take gave, in order. */
using Listing = std::map<int, std::vector<std::string>>;

std::string listingText(const Listing &listing)
{
    std::string text;
    for (const auto &each : listing) {
        text += " key-" + std::to_string(each.first) + ":";
        for (const std::string &sample : each.second)
            text += " [" + sample + "]";
    }
    return text.empty() ? " (nothing)" : text;
}

class ReaderModel {
public:
    /*
     * Cyclone's reader, where it differs from ours: an instance that dies while it holds a sample not read yet gains
     * no sample without data; a disposed instance without writers that comes back to life counts both deaths; any
     * sample returned makes its instance NOT_NEW, one of an older life too.
     */
    ReaderModel(int32_t depth, bool cyclone, bool propagateUnregister)
        : depth_(depth), cyclone_(cyclone), propagateUnregister_(propagateUnregister)
    {}

    std::map<int, ModelInstance> instances;

    void write(int w, int key, uint32_t number)
    {
        ModelInstance &inst = instances[key];
        if (inst.state == Model_disposed)
            ++inst.disposedGeneration;
        if (inst.state == Model_noWriters || (cyclone_ && inst.state == Model_disposed && inst.writers.empty()))
            ++inst.noWritersGeneration;
        if (inst.state != Model_alive) {
            inst.view = Model_new;
            inst.state = Model_alive;
            dropDeath(inst);
        }
        inst.writers.insert(w);
        ModelSample s;
        s.valid = true;
        s.number = number;
        s.disposedGeneration = inst.disposedGeneration;
        s.noWritersGeneration = inst.noWritersGeneration;
        inst.samples.push_back(s);
        if (depth_ > 0) {
            int valid = 0;
            for (const ModelSample &each : inst.samples)
                valid += each.valid ? 1 : 0;
            for (size_t i = 0; valid > depth_ && i < inst.samples.size();) {
                if (inst.samples[i].valid) {
                    inst.samples.erase(inst.samples.begin() + (long)i);
                    --valid;
                } else {
                    ++i;
                }
            }
        }
    }

    void dispose(int w, int key)
    {
        ModelInstance &inst = instances.at(key);
        inst.writers.insert(w);
        if (inst.state == Model_alive)
            die(inst, Model_disposed);
    }

    /* released: the writer went without unregistering, and only an alive instance notices. */
    void unregister(int w, int key, bool released = false)
    {
        const auto at = instances.find(key);
        if (at == instances.end())
            return;
        ModelInstance &inst = at->second;
        if (inst.writers.erase(w) == 0 || !inst.writers.empty()) {
            forgetIfDone(key);
            return;
        }
        if (inst.state == Model_alive) {
            die(inst, Model_noWriters);
        } else if (inst.state == Model_disposed && propagateUnregister_ && !released) {
            /* Its last writer gone, a disposed instance counts the disposal as a life and has no writers. */
            dropDeath(inst);
            ++inst.disposedGeneration;
            die(inst, Model_noWriters);
        }
        forgetIfDone(key);
    }

    /* Selects by the masks, as the reader gives them, then reads or takes them. */
    Listing readOrTake(const ReadRequest &request)
    {
        Listing listing;
        for (auto &each : instances) {
            ModelInstance &inst = each.second;
            if ((inst.view & request.viewMask) == 0 || (inst.state & request.instanceMask) == 0 ||
                (request.key >= 0 && each.first != request.key))
                continue;
            bool currentLife = false;
            std::vector<ModelSample> kept, placed;
            std::vector<int> placedStates;
            for (ModelSample &s : inst.samples) {
                const int sampleState = s.read ? Model_read : Model_notRead;
                if ((sampleState & request.sampleMask) == 0) {
                    kept.push_back(s);
                    continue;
                }
                placed.push_back(s);
                placedStates.push_back(sampleState);
                currentLife = currentLife || cyclone_ ||
                              (s.disposedGeneration == inst.disposedGeneration &&
                               s.noWritersGeneration == inst.noWritersGeneration);
                s.read = true;
                if (!request.take)
                    kept.push_back(s);
            }
            /* The ranks: against the last sample of the instance this call gives, and against the instance now. */
            const auto generations = [](const ModelSample &s) { return s.disposedGeneration + s.noWritersGeneration; };
            for (size_t i = 0; i < placed.size(); ++i) {
                const ModelSample &s = placed[i];
                listing[each.first].push_back(
                    sampleText(s.valid, s.number,
                               {placedStates[i], inst.view, inst.state, s.disposedGeneration, s.noWritersGeneration,
                                (int)(placed.size() - 1 - i), generations(placed.back()) - generations(s),
                                inst.disposedGeneration + inst.noWritersGeneration - generations(s)}));
            }
            inst.samples = kept;
            if (currentLife)
                inst.view = Model_notNew;
        }
        for (int key = 0; key < kKeys; ++key)
            forgetIfDone(key);
        return listing;
    }

    bool empty() const
    {
        for (const auto &each : instances) {
            if (!each.second.samples.empty())
                return false;
        }
        return true;
    }

private:
    int32_t depth_;
    bool cyclone_;
    bool propagateUnregister_;

    /* The sample without data that reported the instance's death, when it still holds it. */
    static void dropDeath(ModelInstance &inst)
    {
        for (size_t i = 0; i < inst.samples.size(); ++i) {
            if (!inst.samples[i].valid) {
                inst.samples.erase(inst.samples.begin() + (long)i);
                return;
            }
        }
    }

    void die(ModelInstance &inst, int state)
    {
        inst.state = state;
        for (const ModelSample &each : inst.samples) {
            if (cyclone_ && !each.read)
                return;
        }
        ModelSample s;
        s.disposedGeneration = inst.disposedGeneration;
        s.noWritersGeneration = inst.noWritersGeneration;
        inst.samples.push_back(s);
    }

    void forgetIfDone(int key)
    {
        const auto at = instances.find(key);
        if (at != instances.end() && at->second.state != Model_alive && at->second.writers.empty() &&
            at->second.samples.empty())
            instances.erase(at);
    }
};

/* What the script drives: one side's writers and the other side's reader. */
struct Sides {
    std::function<bool(int w, int key, uint32_t number)> write;
    std::function<bool(int w, int key)> dispose;
    std::function<bool(int w, int key)> unregister;           /* null: the writers cannot */
    std::function<bool(int w)> create;                        /* returns once the writer and the reader match */
    std::function<bool(int w)> remove;                        /* returns once the reader no longer matches it */
    std::function<bool(const std::set<int> &writers)> settle; /* true once the reader has all they sent */
    int readers = 1;
    /* skipped: the reader cannot name that instance (ours knows its handle from a sample of it only). */
    std::function<bool(int reader, const ReadRequest &request, Listing *got, bool *skipped)> readOrTake;
};

/* Runs the case's script; "" when the reader agreed with the model throughout, else what went wrong. */
std::string runScript(const InstanceModelCase &c, const Sides &sides)
{
    std::mt19937 random(c.seed);
    const auto chance = [&](int percent) { return (int)(random() % 100) < percent; };
    std::vector<ReaderModel> models;
    models.emplace_back(c.depth, c.oursWrite, c.propagateUnregister);
    if (sides.readers > 1)
        models.emplace_back(c.secondDepth, c.oursWrite, c.propagateUnregister);
    bool live[kWriters] = {true, false};
    std::set<int> registered[kWriters]; /* the keys each writer has written and not unregistered */
    std::vector<std::string> history;
    uint32_t number = 0;
    const auto failure = [&](int step, const std::string &what) {
        std::string text =
            "seed " + std::to_string(c.seed) + " step " + std::to_string(step) + ": " + what + " | history:";
        for (const std::string &each : history)
            text += " " + each + ";";
        return text;
    };
    const auto check = [&](int step, int r, const ReadRequest &request) {
        const std::string op = "reader " + std::to_string(r) + (request.take ? " take " : " read ") +
                               std::to_string(request.sampleMask) + "/" + std::to_string(request.viewMask) + "/" +
                               std::to_string(request.instanceMask) +
                               (request.key >= 0 ? " of key-" + std::to_string(request.key) : std::string());
        Listing got;
        bool skipped = false;
        if (!sides.readOrTake(r, request, &got, &skipped))
            return failure(step, op + " failed");
        if (skipped)
            return std::string();
        history.push_back(op);
        const Listing expected = models[(size_t)r].readOrTake(request);
        if (got != expected)
            return failure(step, op + " gave" + listingText(got) + " but the model expects" + listingText(expected));
        return std::string();
    };
    for (int step = 0; step < c.steps;) {
        /* A batch of the writers' steps, then the reader's once it has everything. */
        std::set<int> used;
        const int batch = 1 + (int)(random() % 6);
        for (int i = 0; i < batch && step < c.steps; ++i, ++step) {
            const int w = (int)(random() % kWriters);
            const int key = (int)(random() % kKeys);
            const int roll = (int)(random() % 100);
            std::string op;
            bool done = true;
            if (!live[w]) {
                /* A writer that comes back is a new writer: it has registered nothing. */
                op = "create " + std::to_string(w);
                done = sides.create(w);
                live[w] = true;
                registered[w].clear();
                history.push_back(op);
                if (!done)
                    return failure(step, op + " did not match");
                ++step;
                break;
            }
            if (roll < 6 && (live[0] && live[1])) {
                op = "delete " + std::to_string(w);
                history.push_back(op);
                for (int each : used) {
                    if (!sides.settle({each}))
                        return failure(step, "what came before " + op + " did not arrive");
                }
                used.clear();
                if (!sides.remove(w))
                    return failure(step, op + " was still matched");
                live[w] = false;
                /*
                 * Our writer's deletion unregisters each of its instances, disposing them when it disposes its
                 * unregistered instances; Cyclone's only goes, and our reader releases it.
                 */
                for (int k : registered[w]) {
                    if (c.autodispose && c.oursWrite)
                        for (ReaderModel &model : models)
                            model.dispose(w, k);
                    for (ReaderModel &model : models)
                        model.unregister(w, k, !c.oursWrite);
                }
                registered[w].clear();
                ++step;
                break;
            }
            /* What two writers send arrives in no set order: the other's steps are in before this one's. */
            if (!used.empty() && used.count(w) == 0) {
                if (!sides.settle(used))
                    return failure(step, "the writers' samples did not arrive");
                used.clear();
            }
            if (roll < 60 || registered[w].count(key) == 0) {
                op = "write " + std::to_string(w) + " key-" + std::to_string(key) + " " + std::to_string(number);
                done = sides.write(w, key, number);
                for (ReaderModel &model : models)
                    model.write(w, key, number);
                registered[w].insert(key);
                ++number;
            } else if (roll < 80 || !sides.unregister) {
                op = "dispose " + std::to_string(w) + " key-" + std::to_string(key);
                done = sides.dispose(w, key);
                for (ReaderModel &model : models)
                    model.dispose(w, key);
            } else {
                op = "unregister " + std::to_string(w) + " key-" + std::to_string(key);
                done = sides.unregister(w, key);
                if (c.autodispose)
                    for (ReaderModel &model : models)
                        model.dispose(w, key);
                for (ReaderModel &model : models)
                    model.unregister(w, key);
                registered[w].erase(key);
            }
            history.push_back(op);
            used.insert(w);
            if (!done)
                return failure(step, op + " failed");
        }
        if (!used.empty() && !sides.settle(used))
            return failure(step, "the writers' samples did not arrive");
        const int reads = 1 + (int)(random() % 3);
        for (int i = 0; i < reads; ++i) {
            const int sampleMask = chance(50) ? 3 : 1 + (int)(random() % 2);
            const int viewMask = chance(50) ? 3 : 1 + (int)(random() % 2);
            const int instanceMask = chance(40) ? 7 : 1 + (int)(random() % 7);
            const int r = (int)(random() % (uint32_t)models.size());
            const bool take = chance(40);
            /* Now and then of one instance the reader holds. */
            int key = -1;
            const std::map<int, ModelInstance> &held = models[(size_t)r].instances;
            if (!held.empty() && chance(30)) {
                auto at = held.begin();
                std::advance(at, (long)(random() % held.size()));
                key = at->first;
            }
            const std::string wrong = check(step, r, {take, sampleMask, viewMask, instanceMask, key});
            if (!wrong.empty())
                return wrong;
        }
    }
    /* Everything taken, and nothing left after. */
    for (int r = 0; r < (int)models.size(); ++r) {
        std::string wrong = check(c.steps, r, {true, 3, 3, 7, -1});
        if (wrong.empty())
            wrong = check(c.steps, r, {true, 3, 3, 7, -1});
        if (wrong.empty() && !models[(size_t)r].empty())
            wrong = failure(c.steps, "the model still holds samples");
        if (!wrong.empty())
            return wrong;
    }
    return std::string();
}

/* The peer's lines after *cursor: the first that starts with prefix, *cursor after it; "" when none came in time. */
std::string awaitLine(interop::PeerProcess *peer, size_t *cursor, const std::string &prefix, double seconds = 10)
{
    const double until = now() + seconds;
    for (;;) {
        for (; *cursor < peer->lines.size(); ++*cursor) {
            if (peer->lines[*cursor].compare(0, prefix.size(), prefix) == 0)
                return peer->lines[(*cursor)++];
        }
        if (now() > until || !peer->poll(5))
            return std::string();
    }
}

/* The count of the peer's last "<prefix><count>" line; -1 when it printed none. */
int lastCount(const interop::PeerProcess &peer, const std::string &prefix)
{
    for (size_t i = peer.lines.size(); i > 0; --i) {
        if (peer.lines[i - 1].compare(0, prefix.size(), prefix) == 0)
            return atoi(peer.lines[i - 1].c_str() + prefix.size());
    }
    return -1;
}

/* Polls the peer until ready holds; false when it did not within seconds. */
bool waitFor(interop::PeerProcess *peer, const std::function<bool()> &ready, double seconds = 10)
{
    const double until = now() + seconds;
    while (!ready()) {
        if (now() > until || !peer->poll(5))
            return false;
    }
    return true;
}

/* The key number of "key-<k>"; -1 for any other. */
int keyNumber(const char *key)
{
    int k = -1;
    return key != nullptr && sscanf(key, "key-%d", &k) == 1 ? k : -1;
}

/* What the peer's reader gave, from its "sample" lines up to "done". */
bool peerReadOrTake(interop::PeerProcess *peer, size_t *cursor, const ReadRequest &request, Listing *got)
{
    peer->send(std::string(request.take ? "take" : "read") +
               (request.key >= 0 ? "-instance " + std::to_string(request.key) + " " : std::string(" ")) +
               std::to_string(request.sampleMask) + " " + std::to_string(request.viewMask) + " " +
               std::to_string(request.instanceMask));
    for (;;) {
        const std::string line = awaitLine(peer, cursor, "");
        if (line.empty())
            return false;
        if (line == "done")
            return true;
        std::istringstream in(line);
        std::string word, key, number;
        std::vector<int> states(8);
        if (!(in >> word >> key >> number) || word != "sample")
            continue;
        for (int &each : states)
            in >> each;
        (*got)[keyNumber(key.c_str())].push_back(sampleText(number != "-", (uint32_t)atol(number.c_str()), states));
    }
}

/* What our reader gave; the key of a sample without data is its instance's. */
bool ourReadOrTake(DDS_DataReader *reader, const ReadRequest &request, std::map<int, DDS_InstanceHandle_t> *handles,
                   Listing *got, bool *skipped)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_UnsignedLong sampleMask = (DDS_UnsignedLong)request.sampleMask;
    const DDS_UnsignedLong viewMask = (DDS_UnsignedLong)request.viewMask;
    const DDS_UnsignedLong instanceMask = (DDS_UnsignedLong)request.instanceMask;
    const DDS_Boolean take = request.take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (request.key < 0) {
        result = DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0,
                                                      DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), -1,
                                                      sampleMask, viewMask, instanceMask, take);
    } else {
        const auto handle = handles->find(request.key);
        if (handle == handles->end()) {
            *skipped = true;
            return true;
        }
        result = DDS_DataReader_read_or_take_instance_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), -1,
            &handle->second, nullptr, sampleMask, viewMask, instanceMask, take);
    }
    if (result == DDS_RETCODE_NO_DATA)
        return true;
    if (result != DDS_RETCODE_OK)
        return false;
    bool known = true;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        const DDS_KeyedOctets *sample = static_cast<const DDS_KeyedOctets *>(received[i]);
        int key = -1;
        uint32_t number = 0;
        if (info->valid_data) {
            key = keyNumber(sample->key);
            if (!followsPattern(sample->value, sample->length, &number))
                number = UINT32_MAX;
        } else {
            char keyText[64] = {};
            DDS_Octet value[64] = {};
            DDS_KeyedOctets holder = {keyText, 0, value};
            known = DDS_DataReader_get_key_value_untypedI(reader, &holder, &info->instance_handle) == DDS_RETCODE_OK &&
                    known;
            key = keyNumber(keyText);
        }
        (*handles)[key] = info->instance_handle;
        (*got)[key].push_back(
            sampleText(info->valid_data != 0, number,
                       {(int)info->sample_state, (int)info->view_state, (int)info->instance_state,
                        (int)info->disposed_generation_count, (int)info->no_writers_generation_count,
                        (int)info->sample_rank, (int)info->generation_rank, (int)info->absolute_generation_rank}));
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
    return known;
}

int exchange(int domain, const InstanceModelCase &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    /* Lost announcements of writers and readers repaired within a few tens of milliseconds. */
    const auto promptDiscovery = [](DDS_DomainParticipantQos *qos) {
        const DDS_Duration_t period = {0, 20000000u};
        for (DDS_RtpsReliableWriterProtocol_t *each :
             {&qos->discovery_config.publication_writer, &qos->discovery_config.subscription_writer}) {
            each->heartbeat_period = period;
            each->fast_heartbeat_period = period;
            each->late_joiner_heartbeat_period = period;
        }
    };
    local.participant = makeParticipant(
        domain, (uint32_t)c.lossPerMille * 1000u, &udpProperty, &lossy, nullptr,
        c.lossPerMille > 0 ? std::function<void(DDS_DomainParticipantQos *)>(promptDiscovery) : nullptr);
    Endpoint writerSetup;
    writerSetup.autodispose = c.autodispose;
    DDS_DataWriter *writers[kWriters] = {};
    EndpointEvents writerEvents[kWriters];
    DDS_DataReader *readers[2] = {};
    std::map<int, DDS_InstanceHandle_t> handles[2]; /* by key, as our readers gave them */
    EndpointEvents readerEvents[2];
    const int ourReaders = !c.oursWrite && c.secondDepth >= 0 ? 2 : 1;
    if (local.participant != nullptr) {
        if (c.oursWrite)
            writers[0] = local.writer(kTopic, writerSetup, &writerEvents[0]);
        for (int r = 0; !c.oursWrite && r < ourReaders; ++r) {
            Endpoint readerSetup;
            readerSetup.depth = r == 0 ? c.depth : c.secondDepth;
            /* Acknowledged is then received: the writer's wait for acknowledgments is the reader's settling. */
            readerSetup.promptAcks = true;
            readerSetup.propagateUnregister = c.propagateUnregister;
            readers[r] = local.reader(kReturnTopic, readerSetup, &readerEvents[r]);
        }
    }
    report.put("made", c.oursWrite ? writers[0] != nullptr : readers[ourReaders - 1] != nullptr);
    if (c.oursWrite ? writers[0] == nullptr : readers[ourReaders - 1] == nullptr)
        return 1;
    std::vector<std::string> arguments = {QEL_INSTANCE_MODEL_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (c.depth > 0)
        arguments.push_back("depth=" + std::to_string(c.depth));
    if (!c.autodispose)
        arguments.push_back("keep-instances");
    interop::PeerProcess peer;
    if (!peer.start(arguments, instanceModelConfiguration(c.lossPerMille))) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    size_t cursor = 0;
    int liveWriters = 1;
    uint32_t markers[kWriters] = {0, 0};
    Sides sides;
    bool matched = false;
    /* Captured by the sides below: they live as long as this frame. */
    /* Each of our readers matches each of Cyclone's writers. */
    const auto readersMatch = [&](int count) {
        return readerEvents[0].matched == count && (ourReaders == 1 || readerEvents[1].matched == count);
    };
    const auto keyOf = [](int key) { return "key-" + std::to_string(key); };
    const auto command = [&peer](const std::string &line) {
        peer.send(line);
        return true;
    };
    /*
     * A marker of our new writer w, acknowledged: Cyclone's reader took a heartbeat of the writer, and so started its
     * stream, before the samples to come.
     */
    const auto started = [&](int w) {
        const int emptied = writerEvents[w].emptied;
        return write(writers[w], "mark-" + std::to_string(w), markers[w]++, 8) &&
               waitFor(&peer, [&] { return writerEvents[w].emptied > emptied; });
    };
    if (c.oursWrite) {
        matched =
            waitFor(&peer, [&] { return writerEvents[0].matched == 1 && lastCount(peer, "reader matched ") == 1; }) &&
            started(0);
        sides.write = [&](int w, int key, uint32_t n) { return write(writers[w], keyOf(key), n, 8); };
        sides.dispose = [&](int w, int key) {
            const std::string text = keyOf(key);
            DDS_KeyedOctets sample = {const_cast<char *>(text.c_str()), 0, nullptr};
            return DDS_DataWriter_dispose_untyped_generalI(writers[w], nullptr, &sample, &DDS_HANDLE_NIL, nullptr) ==
                   DDS_RETCODE_OK;
        };
        sides.create = [&](int w) {
            writerEvents[w].matched = 0;
            writerEvents[w].emptied = 0;
            writers[w] = local.writer(kTopic, writerSetup, &writerEvents[w]);
            ++liveWriters;
            return writers[w] != nullptr &&
                   waitFor(&peer,
                           [&] {
                               return writerEvents[w].matched == 1 && lastCount(peer, "reader matched ") == liveWriters;
                           }) &&
                   started(w);
        };
        sides.remove = [&](int w) {
            const bool deleted =
                DDS_Publisher_delete_datawriter(local.publishers.front(), writers[w]) == DDS_RETCODE_OK;
            writers[w] = nullptr;
            --liveWriters;
            return deleted && waitFor(&peer, [&] { return lastCount(peer, "reader matched ") == liveWriters; });
        };
        /* A marker of each writer after its samples: once it arrived, so did they. */
        sides.settle = [&](const std::set<int> &used) {
            for (int w : used) {
                const uint32_t marker = markers[w]++;
                if (!write(writers[w], "mark-" + std::to_string(w), marker, 8))
                    return false;
                peer.send("await " + std::to_string(w) + " " + std::to_string(marker));
                if (awaitLine(&peer, &cursor, "arrived " + std::to_string(w) + " ") !=
                    "arrived " + std::to_string(w) + " 1")
                    return false;
            }
            return true;
        };
        sides.readOrTake = [&](int, const ReadRequest &request, Listing *got, bool *) {
            return peerReadOrTake(&peer, &cursor, request, got);
        };
    } else {
        matched = waitFor(&peer, [&] { return readersMatch(1) && lastCount(peer, "writer 0 matched ") == ourReaders; });
        sides.write = [&](int w, int key, uint32_t n) {
            return command("write " + std::to_string(w) + " " + std::to_string(key) + " " + std::to_string(n));
        };
        sides.dispose = [&](int w, int key) {
            return command("dispose " + std::to_string(w) + " " + std::to_string(key));
        };
        sides.unregister = [&](int w, int key) {
            return command("unregister " + std::to_string(w) + " " + std::to_string(key));
        };
        sides.create = [&](int w) {
            peer.send("create " + std::to_string(w));
            ++liveWriters;
            const std::string matchedLine = "writer " + std::to_string(w) + " matched ";
            return waitFor(&peer,
                           [&] { return readersMatch(liveWriters) && lastCount(peer, matchedLine) == ourReaders; });
        };
        sides.remove = [&](int w) {
            peer.send("delete " + std::to_string(w));
            --liveWriters;
            return waitFor(&peer, [&] { return readersMatch(liveWriters); });
        };
        /* Every reader acknowledged what the writers sent. */
        sides.settle = [&](const std::set<int> &used) {
            for (int w : used) {
                peer.send("acked " + std::to_string(w));
                if (awaitLine(&peer, &cursor, "acked " + std::to_string(w) + " ") !=
                    "acked " + std::to_string(w) + " 1")
                    return false;
            }
            return true;
        };
        sides.readers = ourReaders;
        sides.readOrTake = [&](int r, const ReadRequest &request, Listing *got, bool *skipped) {
            return ourReadOrTake(readers[r], request, &handles[r], got, skipped);
        };
    }
    report.put("matched", matched);
    if (matched) {
        const std::string wrong = runScript(c, sides);
        report.put("agreed", wrong.empty() ? std::string("1") : wrong);
    }
    for (const std::string &line : peer.lines) {
        if (line.compare(0, 7, "failed ") == 0)
            report.put("peer", line);
    }
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneInstanceModel : public ::testing::TestWithParam<InstanceModelCase> {};

TEST_P(CycloneInstanceModel, TheReaderShowsWhatTheModelShows)
{
    if (access(QEL_INSTANCE_MODEL_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const InstanceModelCase c = GetParam();
    const std::string text =
        runExchange("CycloneInstanceModel", [c](int domain, Report report) { return exchange(domain, c, report); });
    expectReported(text, {{"made", "1"}, {"matched", "1"}, {"agreed", "1"}, {"cyclone_left", "1"}, {"deleted", "1"}},
                   c.lossPerMille > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneInstanceModel,
    ::testing::Values(
        InstanceModelCase{"OursToCycloneKeepAll", true, 0, true, 1u, 400, -1, false, 0},
        InstanceModelCase{"OursToCycloneKeepInstances", true, 0, false, 2u, 400, -1, false, 0},
        InstanceModelCase{"OursToCycloneDepth2", true, 2, true, 3u, 300, -1, false, 0},
        InstanceModelCase{"OursToCycloneDepth1", true, 1, false, 4u, 300, -1, false, 0},
        /* Beside one of ours that keeps all, one that keeps the last few. */
        InstanceModelCase{"CycloneToOursKeepAll", false, 0, true, 5u, 400, 2, false, 0},
        InstanceModelCase{"CycloneToOursKeepInstances", false, 0, false, 6u, 400, 1, false, 0},
        InstanceModelCase{"CycloneToOursDepth1", false, 1, false, 7u, 300, -1, false, 0},
        InstanceModelCase{"CycloneToOursDepth3", false, 3, true, 8u, 300, -1, false, 0},
        InstanceModelCase{"CycloneToOursPropagatingUnregisters", false, 0, false, 9u, 400, 3, true, 0},
        /* Our readers repair what each side lost, and take what came twice or late once, in order. */
        InstanceModelCase{"CycloneToOursLossy", false, 0, true, 11u, 300, 2, false, 50},
        InstanceModelCase{"CycloneToOursLossyDepth1", false, 1, false, 12u, 300, 3, true, 50},
        /* Cyclone's reader repairs what each side lost, after the first acknowledged marker of each writer. */
        InstanceModelCase{"OursToCycloneLossy", true, 0, true, 13u, 300, -1, false, 50},
        InstanceModelCase{"OursToCycloneLossyKeepInstances", true, 0, false, 14u, 300, -1, false, 50},
        InstanceModelCase{"OursToCycloneLossyDepth1", true, 1, false, 15u, 300, -1, false, 50}),
    [](const ::testing::TestParamInfo<InstanceModelCase> &info) { return std::string(info.param.name); });

} // namespace
