/*
 * Application threads sharing our endpoints while a Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c)
 * exchanges samples with them: three threads write on our one writer and two take from our one reader of Cyclone's
 * burst, while another thread makes and deletes writers and readers of both topics (each matched by Cyclone's
 * endpoints and unmatched again as it goes) and another asks our endpoints for their status changes. Cyclone takes
 * every number our threads wrote once and whole, and ours every number of Cyclone's burst, whatever came and went
 * beside them.
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe, within an alarm. A host without the
 * Cyclone peer skips the test.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "InteropApplicationThreads";
const char *const kReturnTopic = "InteropApplicationThreadsBack";
const uint32_t kProbeBase = 1000000;
/* What the churned writers write is numbered from here: Cyclone may or may not take it before they go. */
const uint32_t kChurnedBase = 2000000;
const int kWriters = 3;
const int kPerWriter = 1500;
const int kCycloneSamples = 3000;

/* "<how many of the numbers 0 .. count-1 came once and whole> <duplicates> <torn> <strangers>". */
std::string verdict(const std::vector<Took> &took, uint32_t count, uint32_t ignoredFrom)
{
    std::set<uint32_t> seen;
    int duplicates = 0, torn = 0, strangers = 0;
    for (const Took &each : took) {
        if (!each.whole)
            ++torn;
        else if (each.number >= ignoredFrom)
            continue;
        else if (each.number >= count)
            ++strangers;
        else if (!seen.insert(each.number).second)
            ++duplicates;
    }
    return std::to_string(seen.size()) + " " + std::to_string(duplicates) + " " + std::to_string(torn) + " " +
           std::to_string(strangers);
}

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint reliable;
    reliable.promptAcks = true;
    reliable.maxBlockingMs = 30000;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, reliable, kReturnTopic, reliable, report, &writer, &reader))
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
    DDS_Topic *topics[2] = {local.topic(kTopic), local.topic(kReturnTopic)};
    peer.send("burst " + std::to_string(kCycloneSamples) + " 64 1");

    std::atomic<int> failures{0}, writing{kWriters};
    std::atomic<bool> going{true};
    std::atomic<long> churned{0};
    std::mutex tookLock;
    std::vector<Took> ours;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerWriter; ++i) {
                const uint32_t number = (uint32_t)(t * kPerWriter + i);
                if (!write(writer, "ours-" + std::to_string(number % 3), number, 64))
                    ++failures;
                if (i % 50 == 49)
                    usleep(2000);
            }
            --writing;
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            while (going) {
                std::vector<Took> took;
                takeAll(reader, &took);
                if (took.empty()) {
                    usleep(500);
                    continue;
                }
                std::lock_guard<std::mutex> guard(tookLock);
                ours.insert(ours.end(), took.begin(), took.end());
            }
        });
    }
    threads.emplace_back([&] {
        for (long i = 0; writing > 0; ++i) {
            DDS_DataWriter *churnedWriter = DDS_Publisher_create_datawriter(local.defaultPublisher, topics[0],
                                                                            &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            DDS_DataReader *churnedReader = DDS_Subscriber_create_datareader(
                local.defaultSubscriber, &topics[i % 2]->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
            if (churnedWriter == nullptr || churnedReader == nullptr) {
                ++failures;
                break;
            }
            if (!write(churnedWriter, "churned", kChurnedBase + (uint32_t)i, 64))
                ++failures;
            usleep(20000);
            std::vector<Took> ignored;
            takeAll(churnedReader, &ignored);
            if (DDS_Subscriber_delete_datareader(local.defaultSubscriber, churnedReader) != DDS_RETCODE_OK ||
                DDS_Publisher_delete_datawriter(local.defaultPublisher, churnedWriter) != DDS_RETCODE_OK)
                ++failures;
            ++churned;
        }
    });
    threads.emplace_back([&] {
        while (writing > 0) {
            DDS_Entity_get_status_changes(&writer->entity);
            DDS_Entity_get_status_changes(&reader->entity);
            DDS_Entity_get_status_changes(&local.defaultSubscriber->entity);
            usleep(200);
        }
    });
    /* The peer's lines are read here, as they come: its output must not fill the pipe while the threads run. */
    const double until = now() + 90;
    const auto done = [&] {
        std::vector<Took> theirs;
        for (const Took &each : peerTook(peer)) {
            if (each.number < kProbeBase)
                theirs.push_back(each);
        }
        std::lock_guard<std::mutex> guard(tookLock);
        return writing == 0 && theirs.size() >= (size_t)(kWriters * kPerWriter) &&
               ours.size() >= (size_t)kCycloneSamples;
    };
    while (!done() && now() < until && peer.poll(10)) {
    }
    /* A little longer: a sample given twice would come with the last ones. */
    for (const double linger = now() + 0.3; now() < linger && peer.poll(10);) {
    }
    going = false;
    for (std::thread &thread : threads)
        thread.join();
    report.put("failures", std::to_string(failures.load()));
    report.put("churned", churned > 0);
    report.put("cyclone_took", verdict(peerTook(peer), kWriters * kPerWriter, kProbeBase));
    report.put("we_took", verdict(ours, kCycloneSamples, kProbeBase));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneApplicationThreads, ThreadsSharingOurEndpointsExchangeEverySampleOnceWhileOthersComeAndGo)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneApplicationThreads", exchange);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"cyclone_took_probe", "1"},
                       {"failures", "0"},
                       {"churned", "1"},
                       {"cyclone_took", std::to_string(kWriters * kPerWriter) + " 0 0 0"},
                       {"we_took", std::to_string(kCycloneSamples) + " 0 0 0"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

} // namespace
