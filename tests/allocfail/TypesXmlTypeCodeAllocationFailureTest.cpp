#include <gtest/gtest.h>

#include "dds/typecode/XMLTypesFixture.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

/*
 * Type codes read from XML when the heap runs out: the document either gives
 * every type whole or nothing, and a failed read leaves nothing behind for
 * the parser's next read to trip on.
 */

namespace {

int dropLine(const char *)
{
    return 0;
}

const char *const kTypes =
    "<module name=\"M\">\n"
    "  <const name=\"N\" type=\"long\" value=\"4\"/>\n"
    "  <enum name=\"Color\"><enumerator name=\"RED\"/><enumerator name=\"BLUE\"/></enum>\n"
    "  <typedef name=\"Text\" type=\"string\" stringMaxLength=\"N*2\"/>\n"
    "  <struct name=\"Inner\" extensibility=\"appendable\">\n"
    "    <member name=\"a\" type=\"long\"/>\n"
    "    <member name=\"s\" type=\"nonBasic\" nonBasicTypeName=\"M::Text\"/>\n"
    "  </struct>\n"
    "  <union name=\"Choice\">\n"
    "    <discriminator type=\"long\"/>\n"
    "    <case><caseDiscriminator value=\"1\"/><member name=\"x\" type=\"double\"/></case>\n"
    "    <case><caseDiscriminator value=\"default\"/><member name=\"y\" type=\"string\"/></case>\n"
    "  </union>\n"
    "  <struct name=\"Outer\" extensibility=\"mutable\">\n"
    "    <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "    <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"M::Inner\"/>\n"
    "    <member name=\"items\" type=\"nonBasic\" nonBasicTypeName=\"M::Inner\" "
    "sequenceMaxLength=\"N\"/>\n"
    "    <member name=\"color\" type=\"nonBasic\" nonBasicTypeName=\"M::Color\"/>\n"
    "    <member name=\"choice\" type=\"nonBasic\" nonBasicTypeName=\"M::Choice\"/>\n"
    "    <member name=\"note\" type=\"string\" optional=\"true\"/>\n"
    "    <member name=\"label\" type=\"string\" default=\"unnamed\"/>\n"
    "    <member name=\"level\" type=\"long\" default=\"3\" min=\"1\" max=\"9\"/>\n"
    "  </struct>\n"
    "  <bitset name=\"Flags\" bitBound=\"8\"><flag name=\"A\" value=\"0\"/><flag name=\"B\" value=\"3\"/></bitset>\n"
    "  <valuetype name=\"Base\"><member name=\"p\" type=\"long\"/></valuetype>\n"
    "  <valuetype name=\"Derived\" baseClass=\"M::Base\" typeModifier=\"truncatable\">\n"
    "    <member name=\"grid\" type=\"long\" arrayDimensions=\"2,N\"/>\n"
    "    <member name=\"flags\" type=\"nonBasic\" nonBasicTypeName=\"M::Flags\"/>\n"
    "  </valuetype>\n"
    "</module>\n";

class TypesXmlTypeCodeAllocationFailure : public XMLTypeCodeParserTest {
protected:
    void SetUp() override
    {
        QELLog_setPrintFunction(dropLine);
        XMLTypeCodeParserTest::SetUp();
    }
    void TearDown() override
    {
        XMLTypeCodeParserTest::TearDown();
        DDS_TypeCodeFactory_finalize_instance();
        QELLog_setPrintFunction(nullptr);
    }
};

TEST_F(TypesXmlTypeCodeAllocationFailure, ADocumentGivesEveryTypeWholeOrNothing)
{
    ASSERT_NE(parse(kTypes), nullptr);
    DDS_TypeCode *expected = nullptr;
    DDS_TypeCode *expectedDerived = nullptr;
    {
        DDS_TCError ex = 0;
        DDS_TypeCode *outer = typeOf("M::Outer");
        ASSERT_NE(outer, nullptr);
        expected = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), outer, &ex);
        ASSERT_NE(expected, nullptr);
        DDS_TypeCode *derived = typeOf("M::Derived");
        ASSERT_NE(derived, nullptr);
        expectedDerived = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), derived, &ex);
        ASSERT_NE(expectedDerived, nullptr);
    }
    const std::string path = write("types.xml", std::string("<types>\n") + kTypes + "</types>\n");
    QELXMLParser_freeDOM(&parser_->base, root_);
    root_ = nullptr;
    for (bool exhaust : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_XMLObject *root;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                root = DDS_XMLTypeCodeParser_parse_from_file(parser_, nullptr, 0, path.c_str(), nullptr, nullptr);
                fired = scope.end();
            }
            EXPECT_TRUE(root != nullptr || fired) << "k " << k;
            if (root != nullptr) {
                DDS_XMLObject *found = DDS_XMLObject_lookup(root, "M::Outer");
                DDS_TypeCode *outer = found != nullptr ? ((DDS_XMLTypeCode *)found)->type_code : nullptr;
                DDS_TCError ex = 0;
                EXPECT_TRUE(outer != nullptr && DDS_TypeCode_equal(outer, expected, &ex)) << "k " << k;
                DDS_XMLObject *derived = DDS_XMLObject_lookup(root, "M::Derived");
                EXPECT_TRUE(derived != nullptr && ((DDS_XMLTypeCode *)derived)->type_code != nullptr &&
                            DDS_TypeCode_equal(((DDS_XMLTypeCode *)derived)->type_code, expectedDerived, &ex))
                    << "k " << k;
                QELXMLParser_freeDOM(&parser_->base, root);
            }
            /* The parser reads the next document whole. */
            DDS_XMLObject *again =
                DDS_XMLTypeCodeParser_parse_from_file(parser_, nullptr, 0, path.c_str(), nullptr, nullptr);
            EXPECT_NE(again, nullptr) << "k " << k;
            if (again != nullptr) {
                QELXMLParser_freeDOM(&parser_->base, again);
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), expected, nullptr);
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), expectedDerived, nullptr);
}

} // namespace
