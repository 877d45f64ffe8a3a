#include <string.h>

#include <gtest/gtest.h>

#include "cdr/CdrLogCapture.h"
#include "typeobject/TypeObjectSequence.h"

namespace {

TEST(TypeObjectSequence, ZeroFilledRecordIsAnEmptyOwningSequence)
{
    QELCdrTypeObjectMemberSeq seq;
    memset(&seq, 0, sizeof(seq));
    EXPECT_EQ(0, QELCdrTypeObjectMemberSeq_get_length(&seq));
    EXPECT_EQ(0, QELCdrTypeObjectMemberSeq_get_maximum(&seq));
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC, seq._sequence_init);
    EXPECT_EQ(1, seq._owned);
}

TEST(TypeObjectSequence, SetMaximumInitializesElementsAndKeepsPrefixWhenShrinking)
{
    QELCdrTypeObjectEnumeratedConstantSeq seq;
    memset(&seq, 0, sizeof(seq));
    ASSERT_TRUE(QELCdrTypeObjectEnumeratedConstantSeq_set_maximum(&seq, 3));
    ASSERT_TRUE(QELCdrTypeObjectEnumeratedConstantSeq_set_length(&seq, 3));
    const char *names[] = {"RED", "GREEN", "BLUE"};
    for (int i = 0; i < 3; ++i) {
        QELCdrTypeObjectEnumeratedConstant *c = QELCdrTypeObjectEnumeratedConstantSeq_get_reference(&seq, i);
        ASSERT_NE(nullptr, c);
        ASSERT_NE(nullptr, c->name); /* every new element has its name buffer */
        c->value = i * 10;
        strcpy(c->name, names[i]);
    }
    QELCdrTypeObjectEnumeratedConstant *before = QELCdrTypeObjectEnumeratedConstantSeq_get_contiguous_bufferI(&seq);
    EXPECT_TRUE(QELCdrTypeObjectEnumeratedConstantSeq_set_maximum(&seq, 3));
    EXPECT_EQ(before, QELCdrTypeObjectEnumeratedConstantSeq_get_contiguous_bufferI(&seq));

    ASSERT_TRUE(QELCdrTypeObjectEnumeratedConstantSeq_set_maximum(&seq, 2));
    EXPECT_EQ(2, QELCdrTypeObjectEnumeratedConstantSeq_get_length(&seq));
    EXPECT_STREQ("GREEN", QELCdrTypeObjectEnumeratedConstantSeq_get_reference(&seq, 1)->name);
    EXPECT_EQ(10, QELCdrTypeObjectEnumeratedConstantSeq_get_reference(&seq, 1)->value);
    /* finalizes every element, also those beyond the length (checked by the sanitizer build) */
    ASSERT_TRUE(QELCdrTypeObjectEnumeratedConstantSeq_set_length(&seq, 0));
    EXPECT_TRUE(QELCdrTypeObjectEnumeratedConstantSeq_set_maximum(&seq, 0));
    EXPECT_EQ(nullptr, QELCdrTypeObjectEnumeratedConstantSeq_get_contiguous_bufferI(&seq));
}

TEST(TypeObjectSequence, LengthStaysWithinMaximum)
{
    CdrLogCapture log;
    QELCdrTypeObjectLongSeq seq;
    memset(&seq, 0, sizeof(seq));
    ASSERT_TRUE(QELCdrTypeObjectLongSeq_set_maximum(&seq, 2));
    EXPECT_FALSE(QELCdrTypeObjectLongSeq_set_length(&seq, 3));
    EXPECT_TRUE(log.contains("available space 2 < 3"));
    EXPECT_FALSE(QELCdrTypeObjectLongSeq_set_length(&seq, -1));
    EXPECT_TRUE(QELCdrTypeObjectLongSeq_set_length(&seq, 0));
    EXPECT_NE(nullptr, QELCdrTypeObjectLongSeq_get_contiguous_bufferI(&seq));
    EXPECT_EQ(nullptr, QELCdrTypeObjectLongSeq_get_reference(&seq, 0));
    EXPECT_TRUE(log.contains("index out of bounds"));
    EXPECT_FALSE(QELCdrTypeObjectLongSeq_set_maximum(&seq, -1));
    EXPECT_TRUE(log.contains("max size must be positive"));
    QELCdrTypeObjectLongSeq_set_maximum(&seq, 0);
}

TEST(TypeObjectSequence, CopyNeverGrowsTheDestination)
{
    CdrLogCapture log;
    QELCdrTypeObjectBoundSeq source, owning, loaned;
    memset(&source, 0, sizeof(source));
    memset(&owning, 0, sizeof(owning));
    memset(&loaned, 0, sizeof(loaned));
    ASSERT_TRUE(QELCdrTypeObjectBoundSeq_set_maximum(&source, 3));
    ASSERT_TRUE(QELCdrTypeObjectBoundSeq_set_length(&source, 3));
    ASSERT_TRUE(QELCdrTypeObjectBoundSeq_set_maximum(&owning, 2));
    EXPECT_FALSE(QELCdrTypeObjectBoundSeq_copy_no_alloc(&owning, &source));
    EXPECT_TRUE(log.contains("available space 2 < 3"));

    QELCdrTypeObjectBound storage[2];
    ASSERT_TRUE(QELCdrTypeObjectBoundSeq_loan_contiguous(&loaned, storage, 0, 2));
    EXPECT_FALSE(QELCdrTypeObjectBoundSeq_copy_no_alloc(&loaned, &source));
    EXPECT_TRUE(log.contains("!owner"));

    ASSERT_TRUE(QELCdrTypeObjectBoundSeq_set_maximum(&owning, 3));
    QELCdrTypeObjectBoundSeq_get_reference(&source, 2)[0] = 77;
    ASSERT_TRUE(QELCdrTypeObjectBoundSeq_copy_no_alloc(&owning, &source));
    EXPECT_EQ(77u, *QELCdrTypeObjectBoundSeq_get_reference(&owning, 2));
    QELCdrTypeObjectBoundSeq_set_maximum(&owning, 0);
    QELCdrTypeObjectBoundSeq_set_maximum(&source, 0);
}

TEST(TypeObjectSequence, ElementCopyFailureFailsTheWholeCopy)
{
    CdrLogCapture log;
    QELCdrTypeObjectBitSeq source, destination;
    memset(&source, 0, sizeof(source));
    memset(&destination, 0, sizeof(destination));
    ASSERT_TRUE(QELCdrTypeObjectBitSeq_set_maximum(&source, 2));
    ASSERT_TRUE(QELCdrTypeObjectBitSeq_set_length(&source, 2));
    ASSERT_TRUE(QELCdrTypeObjectBitSeq_set_maximum(&destination, 2));
    strcpy(QELCdrTypeObjectBitSeq_get_reference(&source, 0)->name, "ok");
    /* a name the destination cannot hold */
    char *saved = QELCdrTypeObjectBitSeq_get_reference(&source, 1)->name;
    QELCdrTypeObjectBitSeq_get_reference(&source, 1)->name = nullptr;
    EXPECT_FALSE(QELCdrTypeObjectBitSeq_copy_no_alloc(&destination, &source));
    EXPECT_TRUE(log.contains("copy element"));
    QELCdrTypeObjectBitSeq_get_reference(&source, 1)->name = saved;
    QELCdrTypeObjectBitSeq_set_maximum(&destination, 0);
    QELCdrTypeObjectBitSeq_set_maximum(&source, 0);
}

TEST(TypeObjectSequence, LoanRules)
{
    CdrLogCapture log;
    QELCdrTypeObjectLongSeq seq;
    memset(&seq, 0, sizeof(seq));
    EXPECT_FALSE(QELCdrTypeObjectLongSeq_loan_contiguous(&seq, nullptr, 0, 1));
    EXPECT_TRUE(log.contains("NULL buffer can't have non-zero maximum"));
    EXPECT_FALSE(QELCdrTypeObjectLongSeq_loan_contiguous(&seq, nullptr, -1, 0));
    EXPECT_TRUE(log.contains("negative argument"));
    ASSERT_TRUE(QELCdrTypeObjectLongSeq_loan_contiguous(&seq, nullptr, 0, 0));
    EXPECT_FALSE(QELCdrTypeObjectLongSeq_has_ownership(&seq));
    EXPECT_FALSE(QELCdrTypeObjectLongSeq_set_maximum(&seq, 4));
    EXPECT_TRUE(log.contains("buffer must not be loaned"));
}

TEST(TypeObjectSequence, PointerAllocationOnlyWhileEmpty)
{
    CdrLogCapture log;
    QELCdrTypeObjectLongSeq seq;
    memset(&seq, 0, sizeof(seq));
    QELCdrTypeObjectLongSeq_initialize(&seq);
    EXPECT_TRUE(QELCdrTypeObjectLongSeq_set_element_pointers_allocation(&seq, QEL_FALSE));
    EXPECT_EQ(0, seq._elementAllocParams[0]);
    EXPECT_EQ(0, seq._elementDeallocParams[0]);
    ASSERT_TRUE(QELCdrTypeObjectLongSeq_set_maximum(&seq, 1));
    EXPECT_FALSE(QELCdrTypeObjectLongSeq_set_element_pointers_allocation(&seq, QEL_TRUE));
    EXPECT_TRUE(log.contains("Pointers allocation policy can be configured only"));
    QELCdrTypeObjectLongSeq_set_maximum(&seq, 0);
}

TEST(TypeObjectSequence, NullSelfIsRefused)
{
    CdrLogCapture log;
    EXPECT_EQ(0, QELCdrTypeObjectMemberSeq_get_length(nullptr));
    EXPECT_TRUE(log.contains("!add self"));
    EXPECT_FALSE(QELCdrTypeObjectMemberSeq_copy_no_alloc(nullptr, nullptr));
    EXPECT_FALSE(QELCdrTypeObjectMemberSeq_has_ownership(nullptr));
}

} // namespace
