/*
 * The service's dispatch of builtin-channel samples, as the participant offers
 * them: the first bytes choose the channel topic, the kind, the sample
 * information (alive, valid, the writer named by the publication handle) and
 * the failures of the forwarder and the event generator; the forwarder builds
 * the presentation form from the rest (a reachability report's participant
 * and locators, or a generic message's header). The service knows a peer's
 * remote reader and writer with locators and has a local writer and reader;
 * crypto-token events fire at once, so every copy of a message goes back
 * before the next input. Nothing may be read past the input or leak.
 */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "FuzzPsService.h"
#include "FuzzSupport.h"
#include "osapi/Semaphore.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/psservice/PsServiceBuiltinChannel.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatchSecurity.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/FastBufferPool.h"

namespace {

const MIGRtpsGuidPrefix kFuzzLocal = {0x11, 0x22, 0x33};
const MIGRtpsGuidPrefix kFuzzPeer = {0x44, 0x55, 0x66};
const int32_t kFuzzServiceClass = 91;

/* The input read front to back; zeros once it is used up. */
struct FuzzInput {
    const uint8_t *data;
    size_t size;
    size_t next = 0;
    uint8_t byte() { return next < size ? data[next++] : 0; }
    uint32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }
    MIGRtpsGuidPrefix prefix()
    {
        switch (byte() % 4) {
        case 0:
            return kFuzzPeer;
        case 1:
            return kFuzzLocal;
        case 2:
            return {0, 0, 0};
        default:
            return {word(), word(), word()};
        }
    }
};

/* What the forwarder turns into a form: the input's remaining bytes. */
struct FuzzChannelSample {
    const uint8_t *data;
    size_t size;
};

struct FuzzForwarder {
    PRESPsServiceBuiltinChannelForwarder base;
    bool failTransform;
    bool failReturn;
    int32_t liveSamples;
};
FuzzForwarder g_forwarder;

void *FuzzBc_create(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t,
                    const PRESPsServiceBuiltinChannelSampleSource *source)
{
    FuzzChannelSample *sample = (FuzzChannelSample *)calloc(1, sizeof(FuzzChannelSample));
    if (sample != nullptr && source != nullptr && source->data != nullptr) {
        const FuzzChannelSample *from = (const FuzzChannelSample *)source->data;
        /* A copy owns its bytes: the received sample is gone when the copy is used. */
        uint8_t *bytes = (uint8_t *)malloc(from->size > 0 ? from->size : 1);
        if (bytes != nullptr && from->size > 0) {
            memcpy(bytes, from->data, from->size);
        }
        sample->data = bytes;
        sample->size = bytes != nullptr ? from->size : 0;
    }
    ++g_forwarder.liveSamples;
    return sample;
}
void FuzzBc_delete(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, const void *, void *sample)
{
    FuzzChannelSample *s = (FuzzChannelSample *)sample;
    if (s != nullptr) {
        free((void *)s->data);
        free(s);
    }
    --g_forwarder.liveSamples;
}
QELBool FuzzBc_fromPres(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, int32_t, void *, const void *)
{
    return QEL_TRUE;
}
QELBool FuzzBc_returnSample(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, void *)
{
    return QEL_TRUE;
}
QELBool FuzzBc_toPres(PRESPsServiceBuiltinChannelForwarder *, const char *topicName, int32_t kind, const void *context,
                      void *presentation, const void *sample)
{
    const FuzzChannelSample *s = (const FuzzChannelSample *)sample;
    if (g_forwarder.failTransform || s == nullptr) {
        return QEL_FALSE;
    }
    FuzzInput in = {s->data, s->size};
    if (strcmp(topicName, PRES_PS_SERVICE_REQUEST_TOPIC_NAME) == 0 && kind == PRES_PS_SERVICE_REQUEST_TOPIC_QUERY) {
        /* A TopicQuery request: the context is the sample information; the strings are the form's own. */
        PRESTopicQueryServiceRequest *request = (PRESTopicQueryServiceRequest *)presentation;
        request->selection.filterClassName = (char *)"DDSSQL";
        request->selection.filterExpression = (char *)(in.byte() % 2 == 0 ? "" : "1 = 1");
        request->selection.kind = in.byte() % 3;
        const MIGRtpsGuidPrefix topicQuery = in.prefix();
        request->topicQueryGuid.prefix = topicQuery;
        request->topicQueryGuid.objectId = in.word();
        const MIGRtpsGuidPrefix reader = in.prefix();
        request->readerGuid.prefix = reader;
        request->readerGuid.objectId = in.word();
        request->readerEpoch = (int64_t)in.word();
        return QEL_TRUE;
    }
    if (strcmp(topicName, PRES_SECURITY_CHANNEL_TYPE_NAME) == 0) {
        PRESSecurityMessageMetadata *header = (PRESSecurityMessageMetadata *)presentation;
        const MIGRtpsGuidPrefix source = in.prefix();
        memcpy(header->identity.guid, &source, sizeof(source));
        const MIGRtpsGuidPrefix destination = in.prefix();
        memcpy(header->destinationParticipantGuid, &destination, sizeof(destination));
        const MIGRtpsGuidPrefix sourceEndpoint = in.prefix();
        memcpy(header->sourceEndpointGuid, &sourceEndpoint, sizeof(sourceEndpoint));
        header->sourceEndpointGuid[3] = in.word();
        const MIGRtpsGuidPrefix destinationEndpoint = in.prefix();
        memcpy(header->destinationEndpointGuid, &destinationEndpoint, sizeof(destinationEndpoint));
        header->destinationEndpointGuid[3] = in.word();
        return QEL_TRUE;
    }
    PRESLocatorReachabilitySample *form = (PRESLocatorReachabilitySample *)presentation;
    const MIGRtpsGuidPrefix named = in.prefix();
    memcpy(form->participantGuid, &named, sizeof(named));
    const int count = in.byte() % 9;
    for (int i = 0; i < count; ++i) {
        PRESLocatorReachabilityNode *node =
            (PRESLocatorReachabilityNode *)REDAFastBufferPool_getBuffer((REDAFastBufferPool *)context, -1);
        if (node == nullptr) {
            return QEL_FALSE;
        }
        memset(node, 0, sizeof(*node));
        node->kind = (int32_t)(in.byte() % 3);
        node->address[15] = in.byte() % 4;
        node->port = 7400u + in.byte() % 4;
        REDAInlineList_addNodeToBackEA(&form->locatorList, &node->node);
    }
    return QEL_TRUE;
}
QELBool FuzzBc_returnPresLoan(PRESPsServiceBuiltinChannelForwarder *, const char *topicName, int32_t kind,
                              const void *context, void *presentation)
{
    if (strcmp(topicName, PRES_PS_SERVICE_REQUEST_TOPIC_NAME) == 0 && kind == PRES_PS_SERVICE_REQUEST_TOPIC_QUERY) {
        return g_forwarder.failReturn ? QEL_FALSE : QEL_TRUE; /* the form lends nothing */
    }
    PRESLocatorReachabilitySample *form = (PRESLocatorReachabilitySample *)presentation;
    REDAInlineListNode *node = REDAInlineList_getFirst(&form->locatorList);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)context, node);
        node = next;
    }
    return g_forwarder.failReturn ? QEL_FALSE : QEL_TRUE;
}

/* Fires each event at once, on the posting thread; refuses posts on demand. */
struct FuzzGenerator {
    QELEventGenerator base;
    bool fail;
};
FuzzGenerator g_generator;
REDAWorker *g_eventWorker; /* the fuzzer's one thread is the event thread too */
QELBool FuzzBc_post(QELEventGenerator *, const QELNtpTime *, const QELNtpTime *, const QELEventListener *listener,
                    const void *storage, int32_t)
{
    if (g_generator.fail) {
        return QEL_FALSE;
    }
    unsigned char copy[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memcpy(copy, storage, sizeof(copy));
    QELNtpTime t = {0, 0};
    listener->onEvent(listener, &t, &t, &t, &t, &t, copy, g_eventWorker);
    return QEL_TRUE;
}

/* The crypto plug-in: its answers come from the input. */
bool g_cryptoAccepts;
QELBool FuzzBc_unregister(PRESParticipant *, PRESSecurityHandle)
{
    return QEL_TRUE;
}
QELBool FuzzBc_apply(PRESParticipant *, PRESSecurityHandle, PRESSecurityHandle, const void *)
{
    return g_cryptoAccepts ? QEL_TRUE : QEL_FALSE;
}
QELBool FuzzBc_createTokens(PRESParticipant *, void *, PRESSecurityHandle, PRESSecurityHandle, const MIGRtpsGuid *,
                            const MIGRtpsGuid *)
{
    return g_cryptoAccepts ? QEL_TRUE : QEL_FALSE;
}
const PRESCryptoPlugin kFuzzCrypto = {FuzzBc_unregister, FuzzBc_unregister, FuzzBc_apply, FuzzBc_apply,
                                      FuzzBc_createTokens};

PRESPsServiceBuiltinChannelForwarder *FuzzBc_getForwarder(PRESService *, REDAWorker *)
{
    return &g_forwarder.base;
}

QELBool FuzzBc_getTime(QELClock *, QELNtpTime *time)
{
    time->sec = 1;
    time->frac = 0;
    return QEL_TRUE;
}

struct Stand {
    REDAWorkerFactory *factory;
    REDAWorker *worker;
    REDADatabase *database;
    QELClock clock;
    COMMENDFacade facade;
    PRESParticipant *participant;
    PRESPsService *service;
    PRESService channelService;
    PRESLocatorPingChannel pingChannel;
    PRESSecurityPlugin suite;
    int localHandle;

    static void trapUnless(bool made)
    {
        if (!made) {
            __builtin_trap();
        }
    }

    Stand()
    {
        FuzzSupport_quietLogs();
        g_forwarder.base = {FuzzBc_create,       FuzzBc_delete, FuzzBc_fromPres,
                            FuzzBc_returnSample, FuzzBc_toPres, FuzzBc_returnPresLoan};
        g_generator.base.postEvent = FuzzBc_post;
        factory = REDAWorkerFactory_new(128);
        worker = REDAWorkerFactory_createWorker(factory, "fuzz");
        g_eventWorker = worker;
        REDAExclusiveArea *databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
        database = REDADatabase_new(factory, databaseArea, nullptr, worker);
        trapUnless(database != nullptr);
        memset(&clock, 0, sizeof(clock));
        clock.getTime = FuzzBc_getTime;
        memset(&facade, 0, sizeof(facade));
        facade.clock = &clock;
        facade.eventGenerator = &g_generator.base;
        makeParticipant();
        makeService();
        makeChannels();
        makeRecords();
    }
    void makeParticipant()
    {
        participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
        PRESParticipantProperty_getDefault(&participant->property);
        memset(&participant->property.qos.property, 0, sizeof(participant->property.qos.property));
        participant->property.securityEnabled = 1;
        participant->guid.prefix = kFuzzLocal;
        participant->facade = &facade;
        participant->database = database;
        participant->workerFactory = factory;
        participant->tableEA = REDADatabase_createExclusiveArea(database, 40, worker);
        participant->recordEA = REDADatabase_createExclusiveArea(database, 50, worker);
        participant->livelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        participant->secureLivelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        REDAInlineList_init(&participant->serviceList);
        participant->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        trapUnless(PRESParticipant_createTables(participant, worker));
        memset(&suite, 0, sizeof(suite));
        participant->security.plugin = &suite;
        participant->security.localCryptoHandle = &localHandle;
        participant->cryptoPlugin = &kFuzzCrypto;
    }
    void makeService()
    {
        PRESPsServiceProperty p;
        FuzzPsService_fillLimits(&p);
        p.participant = participant;
        p.workerFactory = factory;
        p.database = database;
        p.internalClock = &clock;
        p.tableEA = REDADatabase_createExclusiveArea(database, 10, worker);
        p.remoteEndpointEA = REDADatabase_createExclusiveArea(database, 20, worker);
        p.blockingEA = REDADatabase_createExclusiveArea(database, 30, worker);
        p.builtinChannelListener = &g_forwarder.base;
        service = PRESPsService_new(&p, worker);
        trapUnless(service != nullptr);
        service->enabled = 1;
    }
    void makeChannels()
    {
        memset(&pingChannel, 0, sizeof(pingChannel));
        participant->locatorPingChannel = &pingChannel;
        memset(&channelService, 0, sizeof(channelService));
        channelService.getBuiltinChannelForwarder = FuzzBc_getForwarder;
        trapUnless(PRESParticipant_assertService(participant, kFuzzServiceClass, &channelService, worker));
        const PRESSecurityChannelProperty property = {kFuzzServiceClass, {nullptr, nullptr, nullptr}};
        PRESSecurityChannel *channel = PRESSecurityChannel_new(participant, &property, worker);
        trapUnless(channel != nullptr);
        participant->securityChannel = channel;
    }
    void addRemote(int32_t table, uint32_t objectId)
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, table, 0, worker);
        trapUnless(cursor != nullptr);
        const MIGRtpsGuid guid = {kFuzzPeer, objectId};
        unsigned char ro[sizeof(PRESPsServiceRemoteWriterRO) > sizeof(PRESPsServiceRemoteReaderRO)
                             ? sizeof(PRESPsServiceRemoteWriterRO)
                             : sizeof(PRESPsServiceRemoteReaderRO)] = {};
        void *rw = REDACursor_assertAndModifyReadWriteArea(cursor, nullptr, nullptr, nullptr, &guid, ro,
                                                           service->remoteEndpointEA);
        trapUnless(rw != nullptr);
        PRESPsServiceRemoteLocator *storage = nullptr;
        PRESPsServiceRemoteLocatorSeq *unicast = nullptr;
        if (table == PRES_PS_SERVICE_TABLE_REMOTE_READER) {
            PRESPsServiceRemoteReaderRW *reader = (PRESPsServiceRemoteReaderRW *)rw;
            for (int i = 0; i < 2; ++i) {
                reader->multicastLocatorStorage[i].locator.kind = 1;
                reader->multicastLocatorStorage[i].locator.address[15] = (unsigned char)i;
                reader->multicastLocatorStorage[i].locator.port = 7400u + (uint32_t)i;
            }
            reader->multicastLocators = {PRES_LOCATOR_LIST_MAX, 2, reader->multicastLocatorStorage};
            storage = reader->unicastLocatorStorage;
            unicast = &reader->unicastLocators;
        } else {
            PRESPsServiceRemoteWriterRW *writer = (PRESPsServiceRemoteWriterRW *)rw;
            storage = writer->unicastLocatorStorage;
            unicast = &writer->unicastLocators;
        }
        for (int i = 0; i < 3; ++i) {
            storage[i].locator.kind = 1 + i % 2;
            storage[i].locator.address[15] = (unsigned char)(i + 1);
            storage[i].locator.port = 7401u + (uint32_t)i;
        }
        *unicast = {PRES_LOCATOR_LIST_MAX, 3, storage};
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    void addLocal(int32_t table, uint32_t objectId)
    {
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, table, 0, worker);
        trapUnless(cursor != nullptr);
        const uint32_t key[2] = {table == PRES_PS_SERVICE_TABLE_WRITER ? 0x08u : 0x09u, objectId};
        static const unsigned char ro[1024] = {};
        REDAWeakReference self = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &self, key, ro, service->remoteEndpointEA);
        trapUnless(head != nullptr);
        PRESPsEndpointEntity *entity = table == PRES_PS_SERVICE_TABLE_WRITER ? &((PRESPsWriter *)head)->endpointEntity
                                                                             : &((PRESPsReader *)head)->endpointEntity;
        head->entity = entity;
        entity->state = 1;
        entity->guid = {kFuzzLocal, objectId};
        entity->self = self;
        entity->security.handle = &localHandle;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    void makeRecords()
    {
        for (uint32_t id : {0x107u, 0x00020087u, 0xFF020087u}) {
            addRemote(PRES_PS_SERVICE_TABLE_REMOTE_READER, id);
        }
        for (uint32_t id : {0x102u, 0x00020082u}) {
            addRemote(PRES_PS_SERVICE_TABLE_REMOTE_WRITER, id);
        }
        addLocal(PRES_PS_SERVICE_TABLE_WRITER, 0x202u);
        addLocal(PRES_PS_SERVICE_TABLE_READER, 0x207u);
    }
};

const char *const kTopics[] = {"DDSServiceRequest", "[ParticipantGenericMessage]", "Other", nullptr};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Stand stand;
    FuzzInput in = {data, size};
    const uint8_t selector = in.byte();
    const char *topic = kTopics[selector & 3];
    const int32_t kind = (int8_t)in.byte();
    const uint8_t flags = in.byte();
    PRESReaderQueueSampleInfo info;
    memset(&info, 0, sizeof(info));
    info.instanceState = (flags & 1) ? 1 : 2;
    info.validData = (flags >> 1) & 1;
    stand.pingChannel.enabled = (flags >> 2) & 1;
    g_forwarder.failTransform = ((flags >> 3) & 7) == 0;
    g_forwarder.failReturn = ((flags >> 3) & 7) == 1;
    g_generator.fail = ((flags >> 6) & 3) == 0;
    g_cryptoAccepts = (selector >> 2) & 1;
    const MIGRtpsGuid writer = {in.prefix(), 0xFF0202C3u};
    PRESPsService_guidToInstanceHandle(&info.publicationHandle, &writer);
    info.publicationHandle.isValid = (selector >> 3) & 1;
    const FuzzChannelSample sample = {data + in.next, size - in.next};
    int32_t status = 0;
    (void)stand.service->table.dispatchBuiltinChannelSample(&stand.service->table, &status, topic, kind, 0, &sample,
                                                            &info, stand.worker);
    /* A stored early message may wait in a pending record; nothing else may stay out. */
    PRESPsService_removeLocalEndpointPendingMatches(stand.service, 0x202u, nullptr, stand.worker);
    PRESPsService_removeLocalEndpointPendingMatches(stand.service, 0x207u, nullptr, stand.worker);
    REDADatabase_cleanup(stand.database, nullptr, stand.worker);
    if (g_forwarder.liveSamples != 0) {
        __builtin_trap();
    }
    return 0;
}
