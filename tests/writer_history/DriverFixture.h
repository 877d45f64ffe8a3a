#ifndef QEL_TESTS_WRITER_HISTORY_DRIVERFIXTURE_H
#define QEL_TESTS_WRITER_HISTORY_DRIVERFIXTURE_H

/*
 * A fake writer-history store (every slot the driver calls, recording what it
 * was handed and answering what the test sets) and a small keyed type
 * {int32 key; int32 value}, for driving the writer-history driver alone.
 */

#include <string.h>

#include <vector>

#include "cdr/Stream.h"
#include "pres/common/TypePlugin.h"
#include "writer_history/PRESWriterHistoryDriver.h"

struct TestSample {
    int32_t key;
    int32_t value;
};

/* ---- The type ---- */

struct TestType {
    static int32_t &keyKind()
    {
        static int32_t value = PRES_TYPEPLUGIN_USER_KEY;
        return value;
    }
    static uint32_t &maxSize()
    {
        static uint32_t value = 12;
        return value;
    }
    static uint32_t &minSize()
    {
        static uint32_t value = 12;
        return value;
    }
    static int32_t GetKeyKind() { return keyKind(); }
    static QELBool Serialize(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool header,
                             QELCdrEncapsulationId id, QELBool withSample, void *)
    {
        if (header && !QELCdrStream_writeEncapsulationHeader(stream, id)) {
            return QEL_FALSE;
        }
        if (withSample && sample != nullptr) {
            const TestSample *s = (const TestSample *)sample;
            return (QELCdrStream_serializeLong(stream, s->key) && QELCdrStream_serializeLong(stream, s->value))
                       ? QEL_TRUE
                       : QEL_FALSE;
        }
        return QEL_TRUE;
    }
    static QELBool SerializeKey(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool header,
                                QELCdrEncapsulationId id, QELBool, void *)
    {
        if (header && !QELCdrStream_writeEncapsulationHeader(stream, id)) {
            return QEL_FALSE;
        }
        return QELCdrStream_serializeLong(stream, ((const TestSample *)sample)->key);
    }
    static QELBool ToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash, const void *sample,
                             QELCdrEncapsulationId)
    {
        memset(keyHash, 0, sizeof(*keyHash));
        uint32_t key = (uint32_t)((const TestSample *)sample)->key;
        keyHash->value[0] = (unsigned char)(key >> 24);
        keyHash->value[1] = (unsigned char)(key >> 16);
        keyHash->value[2] = (unsigned char)(key >> 8);
        keyHash->value[3] = (unsigned char)key;
        keyHash->length = 16;
        return QEL_TRUE;
    }
    static uint32_t MaxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t) { return maxSize(); }
    static uint32_t MinSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t) { return minSize(); }
    static uint32_t KeyMaxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t) { return 8; }

    static PRESTypePlugin make()
    {
        PRESTypePlugin plugin;
        memset(&plugin, 0, sizeof(plugin));
        plugin.get_key_kind = GetKeyKind;
        plugin.serialize = Serialize;
        plugin.serialize_key = SerializeKey;
        plugin.instance_to_keyhash = ToKeyHash;
        plugin.get_serialized_sample_max_size = MaxSize;
        plugin.get_serialized_sample_min_size = MinSize;
        plugin.get_serialized_key_max_size = KeyMaxSize;
        plugin.kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
        return plugin;
    }
};

/* A stored write of a little-endian {key, value} with its encapsulation header. */
struct StoredWrite {
    HUVA_WriterHistory_Sample sample;
    HUVA_WriterHistory_SerializedData payload;
    unsigned char bytes[12];

    explicit StoredWrite(int32_t key, uint16_t encapsulationId = QEL_CDR_ENCAPSULATION_ID_CDR_LE, int32_t value = 0)
    {
        memset(&sample, 0, sizeof(sample));
        const unsigned char header[4] = {(unsigned char)(encapsulationId >> 8), (unsigned char)encapsulationId, 0, 0};
        memcpy(bytes, header, 4);
        memcpy(bytes + 4, &key, 4);
        memcpy(bytes + 8, &value, 4);
        payload = {encapsulationId, 12, (char *)bytes};
        sample.serializedData = &payload;
        sample.flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_WRITE | HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
        sample.kind = 0;
        sample.sendInfo[0] = 7;
    }
    void withoutPayload()
    {
        payload.buffer = nullptr;
        payload.length = 0;
    }
};

/* ---- The store ---- */

struct FakeStore {
    HUVA_WriterHistory_Plugin table; /* first: the driver hands the table back */
    HUVA_WriterHistory_Property property;
    HUVA_WriterHistory_Callbacks callbacks;
    int32_t createResult = 0;
    int32_t addResult = 0;
    int32_t addCount = 0;
    int32_t lastKind = -1;
    int32_t lastEndianness = 0;
    int32_t lastCreateInstance = -1;
    HUVA_WriterHistory_InstanceHandle lastHandle;
    std::vector<int32_t> counts;        /* non-reclaimable count per session */
    std::vector<int32_t> countRequests; /* sessions asked, in order */
    REDASequenceNumber firstNonReclaimable = {0, 1};
    REDASequenceNumber firstAvailable = {0, 1};
    REDASequenceNumber lastAvailable = {-1, 0xFFFFFFFFu};
    REDASequenceNumber nextSn = {0, 1};
    std::vector<REDASequenceNumber> handedFirstNonReclaimable;
    int32_t spaceFreed = 0;
    int32_t loanResult = 0;
    int32_t registerResult = 0;
    QELNtpTime registerTimestamp = {-1, 0};
    int32_t destroyed = 0;
    HUVA_WriterHistory_Instance instance;
    int32_t findResult = HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
    std::vector<REDASequenceNumber> reclaimedSns;
    std::vector<HUVA_WriterHistory_Sample *> stored; /* the session's samples, in SN order */
    size_t cursor = 0;
    HUVA_WriterHistory_CryptoTokens tokens = {0, nullptr};

    static FakeStore *of(HUVA_WriterHistory_Plugin *plugin) { return (FakeStore *)plugin; }

    static int32_t CreateHistory(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle *history,
                                 const HUVA_WriterHistory_Property *property,
                                 const HUVA_WriterHistory_Callbacks *callbacks, const MIGRtpsGuid *,
                                 const MIGRtpsGuid *, const HUVA_WriterHistory_AttributeSeq *, QELClock *, QELClock *,
                                 void *)
    {
        FakeStore *store = of(plugin);
        store->property = *property;
        store->callbacks = *callbacks;
        *history = store->createResult == 0 ? (HUVA_WriterHistory_Handle)store : nullptr;
        return store->createResult;
    }
    static int32_t DestroyHistory(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle)
    {
        of(plugin)->destroyed++;
        return 0;
    }
    static int32_t AddSample(HUVA_WriterHistory_Plugin *plugin, int32_t *count, HUVA_WriterHistory_Sample **, int32_t *,
                             REDASequenceNumber *, REDASequenceNumber *, HUVA_WriterHistory_Handle, int32_t kind,
                             const HUVA_WriterHistory_InstanceHandle *handle, const QELNtpTime *, int32_t endianness,
                             const void *, void *, const PRESFilterStatus *, const MIGRtpsGuid *,
                             const HUVA_WriterHistory_OriginalWriterInfo *,
                             const HUVA_WriterHistory_OriginalWriterInfo *, const QELNtpTime *, void *,
                             int32_t createInstance, void *, const HUVA_WriterHistory_RelatedIdentity *)
    {
        FakeStore *store = of(plugin);
        store->addCount++;
        store->lastKind = kind;
        store->lastHandle = *handle;
        store->lastEndianness = endianness;
        store->lastCreateInstance = createInstance;
        if (count != nullptr && store->addResult == 0) {
            *count = 1;
        }
        return store->addResult;
    }
    static int32_t AddHistorical(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Sample **, int32_t *,
                                 REDASequenceNumber *, REDASequenceNumber *, HUVA_WriterHistory_Handle,
                                 HUVA_WriterHistory_Sample *, const QELNtpTime *, int32_t, void *, const QELNtpTime *,
                                 int32_t, const HUVA_WriterHistory_RelatedIdentity *)
    {
        return of(plugin)->addResult;
    }
    static int32_t ReturnLoan(HUVA_WriterHistory_Plugin *plugin, int32_t *spaceFreed, HUVA_WriterHistory_Handle,
                              HUVA_WriterHistory_Sample *, const QELNtpTime *)
    {
        *spaceFreed = of(plugin)->spaceFreed;
        return of(plugin)->loanResult;
    }
    static int32_t FirstAvailable(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *first,
                                  REDASequenceNumber *next, HUVA_WriterHistory_Handle, int32_t n, const int32_t *)
    {
        for (int32_t i = 0; i < n; ++i) {
            first[i] = of(plugin)->firstAvailable;
            next[i] = of(plugin)->nextSn;
        }
        return 0;
    }
    static int32_t LastAvailable(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *last, HUVA_WriterHistory_Handle,
                                 int32_t n, const int32_t *)
    {
        for (int32_t i = 0; i < n; ++i) {
            last[i] = of(plugin)->lastAvailable;
        }
        return 0;
    }
    static int32_t FirstNonReclaimable(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *sns, QELNtpTime *times,
                                       HUVA_WriterHistory_Handle, int32_t n, const int32_t *)
    {
        for (int32_t i = 0; i < n; ++i) {
            sns[i] = of(plugin)->firstNonReclaimable;
            times[i].sec = QEL_NTP_TIME_SEC_MAX;
            times[i].frac = QEL_NTP_TIME_FRAC_MAX;
        }
        return 0;
    }
    static int32_t NextSn(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *sns, HUVA_WriterHistory_Handle,
                          int32_t n, const int32_t *)
    {
        for (int32_t i = 0; i < n; ++i) {
            sns[i] = of(plugin)->nextSn;
        }
        return 0;
    }
    static int32_t ChangeFirstNonReclaimable(HUVA_WriterHistory_Plugin *plugin, int32_t *spaceFreed,
                                             REDASequenceNumber *, HUVA_WriterHistory_Handle, int32_t,
                                             const MIGRtpsGuid *, int32_t, const REDASequenceNumber *sn,
                                             const QELNtpTime *)
    {
        of(plugin)->handedFirstNonReclaimable.push_back(*sn);
        *spaceFreed = of(plugin)->spaceFreed;
        return 0;
    }
    static int32_t Counts(HUVA_WriterHistory_Plugin *plugin, int32_t *counts, HUVA_WriterHistory_Handle, int32_t n,
                          const int32_t *indexes)
    {
        FakeStore *store = of(plugin);
        for (int32_t i = 0; i < n; ++i) {
            store->countRequests.push_back(indexes[i]);
            counts[i] = (indexes[i] >= 0 && indexes[i] < (int32_t)store->counts.size()) ? store->counts[indexes[i]] : 0;
        }
        return 0;
    }
    static int32_t RegisterInstance(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle,
                                    const HUVA_WriterHistory_InstanceHandle *handle, const void *, const QELNtpTime *,
                                    const QELNtpTime *)
    {
        of(plugin)->lastHandle = *handle;
        return of(plugin)->registerResult;
    }
    static int32_t RegisterInstanceTimed(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle history,
                                         const HUVA_WriterHistory_InstanceHandle *handle, const void *sample,
                                         const QELNtpTime *timestamp, const QELNtpTime *now)
    {
        of(plugin)->registerTimestamp = timestamp != nullptr ? *timestamp : QELNtpTime{-1, 0};
        return RegisterInstance(plugin, history, handle, sample, timestamp, now);
    }
    static int32_t FindInstance(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Instance **instance,
                                HUVA_WriterHistory_Handle, const HUVA_WriterHistory_InstanceHandle *, int32_t)
    {
        *instance = of(plugin)->findResult == 0 ? &of(plugin)->instance : nullptr;
        return of(plugin)->findResult;
    }
    static int32_t MakeReclaimable(HUVA_WriterHistory_Plugin *plugin, int32_t *spaceFreed, HUVA_WriterHistory_Handle,
                                   HUVA_WriterHistory_Sample *sample, int32_t, const REDASequenceNumber *sn,
                                   const QELNtpTime *)
    {
        of(plugin)->reclaimedSns.push_back(sn != nullptr ? *sn : sample->sn);
        *spaceFreed = of(plugin)->spaceFreed;
        return 0;
    }
    static int32_t BeginIteration(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle, int32_t,
                                  const REDASequenceNumber *first, int32_t)
    {
        FakeStore *store = of(plugin);
        store->cursor = 0;
        while (first != nullptr && store->cursor < store->stored.size() &&
               REDASequenceNumber_compare(&store->stored[store->cursor]->sn, first) < 0) {
            store->cursor++;
        }
        return store->cursor < store->stored.size() ? 0 : HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION;
    }
    static int32_t NextSample(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Sample **sample,
                              HUVA_WriterHistory_Handle, int32_t)
    {
        FakeStore *store = of(plugin);
        *sample = store->cursor < store->stored.size() ? store->stored[store->cursor++] : nullptr;
        return 0;
    }
    static int32_t EndIteration(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle, int32_t) { return 0; }
    static int32_t GetTokens(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_CryptoTokens **tokens,
                             HUVA_WriterHistory_Handle)
    {
        *tokens = &of(plugin)->tokens;
        return 0;
    }
    static int32_t ReturnTokens(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle) { return 0; }
    static int32_t Destroy(HUVA_WriterHistory_Plugin *) { return 0; }
    static int32_t Initialize(HUVA_WriterHistory_Plugin *, const HUVA_WriterHistory_AttributeSeq *, const void *)
    {
        return 0;
    }

    FakeStore()
    {
        memset(&table, 0, sizeof(table));
        memset(&property, 0, sizeof(property));
        memset(&callbacks, 0, sizeof(callbacks));
        memset(&lastHandle, 0, sizeof(lastHandle));
        table.classId = HUVA_WRITER_HISTORY_CLASS_ID_MEMORY;
        table.create_history = CreateHistory;
        table.destroy_history = DestroyHistory;
        table.add_sample = AddSample;
        table.add_historical_sample = AddHistorical;
        table.return_sample_loan = ReturnLoan;
        table.get_first_available_sn = FirstAvailable;
        table.get_last_available_sn = LastAvailable;
        table.get_first_non_reclaimable_sn = FirstNonReclaimable;
        table.get_next_sn = NextSn;
        table.change_first_non_reclaimable_sn = ChangeFirstNonReclaimable;
        table.get_non_reclaimable_samples_count = Counts;
        table.get_app_ack_non_reclaimable_samples_count = Counts;
        table.register_instance = RegisterInstanceTimed;
        table.find_instance = FindInstance;
        table.make_sample_reclaimable = MakeReclaimable;
        table.begin_sample_iteration = BeginIteration;
        table.next_sample = NextSample;
        table.end_sample_iteration = EndIteration;
        memset(&instance, 0, sizeof(instance));
        table.initialize = Initialize;
        table.destroy = Destroy;
    }
};

/* ---- A driver over the fake store ---- */

inline MIGRtpsGuid TestWriterGuid()
{
    MIGRtpsGuid guid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000102u};
    return guid;
}

struct DriverUnderTest {
    FakeStore store;
    PRESTypePlugin type = TestType::make();
    PRESWriterHistoryDriverProperty property;
    std::vector<QELEncapsulationInfo> encapsulations;
    int32_t sessionCount = 1;
    PRESWriterHistoryDriver *driver = nullptr;
    std::vector<REDASequenceNumber> firstAvailable, lastAvailable, firstNonReclaimable;
    std::vector<int32_t> sessionIndexes;
    PRESWriterHistoryDriverSecurity *security = nullptr;

    DriverUnderTest()
    {
        PRESWriterHistoryDriverProperty_initialize(&property);
        property.topicName = (char *)"Sq";
        property.typeName = (char *)"TestType";
    }
    ~DriverUnderTest() { PRESWriterHistoryDriver_delete(driver); }

    PRESWriterHistoryDriver *create()
    {
        MIGRtpsGuid guid = TestWriterGuid();
        firstAvailable.assign((size_t)sessionCount, REDASequenceNumber{0, 0});
        lastAvailable.assign((size_t)sessionCount, REDASequenceNumber{0, 0});
        firstNonReclaimable.assign((size_t)sessionCount, REDASequenceNumber{0, 0});
        sessionIndexes.assign((size_t)sessionCount, -1);
        property.sessionCount = sessionCount;
        driver = PRESWriterHistoryDriver_new(
            firstAvailable.data(), lastAvailable.data(), firstNonReclaimable.data(), &property, &guid, &guid, nullptr,
            nullptr, 0, nullptr, nullptr, &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME, &store.table,
            sessionCount, sessionIndexes.data(), nullptr, nullptr, (int32_t)encapsulations.size(),
            encapsulations.empty() ? nullptr : encapsulations.data(), nullptr, nullptr, nullptr, security);
        return driver;
    }
};

#endif
