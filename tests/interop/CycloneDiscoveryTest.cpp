/*
 * Our whole participant, with the default discovery plug-ins, and a Cyclone
 * DDS participant in another process (tests/interop/CycloneInteropPeer.c)
 * find each other in a network namespace of their own, each with a writer and
 * a reader of interop::Keyed. tshark captures the namespace's traffic; the
 * capture is read once the namespace is gone.
 *
 * The namespace lives in a forked child that reports what it saw over a pipe,
 * one "name value" line each, and ends with _exit: the test process keeps its
 * own network and never deletes the participant. A host without a namespace
 * of its own, without the Cyclone peer or without tshark skips the test.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commend/CommendLogI.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/RtpsWellKnownPorts.h"
#include "disc/DISCLog.h"
#include "interop/InteropSupport.h"
#include "interop/RemoteRecords.h"
#include "log/Log.h"
#include "mig/MigLog.h"
#include "netio/NetioLog.h"
#include "pres/common/PRESLog.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceI.h"
#include "reda/Cursor.h"
#include "transport/TransportLog.h"

#include "support/KeyedXmlType.h"
#include "support/ParticipantDisposal.h"

namespace {

using interop::Capture;
using interop::entityGuid;
using interop::guidFromText;
using interop::guidText;
using interop::holdsRemoteEndpoint;
using interop::holdsRemoteParticipant;
using interop::now;
using interop::Report;
using interop::run;
using interop::runReportingChild;
using interop::sendDatagram;
using interop::tshark;

using interop::kSkip;
/*
 * One topic each way: ours to Cyclone, Cyclone to ours. On one topic our own writer and reader would match each other,
 * as endpoints of one participant do, and our reader would take our own samples beside Cyclone's.
 */
const char *const kTopic = "InteropKeyed";
const char *const kReturnTopic = "InteropKeyedBack";
const char *const kType = "interop::Keyed";

/* The Cyclone peer program (tests/interop/CycloneInteropPeer.c) on the two topics. */
struct Peer : interop::PeerProcess {
    bool start(const std::string &configuration, int domain)
    {
        return PeerProcess::start({QEL_INTEROP_PEER, std::to_string(domain), kTopic, kReturnTopic}, configuration);
    }
    /* The GUID after "self <kind> ". */
    MIGRtpsGuid self(const std::string &kind) const
    {
        const std::string lead = "self " + kind + " ";
        for (const std::string &each : lines) {
            if (each.compare(0, lead.size(), lead) == 0)
                return guidFromText(each.substr(lead.size()));
        }
        return MIGRtpsGuid{};
    }
};

/* How each side is set up: a network, Cyclone's configuration and our participant's QoS. */
struct Scenario {
    const char *name;
    /* `ip` commands that make the network beyond loopback. */
    std::vector<std::string> network;
    /* The interface tshark listens on. */
    const char *captureInterface;
    std::string cycloneConfiguration;
    void (*configure)(DDS_DomainParticipantQos *qos);
    /* Where our participant announcements go. */
    const char *announcedTo;
    /* The address our participant receives unicast on. */
    const char *ourAddress;
};

void addProperty(DDS_DomainParticipantQos *qos, const char *name, const char *value)
{
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, name, value, DDS_BOOLEAN_FALSE);
}

/* Unicast over loopback: a peer at 127.0.0.1, no multicast, no domain broadcast. */
void configureUnicast(DDS_DomainParticipantQos *qos)
{
    qos->transport_builtin.mask = 1;
    addProperty(qos, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    addProperty(qos, "dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos->discovery.multicast_receive_addresses, 0);
    qos->discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
}

/* Multicast over the veth pair: the default discovery group as the only peer, received on that interface. */
void configureMulticast(DDS_DomainParticipantQos *qos)
{
    qos->transport_builtin.mask = 1;
    addProperty(qos, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "10.79.0.1");
    DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, "builtin.udpv4://239.255.0.1", ',');
    qos->discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
}

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> all = {
        {"Unicast",
         {},
         "lo",
         "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
         "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
         "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>",
         configureUnicast,
         "127.0.0.1",
         "127.0.0.1"},
        {"Multicast",
         {"link add qeli0 type veth peer name qeli1", "link set qeli1 up", "link set qeli0 up",
          "addr add 10.79.0.1/24 dev qeli0", "route add 224.0.0.0/4 dev qeli0"},
         /* Unicast between the two goes over loopback even to the pair's address: both are captured. */
         "any",
         "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"qeli0\"/></Interfaces>"
         "</General></Domain></CycloneDDS>",
         configureMulticast,
         "239.255.0.1",
         "10.79.0.1"},
    };
    return all;
}

/*
 * The child's log lines go straight to its standard error (its stdio buffers
 * die with _exit). QEL_INTEROP_VERBOSITY (a verbosity mask, 31 for all) opens
 * the communication modules' logs wider when a run needs looking into.
 */
void logToStandardError()
{
    /* Loggers that print to standard output instead: unbuffered too. */
    setvbuf(stdout, nullptr, _IONBF, 0);
    QELLog_setPrintFunction([](const char *line) -> int {
        if (line != nullptr && write(2, line, strlen(line)) < 0) {
            return -1;
        }
        return 0;
    });
    const char *verbosity = getenv("QEL_INTEROP_VERBOSITY");
    if (verbosity == nullptr)
        return;
    const uint32_t mask = (uint32_t)strtoul(verbosity, nullptr, 0);
    for (void (*setMasks)(uint32_t, uint32_t) :
         {DDSLog_setMasks, PRESLog_setMasks, DISCLog_setMasks, COMMENDLog_setMasks, MIGLog_setMasks,
          QELNetioLog_setMasks, HUVA_Transport_Log_setMasks}) {
        setMasks(0xFFFFFFFFu, mask);
    }
}

/* The type both sides use, from its XML definition here; loaded in the child before our participant exists. */
KeyedXmlType g_keyedType;

/* One sample our reader took: its members when it has data, and its instance. */
struct Taken {
    int32_t id;
    int32_t seq;
    std::string text;
    bool valid;
    DDS_Long instanceState;
    DDS_InstanceHandle_t instance;
};

/* Everything our reader holds now, in the order it hands it out; a sample whose members cannot be read counts invalid. */
void takeInOrder(DDS_DataReader *reader, std::vector<Taken> *took)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    if (DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_DynamicData), -1,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        return;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        Taken taken = {-1, -1, "", info->valid_data != 0, info->instance_state, info->instance_handle};
        if (taken.valid)
            taken.valid = readKeyed(received[i], &taken.id, &taken.seq, &taken.text);
        took->push_back(taken);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
}

/* Writes one sample of ours; false when the type or the writer refused it. */
bool writeKeyed(DDS_DataWriter *writer, int32_t id, int32_t seq, const std::string &text)
{
    KeyedSample sample(g_keyedType.type);
    if (!sample.set(id, seq, text))
        return false;
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const bool written =
        DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample.data, &params) == DDS_RETCODE_OK;
    DDS_WriteParams_t_finalize(&params);
    return written;
}

/*
 * Keyed samples both ways: ours (ids 0-4) to Cyclone's reader, Cyclone's (ids
 * 10-14) to ours. Cyclone's reader is best-effort and both keep the last
 * sample of an id, so each side writes an id again until the other side holds
 * it (10 s at most).
 */
void exchangeSamples(DDS_DataWriter *writer, DDS_DataReader *reader, Peer &peer, const Report &report)
{
    const int kIds = 5;
    std::set<std::string> took;
    int cycloneTook = 0;
    int weTook = 0;
    const double until = now() + 10;
    while ((cycloneTook < kIds || weTook < kIds) && now() < until) {
        cycloneTook = 0;
        weTook = 0;
        for (int i = 0; i < kIds; ++i) {
            const std::string index = std::to_string(i);
            if (peer.printed("sample " + index + " " + index + " ours-" + index)) {
                ++cycloneTook;
            } else if (!writeKeyed(writer, i, i, "ours-" + index)) {
                report.put("failed", "our write of " + index);
            }
            const std::string theirs = std::to_string(10 + i) + " " + index + " cyclone-" + index;
            if (took.count(theirs) != 0) {
                ++weTook;
            } else {
                peer.send("write " + theirs);
            }
        }
        peer.poll(100);
        std::vector<Taken> more;
        takeInOrder(reader, &more);
        for (const Taken &each : more) {
            if (each.valid)
                took.insert(std::to_string(each.id) + " " + std::to_string(each.seq) + " " + each.text);
        }
    }
    report.put("cyclone_took_our_samples", cycloneTook == kIds);
    report.put("we_took_cyclone_samples", weTook == kIds);
    for (const std::string &each : took) {
        report.put("we_took", each);
    }
}

/* How the two sides exchange samples once they found each other. */
enum Exchange {
    kNoExchange,
    kBestEffort,
    kReliable,
    kForgedDisposal,      /* a raw datagram from another sender disposes Cyclone's participant */
    kOwnDisposal,         /* the same datagram from Cyclone's prefix */
    kParticipantsListed,  /* no endpoints: two participants of ours are listed */
    kParticipantsDeleted, /* and then deleted */
};

/* Our writer's and reader's current matched counts, as their listeners last heard them. */
std::atomic<int> g_writerMatched{0};
std::atomic<int> g_readerMatched{0};

void onPublicationMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    g_writerMatched = status->current_count;
}

void onSubscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    g_readerMatched = status->current_count;
}

/*
 * Reliable, keep-all and volatile on both sides: 1000 samples over keys 0-9
 * each way, written once and left to the protocol; then a disposal each way,
 * and our writer's deletion as Cyclone's reader sees it. Every wait is bounded
 * at 30 s.
 */
void exchangeReliably(DDS_Publisher *publisher, DDS_DataWriter **writer, DDS_DataReader *reader, Peer &peer,
                      const Report &report)
{
    const int kSamples = 1000;
    const int kIds = 10;
    const double kBound = 30;
    double until = now() + kBound;
    while (!(g_writerMatched == 1 && g_readerMatched == 1 && peer.lastMatched("publication") == 1 &&
             peer.lastMatched("subscription") == 1) &&
           now() < until) {
        peer.poll(50);
    }
    report.put("seconds_matching", std::to_string(now() - (until - kBound)));
    report.put("our_writer_matched", std::to_string(g_writerMatched));
    report.put("our_reader_matched", std::to_string(g_readerMatched));
    report.put("cyclone_writer_matched", std::to_string(peer.lastMatched("publication")));
    report.put("cyclone_reader_matched", std::to_string(peer.lastMatched("subscription")));

    /*
     * Cyclone's reader reports the match before it has heard a heartbeat from
     * our writer, and a volatile one starts after the last sample the first
     * heartbeat it hears announces. Over multicast our samples reach its
     * multicast socket and our heartbeats to a reader its unicast socket, each
     * read by a thread of its own, so under load a heartbeat announcing the
     * first samples can overtake them and Cyclone never delivers those. A
     * probe of a key outside the burst's, written until Cyclone takes one,
     * settles where its reader starts before the burst.
     */
    bool cycloneTookProbe = false;
    until = now() + kBound;
    for (int probe = 0; !cycloneTookProbe && now() < until; ++probe) {
        writeKeyed(*writer, kIds, probe, "probe");
        for (int polls = 0; polls < 5 && !cycloneTookProbe; ++polls) {
            peer.poll(20);
            cycloneTookProbe = peer.printed("sample " + std::to_string(kIds));
        }
    }
    report.put("seconds_probe", std::to_string(now() - (until - kBound)));
    report.put("cyclone_took_probe", cycloneTookProbe);

    peer.send("burst " + std::to_string(kSamples) + " " + std::to_string(kIds));
    int failedWrites = 0;
    for (int i = 0; i < kSamples; ++i) {
        if (!writeKeyed(*writer, i % kIds, i / kIds, "ours-" + std::to_string(i / kIds)))
            ++failedWrites;
    }
    report.put("our_failed_writes", std::to_string(failedWrites));

    /* What each side took, in the order it took it. */
    std::vector<Taken> weTook;
    std::vector<KeyedValues> cycloneTook;
    size_t cycloneRead = 0;
    const auto readCyclone = [&]() {
        for (; cycloneRead < peer.lines.size(); ++cycloneRead) {
            std::istringstream words(peer.lines[cycloneRead]);
            std::string verb;
            KeyedValues values = {-1, -1, ""};
            words >> verb >> values.id >> values.seq >> values.text;
            if (verb == "sample" && values.id < kIds)
                cycloneTook.push_back(values);
        }
    };
    until = now() + kBound;
    while (((int)cycloneTook.size() < kSamples || (int)weTook.size() < kSamples) && now() < until) {
        peer.poll(20);
        readCyclone();
        takeInOrder(reader, &weTook);
    }
    report.put("seconds_samples", std::to_string(now() - (until - kBound)));
    std::vector<KeyedValues> ours;
    for (const Taken &each : weTook) {
        if (each.valid)
            ours.push_back({each.id, each.seq, each.text});
    }
    report.put("cyclone_took", std::to_string(cycloneTook.size()));
    report.put("cyclone_took_in_order", inOrderPerId(cycloneTook, kSamples, kIds, "ours-"));
    report.put("cyclone_missed", missingPerId(cycloneTook, kSamples, kIds));
    report.put("we_took", std::to_string(ours.size()));
    report.put("we_took_in_order", ours.size() == weTook.size() && inOrderPerId(ours, kSamples, kIds, "cyclone-"));
    report.put("we_missed", missingPerId(ours, kSamples, kIds));

    /* Disposing id 3 on each side: the other side's instance of it becomes not alive, disposed. */
    DDS_InstanceHandle_t three = DDS_HANDLE_NIL;
    for (const Taken &each : weTook) {
        if (each.valid && each.id == 3)
            three = each.instance;
    }
    KeyedSample disposed(g_keyedType.type);
    report.put("our_dispose", disposed.set(3, 0, "") &&
                                  DDS_DataWriter_dispose_untyped_generalI(*writer, nullptr, &disposed.data,
                                                                          &DDS_HANDLE_NIL, nullptr) == DDS_RETCODE_OK);
    peer.send("dispose 3");
    bool cycloneSawDispose = false;
    bool weSawDispose = false;
    until = now() + kBound;
    while (!(cycloneSawDispose && weSawDispose) && now() < until) {
        peer.poll(20);
        cycloneSawDispose = peer.printed("instance 3 2");
        std::vector<Taken> more;
        takeInOrder(reader, &more);
        for (const Taken &each : more) {
            if (!each.valid && each.instanceState == 2 && DDS_InstanceHandle_equalsI(&each.instance, &three))
                weSawDispose = true;
        }
    }
    report.put("seconds_disposals", std::to_string(now() - (until - kBound)));
    report.put("cyclone_saw_our_dispose", cycloneSawDispose);
    report.put("we_saw_cyclone_dispose", weSawDispose);

    /* Our writer goes: Cyclone's reader matches nothing any more. */
    report.put("our_writer_deleted", DDS_Publisher_delete_datawriter(publisher, *writer) == DDS_RETCODE_OK);
    *writer = nullptr;
    until = now() + kBound;
    while (peer.lastMatched("subscription") != 0 && now() < until) {
        peer.poll(50);
    }
    report.put("seconds_unmatching", std::to_string(now() - (until - kBound)));
    report.put("cyclone_reader_matched_after_delete", std::to_string(peer.lastMatched("subscription")));
}

/*
 * A raw datagram disposes Cyclone's participant in Cyclone's name. Forged,
 * from a sender with a prefix of its own: we keep the participant, its writer
 * and its reader. From Cyclone's own prefix (a sequence number above
 * Cyclone's own): the same datagram removes the participant, so the forged
 * one was refused for its sender only.
 */
void disposeByRawDatagram(DDS_DomainParticipant *participant, const Scenario &scenario, bool forged,
                          const MIGRtpsGuid &cycloneParticipant, const MIGRtpsGuid &cycloneWriter,
                          const MIGRtpsGuid &cycloneReader, const Report &report)
{
    const DDS_RtpsWellKnownPorts_t *ports = DDS_DomainParticipant_get_rtps_well_known_portsI(participant);
    const int port = ports->port_base + ports->builtin_unicast_port_offset +
                     ports->participant_id_gain * participant->participantIndex; /* domain 0 */
    if (!forged) {
        report.put("disposal_sent", sendDatagram(ParticipantDisposal_datagram(cycloneParticipant.prefix,
                                                                              cycloneParticipant, 0, 0x7ffffff0u),
                                                 scenario.ourAddress, port));
        const double until = now() + 10;
        bool removed = false;
        while (!removed && now() < until) {
            removed = !holdsRemoteParticipant(participant, cycloneParticipant.prefix);
            usleep(20000);
        }
        report.put("disposal_removed_cyclone_participant", removed);
        return;
    }
    const MIGRtpsGuidPrefix forger = {0x7f7f0001u, 0x7f7f0002u, 0x7f7f0003u};
    bool sent = true;
    /* A few times over: one datagram could be lost on a busy host, and none of them may count. */
    for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
        sent = sendDatagram(ParticipantDisposal_datagram(forger, cycloneParticipant, 0, sequence), scenario.ourAddress,
                            port) &&
               sent;
        usleep(100000);
    }
    report.put("disposal_sent", sent);
    /* Time for the detector to act, were it to. */
    usleep(2000000);
    report.put("kept_cyclone_participant", holdsRemoteParticipant(participant, cycloneParticipant.prefix));
    report.put("kept_cyclone_writer", holdsRemoteEndpoint(participant, cycloneWriter, true));
    report.put("kept_cyclone_reader", holdsRemoteEndpoint(participant, cycloneReader, false));
}

/* Our writer and reader: the default QoS, or reliable, keep-all and volatile with matched-count listeners. */
DDS_DataWriter *createWriter(DDS_Publisher *publisher, DDS_Topic *topic, bool reliable)
{
    if (!reliable)
        return DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {10, 0};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    /* Cyclone finds a disposed instance by the serialized key, not by the key hash: a disposal carries the key. */
    qos.protocol.serialize_key_with_dispose = DDS_BOOLEAN_TRUE;
    DDS_DataWriterListener listener = {};
    listener.on_publication_matched = onPublicationMatched;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

DDS_DataReader *createReader(DDS_Subscriber *subscriber, DDS_Topic *topic, bool reliable)
{
    if (!reliable)
        return DDS_Subscriber_create_datareader(subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                                                0);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    DDS_DataReaderListener listener = {};
    listener.on_subscription_matched = onSubscriptionMatched;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                                              DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

/*
 * The child's whole run in its namespace: capture, Cyclone's peer, our
 * participant with its writer and reader; then what each side holds of the
 * other within 10 s, and what ours still holds once Cyclone left.
 */
int discover(const Scenario &scenario, bool awaitOurEndpoints, Exchange exchange, const std::string &captureFile,
             const Report &report)
{
    if (!interop::enterOwnNetwork())
        return kSkip;
    for (const std::string &command : scenario.network) {
        if (!run("ip " + command)) {
            report.put("failed", "ip " + command);
            return 1;
        }
    }
    Capture capture;
    if (!capture.start(scenario.captureInterface, captureFile)) {
        report.put("failed", std::string("tshark did not start capturing"));
        return 1;
    }
    const int domain = 0;

    /* Ours first, so that it takes index 0 and Cyclone the next. */
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    /* After the factory's start, which sets the masks from its own settings. */
    logToStandardError();
    if (!g_keyedType.load(captureFile.substr(0, captureFile.rfind('/')) + "/keyed-type.xml")) {
        report.put("failed", std::string("the type's XML definition gave no type support"));
        capture.stop();
        return 1;
    }
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    scenario.configure(&qos);
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == nullptr) {
        report.put("failed", std::string("our participant was not created"));
        capture.stop();
        return 1;
    }
    report.put("index", std::to_string(participant->participantIndex));
    DDS_Topic *topic = nullptr;
    DDS_Topic *returnTopic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (g_keyedType.registerWith(participant, kType) != DDS_RETCODE_OK ||
        (topic = DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)) ==
            nullptr ||
        (returnTopic = DDS_DomainParticipant_create_topic(participant, kReturnTopic, kType, &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, 0)) == nullptr ||
        (publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0)) ==
            nullptr ||
        (subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0)) ==
            nullptr ||
        (writer = createWriter(publisher, topic, exchange == kReliable)) == nullptr ||
        (reader = createReader(subscriber, returnTopic, exchange == kReliable)) == nullptr) {
        report.put("failed", std::string("our writer and reader were not created"));
        capture.stop();
        return 1;
    }
    const MIGRtpsGuid ourParticipant = entityGuid(DDS_DomainParticipant_as_entityI(participant));
    const MIGRtpsGuid ourWriter = entityGuid(&writer->entity);
    const MIGRtpsGuid ourReader = entityGuid(&reader->entity);
    report.put("our_participant", guidText(ourParticipant));

    Peer peer;
    if (!peer.start(scenario.cycloneConfiguration, domain)) {
        report.put("failed", std::string("the Cyclone peer did not start"));
        capture.stop();
        return 1;
    }
    const double started = now();
    while (peer.self("reader").objectId == 0 && now() < started + 5 && peer.poll(50)) {
    }
    const MIGRtpsGuid cycloneParticipant = peer.self("participant");
    const MIGRtpsGuid cycloneWriter = peer.self("writer");
    const MIGRtpsGuid cycloneReader = peer.self("reader");
    if (cycloneReader.objectId == 0) {
        report.put("failed", std::string("the Cyclone peer made no entities"));
        peer.stop(2);
        capture.stop();
        return 1;
    }

    /* Each side's view of the other until everything is seen or 10 s went by. */
    const std::string seenParticipant = "participant alive " + guidText(ourParticipant);
    const std::string seenWriter = "publication alive " + guidText(ourWriter) + " " + kTopic + " " + kType;
    const std::string seenReader = "subscription alive " + guidText(ourReader) + " " + kReturnTopic + " " + kType;
    struct View {
        bool ourParticipant, ourWriter, ourReader, theirParticipant, theirWriter, theirReader;
        bool done(bool withOurEndpoints) const
        {
            return ourParticipant && theirParticipant && theirWriter && theirReader &&
                   (!withOurEndpoints || (ourWriter && ourReader));
        }
    } view = {};
    while (!view.done(awaitOurEndpoints) && now() < started + 10) {
        peer.poll(50);
        view.ourParticipant = holdsRemoteParticipant(participant, cycloneParticipant.prefix);
        view.ourWriter = holdsRemoteEndpoint(participant, cycloneWriter, true);
        view.ourReader = holdsRemoteEndpoint(participant, cycloneReader, false);
        view.theirParticipant = peer.printed(seenParticipant);
        view.theirWriter = peer.printed(seenWriter);
        view.theirReader = peer.printed(seenReader);
    }
    report.put("cyclone_participant", guidText(cycloneParticipant));
    report.put("seconds", std::to_string(now() - started));
    report.put("we_hold_cyclone_participant", view.ourParticipant);
    report.put("we_hold_cyclone_writer", view.ourWriter);
    report.put("we_hold_cyclone_reader", view.ourReader);
    report.put("cyclone_lists_our_participant", view.theirParticipant);
    report.put("cyclone_lists_our_writer", view.theirWriter);
    report.put("cyclone_lists_our_reader", view.theirReader);
    if (exchange == kBestEffort) {
        exchangeSamples(writer, reader, peer, report);
    } else if (exchange == kReliable) {
        exchangeReliably(publisher, &writer, reader, peer, report);
    } else if (exchange == kForgedDisposal || exchange == kOwnDisposal) {
        disposeByRawDatagram(participant, scenario, exchange == kForgedDisposal, cycloneParticipant, cycloneWriter,
                             cycloneReader, report);
    }

    /* Cyclone leaves: its disposals remove what we held of it. */
    report.put("cyclone_left", peer.stop(5));
    const double left = now();
    bool participantGone = false, writerGone = false, readerGone = false;
    while (awaitOurEndpoints && !(participantGone && writerGone && readerGone) && now() < left + 5) {
        participantGone = !holdsRemoteParticipant(participant, cycloneParticipant.prefix);
        writerGone = !holdsRemoteEndpoint(participant, cycloneWriter, true);
        readerGone = !holdsRemoteEndpoint(participant, cycloneReader, false);
        usleep(50000);
    }
    report.put("removed_cyclone_participant", participantGone);
    report.put("removed_cyclone_writer", writerGone);
    report.put("removed_cyclone_reader", readerGone);
    for (const std::string &line : peer.lines) {
        /* A thousand samples say less than the tally above. */
        if (exchange != kReliable || line.compare(0, 7, "sample ") != 0)
            report.put("peer", line);
    }
    capture.stop();
    return 0;
}

/*
 * Two participants of ours, one from the factory and one from the factory's
 * XML plug-in (through the domain services the participant layer fills),
 * appear in Cyclone's DCPSParticipant reader and leave it when deleted.
 */
int participantsComeAndGo(const Scenario &scenario, bool deleteThem, const std::string &captureFile,
                          const Report &report)
{
    if (!interop::enterOwnNetwork())
        return kSkip;
    for (const std::string &command : scenario.network) {
        if (!run("ip " + command)) {
            report.put("failed", "ip " + command);
            return 1;
        }
    }
    Capture capture;
    if (!capture.start(scenario.captureInterface, captureFile)) {
        report.put("failed", std::string("tshark did not start capturing"));
        return 1;
    }
    const int domain = 0;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    logToStandardError();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    scenario.configure(&qos);
    DDS_DomainParticipant *fromFactory =
        DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
    DDS_DomainParticipant *fromXml = factory->xmlPlugin != nullptr && factory->xmlPlugin->createParticipant != nullptr
                                         ? factory->xmlPlugin->createParticipant(domain, &qos, 0)
                                         : nullptr;
    DDS_DomainParticipantQos_finalize(&qos);
    report.put("created_from_factory", fromFactory != nullptr);
    report.put("created_from_xml", fromXml != nullptr);
    if (fromFactory == nullptr || fromXml == nullptr) {
        capture.stop();
        return 1;
    }
    const std::string factoryGuid = guidText(entityGuid(DDS_DomainParticipant_as_entityI(fromFactory)));
    const std::string xmlGuid = guidText(entityGuid(DDS_DomainParticipant_as_entityI(fromXml)));
    Peer peer;
    if (!peer.start(scenario.cycloneConfiguration, domain)) {
        report.put("failed", std::string("the Cyclone peer did not start"));
        capture.stop();
        return 1;
    }
    const double kBound = 30;
    double until = now() + kBound;
    while (!(peer.printed("participant alive " + factoryGuid) && peer.printed("participant alive " + xmlGuid)) &&
           now() < until && peer.poll(50)) {
    }
    report.put("cyclone_lists_factory_participant", peer.printed("participant alive " + factoryGuid));
    report.put("cyclone_lists_xml_participant", peer.printed("participant alive " + xmlGuid));
    if (!deleteThem) {
        report.put("cyclone_left", peer.stop(5));
        capture.stop();
        return 0;
    }
    report.put("deleted_from_factory",
               DDS_DomainParticipantFactory_delete_participant(factory, fromFactory) == DDS_RETCODE_OK);
    report.put("deleted_from_xml", factory->xmlPlugin->deleteParticipant(fromXml) == DDS_RETCODE_OK);
    until = now() + kBound;
    while (!(peer.printed("participant gone " + factoryGuid) && peer.printed("participant gone " + xmlGuid)) &&
           now() < until && peer.poll(50)) {
    }
    report.put("cyclone_saw_factory_participant_go", peer.printed("participant gone " + factoryGuid));
    report.put("cyclone_saw_xml_participant_go", peer.printed("participant gone " + xmlGuid));
    report.put("cyclone_left", peer.stop(5));
    for (const std::string &line : peer.lines)
        report.put("peer", line);
    capture.stop();
    return 0;
}

/* Runs the child; its report as name -> values. */
std::multimap<std::string, std::string> inOwnNetwork(const Scenario &scenario, bool awaitOurEndpoints,
                                                     Exchange exchange, const std::string &captureFile, int *exitStatus)
{
    std::string text;
    const auto body = [&](const Report &report) {
        return exchange >= kParticipantsListed
                   ? participantsComeAndGo(scenario, exchange == kParticipantsDeleted, captureFile, report)
                   : discover(scenario, awaitOurEndpoints, exchange, captureFile, report);
    };
    if (!runReportingChild(240, body, &text, exitStatus))
        return {};
    return interop::readReport(text);
}

std::string value(const std::multimap<std::string, std::string> &report, const std::string &name)
{
    return interop::reportValue(report, name);
}

/*
 * One run of a scenario in its own network, the capture kept in a directory
 * of its own; a missing tool or namespace skips the test that asked.
 */
class CycloneDiscoveryTest : public ::testing::TestWithParam<size_t> {
protected:
    void TearDown() override
    {
        if (directory[0] == '\0') {
            return;
        }
        if (HasFailure()) {
            /* Kept for reading: a failed run's packets say more than its report. */
            printf("capture kept in %s\n", captureFile.c_str());
            return;
        }
        unlink(captureFile.c_str());
        rmdir(directory);
    }
    /* Runs the scenario; false (the test skipped) when this host cannot. */
    bool discover(bool awaitOurEndpoints, Exchange exchange = kNoExchange)
    {
        /* A test that runs several exchanges keeps only the capture of the last (or of the first that failed). */
        if (directory[0] != '\0' && !HasFailure()) {
            unlink(captureFile.c_str());
            rmdir(directory);
            directory[0] = '\0';
        }
        all.clear();
        if (access(QEL_INTEROP_PEER, X_OK) != 0) {
            skipped = "the Cyclone peer program was not built (needs cyclonedds-dev and idlc)";
            return false;
        }
        if (!haveTshark()) {
            skipped = "tshark is not installed (scripts/setup.sh installs it)";
            return false;
        }
        strcpy(directory, "/tmp/qel-interop-XXXXXX");
        if (mkdtemp(directory) == nullptr) {
            directory[0] = '\0';
            skipped = "no temporary directory";
            return false;
        }
        /* tshark's capture helper drops its privileges: the file's directory must be open to it. */
        chmod(directory, 0777);
        captureFile = std::string(directory) + "/capture.pcapng";
        int exitStatus = -1;
        report = inOwnNetwork(scenarios()[GetParam()], awaitOurEndpoints, exchange, captureFile, &exitStatus);
        if (exitStatus == kSkip) {
            skipped = "no network namespace of our own here (needs CAP_SYS_ADMIN and iproute2)";
            return false;
        }
        for (const auto &entry : report) {
            all += entry.first + " " + entry.second + "\n";
        }
        EXPECT_EQ(exitStatus, 0) << all;
        return exitStatus == 0;
    }
    void expectSeen(const std::vector<const char *> &names) const
    {
        for (const char *name : names) {
            EXPECT_EQ(value(report, name), "1") << name << "\n" << all;
        }
    }
    /* Frame numbers that match a display filter, one a line. */
    std::string frames(const std::string &filter) const
    {
        return tshark("-r " + captureFile + " -Y '" + filter + "' -T fields -e frame.number");
    }

    char directory[32] = {};
    std::string captureFile;
    std::multimap<std::string, std::string> report;
    std::string all;
    const char *skipped = nullptr;
};

/*
 * Cyclone lists our participant, writer and reader, and we hold its
 * participant. The capture holds nothing malformed and our announcements of
 * the participant, the writer and the reader.
 */
TEST_P(CycloneDiscoveryTest, CycloneListsOursAndWeHoldItsParticipant)
{
    if (!discover(false)) {
        if (skipped != nullptr) {
            GTEST_SKIP() << skipped;
        }
        return;
    }
    /* Ours comes first and takes the first index of the domain. */
    EXPECT_EQ(value(report, "index"), "0") << all;
    expectSeen({"cyclone_lists_our_participant", "cyclone_lists_our_writer", "cyclone_lists_our_reader",
                "we_hold_cyclone_participant", "cyclone_left"});

    /* Our transport's ping is 16 octets, no RTPS header a dissector accepts: it is left out of the check. */
    EXPECT_EQ(frames(interop::kMalformedFramesFilter), "");
    const std::string prefix = value(report, "our_participant").substr(0, 24);
    ASSERT_EQ(prefix.size(), 24u) << all;
    std::string filterPrefix;
    for (size_t i = 0; i < prefix.size(); i += 2) {
        filterPrefix += (i == 0 ? "" : ":") + prefix.substr(i, 2);
    }
    EXPECT_NE(frames("ip.dst == " + std::string(scenarios()[GetParam()].announcedTo) +
                     " && rtps.guidPrefix.src == " + filterPrefix + " && rtps.sm.wrEntityId == 0x000100c2"),
              "")
        << "no announcement of ours to " << scenarios()[GetParam()].announcedTo;
    for (const char *writerId : {"0x000100c2", "0x000003c2", "0x000004c2"}) {
        EXPECT_NE(frames("rtps.guidPrefix.src == " + filterPrefix +
                         " && rtps.sm.id == 0x15 && rtps.sm.wrEntityId == " + writerId),
                  "")
            << "no DATA of ours from " << writerId << "\n"
            << all;
    }
}

/*
 * We hold Cyclone's writer and reader, and lose them and its participant when
 * it leaves: its key-only disposals stay in our detectors until their
 * listeners take them.
 */
TEST_P(CycloneDiscoveryTest, WeHoldCyclonesWriterAndReader)
{
    if (!discover(true)) {
        if (skipped != nullptr) {
            GTEST_SKIP() << skipped;
        }
        return;
    }
    expectSeen({"we_hold_cyclone_participant", "we_hold_cyclone_writer", "we_hold_cyclone_reader", "cyclone_left",
                "removed_cyclone_participant", "removed_cyclone_writer", "removed_cyclone_reader"});
}

/*
 * Once discovery is done, keyed samples go both ways: Cyclone's reader takes
 * ours and ours takes Cyclone's, every key with its own value.
 */
TEST_P(CycloneDiscoveryTest, KeyedSamplesGoBothWays)
{
    if (!discover(true, kBestEffort)) {
        if (skipped != nullptr) {
            GTEST_SKIP() << skipped;
        }
        return;
    }
    expectSeen({"we_hold_cyclone_writer", "we_hold_cyclone_reader", "cyclone_lists_our_writer",
                "cyclone_lists_our_reader", "cyclone_took_our_samples", "we_took_cyclone_samples"});
    /* Nothing but what Cyclone wrote, each id with its own seq and text. */
    std::string took;
    for (auto at = report.equal_range("we_took"); at.first != at.second; ++at.first) {
        took += at.first->second + "\n";
    }
    EXPECT_EQ(took, "10 0 cyclone-0\n11 1 cyclone-1\n12 2 cyclone-2\n13 3 cyclone-3\n14 4 cyclone-4\n") << all;
    EXPECT_EQ(frames(interop::kMalformedFramesFilter), "");
}

/*
 * Reliable, keep-all and volatile on both sides, each sample written once:
 * all 1000 of each side arrive at the other, once each and in order per key,
 * with one match each way; a disposal reaches the other side as a disposed
 * instance; our writer's deletion leaves Cyclone's reader unmatched. The
 * capture shows DATA, HEARTBEAT and ACKNACK from both participants and nothing
 * malformed.
 */
TEST_P(CycloneDiscoveryTest, ReliableKeyedSamplesGoBothWays)
{
    if (!discover(true, kReliable)) {
        if (skipped != nullptr) {
            GTEST_SKIP() << skipped;
        }
        return;
    }
    const std::map<std::string, std::string> expected = {
        {"our_writer_matched", "1"},     {"our_reader_matched", "1"},    {"cyclone_writer_matched", "1"},
        {"cyclone_reader_matched", "1"}, {"cyclone_took_probe", "1"},    {"our_failed_writes", "0"},
        {"cyclone_took", "1000"},        {"cyclone_took_in_order", "1"}, {"we_took", "1000"},
        {"we_took_in_order", "1"},       {"our_dispose", "1"},           {"cyclone_saw_our_dispose", "1"},
        {"we_saw_cyclone_dispose", "1"}, {"our_writer_deleted", "1"},    {"cyclone_reader_matched_after_delete", "0"},
    };
    for (const auto &each : expected) {
        EXPECT_EQ(value(report, each.first), each.second) << each.first << "\n" << all;
    }
    for (auto at = report.equal_range("peer"); at.first != at.second; ++at.first) {
        EXPECT_NE(at.first->second, "write failed");
    }
    EXPECT_EQ(frames(interop::kMalformedFramesFilter), "");

    /* Submessage kinds by sender: DATA 0x15, HEARTBEAT 0x07, ACKNACK 0x06, from us and from Cyclone. */
    const auto prefixFilter = [](const std::string &guid) {
        std::string filter;
        for (size_t i = 0; i < 24 && i + 1 < guid.size(); i += 2) {
            filter += (i == 0 ? "" : ":") + guid.substr(i, 2);
        }
        return filter;
    };
    const std::map<std::string, std::string> senders = {
        {"ours", prefixFilter(value(report, "our_participant"))},
        {"Cyclone's", prefixFilter(value(report, "cyclone_participant"))}};
    for (const auto &sender : senders) {
        ASSERT_EQ(sender.second.size(), 35u) << sender.first << "\n" << all;
        const std::string kinds =
            tshark("-r " + captureFile + " -Y 'rtps.guidPrefix.src == " + sender.second + "' -T fields -e rtps.sm.id");
        std::set<std::string> seen;
        std::istringstream in(kinds);
        std::string field;
        while (std::getline(in, field, '\n')) {
            std::istringstream each(field);
            std::string id;
            while (std::getline(each, id, ',')) {
                seen.insert(id);
            }
        }
        for (const char *kind : {"0x15", "0x07", "0x06"}) {
            EXPECT_EQ(seen.count(kind), 1u) << kind << " from " << sender.first;
        }
    }
}

/*
 * A participant disposal in Cyclone's name from another sender leaves
 * Cyclone's participant, writer and reader with us; the same datagram from
 * Cyclone's own prefix removes the participant (the datagram is sound, only
 * its sender was refused).
 */
TEST_P(CycloneDiscoveryTest, AParticipantDisposalActsOnlyFromTheParticipantItself)
{
    struct Case {
        Exchange exchange;
        std::vector<const char *> seen;
        const char *datagram; /* a display filter that finds the raw datagram in the capture */
    };
    const Case cases[] = {
        {kForgedDisposal,
         {"disposal_sent", "kept_cyclone_participant", "kept_cyclone_writer", "kept_cyclone_reader"},
         "rtps.guidPrefix.src == 7f:7f:00:01:7f:7f:00:02:7f:7f:00:03"},
        {kOwnDisposal, {"disposal_sent", "disposal_removed_cyclone_participant"}, "rtps.sm.seqNumber == 2147483632"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exchange == kForgedDisposal ? "forged" : "own");
        if (!discover(true, c.exchange)) {
            if (skipped != nullptr) {
                GTEST_SKIP() << skipped;
            }
            return;
        }
        expectSeen({"we_hold_cyclone_participant", "we_hold_cyclone_writer", "we_hold_cyclone_reader"});
        expectSeen(c.seen);
        /* The datagram as a dissector reads it: a DATA of the participant announcer, nothing malformed. */
        EXPECT_NE(frames(std::string(c.datagram) + " && rtps.sm.id == 0x15 && rtps.sm.wrEntityId == 0x000100c2"), "");
        EXPECT_EQ(frames(interop::kMalformedFramesFilter), "");
    }
}

/*
 * The forged disposal must leave the detector reader's instance alive: were it
 * disposed, Cyclone's own disposal when it leaves would change no state and
 * never reach the detector (its participant would go only with its lease).
 */
TEST_P(CycloneDiscoveryTest, AForgedDisposalDoesNotHideTheParticipantsOwnLeaving)
{
    if (!discover(true, kForgedDisposal)) {
        if (skipped != nullptr) {
            GTEST_SKIP() << skipped;
        }
        return;
    }
    expectSeen({"kept_cyclone_participant", "cyclone_left", "removed_cyclone_participant", "removed_cyclone_writer",
                "removed_cyclone_reader"});
}

/*
 * A participant from the factory and one from the factory's XML plug-in are
 * listed by Cyclone's DCPSParticipant reader.
 */
TEST_P(CycloneDiscoveryTest, FactoryAndXmlPluginParticipantsAreListed)
{
    if (!discover(false, kParticipantsListed)) {
        if (skipped != nullptr) {
            GTEST_SKIP() << skipped;
        }
        return;
    }
    expectSeen({"created_from_factory", "created_from_xml", "cyclone_lists_factory_participant",
                "cyclone_lists_xml_participant", "cyclone_left"});
    EXPECT_EQ(frames(interop::kMalformedFramesFilter), "");
}

/*
 * Both delete cleanly and Cyclone sees them go. Deleting a participant that has discovered a remote one destroys
 * builtin writers matched with reliable remote readers, whose unmatching calls the writer callbacks back on the
 * deleting thread.
 */
TEST_P(CycloneDiscoveryTest, FactoryAndXmlPluginParticipantsDeleteCleanly)
{
    if (!discover(false, kParticipantsDeleted)) {
        if (skipped != nullptr) {
            GTEST_SKIP() << skipped;
        }
        return;
    }
    expectSeen({"created_from_factory", "created_from_xml", "cyclone_lists_factory_participant",
                "cyclone_lists_xml_participant", "deleted_from_factory", "deleted_from_xml",
                "cyclone_saw_factory_participant_go", "cyclone_saw_xml_participant_go", "cyclone_left"});
}

INSTANTIATE_TEST_SUITE_P(Networks, CycloneDiscoveryTest, ::testing::Range<size_t>(0, 2),
                         [](const ::testing::TestParamInfo<size_t> &info) { return scenarios()[info.param].name; });

} // namespace
