#include "FuzzProtocol.h"

#include <string.h>

#include "../tests/netio/FakeTransport.h"
#include "FuzzSupport.h"
#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "netio/Configurator.h"
#include "netio/Receiver.h"
#include "netio/Sender.h"
#include "reda/Database.h"
#include "reda/Worker.h"

namespace {

FuzzProtocolStand *standOf(QELEventGenerator *generator)
{
    return reinterpret_cast<FuzzProtocolStand::Generator *>(generator)->stand;
}

/* As the real generators: an event with the same listener and leading storage bytes replaces the earlier one. */
QELBool post(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *snooze,
             const QELEventListener *listener, const void *storage, int32_t compareSize)
{
    FuzzProtocolStand *stand = standOf(self);
    FuzzProtocolStand::Event event;
    memset(&event, 0, sizeof(event));
    event.time = *time;
    event.snooze = *snooze;
    event.listener = listener;
    memcpy(event.storage, storage, sizeof(event.storage));
    event.compareSize = compareSize;
    for (FuzzProtocolStand::Event &existing : stand->events) {
        if (compareSize > 0 && existing.listener == listener &&
            memcmp(existing.storage, storage, (size_t)compareSize) == 0) {
            existing = event;
            return QEL_TRUE;
        }
    }
    /* A service that keeps posting without end would be its own finding; the bound keeps the stand small. */
    if (stand->events.size() >= 256) {
        return QEL_FALSE;
    }
    stand->events.push_back(event);
    return QEL_TRUE;
}

QELBool getTime(QELClock *clock, QELNtpTime *time)
{
    *time = reinterpret_cast<FuzzProtocolStand::Clock *>(clock)->stand->now;
    return QEL_TRUE;
}

QELBool addEntryport(COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *info, REDAWorker *)
{
    out->manager = nullptr;
    out->slot = (int32_t)info->locator.port;
    out->epoch = 1;
    return QEL_TRUE;
}

void removeEntryport(COMMENDFacade *, const REDAWeakReference *, REDAWorker *) {}

void removeDestination(COMMENDFacade *self, QELNetioSenderDestinationGroup *group, const REDAWeakReference *destination,
                       REDAWorker *worker)
{
    QELNetioSender_removeDestination(self->sender, group, destination, worker);
}

void need(bool made)
{
    if (!made) {
        __builtin_trap();
    }
}

std::vector<unsigned char> message(uint32_t hostId, uint32_t appId, uint32_t instanceId)
{
    std::vector<unsigned char> message = {'R', 'T', 'P', 'S', 2, 3, 1, 1};
    for (uint32_t word : {hostId, appId, instanceId}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            message.push_back((unsigned char)(word >> shift));
        }
    }
    return message;
}

void appendSubmessage(std::vector<unsigned char> *message, uint8_t id, uint8_t flags, const uint8_t *body,
                      size_t length, size_t readerIdAt, uint32_t readerId, size_t writerIdAt, uint32_t writerId)
{
    const size_t taken = length < 0xFFFF ? length : 0xFFFF;
    message->push_back(id);
    message->push_back(flags);
    const bool little = (flags & 1) != 0;
    message->push_back((unsigned char)(little ? taken : taken >> 8));
    message->push_back((unsigned char)(little ? taken >> 8 : taken));
    const size_t start = message->size();
    message->insert(message->end(), body, body + taken);
    const size_t offsets[] = {readerIdAt, writerIdAt};
    const uint32_t ids[] = {readerId, writerId};
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4 && offsets[i] + (size_t)k < taken; ++k) {
            (*message)[start + offsets[i] + (size_t)k] = (unsigned char)(ids[i] >> (24 - 8 * k));
        }
    }
}

} // namespace

void FuzzProtocolStand_setUp(FuzzProtocolStand *stand, uint32_t hostId, uint32_t appId, uint32_t instanceId)
{
    FuzzSupport_quietLogs();
    stand->eventGenerator.base.postEvent = post;
    stand->eventGenerator.stand = stand;
    stand->clock.base = QELClock{};
    stand->clock.base.getTime = getTime;
    stand->clock.stand = stand;
    stand->now = QELNtpTime{100, 0};
    stand->transport = new FakeTransport(1, "udpv4", 65507, 128);
    stand->factory = REDAWorkerFactory_new(64);
    stand->worker = REDAWorkerFactory_createWorker(stand->factory, "fuzz");
    stand->databaseArea = REDAWorkerFactory_createExclusiveArea(stand->factory, 100);
    stand->database = REDADatabase_new(stand->factory, stand->databaseArea, nullptr, stand->worker);
    need(stand->database != nullptr);
    /* One table area for the service's tables, its interpreter and its sender, as a facade has. */
    stand->tableArea = REDADatabase_createExclusiveArea(stand->database, 10, stand->worker);
    stand->recordArea = REDADatabase_createExclusiveArea(stand->database, 20, stand->worker);
    stand->configurator = QELNetioConfigurator_new(nullptr, stand->database, stand->tableArea, nullptr, stand->worker);
    need(stand->configurator != nullptr);
    QELNetioAliasList aliases;
    memset(&aliases, 0, sizeof(aliases));
    need(QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, stand->configurator, &aliases, nullptr, nullptr,
                                                       &stand->transport->plugin, stand->worker));
    stand->sender = QELNetioSender_new(nullptr, stand->tableArea, stand->database, nullptr, stand->configurator,
                                       nullptr, stand->worker);
    need(stand->sender != nullptr);
    stand->generator =
        MIGGenerator_new(hostId, appId, instanceId, stand->sender, nullptr, &stand->clock.base, stand->factory);
    const MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    stand->interpreter = MIGInterperter_new(stand->database, stand->tableArea, hostId, appId, instanceId, nullptr,
                                            &property, &stand->clock.base, stand->worker);
    need(stand->generator != nullptr && stand->interpreter != nullptr);
    memset(&stand->facade, 0, sizeof(stand->facade));
    stand->facade.addEntryport = addEntryport;
    stand->facade.removeEntryport = removeEntryport;
    stand->facade.removeDestination = removeDestination;
    stand->facade.workerFactory = stand->factory;
    stand->facade.database = stand->database;
    stand->facade.clock = &stand->clock.base;
    stand->facade.eventGenerator = &stand->eventGenerator.base;
    stand->facade.sender = stand->sender;
    stand->facade.configurator = stand->configurator;
    stand->facade.generator = stand->generator;
    stand->facade.interpreter = stand->interpreter;
}

void FuzzProtocolStand_parse(FuzzProtocolStand *stand, const std::vector<unsigned char> &datagram)
{
    std::vector<unsigned char> bytes(datagram);
    QELNetioReceivedMessage message = {};
    message.message.buffer.length = (int32_t)bytes.size();
    message.message.buffer.pointer = (char *)bytes.data();
    message.message.loanToken = -1;
    MIGInterpreterContext *context = MIGInterpreter_getContext(stand->interpreter, stand->worker);
    need(context != nullptr);
    MIGInterpreter_parse(stand->interpreter, context, &message, stand->worker);
    /* What the service sent in answer is of no further use. */
    stand->transport->sent.clear();
}

void FuzzProtocolStand_fire(FuzzProtocolStand *stand, uint8_t choice, uint8_t steps)
{
    const QELNtpTime step = {(int32_t)(steps >> 4), (uint32_t)(steps & 15) << 28};
    stand->now = QELEvent_addTime(&stand->now, &step);
    if (stand->events.empty()) {
        return;
    }
    const size_t index = choice % stand->events.size();
    FuzzProtocolStand::Event event = stand->events[index];
    stand->events.erase(stand->events.begin() + (long)index);
    QELNtpTime newTime = event.time;
    QELNtpTime newSnooze = event.snooze;
    if (event.listener->onEvent(event.listener, &newTime, &newSnooze, &stand->now, &event.time, &event.snooze,
                                event.storage, stand->worker)) {
        event.time = newTime;
        event.snooze = newSnooze;
        stand->events.push_back(event);
    }
    stand->transport->sent.clear();
}

void FuzzProtocolStand_restart(FuzzProtocolStand *stand)
{
    stand->events.clear();
    stand->now = QELNtpTime{100, 0};
}

uint32_t FuzzProtocol_readSample(const MIGGeneratorSample *sample)
{
    uint32_t sum = 0;
    const REDABuffer *buffers[] = {&sample->data, &sample->inlineQos, &sample->sampleInfo};
    for (const REDABuffer *buffer : buffers) {
        if (buffer->length < 0 || (buffer->length > 0 && buffer->pointer == nullptr)) {
            __builtin_trap();
        }
        for (int32_t i = 0; i < buffer->length; ++i) {
            sum += (unsigned char)buffer->pointer[i];
        }
    }
    return sum;
}

void FuzzProtocol_run(FuzzProtocolStand *stand, const FuzzProtocolCommands *commands, const uint8_t *data, size_t size)
{
    const uint32_t *prefix = commands->sourcePrefix;
    std::vector<unsigned char> pending = message(prefix[0], prefix[1], prefix[2]);
    const size_t empty = pending.size();
    size_t at = 0;
    while (at < size) {
        const uint8_t command = data[at++];
        if ((command & 0xC0) == 0xC0) {
            if (commands->write != nullptr) {
                commands->write(commands->parameter);
            }
            continue;
        }
        if (command & 0x80) {
            const uint8_t choice = at < size ? data[at] : 0;
            const uint8_t steps = at + 1 < size ? data[at + 1] : 0;
            at += 2;
            FuzzProtocolStand_fire(stand, choice, steps);
            continue;
        }
        if (at + 3 > size) {
            break;
        }
        const FuzzProtocolKind &kind = commands->kinds[command & 15];
        const int pair = (command >> 4) & 3;
        const uint8_t flags = data[at];
        const size_t length = (size_t)data[at + 1] | (size_t)data[at + 2] << 8;
        at += 3;
        const size_t taken = length < size - at ? length : size - at;
        appendSubmessage(&pending, kind.id, flags, data + at, taken, kind.readerIdAt, commands->readerIds[pair],
                         kind.writerIdAt, commands->writerIds[pair]);
        at += taken;
        if ((command & 0x40) == 0 && pending.size() > empty) {
            FuzzProtocolStand_parse(stand, pending);
            pending.resize(empty);
        }
    }
    if (pending.size() > empty) {
        FuzzProtocolStand_parse(stand, pending);
    }
}
