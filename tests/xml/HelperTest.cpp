#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "XmlTestSupport.h"

namespace {

/* A text in a buffer as large as an expansion may need. */
std::vector<char> expansionBuffer(const std::string &text)
{
    std::vector<char> buffer(QEL_XML_EXPANDED_TEXT_MAX_LENGTH, '\0');
    memcpy(buffer.data(), text.c_str(), text.size() + 1);
    return buffer;
}

TEST(HelperTest, AttributeValuesAreFoundByExactName)
{
    const char *attributes[] = {"name", "n1", "base_name", "b", nullptr};
    EXPECT_STREQ(QELXMLHelper_getAttributeValue(attributes, "name"), "n1");
    EXPECT_STREQ(QELXMLHelper_getAttributeValue(attributes, "base_name"), "b");
    EXPECT_EQ(QELXMLHelper_getAttributeValue(attributes, "Name"), nullptr);
    const char *empty[] = {nullptr};
    EXPECT_EQ(QELXMLHelper_getAttributeValue(empty, "name"), nullptr);
}

TEST(HelperTest, TrimmingRemovesSurroundingWhiteSpaceOnly)
{
    struct Case {
        const char *text;
        const char *expected;
    } const cases[] = {
        {" \t\na b\n\t ", "a b"},
        {" \t \t", ""},
        {"", ""},
        {"x", "x"},
        {"\xA0value\xA0", "\xA0value\xA0"},
        {"\v\fx\r", "x"},
        {"value  \r\n", "value"},
        {"  value", "value"},
        {"\x1f value \x0e", "\x1f value \x0e"},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        EXPECT_STREQ(QELXMLHelper_trimWhitespace(buffer.data()), c.expected) << c.text;
        /* Of a known length, with a byte past the terminator that must stay untouched. */
        std::vector<char> known(text.begin(), text.end());
        known.push_back('\0');
        known.push_back('#');
        EXPECT_STREQ(QELXMLHelper_trimWhitespaceOfLength(known.data(), text.size()), c.expected) << c.text;
        EXPECT_EQ(known.back(), '#');
    }
}

class ExpansionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const char *name : {"QEL_XML_TEST_A", "QEL_XML_TEST_B", "QEL_XML_TEST_SELF", "QEL_XML_TEST_P",
                                 "QEL_XML_TEST_Q", "QEL_XML_TEST_LONG"}) {
            unsetenv(name);
        }
    }
    XmlLogCapture log_;
};

TEST_F(ExpansionTest, ReferencesAndTheReferencesTheirValuesBringAreReplaced)
{
    setenv("QEL_XML_TEST_A", "$(QEL_XML_TEST_B)x", 1);
    setenv("QEL_XML_TEST_B", "y", 1);
    std::vector<char> buffer = expansionBuffer("[$(QEL_XML_TEST_A)] and $(QEL_XML_TEST_B)");
    ASSERT_NE(QELXMLHelper_expandEnvironmentVariables(buffer.data()), nullptr);
    EXPECT_STREQ(buffer.data(), "[yx] and y");
}

TEST_F(ExpansionTest, TextWithoutReferencesIsUnchanged)
{
    std::vector<char> buffer = expansionBuffer("plain $ (text)");
    EXPECT_STREQ(QELXMLHelper_expandEnvironmentVariables(buffer.data()), "plain $ (text)");
}

TEST_F(ExpansionTest, UnclosedAndUndefinedReferencesFail)
{
    setenv("QEL_XML_TEST_A", "a", 1);
    std::vector<char> unclosed = expansionBuffer("x $(QEL_XML_TEST_A");
    EXPECT_EQ(QELXMLHelper_expandEnvironmentVariables(unclosed.data()), nullptr);

    std::vector<char> undefined = expansionBuffer("$(QEL_XML_TEST_UNSET_VARIABLE)");
    EXPECT_EQ(QELXMLHelper_expandEnvironmentVariables(undefined.data()), nullptr);
    EXPECT_TRUE(log_.contains("Undefined environment variable QEL_XML_TEST_UNSET_VARIABLE"));
}

TEST_F(ExpansionTest, SelfReferencesStopAfterABoundedNumberOfReplacements)
{
    struct Case {
        const char *name;
        const char *value;
    } const cycles[][2] = {
        {{"QEL_XML_TEST_SELF", "$(QEL_XML_TEST_SELF)"}, {nullptr, nullptr}},
        {{"QEL_XML_TEST_P", "$(QEL_XML_TEST_Q)"}, {"QEL_XML_TEST_Q", "$(QEL_XML_TEST_P)"}},
    };
    for (const auto &cycle : cycles) {
        for (const Case &variable : cycle) {
            if (variable.name != nullptr) {
                setenv(variable.name, variable.value, 1);
            }
        }
        std::vector<char> buffer = expansionBuffer(std::string("<$(") + cycle[0].name + ")>");
        EXPECT_EQ(QELXMLHelper_expandEnvironmentVariables(buffer.data()), nullptr) << cycle[0].name;
        EXPECT_TRUE(log_.contains("keeps expanding"));
    }
}

TEST_F(ExpansionTest, ExpansionsReachingTheTextLimitFail)
{
    std::string value(4000, 'v');
    setenv("QEL_XML_TEST_LONG", value.c_str(), 1);
    std::string text;
    for (int i = 0; i < 9; ++i) {
        text += "$(QEL_XML_TEST_LONG)";
    }
    std::vector<char> buffer = expansionBuffer(text);
    EXPECT_EQ(QELXMLHelper_expandEnvironmentVariables(buffer.data()), nullptr);
    EXPECT_TRUE(log_.contains("QELXMLHelper_expandEnvironmentVariables: value of 'QEL_XML_TEST_LONG' too long"));

    std::vector<char> fits = expansionBuffer(text.substr(0, 8 * strlen("$(QEL_XML_TEST_LONG)")));
    ASSERT_NE(QELXMLHelper_expandEnvironmentVariables(fits.data()), nullptr);
    EXPECT_EQ(strlen(fits.data()), 32000u);
}

TEST_F(ExpansionTest, VariableNamesLongerThanANameAreNotSet)
{
    std::vector<char> buffer = expansionBuffer("$(" + std::string(3000, 'N') + ")");
    EXPECT_EQ(QELXMLHelper_expandEnvironmentVariables(buffer.data()), nullptr);
    EXPECT_TRUE(log_.contains("Undefined environment variable"));
}

/* Anonymous names are built without the formatter: an address must read exactly as "%p" prints it. */
TEST(HelperTest, AddressesReadAsThePointerConversionPrintsThem)
{
    static const uintptr_t addresses[] = {0, 1, 0xf, 0x10, 0x7ffc12345678, UINTPTR_MAX};
    for (uintptr_t value : addresses) {
        char expected[QEL_XML_ADDRESS_TEXT_LENGTH + 8];
        snprintf(expected, sizeof(expected), "%p", (void *)value);
        char written[QEL_XML_ADDRESS_TEXT_LENGTH];
        size_t length = QELXMLHelper_formatAddress(written, (const void *)value);
        EXPECT_STREQ(expected, written);
        EXPECT_EQ(strlen(expected), length);
    }
}

} // namespace
