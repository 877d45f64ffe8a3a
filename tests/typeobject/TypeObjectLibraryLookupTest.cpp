#include <string.h>

#include <gtest/gtest.h>

#include "TypeObjectBuilder.h"
#include "typeobject/TypeObjectLibrary.h"

namespace {

using namespace typeobject_test;

struct TwoModules {
    QELCdrTypeObject object;
    TwoModules()
    {
        memset(&object, 0, sizeof(object));
        EXPECT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
        const char *modules[] = {"A", "B"};
        for (int i = 0; i < 2; ++i) {
            QELCdrTypeObjectTypeLibraryElement *m = addElement(object.library, QEL_CDR_TYPE_OBJECT_MODULE);
            strcpy(m->value.mod.name, modules[i]);
            QELCdrTypeObjectTypeLibraryElement *s = addElement(m->value.mod.library, 22);
            setTypeHeader(&s->value.type, i == 0 ? "S1" : "S2", 0, (uint64_t)(i + 1), 22, true);
        }
        QELCdrTypeObjectTypeLibraryElement *top = addElement(object.library, 18);
        setTypeHeader(&top->value.type, "T", 0, 3, 18, true);
    }
    ~TwoModules() { QELCdrTypeObject_finalize(&object, QEL_TRUE); }
};

TEST(TypeObjectLibraryLookup, TypeIdIdentity)
{
    QELCdrTypeObjectTypeId a = primitiveId(5), b = primitiveId(5);
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&a, &b));
    QELCdrTypeObjectTypeId s = constructedId(22, 7), u = constructedId(21, 7);
    EXPECT_FALSE(QELCdrTypeObjectTypeId_equals(&s, &u));
    EXPECT_TRUE(QELCdrTypeObjectTypeId_isPrimitive(&a));
    EXPECT_FALSE(QELCdrTypeObjectTypeId_isPrimitive(&s));
}

TEST(TypeObjectLibraryLookup, FullyQualifiedNameSearchesModulesInOrder)
{
    TwoModules library;
    char buffer[300] = "";
    QELBool overflow = QEL_TRUE;
    QELCdrTypeObjectTypeId s2 = constructedId(22, 2);
    ASSERT_TRUE(QELCdrTypeObjectTypeLibrary_findElement(library.object.library, &s2, &overflow, buffer, 256));
    EXPECT_STREQ("B::S2", buffer);
    EXPECT_FALSE(overflow);
    EXPECT_NE(nullptr, QELCdrTypeObjectTypeLibrary_findElementByTypeId(library.object.library, &s2));
    /* modules are not searched by name */
    EXPECT_EQ(nullptr, QELCdrTypeObjectTypeLibrary_findTypeByName(library.object.library, "S2"));
    EXPECT_NE(nullptr, QELCdrTypeObjectTypeLibrary_findTypeByName(library.object.library, "T"));

    QELCdrTypeObjectTypeId missing = constructedId(22, 9);
    buffer[0] = '\0';
    EXPECT_FALSE(QELCdrTypeObjectTypeLibrary_findElement(library.object.library, &missing, nullptr, buffer, 256));
    EXPECT_STREQ("", buffer);
}

TEST(TypeObjectLibraryLookup, NameThatDoesNotFitSetsOverflow)
{
    TwoModules library;
    strcpy(QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&library.object.library->element, 0)->value.mod.name,
           "ABCD");
    char buffer[16] = "";
    QELBool overflow = QEL_FALSE;
    QELCdrTypeObjectTypeId s2 = constructedId(22, 2);
    EXPECT_FALSE(QELCdrTypeObjectTypeLibrary_findElement(library.object.library, &s2, &overflow, buffer, 5));
    EXPECT_TRUE(overflow);
}

TEST(TypeObjectLibraryLookup, DelimitedKinds)
{
    QELCdrTypeObjectTypeLibraryElement e;
    memset(&e, 0, sizeof(e));
    const struct {
        int32_t kind;
        uint16_t flag;
        bool delimited;
    } cases[] = {{22, 0x2, true}, {22, 0x1, false}, {22, 0, false}, {18, 0, true},
                 {19, 0x1, true}, {16, 0x2, false}, {17, 0x2, false}, {14, 0x2, true}};
    for (const auto &c : cases) {
        e.kind = c.kind;
        e.value.type.property.flag = c.flag;
        EXPECT_EQ(c.delimited, (bool)QELCdrTypeObjectTypeLibraryElement_isDelimitedKind(&e)) << c.kind;
    }
}

} // namespace
