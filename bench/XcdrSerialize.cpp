/*
 * Serializing and deserializing under XCDR2 little-endian, five types:
 * (a) a final structure of 32 longs, (b) a structure holding a 1 KiB sequence
 * of octets, (c) a structure of 8 strings and a sequence of 8 nested
 * structures, (d) a sequence of 100 strings, (e) a mutable structure with
 * optional members (one present, one absent). Each runs beside memcpy of the same bytes (the floor) and beside
 * Cyclone DDS's serializer on the same C structs, the three timed in turn in
 * the same iterations; the counters give our time as a ratio of each. Goals: within 2x of memcpy for (a) and (b), at most 1x
 * of Cyclone for all five.
 */
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "dds/dds.h"
#include "dds/ddsi/ddsi_cdrstream.h"

#include "BenchTypes.h"
#include "cdr/TypeCodeBuilder.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/ProgramSupport.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/TypePluginProgramGeneration.h"

namespace {

/* ---- Our binding over the generated structs: offsets, and sequences as Cyclone lays them out ---- */

struct AccessRecord {
    QELXCdrSampleAccessInfo info;
    std::vector<QELXCdrMemberAccessInfo> members;
};
std::vector<AccessRecord *> g_records;

QELXCdrSampleAccessInfo *bindType(QELCdrTypeCode *type, uint32_t size, std::vector<size_t> offsets)
{
    AccessRecord *r = new AccessRecord();
    memset(&r->info, 0, sizeof(r->info));
    r->info.languageBinding = QEL_XCDR_BINDING_DYNAMIC_DATA;
    for (uint32_t &s : r->info.elementSizes)
        s = size;
    for (size_t offset : offsets) {
        QELXCdrMemberAccessInfo m;
        memset(&m, 0, sizeof(m));
        for (uint32_t &o : m.offsets)
            o = (uint32_t)offset;
        r->members.push_back(m);
    }
    r->info.memberAccessInfos = r->members.empty() ? nullptr : r->members.data();
    type->sampleAccessInfo = &r->info;
    g_records.push_back(r);
    return &r->info;
}

QELXCdrAccessResult sequenceGet(void *container, uint32_t *length, uint64_t offset, uint32_t, const DDS_TypeCode *,
                                const DDS_TypeCode_Member *, uint8_t, void *)
{
    dds_sequence_t *s = (dds_sequence_t *)((char *)container + offset);
    QELXCdrAccessResult r = {};
    if (length != nullptr)
        *length = s->_length;
    r.address = length != nullptr ? (void *)s->_buffer : (void *)s;
    return r;
}

QELXCdrAccessResult sequencePrepare(uint8_t *error, void *container, uint32_t count, uint64_t offset,
                                    const DDS_TypeCode *type, const DDS_TypeCode_Member *, uint8_t, uint8_t, void *)
{
    dds_sequence_t *s = (dds_sequence_t *)((char *)container + offset);
    QELXCdrAccessResult r = {};
    if (count > s->_maximum) {
        const DDS_TypeCode *element = type->contentType;
        size_t size = element->sampleAccessInfo != nullptr ? element->sampleAccessInfo->elementSizes[0] : 1;
        void *grown = dds_realloc_zero(s->_buffer, (size_t)count * size);
        if (grown == nullptr) {
            *error = 1;
            return r;
        }
        s->_buffer = (uint8_t *)grown;
        s->_maximum = count;
        s->_release = true;
    }
    s->_length = count;
    r.address = s->_buffer;
    return r;
}

QELCdrTypeCode *sequence(QELCdrTypeCode *element)
{
    QELCdrTypeCode *seq = tcBounded(DDS_TK_SEQUENCE, QEL_CDR_TYPECODE_UNBOUNDED, element);
    QELXCdrSampleAccessInfo *info = bindType(seq, sizeof(dds_sequence_t), {});
    info->getMember = sequenceGet;
    info->prepareMember = sequencePrepare;
    info->getMemberPointerOnly = 1;
    return seq;
}

QELCdrTypeCode *prims32Type()
{
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Bench::Prims32");
    std::vector<size_t> offsets;
    for (int i = 0; i < 32; ++i) {
        tcAddMember(t, ("a" + std::to_string(i)).c_str(), tcPrimitive(DDS_TK_LONG));
        offsets.push_back(offsetof(Bench_Prims32, a0) + 4 * (size_t)i);
    }
    bindType(t, sizeof(Bench_Prims32), offsets);
    return t;
}

QELCdrTypeCode *octetsType()
{
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Bench::Octets");
    tcAddMember(t, "id", tcPrimitive(DDS_TK_LONG));
    tcAddMember(t, "data", sequence(tcPrimitive(DDS_TK_OCTET)));
    bindType(t, sizeof(Bench_Octets), {offsetof(Bench_Octets, id), offsetof(Bench_Octets, data)});
    return t;
}

QELCdrTypeCode *textsType()
{
    QELCdrTypeCode *item = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Bench::Item");
    tcAddMember(item, "id", tcPrimitive(DDS_TK_LONG));
    tcAddMember(item, "value", tcPrimitive(DDS_TK_DOUBLE));
    bindType(item, sizeof(Bench_Item), {offsetof(Bench_Item, id), offsetof(Bench_Item, value)});
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Bench::Texts");
    std::vector<size_t> offsets;
    for (int i = 0; i < 8; ++i) {
        tcAddMember(t, ("s" + std::to_string(i)).c_str(), tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
        offsets.push_back(offsetof(Bench_Texts, s0) + sizeof(char *) * (size_t)i);
    }
    tcAddMember(t, "items", sequence(item));
    offsets.push_back(offsetof(Bench_Texts, items));
    bindType(t, sizeof(Bench_Texts), offsets);
    return t;
}

QELCdrTypeCode *namesType()
{
    QELCdrTypeCode *text = tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED);
    bindType(text, sizeof(char *), {}); /* the sequence's elements are text pointers */
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Bench::Names");
    tcAddMember(t, "texts", sequence(text));
    bindType(t, sizeof(Bench_Names), {offsetof(Bench_Names, texts)});
    return t;
}

QELCdrTypeCode *optionalsType()
{
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Bench::Optionals");
    tcAddMember(t, "id", tcPrimitive(DDS_TK_LONG));
    tcAddMember(t, "a", tcPrimitive(DDS_TK_LONG), 0);
    tcAddMember(t, "b", tcPrimitive(DDS_TK_DOUBLE), 0);
    tcAddMember(t, "c", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    tcAddMember(t, "tail", tcPrimitive(DDS_TK_LONG));
    bindType(t, sizeof(Bench_Optionals),
             {offsetof(Bench_Optionals, id), offsetof(Bench_Optionals, a), offsetof(Bench_Optionals, b),
              offsetof(Bench_Optionals, c), offsetof(Bench_Optionals, tail)});
    return t;
}

/* ---- One case: its type, a filled sample, both sides' programs and buffers ---- */

struct Case {
    QELCdrTypeCode *type = nullptr;
    const dds_topic_descriptor_t *desc = nullptr;
    std::vector<unsigned char> sample;
    QELXCdrProgram *serialize = nullptr;
    QELXCdrProgram *deserialize = nullptr;
    std::vector<unsigned char> out = std::vector<unsigned char>(8192);
    std::vector<unsigned char> ours;   /* our bytes of the sample */
    std::vector<unsigned char> theirs; /* Cyclone's */
    std::vector<unsigned char> copy = std::vector<unsigned char>(8192);
    /* Kept across calls as the type plug-in keeps its own: zeroing it per call is no part of a sample's cost. */
    QELXCdrExecutionContext context = {};
};

QELXCdrProgramParameters parameters()
{
    QELXCdrProgramParameters p = {};
    p.littleEndian = 1;
    p.xcdr2 = 1;
    p.resolveAliases = 1;
    p.enumAsPrimitive = 1;
    p.flattenTypes = 1;
    p.externalStride = sizeof(void *);
    return p;
}

size_t ourSerialize(Case &c, const void *sample)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)c.out.data(), (int32_t)c.out.size());
    QELCdrStream_setEndianness(&stream, 1);
    stream.zeroPadding = 1;
    /* As the type plug-in does: a plain structure's one block is copied before anything else is looked at. */
    bool ok = QELXCdrInterpreter_serializeBlock(&stream, sample, c.serialize) ||
              (c.serialize->fastPathAllowed
                   ? QELXCdrInterpreter_fastSerializeSample(&stream, sample, c.type, c.serialize, &c.context)
                   : QELXCdrInterpreter_fullSerializeSample(&stream, sample, c.type, c.serialize, &c.context));
    return ok ? (size_t)(stream.currentPosition - stream.bufferStart) : 0;
}

bool ourDeserialize(Case &c, void *sample)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)c.ours.data(), (int32_t)c.ours.size());
    QELCdrStream_setEndianness(&stream, 1);
    QELXCdrDeserializeOptions options = {};
    if (QELXCdrInterpreter_deserializeBlock(sample, &stream, c.deserialize))
        return true;
    return (c.deserialize->fastPathAllowed
                ? QELXCdrInterpreter_fastDeserializeSample(sample, &stream, c.type, c.deserialize, &options, &c.context)
                : QELXCdrInterpreter_fullDeserializeSample(sample, &stream, c.type, c.deserialize, &options,
                                                           &c.context)) != 0;
}

size_t cycloneSerialize(Case &c, const void *sample)
{
    dds_ostream_t os;
    os.m_buffer = c.out.data();
    os.m_size = (uint32_t)c.out.size();
    os.m_index = 0;
    os.m_xcdr_version = CDR_ENC_VERSION_2;
    dds_stream_write_with_byte_order(&os, (const char *)sample, c.desc->m_ops, DDSRT_BOSEL_LE);
    return os.m_index;
}

void cycloneDeserialize(Case &c, void *sample)
{
    dds_istream_t is;
    dds_istream_init(&is, (uint32_t)c.theirs.size(), c.theirs.data(), CDR_ENC_VERSION_2);
    dds_stream_read(&is, (char *)sample, c.desc->m_ops);
}

std::vector<std::string> g_texts;
const int CASES = 5;

Case *makeCase(int which)
{
    Case *c = new Case();
    switch (which) {
    case 0: {
        c->type = prims32Type();
        c->desc = &Bench_Prims32_desc;
        c->sample.assign(sizeof(Bench_Prims32), 0);
        int32_t *values = (int32_t *)c->sample.data();
        for (int i = 0; i < 32; ++i)
            values[i] = i * 7919;
        break;
    }
    case 1: {
        c->type = octetsType();
        c->desc = &Bench_Octets_desc;
        c->sample.assign(sizeof(Bench_Octets), 0);
        Bench_Octets *s = (Bench_Octets *)c->sample.data();
        s->id = 42;
        static std::vector<uint8_t> data(1024);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (uint8_t)(i * 31);
        s->data._buffer = data.data();
        s->data._length = s->data._maximum = 1024;
        break;
    }
    case 3: {
        c->type = namesType();
        c->desc = &Bench_Names_desc;
        c->sample.assign(sizeof(Bench_Names), 0);
        Bench_Names *s = (Bench_Names *)c->sample.data();
        static std::vector<std::string> texts;
        static std::vector<char *> pointers;
        for (int i = 0; i < 100; ++i)
            texts.push_back("name number " + std::to_string(i));
        for (std::string &text : texts)
            pointers.push_back(&text[0]);
        s->texts._buffer = pointers.data();
        s->texts._length = s->texts._maximum = 100;
        break;
    }
    case 4: {
        c->type = optionalsType();
        c->desc = &Bench_Optionals_desc;
        c->sample.assign(sizeof(Bench_Optionals), 0);
        Bench_Optionals *s = (Bench_Optionals *)c->sample.data();
        static int32_t a = -17;
        static char text[] = "an optional neighbour";
        s->id = 7;
        s->a = &a;
        s->b = nullptr;
        s->c = text;
        s->tail = 99;
        break;
    }
    default: {
        c->type = textsType();
        c->desc = &Bench_Texts_desc;
        c->sample.assign(sizeof(Bench_Texts), 0);
        Bench_Texts *s = (Bench_Texts *)c->sample.data();
        g_texts.reserve(8);
        char **strings = &s->s0;
        for (int i = 0; i < 8; ++i) {
            g_texts.push_back("text number " + std::to_string(i) + " of the sample");
            strings[i] = &g_texts.back()[0];
        }
        static Bench_Item items[8];
        for (int i = 0; i < 8; ++i)
            items[i] = Bench_Item{i, i * 0.5};
        s->items._buffer = items;
        s->items._length = s->items._maximum = 8;
        break;
    }
    }
    QELXCdrProgramParameters p = parameters();
    c->serialize = QELXCdrInterpreter_generateTypePluginProgram(c->type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    c->deserialize = QELXCdrInterpreter_generateTypePluginProgram(c->type, nullptr, QEL_XCDR_PROGRAM_DESERIALIZE, &p);
    if (c->serialize == nullptr || c->deserialize == nullptr) {
        fprintf(stderr, "no programs for case %d\n", which);
        abort();
    }
    size_t n = ourSerialize(*c, c->sample.data());
    c->ours.assign(c->out.begin(), c->out.begin() + (long)n);
    n = cycloneSerialize(*c, c->sample.data());
    c->theirs.assign(c->out.begin(), c->out.begin() + (long)n);
    if (c->ours != c->theirs)
        fprintf(stderr, "case %d: our bytes differ from Cyclone's (%zu and %zu bytes)\n", which, c->ours.size(),
                c->theirs.size());
    return c;
}

Case &caseOf(int which)
{
    static Case *cases[CASES] = {makeCase(0), makeCase(1), makeCase(2), makeCase(3), makeCase(4)};
    return *cases[which];
}

/* Frees what our deserialization allocated in a sample of case (c). */
void freeTexts(Bench_Texts *s)
{
    char **strings = &s->s0;
    for (int i = 0; i < 8; ++i) {
        if (strings[i] != nullptr)
            QELOsapiHeap_freeString(strings[i]);
    }
    dds_free(s->items._buffer);
}

void freeOurs(int which, void *sample)
{
    if (which == 1)
        dds_free(((Bench_Octets *)sample)->data._buffer);
    if (which == 2)
        freeTexts((Bench_Texts *)sample);
    if (which == 3) {
        Bench_Names *names = (Bench_Names *)sample;
        for (uint32_t i = 0; i < names->texts._length; ++i)
            QELOsapiHeap_freeString(names->texts._buffer[i]);
        dds_free(names->texts._buffer);
    }
    if (which == 4) {
        Bench_Optionals *optionals = (Bench_Optionals *)sample;
        QELXCdrHeap_freeBuffer((unsigned char *)optionals->a, QEL_OSAPI_HEAP_TAG_BUFFER);
        QELXCdrHeap_freeBuffer((unsigned char *)optionals->b, QEL_OSAPI_HEAP_TAG_BUFFER);
        QELOsapiHeap_freeString(optionals->c);
    }
}

/*
 * Ours, memcpy of the same bytes and Cyclone, each timed over a batch of
 * calls in turn within every iteration. On a shared machine a batch now and
 * then loses the processor: the fastest batch of each side is its time, and
 * the three fastest, taken under the same load, give the ratios.
 */
const int BATCH = 256;

struct Side {
    double fastest = 0;
    template <typename Op>
    void time(Op op)
    {
        auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < BATCH; ++k)
            op();
        double nanos =
            (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                .count() /
            BATCH;
        if (fastest == 0 || nanos < fastest)
            fastest = nanos;
    }
};

void report(benchmark::State &state, int which, const Side &ours, const Side &copy, const Side &cyclone)
{
    state.counters["ours_ns"] = ours.fastest;
    state.counters["memcpy_ns"] = copy.fastest;
    state.counters["cyclone_ns"] = cyclone.fastest;
    state.counters["x_memcpy"] = ours.fastest / copy.fastest;
    state.counters["x_cyclone"] = ours.fastest / cyclone.fastest;
    state.SetBytesProcessed((int64_t)state.iterations() * BATCH * (int64_t)caseOf(which).ours.size());
}

void copyBytes(Case &c)
{
    memcpy(c.copy.data(), c.ours.data(), c.ours.size());
    benchmark::DoNotOptimize(c.copy.data());
    benchmark::ClobberMemory();
}

void BM_OursSerialize(benchmark::State &state)
{
    int which = (int)state.range(0);
    Case &c = caseOf(which);
    Side ours, copy, cyclone;
    for (auto _ : state) {
        ours.time([&] { benchmark::DoNotOptimize(ourSerialize(c, c.sample.data())); });
        copy.time([&] { copyBytes(c); });
        cyclone.time([&] { benchmark::DoNotOptimize(cycloneSerialize(c, c.sample.data())); });
    }
    report(state, which, ours, copy, cyclone);
}

void BM_OursDeserialize(benchmark::State &state)
{
    int which = (int)state.range(0);
    Case &c = caseOf(which);
    std::vector<unsigned char> target(c.sample.size(), 0);
    std::vector<unsigned char> theirTarget(c.sample.size(), 0);
    Side ours, copy, cyclone;
    for (auto _ : state) {
        ours.time([&] { benchmark::DoNotOptimize(ourDeserialize(c, target.data())); });
        copy.time([&] { copyBytes(c); });
        cyclone.time([&] { cycloneDeserialize(c, theirTarget.data()); });
    }
    freeOurs(which, target.data());
    dds_stream_free_sample(theirTarget.data(), c.desc->m_ops);
    report(state, which, ours, copy, cyclone);
}

void BM_Memcpy(benchmark::State &state)
{
    Case &c = caseOf((int)state.range(0));
    size_t n = c.ours.size();
    for (auto _ : state) {
        memcpy(c.copy.data(), c.ours.data(), n);
        benchmark::DoNotOptimize(c.copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
}

void BM_CycloneSerialize(benchmark::State &state)
{
    Case &c = caseOf((int)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(cycloneSerialize(c, c.sample.data()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.theirs.size());
}

void BM_CycloneDeserialize(benchmark::State &state)
{
    Case &c = caseOf((int)state.range(0));
    std::vector<unsigned char> target(c.sample.size(), 0);
    for (auto _ : state)
        cycloneDeserialize(c, target.data());
    dds_stream_free_sample(target.data(), c.desc->m_ops);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.theirs.size());
}

/*
 * Argument: 0 the 32 longs, 1 the 1 KiB octet sequence, 2 the strings and nested sequence, 3 the 100 strings,
 * 4 the mutable structure with optional members.
 */
BENCHMARK(BM_OursSerialize)->DenseRange(0, CASES - 1);
BENCHMARK(BM_CycloneSerialize)->DenseRange(0, CASES - 1);
BENCHMARK(BM_OursDeserialize)->DenseRange(0, CASES - 1);
BENCHMARK(BM_CycloneDeserialize)->DenseRange(0, CASES - 1);
BENCHMARK(BM_Memcpy)->DenseRange(0, CASES - 1);

} // namespace

BENCHMARK_MAIN();
