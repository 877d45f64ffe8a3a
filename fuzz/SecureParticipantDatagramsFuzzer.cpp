/*
 * Datagrams from the network into a whole secure participant of ours: the
 * participant_datagrams stand (FuzzParticipant.h, whose input format this
 * target reads too) with the test security suite loaded from its library
 * (tests/support/MockTrustSuite.cpp). The suite authenticates every peer with
 * its three-message handshake, makes and checks crypto tokens, and protects
 * whole messages, and of the one topic a reliable writer and a reliable
 * reader of keyed octets, the payload, the submessages and the discovery.
 * So the input reaches the secured receive path: a message between
 * SRTPS_PREFIX and SRTPS_POSTFIX, a submessage between SEC_PREFIX and
 * SEC_POSTFIX, the encoded payload; the stateless channel's handshake
 * messages, the volatile secure channel's crypto tokens and the secure
 * discovery writers and readers.
 *
 * The seeds are what a second participant of ours, set up as this one, sent
 * to one of this one's GUID prefix and domain: as the handshake's beginner
 * (the greater GUID) and as its replier. The participant settles after every
 * datagram as well: it begins a handshake on its event thread, and the peer's
 * reply counts only after that, so an input means the same whatever the
 * thread's pace. After the datagrams the reader takes
 * what it holds and the writer writes a sample to whatever reader matched;
 * last every participant that sent one of the datagrams is disposed in its
 * own name. An authenticated peer's unsigned disposal counts only where
 * unsigned discovery updates are let through, which this participant's QoS
 * does for that. Nothing may be read past a datagram, crash or leak.
 */

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "FuzzParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

namespace {

const char *const kType = "Secure::KeyedOctets";
const char *const kTopic = "SecureFuzzStream";
/* The participant's GUID prefix, as the seeds address it (big endian on the wire). */
const DDS_UnsignedLong kHostId = 0x0F0F0C01u;
const DDS_UnsignedLong kAppId = 0x0F0F0C02u;
const DDS_UnsignedLong kInstanceId = 0x0F0F0C03u;
const DDS_Long kDomain = 27;
const char kSuitePrefix[] = "com.qel.serv.secure";

struct Stand {
    FuzzParticipant base;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    uint32_t written = 0;
};

/* The suite, and what it is told to protect. */
void secure(DDS_DomainParticipantQos *qos)
{
    const auto add = [qos](const std::string &name, const char *value) {
        DDS_PropertyQosPolicyHelper_add_property(&qos->property, name.c_str(), value, DDS_BOOLEAN_FALSE);
    };
    const std::string prefix = kSuitePrefix;
    add("com.qel.serv.load_plugin", kSuitePrefix);
    add(prefix + ".library", QEL_FUZZ_TRUST_MOCK_SUITE_PATH);
    add(prefix + ".create_function", "QELTest_MockTrustSuite_create");
    add(prefix + ".mock.rtps_protected", "1");
    add(prefix + ".mock.tokens", "1");
    add(prefix + ".mock.payload_topics", kTopic);
    add(prefix + ".mock.submessage_topics", kTopic);
    add(prefix + ".mock.discovery_topics", kTopic);
    /* The disposals that end each input are unsigned, and authenticated peers must go too. */
    add("dds.participant.trust_plugins.is_non_secure_participant_discovery_mutable", "1");
    /* The suite's record of every call would grow with every input. */
    add(prefix + ".mock.quiet", "1");
}

Stand &stand()
{
    static Stand *made = [] {
        Stand *s = new Stand;
        FuzzParticipant_create(&s->base, "secure_participant_datagrams", kHostId, kAppId, kInstanceId, kDomain, secure);
        DDS_DomainParticipant *participant = s->base.participant;
        const auto require = [s](bool made, const char *what) { FuzzParticipant_require(&s->base, made, what); };
        require(DDS_KeyedOctetsTypeSupport_register_type(participant, kType) == DDS_RETCODE_OK, "the type");
        DDS_Topic *topic =
            DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        require(topic != nullptr && publisher != nullptr && subscriber != nullptr, "the topic and groups");
        /* Reliable, the last sample of each instance: a write never waits for a reader the input made up. */
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        writerQos.history.depth = 1;
        s->writer = DDS_Publisher_create_datawriter(publisher, topic, &writerQos, nullptr, 0);
        DDS_DataWriterQos_finalize(&writerQos);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        s->reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &readerQos, nullptr, 0);
        DDS_DataReaderQos_finalize(&readerQos);
        require(s->writer != nullptr && s->reader != nullptr, "the protected endpoints");
        return s;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Stand &s = stand();
    const std::set<std::vector<uint8_t>> senders = FuzzParticipant_receive(&s.base, data, size, true);
    FuzzParticipant_takeAll(s.reader);
    FuzzParticipant_write(s.writer, ++s.written);
    FuzzParticipant_dismiss(&s.base, senders);
    return 0;
}
