/*
 * The reliable reader's receive path: RTPS messages from one matched remote
 * writer go through the message interpreter into the reliable reader service,
 * whose two readers differ in what they do with them (fragments and a wide
 * window with positive acknowledgements; application acknowledgements, no
 * positive ones, a narrow window and round-trip bookkeeping). The input is a
 * run of commands (FuzzProtocol_run): submessages (DATA, DATA_FRAG, GAP,
 * HEARTBEAT, HEARTBEAT_FRAG, INFO_TS, ...) to either reader, to one that does
 * not exist or to every reader, and firings of the events the service posted
 * (its NACK and acknowledgement timers). The writer is matched anew for every
 * input, so its state carries across the commands of one input only.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzProtocol.h"
#include "commend/SrReaderService.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "reda/Database.h"

namespace {

volatile uint32_t g_sink;

const uint32_t kWriter = 0x102;
const uint32_t kReaders[] = {0x107, 0x207, 0x307 /* no such reader */, 0 /* unknown: every reader */};

const FuzzProtocolKind KINDS[16] = {{MIG_RTPS_DATA, 4, 8},
                                    {MIG_RTPS_DATA_FRAG, 4, 8},
                                    {MIG_RTPS_GAP, 0, 4},
                                    {MIG_RTPS_HEARTBEAT, 0, 4},
                                    {MIG_RTPS_HEARTBEAT_FRAG, 0, 4},
                                    {MIG_RTPS_INFO_TS, 255, 255},
                                    {MIG_RTPS_DATA, 4, 8},
                                    {MIG_RTPS_HEARTBEAT, 0, 4},
                                    {MIG_RTPS_DATA_BATCH, 4, 8},
                                    {MIG_RTPS_DATA_SESSION, 4, 8},
                                    {MIG_RTPS_HEARTBEAT_BATCH, 0, 4},
                                    {MIG_RTPS_HEARTBEAT_SESSION, 0, 4},
                                    {MIG_RTPS_HEARTBEAT_VIRTUAL, 0, 4},
                                    {MIG_RTPS_APP_ACK_CONF, 0, 4},
                                    {MIG_RTPS_GAP, 0, 4},
                                    {MIG_RTPS_INFO_DST, 255, 255}};

/* Reads every byte the reader hands over, so that a bad pointer or length is caught. */
QELBool onNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    g_sink = g_sink + FuzzProtocol_readSample(sample);
    /* Now and then the queue is full: the reader must ask again later. */
    return (g_sink & 7) != 0;
}

void onLostData(COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t, const QELNtpTime *,
                uint32_t count, const void *, REDAWorker *)
{
    g_sink = g_sink + count + below->low;
}

void onCommitData(COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t, const QELNtpTime *,
                  const void *, REDAWorker *)
{
    g_sink = g_sink + below->low;
}

int32_t onGetFreeCount(COMMENDReaderSampleListener *, const void *, REDAWorker *)
{
    return (int32_t)(g_sink % 12);
}

QELBool onAppAckConf(COMMENDReaderSampleListener *, const void *, const void *, REDAWorker *)
{
    return QEL_TRUE;
}

QELBool onHbVirtual(COMMENDReaderSampleListener *, const MIGRtpsWriterInfoList *, const QELNtpTime *, const void *,
                    REDAWorker *)
{
    return QEL_TRUE;
}

void onActive(COMMENDReaderActivityListener *, const void *, REDAWorker *)
{
    g_sink = g_sink + 1;
}

QELNetioLocator udpLocator(uint32_t port)
{
    QELNetioLocator locator;
    memset(&locator, 0, sizeof(locator));
    locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    locator.address[12] = 127;
    locator.address[15] = 1;
    locator.port = port;
    return locator;
}

struct Harness {
    FuzzProtocolStand stand;
    COMMENDSrReaderService *service = nullptr;
    COMMENDReaderSampleListener sampleListener = {};
    COMMENDReaderActivityListener activityListener = {};
    COMMENDSrReaderServiceRemoteWriterProperty writerProperty;
    const MIGRtpsGuid writer = {{0xA, 0xB, 0xC}, kWriter};

    Harness()
    {
        FuzzProtocolStand_setUp(&stand, 1, 2, 3);
        service = COMMENDSrReaderService_new(stand.database, &stand.facade, nullptr, stand.tableArea, stand.worker);
        if (service == nullptr) {
            __builtin_trap();
        }
        sampleListener.onNewData = onNewData;
        sampleListener.onLostData = onLostData;
        sampleListener.onCommitData = onCommitData;
        sampleListener.onGetFreeCount = onGetFreeCount;
        sampleListener.onAppAckConf = onAppAckConf;
        sampleListener.onHbVirtual = onHbVirtual;
        activityListener.onRemoteWriterActive = onActive;
        for (int i = 0; i < 2; ++i) {
            COMMENDSrReaderServiceReliableReaderProperty property;
            memset(&property, 0, sizeof(property));
            property.nackPeriod.sec = 1;
            property.initialBitmapCount = 4;
            if (i == 0) {
                property.receiveWindowSize = 256;
                property.base.fragmentSupport = QEL_TRUE;
                const int32_t pool[7] = {2, 4, 2, 64, 4096, 256, 0};
                memcpy(property.base.fragmentPoolSettings, pool, sizeof(pool));
            } else {
                property.receiveWindowSize = 16;
                property.noPositiveAcks = QEL_TRUE;
                property.appAckMode = 1;
                property.appAckPeriod.sec = 1;
                property.roundTripTime.frac = 1u << 30;
            }
            REDAWeakReference reader;
            if (!service->base.createReader(&service->base, &reader, kReaders[i], nullptr, &sampleListener,
                                            &activityListener, nullptr, &property, stand.recordArea, stand.worker)) {
                __builtin_trap();
            }
        }
        memset(&writerProperty, 0, sizeof(writerProperty));
        writerProperty.windowLimit = -1;
        writerProperty.nackBitsLimit = -1;
        writerProperty.unicastLocatorCount = 1;
        writerProperty.unicastLocators[0] = udpLocator(7411);
        writerProperty.lastAvailableSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
        writerProperty.lastReceivedSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    }

    void match()
    {
        const unsigned char key[16] = {1};
        const unsigned char reference[16] = {9};
        for (int i = 0; i < 2; ++i) {
            if (!service->base.assertRemoteWriter(&service->base, kReaders[i], &writer, key, reference, &writerProperty,
                                                  stand.worker)) {
                __builtin_trap();
            }
        }
    }

    void unmatch()
    {
        for (int i = 0; i < 2; ++i) {
            service->base.removeRemoteWriter(&service->base, kReaders[i], &writer, stand.worker);
        }
        FuzzProtocolStand_restart(&stand);
        REDADatabase_cleanup(stand.database, nullptr, stand.worker);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    static const FuzzProtocolCommands commands = {{0xA, 0xB, 0xC},
                                                  KINDS,
                                                  {kReaders[0], kReaders[1], kReaders[2], kReaders[3]},
                                                  {kWriter, kWriter, kWriter, kWriter},
                                                  nullptr,
                                                  nullptr};
    /* The listeners' answers follow what they read in this input only. */
    g_sink = 0;
    harness.match();
    FuzzProtocol_run(&harness.stand, &commands, data, size);
    harness.unmatch();
    return 0;
}
