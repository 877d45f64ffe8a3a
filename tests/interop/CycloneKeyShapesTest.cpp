/*
 * Instances of keys beyond a single long or string between our participant
 * and a Cyclone DDS participant (tests/interop/CycloneKeyShapesPeer.c) over
 * loopback: keys of mixed sizes (a long long after an octet), of a nested
 * keyed structure, of 17 bytes, bounded and unbounded strings, and an
 * appendable type's key (tests/dds/dynamicdata/cyclone/KeyShapes.idl; our
 * side defines the same in XML). Our two writers of each shape offer XCDR
 * and XCDR2 (both XCDR2 for the appendable type, which Cyclone has under
 * XCDR2 alone) and send their disposals with the serialized key (Cyclone finds
 * a disposed instance by it); our reader accepts both and hears our writers
 * too. Cyclone sends no key hash: our reader hashes its payloads.
 *
 * For each shape the three writers write the one key: every sample in each
 * reader lands in one instance, and our reader gives back the key for its
 * handle. Then Cyclone disposes it and each of our writers disposes it in
 * turn (after writing it again): each disposal reaches the other side's
 * instance. An appendable key of a disposal is written differently by the two
 * sides (tests/interop/CycloneExtensibleTest.cpp): its disposals are left
 * out. Our side of the nested shape is its reader alone (our samples' members
 * are set at the top level only).
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "interop/CycloneOctetsSupport.h"
#include "support/KeyShapeValues.h"
#include "support/KeyedXmlType.h"
#include "support/Representations.h"

namespace {

using interop::now;
using interop::Report;

const char *const kShapesXml =
    "<types>\n"
    "  <module name=\"ks\">\n"
    "    <struct name=\"Mixed\" extensibility=\"final\">\n"
    "      <member name=\"o\" type=\"octet\" key=\"true\"/>\n"
    "      <member name=\"ll\" type=\"longLong\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"short\" key=\"true\"/>\n"
    "      <member name=\"b\" type=\"boolean\" key=\"true\"/>\n"
    "      <member name=\"tail\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerKeyed\" extensibility=\"final\">\n"
    "      <member name=\"x\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "      <member name=\"z\" type=\"short\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Nested\" extensibility=\"final\">\n"
    "      <member name=\"in\" type=\"nonBasic\" nonBasicTypeName=\"ks::InnerKeyed\" key=\"true\"/>\n"
    "      <member name=\"c\" type=\"char8\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Seventeen\" extensibility=\"final\">\n"
    "      <member name=\"a\" type=\"longLong\" key=\"true\"/>\n"
    "      <member name=\"b\" type=\"longLong\" key=\"true\"/>\n"
    "      <member name=\"c\" type=\"octet\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Bounded8\" extensibility=\"final\">\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"8\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Unbounded\" extensibility=\"final\">\n"
    "      <member name=\"s\" type=\"string\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppKey\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"4\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\"/>\n"
    "    </struct>\n"
    "  </module>\n"
    "</types>\n";

struct Shape {
    const char *name;
    const char *tail; /* the member that tells samples apart, null for none */
    bool ourWriters;  /* our writers write it (its key members are all at the top level) */
    bool disposals;   /* both sides write its disposal's key alike */
    bool xcdr2Only;   /* Cyclone has no other representation for it: both our writers offer XCDR2 */
    std::vector<KeyShapeValue> key;
};

/* The peer's values. */
const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all = {
        {"Mixed",
         "tail",
         true,
         true,
         false,
         {KeyShapeValue_of("o", DDS_TK_OCTET, (uint8_t)0x11),
          KeyShapeValue_of("ll", DDS_TK_LONGLONG, (int64_t)0x2122232425262728ll),
          KeyShapeValue_of("s", DDS_TK_SHORT, (int16_t)0x3132), KeyShapeValue_of("b", DDS_TK_BOOLEAN, (uint8_t)1)}},
        {"Nested", "v", false, true, false, {KeyShapeValue_of("c", DDS_TK_CHAR, 'c')}},
        {"Seventeen",
         nullptr,
         true,
         true,
         false,
         {KeyShapeValue_of("a", DDS_TK_LONGLONG, (int64_t)0x0102030405060708ll),
          KeyShapeValue_of("b", DDS_TK_LONGLONG, (int64_t)0x1112131415161718ll),
          KeyShapeValue_of("c", DDS_TK_OCTET, (uint8_t)0x21)}},
        {"Bounded8", "v", true, true, false, {KeyShapeValue_text("s", "abcdefgh")}},
        {"Unbounded", nullptr, true, true, false, {KeyShapeValue_text("s", "a")}},
        {"AppKey",
         "v",
         true,
         false,
         true,
         {KeyShapeValue_of("id", DDS_TK_LONG, (int32_t)0x01020304), KeyShapeValue_text("s", "wxyz")}},
    };
    return all;
}

/* Our writers: XCDR, then XCDR2. */
const DDS_DataRepresentationId_t kRepresentations[2] = {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION};

/* One sample of our reader: instance, instance state, tail ("-" without data or tail) and key text. */
struct Took {
    DDS_InstanceHandle_t handle;
    DDS_Long state;
    std::string tail;
    std::string key;
};

/* One line of the peer's about a shape: "sample <handle> <tail> key=..." or "instance <handle> <state>". */
std::vector<std::string> peerLines(const interop::PeerProcess &peer, const char *kind, const Shape &shape)
{
    std::vector<std::string> found;
    const std::string prefix = std::string(kind) + " " + shape.name + " ";
    for (const std::string &line : peer.lines) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line.substr(prefix.size()));
    }
    return found;
}

/* The handles (first words) of lines, distinct. */
std::set<std::string> handlesOf(const std::vector<std::string> &lines)
{
    std::set<std::string> handles;
    for (const std::string &line : lines)
        handles.insert(line.substr(0, line.find(' ')));
    return handles;
}

/* The lines without their handles, sorted, joined by "|". */
std::string withoutHandles(const std::vector<std::string> &lines)
{
    std::multiset<std::string> sorted;
    for (const std::string &line : lines)
        sorted.insert(line.substr(line.find(' ') + 1));
    std::string text;
    for (const std::string &line : sorted)
        text += (text.empty() ? "" : "|") + line;
    return text;
}

struct Side {
    octets::Entities entities;
    XmlTypeDefinitions definitions;
    std::vector<DDS_ProxyTypeSupport *> supports;
    std::vector<DDS_TypeCode *> types;
    std::vector<std::vector<DDS_DataWriter *>> writers;
    std::vector<DDS_DataReader *> readers;
    std::vector<octets::EndpointEvents> writerEvents = std::vector<octets::EndpointEvents>(2 * shapes().size());
    std::vector<std::vector<Took>> took = std::vector<std::vector<Took>>(shapes().size());
    /* A reader of a content-filtered topic of the filtered shape, on every key member and the tail; its tails. */
    DDS_DataReader *filtered = nullptr;
    std::vector<int32_t> filteredTails;
};

/* The filtered shape: members of every size in an order that pads, an 8-byte one after an octet. */
const char *const kFilteredShape = "Mixed";
const char *const kFilter = "o = %0 AND ll = %1 AND s = %2 AND tail >= %3";
/* A 64-bit literal takes the L suffix. */
const char *const kFilterParameters = "17,2387509390608836392L,12594,2";

/* The filter's predicate on the values of a Mixed sample with the peer's key members and this tail. */
bool filterPasses(int32_t tail)
{
    const std::vector<KeyShapeValue> &key = shapes()[0].key;
    uint8_t o = 0;
    int64_t ll = 0;
    int16_t s = 0;
    memcpy(&o, key[0].bytes.data(), sizeof(o));
    memcpy(&ll, key[1].bytes.data(), sizeof(ll));
    memcpy(&s, key[2].bytes.data(), sizeof(s));
    return o == 17 && ll == 2387509390608836392ll && s == 12594 && tail >= 2;
}

bool makeEndpoints(Side *side, const std::string &directory)
{
    if (!side->definitions.load(directory + "/key-shapes.xml", kShapesXml))
        return false;
    DDS_DomainParticipant *participant = side->entities.participant;
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    if (publisher == nullptr || subscriber == nullptr)
        return false;
    side->entities.publishers.push_back(publisher);
    side->entities.subscribers.push_back(subscriber);
    for (size_t s = 0; s < shapes().size(); ++s) {
        const Shape &shape = shapes()[s];
        const std::string typeName = std::string("ks::") + shape.name;
        DDS_TypeCode *type = side->definitions.typeNamed(typeName.c_str());
        DDS_ProxyTypeSupport *support = XmlTypeDefinitions::supportOf(type);
        if (support == nullptr)
            return false;
        side->supports.push_back(support);
        side->types.push_back(type);
        if (support->registerType(participant, typeName.c_str(), support->data) != DDS_RETCODE_OK)
            return false;
        const std::string topicName = std::string("KeyShape") + shape.name;
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, topicName.c_str(), typeName.c_str(),
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr)
            return false;
        side->entities.topics.push_back({topicName, topic});
        side->writers.emplace_back();
        for (int w = 0; w < 2; ++w) {
            DDS_DataWriterQos qos;
            DDS_DataWriterQos_initialize(&qos);
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.reliability.max_blocking_time = {10, 0};
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
            qos.protocol.serialize_key_with_dispose = DDS_BOOLEAN_TRUE;
            TestQos_setRepresentations(&qos.representation,
                                       {shape.xcdr2Only ? DDS_XCDR2_DATA_REPRESENTATION : kRepresentations[w]});
            DDS_PropertyQosPolicyHelper_add_property(
                &qos.property, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "4096",
                DDS_BOOLEAN_FALSE);
            DDS_DataWriterListener listener = {};
            listener.listener_data = &side->writerEvents[2 * s + (size_t)w];
            listener.on_publication_matched = [](void *data, DDS_DataWriter *,
                                                 const DDS_PublicationMatchedStatus *status) {
                static_cast<octets::EndpointEvents *>(data)->matched = status->current_count;
            };
            DDS_DataWriter *writer =
                DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
            DDS_DataWriterQos_finalize(&qos);
            if (writer == nullptr)
                return false;
            side->writers.back().push_back(writer);
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        TestQos_setRepresentations(&qos.representation, {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
        DDS_PropertyQosPolicyHelper_add_property(
            &qos.property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "4096",
            DDS_BOOLEAN_FALSE);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, nullptr, 0);
        if (reader != nullptr && strcmp(shape.name, kFilteredShape) == 0) {
            DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
            DDS_StringSeq_initialize(&parameters);
            DDS_StringSeq_from_delimited_string(&parameters, kFilterParameters, ',');
            DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                participant, (topicName + "Filtered").c_str(), topic, kFilter, &parameters, "DDSSQL");
            DDS_StringSeq_finalize(&parameters);
            if (filtered != nullptr) {
                side->entities.filtered.push_back(filtered);
                side->filtered = DDS_Subscriber_create_datareader(subscriber, &filtered->description, &qos, nullptr, 0);
            }
        }
        DDS_DataReaderQos_finalize(&qos);
        if (reader == nullptr || (strcmp(shape.name, kFilteredShape) == 0 && side->filtered == nullptr))
            return false;
        side->readers.push_back(reader);
    }
    return true;
}

void takeAll(Side *side)
{
    for (size_t s = 0; s < shapes().size(); ++s) {
        const Shape &shape = shapes()[s];
        LoanedSamples_readOrTake<DDS_DynamicData>(
            side->readers[s], true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &info) {
                std::string tail = "-";
                if (sample != nullptr && shape.tail != nullptr)
                    tail = keyedLongMember(sample, shape.tail);
                side->took[s].push_back({info.instance_handle, info.instance_state, tail,
                                         sample != nullptr ? KeyShapeValue_keyText(sample, shape.key) : ""});
            });
    }
    LoanedSamples_readOrTake<DDS_DynamicData>(
        side->filtered, true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &) {
            if (sample != nullptr)
                side->filteredTails.push_back(atoi(keyedLongMember(sample, "tail").c_str()));
        });
}

bool writeShape(Side *side, size_t s, int writer, int32_t tail, bool dispose)
{
    const Shape &shape = shapes()[s];
    DDS_DynamicData data = {};
    DDS_DynamicDataProperty property = {};
    property.buffer_max_size = -1;
    if (DDS_DynamicData_initialize(&data, side->types[s], &property) == 0)
        return false;
    bool ok = true;
    for (const KeyShapeValue &value : shape.key)
        ok = ok && KeyShapeValue_set(data._dynamicData2, value);
    if (shape.tail != nullptr)
        ok = ok && KeyedSample::setLong(data._dynamicData2, shape.tail, tail);
    if (ok && dispose) {
        ok = DDS_DataWriter_dispose_untyped_generalI(side->writers[s][(size_t)writer], nullptr, &data, &DDS_HANDLE_NIL,
                                                     nullptr) == DDS_RETCODE_OK;
    } else if (ok) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        ok = DDS_DataWriter_write_w_params_untyped_generalI(side->writers[s][(size_t)writer], nullptr, &data,
                                                            &params) == DDS_RETCODE_OK;
        DDS_WriteParams_t_finalize(&params);
    }
    DDS_DynamicData_finalize(&data);
    return ok;
}

/* Our reader's samples of shape s, sorted: the tail of each with data, "state<n>" for each without. */
std::string ourLines(const Side &side, size_t s)
{
    std::multiset<std::string> lines;
    for (const Took &each : side.took[s])
        lines.insert(each.key.empty() ? "state" + std::to_string(each.state) : each.tail);
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : "|") + line;
    return text;
}

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Side side;
    side.entities.participant = octets::makeParticipant(domain, 0, &udpProperty, &lossy);
    char directory[] = "/tmp/qel-key-shapes-XXXXXX";
    const bool made =
        side.entities.participant != nullptr && mkdtemp(directory) != nullptr && makeEndpoints(&side, directory);
    rmdir(directory);
    report.put("made", made);
    if (!made)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_KEY_SHAPES_PEER, std::to_string(domain)}, octets::kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    /* Cyclone's writer matched with our reader, its reader with our two writers, ours with its reader. */
    const auto allMatched = [&] {
        for (size_t s = 0; s < shapes().size(); ++s) {
            /* The filtered shape's writer has our plain and our filtered reader. */
            const char *readers = strcmp(shapes()[s].name, kFilteredShape) == 0 ? " 2 2" : " 1 2";
            if (!peer.printed(std::string("matched ") + shapes()[s].name + readers) ||
                side.writerEvents[2 * s].matched < 2 || side.writerEvents[2 * s + 1].matched < 2)
                return false;
        }
        return true;
    };
    double until = now() + 30;
    while (!allMatched() && now() < until && peer.poll(20)) {
    }
    report.put("matched", allMatched());
    if (!allMatched()) {
        octets::finish(&peer, &side.entities, &lossy, report);
        return 1;
    }

    bool written = true;
    for (size_t s = 0; s < shapes().size(); ++s) {
        const Shape &shape = shapes()[s];
        if (shape.ourWriters) {
            written = writeShape(&side, s, 0, 1, false) && written;
            written = writeShape(&side, s, 1, 2, false) && written;
        }
        peer.send(std::string("write ") + shape.name + " 3");
    }
    report.put("written", written);
    const auto samplesIn = [&] {
        for (size_t s = 0; s < shapes().size(); ++s) {
            const size_t ours = shapes()[s].ourWriters ? 2u : 0u;
            if (side.took[s].size() < ours + 1 || peerLines(peer, "sample", shapes()[s]).size() < ours)
                return false;
        }
        return true;
    };
    until = now() + 30;
    while (!samplesIn() && now() < until && peer.poll(20))
        takeAll(&side);
    takeAll(&side);

    /* The disposals: Cyclone's, then each of our writers' after writing again. */
    for (size_t s = 0; s < shapes().size(); ++s) {
        const Shape &shape = shapes()[s];
        if (!shape.disposals)
            continue;
        peer.send(std::string("dispose ") + shape.name);
        until = now() + 20;
        while (side.took[s].size() < (shape.ourWriters ? 4u : 2u) && now() < until && peer.poll(20))
            takeAll(&side);
        if (!shape.ourWriters)
            continue;
        for (int w = 0; w < 2; ++w) {
            /* Written again, and disposed once both readers took that sample: a disposal of an instance with a
               sample not yet taken comes with that sample, not by itself. */
            const size_t samples = peerLines(peer, "sample", shape).size();
            size_t ours = side.took[s].size();
            written = writeShape(&side, s, w, 4 + w, false) && written;
            until = now() + 20;
            while ((peerLines(peer, "sample", shape).size() == samples || side.took[s].size() == ours) &&
                   now() < until && peer.poll(20))
                takeAll(&side);
            ours = side.took[s].size();
            written = writeShape(&side, s, w, 4 + w, true) && written;
            until = now() + 20;
            while ((peerLines(peer, "instance", shape).size() < (size_t)w + 1 || side.took[s].size() == ours) &&
                   now() < until && peer.poll(20))
                takeAll(&side);
        }
    }
    report.put("disposals_written", written);
    until = now() + 20;
    while (now() < until && peer.poll(20)) {
        takeAll(&side);
        bool all = true;
        for (size_t s = 0; s < shapes().size(); ++s) {
            if (shapes()[s].disposals && shapes()[s].ourWriters && side.took[s].size() < 8u)
                all = false;
        }
        size_t passing = 0;
        for (int32_t tail = 1; tail <= 5; ++tail)
            passing += filterPasses(tail) ? 1u : 0u;
        all = all && side.filteredTails.size() >= passing;
        if (all)
            break;
    }
    takeAll(&side);

    for (size_t s = 0; s < shapes().size(); ++s) {
        const Shape &shape = shapes()[s];
        const std::string name = shape.name;
        /* Our reader: one instance, the key written, and that key for its handle. */
        std::set<std::string> handles;
        std::string keys;
        for (const Took &each : side.took[s]) {
            handles.insert(std::string(reinterpret_cast<const char *>(&each.handle), sizeof(each.handle)));
            if (!each.key.empty() && each.key != KeyShapeValue_keyText(nullptr, shape.key))
                keys += "bad:" + each.key;
        }
        report.put("our_instances_" + name, std::to_string(handles.size()));
        report.put("our_samples_" + name, ourLines(side, s));
        report.put("our_bad_keys_" + name, keys);
        if (!side.took[s].empty()) {
            DDS_DynamicData key = {};
            DDS_DynamicDataProperty property = {};
            property.buffer_max_size = -1;
            if (DDS_DynamicData_initialize(&key, side.types[s], &property) != 0) {
                const DDS_ReturnCode_t got =
                    DDS_DataReader_get_key_value_untypedI(side.readers[s], &key, &side.took[s].front().handle);
                report.put("our_key_value_" + name,
                           got == DDS_RETCODE_OK &&
                               KeyShapeValue_keyText(&key, shape.key) == KeyShapeValue_keyText(nullptr, shape.key));
                DDS_DynamicData_finalize(&key);
            }
        }
        /* Cyclone's reader: one instance for our samples and disposals. */
        std::vector<std::string> lines = peerLines(peer, "sample", shape);
        const std::vector<std::string> instances = peerLines(peer, "instance", shape);
        report.put("cyclone_samples_" + name, withoutHandles(lines));
        report.put("cyclone_disposals_" + name, withoutHandles(instances));
        lines.insert(lines.end(), instances.begin(), instances.end());
        report.put("cyclone_instances_" + name, std::to_string(handlesOf(lines).size()));
    }
    std::multiset<int32_t> filteredTails(side.filteredTails.begin(), side.filteredTails.end());
    std::string filteredText;
    for (int32_t tail : filteredTails)
        filteredText += (filteredText.empty() ? "" : "|") + std::to_string(tail);
    report.put(std::string("our_filtered_") + kFilteredShape, filteredText);
    octets::finish(&peer, &side.entities, &lossy, report);
    for (DDS_ProxyTypeSupport *each : side.supports)
        DDS_ProxyTypeSupport_delete(each);
    side.definitions.release();
    return 0;
}

TEST(CycloneKeyShapes, SamplesAndDisposalsOfOneKeyLandInOneInstanceOnBothSides)
{
    if (access(QEL_KEY_SHAPES_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = octets::runExchange("CycloneKeyShapes", exchange);
    std::map<std::string, std::string> expected = {
        {"made", "1"},         {"matched", "1"}, {"written", "1"}, {"disposals_written", "1"},
        {"cyclone_left", "1"}, {"deleted", "1"},
    };
    for (const Shape &shape : shapes()) {
        const std::string name = shape.name;
        /* A tail as our reader reports it ("-" for a shape without one) and as Cyclone's does (0). */
        const auto tail = [&](int number) { return shape.tail != nullptr ? std::to_string(number) : std::string("-"); };
        const auto theirs = [&](int number) { return std::to_string(shape.tail != nullptr ? number : 0); };
        expected["our_instances_" + name] = "1";
        expected["our_bad_keys_" + name] = "";
        expected["our_key_value_" + name] = "1";
        if (!shape.ourWriters) {
            /* Cyclone's sample and its disposal. */
            expected["our_samples_" + name] = tail(3) + "|state2";
            expected["cyclone_samples_" + name] = "";
            expected["cyclone_disposals_" + name] = "";
            expected["cyclone_instances_" + name] = "0";
            continue;
        }
        /* Our reader hears our writers too. Cyclone numbers its disposed state 32. */
        expected["cyclone_instances_" + name] = "1";
        if (shape.disposals) {
            expected["our_samples_" + name] =
                tail(1) + "|" + tail(2) + "|" + tail(3) + "|" + tail(4) + "|" + tail(5) + "|state2|state2|state2";
            expected["cyclone_samples_" + name] =
                theirs(1) + " key=ok|" + theirs(2) + " key=ok|" + theirs(4) + " key=ok|" + theirs(5) + " key=ok";
            expected["cyclone_disposals_" + name] = "32|32";
        } else {
            expected["our_samples_" + name] = tail(1) + "|" + tail(2) + "|" + tail(3);
            expected["cyclone_samples_" + name] = theirs(1) + " key=ok|" + theirs(2) + " key=ok";
            expected["cyclone_disposals_" + name] = "";
        }
    }
    /* Our XCDR writer's samples 1 and 4, our XCDR2 writer's 2 and 5, Cyclone's XCDR 3: those the predicate passes. */
    std::string filtered;
    for (int32_t tail = 1; tail <= 5; ++tail) {
        if (filterPasses(tail))
            filtered += (filtered.empty() ? "" : "|") + std::to_string(tail);
    }
    expected[std::string("our_filtered_") + kFilteredShape] = filtered;
    octets::expectReported(text, expected, false);
}

} // namespace
