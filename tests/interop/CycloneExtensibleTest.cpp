/*
 * Appendable and mutable keyed types (tests/interop/Extensible.idl)
 * between our participant and a Cyclone DDS participant
 * (tests/interop/CycloneExtensiblePeer.c), both ways, under XCDR2, in a
 * network namespace of their own while tshark captures it. Our side defines
 * the types in XML, as an application of ours does, and its writers offer
 * XCDR2 alone while its readers accept XCDR and XCDR2; Cyclone's offer and
 * accept XCDR2 alone. Every writer and reader is reliable, keeps all and is
 * transient local, and every reader joins after the other side wrote its first
 * samples: the history reaches it, then the live samples.
 *
 * Each side writes samples with every member set, with the mutable type's
 * optional member absent, and with a text long enough to be fragmented; each
 * side's reader reports what it took member by member. A third, mutable type
 * holds a sequence and an appendable structure before its last member: Cyclone
 * reports every member of ours, and our reader the key and the last member of
 * Cyclone's (our samples' members are set and read at the top level only).
 *
 * Then each side disposes an instance of the first two types and Cyclone
 * unregisters one of each (our writers cannot unregister a single instance):
 * the two sides write the key of such a message differently (see the
 * exchange), and neither finds the other's instance by it. Last each side's
 * writers go without disposing, and the other side's reader has no writer
 * left of any of their instances. The capture holds no malformed frame, and
 * every sample's encapsulation is XCDR2's: delimited for the appendable type,
 * parameter list for the mutable ones.
 *
 * Our writers set a pool buffer size: with the types' unbounded strings the
 * largest serialized sample has no bound, and a pool of buffers that large
 * cannot be made.
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe
 * and ends with _exit, within an alarm: a hang fails the test instead of
 * holding the program. A host without the Cyclone peer, tshark or a network
 * namespace of its own skips the test.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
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
#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/dynamicdata/DynamicDataTypeSupport.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/FactoryXmlPlugin.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/XMLTypeCodeParser.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "interop/CycloneOctetsSupport.h"
#include "support/KeyedXmlType.h"
#include "support/LoanedSamples.h"
#include "support/Representations.h"

namespace {

using interop::now;
using interop::Report;

const int kDomain = 167;
/* Ours to Cyclone on the topics without "Back", Cyclone to ours on those with it. */
const char *const kAppendableTopic = "InteropAppendable";
const char *const kMutableTopic = "InteropMutable";
const char *const kAppendableBackTopic = "InteropAppendableBack";
const char *const kMutableBackTopic = "InteropMutableBack";
const char *const kCompositeTopic = "InteropComposite";
const char *const kCompositeBackTopic = "InteropCompositeBack";
const char *const kAppendableType = "xinterop::AppendableKeyed";
const char *const kMutableType = "xinterop::MutableKeyed";
const char *const kCompositeType = "xinterop::Composite";

/* The IDL's types; the strings and the sequence unbounded, as there. */
const char *const kTypesXml = "<types>\n"
                              "  <module name=\"xinterop\">\n"
                              "    <struct name=\"AppendableKeyed\" extensibility=\"appendable\">\n"
                              "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
                              "      <member name=\"seq\" type=\"long\"/>\n"
                              "      <member name=\"text\" type=\"string\"/>\n"
                              "    </struct>\n"
                              "    <struct name=\"MutableKeyed\" extensibility=\"mutable\">\n"
                              "      <member name=\"name\" type=\"string\" key=\"true\"/>\n"
                              "      <member name=\"count\" type=\"long\" optional=\"true\"/>\n"
                              "      <member name=\"ratio\" type=\"double\"/>\n"
                              "      <member name=\"note\" type=\"string\"/>\n"
                              "    </struct>\n"
                              "    <struct name=\"Inner\" extensibility=\"appendable\">\n"
                              "      <member name=\"x\" type=\"long\"/>\n"
                              "      <member name=\"label\" type=\"string\"/>\n"
                              "    </struct>\n"
                              "    <struct name=\"Composite\" extensibility=\"mutable\">\n"
                              "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
                              "      <member name=\"values\" type=\"long\" sequenceMaxLength=\"-1\"/>\n"
                              "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"xinterop::Inner\"/>\n"
                              "      <member name=\"tail\" type=\"string\"/>\n"
                              "    </struct>\n"
                              "  </module>\n"
                              "</types>\n";

/* The three topic types read from their XML definition, each with a dynamic-data type support. */
struct XmlTypes {
    XmlTypeDefinitions definitions;
    DDS_TypeCode *appendable = nullptr;
    DDS_TypeCode *mutableType = nullptr;
    DDS_TypeCode *composite = nullptr;
    DDS_ProxyTypeSupport *appendableSupport = nullptr;
    DDS_ProxyTypeSupport *mutableSupport = nullptr;
    DDS_ProxyTypeSupport *compositeSupport = nullptr;

    /* Reads the definition from a file written at path (removed again); false when any step fails. */
    bool load(const std::string &path)
    {
        if (!definitions.load(path, kTypesXml))
            return false;
        appendable = definitions.typeNamed(kAppendableType);
        mutableType = definitions.typeNamed(kMutableType);
        composite = definitions.typeNamed(kCompositeType);
        appendableSupport = XmlTypeDefinitions::supportOf(appendable);
        mutableSupport = XmlTypeDefinitions::supportOf(mutableType);
        compositeSupport = XmlTypeDefinitions::supportOf(composite);
        return appendableSupport != nullptr && mutableSupport != nullptr && compositeSupport != nullptr;
    }
    bool registerWith(DDS_DomainParticipant *participant) const
    {
        return appendableSupport->registerType(participant, kAppendableType, appendableSupport->data) ==
                   DDS_RETCODE_OK &&
               mutableSupport->registerType(participant, kMutableType, mutableSupport->data) == DDS_RETCODE_OK &&
               compositeSupport->registerType(participant, kCompositeType, compositeSupport->data) == DDS_RETCODE_OK;
    }
};

/* The peer's pattern of a long text: character i is 'a' + (i * 7) % 26. */
std::string textOf(size_t length)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i)
        text[i] = (char)('a' + (i * 7) % 26);
    return text;
}

/* A text as the peer prints it: itself, "-" when empty, or "long:<length>:<ok|bad>" past 40 characters. */
std::string describe(const std::string &text)
{
    if (text.size() <= 40)
        return text.empty() ? "-" : text;
    return "long:" + std::to_string(text.size()) + ":" + (text == textOf(text.size()) ? "ok" : "bad");
}

/* A ratio as the peer prints it (%g). */
std::string ratioText(double ratio)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", ratio);
    return text;
}

/* One sample of ours, written or disposed. */
struct Sample {
    DDS_DynamicData data = {};
    bool made = false;
    bool ok = true;

    explicit Sample(const DDS_TypeCode *type)
    {
        DDS_DynamicDataProperty property = {};
        property.buffer_max_size = -1;
        made = DDS_DynamicData_initialize(&data, type, &property) != 0;
        ok = made;
    }
    ~Sample()
    {
        if (made)
            DDS_DynamicData_finalize(&data);
    }
    Sample(const Sample &) = delete;
    Sample &operator=(const Sample &) = delete;

    template <typename T>
    Sample &set(const char *name, T number)
    {
        DDS_DynamicData2MemberValue value;
        ok = ok && keyedMember(data._dynamicData2, &value, name);
        if (ok) {
            value.value = &number;
            value.capacity = sizeof(number);
            value.length = sizeof(number);
            ok = data._dynamicData2->_plugin.setPrimitive(nullptr, data._dynamicData2, &value, "set") == DDS_RETCODE_OK;
        }
        return *this;
    }
    Sample &setText(const char *name, const std::string &text)
    {
        DDS_DynamicData2MemberValue value;
        ok = ok && keyedMember(data._dynamicData2, &value, name);
        if (ok) {
            value.value = const_cast<char *>(text.c_str());
            value.length = (uint32_t)text.size() + 1u;
            value.capacity = value.length;
            ok = data._dynamicData2->_plugin.setPrimitive(nullptr, data._dynamicData2, &value, "set") == DDS_RETCODE_OK;
        }
        return *this;
    }
};

std::string longMember(const void *sample, const char *name)
{
    int32_t number = 0;
    const DDS_ReturnCode_t got = keyedMemberValue(sample, name, DDS_TK_LONG, &number, sizeof(number));
    return got == DDS_RETCODE_OK        ? std::to_string(number)
           : got == DDS_RETCODE_NO_DATA ? std::string("-")
                                        : "(error " + std::to_string(got) + ")";
}

std::string doubleMember(const void *sample, const char *name)
{
    double number = 0;
    const DDS_ReturnCode_t got = keyedMemberValue(sample, name, DDS_TK_DOUBLE, &number, sizeof(number));
    return got == DDS_RETCODE_OK ? ratioText(number) : "(error " + std::to_string(got) + ")";
}

/* What our reader of a type took: each sample as the peer prints it, and each instance change as key:state. */
struct Taken {
    std::vector<std::string> samples;
    std::vector<std::string> changes;
    std::map<std::string, std::string> keyOfInstance; /* the instance handle's bytes -> the key */
};

std::string handleBytes(const DDS_InstanceHandle_t &handle)
{
    return std::string(reinterpret_cast<const char *>(&handle), sizeof(handle));
}

enum Kind { kAppendable, kMutable, kComposite };

/* Takes everything from a reader of the kind's type; of a composite, the members around the sequence and structure. */
void takeAll(DDS_DataReader *reader, Kind kind, Taken *taken)
{
    LoanedSamples_readOrTake<DDS_DynamicData>(
        reader, true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &info) {
            const std::string handle = handleBytes(info.instance_handle);
            if (sample == nullptr) {
                const auto key = taken->keyOfInstance.find(handle);
                taken->changes.push_back((key == taken->keyOfInstance.end() ? "?" : key->second) + ":" +
                                         std::to_string((int)info.instance_state));
                return;
            }
            std::string key, line;
            if (kind == kAppendable) {
                key = longMember(sample, "id");
                line = key + " " + longMember(sample, "seq") + " " + describe(keyedTextMember(sample, "text"));
            } else if (kind == kComposite) {
                key = longMember(sample, "id");
                line = key + " " + describe(keyedTextMember(sample, "tail"));
            } else {
                key = keyedTextMember(sample, "name");
                line = key + " " + longMember(sample, "count") + " " + doubleMember(sample, "ratio") + " " +
                       describe(keyedTextMember(sample, "note"));
            }
            taken->keyOfInstance[handle] = key;
            taken->samples.push_back(line);
        });
}

/* The peer's lines that begin with lead, the lead taken off, in the order printed. */
std::vector<std::string> peerLines(const interop::PeerProcess &peer, const std::string &lead)
{
    std::vector<std::string> found;
    for (const std::string &line : peer.lines) {
        if (line.compare(0, lead.size(), lead) == 0)
            found.push_back(line.substr(lead.size()));
    }
    return found;
}

/* The peer's instance changes of a type as key:state. */
std::vector<std::string> peerChanges(const interop::PeerProcess &peer, const std::string &type)
{
    std::vector<std::string> changes;
    for (std::string each : peerLines(peer, "instance-" + type + " ")) {
        const size_t space = each.rfind(' ');
        if (space != std::string::npos)
            each[space] = ':';
        changes.push_back(each);
    }
    return changes;
}

/* Sorted and joined by "|": the order across instances is not the test's concern. */
std::string sorted(const std::vector<std::string> &lines)
{
    std::multiset<std::string> ordered(lines.begin(), lines.end());
    std::string text;
    for (const std::string &each : ordered)
        text += (text.empty() ? "" : "|") + each;
    return text;
}

/* Whether every one of wanted is among lines. */
bool holdsAll(const std::vector<std::string> &lines, const std::vector<std::string> &wanted)
{
    for (const std::string &each : wanted) {
        bool found = false;
        for (const std::string &line : lines)
            found = found || line == each;
        if (!found)
            return false;
    }
    return true;
}

/* Matched counts of one endpoint, from its listener. */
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
    /* A reliable writer sends a sample larger than a fragment only so. */
    qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
    /* Cyclone finds a disposed instance by the serialized key, not by the key hash. */
    qos.protocol.serialize_key_with_dispose = DDS_BOOLEAN_TRUE;
    qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
    qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    TestQos_setRepresentations(&qos.representation, {DDS_XCDR2_DATA_REPRESENTATION});
    /* The types' strings are unbounded: a pool of buffers of the largest serialized size cannot be made, larger
       samples take theirs from the heap. */
    DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                             "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size",
                                             "4096", DDS_BOOLEAN_FALSE);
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

DDS_DataReader *makeReader(DDS_Subscriber *subscriber, DDS_TopicDescription *description, Matched *matched)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    TestQos_setRepresentations(&qos.representation, {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
    DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                             "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size",
                                             "4096", DDS_BOOLEAN_FALSE);
    DDS_DataReaderListener listener = {};
    listener.listener_data = matched;
    listener.on_subscription_matched = [](void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status) {
        static_cast<Matched *>(data)->count = status->current_count;
    };
    DDS_DataReader *made =
        DDS_Subscriber_create_datareader(subscriber, description, &qos, &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return made;
}

DDS_DataReader *makeReader(DDS_Subscriber *subscriber, DDS_Topic *topic, Matched *matched)
{
    return makeReader(subscriber, &topic->description, matched);
}

bool write(DDS_DataWriter *writer, Sample &sample)
{
    if (!sample.ok)
        return false;
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const bool written =
        DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample.data, &params) == DDS_RETCODE_OK;
    DDS_WriteParams_t_finalize(&params);
    return written;
}

bool dispose(DDS_DataWriter *writer, Sample &sample)
{
    return sample.ok && DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample.data, &DDS_HANDLE_NIL,
                                                                nullptr) == DDS_RETCODE_OK;
}

/* The long texts, each of several fragments on either side. */
const size_t kOurLongText = 100000;
const size_t kOurLongNote = 70000;
const size_t kCycloneLongText = 90000;
const size_t kCycloneLongNote = 60000;

/* What our writers write, as the peer prints what it took, the history first. */
const std::vector<std::string> kOurAppendableHistory = {"1 1 ours-one", "2 1 ours-two",
                                                        "3 1 long:" + std::to_string(kOurLongText) + ":ok"};
const std::vector<std::string> kOurMutableHistory = {"alpha 7 0.5 ours-alpha", "beta - 1.25 ours-beta",
                                                     "gamma 9 2.5 long:" + std::to_string(kOurLongNote) + ":ok"};
const std::vector<std::string> kOurAppendableLive = {"1 2 ours-one-again"};
const std::vector<std::string> kOurMutableLive = {"alpha - 0.5 ours-alpha-again"};
const std::vector<std::string> kCycloneAppendableHistory = {"11 1 cyclone-eleven", "12 1 cyclone-twelve",
                                                            "13 1 long:" + std::to_string(kCycloneLongText) + ":ok"};
const std::vector<std::string> kCycloneMutableHistory = {"delta 17 0.75 cyclone-delta", "epsilon - 3.5 cyclone-epsilon",
                                                         "zeta 19 4.5 long:" + std::to_string(kCycloneLongNote) +
                                                             ":ok"};
const std::vector<std::string> kCycloneAppendableLive = {"11 2 cyclone-eleven-again"};
const std::vector<std::string> kCycloneMutableLive = {"delta - 0.75 cyclone-delta-again"};

/* The filtered reader's parameter: the ratios above it pass. */
const char *const kFilteredRatio = "1.0";

/* The lines "name count ratio note" whose ratio the filter passes, judged on the values the lines show. */
std::vector<std::string> ratioAbove(const std::vector<std::string> &lines, double limit)
{
    std::vector<std::string> passing;
    for (const std::string &line : lines) {
        std::istringstream words(line);
        std::string name, count;
        double ratio = 0;
        if (words >> name >> count >> ratio && ratio > limit)
            passing.push_back(line);
    }
    return passing;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

int exchange(int domain, const std::string &directory, const Report &report)
{
    XmlTypes types;
    if (!types.load(directory + "/extensible-types.xml")) {
        report.put("failed", std::string("the types' XML definition gave no type support"));
        return 1;
    }
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    octets::Entities local;
    local.participant = octets::makeParticipant(domain, 0, &udpProperty, &lossy);
    if (local.participant == nullptr || !types.registerWith(local.participant)) {
        report.put("failed", std::string("our participant or its types were not made"));
        return 1;
    }
    DDS_DomainParticipant *participant = local.participant;
    DDS_Topic *topics[6] = {};
    const char *topicNames[6] = {kAppendableTopic,  kMutableTopic,   kAppendableBackTopic,
                                 kMutableBackTopic, kCompositeTopic, kCompositeBackTopic};
    const char *typeNames[6] = {kAppendableType, kMutableType,   kAppendableType,
                                kMutableType,    kCompositeType, kCompositeType};
    for (int i = 0; i < 6; ++i) {
        topics[i] = DDS_DomainParticipant_create_topic(participant, topicNames[i], typeNames[i], &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
        if (topics[i] != nullptr)
            local.topics.emplace_back(topicNames[i], topics[i]);
    }
    DDS_Publisher *publisher = local.publisherIn(nullptr);
    DDS_Subscriber *subscriber = local.subscriberIn(nullptr);
    Matched appendableWriterMatched, mutableWriterMatched, appendableReaderMatched, mutableReaderMatched;
    Matched compositeWriterMatched, compositeReaderMatched;
    DDS_DataWriter *appendableWriter = topics[0] != nullptr && publisher != nullptr
                                           ? makeWriter(publisher, topics[0], &appendableWriterMatched)
                                           : nullptr;
    DDS_DataWriter *mutableWriter = topics[1] != nullptr && publisher != nullptr
                                        ? makeWriter(publisher, topics[1], &mutableWriterMatched)
                                        : nullptr;
    DDS_DataWriter *compositeWriter = topics[4] != nullptr && publisher != nullptr
                                          ? makeWriter(publisher, topics[4], &compositeWriterMatched)
                                          : nullptr;
    report.put("made_writers", appendableWriter != nullptr && mutableWriter != nullptr && compositeWriter != nullptr);
    if (appendableWriter == nullptr || mutableWriter == nullptr || compositeWriter == nullptr || topics[2] == nullptr ||
        topics[3] == nullptr || topics[5] == nullptr || subscriber == nullptr)
        return 1;

    /* Our history, before Cyclone's readers exist. */
    bool written = true;
    {
        Sample one(types.appendable), two(types.appendable), three(types.appendable);
        one.set("id", (int32_t)1).set("seq", (int32_t)1).setText("text", "ours-one");
        two.set("id", (int32_t)2).set("seq", (int32_t)1).setText("text", "ours-two");
        three.set("id", (int32_t)3).set("seq", (int32_t)1).setText("text", textOf(kOurLongText));
        written = write(appendableWriter, one) && write(appendableWriter, two) && write(appendableWriter, three);
        Sample alpha(types.mutableType), beta(types.mutableType), gamma(types.mutableType);
        alpha.setText("name", "alpha").set("count", (int32_t)7).set("ratio", 0.5).setText("note", "ours-alpha");
        beta.setText("name", "beta").set("ratio", 1.25).setText("note", "ours-beta");
        gamma.setText("name", "gamma").set("count", (int32_t)9).set("ratio", 2.5).setText("note", textOf(kOurLongNote));
        written = write(mutableWriter, alpha) && write(mutableWriter, beta) && write(mutableWriter, gamma) && written;
        /* The sequence empty and the structure's members their defaults. */
        Sample five(types.composite);
        five.set("id", (int32_t)5).setText("tail", "ours-tail");
        written = write(compositeWriter, five) && written;
    }
    report.put("our_history_written", written);

    const double started = now();
    interop::PeerProcess peer;
    if (!peer.start({QEL_EXTENSIBLE_PEER, std::to_string(domain), kAppendableTopic, kMutableTopic, kAppendableBackTopic,
                     kMutableBackTopic, kCompositeTopic, kCompositeBackTopic},
                    octets::kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    /* Cyclone's history, before our readers exist; then its readers. */
    peer.send("appendable 11 1 cyclone-eleven");
    peer.send("appendable 12 1 cyclone-twelve");
    peer.send("appendable 13 1 long:" + std::to_string(kCycloneLongText));
    peer.send("mutable delta 17 0.75 cyclone-delta");
    peer.send("mutable epsilon - 3.5 cyclone-epsilon");
    peer.send("mutable zeta 19 4.5 long:" + std::to_string(kCycloneLongNote));
    peer.send("composite 21 3 7 inner-label cyclone-tail");
    peer.send("readers");
    double until = now() + 30;
    while (!peer.printed("readers") && now() < until && peer.poll(20)) {
    }
    report.put("cyclone_made_readers", peer.printed("readers") && !peer.printed("readers failed"));
    DDS_DataReader *appendableReader = makeReader(subscriber, topics[2], &appendableReaderMatched);
    DDS_DataReader *mutableReader = makeReader(subscriber, topics[3], &mutableReaderMatched);
    DDS_DataReader *compositeReader = makeReader(subscriber, topics[5], &compositeReaderMatched);
    /* Cyclone's mutable samples filtered on the double after the optional member, read from their member headers. */
    Matched filteredReaderMatched;
    DDS_DataReader *filteredReader = nullptr;
    {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_initialize(&parameters);
        DDS_StringSeq_from_delimited_string(&parameters, kFilteredRatio, ',');
        DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant, "XinteropMutableBackFiltered", topics[3], "ratio > %0", &parameters, "DDSSQL");
        DDS_StringSeq_finalize(&parameters);
        if (filtered != nullptr) {
            local.filtered.push_back(filtered);
            filteredReader = makeReader(subscriber, &filtered->description, &filteredReaderMatched);
        }
    }
    report.put("made_readers", appendableReader != nullptr && mutableReader != nullptr && compositeReader != nullptr &&
                                   filteredReader != nullptr);
    if (appendableReader == nullptr || mutableReader == nullptr || compositeReader == nullptr ||
        filteredReader == nullptr)
        return 1;

    const auto allMatched = [&] {
        return appendableWriterMatched.count == 1 && mutableWriterMatched.count == 1 &&
               appendableReaderMatched.count == 1 && mutableReaderMatched.count == 1 &&
               compositeWriterMatched.count == 1 && compositeReaderMatched.count == 1 &&
               filteredReaderMatched.count == 1;
    };
    /* Cyclone's mutable writer has our plain and our filtered reader. */
    const char *const peerMatches[6] = {"matched appendable publication 1", "matched appendable subscription 1",
                                        "matched mutable publication 2",    "matched mutable subscription 1",
                                        "matched composite publication 1",  "matched composite subscription 1"};
    const auto peerMatched = [&] {
        bool all = true;
        for (const char *each : peerMatches)
            all = all && peer.printed(each);
        return all;
    };
    while (!(allMatched() && peerMatched()) && now() < until && peer.poll(20)) {
    }
    report.put("we_matched", allMatched());
    report.put("cyclone_matched", peerMatched());
    report.put("matches",
               std::to_string(appendableWriterMatched.count) + " " + std::to_string(mutableWriterMatched.count) + " " +
                   std::to_string(appendableReaderMatched.count) + " " + std::to_string(mutableReaderMatched.count));

    Taken ourAppendable, ourMutable, ourComposite, ourFiltered;
    const auto collect = [&](const std::function<bool()> &done, double seconds) {
        const double end = now() + seconds;
        double linger = 0;
        while (now() < end && (linger == 0 || now() < linger) && peer.poll(10)) {
            takeAll(appendableReader, kAppendable, &ourAppendable);
            takeAll(mutableReader, kMutable, &ourMutable);
            takeAll(compositeReader, kComposite, &ourComposite);
            takeAll(filteredReader, kMutable, &ourFiltered);
            if (linger == 0 && done())
                linger = now() + 0.3;
        }
    };
    collect(
        [&] {
            return holdsAll(ourAppendable.samples, kCycloneAppendableHistory) &&
                   holdsAll(ourMutable.samples, kCycloneMutableHistory) &&
                   holdsAll(peerLines(peer, "appendable "), kOurAppendableHistory) &&
                   holdsAll(peerLines(peer, "mutable "), kOurMutableHistory) &&
                   holdsAll(ourComposite.samples, {"21 cyclone-tail"}) &&
                   holdsAll(peerLines(peer, "composite "), {"5 0 0 0 - ours-tail"});
        },
        30);
    report.put("seconds_to_history", std::to_string(now() - started));
    report.put("we_took_history_appendable", sorted(ourAppendable.samples));
    report.put("we_took_history_mutable", sorted(ourMutable.samples));
    report.put("cyclone_took_history_appendable", sorted(peerLines(peer, "appendable ")));
    report.put("cyclone_took_history_mutable", sorted(peerLines(peer, "mutable ")));
    report.put("we_took_composite", sorted(ourComposite.samples));
    report.put("cyclone_took_composite", sorted(peerLines(peer, "composite ")));

    /* Live samples: the optional member set before, absent now. */
    {
        Sample one(types.appendable), alpha(types.mutableType);
        one.set("id", (int32_t)1).set("seq", (int32_t)2).setText("text", "ours-one-again");
        alpha.setText("name", "alpha").set("ratio", 0.5).setText("note", "ours-alpha-again");
        report.put("our_live_written", write(appendableWriter, one) && write(mutableWriter, alpha));
    }
    peer.send("appendable 11 2 cyclone-eleven-again");
    peer.send("mutable delta - 0.75 cyclone-delta-again");
    collect(
        [&] {
            return holdsAll(ourAppendable.samples, kCycloneAppendableLive) &&
                   holdsAll(ourMutable.samples, kCycloneMutableLive) &&
                   holdsAll(peerLines(peer, "appendable "), kOurAppendableLive) &&
                   holdsAll(peerLines(peer, "mutable "), kOurMutableLive);
        },
        20);
    report.put("seconds_to_live", std::to_string(now() - started));
    report.put("we_took_appendable", sorted(ourAppendable.samples));
    report.put("we_took_mutable", sorted(ourMutable.samples));
    report.put("cyclone_took_appendable", sorted(peerLines(peer, "appendable ")));
    report.put("cyclone_took_mutable", sorted(peerLines(peer, "mutable ")));
    report.put("we_took_filtered_mutable", sorted(ourFiltered.samples));

    /*
     * Each side disposes an instance of each type; Cyclone unregisters another of each. A disposal carries the key
     * holder, which for these types has their extensibility (a DHEADER, and member headers for the mutable one);
     * Cyclone writes and reads it without them, as if the types were final. So Cyclone's reader takes our
     * disposal's DHEADER for the key (the appendable's id 4, the mutable's empty name), and our reader cannot
     * read Cyclone's disposals and unregistrations (it drops them with an error): what each side then sees is
     * reported as it is.
     */
    {
        Sample one(types.appendable), alpha(types.mutableType);
        one.set("id", (int32_t)1);
        alpha.setText("name", "alpha");
        report.put("our_disposals", dispose(appendableWriter, one) && dispose(mutableWriter, alpha));
    }
    peer.send("dispose-appendable 11");
    peer.send("dispose-mutable delta");
    peer.send("unregister-appendable 12");
    peer.send("unregister-mutable epsilon");
    until = now() + 20;
    while (!(holdsAll(peerChanges(peer, "appendable"), {"4:2"}) && holdsAll(peerChanges(peer, "mutable"), {":2"})) &&
           now() < until && peer.poll(20)) {
        takeAll(appendableReader, kAppendable, &ourAppendable);
        takeAll(mutableReader, kMutable, &ourMutable);
    }
    takeAll(appendableReader, kAppendable, &ourAppendable);
    takeAll(mutableReader, kMutable, &ourMutable);
    report.put("seconds_to_disposals", std::to_string(now() - started));
    report.put("we_saw_cyclone_disposals", sorted(joined(ourAppendable.changes, ourMutable.changes)));

    /* Our writers go without disposing: Cyclone's reader has no writer left of their instances. */
    report.put("our_writers_deleted", DDS_Publisher_delete_datawriter(publisher, appendableWriter) == DDS_RETCODE_OK &&
                                          DDS_Publisher_delete_datawriter(publisher, mutableWriter) == DDS_RETCODE_OK);
    until = now() + 20;
    while (!(holdsAll(peerChanges(peer, "appendable"), {"1:4", "2:4", "3:4"}) &&
             holdsAll(peerChanges(peer, "mutable"), {"alpha:4", "beta:4", "gamma:4"})) &&
           now() < until && peer.poll(20)) {
    }
    double linger = now() + 0.3;
    while (now() < linger && peer.poll(20)) {
    }
    report.put("seconds_to_our_writers_gone", std::to_string(now() - started));
    report.put("cyclone_saw_appendable", sorted(peerChanges(peer, "appendable")));
    report.put("cyclone_saw_mutable", sorted(peerChanges(peer, "mutable")));
    for (const std::string &line : peer.lines) {
        if (line.size() > 7 && line.compare(line.size() - 7, 7, " failed") == 0)
            report.put("peer", line);
    }
    /* Cyclone goes: our reader has no writer left of its instances. */
    report.put("cyclone_left", peer.stop(10));
    const std::vector<std::string> appendableGone = {"11:4", "12:4", "13:4"};
    const std::vector<std::string> mutableGone = {"delta:4", "epsilon:4", "zeta:4"};
    until = now() + 20;
    linger = 0;
    while (now() < until && (linger == 0 || now() < linger)) {
        takeAll(appendableReader, kAppendable, &ourAppendable);
        takeAll(mutableReader, kMutable, &ourMutable);
        if (linger == 0 && holdsAll(ourAppendable.changes, appendableGone) && holdsAll(ourMutable.changes, mutableGone))
            linger = now() + 0.3;
        usleep(10000);
    }
    report.put("seconds_to_cyclone_gone", std::to_string(now() - started));
    report.put("we_saw_appendable", sorted(ourAppendable.changes));
    report.put("we_saw_mutable", sorted(ourMutable.changes));
    report.put("deleted", local.deleteAll());
    return 0;
}

/* Each value of a field in the messages of one side's user writers, once, in order. */
std::string userWriterFields(const interop::CapturedRun &captured, bool cyclone, const std::string &condition,
                             const std::string &field)
{
    /* A user writer with a key is of entity kind 0x02; Cyclone's vendor id is 0x0110. */
    const std::string filter = std::string("rtps.sm.wrEntityId.entityKind == 0x02 && ") + (cyclone ? "" : "!") +
                               "(rtps.vendorId == 0x0110)" + condition;
    std::set<std::string> kinds;
    std::istringstream lines(captured.fields(filter, field));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        while (std::getline(words, word, ','))
            if (!word.empty())
                kinds.insert(word);
    }
    std::string text;
    for (const std::string &each : kinds)
        text += (text.empty() ? "" : " ") + each;
    return text;
}

TEST(CycloneExtensible, AppendableAndMutableKeyedSamplesGoBothWaysUnderXcdr2)
{
    if (access(QEL_EXTENSIBLE_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    /* The namespace's network is the run's own, and both participants use UDP alone: an id no other test uses keeps
       it clear of the others' shared resources without reserving one of the shared ids. */
    const int domain = kDomain;
    using interop::kSkip;
    interop::CapturedRun captured;
    captured.start(
        "/tmp/qel-extensible-XXXXXX", 150,
        [&](const std::string &file, const Report &report) {
            if (!interop::enterOwnNetwork())
                return kSkip;
            /* The domain's ports (from 49150) lie in the default range of unnamed sockets: keep those above them. */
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
            const int status = exchange(domain, file.substr(0, file.rfind('/')), report);
            capture.stop();
            return status;
        },
        kSkip);
    if (captured.skipped != nullptr)
        GTEST_SKIP() << captured.skipped;
    EXPECT_EQ(captured.exitStatus, 0) << captured.all;
    const std::map<std::string, std::string> expected = {
        {"made_writers", "1"},
        {"our_history_written", "1"},
        {"cyclone_made_readers", "1"},
        {"made_readers", "1"},
        {"we_matched", "1"},
        {"cyclone_matched", "1"},
        {"we_took_history_appendable", sorted(kCycloneAppendableHistory)},
        {"we_took_history_mutable", sorted(kCycloneMutableHistory)},
        {"cyclone_took_history_appendable", sorted(kOurAppendableHistory)},
        {"cyclone_took_history_mutable", sorted(kOurMutableHistory)},
        /* Cyclone's values 210, 211 and 212 and its structure lie before the tail our reader reports. */
        {"we_took_composite", "21 cyclone-tail"},
        {"cyclone_took_composite", "5 0 0 0 - ours-tail"},
        {"our_live_written", "1"},
        {"we_took_appendable", sorted(joined(kCycloneAppendableHistory, kCycloneAppendableLive))},
        {"we_took_mutable", sorted(joined(kCycloneMutableHistory, kCycloneMutableLive))},
        {"cyclone_took_appendable", sorted(joined(kOurAppendableHistory, kOurAppendableLive))},
        {"cyclone_took_mutable", sorted(joined(kOurMutableHistory, kOurMutableLive))},
        {"we_took_filtered_mutable",
         sorted(ratioAbove(joined(kCycloneMutableHistory, kCycloneMutableLive), atof(kFilteredRatio)))},
        {"our_disposals", "1"},
        {"we_saw_cyclone_disposals", ""},
        {"our_writers_deleted", "1"},
        /* Our disposals as Cyclone reads them (see the exchange), then each instance without writers. */
        {"cyclone_saw_appendable", "1:4|2:4|3:4|4:2"},
        {"cyclone_saw_mutable", ":2|alpha:4|beta:4|gamma:4"},
        {"cyclone_left", "1"},
        {"we_saw_appendable", "11:4|12:4|13:4"},
        {"we_saw_mutable", "delta:4|epsilon:4|zeta:4"},
        {"deleted", "1"},
    };
    octets::expectReported(captured.all, expected, false);
    EXPECT_EQ(captured.fields(interop::kMalformedFramesFilter, "frame.number"), "") << captured.captureFile;
    /* XCDR2 little-endian: delimited (appendable) and parameter list (mutable), nothing of XCDR1. */
    EXPECT_EQ(userWriterFields(captured, false, "", "rtps.param.serialize.encap_kind"), "0x0009 0x000b")
        << captured.captureFile;
    EXPECT_EQ(userWriterFields(captured, true, "", "rtps.param.serialize.encap_kind"), "0x0009 0x000b")
        << captured.captureFile;
    /*
     * Our key hashes (the parameter 0x0070): a key of at most 16 bytes, a long, is its big-endian XCDR2 bytes
     * padded with zeros; an unbounded string key is the MD5 of its big-endian XCDR2 bytes (length, text, NUL).
     */
    EXPECT_EQ(userWriterFields(captured, false, " && rtps.param.id == 0x0070", "rtps.guid"),
              "00000001000000000000000000000000 00000002000000000000000000000000 "
              "00000003000000000000000000000000 00000005000000000000000000000000 "
              "88724ceb1417c91b484ba3872fba33a4 cc6637de5600e7a7d5f58bddc57bf275 d24f13cb071b914141cadec227ef3c50")
        << captured.captureFile;
    captured.failed = HasFailure();
    captured.finish();
}

} // namespace
