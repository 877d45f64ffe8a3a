#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "support/FailingHeap.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/SampleProgram.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"

/*
 * The interpreter over a plain C binding when the heap runs out: programs are
 * made whole or not at all, and a sample whose read, initialization or copy
 * failed half-way still finalizes without leaking what it was given.
 */

namespace {

int dropLine(const char *)
{
    return 0;
}

struct Record {
    int32_t *maybe;
    char *name;
    QELXCdrSampleSequence names;
    char *tail;
};

const uint32_t kNames = 3;

class TypesXcdrAllocationFailure : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        QELLog_setPrintFunction(dropLine);
        type = tcNew(DDS_TK_STRUCT | GetParam(), "Record");
        tcAddMember(type, "maybe", tcPrimitive(DDS_TK_LONG), 0);
        tcAddMember(type, "name", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
        tcAddMember(type, "names",
                    tcBounded(DDS_TK_SEQUENCE, kNames, tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED)));
        tcAddMember(type, "tail", tcBounded(DDS_TK_STRING, 8));
        binding.bind(
            type, sizeof(Record),
            {offsetof(Record, maybe), offsetof(Record, name), offsetof(Record, names), offsetof(Record, tail)});
        serializer = generate(QEL_XCDR_PROGRAM_SERIALIZE);
        deserializer = generate(QEL_XCDR_PROGRAM_DESERIALIZE);
        allocated = generateSample(QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
        ASSERT_TRUE(serializer != nullptr && deserializer != nullptr && allocated != nullptr);
        int32_t maybe = -7;
        char name[] = "a name of some length";
        char first[] = "first", second[] = "second", third[] = "third";
        char *texts[kNames] = {first, second, third};
        char tail[] = "tail";
        Record in = {&maybe, name, {texts, kNames, kNames}, tail};
        wire = write(&in);
        ASSERT_FALSE(wire.empty());
    }
    void TearDown() override
    {
        for (QELXCdrProgram *p : programs) {
            QELXCdrProgram_delete(p);
        }
        QELCdrTypeCode_delete(type);
        QELLog_setPrintFunction(nullptr);
    }

    QELXCdrProgramParameters parameters()
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = 1;
        p.xcdr2 = 1;
        p.resolveAliases = 1;
        p.enumAsPrimitive = 1;
        p.externalStride = sizeof(void *);
        return p;
    }
    QELXCdrProgram *generate(QELXCdrProgramKind kind)
    {
        QELXCdrProgramParameters p = parameters();
        QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, kind, &p);
        if (program != nullptr) {
            programs.push_back(program);
        }
        return program;
    }
    QELXCdrProgram *generateSample(QELXCdrProgramKind kind)
    {
        QELXCdrProgramParameters p = parameters();
        QELXCdrProgram *program = QELXCdrInterpreter_generateSampleProgram(type, nullptr, kind, &p);
        if (program != nullptr) {
            programs.push_back(program);
        }
        return program;
    }

    std::vector<unsigned char> write(const Record *sample)
    {
        std::vector<unsigned char> buffer(1024, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, 1);
        stream.zeroPadding = 1;
        QELXCdrExecutionContext context = {};
        if (!QELXCdrInterpreter_fullSerializeSample(&stream, sample, type, serializer, &context)) {
            return {};
        }
        buffer.resize((size_t)(stream.currentPosition - stream.bufferStart));
        return buffer;
    }
    bool read(Record *sample)
    {
        std::vector<unsigned char> copy(wire);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)copy.data(), (int32_t)copy.size());
        QELCdrStream_setEndianness(&stream, 1);
        QELXCdrExecutionContext context = {};
        return QELXCdrInterpreter_fullDeserializeSample(sample, &stream, type, deserializer, nullptr, &context) != 0;
    }
    /* Releases what the sample owns: its members by the program, then texts held beyond the sequence's length. */
    void finalize(Record *sample, char **held)
    {
        QELXCdrSampleContext context = {};
        EXPECT_TRUE(QELXCdrSampleInterpreter_finalizeSample(sample, type, allocated, nullptr, &context));
        for (uint32_t i = 0; i < kNames; ++i) {
            if (held[i] != nullptr) {
                QELOsapiHeap_freeString(held[i]);
                held[i] = nullptr;
            }
        }
        EXPECT_EQ(sample->maybe, nullptr);
        EXPECT_EQ(sample->name, nullptr);
        EXPECT_EQ(sample->tail, nullptr);
    }

    QELCdrTypeCode *type = nullptr;
    TestBinding binding;
    std::vector<QELXCdrProgram *> programs;
    QELXCdrProgram *serializer = nullptr;
    QELXCdrProgram *deserializer = nullptr;
    QELXCdrProgram *allocated = nullptr;
    std::vector<unsigned char> wire;
};

TEST_P(TypesXcdrAllocationFailure, ProgramsAreMadeWholeOrNotAtAll)
{
    const QELXCdrProgramKind typePluginKinds[] = {QEL_XCDR_PROGRAM_SERIALIZE, QEL_XCDR_PROGRAM_DESERIALIZE,
                                                  QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, QEL_XCDR_PROGRAM_SKIP};
    const QELXCdrProgramKind sampleKinds[] = {QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE,
                                              QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE};
    struct Kind {
        QELXCdrProgramKind kind;
        bool sample;
    };
    std::vector<Kind> kinds;
    for (QELXCdrProgramKind kind : typePluginKinds) {
        kinds.push_back({kind, false});
    }
    for (QELXCdrProgramKind kind : sampleKinds) {
        kinds.push_back({kind, true});
    }
    for (const Kind &kind : kinds) {
        for (bool exhaust : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                QELXCdrProgramParameters p = parameters();
                QELXCdrProgram *program;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaust);
                    program = kind.sample ? QELXCdrInterpreter_generateSampleProgram(type, nullptr, kind.kind, &p)
                                          : QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, kind.kind, &p);
                    fired = scope.end();
                }
                EXPECT_TRUE(program != nullptr || fired) << "kind " << kind.kind << " k " << k;
                if (program != nullptr) {
                    QELXCdrProgram_delete(program);
                }
                return fired;
            });
            EXPECT_GT(reached, 0u) << "kind " << kind.kind;
        }
    }
}

/* A read that fails part-way leaves the texts it made where finalizing finds them. */
TEST_P(TypesXcdrAllocationFailure, AFailedReadLeavesTheSampleFinalizable)
{
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            char *held[kNames] = {nullptr, nullptr, nullptr};
            Record out = {nullptr, nullptr, {held, 0, kNames}, nullptr};
            bool ok;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                ok = read(&out);
                fired = scope.end();
            }
            EXPECT_TRUE(ok || fired) << "k " << k;
            if (ok || !fired) {
                EXPECT_EQ(write(&out), wire) << "k " << k;
            } else {
                /* The same sample takes the next read whole. */
                EXPECT_TRUE(read(&out)) << "k " << k;
                EXPECT_EQ(write(&out), wire) << "k " << k;
            }
            finalize(&out, held);
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_P(TypesXcdrAllocationFailure, AFailedCopyOrInitializationLeavesTheSampleFinalizable)
{
    char *sourceHeld[kNames] = {nullptr, nullptr, nullptr};
    Record source = {nullptr, nullptr, {sourceHeld, 0, kNames}, nullptr};
    ASSERT_TRUE(read(&source));
    QELXCdrProgram *initialize = generateSample(QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    ASSERT_NE(initialize, nullptr);
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            char *held[kNames] = {nullptr, nullptr, nullptr};
            Record copy = {nullptr, nullptr, {held, 0, kNames}, nullptr};
            bool ok;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                QELXCdrSampleContext from = {};
                QELXCdrSampleContext to = {};
                ok = QELXCdrSampleInterpreter_copySample(&copy, &source, type, allocated, &from, &to);
                fired = scope.end();
            }
            EXPECT_TRUE(ok || fired) << "k " << k;
            if (ok) {
                EXPECT_EQ(write(&copy), wire) << "k " << k;
            }
            finalize(&copy, held);
            return fired;
        });
        EXPECT_GT(reached, 0u);
        const uint64_t initialized = FailingHeap_sweep([&](uint64_t k) {
            char *held[kNames] = {nullptr, nullptr, nullptr};
            Record sample = {nullptr, nullptr, {held, 0, kNames}, nullptr};
            bool ok;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                QELXCdrSampleContext context = {};
                ok = QELXCdrSampleInterpreter_initializeSampleWInstruction(&sample, type, initialize, QEL_FALSE, -1, -1,
                                                                           &context);
                fired = scope.end();
            }
            EXPECT_TRUE(ok || fired) << "k " << k;
            if (ok) {
                EXPECT_STREQ(sample.name, "") << "k " << k;
            }
            sample.names.buffer = held;
            finalize(&sample, held);
            return fired;
        });
        EXPECT_GT(initialized, 0u);
    }
    finalize(&source, sourceHeld);
}

INSTANTIATE_TEST_SUITE_P(TypesXcdr, TypesXcdrAllocationFailure,
                         ::testing::Values(QEL_CDR_TYPECODE_FLAG_FINAL, 0u, QEL_CDR_TYPECODE_FLAG_MUTABLE),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param == QEL_CDR_TYPECODE_FLAG_FINAL ? "Final"
                                                : info.param == 0                         ? "Appendable"
                                                                                          : "Mutable");
                         });

} // namespace
