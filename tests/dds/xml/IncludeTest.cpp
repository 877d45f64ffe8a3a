#include "ParserHarness.h"

#include <sys/stat.h>

#include "dds/qos/SaveContext.h"
#include "dds/xml/Include.h"

namespace {

class Include : public ParserHarness {
protected:
    StandInTypeDefinitions types_;
};

/* The include element of an includeDocument(), below its <types>. */
DDS_XMLObject *includeElement(DDS_XMLObject *root)
{
    DDS_XMLObject *types = DDS_XMLObject_get_first_child_with_tag(root, "types");
    return types != nullptr ? DDS_XMLObject_get_first_child_with_tag(types, "include") : nullptr;
}

std::string includeDocument(const std::string &file)
{
    return "<dds>\n  <types>\n    <include file=\"" + file + "\"/>\n  </types>\n</dds>\n";
}

TEST_F(Include, TheFileIsLookedUpBesideTheTopLevelFileFirst)
{
    writeFile("b.xml", "<types/>");
    std::string a = writeFile("a.xml", includeDocument("b.xml"));
    ASSERT_TRUE(parseFile(a)) << LogCapture::text();
    /* The nested parse gets the name as written and resolves it itself. */
    ASSERT_EQ(1u, StandInTypeDefinitions::filesParsed().size());
    EXPECT_EQ("b.xml", StandInTypeDefinitions::filesParsed()[0]);
    EXPECT_STREQ((directory_ + "/").c_str(), parser_->includeDirectories[0]);
}

TEST_F(Include, AFileIncludingItselfIsReadOnce)
{
    std::string a = writeFile("a.xml", includeDocument("a.xml"));
    ASSERT_TRUE(parseFile(a)) << LogCapture::text();
    EXPECT_TRUE(StandInTypeDefinitions::filesParsed().empty());
    /* The include element stays in the tree. */
    DDS_XMLObject *include = includeElement(root_);
    ASSERT_NE(nullptr, include);
    EXPECT_STREQ("a.xml", ((DDS_XMLInclude *)include)->fileName);
}

TEST_F(Include, ACopyOfItselfUnderAnotherNameIsTheSameFile)
{
    /* Both files hold the same bytes: an include of copy.xml. */
    std::string a = writeFile("a.xml", includeDocument("copy.xml"));
    writeFile("copy.xml", includeDocument("copy.xml"));
    ASSERT_TRUE(parseFile(a)) << LogCapture::text();
    EXPECT_TRUE(StandInTypeDefinitions::filesParsed().empty());
}

TEST_F(Include, EachTopLevelFileStartsAFreshList)
{
    writeFile("c.xml", "<types/>");
    std::string a = writeFile("a.xml", "<dds><types><include file=\"c.xml\"/></types></dds>");
    std::string b = writeFile("b.xml", "<dds><types><include file=\"c.xml\"/></types></dds>");
    ASSERT_TRUE(parseFile(a)) << LogCapture::text();
    ASSERT_TRUE(parseFile(b)) << LogCapture::text();
    EXPECT_EQ(2u, StandInTypeDefinitions::filesParsed().size());
}

TEST_F(Include, AFileMissingEverywhereFails)
{
    std::string a = writeFile("a.xml", includeDocument("nowhere.xml"));
    EXPECT_FALSE(parseFile(a));
    EXPECT_TRUE(log_.contains("!open file: nowhere.xml\n")) << LogCapture::text();
    EXPECT_TRUE(log_.contains("!file info\n"));
}

TEST_F(Include, AStringDocumentUsesTheNameAsWritten)
{
    std::string b = writeFile("b.xml", "<types/>");
    ASSERT_TRUE(parseString(includeDocument(b))) << LogCapture::text();
    ASSERT_EQ(1u, StandInTypeDefinitions::filesParsed().size());
    EXPECT_EQ(b, StandInTypeDefinitions::filesParsed()[0]);
}

TEST_F(Include, TooLongAJoinedNameIsRefused)
{
    /* A directory of 200 characters, separator included, and a name of 60. */
    std::string deep = directory_ + "/";
    deep += std::string(200 - deep.size() - 1, 'd');
    ASSERT_EQ(0, mkdir(deep.c_str(), 0700));
    std::string top = deep + "/a.xml";
    FILE *file = fopen(top.c_str(), "wb");
    std::string document = includeDocument(std::string(56, 'n') + ".xml");
    fwrite(document.data(), 1, document.size(), file);
    fclose(file);
    EXPECT_FALSE(parseFile(top));
    EXPECT_TRUE(log_.contains("filename too long\n")) << LogCapture::text();
}

TEST_F(Include, AFailedNestedParseNamesTheFile)
{
    writeFile("b.xml", "<types/>");
    StandInTypeDefinitions::failNestedParse() = true;
    EXPECT_FALSE(parseFile(writeFile("a.xml", includeDocument("b.xml"))));
    EXPECT_TRUE(log_.contains("Parse error at line 3: error parsing 'b.xml'\n")) << LogCapture::text();
}

TEST_F(Include, IsSavedAsTheElementAlone)
{
    writeFile("b&c.xml", "<types/>");
    ASSERT_TRUE(parseFile(writeFile("a.xml", includeDocument("b&amp;c.xml")))) << LogCapture::text();
    DDS_XMLObject *include = includeElement(root_);
    ASSERT_NE(nullptr, include);
    char buffer[256] = {};
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.buffer = buffer;
    context.size = sizeof(buffer);
    context.level = 1;
    DDS_XMLInclude_save(include, &context);
    EXPECT_STREQ("    <include file=\"b&amp;c.xml\"/>\n", buffer);

    /* An include read from an included document is not written. */
    include->included = QEL_TRUE;
    char untouched[16] = {};
    QELXMLSaveContext second = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    second.buffer = untouched;
    second.size = sizeof(untouched);
    DDS_XMLInclude_save(include, &second);
    EXPECT_EQ(0u, second.count);
}

/*
 * A nested parse that reads f<k>.xml as a document whose only element is an
 * include of f<k+1>.xml, down to the last file of the chain.
 */
struct IncludeChain {
    static QELXMLExtensionClass *includeClass;
    static int last;
    static DDS_XMLObject *parseLink(DDS_XMLTypeCodeParser *, const char *const *, int, const char *fileName,
                                    DDS_XMLObject *root, void *)
    {
        int link = atoi(fileName + 1);
        if (link >= last) {
            return root;
        }
        std::string next = "f" + std::to_string(link + 1) + ".xml";
        const char *attributes[] = {"file", next.c_str(), nullptr};
        QELXMLContext context = {};
        DDS_XMLObject *include = DDS_XMLInclude_new(includeClass, root, attributes, &context);
        if (include == nullptr) {
            return nullptr;
        }
        DDS_XMLInclude_delete(include);
        return root;
    }
};
QELXMLExtensionClass *IncludeChain::includeClass = nullptr;
int IncludeChain::last = 0;

TEST_F(Include, AChainOfDistinctFilesIsRefusedPastTheNestingBound)
{
    const DDS_XMLTypeDefinitionPlugin *standIn = DDS_XMLTypeDefinitionPlugin_get();
    DDS_XMLTypeDefinitionPlugin chain = *standIn;
    chain.parseFromFile = IncludeChain::parseLink;
    DDS_XMLTypeDefinitionPlugin_install(&chain);
    IncludeChain::includeClass = QELXMLParser_findExtensionClassI(&parser_->base, "include");
    ASSERT_NE(nullptr, IncludeChain::includeClass);
    /* Distinct bytes in every file: the digests never cut the chain. */
    for (int link = 1; link <= DDS_XML_INCLUDE_NESTING_MAX + 1; ++link) {
        writeFile("f" + std::to_string(link) + ".xml", "<types><!-- " + std::to_string(link) + " --></types>");
    }
    std::string top = writeFile("a.xml", includeDocument("f1.xml"));

    IncludeChain::last = DDS_XML_INCLUDE_NESTING_MAX;
    EXPECT_TRUE(parseFile(top)) << LogCapture::text();

    IncludeChain::last = DDS_XML_INCLUDE_NESTING_MAX + 1;
    log_.clear();
    EXPECT_FALSE(parseFile(top));
    EXPECT_TRUE(log_.contains("includes nested too deep\n")) << LogCapture::text();
    EXPECT_TRUE(log_.contains("error parsing 'f" + std::to_string(DDS_XML_INCLUDE_NESTING_MAX) + ".xml'"));
    EXPECT_TRUE(log_.contains("Parse error at line 3: error parsing 'f1.xml'\n"));

    /* The bound counts the parses under way, not those done: the next document starts again from none. */
    IncludeChain::last = DDS_XML_INCLUDE_NESTING_MAX;
    EXPECT_TRUE(parseFile(writeFile("b.xml", includeDocument("f1.xml") + " "))) << LogCapture::text();
    DDS_XMLTypeDefinitionPlugin_install(standIn);
}

class IncludeWithoutTypeDefinitions : public ParserHarness {};

TEST_F(IncludeWithoutTypeDefinitions, NeedsTheTypeParser)
{
    writeFile("b.xml", "<types/>");
    EXPECT_FALSE(parseFile(writeFile("a.xml", includeDocument("b.xml"))));
    EXPECT_TRUE(log_.contains("!create XML type definition parser\n")) << LogCapture::text();
}

} // namespace
