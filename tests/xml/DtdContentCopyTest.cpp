#include <gtest/gtest.h>

#include <expat.h>

#include <string.h>

#include <string>
#include <vector>

#include "xml/DtdParser.h"

namespace {

XML_cp node(enum XML_Content_Type type, enum XML_Content_Quant quant, const char *name, XML_cp *children = nullptr,
            unsigned int count = 0)
{
    XML_cp result = {};
    result.type = type;
    result.quant = quant;
    result.name = const_cast<char *>(name);
    result.numchildren = count;
    result.children = children;
    return result;
}

/* Whether two models have the same shape, types, quantifiers and names, walked side by side. */
bool sameModel(const XML_cp *left, const XML_cp *right)
{
    std::vector<std::pair<const XML_cp *, const XML_cp *>> pending = {{left, right}};
    while (!pending.empty()) {
        const XML_cp *a = pending.back().first;
        const XML_cp *b = pending.back().second;
        pending.pop_back();
        if (a->type != b->type || a->quant != b->quant || a->numchildren != b->numchildren ||
            (a->name == nullptr) != (b->name == nullptr) || (a->name != nullptr && strcmp(a->name, b->name) != 0)) {
            return false;
        }
        for (unsigned int i = 0; i < a->numchildren; ++i) {
            pending.push_back({&a->children[i], &b->children[i]});
        }
    }
    return true;
}

} // namespace

TEST(DtdContentCopy, CopyKeepsTheModelAndNeedsNothingOfTheSource)
{
    /* (a? , (b | c)* , (d+)) with writable names, so the source can be spoiled after the copy. */
    char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
    XML_cp choice[] = {node(XML_CTYPE_NAME, XML_CQUANT_NONE, b), node(XML_CTYPE_NAME, XML_CQUANT_NONE, c)};
    XML_cp plus[] = {node(XML_CTYPE_NAME, XML_CQUANT_PLUS, d)};
    XML_cp top[] = {node(XML_CTYPE_NAME, XML_CQUANT_OPT, a), node(XML_CTYPE_CHOICE, XML_CQUANT_REP, nullptr, choice, 2),
                    node(XML_CTYPE_SEQ, XML_CQUANT_NONE, nullptr, plus, 1)};
    XML_cp model = node(XML_CTYPE_SEQ, XML_CQUANT_NONE, nullptr, top, 3);

    XML_cp *copy = QELXMLDtdContent_copy("element", &model);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "element");
    XML_cp expected = model;
    expected.name = const_cast<char *>("element");
    EXPECT_TRUE(sameModel(copy, &expected));

    a[0] = b[0] = c[0] = d[0] = 'x';
    memset(choice, 0, sizeof(choice));
    EXPECT_NE(QELXMLDtdContent_findChild(copy, "c"), nullptr);
    EXPECT_EQ(QELXMLDtdContent_findChild(copy, "d")->quant, XML_CQUANT_PLUS);
    QELXMLDtdContent_free(copy);

    XML_cp empty = node(XML_CTYPE_EMPTY, XML_CQUANT_NONE, nullptr);
    copy = QELXMLDtdContent_copy("e", &empty);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, XML_CTYPE_EMPTY);
    EXPECT_EQ(copy->numchildren, 0u);
    EXPECT_EQ(copy->children, nullptr);
    EXPECT_STREQ(copy->name, "e");
    QELXMLDtdContent_free(copy);
}

/* A document may name its own DTD: the nesting of its groups must never decide the stack depth. */
TEST(DtdContentCopy, GroupsNestedDeeperThanAnyStackAreCopied)
{
    const unsigned int depth = 1000000;
    std::vector<XML_cp> groups(depth);
    XML_cp leaves[] = {node(XML_CTYPE_NAME, XML_CQUANT_NONE, "x"), node(XML_CTYPE_NAME, XML_CQUANT_NONE, "deep")};
    for (unsigned int i = 0; i + 1 < depth; ++i) {
        groups[i] = node(XML_CTYPE_SEQ, XML_CQUANT_NONE, nullptr, &groups[i + 1], 1);
    }
    groups[depth - 1] = node(XML_CTYPE_SEQ, XML_CQUANT_NONE, nullptr, leaves, 2);
    XML_cp *copy = QELXMLDtdContent_copy("top", &groups[0]);
    ASSERT_NE(copy, nullptr);
    const XML_cp *found = QELXMLDtdContent_findChild(copy, "deep");
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, &leaves[1]);
    QELXMLDtdContent_free(copy);
}
