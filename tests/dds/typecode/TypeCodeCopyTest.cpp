#include <gtest/gtest.h>

#include "TypeCodeTestSupport.h"

namespace {

DDS_TypeCode *sampleStruct(bool indexed = false)
{
    DDS_TypeCode *s = tcStruct("Sample", DDS_MUTABLE_EXTENSIBILITY, indexed);
    s->kind |= QEL_CDR_TYPECODE_FLAG_FLAT_DATA | QEL_CDR_TYPECODE_FLAG_SHMEM_REF;
    DDS_TypeCode *text = tcString(12);
    tcAdd(s, "id", &DDS_g_tc_long, 3, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(s, "text", text);
    tcDelete(text);
    s->annotations.allowedDataRepresentationMask = 4;
    return s;
}

TEST(TypeCodeCopy, DeletingAStaticTypeCodeDoesNothing)
{
    DDS_TCError ex = -1;
    DDS_TypeCode before = DDS_g_tc_long;
    DDS_TypeCodeFactory_delete_tc(tcFactory(), &DDS_g_tc_long, &ex);
    EXPECT_EQ(0, ex);
    DDS_TypeCodeFactory_delete_tc(tcFactory(), &DDS_g_tc_long, &ex);
    EXPECT_EQ(0, memcmp(&before, &DDS_g_tc_long, sizeof(before)));
    TypeCodeLogCapture log;
    DDS_TypeCodeFactory_delete_tc(nullptr, &DDS_g_tc_long, &ex);
    EXPECT_EQ(3, ex);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self\n"));
    DDS_TypeCodeFactory_delete_tc(tcFactory(), nullptr, &ex);
    EXPECT_EQ(3, ex);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: tc\n"));
}

TEST(TypeCodeCopy, LevelZeroCloneOfAnyLongIsTheStaticRecord)
{
    DDS_TypeCode *owned = tcMake(DDS_TK_LONG);
    for (DDS_TypeCode *tc : {&DDS_g_tc_long, owned}) {
        DDS_TCError ex = -1;
        EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCodeFactory_clone_tc(tcFactory(), tc, &ex));
        EXPECT_EQ(0, ex);
    }
    tcDelete(owned);
}

TEST(TypeCodeCopy, SerializedCloneKeepsTheBytes)
{
    DDS_TypeCode *s = sampleStruct();
    for (uint8_t little : {1, 0}) {
        SerializedTC serialized(s, little);
        DDS_TCError ex = -1;
        DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc(tcFactory(), serialized.get(), &ex);
        ASSERT_NE(nullptr, clone);
        EXPECT_EQ(0, ex);
        EXPECT_TRUE(QELCdrTypeCode_isSerialized(clone));
        ASSERT_EQ((int32_t)serialized.size, QELCdrTypeCode_getStreamLength(clone));
        EXPECT_EQ(0, memcmp(clone, serialized.get(), serialized.size));
        tcDelete(clone);
    }
    tcDelete(s);
}

TEST(TypeCodeCopy, LevelZeroCloneOfAnIndexedStructIsPlainWithTheSameFlags)
{
    DDS_TypeCode *s = sampleStruct(true);
    ASSERT_NE(nullptr, DDS_TypeCode_get_indexI(s));
    DDS_TCError ex = -1;
    DDS_TypeCode *clone = DDS_TypeCodeFactory_clone_tc(tcFactory(), s, &ex);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(DDS_TK_STRUCT | 0x2000u | 0x10000u | 0x20000u, clone->kind);
    EXPECT_EQ(nullptr, DDS_TypeCode_get_indexI(clone));
    EXPECT_TRUE(DDS_TypeCode_equal(s, clone, &ex));
    EXPECT_EQ(1, DDS_TypeCode_find_member_by_name(clone, "text", &ex));
    EXPECT_EQ(4u, clone->annotations.allowedDataRepresentationMask);
    EXPECT_EQ(3, DDS_TypeCode_member_id(clone, 0, &ex));
    tcDelete(clone);
    tcDelete(s);
}

TEST(TypeCodeCopy, CopySharesStaticTypesAndClonesOwnedOnes)
{
    DDS_TypeCode *sequence = tcSequence(tcString(5), 9);
    DDS_TypeCode *outer = tcSequence(&DDS_g_tc_long, 3);
    DDS_TypeCode copy;
    DDS_TCError ex = -1;
    ASSERT_TRUE(DDS_TypeCodeFactory_copy_tcI(tcFactory(), &copy, sequence, &ex));
    EXPECT_NE(sequence->contentType, copy.contentType);
    EXPECT_EQ(5u, copy.contentType->length);
    EXPECT_EQ(1, copy.isFactoryOwned);
    DDS_TypeCodeFactory_finalize_tcI(tcFactory(), &copy, &ex);
    EXPECT_EQ(nullptr, copy.contentType);
    EXPECT_EQ(5u, sequence->contentType->length);
    ASSERT_TRUE(DDS_TypeCodeFactory_copy_tcI(tcFactory(), &copy, outer, &ex));
    EXPECT_EQ(&DDS_g_tc_long, copy.contentType);
    DDS_TypeCodeFactory_finalize_tcI(tcFactory(), &copy, &ex);
    tcDelete(outer);
    tcDelete(sequence);
}

TEST(TypeCodeCopy, MovedFromRecordReadsAsAnEmptyLong)
{
    DDS_TypeCode *s = sampleStruct();
    DDS_TypeCode *moved = DDS_TypeCodeFactory_move_tc(s);
    ASSERT_NE(nullptr, moved);
    DDS_TCError ex = -1;
    EXPECT_EQ(DDS_TK_LONG, DDS_TypeCode_kind(s, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(nullptr, s->name);
    EXPECT_EQ(0u, s->memberCount);
    EXPECT_EQ(-1, s->defaultIndex);
    EXPECT_EQ(5u, s->annotations.allowedDataRepresentationMask);
    EXPECT_STREQ("Sample", DDS_TypeCode_name(moved, &ex));
    EXPECT_EQ(2u, DDS_TypeCode_member_count(moved, &ex));
    tcDelete(s);
    tcDelete(moved);
    /* Shared and indexed records are not emptied. */
    TypeCodeLogCapture log;
    DDS_TypeCode *indexed = sampleStruct(true);
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_move_tc(&DDS_g_tc_short));
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_move_tc(indexed));
    EXPECT_EQ(DDS_TK_SHORT, DDS_TypeCode_kind(&DDS_g_tc_short, nullptr));
    tcDelete(indexed);
}

struct BufferCase {
    const char *what;
    bool serializedSource;
    int32_t spare; /* buffer size minus the serialized length */
    DDS_TCError error;
};

TEST(TypeCodeCopy, CloneIntoCallerMemoryRefusesABufferTooSmall)
{
    const BufferCase cases[] = {
        {"serialized, exact", true, 0, 0}, {"serialized, larger", true, 16, 0}, {"serialized, one short", true, -1, 3},
        {"plain, exact", false, 0, 0},     {"plain, one short", false, -1, 3},  {"plain, far too small", false, -40, 3},
    };
    TypeCodeLogCapture log;
    DDS_TypeCode *s = sampleStruct();
    SerializedTC reference(s, 1); /* the machine order of this little-endian platform */
    ASSERT_TRUE(reference.ok);
    for (const BufferCase &c : cases) {
        SCOPED_TRACE(c.what);
        SerializedTC source(s, 0);
        std::vector<unsigned char> memory(reference.size + 64, 0xEE);
        DDS_TypeCode *out = reinterpret_cast<DDS_TypeCode *>(memory.data());
        DDS_UnsignedLong size = (DDS_UnsignedLong)((int32_t)reference.size + c.spare);
        DDS_TCError ex = -1;
        DDS_TypeCodeFactory_clone_tc_no_mem(tcFactory(), c.serializedSource ? source.get() : s, 0, &out, size, &ex);
        EXPECT_EQ(c.error, ex);
        if (c.error != 0) {
            for (unsigned char byte : memory)
                ASSERT_EQ(0xEE, byte);
            continue;
        }
        const DDS_TypeCode *expected = c.serializedSource ? source.get() : reference.get();
        EXPECT_EQ(0, memcmp(memory.data(), expected, reference.size));
        EXPECT_EQ(0xEE, memory[reference.size]);
        EXPECT_TRUE(DDS_TypeCode_equal(reference.get(), out, &ex));
    }
    DDS_TCError ex = -1;
    DDS_TypeCode *none = nullptr;
    DDS_TypeCodeFactory_clone_tc_no_mem(tcFactory(), s, 0, &none, 100, &ex);
    EXPECT_EQ(3, ex);
    DDS_TypeCodeFactory_clone_tc_no_mem(tcFactory(), s, 0, nullptr, 100, &ex);
    EXPECT_EQ(3, ex);
    tcDelete(s);
}

TEST(TypeCodeCopy, UnresolvedPlaceholdersAreFoundThroughTheTree)
{
    DDS_TypeCode *placeholder = tcStruct(DDS_TYPECODE_UNRESOLVED_TYPE_NAME);
    DDS_TypeCode *s = tcStruct("S");
    DDS_TypeCode *sequence = tcSequence(tcAlias("A", tcClone(placeholder)), 4);
    tcAdd(s, "ok", &DDS_g_tc_long);
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(s));
    tcAdd(s, "later", sequence);
    EXPECT_TRUE(DDS_TypeCode_has_unresolved_symbols(s));
    DDS_TypeCode *e = tcEnum(DDS_TYPECODE_UNRESOLVED_TYPE_NAME, {{"A", 0}});
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(e));
    DDS_TypeCode *v = tcStruct("V", 1, false, DDS_TK_VALUE);
    v->contentType = tcClone(placeholder);
    EXPECT_TRUE(DDS_TypeCode_has_unresolved_symbols(v));
    TypeCodeLogCapture log;
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(nullptr));
    EXPECT_TRUE(log.contains("!kind\n"));
    for (DDS_TypeCode *t : {placeholder, s, sequence, e, v})
        tcDelete(t);
}

} // namespace
