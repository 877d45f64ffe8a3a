/*
 * The reliable writers' handling of what matched readers send: ACKNACK,
 * NACK_FRAG and APP_ACK submessages go through the message interpreter into
 * the reliable writer service. Each input makes two writers anew (one plain,
 * one that sends samples in small fragments) with samples 1 to 6 in their
 * history, and matches two readers with each (one acknowledging, one without
 * positive acknowledgements). The input is a run of commands. A command byte
 * with the top bit set moves the clock and fires one of the events the
 * service posted (heartbeats, NACK responses, repairs), or writes the next
 * sample (FuzzProtocol_run). The submessages are ACKNACK, NACK_FRAG, APP_ACK
 * and INFO_TS, from either reader to either writer or from a reader that is
 * not matched.
 */

#include <stdint.h>
#include <string.h>

#include <map>
#include <vector>

#include "FuzzProtocol.h"
#include "commend/SrWriterService.h"
#include "mig/AppAck.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "reda/Database.h"

namespace {

volatile uint32_t g_sink;

const uint32_t kWriters[] = {0x102, 0x202};
const uint32_t kReaders[] = {0x107, 0x207, 0x307 /* not matched */, 0 /* unknown */};
const int64_t kHistory = 6;

const FuzzProtocolKind KINDS[16] = {
    {MIG_RTPS_ACKNACK, 0, 4}, {MIG_RTPS_NACK_FRAG, 0, 4}, {MIG_RTPS_APP_ACK, 0, 4}, {MIG_RTPS_INFO_TS, 255, 255},
    {MIG_RTPS_ACKNACK, 0, 4}, {MIG_RTPS_NACK_FRAG, 0, 4}, {MIG_RTPS_APP_ACK, 0, 4}, {MIG_RTPS_INFO_TS, 255, 255},
    {MIG_RTPS_ACKNACK, 0, 4}, {MIG_RTPS_NACK_FRAG, 0, 4}, {MIG_RTPS_APP_ACK, 0, 4}, {MIG_RTPS_ACKNACK, 0, 4},
    {MIG_RTPS_ACKNACK, 0, 4}, {MIG_RTPS_NACK_FRAG, 0, 4}, {MIG_RTPS_APP_ACK, 0, 4}, {MIG_RTPS_INFO_DST, 255, 255}};

struct Stored {
    MIGGeneratorSample sample;
    unsigned char payload[200];
};

std::map<int64_t, Stored> g_history;

QELBool onDataRequest(COMMENDWriterSampleListener *, MIGGeneratorSample **sampleOut, QELBool *foundOut,
                      REDASequenceNumber *, REDASequenceNumber *next, REDASequenceNumber *, REDASequenceNumber *,
                      const QELNtpTime *, const void *, REDASequenceNumber *requested, int32_t, void *,
                      const QELNtpTime *, const void *, REDAWorker *)
{
    const int64_t want = REDASequenceNumber_toInt64(requested);
    auto at = g_history.find(want);
    *foundOut = at != g_history.end() ? QEL_TRUE : QEL_FALSE;
    *sampleOut = *foundOut ? &at->second.sample : nullptr;
    auto after = g_history.upper_bound(want);
    *next = after != g_history.end() ? REDASequenceNumber_fromInt64(after->first) : *requested;
    return QEL_TRUE;
}

void onDataLoanFinish(COMMENDWriterSampleListener *, MIGGeneratorSample *sample, const void *, REDAWorker *)
{
    g_sink = g_sink + (uint32_t)sample->data.length;
}

QELBool onFirstUnackedSnChange(COMMENDWriterSampleListener *, const REDASequenceNumber *, const void *, const void *,
                               int32_t, const REDASequenceNumber *firstUnackedSn, REDAWorker *)
{
    g_sink = g_sink + firstUnackedSn->low;
    return QEL_TRUE;
}

/* Reads every interval of the acknowledgement, so that a bad list is caught. */
QELBool onAppAck(COMMENDWriterSampleListener *, const void *, MIGRtpsAppAck *appAck, const void *, const void *,
                 const QELNtpTime *, REDAWorker *)
{
    int writers = 0;
    for (MIGRtpsAppAckPerVirtualWriter *w = MIGRtpsAppAck_getFirstVirtualWriter(appAck); w != nullptr && writers < 64;
         w = MIGRtpsAppAck_getNextVirtualWriter(appAck), ++writers) {
        for (MIGRtpsAppAckInterval *i = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(w); i != nullptr;
             i = MIGRtpsAppAckPerVirtualWriter_getNextInterval(w)) {
            g_sink = g_sink + i->firstSn.low + i->lastSn.low;
        }
    }
    return (g_sink & 1) != 0;
}

void store(int64_t value)
{
    Stored &stored = g_history[value];
    memset(&stored, 0, sizeof(stored));
    const REDASequenceNumber sn = REDASequenceNumber_fromInt64(value);
    stored.payload[1] = 0x01;
    memcpy(stored.payload + 4, &value, sizeof(value));
    const REDABuffer payload = {(int32_t)sizeof(stored.payload), (char *)stored.payload};
    MIGGeneratorSample_set(&stored.sample, &sn, &sn, nullptr, 0, nullptr, nullptr, nullptr, MIG_RTPS_DATA_FLAG_D, 0,
                           &payload, nullptr, nullptr, nullptr, nullptr, nullptr);
}

struct Harness {
    FuzzProtocolStand stand;
    COMMENDSrWriterService *service = nullptr;
    COMMENDWriterSampleListener sampleListener = {};
    COMMENDWriterActivityListener activityListener = {};
    QELEncapsulationInfo encapsulation = {1};
    COMMENDTransportEncapsulationInfo transportEncapsulation = {1, 1, {1, 0, 0, 0, 0, 0, 0, 0}};
    COMMENDSrWriterServiceWriterProperty properties[2];
    COMMENDSrWriterServiceLocatorNode readerLocator;
    REDAInlineList readerLocators;
    REDAWeakReference writers[2];
    int64_t lastWritten = 0;

    Harness()
    {
        FuzzProtocolStand_setUp(&stand, 0xA, 0xB, 0xC);
        const COMMENDSrWriterServiceProperty property = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
        service = COMMENDSrWriterService_new(stand.database, &stand.facade, &property, stand.tableArea, stand.worker);
        if (service == nullptr) {
            __builtin_trap();
        }
        sampleListener.onDataRequest = onDataRequest;
        sampleListener.onDataLoanFinish = onDataLoanFinish;
        sampleListener.onFirstUnackedSnChange = onFirstUnackedSnChange;
        sampleListener.onAppAck = onAppAck;
        for (int i = 0; i < 2; ++i) {
            COMMENDSrWriterServiceWriterProperty &p = properties[i];
            COMMENDSrWriterServiceWriterProperty_default(&p);
            p.base.encapsulations = &encapsulation;
            p.base.encapsulationCount = 1;
            p.base.transportEncapsulations = &transportEncapsulation;
            p.base.transportEncapsulationCount = 1;
            p.nackSuppressionDuration = QELNtpTime{0, 0};
            if (i == 1) {
                p.base.fragmentationEnabled = QEL_TRUE;
                p.base.userFragmentSizeEnabled = QEL_TRUE;
                p.base.userFragmentSizeMax = 64;
                p.maxBytesPerNackResponse = 256;
            }
        }
        memset(&readerLocator, 0, sizeof(readerLocator));
        readerLocator.locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
        readerLocator.locator.address[12] = 127;
        readerLocator.locator.address[15] = 1;
        readerLocator.locator.port = 7411;
        readerLocator.locator.encapsulationCount = 1;
        readerLocator.locator.encapsulations[0] = 1;
        REDAInlineList_init(&readerLocators);
        REDAInlineList_addNodeToBackEA(&readerLocators, &readerLocator.node);
    }

    void begin()
    {
        g_history.clear();
        for (int64_t i = 1; i <= kHistory; ++i) {
            store(i);
        }
        lastWritten = kHistory;
        const REDASequenceNumber first = REDASequenceNumber_fromInt64(1);
        const REDASequenceNumber last = REDASequenceNumber_fromInt64(kHistory);
        for (int i = 0; i < 2; ++i) {
            const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, (uint32_t)i}};
            writers[i] = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
            if (!COMMENDSrWriterService_createWriter(&service->base, &writers[i], kWriters[i], &sampleListener,
                                                     &activityListener, nullptr, &key, &properties[i], &first, &last,
                                                     &first, &last, &first, stand.recordArea, stand.worker)) {
                __builtin_trap();
            }
            for (int r = 0; r < 2; ++r) {
                const uint32_t guid[4] = {1, 2, 3, kReaders[r]};
                const uint32_t info[5] = {0, 0, 0, 0, 0};
                COMMENDSrWriterServiceRemoteReaderProperty readerProperty;
                memset(&readerProperty, 0, sizeof(readerProperty));
                readerProperty.unicastLocators = &readerLocators;
                readerProperty.filterIndex = COMMEND_FILTER_INDEX_NONE;
                readerProperty.historyStartMode = 1;
                readerProperty.positiveAcksDisabled = r == 1 ? QEL_TRUE : QEL_FALSE;
                REDAWeakReference remote;
                int32_t existed = -1;
                if (!COMMENDSrWriterService_assertRemoteReader(&service->base, &remote, &existed, &writers[i], nullptr,
                                                               guid, nullptr, QEL_FALSE, info, &readerProperty,
                                                               stand.worker)) {
                    __builtin_trap();
                }
            }
        }
    }

    void write()
    {
        if (lastWritten >= kHistory + 16) {
            return;
        }
        store(++lastWritten);
        for (const REDAWeakReference &writer : writers) {
            COMMENDSrWriterService_write(&service->base, nullptr, &writer, nullptr, nullptr,
                                         &g_history[lastWritten].sample, 0, nullptr, nullptr, stand.worker);
        }
    }

    void end()
    {
        for (uint32_t id : kWriters) {
            COMMENDSrWriterService_destroyWriter(&service->base, id, stand.worker);
        }
        FuzzProtocolStand_restart(&stand);
        REDADatabase_cleanup(stand.database, nullptr, stand.worker);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    /* Writer and reader: both writers with the acknowledging reader, each with the other reader, one not matched. */
    static const FuzzProtocolCommands commands = {{1, 2, 3},
                                                  KINDS,
                                                  {kReaders[0], kReaders[0], kReaders[1], kReaders[2]},
                                                  {kWriters[0], kWriters[1], kWriters[0], kWriters[1]},
                                                  [](void *parameter) { static_cast<Harness *>(parameter)->write(); },
                                                  &harness};
    /* The listeners' answers follow what they read in this input only. */
    g_sink = 0;
    harness.begin();
    FuzzProtocol_run(&harness.stand, &commands, data, size);
    harness.end();
    return 0;
}
