/*
 * An instance that two writers write, a Cyclone DDS writer (tests/interop/CycloneOctetsPeer.c, the stronger, of
 * strength 20) and one of ours (of strength 10), and that Cyclone's writer then unregisters or disposes while ours
 * goes on: what our reader, in our writer's participant, takes after each step, under shared and exclusive
 * ownership, Cyclone's writer disposing the instances it unregisters or not. Cyclone's reader hears both writers
 * too, and takes the same at each step.
 *
 * Unregistered without a disposal, the instance keeps a live writer, ours: nothing changes for the readers, and our
 * writer's next sample is taken, the exclusive readers' ownership having passed to it. Unregistered by a writer that
 * disposes, the instance is disposed (under exclusive ownership by its owner), and our writer's next sample begins
 * its next generation. Disposed by its owner, which stays, the instance stays the owner's: the weaker writer's
 * sample is not taken, the owner's next one is.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/LoanedSamples.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

const char *const kTopic = "InteropUnregister";
const int kSize = 64;

/*
 * A step: a command to the peer or, beginning with "ours ", the number our writer writes on cyclone-0; then a marker
 * of the same writer on another key, after which our reader has what the step brought.
 */
struct Step {
    const char *what;
    const char *taken; /* "number@state/disposed generation" words, 0 for a change without data */
};

struct Case {
    const char *name;
    bool exclusive;
    bool cycloneDisposes; /* Cyclone's writer disposes what it unregisters */
    std::vector<Step> steps;
};

/* What our reader holds now of cyclone-0, taken, as the words of a step; the markers counted apart. */
void takeWords(DDS_DataReader *reader, std::string *words, int *markers)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            if (keyOfTaken(reader, sample, info) != "cyclone-0") {
                ++*markers;
                return;
            }
            uint32_t number = 0;
            const bool whole = sample == nullptr || followsPattern(sample->value, sample->length, &number);
            *words += (words->empty() ? "" : " ") + std::to_string(number) + (whole ? "" : "(bad)") + "@" +
                      std::to_string(info.instance_state) + "/" + std::to_string(info.disposed_generation_count);
        });
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint shared;
    shared.exclusive = c.exclusive;
    shared.strength = 10;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, shared) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kTopic, shared) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic,
                                          kTopic,          "writer.strength=20",   "local"};
    if (c.exclusive)
        arguments.push_back("exclusive");
    if (!c.cycloneDisposes)
        arguments.push_back("writer.keep-instances");
    interop::PeerProcess peer;
    if (!startPeerForBoth(&peer, arguments, local, report))
        return 1;
    int markers = 0;
    /* The peer's markers are numbered 2, 5, 8 ... (its key cyclone-2), ours from 1000 (the key "marker"). */
    int cycloneMarker = 2;
    uint32_t ourMarker = 1000;
    bool written = true;
    size_t peerSeen = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const std::string what = c.steps[i].what;
        if (what.compare(0, 5, "ours ") == 0) {
            written = write(writer, "cyclone-0", (uint32_t)atoi(what.c_str() + 5), kSize) && written;
            written = write(writer, "marker", ourMarker++, kSize) && written;
        } else {
            peer.send(what);
            peer.send("burst 1 " + std::to_string(kSize) + " 0 " + std::to_string(cycloneMarker) + " 3");
            cycloneMarker += 3;
        }
        std::string words;
        const int wanted = markers + 1;
        double until = now() + 10;
        const std::string peerMarker = what.compare(0, 5, "ours ") == 0
                                           ? "took marker " + std::to_string(ourMarker - 1)
                                           : "took cyclone-2 " + std::to_string(cycloneMarker - 3);
        const auto peerHasMarker = [&] {
            for (size_t at = peerSeen; at < peer.lines.size(); ++at)
                if (peer.lines[at].compare(0, peerMarker.size() + 1, peerMarker + " ") == 0)
                    return true;
            return false;
        };
        while ((markers < wanted || !peerHasMarker()) && now() < until && peer.poll(10))
            takeWords(reader, &words, &markers);
        /* What should not come would come with the marker or just after it. */
        until = now() + 0.2;
        while (now() < until && peer.poll(10))
            takeWords(reader, &words, &markers);
        report.put("step" + std::to_string(i), words);
        /* What Cyclone's reader, hearing both writers too, took of cyclone-0 meanwhile. */
        std::string cycloneWords;
        for (; peerSeen < peer.lines.size(); ++peerSeen) {
            std::string word;
            if (peerWordOf(peer.lines[peerSeen], "cyclone-0", "", &word))
                cycloneWords += (cycloneWords.empty() ? "" : " ") + word;
        }
        report.put("cyclone_step" + std::to_string(i), cycloneWords);
    }
    report.put("written", written);
    report.put("markers", std::to_string(markers));
    /* Each disposal and unregistration the peer was told of, done. */
    bool done = true;
    for (const Step &step : c.steps) {
        const std::string what = step.what;
        if (what.compare(0, 8, "dispose ") == 0)
            done = peer.printed("disposed " + what.substr(8) + " 1") && done;
        else if (what.compare(0, 11, "unregister ") == 0)
            done = peer.printed("unregistered " + what.substr(11) + " 1") && done;
    }
    report.put("cyclone_done", done);
    finish(&peer, &local, &lossy, report);
    return 0;
}

/* What Cyclone's reader prints of the changes our reader takes: a sample's number, or the state a change tells. */
std::string cycloneWordsOf(const std::string &ours)
{
    std::string words;
    size_t at = 0;
    while (at < ours.size()) {
        size_t end = ours.find(' ', at);
        if (end == std::string::npos)
            end = ours.size();
        const std::string word = ours.substr(at, end - at);
        const size_t sign = word.find('@');
        const char state = word[sign + 1];
        words += (words.empty() ? "" : " ") + (state == '1'   ? word.substr(0, sign)
                                               : state == '2' ? std::string("disposed")
                                                              : "no_writers");
        at = end + 1;
    }
    return words;
}

class CycloneUnregister : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneUnregister, OurReaderFollowsTheWriterThatStays)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneUnregister", [c](int domain, Report report) { return exchange(domain, c, report); });
    std::map<std::string, std::string> expected = {
        {"made", "1"},         {"matched", "1"},      {"written", "1"}, {"markers", std::to_string(c.steps.size())},
        {"cyclone_done", "1"}, {"cyclone_left", "1"}, {"deleted", "1"}};
    for (size_t i = 0; i < c.steps.size(); ++i) {
        expected["step" + std::to_string(i)] = c.steps[i].taken;
        expected["cyclone_step" + std::to_string(i)] = cycloneWordsOf(c.steps[i].taken);
    }
    expectReported(text, expected, false);
}

/* "burst 1 64 0 <n> 3" writes the number n under the peer's key cyclone-<n % 3>. */
INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneUnregister,
    ::testing::Values(
        Case{"Shared",
             false,
             false,
             {{"burst 1 64 0 0 3", "0@1/0"}, {"ours 100", "100@1/0"}, {"unregister 0", ""}, {"ours 101", "101@1/0"}}},
        Case{"Exclusive",
             true,
             false,
             {{"burst 1 64 0 0 3", "0@1/0"},
              {"ours 100", ""},
              {"unregister 0", ""},
              {"ours 101", "101@1/0"},
              {"burst 1 64 0 3 3", "3@1/0"}}},
        Case{"ExclusiveDisposedByItsOwner",
             true,
             false,
             {{"burst 1 64 0 0 3", "0@1/0"},
              {"ours 100", ""},
              {"dispose 0", "0@2/0"},
              {"ours 101", ""},
              {"burst 1 64 0 3 3", "3@1/1"}}},
        Case{"SharedDisposing",
             false,
             true,
             {{"burst 1 64 0 0 3", "0@1/0"},
              {"ours 100", "100@1/0"},
              {"unregister 0", "0@2/0"},
              {"ours 101", "101@1/1"}}},
        Case{"ExclusiveDisposing",
             true,
             true,
             {{"burst 1 64 0 0 3", "0@1/0"}, {"ours 100", ""}, {"unregister 0", "0@2/0"}, {"ours 101", "101@1/1"}}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
