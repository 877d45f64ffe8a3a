/*
 * The stateless reader's submessage listener with arbitrary bodies: the
 * first input byte chooses the submessage (DATA, DATA_FRAG, HEARTBEAT or
 * another id), the second its flags, the third where the inline QoS
 * starts; the rest is the body after the entity ids. The reader takes
 * fragments into a small table, so reassembly, eviction and delivery are
 * all reached; the listener reads every byte it is given.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "commend/AnonReaderService.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "osapi/Clock.h"
#include "reda/Database.h"
#include "reda/Worker.h"

namespace {

volatile uint32_t g_sink;

QELBool onNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < sample->data.length; ++i) {
        sum += (unsigned char)sample->data.pointer[i];
    }
    for (int32_t i = 0; i < sample->inlineQos.length; ++i) {
        sum += (unsigned char)sample->inlineQos.pointer[i];
    }
    g_sink = g_sink + sum;
    return QEL_TRUE;
}

QELBool addEntryport(COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *, REDAWorker *)
{
    *out = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    return QEL_TRUE;
}

void removeEntryport(COMMENDFacade *, const REDAWeakReference *, REDAWorker *) {}

QELBool getTime(QELClock *, QELNtpTime *time)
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
    COMMENDAnonReaderService *service;
    COMMENDReaderSampleListener listener;
    unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
    MIGRtpsGuid writerGuid;
};

Stand *setUp()
{
    Stand *stand = new Stand();
    memset(stand, 0, sizeof(*stand));
    stand->factory = REDAWorkerFactory_new(16);
    stand->worker = REDAWorkerFactory_createWorker(stand->factory, "anonReaderFuzzer");
    REDAExclusiveArea *databaseArea = REDAWorkerFactory_createExclusiveArea(stand->factory, 100);
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(stand->factory, 10);
    REDAExclusiveArea *recordArea = REDAWorkerFactory_createExclusiveArea(stand->factory, 20);
    stand->database = REDADatabase_new(stand->factory, databaseArea, nullptr, stand->worker);
    stand->clock.getTime = getTime;
    const MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    stand->facade.addEntryport = addEntryport;
    stand->facade.removeEntryport = removeEntryport;
    stand->facade.clock = &stand->clock;
    stand->facade.interpreter =
        MIGInterperter_new(stand->database, area, 1, 2, 3, nullptr, &property, &stand->clock, stand->worker);
    stand->service = COMMENDAnonReaderService_new(stand->database, &stand->facade, nullptr, area, stand->worker);
    if (stand->facade.interpreter == nullptr || stand->service == nullptr) {
        __builtin_trap();
    }
    stand->listener.onNewData = onNewData;
    COMMENDSrReaderServiceReaderProperty reader;
    memset(&reader, 0, sizeof(reader));
    reader.fragmentSupport = QEL_TRUE;
    /* Few samples and fragments per sample, so that eviction and the fragment limit are reached. */
    const int32_t pool[7] = {2, 4, 2, 64, 4096, -1, 0};
    memcpy(reader.fragmentPoolSettings, pool, sizeof(pool));
    REDAWeakReference readerReference;
    COMMENDReaderService *base = &stand->service->base;
    if (!base->createReader(base, &readerReference, 0x100C7, nullptr, &stand->listener, nullptr, nullptr, &reader,
                            recordArea, stand->worker)) {
        __builtin_trap();
    }
    stand->writerGuid.prefix.hostId = 0xA;
    stand->writerGuid.prefix.appId = 0xB;
    stand->writerGuid.prefix.instanceId = 0xC;
    stand->writerGuid.objectId = 0x100C2;
    const unsigned char key[16] = {0};
    const int32_t unread = 0;
    if (!base->assertRemoteWriter(base, 0x100C7, &stand->writerGuid, key, nullptr, &unread, stand->worker)) {
        __builtin_trap();
    }
    REDACursor *cursor = REDACursorPerWorker_assertCursor(stand->service->remoteWriterCursor, stand->worker);
    REDACursor_start(cursor, nullptr);
    REDACursor_gotoTop(cursor);
    REDAWeakReference writer = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!REDACursor_gotoNext(cursor) || !REDACursor_getWeakReference(cursor, nullptr, &writer)) {
        __builtin_trap();
    }
    REDACursor_finish(cursor);
    memcpy(stand->registration, &writer, sizeof(writer));
    return stand;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Stand *stand = nullptr;
    if (stand == nullptr) {
        FuzzSupport_quietLogs();
        stand = setUp();
    }
    if (size < 3) {
        return 0;
    }
    static const uint8_t kIds[] = {MIG_RTPS_DATA_FRAG, MIG_RTPS_DATA, MIG_RTPS_HEARTBEAT, MIG_RTPS_GAP};
    const uint8_t id = (data[0] & 0x80) ? data[0] : kIds[data[0] % 4];
    /* The body lives in its own block, so that any read past it is caught. */
    std::vector<unsigned char> body(data + 3, data + size);
    MIGInterpreterContext context;
    memset(&context, 0, sizeof(context));
    context.version = 0x0201;
    context.sourceGuidPrefix = stand->writerGuid.prefix;
    context.writerId = stand->writerGuid.objectId;
    context.readerId = 0x100C7;
    context.submessageId = id;
    context.submessageFlags = data[1];
    context.octetsToInlineQos = data[2];
    context.timestampValid = (data[1] & 0x80) ? QEL_TRUE : QEL_FALSE;
    context.submessageLength = (int32_t)body.size();
    context.body = body.empty() ? nullptr : body.data();
    COMMENDAnonReaderService_onSubmessage(&stand->service->listener.base, &context, nullptr, stand->registration,
                                          stand->worker);
    return 0;
}
