/*
 * Datagrams from the network into a whole participant of ours, the way its
 * receive threads hand them over: a participant made by the factory with the
 * default discovery plug-ins, a reliable writer of keyed octets, a reliable
 * and a best-effort reader of them, over an in-memory UDPv4 stand-in that
 * sends nowhere and never receives; the target parses each datagram itself,
 * through the participant's interpreter, as one more receive thread. Beside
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

#include <errno.h>
#include <semaphore.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "commend/Commend.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "mig/Interpreter.h"
#include "netio/Receiver.h"
#include "pres/participant/Participant.h"
#include "support/LoanedSamples.h"
#include "support/ParticipantDisposal.h"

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

/*
 * UDPv4 as far as the participant can tell: one loopback interface, resources for any port. A send goes nowhere; a
 * receive waits until the participant unblocks it, so the participant's receive threads sleep.
 */
struct NowhereTransport {
    struct Resource {
        int32_t port;
        int32_t priority;
        bool unblocked = false;
        std::mutex lock;
        std::condition_variable woken;
    };

    HUVA_Transport_Plugin plugin;
    HUVA_Transport_Property_t property;

    NowhereTransport()
    {
        memset(&plugin, 0, sizeof(plugin));
        memset(&property, 0, sizeof(property));
        property.classid = 1;
        property.address_bit_count = 32;
        property.message_size_max = 65507;
        property.gather_send_buffer_count_max = 128;
        plugin.property = &property;
        plugin.send = send;
        plugin.receive_rEA = receive;
        plugin.release_buffer_rEA = release;
        plugin.unblock_receive_rrEA = unblock;
        plugin.create_recvresource_rrEA = createRecv;
        plugin.destroy_recvresource_rrEA = destroyRecv;
        plugin.share_recvresource_rrEA = shareRecv;
        plugin.unshare_recvresource_rrEA = unshareRecv;
        plugin.create_sendresource_srEA = createSend;
        plugin.destroy_sendresource_srEA = destroySend;
        plugin.share_sendresource_srEA = shareSend;
        plugin.unshare_sendresource_srEA = unshareSend;
        plugin.get_class_name = className;
        plugin.string_to_address = stringToAddress;
        plugin.get_receive_interfaces = interfaces;
        plugin.register_listener = registerListener;
        plugin.delete_plugin = deletePlugin;
    }
    static Resource *resource(const void *handle) { return *(Resource *const *)handle; }

    static QELBool send(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *, const uint8_t *, int32_t,
                        int32_t, const HUVA_Transport_Buffer *, int32_t, REDAWorker *)
    {
        return QEL_TRUE;
    }
    static int32_t receive(HUVA_Transport_Plugin *, HUVA_Transport_Message *message, const HUVA_Transport_Buffer *,
                           const HUVA_Transport_RecvResource_t *handle, REDAWorker *)
    {
        Resource *r = resource(handle);
        message->loanToken = -1;
        message->buffer.length = 0;
        message->buffer.pointer = nullptr;
        std::unique_lock<std::mutex> hold(r->lock);
        r->woken.wait(hold, [r] { return r->unblocked; });
        r->unblocked = false;
        return -1;
    }
    static void release(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *, HUVA_Transport_Message *,
                        REDAWorker *)
    {}
    static QELBool unblock(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *handle, REDAWorker *)
    {
        Resource *r = resource(handle);
        std::lock_guard<std::mutex> hold(r->lock);
        r->unblocked = true;
        r->woken.notify_all();
        return QEL_TRUE;
    }
    static QELBool createRecv(HUVA_Transport_Plugin *, HUVA_Transport_RecvResource_t *out, int32_t *port,
                              const uint8_t *, int32_t)
    {
        Resource *made = new Resource;
        made->port = *port;
        made->priority = 0;
        *out = made;
        return QEL_TRUE;
    }
    static void destroyRecv(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *handle)
    {
        delete resource(handle);
    }
    static void destroySend(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *handle)
    {
        delete resource(handle);
    }
    static QELBool shareRecv(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *handle, int32_t port,
                             const uint8_t *, int32_t)
    {
        return resource(handle)->port == port;
    }
    static QELBool unshareRecv(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *, int32_t, const uint8_t *,
                               int32_t)
    {
        return QEL_TRUE;
    }
    static QELBool createSend(HUVA_Transport_Plugin *, HUVA_Transport_SendResource_t *out, const uint8_t *,
                              int32_t port, int32_t priority)
    {
        Resource *made = new Resource;
        made->port = port;
        made->priority = priority;
        *out = made;
        return QEL_TRUE;
    }
    static QELBool shareSend(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *handle, const uint8_t *,
                             int32_t, int32_t priority)
    {
        return resource(handle)->priority == priority;
    }
    static QELBool unshareSend(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *, const uint8_t *, int32_t,
                               int32_t)
    {
        return QEL_TRUE;
    }
    static const char *className(HUVA_Transport_Plugin *) { return "udpv4"; }
    static QELBool stringToAddress(HUVA_Transport_Plugin *, uint8_t *address, const char *text)
    {
        return HUVA_Transport_Address_from_string(address, text);
    }
    static QELBool interfaces(HUVA_Transport_Plugin *, int32_t *more, int32_t *count, HUVA_Transport_Interface *entries,
                              int32_t capacity)
    {
        *more = 0;
        *count = 0;
        if (capacity < 1)
            return QEL_TRUE;
        memset(&entries[0], 0, sizeof(entries[0]));
        entries[0].transportClassId = 1;
        entries[0].address[12] = 127;
        entries[0].address[15] = 1;
        *count = 1;
        return QEL_TRUE;
    }
    static QELBool registerListener(HUVA_Transport_Plugin *, const HUVA_Transport_Listener *) { return QEL_TRUE; }
    static void deletePlugin(HUVA_Transport_Plugin *, REDAWorker *) {}
};

struct Stand {
    NowhereTransport transport;
    DDS_DomainParticipant *participant = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataWriter *durableWriter = nullptr;
    DDS_DataReader *reliableReader = nullptr;
    DDS_DataReader *bestEffortReader = nullptr;
    DDS_DataReader *durableReader = nullptr;
    DDS_DataReader *exclusiveReader = nullptr;
    DDS_DataReader *filteredReader = nullptr;
    MIGInterpreter *interpreter = nullptr;
    QELEventGenerator *events = nullptr;
    REDAWorker *worker = nullptr;
    uint32_t written = 0;
};

/* Traps when the stand cannot be made: a target that fuzzes nothing must not pass for a clean one. */
void require(bool made, const char *what)
{
    if (!made) {
        fprintf(stderr, "participant_datagrams: could not make %s\n", what);
        __builtin_trap();
    }
}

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
        FuzzSupport_quietLogs();
        Stand *s = new Stand;
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        qos.transport_builtin.mask = 0;
        DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
        qos.wire_protocol.rtps_host_id = kHostId;
        qos.wire_protocol.rtps_app_id = kAppId;
        qos.wire_protocol.rtps_instance_id = kInstanceId;
        DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
        s->participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, &autoenable, kDomain, &qos, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
        DDS_DomainParticipantQos_finalize(&qos);
        require(s->participant != nullptr, "the participant");
        DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_initialize(&aliases);
        DDS_StringSeq_from_delimited_string(&aliases, "udpv4", ',');
        const uint8_t networkAddress[16] = {};
        const HUVA_Transport_Handle handle =
            HUVA_Transport_Support_register_transport(s->participant, &s->transport.plugin, &aliases, networkAddress);
        DDS_StringSeq_finalize(&aliases);
        require(handle.participant != nullptr, "the transport");
        require(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(s->participant)) == DDS_RETCODE_OK &&
                    DDS_KeyedOctetsTypeSupport_register_type(s->participant, kType) == DDS_RETCODE_OK,
                "the enabled participant");
        DDS_Topic *written = DDS_DomainParticipant_create_topic(s->participant, kWrittenTopic, kType,
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *read =
            DDS_DomainParticipant_create_topic(s->participant, kReadTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(s->participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(s->participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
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
            s->participant, "InteropLossyStreamBackFiltered", read, kFilter, &parameters, "DDSSQL");
        DDS_StringSeq_finalize(&parameters);
        require(filtered != nullptr, "the content-filtered topic");
        s->filteredReader = makeReader(subscriber, &filtered->description, reliable);
        require(s->writer != nullptr && s->durableWriter != nullptr && s->reliableReader != nullptr &&
                    s->bestEffortReader != nullptr && s->durableReader != nullptr && s->exclusiveReader != nullptr &&
                    s->filteredReader != nullptr,
                "the endpoints");
        COMMENDFacade *facade =
            PRESParticipant_getFacade(DDS_DomainParticipant_get_presentation_participantI(s->participant));
        s->interpreter = facade->interpreter;
        s->events = facade->eventGenerator;
        s->worker = DDS_DomainParticipant_get_worker_per_threadI(s->participant);
        require(s->interpreter != nullptr && s->events != nullptr && s->worker != nullptr,
                "the interpreter, the event generator and the worker");
        return s;
    }();
    return *made;
}

void parse(Stand &s, const uint8_t *bytes, size_t length)
{
    MIGInterpreterContext *context = MIGInterpreter_getContext(s.interpreter, s.worker);
    if (context == nullptr)
        return;
    /* An exact-size copy: a read past the datagram is a read past the buffer. */
    std::vector<uint8_t> datagram(bytes, bytes + length);
    QELNetioReceivedMessage message;
    memset(&message, 0, sizeof(message));
    message.message.buffer.pointer = reinterpret_cast<char *>(datagram.data());
    message.message.buffer.length = (int32_t)datagram.size();
    message.message.loanToken = HUVA_TRANSPORT_LOAN_TOKEN_NONE;
    MIGInterpreter_parse(s.interpreter, context, &message, s.worker);
}

int32_t onSettled(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                  const QELNtpTime *, void *storage, REDAWorker *)
{
    sem_t *settled;
    memcpy(&settled, storage, sizeof(settled));
    sem_post(settled);
    return 0;
}

/*
 * Waits until the participant's event thread has fired what the datagrams made it post: an event of the target's,
 * due at once, has fired three times in turn (the thread fires the due events in no set order, and an event it fires
 * may post another).
 */
void settle(Stand &s)
{
    static const QELEventListener listener = {onSettled};
    static sem_t settled;
    static bool made = sem_init(&settled, 0, 0) == 0;
    require(made, "the semaphore");
    for (int round = 0; round < 3; ++round) {
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
        sem_t *address = &settled;
        memcpy(storage, &address, sizeof(address));
        const QELNtpTime now = {0, 0};
        if (!s.events->postEvent(s.events, &now, &now, &listener, storage, 0))
            return;
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 10;
        /* The fuzzing engine's own alarm interrupts the wait now and then. */
        int waited;
        while ((waited = sem_timedwait(&settled, &until)) != 0 && errno == EINTR) {
        }
        require(waited == 0, "a settled participant (its event thread is stuck)");
    }
}

/* The participant of a prefix as the wire gives it (three big-endian words), disposed in its own name. */
std::vector<uint8_t> leaving(const std::vector<uint8_t> &prefix)
{
    const auto word = [&prefix](size_t at) {
        return (uint32_t)prefix[at] << 24 | (uint32_t)prefix[at + 1] << 16 | (uint32_t)prefix[at + 2] << 8 |
               prefix[at + 3];
    };
    const MIGRtpsGuid participant = {{word(0), word(4), word(8)}, 0x000001C1u};
    /* A sequence number above any the input gave. */
    return ParticipantDisposal_datagram(participant.prefix, participant, 0x7FFFFFFFu, 0);
}

void takeAll(DDS_DataReader *reader)
{
    static volatile uint32_t sink;
    LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, true, [](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
        if (sample == nullptr)
            return;
        uint32_t sum = sample->key != nullptr ? (uint32_t)strlen(sample->key) : 0;
        for (DDS_Long i = 0; i < sample->length; ++i)
            sum += sample->value[i];
        sink = sink + sum;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Stand &s = stand();
    const uint8_t own[12] = {0x0F, 0x0F, 0x0A, 0x01, 0x0F, 0x0F, 0x0A, 0x02, 0x0F, 0x0F, 0x0A, 0x03};
    std::set<std::vector<uint8_t>> senders;
    for (int pass = 0; pass < 2; ++pass) {
        size_t at = 0;
        for (int datagrams = 0; datagrams < 64 && at + 2 <= size; ++datagrams) {
            const size_t length = (size_t)data[at] << 8 | data[at + 1];
            at += 2;
            const size_t taken = length < size - at ? length : size - at;
            parse(s, data + at, taken);
            if (taken >= 20 && memcmp(data + at, "RTPS", 4) == 0 && memcmp(data + at + 8, own, 12) != 0)
                senders.insert(std::vector<uint8_t>(data + at + 8, data + at + 20));
            at += taken;
        }
        settle(s);
    }
    for (DDS_DataReader *reader :
         {s.reliableReader, s.bestEffortReader, s.durableReader, s.exclusiveReader, s.filteredReader})
        takeAll(reader);
    unsigned char octets[16] = {};
    const uint32_t number = ++s.written;
    memcpy(octets, &number, sizeof(number));
    DDS_KeyedOctets sample = {const_cast<char *>("fuzz"), (DDS_Long)sizeof(octets), octets};
    for (DDS_DataWriter *writer : {s.writer, s.durableWriter}) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
        DDS_WriteParams_t_finalize(&params);
    }
    for (const std::vector<uint8_t> &sender : senders) {
        const std::vector<uint8_t> message = leaving(sender);
        parse(s, message.data(), message.size());
    }
    settle(s);
    return 0;
}
