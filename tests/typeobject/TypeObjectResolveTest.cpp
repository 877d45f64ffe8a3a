#include <string.h>

#include <gtest/gtest.h>

#include "TypeObjectBuilder.h"
#include "cdr/CdrLogCapture.h"
#include "typeobject/TypeObjectAssignability.h"

namespace {

using namespace typeobject_test;

struct Library {
    QELCdrTypeObject object;
    Library()
    {
        memset(&object, 0, sizeof(object));
        EXPECT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    }
    ~Library() { QELCdrTypeObject_finalize(&object, QEL_TRUE); }
    QELCdrTypeObjectTypeLibraryElement *add(int32_t kind, uint64_t id, uint16_t flag = 0)
    {
        QELCdrTypeObjectTypeLibraryElement *e = addElement(object.library, kind);
        setTypeHeader(&e->value.type, "T", flag, id, (uint16_t)kind, true);
        return e;
    }
};

TEST(TypeObjectResolve, AliasChainsEndAtTheirType)
{
    Library l;
    l.add(22, 1);
    l.add(16, 2)->value.alias_type.base_type = constructedId(22, 1);
    l.add(16, 3)->value.alias_type.base_type = constructedId(16, 2);
    QELCdrTypeObjectTypeId start = constructedId(16, 3), resolved;
    QELCdrTypeObjectTypeLibraryElement *element = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_find_type_resolving_alias(&l.object, &start, &resolved, &element));
    EXPECT_EQ(22, resolved.kind);
    ASSERT_NE(nullptr, element);
    EXPECT_EQ(22, element->kind);

    QELCdrTypeObjectTypeId primitive = primitiveId(5);
    ASSERT_TRUE(QELCdrTypeObject_find_type_resolving_alias(&l.object, &primitive, &resolved, &element));
    EXPECT_EQ(nullptr, element);
}

TEST(TypeObjectResolve, LoopingAliasesAndMissingIdsFail)
{
    CdrLogCapture log;
    Library l;
    l.add(16, 7)->value.alias_type.base_type = constructedId(16, 8);
    l.add(16, 8)->value.alias_type.base_type = constructedId(16, 7);
    QELCdrTypeObjectTypeId start = constructedId(16, 7), resolved;
    QELCdrTypeObjectTypeLibraryElement *element = nullptr;
    EXPECT_FALSE(QELCdrTypeObject_find_type_resolving_alias(&l.object, &start, &resolved, &element));
    QELCdrTypeObjectTypeId missing = constructedId(22, 99);
    EXPECT_FALSE(QELCdrTypeObject_find_type_resolving_alias(&l.object, &missing, &resolved, &element));
    EXPECT_TRUE(log.contains("type ID does not exist"));
}

TEST(TypeObjectResolve, DelimitedTypes)
{
    Library l;
    QELCdrTypeObjectTypeLibraryElement *finalStruct = l.add(22, 1, QEL_CDR_TYPE_OBJECT_IS_FINAL);
    (void)finalStruct;
    l.add(22, 2, 0);
    l.add(22, 3, QEL_CDR_TYPE_OBJECT_IS_MUTABLE);
    l.add(18, 4)->value.sequence_type.parent.element_type = constructedId(22, 1);
    l.add(18, 5)->value.sequence_type.parent.element_type = primitiveId(5);
    const struct {
        uint64_t id;
        uint16_t kind;
        bool appendable;
        bool delimited;
    } cases[] = {{1, 22, true, false}, {2, 22, false, false}, {2, 22, true, true},
                 {3, 22, false, true}, {4, 18, true, false}, {5, 18, false, true}};
    for (const auto &c : cases) {
        QELCdrTypeObjectTypeId id = constructedId(c.kind, c.id), resolved;
        QELCdrTypeObjectTypeLibraryElement *element = nullptr;
        ASSERT_TRUE(QELCdrTypeObject_find_type_resolving_alias(&l.object, &id, &resolved, &element));
        EXPECT_EQ(c.delimited, (bool)QELCdrTypeObjectTypeLibraryElement_isDelimited(&l.object, element,
                                                                                   c.appendable ? 1 : 0))
            << c.id;
    }
    EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElement_isDelimited(&l.object, nullptr, QEL_FALSE));
}

/*
 * map<M(i+1), M(i+1)> down a chain: each level's key and element both lead
 * to the next, so a walk that visits every path does 2^depth steps.
 */
TEST(TypeObjectResolve, DelimitedMapsSharingTheirKeyAndElementTypeAnswerAtOnce)
{
    CdrLogCapture log;
    Library l;
    const int levels = 60;
    for (int i = 0; i < levels; ++i) {
        QELCdrTypeObjectMapType *map = &l.add(20, 1000 + i)->value.map_type;
        QELCdrTypeObjectTypeId next = i + 1 < levels ? constructedId(20, 1000 + i + 1) : primitiveId(5);
        map->key_element_type = next;
        map->parent.element_type = next;
    }
    QELCdrTypeObjectTypeId top = constructedId(20, 1000), resolved;
    QELCdrTypeObjectTypeLibraryElement *element = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_find_type_resolving_alias(&l.object, &top, &resolved, &element));
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_isDelimited(&l.object, element, QEL_FALSE));
    EXPECT_TRUE(log.contains("!type too complex\n")) << log.output();
    /* A few levels of the same chain are walked in full. */
    QELCdrTypeObjectTypeId shallow = constructedId(20, 1000 + levels - 4);
    ASSERT_TRUE(QELCdrTypeObject_find_type_resolving_alias(&l.object, &shallow, &resolved, &element));
    EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElement_isDelimited(&l.object, element, QEL_FALSE));
}

TEST(TypeObjectResolve, BaseClassCount)
{
    CdrLogCapture log;
    Library l;
    l.add(22, 1)->value.structure_type.base_type = primitiveId(0);
    l.add(22, 2)->value.structure_type.base_type = constructedId(22, 1);
    QELCdrTypeObjectTypeLibraryElement *derived = l.add(22, 3);
    derived->value.structure_type.base_type = constructedId(22, 2);
    derived = QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&l.object.library->element, 2);
    EXPECT_EQ(2, QELCdrTypeObjectStructureType_getBaseClassCount(&l.object, &derived->value.structure_type));
    QELCdrTypeObjectTypeLibraryElement *wrong = l.add(22, 4);
    wrong->value.structure_type.base_type = primitiveId(5);
    wrong = QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&l.object.library->element, 3);
    EXPECT_EQ(-1, QELCdrTypeObjectStructureType_getBaseClassCount(&l.object, &wrong->value.structure_type));
    EXPECT_TRUE(log.contains("Struct base type is not a struct"));
}

} // namespace
