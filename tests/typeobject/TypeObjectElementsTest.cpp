#include <string.h>

#include <gtest/gtest.h>

#include "typeobject/TypeObjectSequence.h"

namespace {

TEST(TypeObjectElements, TypeIdEqualityLooksAtTheKindFirst)
{
    QELCdrTypeObjectTypeId primitive, constructed, initial;
    QELCdrTypeObjectTypeId_initialize(&initial);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE, initial.kind);
    EXPECT_EQ(0u, initial.value.id);
    memset(&primitive, 0, sizeof(primitive));
    primitive.kind = QEL_CDR_TYPE_OBJECT_INT_32_TYPE;
    primitive.value.primitive_kind = QEL_CDR_TYPE_OBJECT_INT_32_TYPE;
    constructed.kind = QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE;
    constructed.value.id = QEL_CDR_TYPE_OBJECT_INT_32_TYPE;
    EXPECT_FALSE(QELCdrTypeObjectTypeId_equals(&primitive, &constructed));
    QELCdrTypeObjectTypeId copy;
    QELCdrTypeObjectTypeId_copy(&copy, &constructed);
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&copy, &constructed));
}

TEST(TypeObjectElements, NamesUpTo256CharactersCopy)
{
    char *name = nullptr;
    ASSERT_TRUE(QELCdrTypeObjectObjectName_initialize(&name, QEL_TRUE));
    std::string longest(256, 'n');
    EXPECT_TRUE(QELCdrTypeObjectObjectName_copy(&name, longest.c_str()));
    EXPECT_EQ(longest, name);
    EXPECT_FALSE(QELCdrTypeObjectObjectName_copy(&name, std::string(257, 'n').c_str()));
    EXPECT_FALSE(QELCdrTypeObjectObjectName_copy(&name, nullptr));
    QELCdrTypeObjectObjectName_finalize(&name);
    EXPECT_EQ(nullptr, name);
}

TEST(TypeObjectElements, AnnotationValueCopiesByKind)
{
    QELCdrTypeObjectAnnotationMemberValue a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberValue_initialize(&a, QEL_TRUE, QEL_TRUE));
    ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberValue_initialize(&b, QEL_TRUE, QEL_TRUE));
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE, a.kind);
    a.kind = QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE;
    a.value.char_32_value = u'\u20ac';
    ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberValue_copy(&b, &a));
    EXPECT_EQ(u'\u20ac', b.value.char_32_value);
    a.kind = QEL_CDR_TYPE_OBJECT_STRING_TYPE;
    a.string_value[0] = u'h';
    a.string_value[1] = u'i';
    a.string_value[2] = 0;
    ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberValue_copy(&b, &a));
    EXPECT_EQ(u'i', b.string_value[1]);
    EXPECT_EQ(0, b.string_value[2]);
    QELCdrTypeObjectAnnotationMemberValue_finalize(&a, QEL_TRUE);
    QELCdrTypeObjectAnnotationMemberValue_finalize(&b, QEL_TRUE);
}

/* A TypeObject with a structure and a module holding an enumeration, copied and released. */
TEST(TypeObjectElements, HeapTypeObjectCopiesAndReleases)
{
    QELCdrTypeObject source, destination;
    memset(&source, 0, sizeof(source));
    memset(&destination, 0, sizeof(destination));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&source, QEL_TRUE, QEL_TRUE));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&destination, QEL_TRUE, QEL_TRUE));
    ASSERT_NE(nullptr, source.library);

    QELCdrTypeObjectTypeLibraryElementSeq *elements = &source.library->element;
    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElementSeq_set_maximum(elements, 2));
    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElementSeq_set_length(elements, 2));
    QELCdrTypeObjectTypeLibraryElement *structure = QELCdrTypeObjectTypeLibraryElementSeq_get_reference(elements, 0);
    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElement_setKind(structure, QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE, QEL_TRUE,
                                                           QEL_TRUE));
    strcpy(structure->value.type.property.name, "S");
    ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_length(&structure->value.structure_type.member, 1));
    strcpy(QELCdrTypeObjectMemberSeq_get_reference(&structure->value.structure_type.member, 0)->property.name, "x");

    QELCdrTypeObjectTypeLibraryElement *module = QELCdrTypeObjectTypeLibraryElementSeq_get_reference(elements, 1);
    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElement_setKind(module, QEL_CDR_TYPE_OBJECT_MODULE, QEL_TRUE, QEL_TRUE));
    ASSERT_NE(nullptr, module->value.mod.library); /* an empty module still has its library */
    strcpy(module->value.mod.name, "M");
    source.the_type.kind = QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE;
    source.the_type.value.id = 0x1122334455667788ull;

    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElementSeq_set_maximum(&destination.library->element, 2));
    ASSERT_TRUE(QELCdrTypeObject_copy(&destination, &source));
    QELCdrTypeObjectTypeLibraryElement *copied =
        QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&destination.library->element, 0);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE, copied->kind);
    EXPECT_STREQ("S", copied->value.type.property.name);
    EXPECT_STREQ("x",
                 QELCdrTypeObjectMemberSeq_get_reference(&copied->value.structure_type.member, 0)->property.name);
    EXPECT_STREQ("M",
                 QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&destination.library->element, 1)->value.mod.name);
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&destination.the_type, &source.the_type));

    QELCdrTypeObject_finalize(&source, QEL_TRUE);
    QELCdrTypeObject_finalize(&destination, QEL_TRUE);
    EXPECT_EQ(nullptr, source.library);
}

TEST(TypeObjectElements, CopyWithoutLibraryFails)
{
    QELCdrTypeObject a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    EXPECT_FALSE(QELCdrTypeObject_copy(&a, &b));
}

} // namespace
