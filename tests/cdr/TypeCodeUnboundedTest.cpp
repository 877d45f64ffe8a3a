#include <gtest/gtest.h>

#include "cdr/TypeCodeBuilder.h"

TEST(TypeCodeUnbounded, FindsUnboundedMembersAndKeyOnlyLooksAtKeys)
{
    QELCdrTypeCode *unboundedString = tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED);
    QELCdrTypeCode *boundedSequence = tcBounded(DDS_TK_SEQUENCE, 10, unboundedString);
    QELCdrTypeCode *boundedString = tcBounded(DDS_TK_STRING, 8);
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(type, "id", boundedString, QEL_CDR_TYPECODE_MEMBER_KEY);
    tcAddMember(type, "names", boundedSequence);
    EXPECT_TRUE(QELCdrTypeCode_hasUnboundedMembers(type, QEL_FALSE));
    EXPECT_FALSE(QELCdrTypeCode_hasUnboundedMembers(type, QEL_TRUE));
    EXPECT_FALSE(QELCdrTypeCode_hasUnboundedMembers(boundedString, QEL_FALSE));
    EXPECT_TRUE(QELCdrTypeCode_hasUnboundedMembers(boundedSequence, QEL_FALSE));
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "A");
    alias->contentType = tcArray({3}, unboundedString);
    EXPECT_TRUE(QELCdrTypeCode_hasUnboundedMembers(alias, QEL_FALSE));
    alias->contentType->contentType = nullptr; /* the sequence owns the string */
    QELCdrTypeCode_delete(alias);
    QELCdrTypeCode_delete(type);
}

TEST(TypeCodeUnbounded, ASerializedBaseIsNotReadAsAPlainRecord)
{
    QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "B");
    base->contentType = &QELCdrTypeCode_g_null;
    tcAddMember(base, "b", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY);
    /* Exactly as long as the serialized form, so a read of it as a record runs past its end. */
    std::vector<unsigned char> written = tcSerialize(base, 1);
    std::vector<unsigned char> serializedBase(written.begin(), written.end());
    ASSERT_FALSE(serializedBase.empty());
    ASSERT_LT(serializedBase.size(), sizeof(QELCdrTypeCode));
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "D");
    derived->contentType = (QELCdrTypeCode *)serializedBase.data();
    tcAddMember(derived, "d", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY);
    tcAddMember(derived, "names", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    for (QELBool keyOnly : {QEL_FALSE, QEL_TRUE}) {
        EXPECT_EQ(QELCdrTypeCode_hasUnboundedMembers(derived, keyOnly), keyOnly ? QEL_FALSE : QEL_TRUE);
    }
    QELCdrTypeCode_delete(derived);
    QELCdrTypeCode_delete(base);
}
