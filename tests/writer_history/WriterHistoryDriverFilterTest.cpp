#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "DriverFixture.h"
#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/WriterHistoryDriverFilter.h"

/*
 * The channels' filters choosing sessions, the readers' filters judging stored
 * samples, and what the driver records of their answers. The filters are a
 * fake that passes samples whose key is even and remembers what it was shown.
 */

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

struct FilterCalls {
    int32_t evaluated = 0;
    int32_t evaluatedSerialized = 0;
    const void *lastSample = nullptr;
    PRESFilterSampleInfo lastInfo;
    std::vector<int32_t> serializedKeys;
    int32_t serializedRemainder = -1;
};

FilterCalls &calls()
{
    static FilterCalls value;
    return value;
}

int32_t EvenKey(void *, void *, void *, const void *sample, const PRESFilterSampleInfo *info)
{
    calls().evaluated++;
    calls().lastSample = sample;
    calls().lastInfo = *info;
    return sample == nullptr || ((const TestSample *)sample)->key % 2 == 0;
}

int32_t EvenKeySerialized(void *, void *, void *, QELCdrStream *stream, const PRESFilterSampleInfo *info)
{
    calls().evaluatedSerialized++;
    calls().lastInfo = *info;
    calls().serializedRemainder = QELCdrStream_getRemainder(stream);
    int32_t key = 0;
    QELCdrStream_getBytes(stream, &key, 4);
    calls().serializedKeys.push_back(key);
    return key % 2 == 0;
}

/* The test type also sizes and reads its samples. */
uint32_t SampleSize(PRESTypePluginEndpointData, QELBool header, QELCdrEncapsulationId, uint32_t, const void *)
{
    return header ? 12u : 8u;
}
void *CreateSample(PRESTypePluginEndpointData)
{
    return new TestSample{0, 0};
}
QELBool DestroySample(PRESTypePluginEndpointData, void *sample)
{
    delete (TestSample *)sample;
    return QEL_TRUE;
}
QELBool Deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream, QELBool header, QELBool,
                    void *)
{
    if (header && !QELCdrStream_readEncapsulationHeader(stream)) {
        return QEL_FALSE;
    }
    if (!QELCdrStream_checkSize(stream, 8)) {
        return QEL_FALSE;
    }
    TestSample *s = (TestSample *)*sample;
    QELCdrStream_getBytes(stream, &s->key, 4);
    QELCdrStream_getBytes(stream, &s->value, 4);
    return QEL_TRUE;
}

struct FilterDriver : DriverUnderTest {
    PRESWriterHistoryDriverChannel channels[3] = {};
    PRESWriterReaderFilter readerFilter = {};

    explicit FilterDriver(uint32_t typeKind = PRES_TYPEPLUGIN_KIND_BUILTIN)
    {
        calls() = FilterCalls();
        type.kind = typeKind;
        type.get_serialized_sample_size = SampleSize;
        type.create_sample = CreateSample;
        type.destroy_sample = DestroySample;
        type.deserialize = Deserialize;
        channels[0].filterFlag = 1;
        channels[1].metaData = 1;
        channels[2].acceptAll = 1;
        property.channels.count = 3;
        property.channels.elements = channels;
        property.channels.evaluate = EvenKey;
        property.channels.evaluateSerialized = EvenKeySerialized;
        property.channels.serializedSupport = 1;
        property.finiteFilterFlag = 1;
        sessionCount = 3;
        readerFilter.evaluate = EvenKey;
        readerFilter.evaluateSerialized = EvenKeySerialized;
    }
};

struct EvaluateSampleCase {
    const char *name;
    int32_t session;
    bool withSample;
    bool withParams;
    int32_t result;
    int32_t pass;      /* -1: left alone */
    int32_t cacheable; /* -1: left alone */
    int32_t evaluated;
};

class EvaluateSample : public ::testing::TestWithParam<EvaluateSampleCase> {};

TEST_P(EvaluateSample, AnswersPerChannel)
{
    const EvaluateSampleCase &c = GetParam();
    FilterDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    TestSample sample = {3, 0};
    PRESWriterHistoryDriverFilterParams params = {};
    params.relatedSampleSn = {-1, 0xFFFFFFFFu};
    int32_t pass = -1;
    int32_t cacheable = -1;
    EXPECT_EQ(c.result,
              PRESWriterHistoryDriver_evaluateSample(&fixture.driver->callbacks, c.withSample ? &sample : nullptr,
                                                     c.withParams ? &params : nullptr, c.session, &pass, &cacheable));
    EXPECT_EQ(c.pass, pass);
    EXPECT_EQ(c.cacheable, cacheable);
    EXPECT_EQ(c.evaluated, calls().evaluated);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, EvaluateSample,
    ::testing::Values(EvaluateSampleCase{"SessionBeyondTheChannels", 3, true, true, 1, -1, -1, 0},
                      EvaluateSampleCase{"NoSampleAndNoMetaDataFilter", 0, false, true, 1, -1, -1, 0},
                      EvaluateSampleCase{"MetaDataFilterNeedsParameters", 1, false, false, 1, -1, -1, 0},
                      EvaluateSampleCase{"OddKeyRejected", 0, true, true, 0, 0, 1, 1},
                      EvaluateSampleCase{"MetaDataFilterJudgesWithoutSample", 1, false, true, 0, 1, 0, 1},
                      EvaluateSampleCase{"AcceptAllPassesWithoutFilter", 2, true, true, 0, 1, -1, 0}),
    [](const ::testing::TestParamInfo<EvaluateSampleCase> &info) { return info.param.name; });

TEST(WriterHistoryDriverFilter, ChannelFilterSeesTheRelatedIdentityInNetworkOrder)
{
    FilterDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    TestSample sample = {4, 0};
    PRESWriterHistoryDriverFilterParams params = {{0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x0D0E0F10u},
                                                  {2, 9u},
                                                  {0xA0A1A2A3u, 0, 0, 0},
                                                  {0, 0, 0, 0xB0B1B2B3u},
                                                  -5};
    int32_t pass = 0;
    int32_t cacheable = 0;
    ASSERT_EQ(
        0, PRESWriterHistoryDriver_evaluateSample(&fixture.driver->callbacks, &sample, &params, 0, &pass, &cacheable));
    const PRESFilterSampleInfo &info = calls().lastInfo;
    const unsigned char writer[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(0, memcmp(info.relatedSampleWriterGuid, writer, 16));
    EXPECT_EQ(2, info.relatedSampleSn.high);
    EXPECT_EQ(9u, info.relatedSampleSn.low);
    EXPECT_EQ(0xA0, info.relatedSourceGuid[0]);
    EXPECT_EQ(0xB3, info.relatedReaderGuid[15]);
    EXPECT_EQ(-5, info.priority);
}

TEST(WriterHistoryDriverFilter, SerializedChannelFilterReadsThePayloadWithoutHeader)
{
    /* Pool buffers with a negative pool limit, heap buffers above a non-negative one: the same answer. */
    for (int32_t poolLimit : {-1, 4}) {
        FilterDriver fixture(PRES_TYPEPLUGIN_KIND_SERIALIZED);
        fixture.property.poolBufferMaxSize = poolLimit;
        ASSERT_NE(fixture.create(), nullptr);
        for (int32_t key : {6, 7}) {
            TestSample sample = {key, 1};
            PRESWriterHistoryDriverFilterParams params = {};
            int32_t pass = -1;
            int32_t cacheable = -1;
            ASSERT_EQ(0, PRESWriterHistoryDriver_evaluateSample(&fixture.driver->callbacks, &sample, &params, 0, &pass,
                                                                &cacheable))
                << poolLimit;
            EXPECT_EQ(key % 2 == 0 ? 1 : 0, pass) << poolLimit;
        }
        EXPECT_EQ((std::vector<int32_t>{6, 7}), calls().serializedKeys) << poolLimit;
        EXPECT_EQ(0, calls().evaluated);
    }
}

TEST(WriterHistoryDriverFilter, SerializedFilteringNeedsPlainCdr)
{
    FilterDriver fixture(PRES_TYPEPLUGIN_KIND_SERIALIZED);
    fixture.readerFilter.serializedSupport = 1;
    fixture.encapsulations = {QELEncapsulationInfo{QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, 0}};
    ASSERT_NE(fixture.create(), nullptr);
    PresCapture log;
    TestSample sample = {2, 0};
    PRESWriterHistoryDriverFilterParams params = {};
    int32_t pass = -1;
    EXPECT_EQ(2,
              PRESWriterHistoryDriver_evaluateSample(&fixture.driver->callbacks, &sample, &params, 0, &pass, nullptr));
    EXPECT_TRUE(log.contains("CDR encapsulation support is required to filter on serialized data"));
    StoredWrite stored(2);
    EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_FILTER_FAILED,
              PRESWriterHistoryDriver_evaluateFilter(fixture.driver, &pass, &stored.sample, &fixture.readerFilter));
}

TEST(WriterHistoryDriverFilter, StoreCallbackCountsAnUnjudgeableSampleAsPassing)
{
    FilterDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    ASSERT_NE(nullptr, fixture.store.callbacks.evaluateSample) << "channels install the store's filter callback";
    int32_t accepted = 0;
    EXPECT_EQ(0, fixture.store.callbacks.evaluateSample(&fixture.store.callbacks, &accepted, 0, nullptr, nullptr));
    EXPECT_EQ(1, accepted);
    TestSample odd = {5, 0};
    EXPECT_EQ(0, fixture.store.callbacks.evaluateSample(&fixture.store.callbacks, &accepted, 0, &odd, nullptr));
    EXPECT_EQ(0, accepted);
}

/* ---- Reader filters on stored samples ---- */

struct ListenerData {
    TestSample sample = {8, 0};
    bool supply = false;
    int32_t requests = 0;
    int32_t returns = 0;
};

const void *OnDataRequest(void *, const REDABuffer *, void *data)
{
    ListenerData *d = (ListenerData *)data;
    d->requests++;
    return d->supply ? &d->sample : nullptr;
}

void OnDataReturn(void *, const void *, const REDABuffer *, void *data)
{
    ((ListenerData *)data)->returns++;
}

struct EvaluateFilterCase {
    const char *name;
    uint32_t typeKind;
    int32_t key;
    uint16_t encapsulationId;
    bool payload;
    bool listenerSupplies;
    int32_t result;
    int32_t pass; /* -1: left alone */
};

class EvaluateFilter : public ::testing::TestWithParam<EvaluateFilterCase> {};

TEST_P(EvaluateFilter, JudgesStoredWrites)
{
    const EvaluateFilterCase &c = GetParam();
    FilterDriver fixture(c.typeKind);
    fixture.readerFilter.serializedSupport = 1;
    ListenerData data;
    data.supply = c.listenerSupplies;
    PRESWriterHistoryDriverListener listener = {};
    listener.onDataRequest = OnDataRequest;
    listener.onDataReturn = OnDataReturn;
    PRESWriterHistoryDriverListenerContext context = {&data, {}};
    ASSERT_NE(fixture.create(), nullptr);
    fixture.driver->listener = listener;
    fixture.driver->listenerContext = context;
    StoredWrite stored(c.key, c.encapsulationId);
    if (!c.payload) {
        stored.withoutPayload();
    }
    int32_t pass = -1;
    EXPECT_EQ(c.result,
              PRESWriterHistoryDriver_evaluateFilter(fixture.driver, &pass, &stored.sample, &fixture.readerFilter));
    EXPECT_EQ(c.pass, pass);
    EXPECT_EQ(c.listenerSupplies ? data.requests : 0, data.returns) << "user data from the listener is handed back";
    EXPECT_EQ(nullptr, stored.sample.userData);
}

const uint32_t kPlain = PRES_TYPEPLUGIN_KIND_BUILTIN;
const uint32_t kSerialized = PRES_TYPEPLUGIN_KIND_SERIALIZED;

INSTANTIATE_TEST_SUITE_P(
    Paths, EvaluateFilter,
    ::testing::Values(
        EvaluateFilterCase{"DeserializedEvenKeyPasses", kPlain, 4, QEL_CDR_ENCAPSULATION_ID_CDR_LE, true, false, 1, 1},
        EvaluateFilterCase{"DeserializedOddKeyRejected", kPlain, 5, QEL_CDR_ENCAPSULATION_ID_CDR_LE, true, false, 1, 0},
        EvaluateFilterCase{"SerializedEvenKeyPasses", kSerialized, 4, QEL_CDR_ENCAPSULATION_ID_CDR_LE, true, false, 1,
                           1},
        EvaluateFilterCase{"SerializedOddKeyRejected", kSerialized, 5, QEL_CDR_ENCAPSULATION_ID_CDR_LE, true, false, 1,
                           0},
        EvaluateFilterCase{"UnknownEncapsulationFails", kSerialized, 4, 0x0004, true, false, 0, -1},
        /* A write whose payload cannot be had is left for the reader to judge, never passed blindly. */
        EvaluateFilterCase{"DeserializedNoPayloadStaysUnevaluated", kPlain, 4, QEL_CDR_ENCAPSULATION_ID_CDR_LE, false,
                           false, 2, -1},
        EvaluateFilterCase{"SerializedNoPayloadStaysUnevaluated", kSerialized, 4, QEL_CDR_ENCAPSULATION_ID_CDR_LE,
                           false, false, 2, -1},
        EvaluateFilterCase{"ListenerSuppliesTheSample", kPlain, 4, QEL_CDR_ENCAPSULATION_ID_CDR_LE, false, true, 1, 1}),
    [](const ::testing::TestParamInfo<EvaluateFilterCase> &info) { return info.param.name; });

TEST(WriterHistoryDriverFilter, NonWritesPassWithoutEvaluation)
{
    FilterDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    StoredWrite dispose(5);
    dispose.sample.flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS;
    int32_t pass = 0;
    EXPECT_EQ(1, PRESWriterHistoryDriver_evaluateFilter(fixture.driver, &pass, &dispose.sample, &fixture.readerFilter));
    EXPECT_EQ(1, pass);
    EXPECT_EQ(0, calls().evaluated);
}

/* A reader filter that reads {long 7; short 3; double 2.5} through the stream, as a serialized-sample filter does. */
int32_t ReadsMembers(void *, void *, void *, QELCdrStream *stream, const PRESFilterSampleInfo *)
{
    int32_t l = 0;
    int16_t s = 0;
    double d = 0;
    return QELCdrStream_deserializeLong(stream, &l) && QELCdrStream_deserializeShort(stream, &s) &&
           QELCdrStream_deserializeDouble(stream, &d) && l == 7 && s == 3 && d == 2.5;
}

/* {long 7; short 3; double 2.5} under an encapsulation header, the double aligned as the encoding version asks. */
std::vector<unsigned char> MembersPayload(uint16_t encapsulation)
{
    const bool little = (encapsulation & 1) != 0;
    std::vector<unsigned char> bytes = {0, (unsigned char)encapsulation, 0, 0};
    auto put = [&](const void *value, size_t size) {
        const unsigned char *in = static_cast<const unsigned char *>(value);
        for (size_t i = 0; i < size; ++i) {
            bytes.push_back(in[little ? i : size - 1 - i]); /* the host is little-endian */
        }
    };
    const int32_t l = 7;
    const int16_t s = 3;
    const double d = 2.5;
    put(&l, 4);
    put(&s, 2);
    while ((bytes.size() - 4) % (encapsulation >= QEL_CDR_ENCAPSULATION_ID_CDR2_BE ? 4 : 8) != 0) {
        bytes.push_back(0);
    }
    put(&d, 8);
    return bytes;
}

/*
 * A stored write judged by a reader filter on its serialized form is read as its encapsulation header says: in its
 * byte order, aligned from the header's end, with the encoding version's largest alignment.
 */
TEST(WriterHistoryDriverFilter, SerializedReaderFilterReadsMembersAsTheHeaderSays)
{
    FilterDriver fixture(PRES_TYPEPLUGIN_KIND_SERIALIZED);
    fixture.readerFilter.serializedSupport = 1;
    fixture.readerFilter.evaluateSerialized = ReadsMembers;
    ASSERT_NE(fixture.create(), nullptr);
    const uint16_t encapsulations[] = {QEL_CDR_ENCAPSULATION_ID_CDR_BE,    QEL_CDR_ENCAPSULATION_ID_CDR_LE,
                                       QEL_CDR_ENCAPSULATION_ID_CDR2_BE,   QEL_CDR_ENCAPSULATION_ID_CDR2_LE,
                                       QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE, QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE};
    for (uint16_t encapsulation : encapsulations) {
        std::vector<unsigned char> bytes = MembersPayload(encapsulation);
        StoredWrite stored(0, encapsulation);
        stored.payload.buffer = (char *)bytes.data();
        stored.payload.length = (int32_t)bytes.size();
        if ((encapsulation & 1) == 0) {
            stored.sample.flags &= ~HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
        }
        int32_t pass = -1;
        EXPECT_EQ(PRES_WRITER_HISTORY_DRIVER_FILTER_EVALUATED,
                  PRESWriterHistoryDriver_evaluateFilter(fixture.driver, &pass, &stored.sample, &fixture.readerFilter))
            << encapsulation;
        EXPECT_EQ(1, pass) << encapsulation;
    }
}

/* Inline QoS, little-endian: 0x800F related original writer info, 0x8012, 0x8010, then the sentinel. */
std::vector<unsigned char> RelatedInlineQos(bool sentinel)
{
    std::vector<unsigned char> q;
    auto header = [&](uint16_t id, uint16_t length) {
        q.push_back((unsigned char)id);
        q.push_back((unsigned char)(id >> 8));
        q.push_back((unsigned char)length);
        q.push_back((unsigned char)(length >> 8));
    };
    header(0x0070, 16);
    q.insert(q.end(), 16, 0xEE);
    header(0x800F, 24);
    for (int i = 0; i < 16; ++i) {
        q.push_back((unsigned char)(0x10 + i));
    }
    const unsigned char sn[8] = {3, 0, 0, 0, 0x2A, 0, 0, 0};
    q.insert(q.end(), sn, sn + 8);
    header(0x8012 | 0x4000, 16);
    q.insert(q.end(), 16, 0x77);
    if (sentinel) {
        header(0x8010, 16);
        q.insert(q.end(), 16, 0x99);
        header(0x0001, 0);
    }
    return q;
}

TEST(WriterHistoryDriverFilter, SampleInfoComesFromTheRelatedParameters)
{
    FilterDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    for (bool sentinel : {true, false}) {
        PresCapture log;
        std::vector<unsigned char> qos = RelatedInlineQos(sentinel);
        StoredWrite stored(2);
        stored.sample.flags |= HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS;
        stored.sample.inlineQos = (char *)qos.data();
        stored.sample.inlineQosLength = (int32_t)qos.size();
        PRESFilterSampleInfo info;
        PRESFilterSampleInfo_initialize(&info);
        PRESWriterHistoryDriver_initializeFilterSampleInfoFromSample(fixture.driver, &stored.sample, &info);
        EXPECT_EQ(0x10, info.relatedSampleWriterGuid[0]);
        EXPECT_EQ(0x1F, info.relatedSampleWriterGuid[15]);
        EXPECT_EQ(3, info.relatedSampleSn.high);
        EXPECT_EQ(42u, info.relatedSampleSn.low);
        /* Without a sentinel the scan stops before a parameter that reaches the end of the list. */
        EXPECT_EQ(sentinel ? 0x77 : 0, info.relatedSourceGuid[0]) << "the must-understand bit is ignored";
        EXPECT_EQ(sentinel ? 0x99 : 0, info.relatedReaderGuid[0]);
        EXPECT_EQ(!sentinel, log.contains("sentinel not found in inline params"));
    }
}

/* ---- Refiltering and data requests over the fake store ---- */

struct StoredSession {
    std::vector<StoredWrite *> writes;
    explicit StoredSession(std::initializer_list<int32_t> keys)
    {
        for (int32_t key : keys) {
            writes.push_back(new StoredWrite(key));
        }
    }
    ~StoredSession()
    {
        for (StoredWrite *w : writes) {
            delete w;
        }
    }
    void into(FakeStore &store)
    {
        store.stored.clear();
        for (StoredWrite *w : writes) {
            w->sample.filterStatus.unevaluated = 0xFFFFFFFFu;
            store.stored.push_back(&w->sample);
        }
    }
};

TEST(WriterHistoryDriverFilter, RefilterSettlesOneIndexOnEveryWrite)
{
    FilterDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    StoredSession session({2, 3, 4});
    session.writes[2]->sample.kind = 2; /* a dispose keeps its status */
    session.into(fixture.store);
    const int32_t sessions[] = {0};
    PRESWriterHistoryDriver_refilter(fixture.driver, 5, &fixture.readerFilter, 1, sessions);
    EXPECT_EQ(0u, session.writes[0]->sample.filterStatus.rejected);
    EXPECT_EQ(1u << 5, session.writes[1]->sample.filterStatus.rejected);
    EXPECT_EQ(0xFFFFFFFFu & ~(1u << 5), session.writes[1]->sample.filterStatus.unevaluated);
    EXPECT_EQ(0xFFFFFFFFu, session.writes[2]->sample.filterStatus.unevaluated);

    PRESWriterHistoryDriver_refilter(fixture.driver, 5, nullptr, 1, sessions);
    EXPECT_EQ(0xFFFFFFFFu, session.writes[1]->sample.filterStatus.unevaluated) << "no filter: no result";
    EXPECT_EQ(1u << 5, session.writes[1]->sample.filterStatus.rejected) << "the old answer is not read any more";
}

TEST(WriterHistoryDriverFilter, RefilterLeavesWritesWithoutPayloadUnevaluated)
{
    FilterDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    StoredSession session({2});
    session.into(fixture.store);
    session.writes[0]->withoutPayload();
    const int32_t sessions[] = {0};
    PRESWriterHistoryDriver_refilter(fixture.driver, 1, &fixture.readerFilter, 1, sessions);
    EXPECT_EQ(0xFFFFFFFFu, session.writes[0]->sample.filterStatus.unevaluated);
    EXPECT_EQ(0u, session.writes[0]->sample.filterStatus.rejected);
}

TEST(WriterHistoryDriverFilter, RefilterNeedsTheFiniteFilterMode)
{
    FilterDriver fixture;
    fixture.property.finiteFilterFlag = 0;
    ASSERT_NE(fixture.create(), nullptr);
    StoredSession session({3});
    session.into(fixture.store);
    const int32_t sessions[] = {0};
    PRESWriterHistoryDriver_refilter(fixture.driver, 0, &fixture.readerFilter, 1, sessions);
    EXPECT_EQ(0u, session.writes[0]->sample.filterStatus.rejected);
    EXPECT_EQ(0, calls().evaluated);
}

TEST(WriterHistoryDriverFilter, MarkingUnevaluatedLowersTheHighestPairInUse)
{
    COMMENDFilterStatusEx pairs[4] = {{4, 3}, {0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}, {0, 0xFFFFFFFEu}};
    PRESFilterStatus status = {0, 0, pairs, nullptr, nullptr};
    PRESFilterStatus_markUnevaluated(&status, 96);
    EXPECT_EQ(0u, pairs[0].unevaluated) << "pairs 3, 2 and 1 are wholly unevaluated";
    PRESFilterStatus_recordResult(&status, 70, 0);
    EXPECT_EQ(1u << 6, pairs[2].rejected);
    PRESFilterStatus_markUnevaluated(&status, 200); /* beyond the extension: ignored */
    PRESFilterStatus_markUnevaluated(&status, -1);
}

struct FindSampleStore {
    static HUVA_WriterHistory_Sample *&found()
    {
        static HUVA_WriterHistory_Sample *value = nullptr;
        return value;
    }
    static int32_t &result()
    {
        static int32_t value = 0;
        return value;
    }
    static int32_t Find(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Sample **sample, void *,
                        const REDASequenceNumber *, const REDASequenceNumber *, REDASequenceNumber *,
                        HUVA_WriterHistory_Handle, int32_t, void *, const MIGRtpsGuid *, const QELNtpTime *)
    {
        *sample = result() == 0 ? found() : nullptr;
        return result();
    }
};

struct RequestCase {
    const char *name;
    int32_t finite;
    int32_t refilterKind;
    int32_t index;
    uint32_t storedRejected;
    uint32_t storedUnevaluated;
    int32_t key;
    uint32_t callerRejected;    /* after the request */
    uint32_t callerUnevaluated; /* after the request */
    uint32_t sampleUnevaluated; /* after the request */
    int32_t evaluations;
};

class RequestData : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestData, SettlesTheRequestingReadersIndex)
{
    const RequestCase &c = GetParam();
    FilterDriver fixture;
    fixture.property.finiteFilterFlag = c.finite;
    fixture.property.refilterKind = c.refilterKind;
    ASSERT_NE(fixture.create(), nullptr);
    fixture.store.table.find_sample = FindSampleStore::Find;
    StoredWrite stored(c.key);
    stored.sample.filterStatus.rejected = c.storedRejected;
    stored.sample.filterStatus.unevaluated = c.storedUnevaluated;
    FindSampleStore::found() = &stored.sample;
    FindSampleStore::result() = 0;
    PRESFilterStatus caller = {0, 0, nullptr, nullptr, nullptr};
    HUVA_WriterHistory_Sample *sample = nullptr;
    QELBool found = QEL_FALSE;
    REDASequenceNumber requested = {0, 1};
    ASSERT_TRUE(PRESWriterHistoryDriver_requestData(fixture.driver, &sample, &found, nullptr, nullptr, nullptr,
                                                    &requested, nullptr, nullptr, c.index, &caller,
                                                    &fixture.readerFilter, 0, nullptr));
    ASSERT_TRUE(found);
    EXPECT_EQ(&stored.sample, sample);
    EXPECT_EQ(0, stored.sample.sendInfo[0]);
    EXPECT_EQ(c.callerRejected, caller.rejected);
    EXPECT_EQ(c.callerUnevaluated, caller.unevaluated);
    EXPECT_EQ(c.sampleUnevaluated, stored.sample.filterStatus.unevaluated);
    EXPECT_EQ(c.evaluations, calls().evaluated);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RequestData,
    ::testing::Values(RequestCase{"NoIndexOnlyFinds", 1, 0, 0x7FFFFFFF, 0, 0xFFu, 3, 0, 0, 0xFFu, 0},
                      RequestCase{"StoredResultIsCopied", 1, 0, 2, 1u << 2, 0, 2, 1u << 2, 0, 0, 0},
                      RequestCase{"MissingResultWithoutOnDemandIsUnevaluated", 1, 0, 2, 0, 1u << 2, 3, 0, 1u << 2,
                                  1u << 2, 0},
                      RequestCase{"OnDemandStoresTheResultInTheSample", 1, 2, 2, 0, 1u << 2, 3, 1u << 2, 0, 1u << 2, 1},
                      RequestCase{"WithoutFiniteModeTheCallerIsJudged", 0, 0, 2, 0, 0, 3, 1u << 2, 0, 0, 1}),
    [](const ::testing::TestParamInfo<RequestCase> &info) { return info.param.name; });

TEST(WriterHistoryDriverFilter, RequestForNothingFindsNothing)
{
    FilterDriver fixture;
    ASSERT_NE(fixture.create(), nullptr);
    fixture.store.table.find_sample = FindSampleStore::Find;
    FindSampleStore::result() = HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION;
    HUVA_WriterHistory_Sample *sample = nullptr;
    QELBool found = QEL_TRUE;
    REDASequenceNumber requested = {0, 1};
    EXPECT_TRUE(PRESWriterHistoryDriver_requestData(fixture.driver, &sample, &found, nullptr, nullptr, nullptr,
                                                    &requested, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(found);
    FindSampleStore::result() = HUVA_WRITER_HISTORY_RETCODE_ERROR;
    PresCapture log;
    EXPECT_FALSE(PRESWriterHistoryDriver_requestData(fixture.driver, &sample, &found, nullptr, nullptr, nullptr,
                                                     &requested, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_TRUE(log.contains("find_sample"));
}

TEST(WriterHistoryDriverFilter, FilteredReadersOfAnInstance)
{
    FilterDriver fixture;
    TestType::keyKind() = PRES_TYPEPLUGIN_GET_KEY;
    fixture.property.keyOnlyFilterOptimization = 1;
    fixture.property.keyOnlyFilterNodeInitial = 1;
    fixture.property.keyOnlyFilterNodeMax = 2;
    fixture.property.keyOnlyFilterNodeIncrement = 1;
    PRESWriterHistoryDriver *driver = fixture.create();
    TestType::keyKind() = PRES_TYPEPLUGIN_USER_KEY;
    ASSERT_NE(driver, nullptr);
    HUVA_WriterHistory_Instance instance;
    memset(&instance, 0, sizeof(instance));
    REDAInlineList_init(&instance.filteredReaders);
    int a = 0, b = 0, c = 0;
    void *const readerA[3] = {&a, nullptr, nullptr};
    void *const readerB[3] = {&b, nullptr, nullptr};
    void *const readerC[3] = {&c, nullptr, nullptr};
    ASSERT_TRUE(PRESWriterHistoryDriver_addFilteredReaderToInstance(driver, &instance, readerA));
    ASSERT_TRUE(PRESWriterHistoryDriver_addFilteredReaderToInstance(driver, &instance, readerB));
    {
        PresCapture log;
        EXPECT_FALSE(PRESWriterHistoryDriver_addFilteredReaderToInstance(driver, &instance, readerC));
        EXPECT_TRUE(log.contains("!get filtered reader node"));
    }
    auto *first = (PRESWriterHistoryDriverFilteredReaderNode *)REDAInlineList_getFirst(&instance.filteredReaders);
    EXPECT_EQ(&b, first->reader[0]) << "new readers go to the head";
    PRESWriterHistoryDriver_removeFilteredReaderFromInstance(driver, &instance, first);
    EXPECT_EQ(1, REDAInlineList_getSize(&instance.filteredReaders));
    ASSERT_TRUE(PRESWriterHistoryDriver_addFilteredReaderToInstance(driver, &instance, readerC))
        << "a removed node goes back to the pool";
    PRESWriterHistoryDriver_removeAllFilteredReadersFromInstance(driver, &instance);
    EXPECT_EQ(0, REDAInlineList_getSize(&instance.filteredReaders));
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&instance.filteredReaders));
}

} // namespace
