#include <string.h>

#include "xcdr/FullSerialize.h"
#include "xcdr/MemberAccess.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/SerializedSize.h"

/* Recursive types nest through sequences and optional members: the walk stops past this depth. */
#define QEL_XCDR_SIZE_MAX_DEPTH 64

namespace {

enum Mode { EXACT, MAXIMUM, MINIMUM };

/*
 * A counting stream: a position and the origin alignments count from. The maximum measures a nested type
 * from the origin of its container, while the writer leaves the origin where the type's last XCDR1 parameter
 * header or end of member list put it: 4-aligned, so either in the container's phase modulo 8 or 4 off it.
 * shifted tells that it may be 4 off; what follows then lies as if it started up to 4 bytes later, which only
 * an 8-byte alignment can show, so those 4 bytes are counted at the next one.
 */
struct Counter {
    uint64_t position;
    uint64_t origin;
    bool shifted = false;
    void align(uint32_t a)
    {
        if (shifted && a > 4) {
            shifted = false;
            position += 4;
        }
        if (a > 1) {
            uint64_t offset = position - origin;
            position += (a - offset % a) % a;
        }
    }
    void add(uint64_t n) { position += n; }
};

struct Walk {
    Mode mode;
    QELXCdrExecutionContext *context;
    const DDS_TypeCode *topType;
    int depth;
    bool limit;
};

const QELXCdrSampleAccessInfo *infoOf(const DDS_TypeCode *type) { return type != nullptr ? type->sampleAccessInfo : nullptr; }

uint32_t elementSizeOf(const DDS_TypeCode *type, uint32_t fallback)
{
    const QELXCdrSampleAccessInfo *info = infoOf(type);
    return (info != nullptr && info->elementSizes[0] != 0 && info->elementSizes[0] != 0xFFFFFFFFu) ? info->elementSizes[0]
                                                                                                    : fallback;
}

bool failWith(Walk &w, int32_t kind, const QELXCdrInstruction *in, const DDS_TypeCode *type, uint32_t a = 0,
              uint32_t b = 0)
{
    uint32_t values[2] = {a, b};
    QELXCdrInterpreter_reportSkipError(values, "QELXCdrInterpreter_getSerSampleSize", in, kind, type);
    (void)w;
    return false;
}

bool walk(Walk &w, Counter &c, const void *sample, const QELXCdrProgram *program);

/* Sizes count repeated elements one by one until their alignment phase repeats, then by whole periods. */
template <typename Element>
bool repeat(Counter &c, uint64_t count, Element element)
{
    uint64_t phases[17];
    uint64_t starts[17];
    for (uint64_t done = 0; done < count;) {
        uint32_t tracked = 0;
        bool jumped = false;
        while (done < count) {
            uint64_t phase = (c.position - c.origin) % 8 + (c.shifted ? 8 : 0);
            for (uint32_t k = 0; k < tracked; ++k) {
                if (phases[k] == phase) {
                    uint64_t period = tracked - k;
                    uint64_t bytes = c.position - starts[k];
                    uint64_t whole = (count - done) / period;
                    c.add(whole * bytes);
                    done += whole * period;
                    jumped = true;
                    break;
                }
            }
            if (jumped || done >= count) break;
            if (tracked < 17) {
                phases[tracked] = phase;
                starts[tracked] = c.position;
                ++tracked;
            }
            if (!element(done)) return false;
            ++done;
        }
        if (jumped) {
            for (; done < count; ++done) {
                if (!element(done)) return false;
            }
        }
    }
    return true;
}

uint64_t textCount(const void *text, uint32_t characterSize)
{
    if (text == nullptr) return 0;
    if (characterSize == 1) return strlen((const char *)text) + 1;
    uint64_t n = 0;
    while (((const char16_t *)text)[n] != 0) ++n;
    return n + 1;
}

/* Maximum bytes of one string of the instruction's bound. */
void countMaxString(Counter &c, const QELXCdrInstruction &in)
{
    c.align(4);
    c.add(4);
    c.align(in.u2.characterSize);
    uint64_t characters = in.u1.maxLength;
    if (in.u2.characterSize == 2) characters -= 1;
    c.add(characters * in.u2.characterSize);
}

/*
 * Routines that count on a stream (string sizes, the size functions of type
 * hooks) see the context's counting stream at the walk's position; what they
 * add is taken back into the walk. Without a counting stream in the context
 * one is made for the call over a dummy origin: its bytes are never touched.
 */
alignas(8) char countingOrigin[8];

struct CountingView {
    QELXCdrExecutionContext *context;
    QELCdrStream own;
    QELCdrStream *stream;
    char *savedPosition;
    bool installed;

    CountingView(QELXCdrExecutionContext *ctx, const Counter &c) : context(ctx), installed(false)
    {
        stream = ctx->countingStream;
        if (stream == nullptr) {
            QELCdrStream_init(&own);
            QELCdrStream_setBuffer(&own, countingOrigin, 0x7FFFFFFF);
            own.encapsulationId = QEL_CDR_ENCAPSULATION_ID_CDR_LE;
            own.streamEndianness = 1;
            own.nativeEndianness = 1;
            stream = &own;
            ctx->countingStream = &own;
            installed = true;
        }
        savedPosition = stream->currentPosition;
        stream->currentPosition = stream->alignmentOrigin + (c.position - c.origin);
    }
    /* Bytes the stream advanced since the view was made. */
    uint64_t advance(const Counter &c) const
    {
        return (uint64_t)(stream->currentPosition - (stream->alignmentOrigin + (c.position - c.origin)));
    }
    ~CountingView()
    {
        stream->currentPosition = savedPosition;
        if (installed)
            context->countingStream = nullptr;
    }
};

bool stringFromSample(Walk &w, Counter &c, const QELXCdrProgram *program, const QELXCdrInstruction &in,
                      const void *sample)
{
    CountingView view(w.context, c);
    if (!QELXCdrInterpreter_skipStringFromSample(view.stream, program, &in, sample, w.topType, w.context->userParam)) {
        return false;
    }
    c.add(view.advance(c));
    return true;
}

/* The size function of the member type's hooks, when it has one for this walk: *called tells. */
bool sizeByHooks(Walk &w, Counter &c, const void *element, const QELXCdrInstruction &in, bool *called)
{
    *called = false;
    uint8_t family = QELXCdrOpcode_getFamily(in.opcode);
    if (family != QEL_XCDR_OPCODE_COMPLEX && family != QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX)
        return true;
    const QELCdrTypeHooks *hooks = in.u1.typeHooks;
    if (hooks == nullptr)
        return true;
    QELXCdrExecutionContext *context = w.context;
    uint16_t id = context->encapsulationId;
    CountingView view(context, c);
    switch (w.mode) {
    case EXACT:
        if (hooks->getSerializedSize == nullptr)
            return true;
        if (element == nullptr)
            return failWith(w, 23, &in, w.topType);
        hooks->getSerializedSize(context->pluginParam, 0, id, (uint32_t)(c.position - c.origin), element);
        break;
    case MAXIMUM: {
        uint32_t (*max)(void *, uint32_t *, uint8_t, uint16_t, uint32_t) =
            context->keyOnly ? hooks->getKeyMaxSerializedSize : hooks->getMaxSerializedSize;
        if (max == nullptr)
            return true;
        max(context->pluginParam, &context->sizeLimitReached, 0, id, 0);
        if (context->sizeLimitReached)
            w.limit = true;
        break;
    }
    case MINIMUM:
        if (hooks->getMinSerializedSize == nullptr)
            return true;
        hooks->getMinSerializedSize(context->pluginParam, 0, id, 0);
        break;
    }
    *called = true;
    c.add(view.advance(c));
    return true;
}

bool nested(Walk &w, Counter &c, const void *element, const QELXCdrInstruction &in)
{
    const QELXCdrProgram *p = in.u2.nestedProgram;
    if (p == nullptr) return false;
    if (w.depth >= QEL_XCDR_SIZE_MAX_DEPTH) return failWith(w, 23, &in, w.topType);
    uint8_t savedOmit = w.context->omitDelimiters;
    w.context->currentProgram = const_cast<QELXCdrProgram *>(p);
    w.context->currentTypeCode = in.type;
    w.context->omitDelimiters = in.primitiveKind == 1 ? 1 : 0;
    w.depth++;
    bool ok;
    bool byHooks = false;
    if (!sizeByHooks(w, c, element, in, &byHooks)) {
        ok = false;
    } else if (byHooks) {
        ok = true;
    } else if (w.mode != EXACT && p->instructionCount == 0 && p->isUnbounded && w.mode == MAXIMUM) {
        w.limit = true;
        ok = true;
    } else if (w.mode != EXACT && p->instructionCount == 0 && p->precomputedSize != 0) {
        c.add(p->precomputedSize);
        ok = true;
    } else {
        ok = walk(w, c, element, p);
    }
    w.depth--;
    w.context->omitDelimiters = savedOmit;
    return ok;
}

bool walk(Walk &w, Counter &c, const void *sample, const QELXCdrProgram *program)
{
    if (w.mode == MAXIMUM && program->isUnbounded) {
        w.limit = true;
        return true;
    }
    const uint8_t omit = w.context->omitDelimiters;
    const uint64_t savedOrigin = c.origin;
    bool isUnion = program->discriminatorKind != 0;
    bool pending = isUnion;
    uint64_t afterDiscriminator = 0;
    bool haveBest = false;
    bool shiftedAfterDiscriminator = false; /* as each member starts */
    bool anyShifted = false;                /* some member may leave the origin 4 off */
    uint64_t best = 0;
    bool sentinel = false;
    bool windowOpen = false;
    uint32_t end = program->instructionCount;
    const void *discriminatorAddress = nullptr;
    for (uint32_t i = 0; i < end; ++i) {
        if (w.limit) return true;
        const QELXCdrInstruction &in = program->instructions[i];
        uint8_t family = QELXCdrOpcode_getFamily(in.opcode);
        switch (family) {
        case QEL_XCDR_OPCODE_DHEADER:
            if (!omit) {
                c.align(4);
                c.add(4);
            }
            break;
        case QEL_XCDR_OPCODE_SENTINEL:
            if (isUnion && w.mode != EXACT) {
                sentinel = !omit || program->baseTypeSentinel;
            } else if (!omit || program->baseTypeSentinel) {
                c.origin = savedOrigin;
                c.align(4);
                c.add(4);
                if (w.mode == EXACT)
                    c.origin = c.position; /* as written: what follows the list aligns from its end */
                else if (w.mode == MAXIMUM)
                    c.shifted = true; /* the writer's origin moves to the end of the list, 4 off or not */
            }
            break;
        case QEL_XCDR_OPCODE_MEMBER_HEADER: {
            const QELXCdrInstruction *next = i + 1 < end ? &program->instructions[i + 1] : nullptr;
            bool optional = next != nullptr && next->storageKind == QEL_XCDR_STORAGE_OPTIONAL;
            bool present = true;
            if (w.mode == EXACT && optional) {
                present = QELXCdrInterpreter_getMemberAddress(program, next, sample, w.context) != nullptr;
            } else if (w.mode == MINIMUM && optional) {
                present = false;
            }
            bool isMutable = program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE;
            if (!present && isMutable) {
                ++i;
                break;
            }
            if (program->isXcdr2) {
                if (isMutable) {
                    c.align(4);
                    c.add(in.u1.header.lengthCode == 4 ? 8 : 4);
                } else {
                    c.add(1);
                }
            } else {
                uint8_t form = in.u1.header.memberHeaderForm;
                bool extended = w.mode == MAXIMUM || form == QEL_XCDR_MEMBER_HEADER_EXTENDED ||
                                (form == QEL_XCDR_MEMBER_HEADER_CONTEXT && w.context->extendedHeaders);
                c.origin = savedOrigin;
                c.align(4);
                c.add(extended ? 12 : 4);
                c.origin = c.position; /* the body counts inside the header's window */
                c.shifted = false;     /* from the origin the header sets, as the writer's */
                windowOpen = present;
            }
            if (!present) ++i;
            break;
        }
        case QEL_XCDR_OPCODE_PRIMITIVE:
            if (pending && i == (uint32_t)program->discriminatorIndex) {
                discriminatorAddress = w.mode == EXACT ? QELXCdrInterpreter_getMemberAddress(program, &in, sample, w.context)
                                                       : nullptr;
                if (w.mode == EXACT && discriminatorAddress == nullptr) return failWith(w, 23, &in, w.topType);
                c.align(in.alignment);
                c.add(in.count);
            } else {
                c.align(in.alignment);
                c.add(in.count);
            }
            break;
        case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE:
        case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX: {
            bool complex = family == QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX;
            /* The bounds take the same steps for every sequence of an array: counted by periods, not one by one. */
            if (w.mode == MINIMUM) {
                repeat(c, in.count, [&](uint64_t) {
                    c.align(4);
                    c.add(4);
                    return true;
                });
                break;
            }
            if (w.mode == MAXIMUM) {
                const uint64_t bound = in.type->length;
                if (!repeat(c, in.count, [&](uint64_t) {
                        c.align(4);
                        c.add(4);
                        if (!complex) {
                            c.align(in.alignment);
                            c.add(bound * in.wireElementSize);
                            return true;
                        }
                        return repeat(c, bound, [&](uint64_t) { return nested(w, c, nullptr, in); });
                    })) {
                    return false;
                }
                break;
            }
            char *address = QELXCdrInterpreter_getMemberAddress(program, &in, sample, w.context);
            if (address == nullptr) return failWith(w, 40, &in, w.topType);
            uint32_t seqStride = elementSizeOf(in.type, (uint32_t)sizeof(QELXCdrSampleSequence));
            for (uint32_t k = 0; k < in.count; ++k) {
                char *element = in.storageKind == QEL_XCDR_STORAGE_EXTERNAL ? QELXCdrInterpreter_resolveExternal(program, address, k)
                                                                             : address + (size_t)k * seqStride;
                if (element == nullptr) return failWith(w, 40, &in, w.topType);
                const void *buffer = nullptr;
                uint32_t length = 0;
                const QELXCdrSampleAccessInfo *info = infoOf(in.type);
                if (info != nullptr && info->getMember != nullptr) {
                    QELXCdrAccessResult r = info->getMember(const_cast<void *>(sample), &length,
                                                            (uint64_t)(element - (const char *)sample), 0, in.type,
                                                            in.member, 0, w.context->userParam);
                    buffer = r.address;
                } else {
                    buffer = ((const QELXCdrSampleSequence *)element)->buffer;
                    length = ((const QELXCdrSampleSequence *)element)->length;
                }
                if (in.type->length < QEL_CDR_TYPECODE_UNBOUNDED && length > in.type->length) {
                    return failWith(w, 25, &in, w.topType, length, in.type->length);
                }
                c.align(4);
                c.add(4);
                if (length == 0) continue;
                if (!complex) {
                    c.align(in.alignment);
                    c.add((uint64_t)length * in.wireElementSize);
                    continue;
                }
                uint32_t elementSize = elementSizeOf(in.elementType, 0);
                if (buffer == nullptr || elementSize == 0) return failWith(w, 23, &in, w.topType);
                for (uint32_t e = 0; e < length; ++e) {
                    if (!nested(w, c, (const char *)buffer + (size_t)e * elementSize, in)) return false;
                }
            }
            break;
        }
        case QEL_XCDR_OPCODE_STRING:
        case QEL_XCDR_OPCODE_WSTRING:
        case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING:
        case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING: {
            bool isSequence = family == QEL_XCDR_OPCODE_SEQUENCE_OF_STRING || family == QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING;
            if (w.mode == EXACT) {
                if (!stringFromSample(w, c, program, in, sample)) return false;
            } else if (w.mode == MINIMUM) {
                repeat(c, in.count, [&](uint64_t) {
                    c.align(4);
                    c.add(4);
                    if (!isSequence && in.u2.characterSize == 1) {
                        c.add(1);
                    } else if (!isSequence && in.u2.characterSize == 4) {
                        c.add(4);
                    }
                    return true;
                });
            } else {
                /*
                 * Every string of an array or sequence bound takes the same steps: a bound of a billion
                 * strings is counted by periods, not walked string by string.
                 */
                repeat(c, in.count, [&](uint64_t) {
                    if (!isSequence) {
                        countMaxString(c, in);
                        return true;
                    }
                    c.align(4);
                    c.add(4);
                    return repeat(c, in.type->length, [&](uint64_t) {
                        countMaxString(c, in);
                        return true;
                    });
                });
            }
            break;
        }
        case QEL_XCDR_OPCODE_COMPLEX: {
            if (w.mode == EXACT) {
                char *address = QELXCdrInterpreter_getMemberAddress(program, &in, sample, w.context);
                if (address == nullptr) return failWith(w, 23, &in, w.topType);
                /* An enumeration discriminator of its own program: its value selects the branch below. */
                if (pending && i == (uint32_t)program->discriminatorIndex)
                    discriminatorAddress = address;
                uint32_t elementSize = elementSizeOf(in.type, 0);
                for (uint32_t k = 0; k < in.count; ++k) {
                    char *element = in.storageKind == QEL_XCDR_STORAGE_EXTERNAL
                                        ? QELXCdrInterpreter_resolveExternal(program, address, k)
                                        : address + (size_t)k * elementSize;
                    if (element == nullptr) return failWith(w, 40, &in, w.topType);
                    if (!nested(w, c, element, in)) return false;
                }
            } else if (!repeat(c, in.count, [&](uint64_t) { return nested(w, c, nullptr, in); })) {
                return false;
            }
            break;
        }
        default: return failWith(w, 23, &in, w.topType);
        }
        if (windowOpen && family != QEL_XCDR_OPCODE_MEMBER_HEADER) {
            /* Closing a parameter window pads the body to 4 and leaves the origin at the body, as serialization does. */
            windowOpen = false;
            c.align(4);
            if (isUnion && !pending && w.mode == EXACT &&
                QELXCdrOpcode_getFamily(program->instructions[program->instructionCount - 1].opcode) ==
                    QEL_XCDR_OPCODE_SENTINEL) {
                /* The selected branch is the union's only member: the sentinel follows it, not the next branch. */
                i = program->instructionCount - 2;
                end = program->instructionCount;
            }
        }
        if (pending && i == (uint32_t)program->discriminatorIndex) {
            pending = false;
            afterDiscriminator = c.position;
            shiftedAfterDiscriminator = c.shifted;
            if (w.mode == EXACT) {
                int32_t value = QELXCdrInterpreter_readDiscriminator(program, discriminatorAddress);
                int32_t position = QELXCdrInterpreter_selectUnionMember(program, value);
                if (program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE && !program->isXcdr2)
                    c.origin = savedOrigin;
                bool isMutable = program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE;
                if (position < 0 && isMutable && !program->isXcdr2 &&
                    QELXCdrOpcode_getFamily(program->instructions[program->instructionCount - 1].opcode) ==
                        QEL_XCDR_OPCODE_SENTINEL) {
                    /* No branch: the end of the member list is still written. */
                    i = program->instructionCount - 2;
                    end = program->instructionCount;
                    continue;
                }
                if (position < 0)
                    break;
                uint32_t span = isMutable ? (program->isXcdr2 ? 2u : 3u) : 1u;
                end = (uint32_t)position + span < program->instructionCount ? (uint32_t)position + span
                                                                              : program->instructionCount;
                i = (uint32_t)position - 1;
            } else if (program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE && !program->isXcdr2) {
                c.origin = savedOrigin;
            }
            continue;
        }
        if (isUnion && w.mode != EXACT && !pending && family != QEL_XCDR_OPCODE_MEMBER_HEADER &&
            family != QEL_XCDR_OPCODE_DHEADER && family != QEL_XCDR_OPCODE_SENTINEL) {
            /* Every member is measured from just after the discriminator; the largest or smallest wins. */
            if (!haveBest || (w.mode == MAXIMUM ? c.position > best : c.position < best)) best = c.position;
            haveBest = true;
            anyShifted = anyShifted || c.shifted;
            c.position = afterDiscriminator;
            c.origin = savedOrigin;
            c.shifted = shiftedAfterDiscriminator;
        }
    }
    if (isUnion && w.mode != EXACT) {
        if (haveBest) {
            c.position = best;
            c.shifted = c.shifted || anyShifted;
        }
        if (sentinel) {
            c.origin = savedOrigin;
            c.align(4);
            /* 12 bytes where the writer's end marker takes 4: room enough for an origin 4 off after it */
            c.add(w.mode == MAXIMUM ? 12 : 4);
            c.shifted = false;
        }
    }
    /*
     * An exact count leaves the origin where the last parameter header put it, as serialization does; the
     * bounds, which take every member as present, measure each nested type from its own start, and the
     * maximum keeps, in shifted, that the writer's origin may now lie 4 off.
     */
    if (w.mode == MAXIMUM && c.origin != savedOrigin)
        c.shifted = true;
    if (w.mode != EXACT)
        c.origin = savedOrigin;
    return true;
}

QELBool run(Mode mode, uint32_t *size, const void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program,
            QELXCdrExecutionContext *context)
{
    if (mode != EXACT && program->instructionCount == 0) {
        if (mode == MAXIMUM && program->isUnbounded) {
            *size = QELXCDR_SIZE_CEILING;
            context->sizeLimitReached = 1;
        } else {
            *size = program->precomputedSize;
            /* A size precomputed at the ceiling still tells the caller the limit was reached. */
            if (program->precomputedSize >= QELXCDR_SIZE_CEILING)
                context->sizeLimitReached = 1;
        }
        return QEL_TRUE;
    }
    Counter c;
    c.origin = 0;
    c.position = 0;
    if (context->countingStream != nullptr && context->countingStream->bufferStart != nullptr) {
        c.position = (uint64_t)(context->countingStream->currentPosition - context->countingStream->alignmentOrigin);
    }
    uint64_t start = c.position;
    Walk w = {mode, context, type, 0, false};
    if (!walk(w, c, sample, program)) return QEL_FALSE;
    uint64_t total = (uint64_t)*size + (c.position - start);
    if (w.limit || total >= 0x7FFFFC00ull) {
        *size = QELXCDR_SIZE_CEILING;
        context->sizeLimitReached = 1;
    } else {
        *size = (uint32_t)total;
    }
    return QEL_TRUE;
}

} // namespace

QELBool QELXCdrInterpreter_getSerSampleSize(uint32_t *size, const void *sample, const DDS_TypeCode *type,
                                            const QELXCdrProgram *program, QELXCdrExecutionContext *context)
{
    return run(EXACT, size, sample, type, program, context);
}

QELBool QELXCdrInterpreter_getSerSampleMaxSize(uint32_t *size, const DDS_TypeCode *type,
                                               const QELXCdrProgram *program, QELXCdrExecutionContext *context)
{
    return run(MAXIMUM, size, nullptr, type, program, context);
}

QELBool QELXCdrInterpreter_getSerSampleMinSize(uint32_t *size, const DDS_TypeCode *type,
                                               const QELXCdrProgram *program, QELXCdrExecutionContext *context)
{
    return run(MINIMUM, size, nullptr, type, program, context);
}

QELBool QELXCdrInterpreter_skipStringFromSample(QELCdrStream *stream, const QELXCdrProgram *program,
                                                const QELXCdrInstruction *in, const void *sample,
                                                const DDS_TypeCode *type, void *userParam)
{
    const char *const routine = "QELXCdrInterpreter_skipStringFromSample";
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    bool isSequence = family == QEL_XCDR_OPCODE_SEQUENCE_OF_STRING || family == QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING;
    QELXCdrExecutionContext context;
    memset(&context, 0, sizeof(context));
    context.userParam = userParam;
    char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, &context);
    uint32_t values[2] = {0, 0};
    if (address == nullptr) {
        QELXCdrInterpreter_reportSkipError(values, routine, in, 40, type);
        return QEL_FALSE;
    }
    const DDS_TypeCode *stringType = isSequence ? in->elementType : in->type;
    uint32_t stride = isSequence ? elementSizeOf(in->type, (uint32_t)sizeof(QELXCdrSampleSequence))
                                 : elementSizeOf(stringType, (uint32_t)sizeof(void *));
    if (in->storageKind == QEL_XCDR_STORAGE_EXTERNAL)
        stride = program->externalStride;
    /* One string of m characters with its terminator (0: a null text). */
    auto count = [&](uint64_t m) -> bool {
        if (m >= 2 && m - 1 >= in->u1.maxLength)
            return false;
        uint64_t bytes = in->u2.characterSize == 1   ? 4 + m
                         : in->u2.characterSize == 4 ? 4 + 4 * m
                                                     : (m == 0 ? 4 : 4 + 2 * m - 2);
        return QELCdrStream_align(stream, 4) && bytes <= 0x7FFFFFFFull &&
               QELCdrStream_incrementCurrentPosition(stream, (int32_t)bytes);
    };
    for (uint32_t k = 0; k < in->count; ++k) {
        char *element = in->storageKind == QEL_XCDR_STORAGE_EXTERNAL
                            ? QELXCdrInterpreter_resolveExternal(program, address, k)
                            : address + (size_t)k * stride;
        if (element == nullptr) {
            QELXCdrInterpreter_reportSkipError(values, routine, in, 40, type);
            return QEL_FALSE;
        }
        if (!isSequence) {
            const QELXCdrSampleAccessInfo *info = infoOf(in->type);
            uint64_t m;
            if (info != nullptr && info->getMember != nullptr && in->useAccessor) {
                uint32_t length = 0;
                info->getMember(const_cast<void *>(sample), &length, (uint64_t)(element - (const char *)sample), k,
                                in->type, in->member, 0, userParam);
                m = length;
            } else {
                m = textCount(*(void *const *)element, in->u2.characterSize);
            }
            if (!count(m)) {
                QELXCdrInterpreter_reportSkipError(values, routine, in, 23, type);
                return QEL_FALSE;
            }
            continue;
        }
        const void *buffer = nullptr;
        uint32_t length = 0;
        const QELXCdrSampleAccessInfo *info = infoOf(in->type);
        if (info != nullptr && info->getMember != nullptr) {
            QELXCdrAccessResult r =
                info->getMember(const_cast<void *>(sample), &length, (uint64_t)(element - (const char *)sample), 0,
                                in->type, in->member, 0, userParam);
            buffer = r.address;
        } else {
            const QELXCdrSampleSequence *s = (const QELXCdrSampleSequence *)element;
            buffer = s->buffer;
            length = s->length;
        }
        if (buffer == nullptr && length != 0) {
            QELXCdrInterpreter_reportSkipError(values, routine, in, 23, type);
            return QEL_FALSE;
        }
        if (in->type->length < QEL_CDR_TYPECODE_UNBOUNDED && length > in->type->length) {
            values[0] = length;
            values[1] = in->type->length;
            QELXCdrInterpreter_reportSkipError(values, routine, in, 25, type);
            return QEL_FALSE;
        }
        if (!QELCdrStream_align(stream, 4) || !QELCdrStream_incrementCurrentPosition(stream, 4)) {
            QELXCdrInterpreter_reportSkipError(values, routine, in, 23, type);
            return QEL_FALSE;
        }
        uint32_t elementStride = QELXCdrMemberAccess_textStride(in->elementType);
        for (uint32_t i = 0; i < length; ++i) {
            const char *slot = (const char *)buffer + (size_t)i * elementStride;
            if (!count(textCount(
                    QELXCdrMemberAccess_getText(in->elementType, nullptr, const_cast<void *>(buffer), slot, userParam),
                    in->u2.characterSize))) {
                QELXCdrInterpreter_reportSkipError(values, routine, in, 23, type);
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}
