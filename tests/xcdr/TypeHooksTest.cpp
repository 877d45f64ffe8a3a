#include <gtest/gtest.h>

#include <vector>

#include "xcdr/ExecutionContext.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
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
