/*
 * Types changed on one side only, between our participant and a Cyclone DDS participant
 * (tests/interop/CycloneEvolvedPeer.c), both ways, under XCDR2, in a network namespace of their own while tshark
 * captures it. Each type has the same name on both sides and another version on each (tests/interop/Evolved.idl
 * has Cyclone's, kTypesXml below ours): an appendable structure with a member more on Cyclone's side, one with a
 * member more on ours; a mutable one whose members are in another order, with one only Cyclone's side has and one
 * only ours has; a mutable one with an optional member only Cyclone's side has and another only ours has; an
 * appendable one holding an appendable structure with a member more on Cyclone's side, before its last member.
 *
 * With Cyclone's default type consistency every pair matches on both sides (Cyclone announces no type description
 * our side reads, so ours matches by name; Cyclone reads none of ours either); with its readers forcing type
 * validation, those and our writers refuse each other. Each reader must then take every sample with the writer's values where
 * the members are common, the defaults of members the writer lacks, and no value of an optional member the writer
 * lacks; two samples of one key are one instance to the reader, two keys two instances. The capture shows that our
 * announcements carry our types' descriptions.
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe and ends with _exit, within an
 * alarm. A host without the Cyclone peer, tshark or a network namespace of its own skips the test.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "interop/CycloneOctetsSupport.h"
#include "support/KeyedXmlType.h"
#include "support/LoanedSamples.h"
#include "support/Representations.h"

namespace cyclone_type_evolution {

using interop::now;
using interop::Report;

const int kDomain = 163;

/* Our versions of the types of Evolved.idl. */
const char *const kTypesXml = "<types>\n"
                              "  <module name=\"xevo\">\n"
                              "    <struct name=\"Grown\" extensibility=\"appendable\">\n"
                              "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
                              "      <member name=\"a\" type=\"long\"/>\n"
                              "    </struct>\n"
                              "    <struct name=\"Shrunk\" extensibility=\"appendable\">\n"
                              "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
                              "      <member name=\"a\" type=\"long\"/>\n"
                              "      <member name=\"b\" type=\"long\"/>\n"
                              "    </struct>\n"
                              "    <struct name=\"Shuffled\" extensibility=\"mutable\">\n"
                              "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
                              "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
                              "      <member name=\"b\" id=\"2\" type=\"long\"/>\n"
                              "      <member name=\"d\" id=\"4\" type=\"long\"/>\n"
                              "    </struct>\n"
                              "    <struct name=\"Sparse\" extensibility=\"mutable\">\n"
                              "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
                              "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
                              "      <member name=\"e\" id=\"5\" type=\"long\" optional=\"true\"/>\n"
                              "    </struct>\n"
                              "    <struct name=\"Inner\" extensibility=\"appendable\">\n"
                              "      <member name=\"x\" type=\"long\"/>\n"
                              "    </struct>\n"
                              "    <struct name=\"Nest\" extensibility=\"appendable\">\n"
                              "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
                              "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"xevo::Inner\"/>\n"
                              "      <member name=\"t\" type=\"long\"/>\n"
                              "    </struct>\n"
                              "  </module>\n"
                              "</types>\n";

/*
 * One type: its name, our members after the key (what our writer sets and our reader reports, in order), and what
 * each side writes and what the other must then report, as "<id> <members...>" lines, "-" an absent member.
 */
struct EvolvedType {
    const char *name;
    std::vector<const char *> ourMembers;
    std::vector<std::string> weWrite;      /* our members' values */
    std::vector<std::string> cycloneReads; /* Cyclone's: Grown a b, Shrunk a, Shuffled a b c, Sparse a c, Nest x y t */
    std::vector<std::string> cycloneWrites;
    std::vector<std::string> weRead;
};

const std::vector<EvolvedType> &evolvedTypes()
{
    static const std::vector<EvolvedType> types = {
        /* Cyclone's reader sees its added member at its default, ours drops Cyclone's trailing one. */
        {"Grown",
         {"a"},
         {"1 11", "1 12", "2 21"},
         {"1 11 0", "1 12 0", "2 21 0"},
         {"3 31 32", "4 41 42"},
         {"3 31", "4 41"}},
        {"Shrunk", {"a", "b"}, {"1 11 12", "2 21 22"}, {"1 11", "2 21"}, {"3 31", "3 33"}, {"3 31 0", "3 33 0"}},
        /* Members found by id: the unknown skipped, the missing at their defaults. */
        {"Shuffled",
         {"a", "b", "d"},
         {"1 11 12 14", "2 21 22 24"},
         {"1 11 12 0", "2 21 22 0"},
         {"3 31 32 33"},
         {"3 31 32 0"}},
        /* An optional member the writer does not know is absent to the reader. */
        {"Sparse",
         {"a", "e"},
         {"1 11 -", "2 21 25"},
         {"1 11 -", "2 21 -"},
         {"3 31 33", "4 41 -"},
         {"3 31 -", "4 41 -"}},
        /* A nested appendable structure of fewer or more members: what follows it is still read. */
        {"Nest", {"t"}, {"1 7", "2 8"}, {"1 0 0 7", "2 0 0 8"}, {"3 31 32 33"}, {"3 33"}},
    };
    return types;
}

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> found;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        found.push_back(word);
    return found;
}

/* Writes "<id> <values...>" of our members of type; absent optional members ("-") left unset. */
bool writeLine(DDS_DataWriter *writer, const DDS_TypeCode *type, const EvolvedType &evolved, const std::string &line)
{
    DDS_DynamicData data = {};
    DDS_DynamicDataProperty property = {};
    property.buffer_max_size = -1;
    if (DDS_DynamicData_initialize(&data, type, &property) == 0)
        return false;
    const std::vector<std::string> values = words(line);
    bool set = values.size() == evolved.ourMembers.size() + 1 &&
               KeyedSample::setLong(data._dynamicData2, "id", (int32_t)atoi(values[0].c_str()));
    for (size_t i = 0; set && i < evolved.ourMembers.size(); ++i) {
        if (values[i + 1] != "-")
            set = KeyedSample::setLong(data._dynamicData2, evolved.ourMembers[i], (int32_t)atoi(values[i + 1].c_str()));
    }
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const bool written =
        set && DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &data, &params) == DDS_RETCODE_OK;
    DDS_WriteParams_t_finalize(&params);
    DDS_DynamicData_finalize(&data);
    return written;
}

struct Matched {
    std::atomic<int> count{0};
};

DDS_DataWriter *makeWriter(DDS_Publisher *publisher, DDS_Topic *topic, Matched *matched)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {10, 0};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
    qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    TestQos_setRepresentations(&qos.representation, {DDS_XCDR2_DATA_REPRESENTATION});
    DDS_DataWriterListener listener = {};
    listener.listener_data = matched;
    listener.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status) {
        static_cast<Matched *>(data)->count = status->current_count;
    };
    DDS_DataWriter *made =
        DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    return made;
}

DDS_DataReader *makeReader(DDS_Subscriber *subscriber, DDS_Topic *topic, Matched *matched)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    TestQos_setRepresentations(&qos.representation, {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
    DDS_DataReaderListener listener = {};
    listener.listener_data = matched;
    listener.on_subscription_matched = [](void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status) {
        static_cast<Matched *>(data)->count = status->current_count;
    };
    DDS_DataReader *made = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                                            DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return made;
}

std::string handleBytes(const DDS_InstanceHandle_t &handle)
{
    return std::string(reinterpret_cast<const char *>(&handle), sizeof(handle));
}

/*
 * The samples of one reader as "<id> <members...>" lines in the order taken, and the instances as the ids that
 * share each handle: "1,1|2" for two samples of key 1 in one instance and one of key 2 in another.
 */
struct Taken {
    std::vector<std::string> lines;
    std::map<std::string, std::string> idsOfHandle;
};

std::string instancesOf(const std::map<std::string, std::string> &idsOfHandle)
{
    std::multiset<std::string> groups;
    for (const auto &each : idsOfHandle)
        groups.insert(each.second);
    std::string text;
    for (const std::string &each : groups)
        text += (text.empty() ? "" : "|") + each;
    return text;
}

/* The instances a list of "<id> ..." lines makes when each key is one instance. */
std::string instancesOfLines(const std::vector<std::string> &lines)
{
    std::map<std::string, std::string> byId;
    for (const std::string &line : lines) {
        const std::string id = words(line)[0];
        std::string &group = byId[id];
        group += (group.empty() ? "" : ",") + id;
    }
    return instancesOf(byId);
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &each : lines)
        text += (text.empty() ? "" : "|") + each;
    return text;
}

struct TopicHeard {
    std::atomic<int> inconsistent{0};
};

/* cycloneForces: Cyclone's readers force type validation, and our side announces nothing they validate by. */
int exchange(int domain, const std::string &directory, const Report &report, bool cycloneForces)
{
    XmlTypeDefinitions definitions;
    if (!definitions.load(directory + "/evolved-types.xml", kTypesXml)) {
        report.put("failed", std::string("the types' XML definition was not read"));
        return 1;
    }
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    octets::Entities local;
    local.participant = octets::makeParticipant(domain, 0, &udpProperty, &lossy);
    if (local.participant == nullptr) {
        report.put("failed", std::string("our participant was not made"));
        return 1;
    }
    const size_t count = evolvedTypes().size();
    std::vector<DDS_TypeCode *> types(count);
    std::vector<DDS_DataWriter *> writers(count);
    std::vector<DDS_DataReader *> readers(count);
    std::vector<Matched> writerMatched(count), readerMatched(count);
    std::vector<TopicHeard> heard(count);
    DDS_Publisher *publisher = local.publisherIn(nullptr);
    DDS_Subscriber *subscriber = local.subscriberIn(nullptr);
    bool made = publisher != nullptr && subscriber != nullptr;
    for (size_t i = 0; made && i < count; ++i) {
        const std::string typeName = std::string("xevo::") + evolvedTypes()[i].name;
        types[i] = definitions.typeNamed(typeName.c_str());
        DDS_ProxyTypeSupport *support = XmlTypeDefinitions::supportOf(types[i]);
        made = support != nullptr &&
               support->registerType(local.participant, typeName.c_str(), support->data) == DDS_RETCODE_OK;
        const std::string out = std::string("Evo") + evolvedTypes()[i].name;
        const std::string back = out + "Back";
        DDS_TopicListener listener = {&heard[i],
                                      [](void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *status) {
                                          static_cast<TopicHeard *>(data)->inconsistent = status->total_count;
                                      }};
        DDS_Topic *outTopic =
            made ? DDS_DomainParticipant_create_topic(local.participant, out.c_str(), typeName.c_str(),
                                                      &DDS_TOPIC_QOS_DEFAULT, &listener, DDS_INCONSISTENT_TOPIC_STATUS)
                 : nullptr;
        DDS_Topic *backTopic =
            made ? DDS_DomainParticipant_create_topic(local.participant, back.c_str(), typeName.c_str(),
                                                      &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)
                 : nullptr;
        if (outTopic != nullptr)
            local.topics.emplace_back(out, outTopic);
        if (backTopic != nullptr)
            local.topics.emplace_back(back, backTopic);
        writers[i] = outTopic != nullptr ? makeWriter(publisher, outTopic, &writerMatched[i]) : nullptr;
        readers[i] = backTopic != nullptr ? makeReader(subscriber, backTopic, &readerMatched[i]) : nullptr;
        made = writers[i] != nullptr && readers[i] != nullptr;
    }
    report.put("made", made);
    if (!made)
        return 1;

    const double started = now();
    interop::PeerProcess peer;
    if (!peer.start({QEL_EVOLVED_PEER, std::to_string(domain), cycloneForces ? "force" : "default"},
                    octets::kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const auto allMatched = [&] {
        bool all = true;
        for (size_t i = 0; i < count; ++i) {
            const std::string name = evolvedTypes()[i].name;
            all = all && readerMatched[i].count == 1 && peer.printed("matched " + name + " publication 1") &&
                  (cycloneForces ? heard[i].inconsistent >= 1
                                 : writerMatched[i].count == 1 && peer.printed("matched " + name + " subscription 1"));
        }
        return all;
    };
    double until = now() + 30;
    while (!allMatched() && now() < until && peer.poll(20)) {
    }
    report.put("matched", allMatched());
    if (cycloneForces) {
        /* A moment more: a match either side should have refused shows here. */
        const double pause = now() + 1;
        while (now() < pause && peer.poll(20)) {
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const std::string name = evolvedTypes()[i].name;
        report.put("matched_" + name, std::to_string(writerMatched[i].count) + " " +
                                          std::to_string(readerMatched[i].count) + " " +
                                          (peer.printed("matched " + name + " subscription 1") ? "1" : "0") + " " +
                                          (peer.printed("matched " + name + " publication 1") ? "1" : "0"));
        report.put("refused_" + name, heard[i].inconsistent >= 1);
    }

    bool written = true;
    size_t expectedAtCyclone = 0, expectedAtOurs = 0;
    for (size_t i = 0; i < count; ++i) {
        const EvolvedType &evolved = evolvedTypes()[i];
        for (const std::string &line : evolved.weWrite)
            written = writeLine(writers[i], types[i], evolved, line) && written;
        for (const std::string &line : evolved.cycloneWrites)
            peer.send(std::string("write ") + evolved.name + " " + line);
        expectedAtCyclone += cycloneForces ? 0 : evolved.weWrite.size();
        expectedAtOurs += evolved.cycloneWrites.size();
    }
    report.put("we_wrote", written);

    std::vector<Taken> taken(count);
    const auto takeAll = [&] {
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            const EvolvedType &evolved = evolvedTypes()[i];
            LoanedSamples_readOrTake<DDS_DynamicData>(
                readers[i], true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &info) {
                    if (sample == nullptr)
                        return;
                    const std::string id = keyedLongMember(sample, "id");
                    std::string line = id;
                    for (const char *member : evolved.ourMembers)
                        line += " " + keyedLongMember(sample, member);
                    taken[i].lines.push_back(line);
                    std::string &group = taken[i].idsOfHandle[handleBytes(info.instance_handle)];
                    group += (group.empty() ? "" : ",") + id;
                });
            total += taken[i].lines.size();
        }
        return total;
    };
    const auto cycloneTaken = [&] {
        size_t total = 0;
        for (const std::string &line : peer.lines)
            total += line.compare(0, 7, "sample ") == 0 ? 1 : 0;
        return total;
    };
    until = now() + 30;
    double linger = 0;
    while (now() < until && (linger == 0 || now() < linger) && peer.poll(10)) {
        if (linger == 0 && takeAll() >= expectedAtOurs && cycloneTaken() >= expectedAtCyclone)
            linger = now() + 0.3;
    }
    takeAll();
    report.put("seconds", std::to_string(now() - started));
    for (size_t i = 0; i < count; ++i) {
        const std::string name = evolvedTypes()[i].name;
        report.put("we_took_" + name, joined(taken[i].lines));
        report.put("our_instances_" + name, instancesOf(taken[i].idsOfHandle));
        std::vector<std::string> lines;
        std::map<std::string, std::string> idsOfHandle;
        for (const std::string &line : peer.lines) {
            const std::string lead = "sample " + name + " ";
            if (line.compare(0, lead.size(), lead) != 0)
                continue;
            const std::string rest = line.substr(lead.size());
            const size_t space = rest.rfind(' ');
            lines.push_back(rest.substr(0, space));
            std::string &group = idsOfHandle[rest.substr(space + 1)];
            const std::string id = words(rest)[0];
            group += (group.empty() ? "" : ",") + id;
        }
        report.put("cyclone_took_" + name, joined(lines));
        report.put("cyclone_instances_" + name, instancesOf(idsOfHandle));
    }
    for (const std::string &line : peer.lines) {
        if (line.size() > 7 && line.compare(line.size() - 7, 7, " failed") == 0)
            report.put("peer", line);
    }
    report.put("cyclone_left", peer.stop(10));
    report.put("deleted", local.deleteAll());
    return 0;
}

void runExchange(bool cycloneForces)
{
    if (access(QEL_EVOLVED_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    using interop::kSkip;
    interop::CapturedRun captured;
    captured.start(
        "/tmp/qel-evolution-XXXXXX", 120,
        [&](const std::string &file, const Report &report) {
            if (!interop::enterOwnNetwork())
                return kSkip;
            /* The domain's ports (from 48150) lie below the range of unnamed sockets kept here. */
            FILE *range = fopen("/proc/sys/net/ipv4/ip_local_port_range", "w");
            if (range != nullptr) {
                fputs("50000 60999", range);
                fclose(range);
            }
            interop::Capture capture;
            if (!capture.start("lo", file)) {
                report.put("failed", std::string("tshark did not start capturing"));
                return 1;
            }
            const int status = exchange(kDomain, file.substr(0, file.rfind('/')), report, cycloneForces);
            capture.stop();
            return status;
        },
        kSkip);
    if (captured.skipped != nullptr)
        GTEST_SKIP() << captured.skipped;
    EXPECT_EQ(captured.exitStatus, 0) << captured.all;
    std::map<std::string, std::string> expected = {
        {"made", "1"}, {"matched", "1"}, {"we_wrote", "1"}, {"cyclone_left", "1"}, {"deleted", "1"},
    };
    for (const EvolvedType &evolved : evolvedTypes()) {
        const std::string name = evolved.name;
        /* Our writer and Cyclone's reader refuse each other, our side telling the topic; the other pair matches. */
        expected["matched_" + name] = cycloneForces ? "0 1 0 1" : "1 1 1 1";
        expected["refused_" + name] = cycloneForces ? "1" : "0";
        expected["cyclone_took_" + name] = cycloneForces ? "" : joined(evolved.cycloneReads);
        expected["cyclone_instances_" + name] = cycloneForces ? "" : instancesOfLines(evolved.cycloneReads);
        expected["we_took_" + name] = joined(evolved.weRead);
        expected["our_instances_" + name] = instancesOfLines(evolved.weRead);
    }
    octets::expectReported(captured.all, expected, false);
    EXPECT_EQ(captured.fields(interop::kMalformedFramesFilter, "frame.number"), "") << captured.captureFile;
    /*
     * Our publications and subscriptions of the user topics carry our type descriptions (the parameter 0x0072, or
     * 0x8021 compressed), one per endpoint (a frame may hold announcements of other topics too). Cyclone's carry theirs as 0x0075, which our side does not read.
     */
    const std::string announced =
        captured.fields("!(rtps.vendorId == 0x0110) && (rtps.param.id == 0x0072 || rtps.param.id == 0x8021) && "
                        "rtps.param.topicName matches \"^Evo\"",
                        "rtps.param.topicName");
    std::set<std::string> topics;
    std::istringstream lines(announced);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream names(line);
        std::string name;
        while (std::getline(names, name, ','))
            if (name.compare(0, 3, "Evo") == 0)
                topics.insert(name);
    }
    EXPECT_EQ(topics.size(), 2 * evolvedTypes().size()) << announced << captured.captureFile;
    captured.failed = ::testing::Test::HasFailure();
    captured.finish();
}

TEST(CycloneTypeEvolution, EachSideReadsTheOthersVersionOfATypeMemberByMember)
{
    runExchange(false);
}

/*
 * Cyclone's readers force type validation: our writers announce no type description they read, so they refuse
 * ours, and ours refuse them on the flag they announce; Cyclone's writers still reach our readers.
 */
TEST(CycloneTypeEvolution, ReadersThatForceTypeValidationAndOurWritersRefuseEachOther)
{
    runExchange(true);
}

} // namespace cyclone_type_evolution
