#include <gtest/gtest.h>

#include <vector>

#include "osapi/Heap.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/ProgramSupport.h"
#include "xcdr/SerializedSize.h"
#include "xcdr/Skip.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"

namespace {

/* A member type whose hooks write its value plus 1000, so that the bytes show who wrote them. */
struct Inner {
    int32_t v;
};
struct Holder {
    int32_t head;
    Inner inner;
};

int hookSerialize(void *, const void *element, QELCdrStream *stream, uint8_t, uint16_t, uint8_t, void *)
{
    int32_t value = ((const Inner *)element)->v + 1000;
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4))
        return 0;
    QELCdrStream_putBytes(stream, &value, 4);
    return 1;
}

int hookDeserialize(void *, void *element, QELCdrStream *stream, uint8_t, uint8_t, void *)
{
    int32_t value = 0;
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4))
        return 0;
    QELCdrStream_getBytes(stream, &value, 4);
    ((Inner *)element)->v = value - 1000;
    return 1;
}

int hookSkip(void *, QELCdrStream *stream, uint8_t, uint8_t, void *)
{
    return QELCdrStream_align(stream, 4) && QELCdrStream_incrementCurrentPosition(stream, 4);
}

/* The size functions count on the context's counting stream; the plug-in parameter is the context. */
void countFour(void *parameter)
{
    QELCdrStream *counting = ((QELXCdrExecutionContext *)parameter)->countingStream;
    ASSERT_NE(counting, nullptr);
    QELCdrStream_align(counting, 4);
    QELCdrStream_incrementCurrentPosition(counting, 4);
}

uint32_t hookSize(void *parameter, uint8_t, uint16_t, uint32_t, const void *)
{
    countFour(parameter);
    return 0;
}

class TypeHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&hooks, 0, sizeof(hooks));
        hooks.serialize = hookSerialize;
        hooks.serializeKey = hookSerialize;
        hooks.deserialize = hookDeserialize;
        hooks.deserializeKey = hookDeserialize;
        hooks.skip = hookSkip;
        hooks.getSerializedSize = hookSize;
        QELCdrTypeCode *inner = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Inner");
        tcAddMember(inner, "v", tcPrimitive(DDS_TK_LONG));
        binding.bind(inner, sizeof(Inner), {offsetof(Inner, v)});
        inner->typeHooks = &hooks;
        holder = tcNew(DDS_TK_STRUCT, "Holder"); /* appendable: neither final nor mutable */
        tcAddMember(holder, "head", tcPrimitive(DDS_TK_LONG));
        tcAddMember(holder, "inner", inner);
        binding.bind(holder, sizeof(Holder), {offsetof(Holder, head), offsetof(Holder, inner)});
        context.pluginParam = &context;
    }
    void TearDown() override
    {
        for (QELXCdrProgram *p : programs)
            QELXCdrProgram_delete(p);
        QELCdrTypeCode_delete(holder);
    }
    QELXCdrProgram *generate(QELXCdrProgramKind kind)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = 1;
        p.xcdr2 = 1;
        p.resolveAliases = 1;
        p.enumAsPrimitive = 1;
        QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(holder, nullptr, kind, &p);
        EXPECT_NE(program, nullptr);
        programs.push_back(program);
        return program;
    }
    void stream(QELCdrStream *s, std::vector<unsigned char> &buffer)
    {
        QELCdrStream_init(s);
        QELCdrStream_setBuffer(s, (char *)buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(s, 1);
        s->zeroPadding = 1;
    }

    QELCdrTypeHooks hooks;
    TestBinding binding;
    QELCdrTypeCode *holder = nullptr;
    QELXCdrExecutionContext context = {};
    std::vector<QELXCdrProgram *> programs;
};

} // namespace

TEST_F(TypeHooks, MembersOfAHookedTypeGoThroughTheHooks)
{
    const Holder sample = {5, {7}};
    std::vector<unsigned char> buffer(64, 0xEE);
    QELCdrStream out;
    stream(&out, buffer);
    ASSERT_TRUE(
        QELXCdrInterpreter_fullSerializeSample(&out, &sample, holder, generate(QEL_XCDR_PROGRAM_SERIALIZE), &context));
    size_t written = (size_t)(out.currentPosition - out.bufferStart);
    /* DHEADER 8, head 5, inner 7 + 1000. */
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + written),
              (std::vector<unsigned char>{8, 0, 0, 0, 5, 0, 0, 0, 0xEF, 0x03, 0, 0}));

    std::vector<unsigned char> bytes(buffer.begin(), buffer.begin() + written);
    QELCdrStream in;
    stream(&in, bytes);
    Holder back = {};
    QELXCdrDeserializeOptions options = {};
    ASSERT_TRUE(QELXCdrInterpreter_fullDeserializeSample(&back, &in, holder, generate(QEL_XCDR_PROGRAM_DESERIALIZE),
                                                         &options, &context));
    EXPECT_EQ(back.head, 5);
    EXPECT_EQ(back.inner.v, 7);

    QELCdrStream skip;
    stream(&skip, bytes);
    ASSERT_TRUE(QELXCdrInterpreter_skipSample(&skip, holder, generate(QEL_XCDR_PROGRAM_SKIP), &context));
    EXPECT_EQ((size_t)(skip.currentPosition - skip.bufferStart), written);

    /* The size hook counts on the context's counting stream: the exact size still equals the bytes written. */
    uint32_t size = 0;
    ASSERT_TRUE(QELXCdrInterpreter_getSerSampleSize(&size, &sample, holder,
                                                    generate(QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE), &context));
    EXPECT_EQ(size, written);
    EXPECT_EQ(context.countingStream, nullptr);
}

TEST_F(TypeHooks, StringSizesComeFromTheSample)
{
    struct Texts {
        char *a;
        char *b;
    };
    QELCdrTypeCode *texts = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Texts");
    tcAddMember(texts, "a", tcBounded(DDS_TK_STRING, 4));
    tcAddMember(texts, "b", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    binding.bind(texts, sizeof(Texts), {offsetof(Texts, a), offsetof(Texts, b)});
    QELXCdrProgramParameters p = {};
    p.littleEndian = 1;
    p.resolveAliases = 1;
    QELXCdrProgram *program =
        QELXCdrInterpreter_generateTypePluginProgram(texts, nullptr, QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, &p);
    ASSERT_NE(program, nullptr);
    char abc[] = "abc";
    char longer[] = "abcdef";
    Texts sample = {abc, nullptr};
    std::vector<unsigned char> buffer(16);
    QELCdrStream counting;
    stream(&counting, buffer);
    /* "abc": 4 + 4; a null text: its 4-byte length only. */
    ASSERT_TRUE(QELXCdrInterpreter_skipStringFromSample(&counting, program, &program->instructions[0], &sample, texts,
                                                        nullptr));
    EXPECT_EQ(counting.currentPosition - counting.bufferStart, 8);
    ASSERT_TRUE(QELXCdrInterpreter_skipStringFromSample(&counting, program, &program->instructions[1], &sample, texts,
                                                        nullptr));
    EXPECT_EQ(counting.currentPosition - counting.bufferStart, 12);
    /* Above the bound of 4: refused. */
    sample.a = longer;
    EXPECT_FALSE(QELXCdrInterpreter_skipStringFromSample(&counting, program, &program->instructions[0], &sample, texts,
                                                         nullptr));
    QELXCdrProgram_delete(program);
    QELCdrTypeCode_delete(texts);
}

namespace {

/* What the sample-initialization hooks of a binding were told, and whether they agree to go on. */
struct Initializations {
    int calls = 0;
    int32_t previous = 0;
    int32_t current = 0;
    void *block = nullptr;
    bool refuse = false;
};
Initializations g_initializations;

struct Choice {
    int32_t d;
    union {
        int32_t a;
        int16_t b;
    };
};

int recordUnionInitialization(void *sample, const DDS_TypeCode *, int32_t previous, void *, void *)
{
    ++g_initializations.calls;
    g_initializations.previous = previous;
    g_initializations.current = ((const Choice *)sample)->d;
    return g_initializations.refuse ? 0 : 1;
}

int recordPlainInitialization(void *sample, int32_t, int32_t)
{
    ++g_initializations.calls;
    g_initializations.block = sample;
    ((Inner *)sample)->v = -1; /* what the binding gives a new value before the data is read over it */
    return g_initializations.refuse ? 0 : 1;
}

/* Writes sample with the type's program and reads the bytes into into: whether the read succeeded. */
bool roundTrip(QELCdrTypeCode *type, const void *sample, void *into)
{
    QELXCdrProgramParameters p = {};
    p.littleEndian = 1;
    p.xcdr2 = 1;
    p.resolveAliases = 1;
    p.enumAsPrimitive = 1;
    QELXCdrProgram *writer =
        QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    QELXCdrProgram *reader =
        QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_DESERIALIZE, &p);
    EXPECT_NE(writer, nullptr);
    EXPECT_NE(reader, nullptr);
    std::vector<unsigned char> buffer(256, 0);
    QELCdrStream out;
    QELCdrStream_init(&out);
    QELCdrStream_setBuffer(&out, (char *)buffer.data(), (int32_t)buffer.size());
    QELCdrStream_setEndianness(&out, 1);
    out.zeroPadding = 1;
    QELXCdrExecutionContext context = {};
    bool ok = writer != nullptr && reader != nullptr &&
              QELXCdrInterpreter_fullSerializeSample(&out, sample, type, writer, &context);
    if (ok) {
        QELCdrStream in;
        QELCdrStream_init(&in);
        QELCdrStream_setBuffer(&in, (char *)buffer.data(), (int32_t)(out.currentPosition - out.bufferStart));
        QELCdrStream_setEndianness(&in, 1);
        QELXCdrExecutionContext readContext = {};
        ok = QELXCdrInterpreter_fullDeserializeSample(into, &in, type, reader, nullptr, &readContext) != 0;
    }
    if (writer != nullptr)
        QELXCdrProgram_delete(writer);
    if (reader != nullptr)
        QELXCdrProgram_delete(reader);
    return ok;
}

} // namespace

/*
 * A union whose binding gives the initializer that takes a type hears of each discriminator it reads, with the one
 * the sample held before, so that it can make the union ready for the new branch; a refusal fails the read.
 */
TEST(TypeHooksInitialization, AUnionsBindingLearnsTheNewDiscriminatorAndThePreviousOne)
{
    for (uint32_t extensibility : {QEL_CDR_TYPECODE_FLAG_FINAL, 0u, QEL_CDR_TYPECODE_FLAG_MUTABLE}) {
        SCOPED_TRACE(extensibility);
        TestBinding binding;
        QELCdrTypeHooks hooks;
        memset(&hooks, 0, sizeof(hooks));
        hooks.initializeSampleWithType = recordUnionInitialization;
        QELCdrTypeCode *type = tcNew(DDS_TK_UNION | extensibility, "Choice");
        type->contentType = tcPrimitive(DDS_TK_LONG);
        tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {1});
        tcSetLabels(tcAddMember(type, "b", tcPrimitive(DDS_TK_SHORT), 0, 2), {2});
        binding.bind(type, sizeof(Choice), {offsetof(Choice, d), offsetof(Choice, a), offsetof(Choice, b)});
        type->typeHooks = &hooks;
        Choice sent = {};
        sent.d = 1;
        sent.a = 7;
        Choice held = {};
        held.d = 2;
        held.b = 3;
        g_initializations = Initializations();
        EXPECT_TRUE(roundTrip(type, &sent, &held));
        EXPECT_EQ(g_initializations.calls, 1);
        EXPECT_EQ(g_initializations.previous, 2);
        EXPECT_EQ(g_initializations.current, 1);
        EXPECT_EQ(held.d, 1);
        EXPECT_EQ(held.a, 7);

        g_initializations = Initializations();
        g_initializations.refuse = true;
        held.d = 2;
        EXPECT_FALSE(roundTrip(type, &sent, &held));
        EXPECT_EQ(g_initializations.calls, 1);
        type->typeHooks = nullptr;
        QELCdrTypeCode_delete(type);
    }
}

/*
 * A new optional member of a type whose binding gives an initializer is made ready by it before the data is read
 * into it; a refusal fails the read and leaves the member absent, its block given back.
 */
TEST(TypeHooksInitialization, ANewOptionalMemberIsMadeReadyByItsBinding)
{
    struct MaybeInner {
        int32_t head;
        Inner *inner;
    };
    TestBinding binding;
    QELCdrTypeHooks hooks;
    memset(&hooks, 0, sizeof(hooks));
    hooks.initializeSample = recordPlainInitialization;
    QELCdrTypeCode *inner = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Inner");
    tcAddMember(inner, "v", tcPrimitive(DDS_TK_LONG));
    binding.bind(inner, sizeof(Inner), {offsetof(Inner, v)});
    inner->typeHooks = &hooks;
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT, "MaybeInner");
    tcAddMember(type, "head", tcPrimitive(DDS_TK_LONG));
    tcAddMember(type, "inner", inner, 0);
    binding.bind(type, sizeof(MaybeInner), {offsetof(MaybeInner, head), offsetof(MaybeInner, inner)});
    Inner value = {42};
    MaybeInner sent = {5, &value};

    g_initializations = Initializations();
    MaybeInner received = {0, nullptr};
    ASSERT_TRUE(roundTrip(type, &sent, &received));
    EXPECT_EQ(g_initializations.calls, 1);
    ASSERT_NE(received.inner, nullptr);
    EXPECT_EQ(g_initializations.block, (void *)received.inner);
    EXPECT_EQ(received.inner->v, 42);
    QELXCdrHeap_freeBuffer((unsigned char *)received.inner, QEL_OSAPI_HEAP_TAG_BUFFER);

    g_initializations = Initializations();
    g_initializations.refuse = true;
    MaybeInner refused = {0, nullptr};
    EXPECT_FALSE(roundTrip(type, &sent, &refused));
    EXPECT_EQ(g_initializations.calls, 1);
    EXPECT_EQ(refused.inner, nullptr);
    inner->typeHooks = nullptr;
    QELCdrTypeCode_delete(type);
}
