#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dds/dynamicdata/DynamicData2TypePluginTestSupport.h"
#include "dds/typecode/RandomTypes.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

/*
 * Dynamic data and the interpreter behind it when the heap runs out: the
 * plug-in support (the type's programs), samples, reading samples with
 * strings and sequences off the wire, writing them, copying and key hashes.
 * Each operation either gives a whole result or fails; a sample whose read
 * failed can still be given back, and the next read into it succeeds.
 */

namespace {

namespace rt = randomtypes;

int dropLine(const char *)
{
    return 0;
}

rt::TypePtr primitive(DDS_TCKind kind)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->primitive = kind;
    return t;
}

rt::TypePtr text(uint32_t bound)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = rt::Kind::String;
    t->bound = bound;
    return t;
}

rt::TypePtr sequence(rt::TypePtr element, uint32_t bound)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = rt::Kind::Sequence;
    t->element = element;
    t->bound = bound;
    return t;
}

rt::TypePtr structure(const char *name, int extensibility, std::vector<rt::Member> members)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = rt::Kind::Struct;
    t->name = name;
    t->extensibility = extensibility;
    for (size_t i = 0; i < members.size(); ++i) {
        members[i].id = (int32_t)i;
    }
    t->members = members;
    return t;
}

rt::Member member(const char *name, rt::TypePtr type, bool key = false, bool optional = false)
{
    rt::Member m;
    m.name = name;
    m.type = type;
    m.key = key;
    m.optional = optional;
    return m;
}

rt::Value textValue(const char *s)
{
    rt::Value v;
    for (const char *c = s; *c != 0; ++c) {
        v.text.push_back((char16_t)*c);
    }
    return v;
}

rt::Value bitsValue(uint64_t bits)
{
    rt::Value v;
    v.bits = bits;
    return v;
}

rt::Value structValue(std::vector<rt::Value> items)
{
    rt::Value v;
    v.items = items;
    v.present.assign(items.size(), true);
    return v;
}

rt::Value sequenceValue(std::vector<rt::Value> items)
{
    rt::Value v;
    v.items = items;
    return v;
}

class TypesDynamicDataAllocationFailure : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        QELLog_setPrintFunction(dropLine);
        /* What attach fills; left empty by the tests that attach nothing. */
        memset(&data, 0, sizeof(data));
        /* struct Outer { @key long id; @key string<40> name; sequence<string> tags; sequence<Inner> items; Inner inner;
         * Choice choice; } */
        rt::TypePtr inner = structure("Inner", 1, {member("a", primitive(DDS_TK_LONG)), member("s", text(0))});
        /* union Choice switch (long) { case 1: long x; case 2, 3: string y; } */
        rt::TypePtr choice = std::make_shared<rt::Type>();
        choice->kind = rt::Kind::Union;
        choice->name = "Choice";
        choice->extensibility = 2;
        choice->primitive = DDS_TK_LONG;
        choice->members = {member("x", primitive(DDS_TK_LONG)), member("y", text(0))};
        choice->members[0].id = 1;
        choice->members[0].labels = {1};
        choice->members[1].id = 2;
        choice->members[1].labels = {2, 3};
        type = structure("Outer", GetExtensibility(),
                         {member("id", primitive(DDS_TK_LONG), true), member("name", text(40), true),
                          member("tags", sequence(text(0), 0)), member("items", sequence(inner, 8)),
                          member("inner", inner), member("choice", choice)});
        rt::Value innerOne = structValue({bitsValue(7), textValue("first inner string")});
        rt::Value innerTwo = structValue({bitsValue(8), textValue("second")});
        /* Enough text that a pool sample's first room does not hold it. */
        rt::Value tags = sequenceValue({});
        for (int i = 0; i < 24; ++i) {
            tags.items.push_back(textValue(std::string(96, (char)('a' + i)).c_str()));
        }
        rt::Value chosen = bitsValue(3);
        chosen.selected = 1;
        chosen.items = {textValue("the second case")};
        value = structValue({bitsValue(42), textValue("a key longer than a hash"), tags,
                             sequenceValue({innerOne, innerTwo}), innerOne, chosen});
        tc = keep(rt::buildTypeCode(*type));
        ASSERT_NE(tc, nullptr);
        wire = rt::Encoder(true, true, false).sample(*type, value);
        encapsulation = rt::Encoder::encapsulationId(*type, true, true);
    }
    void TearDown() override
    {
        DynamicData2PluginFixture::TearDown();
        QELLog_setPrintFunction(nullptr);
    }
    virtual int GetExtensibility() const { return 2; }

    /* Whether sample reads back as the encoded value (written again, the same bytes). */
    bool holdsTheValue(const DDS_DynamicData *sample)
    {
        return serialize(sample, encapsulation, QEL_TRUE, 8192) == wire;
    }

    rt::TypePtr type;
    rt::Value value;
    DDS_TypeCode *tc = nullptr;
    std::vector<unsigned char> wire;
    QELCdrEncapsulationId encapsulation = 0;
};

TEST_F(TypesDynamicDataAllocationFailure, PluginSupportIsMadeWholeOrNotAtAll)
{
    const DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    /* What the factory's shared lists keep once a support came and went: a failed attempt adds nothing to it. */
    DDS_DynamicData2PluginSupport_delete(DDS_DynamicData2PluginSupport_new(tc, &property));
    const int32_t types = factory->tcList.nodeCount;
    const int32_t programSets = factory->tcProgramsList.nodeCount;
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData2PluginSupport *made;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                made = DDS_DynamicData2PluginSupport_new(tc, &property);
                fired = scope.end();
            }
            EXPECT_TRUE(made != nullptr || fired) << "k " << k;
            DDS_DynamicData2PluginSupport_delete(made);
            /* The factory's shared lists hold nothing of a failed attempt that a later one trips on. */
            DDS_DynamicData2PluginSupport *again = DDS_DynamicData2PluginSupport_new(tc, &property);
            EXPECT_NE(again, nullptr) << "k " << k;
            DDS_DynamicData2PluginSupport_delete(again);
            EXPECT_EQ(factory->tcList.nodeCount, types) << "k " << k;
            EXPECT_EQ(factory->tcProgramsList.nodeCount, programSets) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_F(TypesDynamicDataAllocationFailure, ASampleIsMadeWholeOrNotAtAll)
{
    attach(tc);
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData *sample;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                sample = DDS_DynamicData2PluginSupport_create_data(support, nullptr);
                fired = scope.end();
            }
            if (sample != nullptr) {
                samples_.push_back(sample);
                std::vector<unsigned char> bytes = wire;
                QELCdrStream stream;
                QELCdrStream_init(&stream);
                QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
                void *target = sample;
                EXPECT_TRUE(DDS_DynamicData2TypePlugin_deserialize(&defaults, &target, nullptr, &stream, QEL_TRUE,
                                                                   QEL_TRUE, nullptr))
                    << "k " << k;
                EXPECT_TRUE(holdsTheValue(sample)) << "k " << k;
            } else {
                EXPECT_TRUE(fired) << "k " << k;
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/* A read that fails leaves the pool's sample to be given back, and the next read into it succeeds. */
TEST_F(TypesDynamicDataAllocationFailure, AFailedReadLeavesTheSampleReusable)
{
    for (bool exhaust : {false, true}) {
        /* Fresh pool samples, whose room the reads must grow. */
        reattach(tc);
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            std::vector<unsigned char> bytes = wire;
            QELCdrStream stream;
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
            void *sample = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
            QELBool ok;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                ok = DDS_DynamicData2TypePlugin_deserialize(&defaults, &sample, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                            nullptr);
                fired = scope.end();
            }
            DDS_DynamicData *received =
                sample != DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE ? static_cast<DDS_DynamicData *>(sample) : nullptr;
            if (ok) {
                EXPECT_NE(received, nullptr) << "k " << k;
                EXPECT_TRUE(received != nullptr && holdsTheValue(received)) << "k " << k;
            } else {
                EXPECT_TRUE(fired) << "k " << k;
            }
            if (received != nullptr) {
                giveBack(received);
            }
            std::vector<unsigned char> again = wire;
            DDS_DynamicData *next = receive(again);
            EXPECT_TRUE(next != nullptr && holdsTheValue(next)) << "k " << k;
            if (next != nullptr) {
                giveBack(next);
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/* Reading into a sample of the test's own, which is finalized whatever the read did. */
TEST_F(TypesDynamicDataAllocationFailure, AFailedReadIntoAGivenSampleLeavesItFinalizable)
{
    attach(tc);
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData *sample = DDS_DynamicData2PluginSupport_create_data(support, nullptr);
            EXPECT_NE(sample, nullptr);
            if (sample == nullptr) {
                return false;
            }
            std::vector<unsigned char> bytes = wire;
            QELCdrStream stream;
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
            void *target = sample;
            QELBool ok;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                ok = DDS_DynamicData2TypePlugin_deserialize(&defaults, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                            nullptr);
                fired = scope.end();
            }
            if (ok) {
                EXPECT_TRUE(holdsTheValue(sample)) << "k " << k;
            } else {
                EXPECT_TRUE(fired) << "k " << k;
                /* The same sample takes the next read. */
                std::vector<unsigned char> again = wire;
                QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(again.data()), (int32_t)again.size());
                EXPECT_TRUE(DDS_DynamicData2TypePlugin_deserialize(&defaults, &target, nullptr, &stream, QEL_TRUE,
                                                                   QEL_TRUE, nullptr))
                    << "k " << k;
                EXPECT_TRUE(holdsTheValue(sample)) << "k " << k;
            }
            DDS_DynamicData_finalize(sample);
            QELOsapiHeap_freeStructure(sample);
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_F(TypesDynamicDataAllocationFailure, WritingCopyingAndHashingFailCleanly)
{
    attach(tc);
    std::vector<unsigned char> bytes = wire;
    DDS_DynamicData *source = receive(bytes);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(holdsTheValue(source));
    MIGRtpsKeyHash expectedHash{};
    ASSERT_TRUE(DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &expectedHash, source, encapsulation));
    for (bool exhaust : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            std::vector<unsigned char> out(8192, 0);
            QELCdrStream stream;
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(out.data()), (int32_t)out.size());
            QELBool written;
            MIGRtpsKeyHash hash{};
            QELBool hashed;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                written = DDS_DynamicData2TypePlugin_serialize(&defaults, source, &stream, QEL_TRUE, encapsulation,
                                                               QEL_TRUE, nullptr);
                hashed = DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &hash, source, encapsulation);
                fired = scope.end();
            }
            if (written) {
                out.resize((size_t)(stream.currentPosition - stream.bufferStart));
                EXPECT_EQ(out, wire) << "k " << k;
            }
            if (hashed) {
                EXPECT_EQ(memcmp(hash.value, expectedHash.value, sizeof(hash.value)), 0) << "k " << k;
            }
            EXPECT_TRUE((written && hashed) || fired) << "k " << k;
            EXPECT_TRUE(holdsTheValue(source)) << "k " << k;
            return fired;
        });
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData *copy = newSample();
            if (copy == nullptr) {
                return false;
            }
            DDS_ReturnCode_t rc;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                rc = DDS_DynamicData2_copy(copy->_dynamicData2, source->_dynamicData2);
                fired = scope.end();
            }
            if (rc == DDS_RETCODE_OK) {
                EXPECT_TRUE(holdsTheValue(copy)) << "k " << k;
            } else {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_EQ(DDS_DynamicData2_copy(copy->_dynamicData2, source->_dynamicData2), DDS_RETCODE_OK)
                    << "k " << k;
                EXPECT_TRUE(holdsTheValue(copy)) << "k " << k;
            }
            EXPECT_TRUE(holdsTheValue(source)) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
    giveBack(source);
}

} // namespace

namespace {

/* Objects made, filled, copied and cleared member by member. */
class TypesDynamicDataObjectAllocationFailure : public DynamicData2Fixture {
protected:
    void SetUp() override { QELLog_setPrintFunction(dropLine); }
    void TearDown() override
    {
        DynamicData2Fixture::TearDown();
        QELLog_setPrintFunction(nullptr);
    }

    /* struct Outer { long l; string<400> s; optional long o; sequence<long> q; Inner in; } */
    DDS_TypeCode *outer()
    {
        DDS_TypeCode *inner = keep(tcStruct("Inner"));
        tcAdd(inner, "x", &DDS_g_tc_long);
        DDS_TypeCode *innerText = tcString(20);
        tcAdd(inner, "t", innerText);
        tcDelete(innerText);
        DDS_TypeCode *tc = keep(tcStruct("Outer"));
        tcAdd(tc, "l", &DDS_g_tc_long);
        DDS_TypeCode *text = tcString(400);
        tcAdd(tc, "s", text);
        tcDelete(text);
        tcAdd(tc, "o", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        DDS_TypeCode *sequence = tcSequence(&DDS_g_tc_long, QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "q", sequence);
        tcDelete(sequence);
        tcAdd(tc, "in", inner);
        return tc;
    }

    static DDS_ReturnCode_t setSequence(DDS_DynamicData2 *dd, const std::vector<int32_t> &items)
    {
        DDS_DynamicData2MemberValue value;
        DDS_ReturnCode_t rc = info(dd, &value, "q", 0);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        value.value = const_cast<int32_t *>(items.data());
        value.capacity = (uint32_t)items.size();
        return dd->_plugin.setPrimitive(nullptr, dd, &value, "set");
    }
    static std::vector<int32_t> sequenceOf(DDS_DynamicData2 *dd)
    {
        std::vector<int32_t> items(300, 0);
        DDS_DynamicData2MemberValue value;
        if (info(dd, &value, "q", 0) != DDS_RETCODE_OK) {
            return {};
        }
        value.value = items.data();
        value.capacity = (uint32_t)items.size();
        if (dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_LONG, DDS_BOOLEAN_FALSE, "get") != DDS_RETCODE_OK) {
            return {};
        }
        items.resize(value.length);
        return items;
    }
    static std::string textOf(DDS_DynamicData2 *dd)
    {
        char buffer[512] = {0};
        return getString(dd, "s", 0, buffer, sizeof(buffer)) == DDS_RETCODE_OK ? std::string(buffer) : "<none>";
    }

    /* Long enough values that the object's memory must grow for them. */
    const std::string longText = std::string(300, 'x');
    const std::vector<int32_t> longSequence = std::vector<int32_t>(200, 7);

    void fill(DDS_DynamicData2 *dd)
    {
        ASSERT_EQ(setValue<int32_t>(dd, "l", 0, 5), DDS_RETCODE_OK);
        ASSERT_EQ(setString(dd, "s", 0, longText.c_str()), DDS_RETCODE_OK);
        ASSERT_EQ(setValue<int32_t>(dd, "o", 0, 9), DDS_RETCODE_OK);
        ASSERT_EQ(setSequence(dd, longSequence), DDS_RETCODE_OK);
    }
    bool holdsTheValues(DDS_DynamicData2 *dd)
    {
        int32_t l = 0, o = 0;
        return getValue<int32_t>(dd, "l", 0, DDS_TK_LONG, &l) == DDS_RETCODE_OK && l == 5 &&
               getValue<int32_t>(dd, "o", 0, DDS_TK_LONG, &o) == DDS_RETCODE_OK && o == 9 && textOf(dd) == longText &&
               sequenceOf(dd) == longSequence;
    }
};

TEST_F(TypesDynamicDataObjectAllocationFailure, AnObjectIsMadeWholeOrNotAtAll)
{
    DDS_TypeCode *tc = outer();
    const DDS_DynamicDataProperty property = dd2Property();
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData2 *dd;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                dd = DDS_DynamicData2_new(tc, &property);
                fired = scope.end();
            }
            EXPECT_TRUE(dd != nullptr || fired) << "k " << k;
            if (dd != nullptr) {
                fill(dd);
                EXPECT_TRUE(holdsTheValues(dd)) << "k " << k;
                DDS_DynamicData2_delete(dd);
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/* Each set that fails leaves the object as it was, and the same set then succeeds. */
TEST_F(TypesDynamicDataObjectAllocationFailure, AFailedSetLeavesTheObjectUsable)
{
    DDS_TypeCode *tc = outer();
    struct Set {
        const char *what;
        std::function<DDS_ReturnCode_t(DDS_DynamicData2 *)> set;
    };
    const Set sets[] = {
        {"string", [&](DDS_DynamicData2 *dd) { return setString(dd, "s", 0, longText.c_str()); }},
        {"optional", [&](DDS_DynamicData2 *dd) { return setValue<int32_t>(dd, "o", 0, 9); }},
        {"sequence", [&](DDS_DynamicData2 *dd) { return setSequence(dd, longSequence); }},
    };
    for (const Set &set : sets) {
        for (bool exhaust : {false, true}) {
            FailingHeap_sweep([&](uint64_t k) {
                DDS_DynamicData2 *dd = make(tc);
                EXPECT_NE(dd, nullptr);
                if (dd == nullptr) {
                    return false;
                }
                EXPECT_EQ(setValue<int32_t>(dd, "l", 0, 5), DDS_RETCODE_OK);
                DDS_ReturnCode_t rc;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaust);
                    rc = set.set(dd);
                    fired = scope.end();
                }
                EXPECT_TRUE(rc == DDS_RETCODE_OK || fired) << set.what << " k " << k;
                int32_t l = 0;
                EXPECT_EQ(getValue<int32_t>(dd, "l", 0, DDS_TK_LONG, &l), DDS_RETCODE_OK) << set.what << " k " << k;
                EXPECT_EQ(l, 5) << set.what << " k " << k;
                fill(dd);
                EXPECT_TRUE(holdsTheValues(dd)) << set.what << " k " << k;
                return fired;
            });
        }
    }
}

TEST_F(TypesDynamicDataObjectAllocationFailure, AFailedCopyOrClearLeavesTheObjectsUsable)
{
    DDS_TypeCode *tc = outer();
    DDS_DynamicData2 *source = make(tc);
    ASSERT_NE(source, nullptr);
    fill(source);
    for (bool exhaust : {false, true}) {
        for (bool bound : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                DDS_DynamicData2 *copy = make(bound ? tc : nullptr);
                EXPECT_NE(copy, nullptr);
                if (copy == nullptr) {
                    return false;
                }
                DDS_ReturnCode_t rc;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaust);
                    rc = DDS_DynamicData2_copy(copy, source);
                    fired = scope.end();
                }
                EXPECT_TRUE(rc == DDS_RETCODE_OK || fired) << "k " << k;
                if (rc != DDS_RETCODE_OK) {
                    EXPECT_EQ(DDS_DynamicData2_copy(copy, source), DDS_RETCODE_OK) << "k " << k;
                }
                EXPECT_TRUE(holdsTheValues(copy)) << "k " << k;
                EXPECT_TRUE(holdsTheValues(source)) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
        FailingHeap_sweep([&](uint64_t k) {
            DDS_DynamicData2 *dd = make(tc);
            EXPECT_NE(dd, nullptr);
            if (dd == nullptr) {
                return false;
            }
            fill(dd);
            DDS_ReturnCode_t rc;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                rc = DDS_DynamicData2_clear_all_members(dd);
                fired = scope.end();
            }
            EXPECT_TRUE(rc == DDS_RETCODE_OK || fired) << "k " << k;
            fill(dd);
            EXPECT_TRUE(holdsTheValues(dd)) << "k " << k;
            return fired;
        });
    }
}

} // namespace

namespace {

/* The plug-in table and its participant and endpoint attachments. */
TEST_F(TypesDynamicDataAllocationFailure, AttachingEndpointsGivesWholeEndpointsOrNone)
{
    /* Bounded, so that a writer's pool can size its buffers. */
    rt::TypePtr bounded = structure("Bounded", 2, {member("id", primitive(DDS_TK_LONG), true), member("s", text(8))});
    DDS_TypeCode *boundedType = keep(rt::buildTypeCode(*bounded));
    ASSERT_NE(boundedType, nullptr);
    const DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    support = DDS_DynamicData2PluginSupport_new(boundedType, &property);
    ASSERT_NE(support, nullptr);
    for (bool exhaust : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            PRESTypePlugin *table;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                table = DDS_DynamicData2TypePlugin_new("Outer", support);
                fired = scope.end();
            }
            EXPECT_TRUE(table != nullptr || fired) << "k " << k;
            QELOsapiHeap_freeStructure(table);
            return fired;
        });
    }
    PRESTypePlugin *table = DDS_DynamicData2TypePlugin_new("Outer", support);
    ASSERT_NE(table, nullptr);
    PRESTypePluginParticipantInfo participantInfo{};
    for (bool exhaust : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            PRESTypePluginParticipantData participant;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                participant =
                    table->on_participant_attached(support, &participantInfo, QEL_TRUE, nullptr, table->typeCode);
                fired = scope.end();
            }
            EXPECT_TRUE(participant != nullptr || fired) << "k " << k;
            if (participant != nullptr) {
                table->on_participant_detached(participant);
            }
            return fired;
        });
    }
    PRESTypePluginParticipantData participant =
        table->on_participant_attached(support, &participantInfo, QEL_TRUE, nullptr, table->typeCode);
    ASSERT_NE(participant, nullptr);
    for (int32_t kind : {PRES_TYPEPLUGIN_ENDPOINT_READER, PRES_TYPEPLUGIN_ENDPOINT_WRITER}) {
        for (bool exhaust : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                PRESTypePluginEndpointInfo info{};
                info.endpointKind = kind;
                info.guidLength = 16;
                info.reservedOne = 1;
                info.initialSampleCount = 2;
                info.maxSampleCount = -1;
                info.keyed = support->keyed;
                info.initialInstanceCount = 1;
                info.maxInstanceCount = -1;
                info.maxDataBytesPerBatch = -1;
                info.typePlugin = table;
                PRESTypePluginEndpointData endpoint;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaust);
                    endpoint = table->on_endpoint_attached(participant, &info, QEL_TRUE, nullptr);
                    fired = scope.end();
                }
                EXPECT_TRUE(endpoint != nullptr || fired) << "kind " << kind << " k " << k;
                if (endpoint == nullptr) {
                    /* The participant attaches the next endpoint whole. */
                    endpoint = table->on_endpoint_attached(participant, &info, QEL_TRUE, nullptr);
                    EXPECT_NE(endpoint, nullptr) << "kind " << kind << " k " << k;
                }
                if (endpoint != nullptr) {
                    MIGRtpsKeyHash hash{};
                    void *handle = DDS_DYNAMIC_DATA2_READER_POOL_HANDLE;
                    if (kind == PRES_TYPEPLUGIN_ENDPOINT_READER) {
                        void *sample = table->get_sample(endpoint, &handle);
                        EXPECT_NE(sample, nullptr) << "k " << k;
                        if (sample != nullptr) {
                            table->return_sample(endpoint, sample, DDS_DYNAMIC_DATA2_READER_POOL_HANDLE);
                        }
                    } else {
                        void *sample = table->create_sample(endpoint);
                        EXPECT_NE(sample, nullptr) << "k " << k;
                        if (sample != nullptr) {
                            EXPECT_TRUE(table->instance_to_keyhash(endpoint, &hash, sample, encapsulation));
                            table->destroy_sample(endpoint, sample);
                        }
                    }
                    table->on_endpoint_detached(endpoint);
                }
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
    table->on_participant_detached(participant);
    QELOsapiHeap_freeStructure(table);
}

} // namespace
