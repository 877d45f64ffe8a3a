#include "XmlUtilsModel.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "xmlutils/ParserI.h"

namespace {

struct Spelling {
    const char *written; /* as it stands in an attribute value */
    const char *value;   /* as the parser delivers it */
};

/* Names with entity and character references, scoped and "anonymous" ones among them. */
const Spelling NAMES[] = {
    {"a", "a"},           {"b", "b"},
    {"p q", "p q"},       {"x&amp;y", "x&y"},
    {"&lt;t&gt;", "<t>"}, {"anonymous_k", "anonymous_k"},
    {"Lib::P", "Lib::P"}, {"&#x4E;&#77;", "NM"},
    {"n2", "n2"},         {"&quot;q&quot;", "\"q\""},
};

/* Tags as written and as the tree names them; the xs and xsl prefixes escape the duplicate-name check. */
struct Tag {
    const char *written;
    const char *local;
    bool exempt;
};

const Tag TAGS[] = {
    {"a", "a", false},     {"b", "b", false},   {"item", "item", false},
    {"qos", "qos", false}, {"p:a", "a", false}, {"xs:element", "element", true},
    {"xsl:t", "t", true},
};

const char *const TEXT_TOKENS[] = {
    "word",   "v1",     " ",     " ",       "\n",    "\t",    "&amp;", "&lt;", "&gt;",
    "&quot;", "&apos;", "&#65;", "&#x3b1;", "&#32;", "&#10;", "x y",   "&e;",
};

class Generator {
public:
    Generator(std::mt19937 &random, const XmlModelOptions &options, XmlModelDocument *document)
        : random_(random), options_(options), document_(document)
    {}

    void run()
    {
        std::string &out = document_->text;
        withEntities_ = chance(0.5);
        if (withEntities_ || chance(0.3)) {
            out += "<?xml version=\"1.0\"?>\n";
        }
        if (withEntities_) {
            out += "<!DOCTYPE ";
            out += options_.rootTag;
            out += " [<!ENTITY e \"ent text\"><!ENTITY ez \"<z name='in'/>\">]>\n";
        }
        bool rootPath = false;
        std::string rootPathData;
        if (chance(0.2)) {
            out += "<!-- before the root -->\n";
        }
        if (chance(0.2)) {
            rootPath = true;
            rootPathData = chance(0.2) ? QEL_XMLUTILS_FILEPATH_PI_END : "/before/root.xml";
            out += "<?qel-filepath " + rootPathData + "?>\n";
        }
        XmlModelElement &root = document_->root;
        root.tag = options_.rootTag;
        if (rootPath && rootPathData != QEL_XMLUTILS_FILEPATH_PI_END) {
            root.hasFilePath = true;
            root.filePath = rootPathData;
        }
        out += "<";
        out += options_.rootTag;
        out += " xmlns:xs=\"urn:xs\" xmlns:xsl=\"urn:xsl\" xmlns:p=\"urn:p\"";
        if (chance(0.5)) {
            writeName(&root, {});
        }
        out += ">";
        content(&root, 1);
        out += "</";
        out += options_.rootTag;
        out += ">\n";
        if (chance(0.3)) {
            out += "<!-- after the root -->\n";
        }
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    int line() const { return 1 + (int)std::count(document_->text.begin(), document_->text.end(), '\n'); }

    /* Gives the name attribute to the element; used holds the sibling names before it. */
    void writeName(XmlModelElement *element, const std::vector<std::string> &used)
    {
        const Spelling *pick = nullptr;
        if (!used.empty() && chance(options_.duplicateChance)) {
            for (const Spelling &spelling : NAMES) {
                if (spelling.value == used[below(used.size())]) {
                    pick = &spelling;
                }
            }
        }
        for (int attempt = 0; pick == nullptr && attempt < 20; ++attempt) {
            const Spelling &candidate = NAMES[below(sizeof(NAMES) / sizeof(NAMES[0]))];
            if (std::find(used.begin(), used.end(), candidate.value) == used.end()) {
                pick = &candidate;
            }
        }
        if (pick == nullptr) {
            return;
        }
        element->named = true;
        element->name = pick->value;
        const char *quote = chance(0.5) ? "\"" : "'";
        document_->text += std::string(" name=") + quote + pick->written + quote;
    }

    void writeText()
    {
        size_t count = 1 + below(5);
        for (size_t i = 0; i < count; ++i) {
            const char *token = TEXT_TOKENS[below(sizeof(TEXT_TOKENS) / sizeof(TEXT_TOKENS[0]))];
            if (!withEntities_ && strcmp(token, "&e;") == 0) {
                token = "e";
            }
            document_->text += token;
        }
    }

    void writeCdata() { document_->text += chance(0.5) ? "<![CDATA[ <raw> & ]]>" : "<![CDATA[\n  kept\t]]>"; }

    void writeInstruction(XmlModelElement *parent)
    {
        if (chance(0.5)) {
            document_->text += "<?other data?>";
            return;
        }
        std::string data = chance(0.3) ? QEL_XMLUTILS_FILEPATH_PI_END : "/f/" + std::to_string(below(100)) + ".xml";
        document_->text += "<?qel-filepath " + data + "?>";
        parent->hasLastPathInstruction = true;
        parent->lastPathInstruction = data;
    }

    void writeElement(XmlModelElement *parent, int depth, std::vector<std::string> *usedNames)
    {
        const Tag &tag = TAGS[below(sizeof(TAGS) / sizeof(TAGS[0]))];
        XmlModelElement child;
        child.tag = tag.local;
        if (parent->hasLastPathInstruction && parent->lastPathInstruction != QEL_XMLUTILS_FILEPATH_PI_END) {
            child.hasFilePath = true;
            child.filePath = parent->lastPathInstruction;
        }
        int startLine = line();
        document_->text += "<";
        document_->text += tag.written;
        if (chance(0.3)) {
            document_->text += withEntities_ && chance(0.5) ? " k=\"&e;\"" : " k=\"1 &amp; 2\"";
        }
        if (chance(0.6)) {
            writeName(&child, *usedNames);
        }
        if (chance(0.2)) {
            document_->text += " z='v'";
        }
        if (child.named) {
            bool repeated = std::find(usedNames->begin(), usedNames->end(), child.name) != usedNames->end();
            if (repeated && !tag.exempt && !document_->duplicate) {
                document_->duplicate = true;
                document_->duplicateLine = startLine;
                document_->duplicateName = child.name;
            }
            usedNames->push_back(child.name);
        }
        if (depth >= options_.maxDepth || chance(0.25)) {
            document_->text += "/>";
        } else {
            document_->text += ">";
            content(&child, depth + 1);
            document_->text += "</";
            document_->text += tag.written;
            document_->text += ">";
        }
        parent->children.push_back(child);
    }

    /* The element's content: maybe a leading text, then elements among comments, instructions and texts. */
    void content(XmlModelElement *element, int depth)
    {
        bool lastWasText = false;
        size_t first = below(4);
        if (first == 1) {
            writeText();
            lastWasText = true;
        } else if (first == 2) {
            writeCdata();
        }
        std::vector<std::string> usedNames;
        size_t items = below((size_t)options_.maxChildren * 2 + 1);
        for (size_t i = 0; i < items; ++i) {
            size_t kind = below(10);
            if (kind < 5) {
                writeElement(element, depth, &usedNames);
                lastWasText = false;
            } else if (kind == 5) {
                document_->text += "<!-- c -->";
                lastWasText = false;
            } else if (kind == 6) {
                writeInstruction(element);
                lastWasText = false;
            } else if (kind == 7 && withEntities_) {
                /* An element inside an entity reference is no element child. */
                document_->text += "&ez;";
                lastWasText = false;
            } else if (!lastWasText) {
                if (chance(0.5)) {
                    document_->text += "\n";
                    for (int d = 0; d < depth; ++d) {
                        document_->text += "  ";
                    }
                } else {
                    writeText();
                }
                lastWasText = true;
            }
        }
    }

    std::mt19937 &random_;
    const XmlModelOptions &options_;
    XmlModelDocument *document_;
    bool withEntities_ = false;
};

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string trimmed(const char *text)
{
    std::string value(text);
    size_t begin = 0;
    while (begin < value.size() && isBlank(value[begin])) {
        ++begin;
    }
    size_t end = value.size();
    while (end > begin && isBlank(value[end - 1])) {
        --end;
    }
    return value.substr(begin, end - begin);
}

bool fillElement(xmlNodePtr node, XmlModelElement *model, const std::string &where)
{
    bool same = true;
    EXPECT_STREQ((const char *)node->name, model->tag.c_str()) << where;
    same = same && strcmp((const char *)node->name, model->tag.c_str()) == 0;
    model->text = XmlModel_firstChildText(node);
    model->treeText = model->text;
    size_t index = 0;
    for (xmlNodePtr child = xmlFirstElementChild(node); child != nullptr; child = xmlNextElementSibling(child)) {
        if (index >= model->children.size()) {
            ADD_FAILURE() << where << ": libxml2 sees more children than the model";
            return false;
        }
        same = fillElement(child, &model->children[index], where + "/" + std::to_string(index)) && same;
        ++index;
    }
    EXPECT_EQ(index, model->children.size()) << where;
    return same && index == model->children.size();
}

bool isAnonymous(const std::string &name)
{
    return name.find("anonymous") != std::string::npos;
}

void checkElement(QELXMLUTILSObject *object, const XmlModelElement &model, QELXMLUTILSObject *parent,
                  QELXMLUTILSObject *root, const std::string &where)
{
    ASSERT_NE(object, nullptr) << where;
    ASSERT_NE(object->node, nullptr) << where;
    EXPECT_EQ(object->node->_private, object) << where;
    EXPECT_STREQ(QELXMLUTILSObject_getTagName(object), model.tag.c_str()) << where;
    std::string name = model.name;
    if (!model.named) {
        char anonymous[64];
        snprintf(anonymous, sizeof(anonymous), "anonymous_%p", (void *)object->node);
        name = anonymous;
    }
    EXPECT_STREQ(object->name, name.c_str()) << where;
    std::string scoped;
    if (parent == nullptr) {
        scoped = isAnonymous(name) ? "" : name;
    } else {
        scoped = isAnonymous(name) ? "::" : std::string(parent->fullyQualifiedName) + "::" + name;
    }
    EXPECT_STREQ(object->fullyQualifiedName, scoped.c_str()) << where;
    EXPECT_STREQ(QELXMLUTILSObject_getText(object), model.text.c_str()) << where;
    const char *path = QELXMLUTILSObject_getFilePath(object);
    EXPECT_EQ(path != nullptr, model.hasFilePath) << where;
    if (path != nullptr && model.hasFilePath) {
        EXPECT_EQ(path, model.filePath) << where;
    }
    EXPECT_EQ(QELXMLUTILSObject_getParent(object), parent) << where;
    EXPECT_EQ(QELXMLUTILSObject_getRoot(object), root) << where;
    EXPECT_EQ(QELXMLUTILSObject_getChildCount(object), (int)model.children.size()) << where;

    size_t index = 0;
    QELXMLUTILSObject *child = QELXMLUTILSObject_getFirstChild(object);
    for (; child != nullptr && index < model.children.size(); child = QELXMLUTILSObject_getNextSibling(child)) {
        checkElement(child, model.children[index], object, root, where + "/" + std::to_string(index));
        ++index;
    }
    EXPECT_EQ(child, nullptr) << where << ": more children than the model";
    EXPECT_EQ(index, model.children.size()) << where;

    /* The first child of each tag, in document order; a tag of none of them finds nothing. */
    for (size_t i = 0; i < model.children.size(); ++i) {
        size_t firstOfTag = 0;
        while (model.children[firstOfTag].tag != model.children[i].tag) {
            ++firstOfTag;
        }
        QELXMLUTILSObject *found = QELXMLUTILSObject_getFirstChildWithTag(object, model.children[i].tag.c_str());
        std::vector<size_t> at = {firstOfTag};
        EXPECT_EQ(found, XmlModel_walk(object, at)) << where << " tag " << model.children[i].tag;
    }
    EXPECT_EQ(QELXMLUTILSObject_getFirstChildWithTag(object, "absent"), nullptr) << where;
}

} // namespace

std::string XmlModel_firstChildText(xmlNodePtr node)
{
    xmlNodePtr first = node->children;
    if (first != nullptr && (first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE) &&
        first->content != nullptr) {
        return trimmed((const char *)first->content);
    }
    return "";
}

void XmlModel_takeTreeTexts(XmlModelElement *element)
{
    element->text = element->treeText;
    for (XmlModelElement &child : element->children) {
        XmlModel_takeTreeTexts(&child);
    }
}

XmlModelDocument XmlModel_generate(std::mt19937 &random, const XmlModelOptions &options)
{
    XmlModelDocument document;
    Generator(random, options, &document).run();
    return document;
}

bool XmlModel_fillTextsFromLibxml(XmlModelDocument *document)
{
    /* The library's memory functions must be ours before it allocates anything. */
    QELXMLUTILS_setUpLibrary();
    xmlDocPtr doc =
        xmlReadMemory(document->text.data(), (int)document->text.size(), nullptr, nullptr, XML_PARSE_NODICT);
    if (doc == nullptr) {
        ADD_FAILURE() << "libxml2 refuses the document:\n" << document->text;
        return false;
    }
    bool same = fillElement(xmlDocGetRootElement(doc), &document->root, "");
    xmlFreeDoc(doc);
    if (!same) {
        ADD_FAILURE() << document->text;
    }
    return same;
}

void XmlModel_checkTree(QELXMLUTILSObject *root, const XmlModelElement &model)
{
    checkElement(root, model, nullptr, root, "");
}

QELXMLUTILSObject *XmlModel_walk(QELXMLUTILSObject *root, const std::vector<size_t> &path)
{
    QELXMLUTILSObject *object = root;
    for (size_t index : path) {
        object = QELXMLUTILSObject_getFirstChild(object);
        for (size_t i = 0; i < index && object != nullptr; ++i) {
            object = QELXMLUTILSObject_getNextSibling(object);
        }
        if (object == nullptr) {
            return nullptr;
        }
    }
    return object;
}

XmlModelElement *XmlModel_find(XmlModelElement *root, const std::vector<size_t> &path)
{
    XmlModelElement *element = root;
    for (size_t index : path) {
        element = &element->children.at(index);
    }
    return element;
}

std::vector<size_t> XmlModel_randomPath(std::mt19937 &random, const XmlModelElement &root)
{
    std::vector<size_t> path;
    const XmlModelElement *element = &root;
    while (!element->children.empty() && std::uniform_int_distribution<int>(0, 2)(random) != 0) {
        size_t index = std::uniform_int_distribution<size_t>(0, element->children.size() - 1)(random);
        path.push_back(index);
        element = &element->children[index];
    }
    return path;
}

size_t XmlModel_count(const XmlModelElement &element)
{
    size_t count = 1;
    for (const XmlModelElement &child : element.children) {
        count += XmlModel_count(child);
    }
    return count;
}

std::vector<std::string> XmlModel_split(std::mt19937 &random, const std::string &text)
{
    size_t cuts = std::uniform_int_distribution<size_t>(0, 3)(random);
    std::vector<size_t> at;
    for (size_t i = 0; i < cuts; ++i) {
        at.push_back(std::uniform_int_distribution<size_t>(0, text.size())(random));
    }
    std::sort(at.begin(), at.end());
    std::vector<std::string> pieces;
    size_t begin = 0;
    for (size_t cut : at) {
        pieces.push_back(text.substr(begin, cut - begin));
        begin = cut;
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}
