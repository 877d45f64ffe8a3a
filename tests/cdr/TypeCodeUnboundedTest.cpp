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
