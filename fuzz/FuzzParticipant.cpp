#include "FuzzParticipant.h"

#include <errno.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "FuzzSupport.h"
#include "commend/Commend.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "netio/Receiver.h"
#include "pres/participant/Participant.h"
#include "support/LoanedSamples.h"
#include "support/ParticipantDisposal.h"

namespace {

using Resource = FuzzParticipantTransport::Resource;

Resource *resource(const void *handle)
{
    return *(Resource *const *)handle;
}

QELBool send(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *, const uint8_t *, int32_t, int32_t,
             const HUVA_Transport_Buffer *, int32_t, REDAWorker *)
{
    return QEL_TRUE;
}
int32_t receive(HUVA_Transport_Plugin *, HUVA_Transport_Message *message, const HUVA_Transport_Buffer *,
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
void release(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *, HUVA_Transport_Message *, REDAWorker *) {}
QELBool unblock(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *handle, REDAWorker *)
{
    Resource *r = resource(handle);
    std::lock_guard<std::mutex> hold(r->lock);
    r->unblocked = true;
    r->woken.notify_all();
    return QEL_TRUE;
}
QELBool createRecv(HUVA_Transport_Plugin *, HUVA_Transport_RecvResource_t *out, int32_t *port, const uint8_t *, int32_t)
{
    Resource *made = new Resource;
    made->port = *port;
    made->priority = 0;
    *out = made;
    return QEL_TRUE;
}
void destroyRecv(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *handle)
{
    delete resource(handle);
}
void destroySend(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *handle)
{
    delete resource(handle);
}
QELBool shareRecv(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *handle, int32_t port, const uint8_t *,
                  int32_t)
{
    return resource(handle)->port == port;
}
QELBool unshareRecv(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *, int32_t, const uint8_t *, int32_t)
{
    return QEL_TRUE;
}
QELBool createSend(HUVA_Transport_Plugin *, HUVA_Transport_SendResource_t *out, const uint8_t *, int32_t port,
                   int32_t priority)
{
    Resource *made = new Resource;
    made->port = port;
    made->priority = priority;
    *out = made;
    return QEL_TRUE;
}
QELBool shareSend(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *handle, const uint8_t *, int32_t,
                  int32_t priority)
{
    return resource(handle)->priority == priority;
}
QELBool unshareSend(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *, const uint8_t *, int32_t, int32_t)
{
    return QEL_TRUE;
}
const char *className(HUVA_Transport_Plugin *)
{
    return "udpv4";
}
QELBool stringToAddress(HUVA_Transport_Plugin *, uint8_t *address, const char *text)
{
    return HUVA_Transport_Address_from_string(address, text);
}
QELBool interfaces(HUVA_Transport_Plugin *, int32_t *more, int32_t *count, HUVA_Transport_Interface *entries,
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
QELBool registerListener(HUVA_Transport_Plugin *, const HUVA_Transport_Listener *)
{
    return QEL_TRUE;
}
void deletePlugin(HUVA_Transport_Plugin *, REDAWorker *) {}

void FuzzParticipantTransport_initialize(FuzzParticipantTransport *self)
{
    HUVA_Transport_Plugin &plugin = self->plugin;
    memset(&plugin, 0, sizeof(plugin));
    memset(&self->property, 0, sizeof(self->property));
    self->property.classid = 1;
    self->property.address_bit_count = 32;
    self->property.message_size_max = 65507;
    self->property.gather_send_buffer_count_max = 128;
    plugin.property = &self->property;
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

int32_t onSettled(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                  const QELNtpTime *, void *storage, REDAWorker *)
{
    sem_t *settled;
    memcpy(&settled, storage, sizeof(settled));
    sem_post(settled);
    return 0;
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

} // namespace

void FuzzParticipant_require(const FuzzParticipant *self, bool made, const char *what)
{
    if (!made) {
        fprintf(stderr, "%s: could not make %s\n", self->target, what);
        __builtin_trap();
    }
}

void FuzzParticipant_create(FuzzParticipant *self, const char *target, uint32_t hostId, uint32_t appId,
                            uint32_t instanceId, DDS_Long domain, void (*adjust)(DDS_DomainParticipantQos *qos))
{
    FuzzSupport_quietLogs();
    self->target = target;
    FuzzParticipantTransport_initialize(&self->transport);
    const uint32_t words[3] = {hostId, appId, instanceId};
    for (int i = 0; i < 12; ++i)
        self->prefix[i] = (uint8_t)(words[i / 4] >> (24 - 8 * (i % 4)));
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 0;
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    qos.wire_protocol.rtps_host_id = hostId;
    qos.wire_protocol.rtps_app_id = appId;
    qos.wire_protocol.rtps_instance_id = instanceId;
    if (adjust != nullptr)
        adjust(&qos);
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    self->participant = DDS_DomainParticipantFactory_create_participant_disabledI(
        factory, &autoenable, domain, &qos, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    DDS_DomainParticipantQos_finalize(&qos);
    FuzzParticipant_require(self, self->participant != nullptr, "the participant");
    DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_initialize(&aliases);
    DDS_StringSeq_from_delimited_string(&aliases, "udpv4", ',');
    const uint8_t networkAddress[16] = {};
    const HUVA_Transport_Handle handle =
        HUVA_Transport_Support_register_transport(self->participant, &self->transport.plugin, &aliases, networkAddress);
    DDS_StringSeq_finalize(&aliases);
    FuzzParticipant_require(self, handle.participant != nullptr, "the transport");
    FuzzParticipant_require(self,
                            DDS_Entity_enable(DDS_DomainParticipant_as_entityI(self->participant)) == DDS_RETCODE_OK,
                            "the enabled participant");
    COMMENDFacade *facade =
        PRESParticipant_getFacade(DDS_DomainParticipant_get_presentation_participantI(self->participant));
    self->interpreter = facade->interpreter;
    self->events = facade->eventGenerator;
    self->worker = DDS_DomainParticipant_get_worker_per_threadI(self->participant);
    FuzzParticipant_require(self, self->interpreter != nullptr && self->events != nullptr && self->worker != nullptr,
                            "the interpreter, the event generator and the worker");
}

void FuzzParticipant_parse(FuzzParticipant *self, const uint8_t *bytes, size_t length)
{
    MIGInterpreterContext *context = MIGInterpreter_getContext(self->interpreter, self->worker);
    if (context == nullptr)
        return;
    std::vector<uint8_t> datagram(bytes, bytes + length);
    QELNetioReceivedMessage message;
    memset(&message, 0, sizeof(message));
    message.message.buffer.pointer = reinterpret_cast<char *>(datagram.data());
    message.message.buffer.length = (int32_t)datagram.size();
    message.message.loanToken = HUVA_TRANSPORT_LOAN_TOKEN_NONE;
    MIGInterpreter_parse(self->interpreter, context, &message, self->worker);
}

/*
 * An event of our own, due at once, has fired three times in turn (the thread fires the due events in no set order,
 * and an event it fires may post another).
 */
void FuzzParticipant_settle(FuzzParticipant *self)
{
    static const QELEventListener listener = {onSettled};
    static sem_t settled;
    static bool made = sem_init(&settled, 0, 0) == 0;
    FuzzParticipant_require(self, made, "the semaphore");
    for (int round = 0; round < 3; ++round) {
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
        sem_t *address = &settled;
        memcpy(storage, &address, sizeof(address));
        const QELNtpTime now = {0, 0};
        if (!self->events->postEvent(self->events, &now, &now, &listener, storage, 0))
            return;
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 10;
        /* The fuzzing engine's own alarm interrupts the wait now and then. */
        int waited;
        while ((waited = sem_timedwait(&settled, &until)) != 0 && errno == EINTR) {
        }
        FuzzParticipant_require(self, waited == 0, "a settled participant (its event thread is stuck)");
    }
}

std::set<std::vector<uint8_t>> FuzzParticipant_receive(FuzzParticipant *self, const uint8_t *data, size_t size,
                                                       bool eachSettled)
{
    std::set<std::vector<uint8_t>> senders;
    for (int pass = 0; pass < 2; ++pass) {
        size_t at = 0;
        for (int datagrams = 0; datagrams < 64 && at + 2 <= size; ++datagrams) {
            const size_t length = (size_t)data[at] << 8 | data[at + 1];
            at += 2;
            const size_t taken = length < size - at ? length : size - at;
            FuzzParticipant_parse(self, data + at, taken);
            if (taken >= 20 && memcmp(data + at, "RTPS", 4) == 0 && memcmp(data + at + 8, self->prefix, 12) != 0)
                senders.insert(std::vector<uint8_t>(data + at + 8, data + at + 20));
            at += taken;
            if (eachSettled)
                FuzzParticipant_settle(self);
        }
        FuzzParticipant_settle(self);
    }
    return senders;
}

void FuzzParticipant_dismiss(FuzzParticipant *self, const std::set<std::vector<uint8_t>> &senders)
{
    for (const std::vector<uint8_t> &sender : senders) {
        const std::vector<uint8_t> message = leaving(sender);
        FuzzParticipant_parse(self, message.data(), message.size());
    }
    FuzzParticipant_settle(self);
}

void FuzzParticipant_takeAll(DDS_DataReader *reader)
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

void FuzzParticipant_write(DDS_DataWriter *writer, uint32_t number)
{
    unsigned char octets[16] = {};
    memcpy(octets, &number, sizeof(number));
    DDS_KeyedOctets sample = {const_cast<char *>("fuzz"), (DDS_Long)sizeof(octets), octets};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
}
