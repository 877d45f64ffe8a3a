#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeExpression.h"
#include "dds/typecode/TypeCodeXmlSymbols.h"
#include "osapi/Heap.h"
#include "support/ModuleLogCapture.h"
#include "xml/Context.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

/*
 * A hand-made object tree: plain objects for "types", "module" and "struct",
 * and const objects carrying a value the way the const element leaves it.
 */
void deletePlain(QELXMLObject *object)
{
    QELXMLObject_finalize(object);
    QELOsapiHeap_freeStructure(object);
}

void deleteConst(QELXMLObject *object)
{
    QELXMLObject_finalize(object);
    QELOsapiHeap_freeStructure((DDS_XMLConst *)object);
}

QELXMLObject *neverCreated(QELXMLExtensionClass *, QELXMLObject *, const char **, QELXMLContext *)
{
    return nullptr;
}

class XmlSymbols : public ::testing::Test {
protected:
    void SetUp() override
    {
        plainClass_ = QELXMLExtensionClass_new("module", nullptr, QEL_FALSE, QEL_TRUE, nullptr, nullptr, neverCreated,
                                               deletePlain, nullptr);
        constClass_ = QELXMLExtensionClass_new(DDS_XML_CONST_TAG, nullptr, QEL_FALSE, QEL_FALSE, nullptr, nullptr,
                                               neverCreated, deleteConst, nullptr);
        ASSERT_NE(nullptr, plainClass_);
        ASSERT_NE(nullptr, constClass_);
        root_ = plain(nullptr, "types");
    }
    void TearDown() override
    {
        if (root_ != nullptr) {
            deletePlain(root_);
        }
        QELXMLExtensionClass_delete(constClass_);
        QELXMLExtensionClass_delete(plainClass_);
    }

    QELXMLObject *plain(QELXMLObject *parent, const char *name)
    {
        QELXMLObject *object = nullptr;
        QELOsapiHeap_allocateStructure(&object, QELXMLObject);
        memset(object, 0, sizeof(*object));
        EXPECT_TRUE(QELXMLObject_initialize(object, plainClass_, parent, name, nullptr));
        if (parent != nullptr) {
            EXPECT_TRUE(QELXMLObject_addChild(parent, object));
        }
        return object;
    }

    DDS_XMLConst *constant(QELXMLObject *parent, const char *name, bool evaluated, int64_t value)
    {
        DDS_XMLConst *object = nullptr;
        QELOsapiHeap_allocateStructure(&object, DDS_XMLConst);
        memset(object, 0, sizeof(*object));
        EXPECT_TRUE(QELXMLObject_initialize(&object->base, constClass_, parent, name, nullptr));
        EXPECT_TRUE(QELXMLObject_addChild(parent, &object->base));
        object->is_numeric = DDS_BOOLEAN_TRUE;
        object->is_evaluated = evaluated ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        object->value.kind = DDS_TK_LONGLONG;
        object->value.value.longLongValue = value;
        return object;
    }

    QELXMLExtensionClass *plainClass_ = nullptr;
    QELXMLExtensionClass *constClass_ = nullptr;
    QELXMLObject *root_ = nullptr;
};

/* An evaluator whose identifiers are constants looked up from one element, as the type reader wires it. */
int fromElement(DDS_ExpressionEvaluator *evaluator, DDS_ExpressionValue *value, const char *identifier, void *user)
{
    return DDS_XMLConst_lookup_value((DDS_XMLObject *)user, identifier, value, evaluator->report);
}

TEST_F(XmlSymbols, ConstantsAreFoundByScopedNameFromTheUsingElement)
{
    QELXMLObject *m = plain(root_, "M");
    QELXMLObject *inner = plain(m, "Inner");
    QELXMLObject *s = plain(inner, "S");
    constant(root_, "TOP", true, 100);
    constant(m, "N", true, 4);
    constant(inner, "N", true, 7); /* hides M::N inside Inner */
    constant(m, "LATER", false, 0);

    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(fromElement, s, 1);
    ASSERT_NE(nullptr, evaluator);
    struct {
        const char *text;
        int result;
        int64_t value;
        const char *message;
    } const table[] = {
        {"N * 2", 0, 14, nullptr},
        {"M::N * 2", 0, 8, nullptr},
        {"::M::N + TOP", 0, 104, nullptr},
        {"M::Inner::N - 1", 0, 6, nullptr},
        {"-TOP / N", 0, -14, nullptr},
        {"NOPE + 1", 3, 0, "constant 'NOPE' not found\n"},
        {"LATER", 3, 0, "unresolved constant 'LATER' value\n"},
        /* Names of elements that are not constants: never read as a value. */
        {"S", 3, 0, "constant 'S' not found\n"},
        {"M::Inner", 3, 0, "constant 'M::Inner' not found\n"},
        {"M", 3, 0, "constant 'M' not found\n"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.text);
        Capture log;
        DDS_ExpressionValue value = {};
        value.kind = DDS_TK_LONGLONG;
        EXPECT_EQ(row.result, DDS_ExpressionEvaluator_evaluate(evaluator, &value, row.text)) << log.output();
        if (row.result == 0) {
            EXPECT_EQ(row.value, value.value.longLongValue);
        }
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.output();
            EXPECT_TRUE(log.contains("error getting expression value")) << log.output();
        }
    }
    QELOsapiHeap_freeStructure(evaluator);
}

TEST_F(XmlSymbols, LookupReportsOnlyWhenAsked)
{
    constant(root_, "LATER", false, 0);
    DDS_ExpressionValue value = {};
    Capture log;
    EXPECT_EQ(3, DDS_XMLConst_lookup_value(root_, "LATER", &value, 0));
    EXPECT_EQ(3, DDS_XMLConst_lookup_value(root_, "NOPE", &value, 0));
    EXPECT_EQ("", log.output());

    /* An identifier too long for the message gives the message without it. */
    std::string longName(300, 'n');
    EXPECT_EQ(3, DDS_XMLConst_lookup_value(root_, longName.c_str(), &value, 1));
    EXPECT_TRUE(log.contains("constant not found\n")) << log.output();
    EXPECT_EQ(3, DDS_XMLConst_lookup_value(nullptr, "X", &value, 0));
}

TEST_F(XmlSymbols, ConstantValueKeepsItsOwnKind)
{
    DDS_XMLConst *half = constant(root_, "HALF", true, 0);
    half->value.kind = DDS_TK_DOUBLE;
    half->value.value.doubleValue = 2.5;
    DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(fromElement, root_, 1);
    ASSERT_NE(nullptr, evaluator);
    DDS_ExpressionValue value = {};
    value.kind = DDS_TK_DOUBLE;
    EXPECT_EQ(0, DDS_ExpressionEvaluator_evaluate(evaluator, &value, "HALF * 3"));
    EXPECT_EQ(7.5, value.value.doubleValue);
    value.kind = DDS_TK_LONGLONG;
    EXPECT_EQ(0, DDS_ExpressionEvaluator_evaluate(evaluator, &value, "HALF * 3"));
    EXPECT_EQ(6, value.value.longLongValue);
    QELOsapiHeap_freeStructure(evaluator);
}

DDS_Boolean check(DDS_XMLSymbol *)
{
    return DDS_BOOLEAN_TRUE;
}

void notFound(DDS_XMLSymbol *) {}

TEST_F(XmlSymbols, SymbolStartsEmptyWithItsNameCopied)
{
    QELXMLContext context = {};
    char name[] = "M::S";
    DDS_XMLSymbol *symbol = DDS_XMLSymbol_new(DDS_XML_SYMBOL_KIND_MEMBER_TYPE, root_, name, check, notFound, &context);
    ASSERT_NE(nullptr, symbol);
    name[0] = 'X';
    EXPECT_STREQ("M::S", symbol->name);
    EXPECT_EQ(DDS_XML_SYMBOL_KIND_MEMBER_TYPE, symbol->kind);
    EXPECT_EQ(root_, symbol->owner);
    EXPECT_EQ(check, symbol->check);
    EXPECT_EQ(notFound, symbol->notFound);
    EXPECT_EQ(nullptr, symbol->node.list);
    EXPECT_EQ(nullptr, symbol->node.next);
    EXPECT_EQ(nullptr, symbol->node.prev);
    EXPECT_EQ(nullptr, symbol->found);
    EXPECT_EQ(-1, symbol->memberIndex);
    EXPECT_EQ(-1, symbol->dimensionIndex);
    EXPECT_EQ(-1, symbol->labelIndex);
    EXPECT_EQ(0, symbol->boundKind);
    EXPECT_EQ(0, context.error);
    DDS_XMLSymbol_delete(symbol);
    DDS_XMLSymbol_delete(nullptr);

    Capture log;
    EXPECT_EQ(nullptr, DDS_XMLSymbol_new(DDS_XML_SYMBOL_KIND_EXPRESSION, root_, nullptr, nullptr, nullptr, &context));
    EXPECT_EQ(1, context.error);
}

TEST(UnresolvedType, OnePlaceholderStructWithALongMember)
{
    DDS_TypeCode *tc = DDS_TypeCode_unresolved_type();
    ASSERT_NE(nullptr, tc);
    EXPECT_EQ(tc, DDS_TypeCode_unresolved_type());
    DDS_TCError error = DDS_TC_ERROR_NONE;
    EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(tc, &error));
    EXPECT_STREQ(DDS_TYPECODE_UNRESOLVED_TYPE_NAME, DDS_TypeCode_name(tc, &error));
    EXPECT_STREQ("QEL_UnresolvedType", DDS_TypeCode_name(tc, &error));
    ASSERT_EQ(1u, DDS_TypeCode_member_count(tc, &error));
    EXPECT_STREQ("dummy", DDS_TypeCode_member_name(tc, 0, &error));
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCode_member_type(tc, 0, &error));
    EXPECT_EQ(0, DDS_TypeCode_member_id(tc, 0, &error));
    EXPECT_TRUE(DDS_TypeCode_is_member_required(tc, 0, &error));
    EXPECT_EQ(DDS_TC_ERROR_NONE, error);
    EXPECT_EQ(5u, tc->annotations.allowedDataRepresentationMask);
    EXPECT_TRUE(DDS_TypeCode_has_unresolved_symbols(tc));
}

} // namespace
