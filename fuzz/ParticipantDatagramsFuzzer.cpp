/*
 * Datagrams from the network into a whole participant of ours, the way its
 * receive threads hand them over: a participant made by the factory with the
 * default discovery plug-ins, a reliable writer of keyed octets, a reliable
 * and a best-effort reader of them, over an in-memory UDPv4 stand-in that
 * sends nowhere and never receives; the target parses each datagram itself,
 * through the participant's interpreter, as one more receive thread
 * (FuzzParticipant.h). Beside
 * them, so that more of what a peer announces finds a match: a transient-local
 * writer, and a transient-local, an exclusive-ownership and a content-filtered
 * reader. The topics and the type are those of the seeds, recorded from
 * Cyclone DDS peers, whose messages to our participant were readdressed to
 * this one's GUID prefix and domain, their endpoints' topics renamed to these.
 *
 * The input is a run of datagrams, each a 16-bit big-endian length and its
 * octets, parsed twice: the participant matches the endpoints the input
 * announces on its event thread, which the target waits for after each pass,
 * so the second pass finds them matched (a network that sends everything
 * twice). Then the readers take what they hold and the writers write a sample
 * to whatever readers the input announced; last, every participant that sent
 * one of the datagrams is disposed in its own name, so that what one input
 * discovered does not pile up under the next. Nothing may be read past a
 * datagram, crash or leak.
 */

#include <stdint.h>

#include <set>
#include <vector>

#include "FuzzParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

namespace {

const char *const kType = "Final::KeyedOctets";
/* The seed peer's reader listens on the first, its writer writes on the second. */
const char *const kWrittenTopic = "InteropLossyStream";
const char *const kReadTopic = "InteropLossyStreamBack";
/* The participant's GUID prefix, as the seeds address it (big endian on the wire). */
const DDS_UnsignedLong kHostId = 0x0F0F0A01u;
const DDS_UnsignedLong kAppId = 0x0F0F0A02u;
const DDS_UnsignedLong kInstanceId = 0x0F0F0A03u;
/* The seeds' domain: a participant announcement names its domain, and one of another domain is not taken. */
const DDS_Long kDomain = 26;
/* What the filtered reader lets through: two of the three keys the seeds' peer writes under. */
const char *const kFilter = "key = %0 OR key = %1";
const char *const kFilterParameters = "'cyclone-1','cyclone-2'";

struct Stand {
    FuzzParticipant base;
    DDS_DataWriter *writer = nullptr;
    DDS_DataWriter *durableWriter = nullptr;
    DDS_DataReader *reliableReader = nullptr;
    DDS_DataReader *bestEffortReader = nullptr;
    DDS_DataReader *durableReader = nullptr;
    DDS_DataReader *exclusiveReader = nullptr;
    DDS_DataReader *filteredReader = nullptr;
    uint32_t written = 0;
};

/* How a reader of the stand's differs from a reliable, volatile, shared one that keeps all. */
struct ReaderSetup {
    bool reliable = true;
    bool durable = false;
    bool exclusive = false;
};

DDS_DataReader *makeReader(DDS_Subscriber *subscriber, DDS_TopicDescription *topic, const ReaderSetup &setup)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = setup.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    if (setup.durable)
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    if (setup.exclusive)
        qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, topic, &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

/* Reliable, the last sample of each instance: a write never waits for a reader the input made up. */
DDS_DataWriter *makeWriter(DDS_Publisher *publisher, DDS_Topic *topic, bool durable)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos.history.depth = 1;
    if (durable)
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

Stand &stand()
{
    static Stand *made = [] {
        Stand *s = new Stand;
        FuzzParticipant_create(&s->base, "participant_datagrams", kHostId, kAppId, kInstanceId, kDomain, nullptr);
        DDS_DomainParticipant *participant = s->base.participant;
        const auto require = [s](bool made, const char *what) { FuzzParticipant_require(&s->base, made, what); };
        require(DDS_KeyedOctetsTypeSupport_register_type(participant, kType) == DDS_RETCODE_OK, "the type");
        DDS_Topic *written =
            DDS_DomainParticipant_create_topic(participant, kWrittenTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *read =
            DDS_DomainParticipant_create_topic(participant, kReadTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        require(written != nullptr && read != nullptr && publisher != nullptr && subscriber != nullptr,
                "the topics and groups");
        s->writer = makeWriter(publisher, written, false);
        s->durableWriter = makeWriter(publisher, written, true);
        ReaderSetup reliable, bestEffort, durable, exclusive;
        bestEffort.reliable = false;
        durable.durable = true;
        exclusive.exclusive = true;
        s->reliableReader = makeReader(subscriber, &read->description, reliable);
        s->bestEffortReader = makeReader(subscriber, &read->description, bestEffort);
        s->durableReader = makeReader(subscriber, &read->description, durable);
        s->exclusiveReader = makeReader(subscriber, &read->description, exclusive);
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_initialize(&parameters);
        DDS_StringSeq_from_delimited_string(&parameters, kFilterParameters, ',');
        DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant, "InteropLossyStreamBackFiltered", read, kFilter, &parameters, "DDSSQL");
        DDS_StringSeq_finalize(&parameters);
        require(filtered != nullptr, "the content-filtered topic");
        s->filteredReader = makeReader(subscriber, &filtered->description, reliable);
        require(s->writer != nullptr && s->durableWriter != nullptr && s->reliableReader != nullptr &&
                    s->bestEffortReader != nullptr && s->durableReader != nullptr && s->exclusiveReader != nullptr &&
                    s->filteredReader != nullptr,
                "the endpoints");
        return s;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Stand &s = stand();
    const std::set<std::vector<uint8_t>> senders = FuzzParticipant_receive(&s.base, data, size);
    for (DDS_DataReader *reader :
         {s.reliableReader, s.bestEffortReader, s.durableReader, s.exclusiveReader, s.filteredReader})
        FuzzParticipant_takeAll(reader);
    const uint32_t number = ++s.written;
    for (DDS_DataWriter *writer : {s.writer, s.durableWriter})
        FuzzParticipant_write(writer, number);
    FuzzParticipant_dismiss(&s.base, senders);
    return 0;
}
