#include "ParametrizedCdrTestSupport.h"

/*
 * Received wire form to internal representation. Wire bytes computed
 * independently with Python's struct module (little-endian), e.g.
 * struct.pack('<HHiHHiHH', 2, 4, 7, 1, 4, 42, 0x7F02, 0).
 */

namespace {

class ParametrizedCdrRead : public ConversionFixture {
protected:
    static Bytes longs(std::initializer_list<int32_t> values)
    {
        Bytes b;
        for (int32_t v : values) {
            for (int i = 0; i < 4; ++i)
                b.push_back((unsigned char)(((uint32_t)v >> (8 * i)) & 0xFFu));
        }
        return b;
    }
};

TEST_F(ParametrizedCdrRead, MutableStructMembersArriveInAnyOrder)
{
    struct Case {
        const char *name;
        Bytes wire;
        Bytes internal;
    };
    const Case cases[] = {
        // struct.pack('<HHiHHiHH', 2, 4, 7, 1, 4, 42, 0x7F02, 0)
        {"b then a",
         {0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00,
          0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00},
         longs({42, 7})},
        // struct.pack('<HHiHH', 2, 4, 7, 0x7F02, 0): a missing takes 0
        {"only b", {0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}, longs({0, 7})},
        // struct.pack('<HHiHHiHHiHH', 1, 4, 42, 99, 4, 123, 2, 4, 7, 0x7F02, 0)
        {"unknown id 99 without must-understand",
         {0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x63, 0x00, 0x04, 0x00, 0x7B, 0x00,
          0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00},
         longs({42, 7})},
        // struct.pack('<HHiHHiHHiHH', 1, 4, 42, 0x3F03, 4, 0, 2, 4, 7, 0x7F02, 0)
        {"ignored header 0x3F03",
         {0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x03, 0x3F, 0x04, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00},
         longs({42, 7})},
    };
    const DDS_TypeCode *type = twoLongs(DDS_MUTABLE_EXTENSIBILITY);
    for (const Case &c : cases) {
        Bytes internal;
        EXPECT_TRUE(fromWire(type, c.wire, &internal)) << c.name;
        EXPECT_EQ(c.internal, internal) << c.name;
    }
}

TEST_F(ParametrizedCdrRead, CorruptMemberListsAreRejected)
{
    struct Case {
        const char *name;
        Bytes wire;
    };
    const Case cases[] = {
        // struct.pack('<HHiHHiHH', 1, 4, 42, 0x4063, 4, 1, 0x7F02, 0)
        {"unknown id 99 with must-understand", {0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x63, 0x40,
                                                0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}},
        // struct.pack('<HHiHHi', 2, 4, 7, 1, 4, 42)
        {"no list end",
         {0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00}},
        // struct.pack('<HHi', 1, 8, 42): a length past the input
        {"member longer than the input", {0x01, 0x00, 0x08, 0x00, 0x2A, 0x00, 0x00, 0x00}},
        {"header cut short", {0x01, 0x00, 0x04}},
        {"empty", {}},
    };
    const DDS_TypeCode *type = twoLongs(DDS_MUTABLE_EXTENSIBILITY);
    ConversionLogCapture log;
    for (const Case &c : cases) {
        Bytes internal;
        EXPECT_FALSE(fromWire(type, c.wire, &internal)) << c.name;
    }
    EXPECT_TRUE(log.contains("unknown member ID"));
    EXPECT_TRUE(log.contains("error deserializing member header"));
    EXPECT_TRUE(log.contains("deserialization error: no space"));
}

TEST_F(ParametrizedCdrRead, NestedMutableLevelsKeepTheirOwnPositions)
{
    DDS_TypeCode *outer = keep(tcStruct("Outer", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(outer, "inner", twoLongs(DDS_MUTABLE_EXTENSIBILITY), 1);
    tcAdd(outer, "c", longType(), 2);
    // inner = struct.pack('<HHiHHiHH', 2, 4, 7, 1, 4, 42, 0x7F02, 0)
    // struct.pack('<HH', 1, len(inner)) + inner + struct.pack('<HHiHH', 2, 4, 99, 0x7F02, 0)
    const Bytes wire = {0x01, 0x00, 0x14, 0x00, 0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00,
                        0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00,
                        0x02, 0x00, 0x04, 0x00, 0x63, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00};
    Bytes internal;
    ASSERT_TRUE(fromWire(outer, wire, &internal));
    EXPECT_EQ(longs({42, 7, 99}), internal);
}

TEST_F(ParametrizedCdrRead, FinalValuesEndingEarlyTakeDefaultsButPartialValuesFail)
{
    Bytes internal;
    EXPECT_TRUE(fromWire(twoLongs(DDS_FINAL_EXTENSIBILITY), longs({42}), &internal));
    EXPECT_EQ(longs({42, 0}), internal);

    DDS_TypeCode *type = keep(tcStruct("LongAndLongLong", DDS_FINAL_EXTENSIBILITY));
    tcAdd(type, "a", longType(), 1);
    tcAdd(type, "b", keep(tcMake(DDS_TK_LONGLONG)), 2);
    ConversionLogCapture log;
    // b starts at offset 8 but only 2 of its 8 bytes are there: nothing beyond the input is read.
    EXPECT_FALSE(fromWire(type, {0x2A, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22}, &internal));
    EXPECT_TRUE(log.contains("deserialization error: no space"));
}

TEST_F(ParametrizedCdrRead, OptionalMemberOfFinalStructBuildsTheTree)
{
    DDS_TypeCode *type = keep(tcStruct("FinalOpt", DDS_FINAL_EXTENSIBILITY));
    tcAdd(type, "x", longType(), 1, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcAdd(type, "y", longType(), 2);
    Bytes internal;

    // struct.pack('<HHi', 1, 0, 5): absent
    DDS_DynamicDataOptionalMemberIterator it = rootIterator();
    ASSERT_TRUE(fromWire(type, {0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, &internal, false, &it));
    EXPECT_EQ(longs({0, 5}), internal);
    EXPECT_EQ(nullptr, tree()->root->firstChild);

    // struct.pack('<HHii', 1, 4, 42, 5): present
    it = rootIterator();
    ASSERT_TRUE(fromWire(type, {0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, &internal,
                         false, &it));
    EXPECT_EQ(longs({42, 5}), internal);
    ASSERT_NE(nullptr, tree()->root->firstChild);
    EXPECT_EQ(1, tree()->root->firstChild->memberId);
    EXPECT_TRUE(tree()->root->firstChild->present);
    EXPECT_EQ(nullptr, tree()->root->firstChild->next);
}

TEST_F(ParametrizedCdrRead, MutableUnionDiscriminatorAndUnknownMembers)
{
    DDS_TypeCode *type = keep(tcUnion("U", tcMake(DDS_TK_LONG)));
    DDS_TypeCode_set_extensibility_kind(type, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    tcAddCase(type, "x", longType(), {1});
    DDS_TCError ex = 0;
    const uint16_t id = (uint16_t)DDS_TypeCode_member_id(type, 0, &ex);
    ASSERT_EQ(0, ex);
    const unsigned char lo = (unsigned char)(id & 0xFF), hi = (unsigned char)(id >> 8);
    Bytes internal;
    // struct.pack('<HHiHHiHH', 0, 4, 1, id, 4, 42, 0x7F02, 0)
    ASSERT_TRUE(fromWire(type, {0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, lo,   hi,
                                0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00},
                         &internal));
    EXPECT_EQ(longs({1, 42}), internal);

    // struct.pack('<HHiHHiHH', 0, 4, 1, 50, 4, 9, 0x7F02, 0): a member id the union does not know
    const Bytes unknown = {0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x32, 0x00,
                           0x04, 0x00, 0x09, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00};
    ConversionLogCapture log;
    EXPECT_FALSE(fromWire(type, unknown, &internal, false));
    EXPECT_TRUE(log.contains("deserialization error: received an unknown discriminator"));
    Bytes defaults(64, 0);
    QELCdrStream d = streamOver(defaults);
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(type, QEL_FALSE, nullptr, &d));
    EXPECT_TRUE(fromWire(type, unknown, &internal, true));
    EXPECT_EQ(written(d), internal);
    EXPECT_TRUE(log.contains("Found unknown union discriminator, initializing to the default discriminator."));

    // A member list without the discriminator's header: the union takes its default value.
    // struct.pack('<HHiHH', id, 4, 42, 0x7F02, 0)
    EXPECT_TRUE(fromWire(type, {lo, hi, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}, &internal));
    EXPECT_EQ(written(d), internal);
}

TEST_F(ParametrizedCdrRead, MutableUnionHoldsTheMemberItsDiscriminatorSelects)
{
    // mutable struct {mutable union switch(long) {case 1: long x; case 2: long y;} u (id 1); long b (id 2)}
    DDS_TypeCode *u = keep(tcUnion("U", tcMake(DDS_TK_LONG)));
    DDS_TypeCode_set_extensibility_kind(u, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    tcAddCase(u, "x", longType(), {1});
    tcAddCase(u, "y", longType(), {2});
    DDS_TypeCode *type = keep(tcStruct("S", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(type, "u", u, 1);
    tcAdd(type, "b", longType(), 2);
    DDS_TCError ex = 0;
    const uint16_t xId = (uint16_t)DDS_TypeCode_member_id(u, 0, &ex);
    ASSERT_EQ(0, ex);
    const auto header = [](uint16_t id, uint16_t length) {
        return Bytes{(unsigned char)(id & 0xFF), (unsigned char)(id >> 8), (unsigned char)(length & 0xFF),
                     (unsigned char)(length >> 8)};
    };
    const auto append = [](Bytes &to, const Bytes &more) { to.insert(to.end(), more.begin(), more.end()); };
    // The struct's member list: u holding the discriminator and, when given, member x; then b = 7.
    const auto wire = [&](int32_t discriminator, bool withX) {
        Bytes body = header(0, 4);
        append(body, longs({discriminator}));
        if (withX) {
            append(body, header(xId, 4));
            append(body, longs({42}));
        }
        append(body, header(0x7F02, 0));
        Bytes w = header(1, (uint16_t)body.size());
        append(w, body);
        append(w, header(2, 4));
        append(w, longs({7}));
        append(w, header(0x7F02, 0));
        return w;
    };
    struct Case {
        const char *name;
        int32_t discriminator;
        bool withX;
        Bytes internal;
    };
    /* What follows the union is read after the member the discriminator selects: that member's slot is there,
     * and only that member's. */
    const Case cases[] = {
        {"x selected and sent", 1, true, longs({1, 42, 7})},
        {"x selected, nothing sent: its default", 1, false, longs({1, 0, 7})},
        {"y selected, x sent: y's default", 2, true, longs({2, 0, 7})},
        {"no member selected, x sent", 3, true, longs({3, 7})},
    };
    for (const Case &c : cases) {
        Bytes internal;
        EXPECT_TRUE(fromWire(type, wire(c.discriminator, c.withX), &internal)) << c.name;
        EXPECT_EQ(c.internal, internal) << c.name;
    }
}

TEST_F(ParametrizedCdrRead, UnknownEnumeratorsAreRejectedOrReplaced)
{
    DDS_TypeCode *type = keep(tcStruct("WithEnum", DDS_FINAL_EXTENSIBILITY));
    tcAdd(type, "e", keep(tcEnum("Color", {{"RED", 0}, {"GREEN", 1}})), 1);
    Bytes internal;
    ConversionLogCapture log;
    EXPECT_FALSE(fromWire(type, longs({9}), &internal, false));
    EXPECT_TRUE(fromWire(type, longs({9}), &internal, true));
    EXPECT_EQ(longs({0}), internal);
    EXPECT_TRUE(log.contains("Found unknown enumerator for type WithEnum::Color with value 9, initializing the "
                             "enumeration to its default value: 0."));
    EXPECT_TRUE(fromWire(type, longs({1}), &internal, false));
    EXPECT_EQ(longs({1}), internal);
}

TEST_F(ParametrizedCdrRead, StringAndSequenceLengthsAreCheckedAgainstBoundsAndInput)
{
    DDS_TypeCode *text = keep(tcStruct("Text", DDS_FINAL_EXTENSIBILITY));
    tcAdd(text, "s", keep(tcString(10)), 1);
    DDS_TypeCode *numbers = keep(tcStruct("Numbers", DDS_FINAL_EXTENSIBILITY));
    tcAdd(numbers, "q", keep(tcSequence(tcMake(DDS_TK_LONG), 5)), 1);
    auto stringOf = [](uint32_t length, size_t present) {
        Bytes b = {(unsigned char)length, 0, 0, 0};
        b.insert(b.end(), present, 'x');
        return b;
    };
    struct Case {
        const char *name;
        const DDS_TypeCode *type;
        Bytes wire;
        bool accepted;
        const char *message;
    };
    Bytes six = longs({6, 1, 2, 3, 4, 5, 6});
    const Case cases[] = {
        {"length 11 within bound 10 + 1", text, stringOf(11, 11), true, nullptr},
        {"length 12 above the bound", text, stringOf(12, 12), false, "incoming string length (12)"},
        {"content past the input", text, stringOf(5, 3), false, "deserialization error: no space"},
        {"6 elements for bound 5", numbers, six, false, "incoming sequence length greater than the maximum allowed"},
        {"5 elements announced, 2 there", numbers, longs({5, 1, 2}), false, "deserialization error: no space"},
    };
    for (const Case &c : cases) {
        ConversionLogCapture log;
        Bytes internal;
        EXPECT_EQ(c.accepted, fromWire(c.type, c.wire, &internal)) << c.name;
        if (c.accepted) {
            EXPECT_EQ(c.wire, internal) << c.name;
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.output();
        }
    }
}

} // namespace

namespace {

class ParametrizedCdrRoundTrip : public ConversionFixture {};

TEST_F(ParametrizedCdrRoundTrip, DerivedValueTypeSharesItsBaseMemberList)
{
    DDS_TypeCode *base = keep(tcStruct("Base", DDS_MUTABLE_EXTENSIBILITY, false, DDS_TK_VALUE));
    tcAdd(base, "x", longType(), 1);
    DDS_TypeCode *derived = keep(tcStruct("Derived", DDS_MUTABLE_EXTENSIBILITY, false, DDS_TK_VALUE));
    derived->contentType = tcClone(base);
    tcAdd(derived, "y", longType(), 2);
    const Bytes internal = {0x2A, 0, 0, 0, 0x07, 0, 0, 0};
    Bytes wire;
    ASSERT_TRUE(toWire(derived, internal, &wire));
    // struct.pack('<HHiHHiHH', 1, 4, 42, 2, 4, 7, 0x7F02, 0): one list, one list end
    EXPECT_EQ((Bytes{0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x00,
                     0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}),
              wire);
    Bytes back;
    ASSERT_TRUE(fromWire(derived, wire, &back));
    EXPECT_EQ(internal, back);
}

TEST_F(ParametrizedCdrRoundTrip, ArrayElementsKeepNodesOnlyWhenSomethingBelowIsPresent)
{
    DDS_TypeCode *element = keep(tcStruct("E", DDS_FINAL_EXTENSIBILITY));
    tcAdd(element, "o", longType(), 1, DDS_TYPECODE_OPTIONAL_MEMBER);
    DDS_TypeCode *type = keep(tcStruct("Holder", DDS_FINAL_EXTENSIBILITY));
    tcAdd(type, "items", keep(tcArray({2}, tcClone(element))), 1);
    // element 1 absent: struct.pack('<HH', 1, 0); element 2 present: struct.pack('<HHi', 1, 4, 9)
    const Bytes wire = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x09, 0x00, 0x00, 0x00};
    DDS_DynamicDataOptionalMemberIterator it = rootIterator();
    Bytes internal;
    ASSERT_TRUE(fromWire(type, wire, &internal, false, &it));
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0x09, 0, 0, 0}), internal);
    // items (position 1) -> element 2 (position 2) -> o (position 1, present); element 1 has no node.
    DDS_DynamicDataOptionalNode *items = tree()->root->firstChild;
    ASSERT_NE(nullptr, items);
    EXPECT_EQ(1, items->memberId);
    ASSERT_NE(nullptr, items->firstChild);
    EXPECT_EQ(2, items->firstChild->memberId);
    EXPECT_EQ(nullptr, items->firstChild->next);
    ASSERT_NE(nullptr, items->firstChild->firstChild);
    EXPECT_TRUE(items->firstChild->firstChild->present);

    // The same tree writes the same wire form back.
    DDS_DynamicDataOptionalMemberIterator again{tree(), nullptr, tree()->root->firstChild, 1, 0};
    Bytes rewritten;
    ASSERT_TRUE(toWire(type, internal, &rewritten, &again));
    EXPECT_EQ(wire, rewritten);
}

} // namespace
