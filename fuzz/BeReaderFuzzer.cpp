/*
 * The best-effort reader's receive path: the input is a run of submessages,
 * each {id selector, flags, octets to the inline QoS, length (2 bytes,
 * little-endian), body}, handed
 * to the reader's interpreter listener as the interpreter would after the
 * entity ids. One remote writer is matched per input, so sequence-number
 * state, pending fragments and loss counting carry across the submessages of
 * one input and never across inputs. The reader has fragment support with a
 * small table, so reassembly, eviction and the size checks are all reached.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzProtocol.h"
#include "FuzzSupport.h"
#include "commend/BeReaderService.h"
#include "mig/Interpreter.h"
#include "osapi/Clock.h"
#include "reda/Database.h"

namespace {

volatile uint32_t g_sink;

/* Reads every byte the reader hands over, so that a bad pointer or length is caught. */
QELBool onNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    g_sink = g_sink + FuzzProtocol_readSample(sample);
    return (g_sink & 1) != 0;
}

void onLostData(COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t, const QELNtpTime *, uint32_t count,
                const void *, REDAWorker *)
{
    g_sink = g_sink + count;
}

void onCommitData(COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t, const QELNtpTime *,
                  const void *, REDAWorker *)
{
    g_sink = g_sink + below->low;
}

void onActive(COMMENDReaderActivityListener *, const void *, REDAWorker *)
{
    g_sink = g_sink + 1;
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

const uint32_t kReader = 0x107;
const MIGRtpsGuid kWriter = {{0xA, 0xB, 0xC}, 0x102};
const uint8_t kIds[] = {MIG_RTPS_DATA,   MIG_RTPS_DATA_SESSION, MIG_RTPS_DATA_BATCH,      MIG_RTPS_DATA_FRAG,
                        MIG_RTPS_GAP,    MIG_RTPS_HEARTBEAT,    MIG_RTPS_HEARTBEAT_BATCH, MIG_RTPS_HEARTBEAT_SESSION,
                        MIG_RTPS_ACKNACK};

/* One process-wide reader; the remote writer is matched anew for every input. */
struct Reader {
    REDAWorkerFactory *factory;
    REDAWorker *worker;
    REDADatabase *database;
    REDAExclusiveArea *area;
    REDAExclusiveArea *recordArea;
    QELClock clock;
    MIGInterpreter *interpreter;
    COMMENDFacade facade;
    COMMENDBeReaderService *service;
    COMMENDReaderSampleListener sampleListener;
    COMMENDReaderActivityListener activityListener;
    REDAWeakReference remoteWriter;

    Reader()
    {
        FuzzSupport_quietLogs();
        factory = REDAWorkerFactory_new(16);
        worker = REDAWorkerFactory_createWorker(factory, "fuzz");
        REDAExclusiveArea *databaseArea = REDAWorkerFactory_createExclusiveArea(factory, 100);
        database = REDADatabase_new(factory, databaseArea, nullptr, worker);
        area = REDAWorkerFactory_createExclusiveArea(factory, 10);
        recordArea = REDAWorkerFactory_createExclusiveArea(factory, 20);
        memset(&clock, 0, sizeof(clock));
        clock.getTime = getTime;
        const MIGInterpreterProperty interpreterProperty = MIG_INTERPRETER_PROPERTY_DEFAULT;
        interpreter = MIGInterperter_new(database, area, 1, 2, 3, nullptr, &interpreterProperty, &clock, worker);
        memset(&facade, 0, sizeof(facade));
        facade.addEntryport = addEntryport;
        facade.removeEntryport = removeEntryport;
        facade.interpreter = interpreter;
        facade.clock = &clock;
        service = COMMENDBeReaderService_new(database, &facade, nullptr, area, worker);
        memset(&sampleListener, 0, sizeof(sampleListener));
        sampleListener.onNewData = onNewData;
        sampleListener.onLostData = onLostData;
        sampleListener.onCommitData = onCommitData;
        memset(&activityListener, 0, sizeof(activityListener));
        activityListener.onRemoteWriterActive = onActive;
        COMMENDSrReaderServiceReaderProperty property;
        memset(&property, 0, sizeof(property));
        property.fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {2, 4, 2, 64, 4096, 256, 0};
        memcpy(property.fragmentPoolSettings, pool, sizeof(pool));
        REDAWeakReference reader;
        if (service == nullptr ||
            !service->base.createReader(&service->base, &reader, kReader, nullptr, &sampleListener, &activityListener,
                                        nullptr, &property, recordArea, worker)) {
            __builtin_trap();
        }
    }
    void match()
    {
        const unsigned char key[16] = {0};
        const unsigned char reference[16] = {9};
        if (!service->base.assertRemoteWriter(&service->base, kReader, &kWriter, key, reference, nullptr, worker)) {
            __builtin_trap();
        }
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->remoteWriterCursor, worker);
        COMMENDRemoteEndpointKey remoteKey = {kReader, {0xA, 0xB, 0xC, 0x102}};
        if (cursor == nullptr || !REDACursor_start(cursor, nullptr) ||
            !REDACursor_gotoKeyEqual(cursor, nullptr, &remoteKey) ||
            !REDACursor_getWeakReference(cursor, nullptr, &remoteWriter)) {
            __builtin_trap();
        }
        REDACursor_finish(cursor);
    }
    void unmatch()
    {
        service->base.removeRemoteWriter(&service->base, kReader, &kWriter, worker);
        REDADatabase_cleanup(database, nullptr, worker);
    }
    void receive(uint8_t id, uint8_t flags, uint8_t octetsToInlineQos, const std::vector<unsigned char> &body)
    {
        MIGInterpreterContext context;
        memset(&context, 0, sizeof(context));
        context.version = 0x0203;
        context.sourceGuidPrefix = kWriter.prefix;
        context.writerId = kWriter.objectId;
        context.readerId = kReader;
        context.submessageId = id;
        context.submessageFlags = flags;
        context.submessageLength = (int32_t)body.size();
        context.body = body.data();
        /* The interpreter guarantees only that the inline QoS starts within the body. */
        context.octetsToInlineQos = octetsToInlineQos <= body.size() ? octetsToInlineQos : (uint16_t)body.size();
        unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        memcpy(registration, &remoteWriter, sizeof(remoteWriter));
        COMMENDBeReaderService_onSubmessage(&service->listener.base, &context, nullptr, registration, worker);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Reader reader;
    reader.match();
    size_t at = 0;
    while (at + 5 <= size) {
        const uint8_t id = kIds[data[at] % sizeof(kIds)];
        const uint8_t flags = data[at + 1];
        const uint8_t octetsToInlineQos = data[at + 2];
        const size_t length = (size_t)data[at + 3] | (size_t)data[at + 4] << 8;
        at += 5;
        const size_t taken = length < size - at ? length : size - at;
        /* A body of its own, so that the sanitizer sees any read past it. */
        const std::vector<unsigned char> body(data + at, data + at + taken);
        reader.receive(id, flags, octetsToInlineQos, body);
        at += taken;
    }
    reader.unmatch();
    return 0;
}
