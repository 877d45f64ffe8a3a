#include "ParserHarness.h"

#include <string>

namespace {

using ParserMessages = ParserHarness;

struct MessageCase {
    const char *name;
    const char *document;
    const char *message; /* the exact line part the log must hold */
};

/* Documents refused by the validation, each with the message and the line it names. */
const MessageCase MESSAGE_CASES[] = {
    {"undeclared element three lines in",
     "<dds>\n<qos_library name=\"L\">\n<foo/>\n</qos_library>\n</dds>\n", "Parse error at line 3: Unexpected tag 'foo'"},
    {"profile without its name",
     "<dds>\n<qos_library name=\"L\">\n<qos_profile>\n</qos_profile>\n</qos_library>\n</dds>\n",
     "Parse error at line 3: Attribute 'name' is required"},
    {"root that is not dds", "<qos_library name=\"L\">\n</qos_library>\n", "Parse error at line 1: Unexpected root tag"},
    {"line number instruction",
     "<dds>\n<?qel-linenumber 100?>\n<qos_library name=\"L\">\n<foo/>\n</qos_library>\n</dds>\n",
     "Parse error at line 101: Unexpected tag 'foo'"},
    {"undeclared attribute", "<dds>\n<qos_library name=\"L\" colour=\"red\"/>\n</dds>\n",
     "Parse error at line 2: Unexpected attribute 'colour'"},
};

TEST_F(ParserMessages, RefusedDocumentsNameTheirFaultAndLineFromStringsAndFiles)
{
    for (const MessageCase &c : MESSAGE_CASES) {
        log_.clear();
        EXPECT_FALSE(parseString(c.document)) << c.name;
        EXPECT_TRUE(log_.contains(c.message)) << c.name << "\n" << LogCapture::text();

        log_.clear();
        EXPECT_FALSE(parseFile(writeFile("refused.xml", c.document))) << c.name;
        EXPECT_TRUE(log_.contains(c.message)) << c.name << "\n" << LogCapture::text();
    }
    EXPECT_EQ(nullptr, root_);
}

TEST_F(ParserMessages, ExternalEntitiesNeverBringAnotherFilesContent)
{
    std::string secret = writeFile("secret.txt", "SECRET-CONTENT");
    std::string ownDtd = writeFile("own.dtd", "<!ENTITY x SYSTEM '" + secret + "'>");
    const std::string documents[] = {
        "<!DOCTYPE dds [<!ENTITY x SYSTEM '" + secret + "'>]>\n<dds><qos_library name=\"&x;\"/></dds>\n",
        "<!DOCTYPE dds [<!ENTITY x SYSTEM '" + secret + "'>]>\n<dds>\n&x;\n</dds>\n",
        "<!DOCTYPE dds [<!ENTITY % p SYSTEM '" + secret + "'> %p;]>\n<dds/>\n",
        "<!DOCTYPE dds SYSTEM '" + ownDtd + "'>\n<dds>\n&x;\n</dds>\n",
    };
    for (const std::string &document : documents) {
        log_.clear();
        EXPECT_FALSE(parseString(document)) << document;
        EXPECT_FALSE(parseFile(writeFile("entity.xml", document))) << document;
        EXPECT_FALSE(log_.contains("SECRET")) << LogCapture::text();
    }
    EXPECT_EQ(nullptr, root_);
}

}  // namespace
