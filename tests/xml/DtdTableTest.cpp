#include <expat.h>
#include <string.h>

#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "xml/Dtd.h"
#include "xml/DtdParser.h"
#include "xml/DtdTable.h"
#include "xml/XmlSkiplist.h"

namespace {

std::string describeTableModel(const XML_cp *model)
{
    std::string text = std::to_string((int)model->type) + "/" + std::to_string((int)model->quant);
    if (model->name != nullptr) {
        text += std::string(" ") + model->name;
    }
    if (model->numchildren > 0) {
        text += "(";
        for (unsigned int i = 0; i < model->numchildren; ++i) {
            text += (i > 0 ? "," : "") + describeTableModel(&model->children[i]);
        }
        text += ")";
    }
    return text;
}

/* Every element of the parser's table in its order, with its id, model and attributes. */
std::vector<std::string> describeTable(QELXMLDtdParser *parser)
{
    std::vector<std::string> rows;
    for (REDASkiplistNode *node = QELXMLSkiplist_first(&parser->elementTable); node != nullptr;
         node = QELXMLSkiplist_next(node)) {
        const QELXMLDtdElement *element = (const QELXMLDtdElement *)QELXMLSkiplist_data(node);
        std::string row = std::to_string(element->id) + " " + describeTableModel(element->model) + " required " +
                          std::to_string(element->requiredCount);
        for (REDAInlineListNode *link = REDAInlineList_getFirst(&element->attributes); link != nullptr;
             link = REDAInlineListNode_getNext(link)) {
            const QELXMLDtdAttribute *attribute = (const QELXMLDtdAttribute *)link;
            row += std::string(" [") + attribute->name + " " + attribute->type + " " +
                   (attribute->defaultValue != nullptr ? attribute->defaultValue : "-") + " " +
                   std::to_string(attribute->required) + "]";
        }
        rows.push_back(row);
    }
    return rows;
}

struct DtdTableCase {
    const char *label;
    const char *const *pieces;
    int pieceCount;
    const QELXMLDtdTable *table;
};

std::ostream &operator<<(std::ostream &out, const DtdTableCase &c)
{
    return out << c.label;
}

class DtdTableTest : public ::testing::TestWithParam<DtdTableCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QELXMLDtdParser_initialize(&compiled_));
        ASSERT_TRUE(QELXMLDtdParser_initialize(&read_));
    }
    void TearDown() override
    {
        QELXMLDtdParser_finalize(&compiled_);
        QELXMLDtdParser_finalize(&read_);
    }
    QELXMLDtdParser compiled_{};
    QELXMLDtdParser read_{};
};

/* The table made when the program was built is the one reading the compiled-in text makes, ids included. */
TEST_P(DtdTableTest, CompiledTableIsTheTableTheTextReadsAs)
{
    std::string text;
    for (int i = 0; i < GetParam().pieceCount; ++i) {
        text += GetParam().pieces[i];
    }
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    ASSERT_TRUE(QELXMLDtdParser_readElementDeclarations(&read_, buffer.data()));
    ASSERT_TRUE(QELXMLDtdParser_readAttributeLists(&read_, buffer.data()));

    ASSERT_TRUE(QELXMLDtdParser_readTable(&compiled_, GetParam().table));
    std::vector<std::string> compiled = describeTable(&compiled_);
    EXPECT_GT(compiled.size(), 10u);
    EXPECT_EQ(compiled, describeTable(&read_));
    EXPECT_EQ(compiled_.nextElementId, (uint32_t)compiled.size());

    /* Found by name, as the validation asks. */
    const QELXMLDtdTableElement &last = GetParam().table->elements[GetParam().table->elementCount - 1];
    const char *name = last.model->name;
    QELXMLDtdElement *found = QELXMLDtdParser_findElement(&compiled_, name);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->model->name, name);
}

INSTANTIATE_TEST_SUITE_P(CompiledIn, DtdTableTest,
                         ::testing::Values(DtdTableCase{"qos_profile", QELXMLDtd_g_qosProfilePieces,
                                                        QELXMLDtd_g_qosProfilePieceCount, &QELXMLDtd_g_qosProfileTable},
                                           DtdTableCase{"types", QELXMLDtd_g_typesPieces, QELXMLDtd_g_typesPieceCount,
                                                        &QELXMLDtd_g_typesTable}));

/* Appended in the order of names, a table's elements only go in an empty table: another is left as it is. */
TEST(DtdTableRefusalTest, ATableNotEmptyIsLeftAsItIs)
{
    QELXMLDtdParser parser{};
    ASSERT_TRUE(QELXMLDtdParser_initialize(&parser));
    ASSERT_TRUE(QELXMLDtdParser_readTable(&parser, &QELXMLDtd_g_typesTable));
    std::vector<std::string> before = describeTable(&parser);
    EXPECT_FALSE(QELXMLDtdParser_readTable(&parser, &QELXMLDtd_g_qosProfileTable));
    EXPECT_EQ(describeTable(&parser), before);
    QELXMLDtdParser_finalize(&parser);
}

} // namespace
