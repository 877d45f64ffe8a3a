#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/Property.h"

/*
 * A property list's pairs survive every change of its room: growing keeps
 * them all, shrinking keeps those that fit and lets the others go, and
 * texts left beyond the length are let go with the room that held them.
 * The sanitizer build catches a text freed twice or never.
 */

namespace {

struct ResizeStep {
    DDS_Long length;  /* set before the change (pairs beyond it stay in their slots) */
    DDS_Long maximum; /* the new room */
    DDS_Long kept;    /* pairs read back after the change */
};

std::string nameOf(DDS_Long i)
{
    return "pair." + std::to_string(i);
}

std::string valueOf(DDS_Long i)
{
    return std::string(3 + (size_t)i % 40, (char)('a' + i % 26));
}

} // namespace

TEST(PropertySeqResize, PairsSurviveGrowingAndShrinking)
{
    static const ResizeStep steps[] = {
        {12, 40, 12}, /* grow */
        {12, 12, 12}, /* shrink to the length */
        {12, 5, 5},   /* shrink below the length */
        {2, 30, 2},   /* pairs beyond the length are dropped on growing */
        {2, 0, 0},    /* no room at all */
        {0, 8, 0},
    };
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    for (const ResizeStep &step : steps) {
        /* Refill the first pairs, so each step starts from known texts in every slot up to the length. */
        DDS_Long filled = DDS_PropertySeq_get_length(&list);
        if (step.length > filled) {
            ASSERT_TRUE(DDS_PropertySeq_ensure_length(
                &list, step.length,
                step.length > DDS_PropertySeq_get_maximum(&list) ? step.length : DDS_PropertySeq_get_maximum(&list)));
            for (DDS_Long i = filled; i < step.length; ++i) {
                DDS_Property_t *pair = DDS_PropertySeq_get_reference(&list, i);
                ASSERT_NE(nullptr, DDS_String_replace(&pair->name, nameOf(i).c_str()));
                ASSERT_NE(nullptr, DDS_String_replace(&pair->value, valueOf(i).c_str()));
                pair->propagate = (DDS_Boolean)(i % 2);
            }
        } else {
            ASSERT_TRUE(DDS_PropertySeq_set_length(&list, step.length));
        }
        ASSERT_TRUE(DDS_PropertySeq_set_maximum(&list, step.maximum));
        EXPECT_EQ(step.maximum, DDS_PropertySeq_get_maximum(&list));
        ASSERT_EQ(step.kept, DDS_PropertySeq_get_length(&list));
        for (DDS_Long i = 0; i < step.kept; ++i) {
            const DDS_Property_t *pair = DDS_PropertySeq_get_reference(&list, i);
            EXPECT_EQ(nameOf(i), pair->name);
            EXPECT_EQ(valueOf(i), pair->value);
            EXPECT_EQ((DDS_Boolean)(i % 2), pair->propagate);
        }
        /* Slots beyond the length of a new room hold nothing. */
        if (step.maximum > step.kept) {
            ASSERT_TRUE(DDS_PropertySeq_set_length(&list, step.maximum));
            for (DDS_Long i = step.kept; i < step.maximum; ++i) {
                EXPECT_EQ(nullptr, DDS_PropertySeq_get_reference(&list, i)->name) << i;
                EXPECT_EQ(nullptr, DDS_PropertySeq_get_reference(&list, i)->value) << i;
            }
            ASSERT_TRUE(DDS_PropertySeq_set_length(&list, step.kept));
        }
    }
    EXPECT_TRUE(DDS_PropertySeq_finalize(&list));
}

/* A list grown one pair at a time, as documents grow them, keeps every pair it was given. */
TEST(PropertySeqResize, AddingPairByPairKeepsThemAll)
{
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    for (DDS_Long i = 0; i < 45; ++i) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, nullptr, nameOf(i).c_str(), valueOf(i).c_str()));
    }
    ASSERT_EQ(45, DDS_PropertySeq_get_length(&list));
    for (DDS_Long i = 0; i < 45; ++i) {
        EXPECT_EQ(nameOf(i), DDS_PropertySeq_get_reference(&list, i)->name);
        EXPECT_EQ(valueOf(i), DDS_PropertySeq_get_reference(&list, i)->value);
    }
    EXPECT_TRUE(DDS_PropertySeq_finalize(&list));
}
