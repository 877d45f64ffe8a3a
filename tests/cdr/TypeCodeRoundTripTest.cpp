#include <gtest/gtest.h>

#include "TypeCodeBuilder.h"
#include "cdr/TypeCode.h"
#include "cdr/TypeCodeI.h"

namespace {

/* A tree of every kind: the fixture the round trips below walk. */
struct Fixture {
    QELCdrTypeCode *color;   /* enum Color { RED = 0, GREEN = 5 } */
    QELCdrTypeCode *choice;  /* union Choice (long) { 1, 2: long a; default: string<8> b } */
    QELCdrTypeCode *base;    /* valuetype Base { public long p; } */
    QELCdrTypeCode *derived; /* valuetype Derived : Base { private short q; } */
    QELCdrTypeCode *sparse;  /* sparse Sparse { long r (two representations) } */
    QELCdrTypeCode *top;     /* final struct Top { key long id; Color c; sequence<Choice,4> s; long m[2][3];
                                Alias al; Derived d; Sparse sp; wstring<5> w; optional long o } */
    Fixture()
    {
        color = tcNew(DDS_TK_ENUM | QEL_CDR_TYPECODE_FLAG_FINAL, "Color");
        tcAddMember(color, "RED", nullptr)->ordinal = 0;
        tcAddMember(color, "GREEN", nullptr)->ordinal = 5;

        choice = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Choice");
        choice->contentType = tcPrimitive(DDS_TK_LONG);
        choice->defaultIndex = 1;
        tcSetLabels(tcAddMember(choice, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {1, 2});
        tcSetLabels(tcAddMember(choice, "b", tcBounded(DDS_TK_STRING, 8), 0, 2), {QEL_CDR_TYPECODE_DEFAULT_LABEL});

        base = tcNew(DDS_TK_VALUE, "Base");
        base->contentType = &QELCdrTypeCode_g_null;
        tcAddMember(base, "p", tcPrimitive(DDS_TK_LONG));
        derived = tcNew(DDS_TK_VALUE, "Derived");
        derived->contentType = base;
        derived->typeModifier = 2;
        tcAddMember(derived, "q", tcPrimitive(DDS_TK_SHORT), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 1)->visibility = 0;

        sparse = tcNew(DDS_TK_SPARSE, "Sparse");
        sparse->contentType = &QELCdrTypeCode_g_null;
        QELCdrTypeCodeMember *r = tcAddMember(sparse, "r", nullptr, QEL_CDR_TYPECODE_MEMBER_REQUIRED);
        r->representationCount = 2;
        QELOsapiHeap_allocateArray(&r->representations, 2, DDS_TypeCode_Representation);
        r->representations[0] = {10, 0, -1, tcPrimitive(DDS_TK_LONG)};
        r->representations[1] = {11, 1, 3, tcPrimitive(DDS_TK_OCTET)};

        QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "Alias");
        alias->isPointer = 1;
        alias->contentType = tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED);

        top = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Top");
        tcAddMember(top, "id", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
        tcAddMember(top, "c", color);
        tcAddMember(top, "s", tcBounded(DDS_TK_SEQUENCE, 4, choice));
        tcAddMember(top, "m", tcArray({2, 3}, tcPrimitive(DDS_TK_LONG)));
        tcAddMember(top, "al", alias)->isPointer = 1;
        tcAddMember(top, "d", derived);
        tcAddMember(top, "sp", sparse);
        tcAddMember(top, "w", tcBounded(DDS_TK_WSTRING, 5));
        tcAddMember(top, "bits", tcPrimitive(DDS_TK_USHORT))->bits = 3;
    }
    ~Fixture() { QELCdrTypeCode_delete(top); }
};

/* Everything the accessors tell about two TypeCodes that must describe the same type. */
void expectSameThroughAccessors(const QELCdrTypeCode *plain, const QELCdrTypeCode *serialized, int depth = 0)
{
    ASSERT_LT(depth, 20);
    DDS_TCKind kindA = 0, kindB = 0;
    ASSERT_TRUE(QELCdrTypeCode_getKind(plain, &kindA));
    ASSERT_TRUE(QELCdrTypeCode_getKind(serialized, &kindB));
    ASSERT_EQ(kindA, kindB);
    int32_t extensibilityA = -1, extensibilityB = -2;
    ASSERT_TRUE(QELCdrTypeCode_getExtensibilityKind(plain, &extensibilityA));
    ASSERT_TRUE(QELCdrTypeCode_getExtensibilityKind(serialized, &extensibilityB));
    EXPECT_EQ(extensibilityA, extensibilityB);
    SCOPED_TRACE(kindA);
    if (QELCdrTypeCode_hasMembers((uint32_t)kindA) || kindA == DDS_TK_ALIAS) {
        const char *nameA = QELCdrTypeCode_getName(plain);
        EXPECT_STREQ(nameA != nullptr ? nameA : "", QELCdrTypeCode_getName(serialized));
    }
    uint32_t a32 = 0, b32 = 0;
    if (kindA == DDS_TK_STRING || kindA == DDS_TK_WSTRING || kindA == DDS_TK_SEQUENCE || kindA == DDS_TK_ARRAY) {
        ASSERT_TRUE(QELCdrTypeCode_getLength(plain, &a32));
        ASSERT_TRUE(QELCdrTypeCode_getLength(serialized, &b32));
        EXPECT_EQ(a32, b32);
    }
    if (kindA == DDS_TK_ARRAY) {
        ASSERT_TRUE(QELCdrTypeCode_getDimensionCount(plain, &a32));
        ASSERT_TRUE(QELCdrTypeCode_getDimensionCount(serialized, &b32));
        ASSERT_EQ(a32, b32);
        for (uint32_t i = 0; i < a32; ++i) {
            uint32_t da = 0, db = 0;
            ASSERT_TRUE(QELCdrTypeCode_getDimension(plain, i, &da));
            ASSERT_TRUE(QELCdrTypeCode_getDimension(serialized, i, &db));
            EXPECT_EQ(da, db);
        }
    }
    if (kindA == DDS_TK_SEQUENCE || kindA == DDS_TK_ARRAY || kindA == DDS_TK_ALIAS) {
        if (kindA == DDS_TK_ALIAS) {
            QELBool pa = 0, pb = 0;
            ASSERT_TRUE(QELCdrTypeCode_isAliasPointer(plain, &pa));
            ASSERT_TRUE(QELCdrTypeCode_isAliasPointer(serialized, &pb));
            EXPECT_EQ(pa, pb);
        }
        expectSameThroughAccessors(QELCdrTypeCode_getContentType(plain), QELCdrTypeCode_getContentType(serialized),
                                   depth + 1);
    }
    if (kindA == DDS_TK_UNION) {
        int32_t ia = 0, ib = 0;
        ASSERT_TRUE(QELCdrTypeCode_getDefaultIndex(plain, &ia));
        ASSERT_TRUE(QELCdrTypeCode_getDefaultIndex(serialized, &ib));
        EXPECT_EQ(ia, ib);
        expectSameThroughAccessors(QELCdrTypeCode_getDiscriminatorType(plain),
                                   QELCdrTypeCode_getDiscriminatorType(serialized), depth + 1);
    }
    if (kindA == DDS_TK_VALUE || kindA == DDS_TK_SPARSE) {
        int16_t ma = 0, mb = 0;
        ASSERT_TRUE(QELCdrTypeCode_getTypeModifier(plain, &ma));
        ASSERT_TRUE(QELCdrTypeCode_getTypeModifier(serialized, &mb));
        EXPECT_EQ(ma, mb);
        expectSameThroughAccessors(QELCdrTypeCode_getConcreteBaseType(plain),
                                   QELCdrTypeCode_getConcreteBaseType(serialized), depth + 1);
    }
    if (!QELCdrTypeCode_hasMembers((uint32_t)kindA)) {
        return;
    }
    ASSERT_TRUE(QELCdrTypeCode_getMemberCount(plain, &a32));
    ASSERT_TRUE(QELCdrTypeCode_getMemberCount(serialized, &b32));
    ASSERT_EQ(a32, b32);
    for (uint32_t i = 0; i < a32; ++i) {
        SCOPED_TRACE(QELCdrTypeCode_getMemberName(plain, i));
        EXPECT_STREQ(QELCdrTypeCode_getMemberName(plain, i), QELCdrTypeCode_getMemberName(serialized, i));
        QELBool ka = 0, kb = 0, pa = 0, pb = 0;
        ASSERT_TRUE(QELCdrTypeCode_isMemberKey(plain, i, &ka));
        ASSERT_TRUE(QELCdrTypeCode_isMemberKey(serialized, i, &kb));
        EXPECT_EQ(ka, kb);
        if (kindA == DDS_TK_ENUM) {
            int32_t oa = 0, ob = 0;
            ASSERT_TRUE(QELCdrTypeCode_getMemberOrdinal(plain, i, &oa));
            ASSERT_TRUE(QELCdrTypeCode_getMemberOrdinal(serialized, i, &ob));
            EXPECT_EQ(oa, ob);
            continue;
        }
        int16_t va = 0, vb = 0;
        ASSERT_TRUE(QELCdrTypeCode_getMemberVisibility(plain, i, &va));
        ASSERT_TRUE(QELCdrTypeCode_getMemberVisibility(serialized, i, &vb));
        EXPECT_EQ(va, vb);
        if (kindA == DDS_TK_SPARSE) {
            uint16_t ca = 0, cb = 0;
            ASSERT_TRUE(QELCdrTypeCode_getMemberRepresentationCount(plain, i, &ca));
            ASSERT_TRUE(QELCdrTypeCode_getMemberRepresentationCount(serialized, i, &cb));
            ASSERT_EQ(ca, cb);
            for (uint32_t j = 0; j < ca; ++j) {
                int32_t ida = 0, idb = 0;
                int16_t ba = 0, bb = 0;
                ASSERT_TRUE(QELCdrTypeCode_getMemberId(plain, i, j, &ida));
                ASSERT_TRUE(QELCdrTypeCode_getMemberId(serialized, i, j, &idb));
                EXPECT_EQ(ida, idb);
                ASSERT_TRUE(QELCdrTypeCode_getMemberRepresentationBits(plain, i, j, &ba));
                ASSERT_TRUE(QELCdrTypeCode_getMemberRepresentationBits(serialized, i, j, &bb));
                EXPECT_EQ(ba, bb);
                ASSERT_TRUE(QELCdrTypeCode_isMemberRepresentationPointer(plain, i, j, &pa));
                ASSERT_TRUE(QELCdrTypeCode_isMemberRepresentationPointer(serialized, i, j, &pb));
                EXPECT_EQ(pa, pb);
                expectSameThroughAccessors(QELCdrTypeCode_getMemberRepresentationType(plain, i, j),
                                           QELCdrTypeCode_getMemberRepresentationType(serialized, i, j), depth + 1);
            }
            continue;
        }
        ASSERT_TRUE(QELCdrTypeCode_isMemberPointer(plain, i, &pa));
        ASSERT_TRUE(QELCdrTypeCode_isMemberPointer(serialized, i, &pb));
        EXPECT_EQ(pa, pb);
        int16_t ba = 0, bb = 0;
        ASSERT_TRUE(QELCdrTypeCode_getMemberBits(plain, i, &ba));
        ASSERT_TRUE(QELCdrTypeCode_getMemberBits(serialized, i, &bb));
        EXPECT_EQ(ba, bb);
        if (kindA == DDS_TK_UNION) {
            uint32_t la = 0, lb = 0;
            ASSERT_TRUE(QELCdrTypeCode_getMemberLabelCount(plain, i, &la));
            ASSERT_TRUE(QELCdrTypeCode_getMemberLabelCount(serialized, i, &lb));
            ASSERT_EQ(la, lb);
            for (uint32_t j = 0; j < la; ++j) {
                int32_t xa = 0, xb = 0;
                ASSERT_TRUE(QELCdrTypeCode_getMemberLabel(plain, i, j, &xa));
                ASSERT_TRUE(QELCdrTypeCode_getMemberLabel(serialized, i, j, &xb));
                EXPECT_EQ(xa, xb);
            }
        }
        expectSameThroughAccessors(QELCdrTypeCode_getMemberType(plain, i), QELCdrTypeCode_getMemberType(serialized, i),
                                   depth + 1);
    }
}

} // namespace

TEST(CdrTypeCodeRoundTrip, EveryKindReadsBackTheSameInBothByteOrders)
{
    Fixture f;
    for (uint8_t little : {1, 0}) {
        bool ok = false;
        std::vector<unsigned char> bytes = tcSerialize(f.top, little, &ok);
        ASSERT_TRUE(ok);
        SerializedTypeCode tc(bytes);
        ASSERT_TRUE(QELCdrTypeCode_checkSerialized(tc.get()));
        expectSameThroughAccessors(f.top, tc.get());
        QELBool equal = 0;
        ASSERT_TRUE(QELCdrTypeCode_equals(f.top, tc.get(), &equal));
        EXPECT_TRUE(equal);
        ASSERT_TRUE(QELCdrTypeCode_equals(tc.get(), f.top, &equal));
        EXPECT_TRUE(equal);
        /* Written again, held in the other order, it gives the bytes of the plain TypeCode in that order. */
        EXPECT_EQ(tcSerialize(tc.get(), (uint8_t)!little), tcSerialize(f.top, (uint8_t)!little));
        EXPECT_EQ(tcSerialize(tc.get(), little), bytes);
        EXPECT_EQ(QELCdrTypeCode_getStreamLength(tc.get()), (int32_t)bytes.size());
    }
}

TEST(CdrTypeCodeRoundTrip, TruncatedTypeCodesFailEveryAccessorWithoutReadingPast)
{
    Fixture f;
    std::vector<unsigned char> bytes = tcSerialize(f.top, 1);
    /* Keep the stored length but give less: the copy lands in an exactly sized heap block. */
    for (size_t cut = 6; cut < bytes.size(); cut += 7) {
        std::vector<unsigned char> shorter(bytes.begin(), bytes.begin() + (long)cut);
        uint16_t length = (uint16_t)(cut - 6);
        memcpy(&shorter[4], &length, 2);
        SerializedTypeCode tc(shorter);
        EXPECT_FALSE(QELCdrTypeCode_checkSerialized(tc.get())) << cut;
        uint32_t count = 0;
        QELCdrTypeCode_getMemberCount(tc.get(), &count);
        for (uint32_t i = 0; i < 10; ++i) {
            QELCdrTypeCode_getMemberName(tc.get(), i);
            QELCdrTypeCode_getMemberType(tc.get(), i);
        }
        QELBool equal = 0;
        QELCdrTypeCode_equals(tc.get(), f.top, &equal);
        EXPECT_FALSE(equal);
    }
}
