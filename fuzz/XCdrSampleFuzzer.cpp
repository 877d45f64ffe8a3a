/*
 * Received samples: the input's first byte picks one of a few fixed types and
 * the operation; the rest, in an exact-size heap block, is deserialized
 * (with its encapsulation header) and skipped through the type plug-in
 * entry points. Types: a final and an appendable structure of a string, a
 * bounded sequence and an optional member; a mutable structure; a union;
 * and a recursive node. Whatever the bytes, reads stay inside the data,
 * allocations are bounded by the data, and everything allocated is freed.
 */

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "FuzzSupport.h"
#include "osapi/Heap.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/TypePlugin.h"

namespace {

struct Record {
    int32_t *maybe;
    char *name;
    double value;
    QELXCdrSampleSequence shorts;
    char16_t *wide;
    uint8_t tail;
};

struct Node {
    int32_t value;
    QELXCdrSampleSequence children;
};

struct Choice {
    int32_t d;
    union {
        double x;
        char *text;
    } v;
};

QELCdrTypeCode g_primitives[24];

QELCdrTypeCode *primitive(int kind)
{
    QELCdrTypeCode *t = &g_primitives[kind];
    t->kind = (uint32_t)kind;
    t->defaultIndex = -1;
    return t;
}

QELCdrTypeCode *newType(uint32_t kind, const char *name)
{
    QELCdrTypeCode *t = (QELCdrTypeCode *)calloc(1, sizeof(QELCdrTypeCode));
    t->kind = kind;
    t->defaultIndex = -1;
    t->name = (char *)name;
    return t;
}

QELCdrTypeCode *bounded(uint32_t kind, uint32_t bound, QELCdrTypeCode *content)
{
    QELCdrTypeCode *t = newType(kind, nullptr);
    t->length = bound;
    t->contentType = content;
    return t;
}

void addMember(QELCdrTypeCode *t, const char *name, QELCdrTypeCode *type, uint8_t flags, int32_t id, int32_t label = 0)
{
    t->members = (QELCdrTypeCodeMember *)realloc(t->members, sizeof(QELCdrTypeCodeMember) * (t->memberCount + 1));
    QELCdrTypeCodeMember *m = &t->members[t->memberCount++];
    memset(m, 0, sizeof(*m));
    m->name = (char *)name;
    m->id = id;
    m->bits = -1;
    m->type = type;
    m->flags = flags;
    m->labelCount = 1;
    m->label = label;
}

void bind(QELCdrTypeCode *t, uint32_t size, std::initializer_list<uint32_t> offsets)
{
    QELXCdrSampleAccessInfo *info = (QELXCdrSampleAccessInfo *)calloc(1, sizeof(QELXCdrSampleAccessInfo));
    info->languageBinding = QEL_XCDR_BINDING_DYNAMIC_DATA;
    for (uint32_t &s : info->elementSizes) s = size;
    info->memberAccessInfos = (QELXCdrMemberAccessInfo *)calloc(offsets.size(), sizeof(QELXCdrMemberAccessInfo));
    size_t i = 0;
    for (uint32_t o : offsets) {
        for (uint32_t &x : info->memberAccessInfos[i].offsets) x = o;
        ++i;
    }
    t->sampleAccessInfo = info;
}

const uint8_t REQ = QEL_CDR_TYPECODE_MEMBER_REQUIRED;

QELCdrTypeCode *recordType(uint32_t flags)
{
    QELCdrTypeCode *t = newType(DDS_TK_STRUCT | flags, "Record");
    addMember(t, "maybe", primitive(DDS_TK_LONG), 0, 1);
    addMember(t, "name", bounded(DDS_TK_STRING, 64, nullptr), REQ, 2);
    addMember(t, "value", primitive(DDS_TK_DOUBLE), REQ, 3);
    addMember(t, "shorts", bounded(DDS_TK_SEQUENCE, 8, primitive(DDS_TK_SHORT)), REQ, 4);
    addMember(t, "wide", bounded(DDS_TK_WSTRING, QEL_CDR_TYPECODE_UNBOUNDED, nullptr), REQ, 5);
    addMember(t, "tail", primitive(DDS_TK_OCTET), REQ, 0x5000);
    bind(t, sizeof(Record), {offsetof(Record, maybe), offsetof(Record, name), offsetof(Record, value),
                             offsetof(Record, shorts), offsetof(Record, wide), offsetof(Record, tail)});
    return t;
}

struct Fixture {
    QELCdrTypeCode *types[5];
    QELXCdrInterpreterPrograms sets[5];
    QELXCdrTypePlugin plugins[5];
    Fixture()
    {
        FuzzSupport_quietLogs();
        types[0] = recordType(QEL_CDR_TYPECODE_FLAG_FINAL);
        types[1] = recordType(0);
        types[2] = recordType(QEL_CDR_TYPECODE_FLAG_MUTABLE);
        QELCdrTypeCode *choice = newType(DDS_TK_UNION, "Choice");
        choice->contentType = primitive(DDS_TK_LONG);
        addMember(choice, "x", primitive(DDS_TK_DOUBLE), REQ, 1, 1);
        addMember(choice, "text", bounded(DDS_TK_STRING, 16, nullptr), REQ, 2, 2);
        bind(choice, sizeof(Choice), {offsetof(Choice, d), offsetof(Choice, v), offsetof(Choice, v)});
        types[3] = choice;
        QELCdrTypeCode *node = newType(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Node");
        addMember(node, "value", primitive(DDS_TK_LONG), REQ, 1);
        addMember(node, "children", bounded(DDS_TK_SEQUENCE, 2, node), REQ, 2);
        bind(node, sizeof(Node), {offsetof(Node, value), offsetof(Node, children)});
        types[4] = node;
        QELXCdrProgramSetParameters p = {};
        p.generateXcdr1 = p.generateXcdr2 = p.generateLittleEndian = p.generateBigEndian = 1;
        p.generateFullSample = 1;
        p.resolveAliases = p.enumAsPrimitive = 1;
        p.externalStride = sizeof(void *);
        for (int i = 0; i < 5; ++i) {
            if (!QELXCdrInterpreterPrograms_initialize(&sets[i], types[i], &p,
                                                       QEL_XCDR_PROGRAM_DESERIALIZE | QEL_XCDR_PROGRAM_SKIP)) {
                abort();
            }
            memset(&plugins[i], 0, sizeof(plugins[i]));
            plugins[i].programs = &sets[i];
            plugins[i].deserializeOptions.substituteUnknownDiscriminators = 1;
        }
    }
};

void freeRecord(Record &r)
{
    if (r.maybe != nullptr) QELOsapiHeap_freeBufferNotAligned(r.maybe);
    if (r.name != nullptr) QELOsapiHeap_freeString(r.name);
    if (r.wide != nullptr) QELOsapiHeap_freeArray(r.wide);
}

/* A tree of nodes, each with room for two children, three levels deep; deeper data runs out of room. */
struct Tree {
    Node nodes[1 + 2 + 4 + 8];
    Tree()
    {
        memset(nodes, 0, sizeof(nodes));
        for (int i = 0; i < 15; ++i) {
            int child = 2 * i + 1;
            nodes[i].children = {child < 15 ? &nodes[child] : nullptr, 0, child < 15 ? 2u : 0u};
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    if (size < 1) return 0;
    int which = data[0] % 5;
    bool skip = (data[0] & 0x80) != 0;
    size_t n = size - 1;
    char *bytes = (char *)malloc(n > 0 ? n : 1);
    memcpy(bytes, data + 1, n);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes, (int32_t)n);
    QELXCdrTypePlugin *plugin = &fixture.plugins[which];
    if (skip) {
        QELXCdrTypePlugin_skip(plugin, &stream, QEL_TRUE, QEL_TRUE);
    } else if (which <= 2) {
        short shorts[8];
        Record r = {};
        r.shorts = {shorts, 0, 8};
        QELXCdrTypePlugin_deserializeSample(plugin, &r, &stream, QEL_TRUE, QEL_TRUE, nullptr);
        freeRecord(r);
    } else if (which == 3) {
        Choice c = {};
        QELXCdrTypePlugin_deserializeSample(plugin, &c, &stream, QEL_TRUE, QEL_TRUE, nullptr);
        if (c.d == 2 && c.v.text != nullptr) QELOsapiHeap_freeString(c.v.text);
    } else {
        Tree tree;
        QELXCdrTypePlugin_deserializeSample(plugin, &tree.nodes[0], &stream, QEL_TRUE, QEL_TRUE, nullptr);
    }
    if (stream.currentPosition < stream.bufferStart || stream.currentPosition > stream.bufferStart + stream.bufferLength) {
        abort();
    }
    plugin->context.nestingDepth = 0;
    free(bytes);
    return 0;
}
