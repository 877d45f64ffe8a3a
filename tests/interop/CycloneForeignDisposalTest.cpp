/*
 * A disposal from a writer that never wrote the instance, across our
 * participant and a Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c)
 * over loopback: a writer of each side on one topic, each side's reader hearing
 * both (ours its own participant's writer too). One side's writer writes the
 * instance "cyclone-0", the other side's disposes it without having written it,
 * then the first writes it again. Under shared ownership both readers see the
 * instance disposed and then alive and new again, ours counting the disposal;
 * a disposal of ours carrying only the key's hash is lost on Cyclone's reader,
 * which finds an instance by its serialized key alone. Under exclusive
 * ownership the disposal of the weaker writer changes nothing in either reader.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

const char *const kTopic = "InteropForeignDisposal";
const int kSize = 64;

struct Case {
    const char *name;
    bool cycloneWrites;  /* else ours writes and Cyclone's disposes */
    bool keyWithDispose; /* our writer's disposals carry the serialized key */
    bool exclusive;      /* the disposing writer is then the weaker */
    const char *weSee;   /* our reader's listing */
    const char *cycloneSees;
};

/* Each of our reader's samples: "<number>|- <instance state> <view state> <disposed generations>", ';' between. */
void listOurs(DDS_DataReader *reader, std::string *listing)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            uint32_t number = 0;
            std::string text = "-";
            if (sample != nullptr)
                text = followsPattern(sample->value, sample->length, &number) ? std::to_string(number) : "bad";
            text += info.instance_state == 1 ? " alive" : info.instance_state == 2 ? " disposed" : " no_writers";
            text += info.view_state == 1 ? " new " : " not_new ";
            text += std::to_string(info.disposed_generation_count);
            *listing += (listing->empty() ? "" : ";") + text;
        });
}

/* The peer's reader's samples of cyclone-0: "<number>" or "- <state>", ';' between. */
std::string listTheirs(const interop::PeerProcess &peer)
{
    std::string listing;
    for (const std::string &line : peer.lines) {
        std::string text;
        if (!peerWordOf(line, "cyclone-0", "- ", &text))
            continue;
        listing += (listing.empty() ? "" : ";") + text;
    }
    return listing;
}

bool ourDispose(DDS_DataWriter *writer)
{
    return dispose(writer, "cyclone-0");
}

/* How many entries a listing has. */
size_t entries(const std::string &listing)
{
    size_t n = listing.empty() ? 0 : 1;
    for (char each : listing)
        n += each == ';' ? 1 : 0;
    return n;
}

/* How many entries of the listing expected come by the step given: the first sample, the disposal, the last. */
size_t entriesBy(const char *expected, int step)
{
    const bool disposed = std::string(expected).find("disposed") != std::string::npos;
    return step == 0 ? 1 : step == 1 ? (disposed ? 2 : 1) : entries(expected);
}

/* Takes and polls until both listings have what the step brings or the deadline passes, then a little longer. */
void settle(DDS_DataReader *reader, interop::PeerProcess *peer, const Case &c, int step, std::string *ours)
{
    const size_t oursCount = entriesBy(c.weSee, step);
    const size_t theirsCount = entriesBy(c.cycloneSees, step);
    double until = now() + 20;
    double linger = 0;
    while (now() < until) {
        listOurs(reader, ours);
        peer->poll(10);
        if (linger == 0 && entries(*ours) >= oursCount && entries(listTheirs(*peer)) >= theirsCount) {
            linger = 0.3;
            until = now() + linger;
        }
    }
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint setup;
    setup.exclusive = c.exclusive;
    setup.keyWithDispose = c.keyWithDispose;
    /* The writer that writes is the stronger. */
    setup.strength = c.cycloneWrites ? 10 : 20;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, setup) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kTopic, setup) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kTopic, "local"};
    if (c.exclusive) {
        arguments.push_back("exclusive");
        arguments.push_back(std::string("writer.strength=") + (c.cycloneWrites ? "20" : "10"));
    }
    interop::PeerProcess peer;
    if (!startPeerForBoth(&peer, arguments, local, report))
        return 1;

    const auto writeNumber = [&](uint32_t number) {
        if (c.cycloneWrites) {
            peer.send("burst 1 " + std::to_string(kSize) + " 0 " + std::to_string(number) + " 1");
            return true;
        }
        return write(writer, "cyclone-0", number, kSize);
    };
    std::string ours;
    bool done = writeNumber(0);
    settle(reader, &peer, c, 0, &ours);
    if (c.cycloneWrites)
        done = ourDispose(writer) && done;
    else
        peer.send("dispose 0");
    settle(reader, &peer, c, 1, &ours);
    done = writeNumber(1) && done;
    settle(reader, &peer, c, 2, &ours);
    report.put("done", done && !peer.printed("disposed 0 0"));
    report.put("we_saw", ours);
    report.put("cyclone_saw", listTheirs(peer));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneForeignDisposal : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneForeignDisposal, EachReaderSeesTheDisposalAsItsOwnershipSays)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneForeignDisposal", [c](int domain, Report report) { return exchange(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"done", "1"},
                       {"we_saw", c.weSee},
                       {"cyclone_saw", c.cycloneSees},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

const char *const kDisposedBetween = "0 alive new 0;- disposed not_new 0;1 alive new 1";
const char *const kNothingBetween = "0 alive new 0;1 alive not_new 0";

INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneForeignDisposal,
    ::testing::Values(Case{"OursDisposesCyclones", true, true, false, kDisposedBetween, "0;- disposed;1"},
                      Case{"OursDisposesCyclonesByKeyHash", true, false, false, kDisposedBetween, "0;1"},
                      Case{"CycloneDisposesOurs", false, true, false, kDisposedBetween, "0;- disposed;1"},
                      Case{"WeakerOfOursDisposesCyclones", true, true, true, kNothingBetween, "0;1"},
                      Case{"WeakerCycloneDisposesOurs", false, true, true, kNothingBetween, "0;1"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
