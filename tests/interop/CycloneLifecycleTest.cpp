/*
 * An instance's life as a Cyclone DDS writer (tests/interop/CycloneOctetsPeer.c)
 * leads it and our reader follows it over loopback: written, disposed,
 * unregistered, unregistered after its disposal, written again. After each
 * step of the writer our reader takes what the step brought: whether each
 * sample carries data, its number, its instance's state, its view state and
 * the instance's two generation counts. An instance that comes back to life is
 * new again to the reader and counts the disposal or the loss of its writers
 * it came back from, as long as the reader holds it; an unregistration of a
 * disposed instance changes nothing. A reader that took everything of an
 * instance without writers forgets it, as Cyclone's own reader does: written
 * again, it is a new instance, its generation counts 0. A reader that only
 * reads keeps every sample and with them the instance.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "pres/readerqueue/GroupSampleList.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Cyclone to ours; the peer's reader, on the first, hears nothing. */
const char *const kTopic = "InteropLifecycle";
const char *const kReturnTopic = "InteropLifecycleBack";

/* A command to the peer and what our reader takes after it, each sample as sampleText gives it, ';' between. */
struct Step {
    const char *command;
    const char *taken;
};

struct Case {
    const char *name;
    bool keepInstances; /* the peer's writer does not dispose the instances it unregisters */
    bool take;          /* else our reader reads what it has not read yet, and keeps it */
    std::vector<Step> steps;
};

/* "<number>|- <instance state> <view state> <disposed generations> <no-writers generations>". */
std::string sampleText(const DDS_KeyedOctets *sample, const DDS_SampleInfo &info)
{
    std::string text = "-";
    uint32_t number = 0;
    if (sample != nullptr)
        text = followsPattern(sample->value, sample->length, &number) && sample->key == std::string("cyclone-0")
                   ? std::to_string(number)
                   : "bad";
    text += info.instance_state == 1 ? " alive" : info.instance_state == 2 ? " disposed" : " no_writers";
    text += info.view_state == 1 ? " new" : " not_new";
    return text + " " + std::to_string(info.disposed_generation_count) + " " +
           std::to_string(info.no_writers_generation_count);
}

/* How many samples a step's listing names. */
size_t countOf(const std::string &listing)
{
    if (listing.empty())
        return 0;
    size_t count = 1;
    for (char each : listing)
        count += each == ';' ? 1 : 0;
    return count;
}

/* What the reader holds that it has not read yet, as sampleText gives it; taken when take says so. */
void readOrTakeNew(DDS_DataReader *reader, bool take, std::vector<std::string> *taken)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, take,
        [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) { taken->push_back(sampleText(sample, info)); },
        PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ);
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, Endpoint()) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (c.keepInstances)
        arguments.push_back("writer.keep-instances");
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, arguments, local, report))
        return 1;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step &step = c.steps[i];
        peer.send(step.command);
        const size_t expected = countOf(step.taken);
        std::vector<std::string> taken;
        /* A step that brings nothing is checked by the next: what it brought comes first there. The last step
           lingers, for whatever would come after it. */
        double until = now() + 10;
        double linger = i + 1 == c.steps.size() ? 0.3 : 0;
        while (now() < until) {
            readOrTakeNew(reader, c.take, &taken);
            peer.poll(10);
            if (taken.size() >= expected) {
                if (linger <= 0)
                    break;
                until = now() + linger;
                linger = 0;
            }
        }
        std::string listing;
        for (const std::string &each : taken)
            listing += (listing.empty() ? "" : ";") + each;
        report.put("step" + std::to_string(i), listing);
    }
    for (const std::string &line : peer.lines) {
        if (line.size() > 2 && line.compare(line.size() - 2, 2, " 0") == 0 &&
            (line.compare(0, 9, "disposed ") == 0 || line.compare(0, 13, "unregistered ") == 0))
            report.put("peer", line);
    }
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneLifecycle : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneLifecycle, OurReaderFollowsEachStepOfTheInstance)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneLifecycle", [c](int domain, Report report) { return exchange(domain, c, report); });
    std::map<std::string, std::string> expected = {
        {"made", "1"}, {"matched", "1"}, {"cyclone_left", "1"}, {"deleted", "1"}};
    for (size_t i = 0; i < c.steps.size(); ++i)
        expected["step" + std::to_string(i)] = c.steps[i].taken;
    expectReported(text, expected, false);
}

/* "burst 1 64 0 <n> 1" writes the number n under the peer's key cyclone-0. */
INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneLifecycle,
    ::testing::Values(Case{"WrittenAgainAfterItsDisposal",
                           false,
                           true,
                           {{"burst 1 64 0 0 1", "0 alive new 0 0"},
                            {"dispose 0", "- disposed not_new 0 0"},
                            {"burst 1 64 0 1 1", "1 alive new 1 0"},
                            {"dispose 0", "- disposed not_new 1 0"},
                            {"burst 1 64 0 2 1", "2 alive new 2 0"}}},
                      /* Cyclone's writer that disposes its unregistered instances disposes on an unregistration. */
                      Case{"UnregisteredByADisposingWriter",
                           false,
                           false,
                           {{"burst 1 64 0 0 1", "0 alive new 0 0"},
                            {"unregister 0", "- disposed not_new 0 0"},
                            {"burst 1 64 0 1 1", "1 alive new 1 0"}}},
                      Case{"UnregisteredAndWrittenAgain",
                           true,
                           false,
                           {{"burst 1 64 0 0 1", "0 alive new 0 0"},
                            {"unregister 0", "- no_writers not_new 0 0"},
                            {"burst 1 64 0 1 1", "1 alive new 0 1"},
                            {"unregister 0", "- no_writers not_new 0 1"},
                            {"burst 1 64 0 2 1", "2 alive new 0 2"}}},
                      Case{"UnregisteredAfterItsDisposal",
                           true,
                           false,
                           {{"burst 1 64 0 0 1", "0 alive new 0 0"},
                            {"dispose 0", "- disposed not_new 0 0"},
                            {"unregister 0", ""},
                            {"burst 1 64 0 1 1", "1 alive new 1 0"}}},
                      /* Taken to the last, without writers: forgotten. */
                      Case{"ForgottenOnceTakenWithoutWriters",
                           true,
                           true,
                           {{"burst 1 64 0 0 1", "0 alive new 0 0"},
                            {"dispose 0", "- disposed not_new 0 0"},
                            {"unregister 0", ""},
                            {"burst 1 64 0 1 1", "1 alive new 0 0"}}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
