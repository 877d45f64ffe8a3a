#include <expat.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "xml/Dtd.h"
#include "xml/DtdParser.h"
#include "xml/XmlSkiplist.h"

namespace {

std::string describeModel(const XML_cp *model)
{
    std::string text = std::to_string((int)model->type) + "/" + std::to_string((int)model->quant);
    if (model->name != nullptr) {
        text += std::string(" ") + model->name;
    }
    if (model->numchildren > 0) {
        text += "(";
        for (unsigned int i = 0; i < model->numchildren; ++i) {
            text += (i > 0 ? "," : "") + describeModel(&model->children[i]);
        }
        text += ")";
    }
    return text;
}

/* What expat makes of a DTD: each element's model (through our copy) and each attribute declaration. */
struct ReaderExpatView {
    std::map<std::string, std::string> models;
    std::vector<std::string> attributes;
    XML_Parser parser = nullptr;
};

/* The text's line-end characters, in order: what expat counts lines by. */
std::string lineEnds(const std::string &text)
{
    std::string ends;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            ends += c;
        }
    }
    return ends;
}

ReaderExpatView readReaderDtdWithExpat(const std::string &dtd)
{
    ReaderExpatView view;
    view.parser = XML_ParserCreate(nullptr);
    XML_SetUserData(view.parser, &view);
    XML_SetElementDeclHandler(view.parser, [](void *userData, const XML_Char *name, XML_Content *model) {
        ReaderExpatView *self = static_cast<ReaderExpatView *>(userData);
        XML_cp *copy = QELXMLDtdContent_copy(name, model);
        self->models[name] = copy != nullptr ? describeModel(copy) : "?";
        QELXMLDtdContent_free(copy);
        XML_FreeContentModel(self->parser, model);
    });
    XML_SetAttlistDeclHandler(view.parser, [](void *userData, const XML_Char *element, const XML_Char *name,
                                              const XML_Char *type, const XML_Char *value, int required) {
        static_cast<ReaderExpatView *>(userData)->attributes.push_back(std::string(element) + " " + name + " " + type +
                                                                       " " + (value ? value : "-") + " " +
                                                                       std::to_string(required));
    });
    std::string document = "<!DOCTYPE x [" + dtd + "]><x/>";
    EXPECT_EQ(XML_Parse(view.parser, document.data(), (int)document.size(), 1), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(view.parser)) << "\n"
        << dtd;
    XML_ParserFree(view.parser);
    return view;
}

std::string joinedReaderPieces(const char *const *pieces, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += pieces[i];
    }
    return text;
}

/* A DTD text; printed by its label, the compiled-in texts being long. */
struct ReaderCase {
    const char *label;
    std::string text;
};

std::ostream &operator<<(std::ostream &out, const ReaderCase &c)
{
    return out << c.label;
}

class DtdElementReaderTest : public ::testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override { ASSERT_TRUE(QELXMLDtdParser_initialize(&table_)); }
    void TearDown() override { QELXMLDtdParser_finalize(&table_); }
    QELXMLDtdParser table_{};
};

/* The models read without expat are expat's, and expat still sees every attribute list of what is left. */
TEST_P(DtdElementReaderTest, ModelsAreExpatsAndTheRestKeepsTheAttributeListsAndLines)
{
    const std::string dtd = GetParam().text;
    std::vector<char> text(dtd.begin(), dtd.end());
    text.push_back('\0');
    ASSERT_TRUE(QELXMLDtdParser_readElementDeclarations(&table_, text.data()));
    EXPECT_EQ(table_.error, 0);

    std::map<std::string, std::string> models;
    for (REDASkiplistNode *node = QELXMLSkiplist_first(&table_.elementTable); node != nullptr;
         node = QELXMLSkiplist_next(node)) {
        const QELXMLDtdElement *element = (const QELXMLDtdElement *)QELXMLSkiplist_data(node);
        models[element->model->name] = describeModel(element->model);
    }
    ReaderExpatView expected = readReaderDtdWithExpat(dtd);
    EXPECT_EQ(models, expected.models);

    std::string rest(text.data());
    ReaderExpatView left = readReaderDtdWithExpat(rest);
    EXPECT_TRUE(left.models.empty()) << rest;
    EXPECT_EQ(left.attributes, expected.attributes);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), std::count(dtd.begin(), dtd.end(), '\n'));
    EXPECT_EQ(lineEnds(rest), lineEnds(dtd));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DtdElementReaderTest,
    ::testing::Values(
        ReaderCase{"profile", joinedReaderPieces(QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT)},
        ReaderCase{"types", joinedReaderPieces(QELXMLDtd_g_typesPieces, QELXMLDtd_TYPES_PIECE_COUNT)},
        ReaderCase{"empty and any", "<!ELEMENT a EMPTY><!ELEMENT b ANY>"}, ReaderCase{"text", "<!ELEMENT a (#PCDATA)>"},
        ReaderCase{"repeated text", "<!ELEMENT a (#PCDATA)*>"},
        ReaderCase{"mixed", "<!ELEMENT a ( #PCDATA | b | c )*><!ELEMENT b (#PCDATA|c)*>"},
        ReaderCase{"one child", "<!ELEMENT a (b)>"}, ReaderCase{"one group", "<!ELEMENT a (b)+>"},
        ReaderCase{"sequence", "<!ELEMENT a (b?, (c | d)*, e+)>"},
        ReaderCase{"nested", "<!ELEMENT a ((b, c) | (d, (e | f)?))*>"},
        ReaderCase{"blanks", "<!ELEMENT\n a\n ( b\n |\tc\r\n )\n>\n"},
        ReaderCase{"comments", "<!-- <!ELEMENT z EMPTY> -->\n<!ELEMENT a EMPTY>\n<!-- a\nb -->"},
        ReaderCase{"line ends in comments", "<!-- a\r\nb\rc\n\nd --><!ELEMENT a EMPTY><!--\r-->\r\n<!--\n\r-->"},
        ReaderCase{"attribute values",
                   "<!ELEMENT a EMPTY>\n<!ATTLIST a v CDATA 'x>y' w (p|q) \"q\" u CDATA #REQUIRED>"},
        ReaderCase{"name characters", "<!ELEMENT x:a.b-c_1 EMPTY><!ELEMENT \xc3\xa9l\xc3\xa9ment (x:a.b-c_1)*>"}));

/* Anything but comments and element and attribute-list declarations, or a model expat would refuse. */
TEST(DtdElementReader, TextsItDoesNotTakeAreLeftToExpat)
{
    const char *const texts[] = {
        "<!ENTITY e 'x'><!ELEMENT a EMPTY>",
        "<!ELEMENT a EMPTY><!NOTATION n SYSTEM 'n'>",
        "<?pi x?><!ELEMENT a EMPTY>",
        "<!ELEMENT a (#PCDATA | b)>",
        "<!ELEMENT a (#PCDATA | b | b)*>",
        "<!ELEMENT a (b | c, d)>",
        "<!ELEMENT a (#PCDATA | b c)*>",
        "<!ELEMENT a (#PCDATA | )*>",
        "<!ELEMENT a ()>",
        "<!ELEMENT a ((b c))>",
        "<!ELEMENT(a) EMPTY>",
        "<!ELEMENT a(b)>",
        "<!ELEMENT a %pe;>",
        "<!ELEMENT a (b>",
        "<!ELEMENT a EMPTYISH>",
        "<!ELEMENT a EMPTY",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA '%x;'",
        "<!-- never closed <!ELEMENT a EMPTY>",
        "<![INCLUDE[<!ELEMENT a EMPTY>]]>",
    };
    for (const char *text : texts) {
        QELXMLDtdParser table{};
        ASSERT_TRUE(QELXMLDtdParser_initialize(&table));
        std::vector<char> copy(text, text + strlen(text) + 1);
        EXPECT_FALSE(QELXMLDtdParser_readElementDeclarations(&table, copy.data())) << text;
        QELXMLDtdParser_finalize(&table);
    }
}

/* The element names in the table, in its order. */
std::vector<std::string> tableNames(QELXMLDtdParser *table)
{
    std::vector<std::string> names;
    for (REDASkiplistNode *node = QELXMLSkiplist_first(&table->elementTable); node != nullptr;
         node = QELXMLSkiplist_next(node)) {
        names.push_back(((const QELXMLDtdElement *)QELXMLSkiplist_data(node))->model->name);
    }
    return names;
}

/*
 * Names sharing long prefixes, declared in no order, more of them than the
 * reader first makes room for: the table holds them by name and finds each.
 */
TEST(DtdElementReader, ElementsDeclaredInAnyOrderAreFoundByName)
{
    std::vector<std::string> declared = {"zeta", "alpha_beta_gamma_2", "alpha_beta_gamma_10", "alpha",
                                         "b",    "alpha_beta",         "\xc3\xa9t\xc3\xa9",   "alpha_beta_gamma_1"};
    for (int i = 0; i < 600; ++i) {
        declared.push_back("many_elements_named_alike_" + std::to_string((i * 7919) % 600));
    }
    std::string dtd;
    for (const std::string &name : declared) {
        dtd += "<!ELEMENT " + name + " EMPTY>\n";
    }
    QELXMLDtdParser table{};
    ASSERT_TRUE(QELXMLDtdParser_initialize(&table));
    std::vector<char> text(dtd.begin(), dtd.end());
    text.push_back('\0');
    ASSERT_TRUE(QELXMLDtdParser_readElementDeclarations(&table, text.data()));
    EXPECT_EQ(table.error, 0);
    std::vector<std::string> sorted = declared;
    std::sort(sorted.begin(), sorted.end(), [](const std::string &left, const std::string &right) {
        return strcmp(left.c_str(), right.c_str()) < 0;
    });
    EXPECT_EQ(tableNames(&table), sorted);
    for (const std::string &name : declared) {
        const QELXMLDtdElement *element = QELXMLDtdParser_findElement(&table, name.c_str());
        ASSERT_NE(element, nullptr) << name;
        EXPECT_STREQ(element->model->name, name.c_str());
    }
    QELXMLDtdParser_finalize(&table);
}

/*
 * An element declared twice stops the reading there, as it would declaration
 * by declaration: reported once, the table left with the elements before it.
 */
TEST(DtdElementReader, AnElementDeclaredTwiceStopsTheReadingAtTheSecond)
{
    struct DuplicateCase {
        const char *text;
        std::vector<std::string> kept;
    };
    const DuplicateCase cases[] = {
        {"<!ELEMENT c EMPTY><!ELEMENT a EMPTY><!ELEMENT c ANY><!ELEMENT b EMPTY>", {"a", "c"}},
        {"<!ELEMENT c EMPTY><!ELEMENT c ANY><!ELEMENT a EMPTY><!ELEMENT a ANY>", {"c"}},
        {"<!ELEMENT b EMPTY><!ELEMENT a EMPTY><!ELEMENT a ANY><!ELEMENT x (y>", {"a", "b"}},
    };
    for (const DuplicateCase &c : cases) {
        XmlLogCapture log;
        QELXMLDtdParser table{};
        ASSERT_TRUE(QELXMLDtdParser_initialize(&table));
        std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
        EXPECT_FALSE(QELXMLDtdParser_readElementDeclarations(&table, text.data())) << c.text;
        EXPECT_EQ(tableNames(&table), c.kept) << c.text;
        const std::string &logged = XmlLogCapture::text();
        size_t first = logged.find("Element already exists");
        EXPECT_NE(first, std::string::npos) << c.text;
        EXPECT_EQ(logged.find("Element already exists", first + 1), std::string::npos) << c.text << "\n" << logged;
        QELXMLDtdParser_finalize(&table);
    }
}

/* Each element's attributes in the table, in declaration order, written as the expat view writes them. */
std::map<std::string, std::vector<std::string>> tableAttributes(QELXMLDtdParser *table)
{
    std::map<std::string, std::vector<std::string>> attributes;
    for (REDASkiplistNode *node = QELXMLSkiplist_first(&table->elementTable); node != nullptr;
         node = QELXMLSkiplist_next(node)) {
        const QELXMLDtdElement *element = (const QELXMLDtdElement *)QELXMLSkiplist_data(node);
        for (REDAInlineListNode *link = REDAInlineList_getFirst(&element->attributes); link != nullptr;
             link = REDAInlineListNode_getNext(link)) {
            const QELXMLDtdAttribute *attribute = (const QELXMLDtdAttribute *)link;
            attributes[element->model->name].push_back(std::string(element->model->name) + " " + attribute->name + " " +
                                                       attribute->type + " " +
                                                       (attribute->defaultValue ? attribute->defaultValue : "-") + " " +
                                                       std::to_string(attribute->required ? 1 : 0));
        }
    }
    return attributes;
}

std::map<std::string, std::vector<std::string>> byElement(const std::vector<std::string> &attributes)
{
    std::map<std::string, std::vector<std::string>> grouped;
    for (const std::string &attribute : attributes) {
        grouped[attribute.substr(0, attribute.find(' '))].push_back(attribute);
    }
    return grouped;
}

class DtdAttributeListReaderTest : public DtdElementReaderTest {};

/* What the element reader leaves, read without expat: every attribute as expat reports it, in its order. */
TEST_P(DtdAttributeListReaderTest, AttributesAreThoseExpatReports)
{
    const std::string dtd = GetParam().text;
    std::vector<char> text(dtd.begin(), dtd.end());
    text.push_back('\0');
    ASSERT_TRUE(QELXMLDtdParser_readElementDeclarations(&table_, text.data()));
    ASSERT_TRUE(QELXMLDtdParser_readAttributeLists(&table_, text.data())) << text.data();
    EXPECT_EQ(table_.error, 0);
    EXPECT_EQ(tableAttributes(&table_), byElement(readReaderDtdWithExpat(dtd).attributes));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DtdAttributeListReaderTest,
    ::testing::Values(
        ReaderCase{"profile", joinedReaderPieces(QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT)},
        ReaderCase{"types", joinedReaderPieces(QELXMLDtd_g_typesPieces, QELXMLDtd_TYPES_PIECE_COUNT)},
        ReaderCase{"none", "<!ELEMENT a EMPTY>"},
        ReaderCase{"every default",
                   "<!ELEMENT a EMPTY>\n<!ATTLIST a r CDATA #REQUIRED i NMTOKEN #IMPLIED f CDATA #FIXED 'x'\n"
                   "  d ID \"y\">"},
        ReaderCase{"every type", "<!ELEMENT a EMPTY><!ATTLIST a t1 ID #IMPLIED t2 IDREF #IMPLIED t3 IDREFS #IMPLIED "
                                 "t4 ENTITY #IMPLIED t5 ENTITIES #IMPLIED t6 NMTOKEN #IMPLIED t7 NMTOKENS #IMPLIED>"},
        ReaderCase{"enumerations", "<!ELEMENT a EMPTY><!ATTLIST a e ( x |y\n| z.1 ) 'y' f (one) #REQUIRED>"},
        ReaderCase{"several lists, declared twice",
                   "<!ELEMENT b EMPTY><!ELEMENT a EMPTY><!ATTLIST a n CDATA #IMPLIED>\n"
                   "<!ATTLIST b n CDATA 'b'><!ATTLIST a n CDATA 'late' m CDATA ''><!ATTLIST a>"},
        ReaderCase{"comments around", "<!-- x --><!ELEMENT a EMPTY><!-- y --><!ATTLIST a v CDATA 'q'><!-- z -->"}));

/* A text the attribute-list reader does not take leaves the table without a single attribute. */
TEST(DtdAttributeListReader, TextsItDoesNotTakeAreLeftToExpatWhole)
{
    const char *const texts[] = {
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a n NOTATION (p) #IMPLIED>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w CDATA 'x&amp;y'>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w CDATA 'two words'>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w CDATA 'line\nend'>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST nowhere w CDATA #IMPLIED>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w CDATA #FIXED>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w UNKNOWN #IMPLIED>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w (x|) #IMPLIED>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w (x y) #IMPLIED>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a 'w' CDATA #IMPLIED>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w CDATA '%x;'>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w CDATA 'a<b'>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'><!ATTLIST a w CDATA #IMPLIEDX>",
        "<!ELEMENT a EMPTY><!ATTLIST a v CDATA 'ok'w CDATA #IMPLIED>",
    };
    for (const char *text : texts) {
        QELXMLDtdParser table{};
        ASSERT_TRUE(QELXMLDtdParser_initialize(&table));
        std::vector<char> copy(text, text + strlen(text) + 1);
        ASSERT_TRUE(QELXMLDtdParser_readElementDeclarations(&table, copy.data())) << text;
        EXPECT_FALSE(QELXMLDtdParser_readAttributeLists(&table, copy.data())) << text;
        EXPECT_TRUE(tableAttributes(&table).empty()) << text;
        EXPECT_EQ(table.error, 0) << text;
        QELXMLDtdParser_finalize(&table);
    }
}

} // namespace
