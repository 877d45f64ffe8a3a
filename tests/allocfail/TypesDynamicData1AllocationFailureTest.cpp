#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds/dynamicdata/DynamicData1TypePluginTestSupport.h"
#include "dds/typecode/RandomTypes.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

/*
 * The first generation of dynamic data when the heap runs out: its plug-in
 * support, samples, reads of samples whose strings and sequences outgrow the
 * sample's buffer, writes and copies, each whole or failed, and the sample
 * usable again after a failure.
 */

namespace {

namespace rt = randomtypes;

int dropLine(const char *)
{
    return 0;
}

rt::TypePtr leaf(rt::Kind kind, DDS_TCKind primitive = DDS_TK_LONG, uint32_t bound = 0, rt::TypePtr element = {})
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = kind;
    t->primitive = primitive;
    t->bound = bound;
    t->element = element;
    return t;
}

rt::Member member(const char *name, rt::TypePtr type, int32_t id, bool key = false)
{
    rt::Member m;
    m.name = name;
    m.type = type;
    m.id = id;
    m.key = key;
    return m;
}

rt::Value text(const std::string &s)
{
    rt::Value v;
    v.text.assign(s.begin(), s.end());
    return v;
}

class TypesDynamicData1AllocationFailure : public DynamicData1TypePluginFixture,
                                           public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        QELLog_setPrintFunction(dropLine);
        DynamicData1TypePluginFixture::SetUp();
        /* struct Outer { @key long id; string name; sequence<string> tags; sequence<long> numbers; } */
        type = std::make_shared<rt::Type>();
        type->kind = rt::Kind::Struct;
        type->name = "Outer";
        type->extensibility = GetParam();
        type->members = {member("id", leaf(rt::Kind::Primitive), 1, true), member("name", leaf(rt::Kind::String), 2),
                         member("tags", leaf(rt::Kind::Sequence, DDS_TK_LONG, 0, leaf(rt::Kind::String)), 3),
                         member("numbers", leaf(rt::Kind::Sequence, DDS_TK_LONG, 0, leaf(rt::Kind::Primitive)), 4)};
        rt::Value id;
        id.bits = 42;
        rt::Value tags;
        for (int i = 0; i < 16; ++i) {
            tags.items.push_back(text(std::string(64, (char)('a' + i))));
        }
        rt::Value numbers;
        for (int i = 0; i < 100; ++i) {
            rt::Value n;
            n.bits = (uint64_t)i;
            numbers.items.push_back(n);
        }
        value.items = {id, text("a name"), tags, numbers};
        value.present.assign(4, true);
        tc = keep(rt::buildTypeCode(*type));
        ASSERT_NE(tc, nullptr);
        wire = rt::Encoder(false, true, false).sample(*type, value);
        attach(tc, true, false, PRES_TYPEPLUGIN_ENDPOINT_READER, 64);
        ASSERT_NE(endpoint_, nullptr);
    }
    void TearDown() override
    {
        DynamicData1TypePluginFixture::TearDown();
        QELLog_setPrintFunction(nullptr);
    }

    Bytes write(const DDS_DynamicData *s)
    {
        Bytes buffer(8192, 0);
        QELCdrStream stream = streamOver(buffer);
        if (!DDS_DynamicDataTypePlugin_serialize(endpoint_, s, &stream, QEL_TRUE, 0, QEL_TRUE, nullptr)) {
            return {};
        }
        return written(stream);
    }

    rt::TypePtr type;
    rt::Value value;
    DDS_TypeCode *tc = nullptr;
    Bytes wire;
};

TEST_P(TypesDynamicData1AllocationFailure, PluginSupportAndSamplesAreMadeWholeOrNotAtAll)
{
    DDS_DynamicDataTypeProperty property{};
    property.data.buffer_max_size = -1;
    property.max_size_serialized = 0x7FFFFFFFu;
    property.initialSerializedSize = 64;
    for (bool exhaust : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicDataPluginSupport *made;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                made = DDS_DynamicDataPluginSupport_new(tc, &property);
                fired = scope.end();
            }
            EXPECT_TRUE(made != nullptr || fired) << "k " << k;
            DDS_DynamicDataPluginSupport_delete(made);
            return fired;
        });
        EXPECT_GT(reached, 0u);
        reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData *s;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                s = DDS_DynamicDataPluginSupport_create_data(support_);
                fired = scope.end();
            }
            EXPECT_TRUE(s != nullptr || fired) << "k " << k;
            if (s != nullptr) {
                samples_.push_back(s);
                EXPECT_TRUE(deserialize(s, wire)) << "k " << k;
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/* A read that fails leaves the sample as a sample: the next read into it succeeds and writes the same bytes. */
TEST_P(TypesDynamicData1AllocationFailure, AFailedReadLeavesTheSampleUsable)
{
    DDS_DynamicData *reference = sample();
    ASSERT_TRUE(deserialize(reference, wire));
    const Bytes expected = write(reference);
    ASSERT_FALSE(expected.empty());
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData *s = sample();
            bool ok;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                ok = deserialize(s, wire);
                fired = scope.end();
            }
            EXPECT_TRUE(ok || fired) << "k " << k;
            if (!ok) {
                EXPECT_TRUE(deserialize(s, wire)) << "k " << k;
            }
            EXPECT_EQ(write(s), expected) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_P(TypesDynamicData1AllocationFailure, AFailedWriteOrCopyLeavesTheSamplesUsable)
{
    DDS_DynamicData *source = sample();
    ASSERT_TRUE(deserialize(source, wire));
    const Bytes expected = write(source);
    ASSERT_FALSE(expected.empty());
    for (bool exhaust : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            Bytes out;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                out = write(source);
                fired = scope.end();
            }
            EXPECT_TRUE(out == expected || (out.empty() && fired)) << "k " << k;
            EXPECT_EQ(write(source), expected) << "k " << k;
            return fired;
        });
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData *copy = sample();
            DDS_ReturnCode_t rc;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                rc = DDS_DynamicData_copy(copy, source);
                fired = scope.end();
            }
            EXPECT_TRUE(rc == DDS_RETCODE_OK || fired) << "k " << k;
            if (rc != DDS_RETCODE_OK) {
                EXPECT_EQ(DDS_DynamicData_copy(copy, source), DDS_RETCODE_OK) << "k " << k;
            }
            EXPECT_EQ(write(copy), expected) << "k " << k;
            EXPECT_EQ(write(source), expected) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_P(TypesDynamicData1AllocationFailure, AttachingEndpointsGivesWholeEndpointsOrNone)
{
    detachAll();
    /* Bounded, so that a writer's pool can size its buffers. */
    rt::TypePtr bounded = std::make_shared<rt::Type>();
    bounded->kind = rt::Kind::Struct;
    bounded->name = "Bounded";
    bounded->extensibility = GetParam();
    bounded->members = {member("id", leaf(rt::Kind::Primitive), 1, true),
                        member("s", leaf(rt::Kind::String, DDS_TK_LONG, 8), 2),
                        member("n", leaf(rt::Kind::Sequence, DDS_TK_LONG, 4, leaf(rt::Kind::Primitive)), 3)};
    DDS_TypeCode *boundedType = keep(rt::buildTypeCode(*bounded));
    ASSERT_NE(boundedType, nullptr);
    DDS_DynamicDataTypeProperty property{};
    property.data.buffer_max_size = -1;
    property.max_size_serialized = 0x7FFFFFFFu;
    property.initialSerializedSize = 64;
    support_ = DDS_DynamicDataPluginSupport_new(boundedType, &property);
    ASSERT_NE(support_, nullptr);
    PRESTypePlugin *table = DDS_DynamicDataTypePlugin_new(nullptr, support_);
    ASSERT_NE(table, nullptr);
    PRESTypePluginParticipantInfo participantInfo{};
    for (bool exhaust : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            PRESTypePluginParticipantData participant;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                participant = DDS_DynamicDataTypePlugin_on_participant_attached(support_, &participantInfo, QEL_TRUE,
                                                                                nullptr, nullptr);
                fired = scope.end();
            }
            EXPECT_TRUE(participant != nullptr || fired) << "k " << k;
            DDS_DynamicDataTypePlugin_on_participant_detached(participant);
            return fired;
        });
    }
    participant_ =
        DDS_DynamicDataTypePlugin_on_participant_attached(support_, &participantInfo, QEL_TRUE, nullptr, nullptr);
    ASSERT_NE(participant_, nullptr);
    for (int32_t kind : {PRES_TYPEPLUGIN_ENDPOINT_READER, PRES_TYPEPLUGIN_ENDPOINT_WRITER}) {
        for (bool exhaust : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                PRESTypePluginEndpointInfo info{};
                info.endpointKind = kind;
                info.initialSampleCount = 1;
                info.maxSampleCount = -1;
                info.keyed = QEL_TRUE;
                info.initialInstanceCount = 1;
                info.maxInstanceCount = -1;
                info.typePlugin = table;
                PRESTypePluginEndpointData endpoint;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaust);
                    endpoint = DDS_DynamicDataTypePlugin_on_endpoint_attached(participant_, &info, QEL_TRUE, nullptr);
                    fired = scope.end();
                }
                EXPECT_TRUE(endpoint != nullptr || fired) << "kind " << kind << " k " << k;
                if (endpoint == nullptr) {
                    endpoint = DDS_DynamicDataTypePlugin_on_endpoint_attached(participant_, &info, QEL_TRUE, nullptr);
                    EXPECT_NE(endpoint, nullptr) << "kind " << kind << " k " << k;
                }
                DDS_DynamicDataTypePlugin_on_endpoint_detached(endpoint);
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
    DDS_DynamicDataTypePlugin_delete(table);
}

/* Objects of their own (a cloned type each) filled from a stream, written to one and copied. */
TEST_P(TypesDynamicData1AllocationFailure, ObjectsOfTheirOwnFailCleanly)
{
    DDS_DynamicData *received = sample();
    ASSERT_TRUE(deserialize(received, wire));
    Bytes internal = stored(received);
    const int32_t encapsulationId = received->_buffer.encapsulationId;
    DDS_DynamicDataProperty property{};
    property.buffer_max_size = -1;
    auto fromStream = [&](DDS_DynamicData *self) {
        QELCdrStream in = streamOver(internal);
        in.encapsulationId = (QELCdrEncapsulationId)encapsulationId;
        return DDS_DynamicData_from_stream(self, &in);
    };
    auto toStream = [&](DDS_DynamicData *self, Bytes *out) {
        Bytes buffer(8192, 0);
        QELCdrStream stream = streamOver(buffer);
        stream.encapsulationId = (QELCdrEncapsulationId)encapsulationId;
        DDS_ReturnCode_t rc = DDS_DynamicData_to_stream(self, &stream);
        *out = rc == DDS_RETCODE_OK ? written(stream) : Bytes();
        return rc;
    };
    DDS_DynamicData reference{};
    ASSERT_TRUE(DDS_DynamicData_initialize_ex(&reference, tc, &property, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(fromStream(&reference), DDS_RETCODE_OK);
    Bytes expected;
    ASSERT_EQ(toStream(&reference, &expected), DDS_RETCODE_OK);
    ASSERT_FALSE(expected.empty());
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData self{};
            DDS_DynamicData copy{};
            bool made, copied = false;
            DDS_ReturnCode_t read = DDS_RETCODE_ERROR, wrote = DDS_RETCODE_ERROR, copy_rc = DDS_RETCODE_ERROR;
            Bytes out;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                made = DDS_DynamicData_initialize_ex(&self, tc, &property, DDS_BOOLEAN_TRUE) != 0;
                if (made) {
                    read = fromStream(&self);
                    wrote = read == DDS_RETCODE_OK ? toStream(&self, &out) : DDS_RETCODE_ERROR;
                    copied = DDS_DynamicData_initialize_ex(&copy, tc, &property, DDS_BOOLEAN_TRUE) != 0;
                    if (copied) {
                        copy_rc = DDS_DynamicData_copy(&copy, &reference);
                    }
                }
                fired = scope.end();
            }
            if (!fired) {
                EXPECT_TRUE(made && read == DDS_RETCODE_OK && wrote == DDS_RETCODE_OK && copied &&
                            copy_rc == DDS_RETCODE_OK)
                    << "k " << k;
            }
            if (made) {
                if (read != DDS_RETCODE_OK) {
                    EXPECT_EQ(fromStream(&self), DDS_RETCODE_OK) << "k " << k;
                }
                EXPECT_EQ(toStream(&self, &out), DDS_RETCODE_OK) << "k " << k;
                EXPECT_EQ(out, expected) << "k " << k;
                DDS_DynamicData_finalize(&self);
            }
            if (copied) {
                if (copy_rc != DDS_RETCODE_OK) {
                    EXPECT_EQ(DDS_DynamicData_copy(&copy, &reference), DDS_RETCODE_OK) << "k " << k;
                }
                EXPECT_EQ(toStream(&copy, &out), DDS_RETCODE_OK) << "k " << k;
                EXPECT_EQ(out, expected) << "k " << k;
                DDS_DynamicData_finalize(&copy);
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
    DDS_DynamicData_finalize(&reference);
}

INSTANTIATE_TEST_SUITE_P(TypesDynamicData1, TypesDynamicData1AllocationFailure, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "Final" : "Mutable");
                         });

} // namespace
