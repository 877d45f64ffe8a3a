#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/SharedMemory.h"
#include "transport/ShmemI.h"
#include "transport/ShmemTestSupport.h"
#include "transport/TransportLog.h"

/*
 * A seeded run of sends, receives, out-of-order releases, receivers closed and opened again and senders that come
 * and go, between plug-ins of one process that see each other only through the named shared objects, as processes
 * of one host do. Beside it a model of each port's queue, built from the queue's layout and rules alone: which send
 * must be refused, where each message must lie, which slot lends it, what the queue counts. Everything the code
 * shows is compared with the model after every step.
 */

namespace {

struct QueueConfig {
    const char *name;
    int32_t countMax;
    int32_t sizeMax;
    int32_t bufferSize;
    bool version1;
    bool polled;
};

const QueueConfig kConfigs[] = {
    {"depth1", 1, 64, 64, false, false},
    {"bytesBind", 16, 100, 160, false, false},
    {"slotsBind", 3, 40, 4096, false, true},
    {"oddMax", 5, 61, 200, false, true},
    {"manySlots", 32, 128, 1024, false, false},
    /* The older layout, from kOlderLayoutFirst on. */
    {"version1", 8, 64, 64, true, false},
    {"version1Roomy", 4, 100, 300, true, true},
    {"version1ManySlots", 16, 100, 100, true, false},
};
constexpr size_t kOlderLayoutFirst = 5;
constexpr size_t kConfigCount = sizeof(kConfigs) / sizeof(kConfigs[0]);

const uint32_t kSeeds[] = {1, 7, 42, 1234, 99991};

constexpr int kPorts = 2;
constexpr int kSenders = 3;
constexpr int kSteps = 500;

/* The byte at `index` of message `id`: every message has contents of its own. */
char patternByte(uint64_t id, int32_t index)
{
    uint64_t x = id * 0x9E3779B97F4A7C15ull + (uint64_t)index * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return (char)(x & 0xFF);
}

uint32_t readWord(const void *base, size_t offset)
{
    uint32_t value;
    memcpy(&value, (const char *)base + offset, sizeof(value));
    return value;
}

struct ModelMessage {
    uint64_t id;
    int32_t size;
    int32_t slot;
    int64_t offset; /* in the data area */
    bool read;
    bool released;
};

struct Loan {
    HUVA_Transport_Message message;
    uint64_t id;
};

/* One port's queue as its layout and rules say it must be. */
struct ModelPort {
    bool open = false;
    std::deque<ModelMessage> ring; /* every message not yet given back in order, oldest first */
    uint32_t bytesWritten = 0;
    uint32_t bytesReleased = 0;
    int32_t writeSlot = 0;
    int64_t writeOffset = 0;
    std::vector<Loan> loans;
};

class ShmemQueueModel {
public:
    ShmemQueueModel(const QueueConfig &config, uint32_t seed, int32_t portBase)
        : config_(config), seed_(seed), random_(seed)
    {
        HUVA_Transport_Shmem_Property_getDefault(&property_);
        privateKeys(&property_);
        property_.received_message_count_max = config.countMax;
        property_.parent.message_size_max = config.sizeMax;
        property_.receive_buffer_size = config.bufferSize;
        if (config.version1)
            property_.udp_debugging_port |= HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT;
        if (config.polled)
            property_.parent.properties_bitmap |= HUVA_TRANSPORT_PROPERTY_BIT_POLLED;
        for (int p = 0; p < kPorts; ++p)
            ports_[p] = portBase + p;
        overhead_ = ((int64_t)config.countMax * 15 + config.sizeMax + 182) & ~(int64_t)7;
        queueSize_ = config.bufferSize + overhead_;
        dataSize_ = queueSize_ - 168 - 8 * (int64_t)config.countMax;
    }

    ~ShmemQueueModel() { tearDown(); }

    /* Runs the steps; gives an empty text, or what went wrong with the seed, the step and the history. */
    std::string run()
    {
        for (int p = 0; p < kPorts; ++p) {
            receivers_[p] = HUVA_Transport_Shmem_newI(&property_, nullptr);
            if (receivers_[p] == nullptr)
                return "no receiving plug-in";
        }
        for (int s = 0; s < kSenders; ++s) {
            senders_[s] = HUVA_Transport_Shmem_newI(&property_, nullptr);
            if (senders_[s] == nullptr)
                return "no sending plug-in";
        }
        for (int p = 0; p < kPorts && failure_.empty(); ++p)
            openPort(p);
        for (int s = 0; s < kSenders && failure_.empty(); ++s)
            for (int p = 0; p < kPorts; ++p)
                createSend(s, p);
        for (step_ = 0; step_ < kSteps && failure_.empty(); ++step_) {
            oneStep();
            if (failure_.empty())
                compareAll();
        }
        if (failure_.empty())
            converge();
        return failure_.empty() ? std::string() : report();
    }

private:
    std::string report() const
    {
        std::ostringstream out;
        out << "config " << config_.name << " seed " << seed_ << " step " << step_ << ": " << failure_
            << "\nhistory:\n";
        for (const std::string &line : history_)
            out << "  " << line << "\n";
        return out.str();
    }

    bool expect(bool condition, const std::string &what)
    {
        if (!condition && failure_.empty())
            failure_ = what;
        return condition;
    }

    void note(const std::string &line) { history_.push_back(std::to_string(step_) + ": " + line); }

    int pick(int n) { return (int)(random_() % (uint32_t)n); }

    HUVA_Transport_Shmem_RecvResource *resourceOf(int p) const { return (HUVA_Transport_Shmem_RecvResource *)recv_[p]; }

    void oneStep()
    {
        const int roll = pick(100);
        const int p = pick(kPorts);
        const int s = pick(kSenders);
        if (roll < 48) {
            send(s, p);
        } else if (roll < 53) {
            /* A burst from every sender, to reach a full queue. */
            for (int i = 0; i < 4 && failure_.empty(); ++i)
                send((s + i) % kSenders, p);
        } else if (roll < 71) {
            receive(p);
        } else if (roll < 88) {
            releaseLoan(p);
        } else if (roll < 90) {
            if (model_[p].open)
                closePort(p);
            else
                openPort(p);
        } else if (roll < 93) {
            if (!model_[p].open)
                openPort(p);
            else
                receiveAll(p);
        } else if (roll < 98) {
            if (send_[s][p] != nullptr)
                destroySend(s, p);
            else
                createSend(s, p);
        } else {
            replaceSender(s);
        }
    }

    /* A size from the edges and the middle: empty, one byte, the largest, one too many, what is left, anything. */
    int32_t chooseSize(const ModelPort &m)
    {
        const int32_t max = config_.sizeMax;
        switch (pick(9)) {
        case 0:
            return pick(10) == 0 ? 0 : 1;
        case 1:
            return max;
        case 2:
            return pick(4) == 0 ? max + 1 : max - pick(8);
        case 3:
            return 1 + pick(8);
        case 4: {
            int64_t left = config_.bufferSize;
            for (const ModelMessage &held : m.ring)
                left -= held.size;
            return left < 1 ? 1 : (left > max ? max : (int32_t)left);
        }
        default:
            return 1 + pick(max);
        }
    }

    int64_t wrapAt(int64_t offset, int32_t size) const
    {
        if (config_.version1)
            return offset + size >= (int64_t)config_.sizeMax + config_.bufferSize ? 0 : offset;
        return ((offset + size + 7) & ~(int64_t)7) > dataSize_ ? 0 : offset;
    }

    void send(int s, int p)
    {
        ModelPort &m = model_[p];
        const int32_t size = chooseSize(m);
        const uint64_t id = nextId_++;
        std::vector<char> bytes((size_t)size + 1);
        for (int32_t i = 0; i < size; ++i)
            bytes[(size_t)i] = patternByte(id, i);
        /* A gather list of one to three parts, any of which may be empty. */
        const int parts = size == 0 && pick(2) == 0 ? 0 : 1 + pick(3);
        HUVA_Transport_Buffer buffers[3];
        int32_t cuts[4] = {0, 0, 0, size};
        if (parts > 1) {
            cuts[1] = pick(size + 1);
            cuts[2] = parts > 2 ? cuts[1] + pick(size - cuts[1] + 1) : size;
        }
        for (int i = 0; i < parts; ++i) {
            const int32_t from = parts == 1 ? 0 : cuts[i];
            const int32_t to = parts == 1 ? size : (i == parts - 1 ? size : cuts[i + 1]);
            buffers[i].length = to - from;
            buffers[i].pointer = bytes.data() + from;
        }
        int64_t used = 0;
        for (const ModelMessage &held : m.ring)
            used += held.size;
        bool accepted = send_[s][p] != nullptr && m.open && size > 0 && size <= config_.sizeMax &&
                        (int32_t)m.ring.size() < config_.countMax && size <= config_.bufferSize - used;
        if (accepted && !m.ring.empty()) {
            /*
             * The messages held lie from the oldest one's place up to the write position, maybe across the wrap:
             * a new one goes only where none of them is.
             */
            const int64_t oldest = m.ring.front().offset;
            const int64_t write = m.writeOffset;
            const int64_t place = wrapAt(write, size);
            if (place == write)
                accepted = write > oldest || (write < oldest && write + size <= oldest);
            else
                accepted = write > oldest && size <= oldest;
        }
        note("send sender " + std::to_string(s) + " port " + std::to_string(p) + " size " + std::to_string(size) +
             " in " + std::to_string(parts) + " parts (id " + std::to_string(id) + ", expected " +
             (accepted ? "accepted" : "refused") + ")");
        if (send_[s][p] == nullptr)
            return;
        const QELBool result =
            senders_[s]->send(senders_[s], &send_[s][p], zero_, ports_[p], 0, buffers, parts, nullptr);
        if (!expect((result != QEL_FALSE) == accepted, std::string("send ") + (result ? "accepted" : "refused") +
                                                           ", the model " + (accepted ? "accepts" : "refuses")))
            return;
        if (!accepted)
            return;
        ModelMessage message = {id, size, m.writeSlot, wrapAt(m.writeOffset, size), false, false};
        m.writeOffset = (message.offset + size + 7) & ~(int64_t)7;
        m.writeSlot = m.writeSlot == config_.countMax ? 0 : m.writeSlot + 1;
        m.bytesWritten += (uint32_t)size;
        m.ring.push_back(message);
    }

    void receive(int p)
    {
        ModelPort &m = model_[p];
        if (!m.open)
            return;
        ModelMessage *next = nullptr;
        for (ModelMessage &held : m.ring) {
            if (!held.read) {
                next = &held;
                break;
            }
        }
        note("receive port " + std::to_string(p) +
             (next ? " expecting id " + std::to_string(next->id) : " expecting none"));
        HUVA_Transport_Message message;
        memset(&message, 0x5A, sizeof(message));
        const int32_t result = receivers_[p]->receive_rEA(receivers_[p], &message, nullptr, &recv_[p], nullptr);
        if (!expect(result == 1, "receive gave " + std::to_string(result)))
            return;
        if (next == nullptr) {
            expect(message.buffer.length == 0 && message.loanToken == HUVA_TRANSPORT_LOAN_TOKEN_NONE,
                   "an empty queue gave a message of " + std::to_string(message.buffer.length) + " bytes, token " +
                       std::to_string(message.loanToken));
            return;
        }
        if (!expect(message.buffer.length == next->size, "received " + std::to_string(message.buffer.length) +
                                                             " bytes, expected " + std::to_string(next->size)))
            return;
        if (!expect(message.loanToken == next->slot,
                    "lent slot " + std::to_string(message.loanToken) + ", expected " + std::to_string(next->slot)))
            return;
        const char *where = (const char *)resourceOf(p)->header + 36 + 0xA8 + 8 * config_.countMax + next->offset;
        if (!expect(message.buffer.pointer == where,
                    "message at data offset " +
                        std::to_string((const char *)message.buffer.pointer - (where - next->offset)) + ", expected " +
                        std::to_string(next->offset)))
            return;
        next->read = true;
        m.loans.push_back({message, next->id});
        expect(intact(m.loans.back()), "the received bytes are not those sent");
    }

    bool intact(const Loan &loan) const
    {
        for (int32_t i = 0; i < loan.message.buffer.length; ++i) {
            if (loan.message.buffer.pointer[i] != patternByte(loan.id, i))
                return false;
        }
        return true;
    }

    void release(int p, size_t index)
    {
        ModelPort &m = model_[p];
        Loan loan = m.loans[index];
        m.loans.erase(m.loans.begin() + (long)index);
        note("release port " + std::to_string(p) + " id " + std::to_string(loan.id) + " slot " +
             std::to_string(loan.message.loanToken));
        receivers_[p]->release_buffer_rEA(receivers_[p], &recv_[p], &loan.message, nullptr);
        expect(loan.message.loanToken == HUVA_TRANSPORT_LOAN_TOKEN_NONE, "a released message keeps its loan token");
        for (ModelMessage &held : m.ring) {
            if (held.id == loan.id)
                held.released = true;
        }
        while (!m.ring.empty() && m.ring.front().released) {
            m.bytesReleased += (uint32_t)m.ring.front().size;
            m.ring.pop_front();
        }
    }

    void releaseLoan(int p)
    {
        if (!model_[p].open || model_[p].loans.empty())
            return;
        release(p, (size_t)pick((int)model_[p].loans.size()));
    }

    void receiveAll(int p)
    {
        note("receive all of port " + std::to_string(p));
        for (int i = 0; i <= config_.countMax && failure_.empty(); ++i)
            receive(p);
        while (!model_[p].loans.empty() && failure_.empty())
            release(p, (size_t)pick((int)model_[p].loans.size()));
    }

    void openPort(int p)
    {
        note("open port " + std::to_string(p));
        int32_t port = ports_[p];
        if (!expect(receivers_[p]->create_recvresource_rrEA(receivers_[p], &recv_[p], &port, nullptr, 0) &&
                        port == ports_[p],
                    "the port could not be opened"))
            return;
        if (!config_.polled)
            receivers_[p]->unblock_receive_rrEA(receivers_[p], &recv_[p], nullptr); /* no receive ever waits */
        ModelPort &m = model_[p];
        m = ModelPort();
        m.open = true;
        if (!checkLayout(p))
            return;
        /*
         * A segment that a sender still maps outlives its owner's close and is taken over drained: whatever it
         * held is gone and the queue goes on from where it stood, every reader and writer position at one place.
         */
        const char *state = (const char *)resourceOf(p)->header + 36 + 0x30;
        const uint32_t written = readWord(state, 0x08);
        const uint32_t released = readWord(state, 0x0C);
        const uint32_t releaseOffset = readWord(state, 0x10);
        const uint32_t readOffset = readWord(state, 0x14);
        const uint32_t writeOffset = readWord(state, 0x18);
        const uint32_t releaseSlot = readWord(state, 0x1C);
        const uint32_t readSlot = readWord(state, 0x20);
        const uint32_t writeSlot = readWord(state, 0x24);
        if (!expect(written == released && releaseOffset == writeOffset && readOffset == writeOffset &&
                        releaseSlot == writeSlot && readSlot == writeSlot && writeSlot <= (uint32_t)config_.countMax &&
                        writeOffset % 8 == 0 && (int64_t)writeOffset <= dataSize_,
                    "an opened queue is not empty"))
            return;
        m.bytesWritten = written;
        m.bytesReleased = released;
        m.writeSlot = (int32_t)writeSlot;
        m.writeOffset = writeOffset;
    }

    /* The bytes other processes read: the segment, transport and queue headers at their fixed offsets. */
    bool checkLayout(int p)
    {
        HUVA_Transport_Shmem_RecvResource *resource = resourceOf(p);
        const char *mapped = (const char *)resource->segment.header;
        const char *segment = (const char *)resource->segment.address;
        const uint32_t totalSize = (uint32_t)(queueSize_ + 36);
        if (!expect(segment == mapped + 16 && (const char *)resource->header == segment, "the user area is not at 16"))
            return false;
        if (!expect(readWord(mapped, 0) == totalSize &&
                        readWord(mapped, 8) == HUVA_Transport_Shmem_segmentKey(&property_, ports_[p]) &&
                        readWord(mapped, 12) == totalSize + 16 && resource->segment.mappedSize >= totalSize + 16,
                    "the segment header is wrong"))
            return false;
        uint16_t major;
        uint16_t minor;
        memcpy(&major, segment + 4, 2);
        memcpy(&minor, segment + 6, 2);
        if (!expect(readWord(segment, 0) == HUVA_TRANSPORT_SHMEM_MAGIC && major == (config_.version1 ? 1 : 2) &&
                        minor == 0 && readWord(segment, 8) == 36 && readWord(segment, 16) == totalSize &&
                        memcmp(segment + 20, property_.networkAddress, 16) == 0,
                    "the transport header is wrong"))
            return false;
        const char *queue = segment + 36;
        const uint32_t count = (uint32_t)config_.countMax;
        const bool signature =
            queue[0] == 'C' && queue[1] == 'Q' && queue[2] == (config_.version1 ? 1 : 2) && queue[3] == 0;
        const uint32_t expected[] = {0,
                                     (uint32_t)dataSize_,
                                     0x30,
                                     0x68,
                                     0xA0,
                                     0xA8 + 8 * count,
                                     4,
                                     (uint32_t)config_.bufferSize,
                                     (uint32_t)config_.sizeMax,
                                     count,
                                     0};
        bool words = true;
        for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
            words = words && readWord(queue, 4 + 4 * i) == expected[i];
        return expect(signature && words && (const char *)resource->queue.data == queue + 0xA8 + 8 * count,
                      "the queue header is wrong");
    }

    void closePort(int p)
    {
        note("close port " + std::to_string(p) + " with " + std::to_string(model_[p].ring.size()) +
             " messages held and " + std::to_string(model_[p].loans.size()) + " on loan");
        receivers_[p]->destroy_recvresource_rrEA(receivers_[p], &recv_[p]);
        recv_[p] = nullptr;
        model_[p] = ModelPort(); /* loans end with the segment; their bytes are not touched again */
    }

    void createSend(int s, int p)
    {
        note("create send resource sender " + std::to_string(s) + " port " + std::to_string(p));
        expect(senders_[s]->create_sendresource_srEA(senders_[s], &send_[s][p], zero_, ports_[p], 0) &&
                   send_[s][p] != nullptr,
               "no send resource");
    }

    void destroySend(int s, int p)
    {
        note("destroy send resource sender " + std::to_string(s) + " port " + std::to_string(p));
        senders_[s]->destroy_sendresource_srEA(senders_[s], &send_[s][p]);
        send_[s][p] = nullptr;
    }

    /* A sending peer goes away and another comes in its place. */
    void replaceSender(int s)
    {
        note("replace sender " + std::to_string(s));
        for (int p = 0; p < kPorts; ++p) {
            if (send_[s][p] != nullptr)
                destroySend(s, p);
        }
        senders_[s]->delete_plugin(senders_[s], nullptr);
        senders_[s] = HUVA_Transport_Shmem_newI(&property_, nullptr);
        if (!expect(senders_[s] != nullptr, "no sending plug-in"))
            return;
        for (int p = 0; p < kPorts; ++p) {
            if (pick(2) == 0)
                createSend(s, p);
        }
    }

    void compareAll()
    {
        for (int p = 0; p < kPorts && failure_.empty(); ++p) {
            const ModelPort &m = model_[p];
            if (!m.open)
                continue;
            for (const Loan &loan : m.loans) {
                if (!expect(intact(loan), "the bytes of id " + std::to_string(loan.id) + " on loan were overwritten"))
                    return;
            }
            REDAConcurrentQueueState state;
            REDAConcurrentQueue_getState(&resourceOf(p)->queue, &state);
            const ModelMessage *unread = nullptr;
            for (const ModelMessage &held : m.ring) {
                if (!held.read) {
                    unread = &held;
                    break;
                }
            }
            const bool pending = !m.ring.empty() && m.ring.front().read;
            std::ostringstream got;
            got << "port " << p << " state: written " << state.bytesWritten << "/" << m.bytesWritten << " released "
                << state.bytesReleased << "/" << m.bytesReleased << " ready " << state.readReady << "/"
                << (unread != nullptr) << " read slot " << state.readSlot << "/" << (unread ? unread->slot : -1)
                << " read size " << state.readSize << "/" << (unread ? unread->size : 0) << " release pending "
                << state.releasePending << "/" << pending << " release slot " << state.releaseSlot << "/"
                << (pending ? m.ring.front().slot : -1) << " in progress " << state.writeInProgress;
            expect(state.bytesWritten == m.bytesWritten && state.bytesReleased == m.bytesReleased &&
                       (state.readReady != 0) == (unread != nullptr) && state.writeInProgress == 0 &&
                       state.readSlot == (unread ? unread->slot : -1) &&
                       state.readSize == (unread ? unread->size : 0) && (state.releasePending != 0) == pending &&
                       state.releaseSlot == (pending ? m.ring.front().slot : -1) &&
                       (!pending || state.releaseSize == m.ring.front().size),
                   got.str());
        }
    }

    /* Everything sent and held is read and given back; everything closed leaves no named object behind. */
    void converge()
    {
        step_ = kSteps;
        for (int p = 0; p < kPorts && failure_.empty(); ++p) {
            if (!model_[p].open)
                openPort(p);
            receiveAll(p);
            expect(model_[p].ring.empty(), "the queue of port " + std::to_string(p) + " still holds messages");
        }
        if (failure_.empty())
            compareAll();
        if (failure_.empty()) {
            /* Every slot and byte came back: the queue takes a full load again. */
            for (int p = 0; p < kPorts && failure_.empty(); ++p) {
                for (int s = 0; s < kSenders; ++s) {
                    if (send_[s][p] == nullptr)
                        createSend(s, p);
                }
                for (int i = 0; i < config_.countMax && failure_.empty(); ++i) {
                    const int32_t size = config_.bufferSize / config_.countMax < config_.sizeMax
                                             ? config_.bufferSize / config_.countMax
                                             : config_.sizeMax;
                    std::vector<char> bytes((size_t)size, 'x');
                    HUVA_Transport_Buffer part = {size, bytes.data()};
                    expect(senders_[i % kSenders]->send(senders_[i % kSenders], &send_[i % kSenders][p], zero_,
                                                        ports_[p], 0, &part, 1, nullptr),
                           "a drained queue refuses message " + std::to_string(i));
                }
            }
        }
        tearDown();
        for (int p = 0; p < kPorts && failure_.empty(); ++p) {
            char name[128];
            const uint32_t keys[4][2] = {
                {0, HUVA_Transport_Shmem_segmentKey(&property_, ports_[p])},
                {1, HUVA_Transport_Shmem_segmentKey(&property_, ports_[p])},
                {2, HUVA_Transport_Shmem_semaphoreKey(&property_, ports_[p])},
                {3, HUVA_Transport_Shmem_mutexKey(&property_, ports_[p])},
            };
            for (const auto &key : keys) {
                if (key[0] == 0)
                    QELOsapiSharedMemory_segmentName(name, sizeof(name), key[1]);
                else if (key[0] == 1)
                    QELOsapiSharedMemory_segmentIdName(name, sizeof(name), key[1]);
                else
                    QELOsapiSharedMemory_semMutexName(name, sizeof(name),
                                                      key[0] == 2 ? QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE
                                                                  : QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX,
                                                      key[1]);
                struct stat info;
                expect(stat((std::string("/dev/shm") + name).c_str(), &info) != 0, std::string("left behind: ") + name);
            }
        }
    }

    void tearDown()
    {
        for (int s = 0; s < kSenders; ++s) {
            for (int p = 0; p < kPorts; ++p) {
                if (senders_[s] != nullptr && send_[s][p] != nullptr)
                    senders_[s]->destroy_sendresource_srEA(senders_[s], &send_[s][p]);
                send_[s][p] = nullptr;
            }
            if (senders_[s] != nullptr)
                senders_[s]->delete_plugin(senders_[s], nullptr);
            senders_[s] = nullptr;
        }
        for (int p = 0; p < kPorts; ++p) {
            if (receivers_[p] != nullptr && recv_[p] != nullptr)
                receivers_[p]->destroy_recvresource_rrEA(receivers_[p], &recv_[p]);
            recv_[p] = nullptr;
            if (receivers_[p] != nullptr)
                receivers_[p]->delete_plugin(receivers_[p], nullptr);
            receivers_[p] = nullptr;
            model_[p] = ModelPort();
        }
    }

    const QueueConfig config_;
    const uint32_t seed_;
    std::mt19937 random_;
    HUVA_Transport_Shmem_Property_t property_;
    int32_t ports_[kPorts];
    int64_t overhead_ = 0;
    int64_t queueSize_ = 0;
    int64_t dataSize_ = 0;
    HUVA_Transport_Plugin *receivers_[kPorts] = {};
    HUVA_Transport_RecvResource_t recv_[kPorts] = {};
    HUVA_Transport_Plugin *senders_[kSenders] = {};
    HUVA_Transport_SendResource_t send_[kSenders][kPorts] = {};
    ModelPort model_[kPorts];
    uint64_t nextId_ = 1;
    uint8_t zero_[16] = {0};
    int step_ = -1;
    std::string failure_;
    std::vector<std::string> history_;
};

class ShmemQueueModelTest : public ::testing::TestWithParam<std::tuple<size_t, uint32_t>> {};

TEST_P(ShmemQueueModelTest, EveryStepMatchesTheQueueModel)
{
    LogCapture capture;
    HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
    const size_t configIndex = std::get<0>(GetParam());
    const uint32_t seed = std::get<1>(GetParam());
    /* Ports of their own per run, so that a run that failed half-way leaves nothing in the next one's way. */
    const int32_t portBase = 3000 + (int32_t)(configIndex * 100 + (size_t)(seed % 50) * 2);
    ShmemQueueModel model(kConfigs[configIndex], seed, portBase);
    const std::string failure = model.run();
    EXPECT_TRUE(failure.empty()) << failure;
}

std::string runName(const ::testing::TestParamInfo<std::tuple<size_t, uint32_t>> &info)
{
    return std::string(kConfigs[std::get<0>(info.param)].name) + "_seed" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(ConfigsAndSeeds, ShmemQueueModelTest,
                         ::testing::Combine(::testing::Range<size_t>(0, kOlderLayoutFirst),
                                            ::testing::ValuesIn(kSeeds)),
                         runName);

/*
 * The older layout, whose queue must check the place a message takes as well as the counts
 * (ShmemQueueVersion1Test below).
 */
INSTANTIATE_TEST_SUITE_P(OlderLayout, ShmemQueueModelTest,
                         ::testing::Combine(::testing::Range<size_t>(kOlderLayoutFirst, kConfigCount),
                                            ::testing::ValuesIn(kSeeds)),
                         runName);

/*
 * The older queue layout wraps only where a message would reach the largest message size past the capacity, so the
 * bytes lost to rounding and to the skipped tail count against nothing: a message placed after a wrap must still not
 * land on one that is waiting to be read.
 */
TEST(ShmemQueueVersion1Test, AMessageAfterAWrapDoesNotOverwriteAnUnreadOne)
{
    LogCapture capture;
    HUVA_Transport_Shmem_Property_t property;
    HUVA_Transport_Shmem_Property_getDefault(&property);
    privateKeys(&property);
    property.received_message_count_max = 8;
    property.parent.message_size_max = 64;
    property.receive_buffer_size = 64;
    property.udp_debugging_port |= HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT;
    HUVA_Transport_Plugin *receiver = HUVA_Transport_Shmem_newI(&property, nullptr);
    HUVA_Transport_Plugin *sender = HUVA_Transport_Shmem_newI(&property, nullptr);
    ASSERT_NE(nullptr, receiver);
    ASSERT_NE(nullptr, sender);
    int32_t port = 3990;
    HUVA_Transport_RecvResource_t recv = nullptr;
    HUVA_Transport_SendResource_t send = nullptr;
    uint8_t zero[16] = {0};
    ASSERT_TRUE(receiver->create_recvresource_rrEA(receiver, &recv, &port, nullptr, 0));
    ASSERT_TRUE(receiver->unblock_receive_rrEA(receiver, &recv, nullptr));
    ASSERT_TRUE(sender->create_sendresource_srEA(sender, &send, zero, port, 0));
    auto sendFilled = [&](char fill, int32_t size) {
        std::vector<char> bytes((size_t)size, fill);
        HUVA_Transport_Buffer part = {size, bytes.data()};
        return sender->send(sender, &send, zero, port, 0, &part, 1, nullptr) != QEL_FALSE;
    };
    auto receiveFilled = [&]() {
        HUVA_Transport_Message message;
        std::string text;
        if (receiver->receive_rEA(receiver, &message, nullptr, &recv, nullptr) == 1 && message.buffer.length > 0) {
            text.assign(message.buffer.pointer, (size_t)message.buffer.length);
            receiver->release_buffer_rEA(receiver, &recv, &message, nullptr);
        }
        return text;
    };
    ASSERT_TRUE(sendFilled('0', 64)); /* moves the write position to 64 */
    EXPECT_EQ(std::string(64, '0'), receiveFilled());
    ASSERT_TRUE(sendFilled('a', 1));  /* at 64 */
    ASSERT_TRUE(sendFilled('b', 62)); /* past the wrap point: at 0, up to 62 */
    /* 63 bytes held of 64: room by the counts, but the next place, 64, is the unread message's. */
    EXPECT_FALSE(sendFilled('c', 1));
    EXPECT_EQ("a", receiveFilled());
    EXPECT_EQ(std::string(62, 'b'), receiveFilled());
    EXPECT_EQ("", receiveFilled());
    sender->destroy_sendresource_srEA(sender, &send);
    receiver->destroy_recvresource_rrEA(receiver, &recv);
    sender->delete_plugin(sender, nullptr);
    receiver->delete_plugin(receiver, nullptr);
}

} // namespace
