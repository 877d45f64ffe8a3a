/*
 * Our DTD validation against libxml2's (xmllint --valid), on seeded random DTDs and documents and on the
 * profile and type DTDs with documents grown from the shipped example.
 *
 * Our check is a simplified one: which elements exist, which attributes each may carry and which are required,
 * which names may appear inside which element, and whether an element holds text. It checks neither the order
 * nor the number of children, nor attribute values and types, it takes ANY like (#PCDATA) (no child elements),
 * and an element's text is only what follows its last child. libxml2 gets the same DTD relaxed to exactly that:
 * every element content (a, (b | c)+)? becomes (a | b | c)*, ANY becomes (#PCDATA)*, every attribute type
 * CDATA and every #FIXED value a plain default. Documents keep their text after their children, and give an
 * EMPTY element no blanks, the two places where the simplified check also differs.
 */

#include <expat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "support/CommandOutput.h"
#include "xml/Dtd.h"

namespace {

enum class OracleContent { Empty, Any, Text, Mixed, Children };
enum class OracleDefault { Required, Implied, Fixed, Value };

/* One attribute definition as declared; an attribute declared again keeps its first definition. */
struct OracleAttribute {
    std::string name;
    std::string type;                /* CDATA, ID, (a|b), ... */
    std::vector<std::string> values; /* of an enumeration */
    OracleDefault kind;
    std::string value; /* of Fixed and Value */
};

struct OracleElement {
    std::string name;
    OracleContent content;
    std::vector<std::string> children;       /* every name of the model, once */
    std::vector<OracleAttribute> attributes; /* every definition, in declaration order */
};

struct OracleDtd {
    std::vector<OracleElement> elements;
    std::string entities; /* general entity declarations, given to both */
    std::vector<std::string> entityNames;
    std::string text; /* what our parser reads */

    const OracleElement *find(const std::string &name) const
    {
        for (const OracleElement &element : elements) {
            if (element.name == name) {
                return &element;
            }
        }
        return nullptr;
    }
};

struct OracleNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<OracleNode> children;
    std::string text; /* written after the children */
};

using OracleRng = std::mt19937;

size_t oracleBelow(OracleRng &rng, size_t count)
{
    return std::uniform_int_distribution<size_t>(0, count - 1)(rng);
}

bool oracleChance(OracleRng &rng, int percent)
{
    return (int)oracleBelow(rng, 100) < percent;
}

/* Blanks between the tokens of a declaration: none or some when optional, at least one when required. */
std::string oracleBlanks(OracleRng &rng, bool required)
{
    static const char *const kinds[] = {"", " ", "  ", "\n", "\t", " \n\t", "\r\n  "};
    size_t kind = oracleBelow(rng, sizeof(kinds) / sizeof(kinds[0]));
    if (required && kind == 0) {
        kind = 1;
    }
    return kinds[kind];
}

/* The DTD libxml2 validates against: ours, relaxed to what our check looks at. */
std::string oracleRelaxedDtd(const OracleDtd &dtd)
{
    std::string text = dtd.entities;
    for (const OracleElement &element : dtd.elements) {
        text += "<!ELEMENT " + element.name + " ";
        switch (element.content) {
        case OracleContent::Empty:
            text += "EMPTY";
            break;
        case OracleContent::Any:
        case OracleContent::Text:
            text += "(#PCDATA)*";
            break;
        case OracleContent::Mixed:
            text += "(#PCDATA";
            for (const std::string &child : element.children) {
                text += " | " + child;
            }
            text += ")*";
            break;
        case OracleContent::Children:
            text += "(";
            for (size_t i = 0; i < element.children.size(); ++i) {
                text += (i == 0 ? "" : " | ") + element.children[i];
            }
            text += ")*";
            break;
        }
        text += ">\n";
    }
    for (const OracleElement &element : dtd.elements) {
        for (const OracleAttribute &attribute : element.attributes) {
            text += "<!ATTLIST " + element.name + " " + attribute.name + " CDATA ";
            switch (attribute.kind) {
            case OracleDefault::Required:
                text += "#REQUIRED";
                break;
            case OracleDefault::Implied:
                text += "#IMPLIED";
                break;
            case OracleDefault::Fixed:
            case OracleDefault::Value:
                text += "\"" + attribute.value + "\"";
                break;
            }
            text += ">\n";
        }
    }
    return text;
}

/* A random content model group over names, as written, its names noted. */
std::string oracleGroup(OracleRng &rng, const std::vector<std::string> &names, int depth,
                        std::vector<std::string> *used)
{
    static const char *const quantifiers[] = {"", "", "?", "*", "+"};
    const char *separator = oracleChance(rng, 50) ? "|" : ",";
    size_t count = 1 + oracleBelow(rng, 3);
    std::string text = "(";
    for (size_t i = 0; i < count; ++i) {
        text += oracleBlanks(rng, false);
        if (i > 0) {
            text += std::string(separator) + oracleBlanks(rng, false);
        }
        if (depth < 2 && oracleChance(rng, 25)) {
            text += oracleGroup(rng, names, depth + 1, used);
        } else {
            const std::string &name = names[1 + oracleBelow(rng, names.size() - 1)];
            text += name + quantifiers[oracleBelow(rng, 5)];
            if (std::find(used->begin(), used->end(), name) == used->end()) {
                used->push_back(name);
            }
        }
    }
    return text + oracleBlanks(rng, false) + ")" + quantifiers[oracleBelow(rng, 5)];
}

/*
 * A random DTD whose first element is "root", named in no model (it has the parser's root class, whose objects
 * take their names from their attributes and must not clash): element declarations of every kind, attribute lists of every
 * type and default, sometimes several in one list or one attribute declared twice, comments (one holding a
 * declaration's text), a general entity, and a model given through a parameter entity, written with blanks
 * wherever the grammar allows them.
 */
OracleDtd oracleRandomDtd(OracleRng &rng)
{
    OracleDtd dtd;
    /*
     * Names that are prefixes of others, share their first bytes, differ in case only, or hold the
     * characters a name may hold besides letters (UTF-8 among them; not the colon, as libxml2 reads names with
     * a prefix through namespaces, ours byte-wise).
     */
    std::vector<std::string> pool = {"e1",
                                     "e10",
                                     "E1",
                                     "e.2",
                                     "e-3",
                                     "_e4",
                                     "e5",
                                     "\xc3\xa9"
                                     "6",
                                     "longname",
                                     "longname_a",
                                     "longname_b",
                                     "longnamf",
                                     "a",
                                     "ab"};
    std::shuffle(pool.begin(), pool.end(), rng);
    std::vector<std::string> names = {"root"};
    size_t count = 3 + oracleBelow(rng, 5);
    names.insert(names.end(), pool.begin(), pool.begin() + (long)count - 1);
    if (oracleChance(rng, 25)) {
        dtd.entities = "<!ENTITY word \"wordy\">\n";
        dtd.entityNames.push_back("word");
        dtd.text += dtd.entities;
    }
    /* Longer than a chunk of the DTD's feeding. */
    if (oracleChance(rng, 20)) {
        dtd.text += "<!--" + std::string(2048 + oracleBelow(rng, 2048), 'c') + "-->\n";
    }
    for (size_t i = 0; i < count; ++i) {
        OracleElement element;
        element.name = names[i];
        /* The root holds children most of the time, so that the documents have some depth. */
        size_t kind = (i == 0 && oracleChance(rng, 80)) ? 4 : oracleBelow(rng, 5);
        std::string model;
        switch (kind) {
        case 0:
            element.content = OracleContent::Empty;
            model = "EMPTY";
            break;
        case 1:
            element.content = OracleContent::Any;
            model = "ANY";
            break;
        case 2:
            element.content = OracleContent::Text;
            model = "(" + oracleBlanks(rng, false) + "#PCDATA" + oracleBlanks(rng, false) + ")" +
                    (oracleChance(rng, 50) ? "*" : "");
            break;
        case 3: {
            element.content = OracleContent::Mixed;
            model = "(" + oracleBlanks(rng, false) + "#PCDATA";
            size_t mixed = 1 + oracleBelow(rng, 3);
            for (size_t j = 0; j < mixed; ++j) {
                const std::string &name = names[1 + oracleBelow(rng, names.size() - 1)];
                if (std::find(element.children.begin(), element.children.end(), name) != element.children.end()) {
                    continue;
                }
                element.children.push_back(name);
                model += oracleBlanks(rng, false) + "|" + oracleBlanks(rng, false) + name;
            }
            model += oracleBlanks(rng, false) + ")*";
            break;
        }
        default:
            element.content = OracleContent::Children;
            model = oracleGroup(rng, names, 0, &element.children);
            break;
        }
        if (oracleChance(rng, 20)) {
            dtd.text += "<!-- " + oracleBlanks(rng, false) + "<!ELEMENT " + element.name + " ANY> -->" +
                        oracleBlanks(rng, false);
        }
        if (element.content == OracleContent::Children && oracleChance(rng, 15)) {
            std::string entity = element.name + ".model";
            dtd.text += "<!ENTITY % " + entity + " \"" + model + "\">" + oracleBlanks(rng, false);
            model = "%" + entity + ";";
        }
        dtd.text += "<!ELEMENT" + oracleBlanks(rng, true) + element.name + oracleBlanks(rng, true) + model +
                    oracleBlanks(rng, false) + ">" + oracleBlanks(rng, false);
        dtd.elements.push_back(element);
    }
    static const char *const attributeNames[] = {"a", "b", "c", "a-b", "a.b"};
    for (OracleElement &element : dtd.elements) {
        size_t lists = oracleBelow(rng, 3);
        for (size_t list = 0; list < lists; ++list) {
            dtd.text += "<!ATTLIST" + oracleBlanks(rng, true) + element.name;
            size_t definitions = 1 + oracleBelow(rng, 2);
            for (size_t d = 0; d < definitions; ++d) {
                OracleAttribute attribute;
                attribute.name = attributeNames[oracleBelow(rng, 5)];
                size_t type = oracleBelow(rng, 5);
                static const char *const keywords[] = {"CDATA", "ID", "IDREF", "NMTOKEN"};
                if (type < 4) {
                    attribute.type = keywords[type];
                } else {
                    attribute.values = {"one", "two", "three"};
                    attribute.values.resize(1 + oracleBelow(rng, 3));
                    attribute.type = "(" + oracleBlanks(rng, false);
                    for (size_t v = 0; v < attribute.values.size(); ++v) {
                        attribute.type += (v == 0 ? "" : oracleBlanks(rng, false) + "|" + oracleBlanks(rng, false)) +
                                          attribute.values[v];
                    }
                    attribute.type += oracleBlanks(rng, false) + ")";
                }
                std::string value = attribute.values.empty()
                                        ? "v" + std::to_string(oracleBelow(rng, 3))
                                        : attribute.values[oracleBelow(rng, attribute.values.size())];
                /* An ID takes no default value; nor does a value need one here. */
                size_t kind = oracleBelow(rng, attribute.type == "ID" ? 2 : 4);
                attribute.kind = (OracleDefault)kind;
                std::string declared;
                switch (attribute.kind) {
                case OracleDefault::Required:
                    declared = "#REQUIRED";
                    break;
                case OracleDefault::Implied:
                    declared = "#IMPLIED";
                    break;
                case OracleDefault::Fixed:
                    attribute.value = value;
                    declared = "#FIXED" + oracleBlanks(rng, true) +
                               (oracleChance(rng, 50) ? "'" + value + "'" : "\"" + value + "\"");
                    break;
                case OracleDefault::Value:
                    attribute.value = value;
                    declared = oracleChance(rng, 50) ? "'" + value + "'" : "\"" + value + "\"";
                    break;
                }
                dtd.text += oracleBlanks(rng, true) + attribute.name + oracleBlanks(rng, true) + attribute.type +
                            oracleBlanks(rng, true) + declared;
                element.attributes.push_back(attribute);
            }
            dtd.text += oracleBlanks(rng, false) + ">" + oracleBlanks(rng, false);
        }
    }
    return dtd;
}

/* The attribute definitions that bind: the first of each name. */
std::vector<const OracleAttribute *> oracleBinding(const OracleElement &element)
{
    std::vector<const OracleAttribute *> binding;
    std::set<std::string> seen;
    for (const OracleAttribute &attribute : element.attributes) {
        if (seen.insert(attribute.name).second) {
            binding.push_back(&attribute);
        }
    }
    return binding;
}

/* A document our check and the relaxed DTD both accept: declared children only, required attributes given. */
OracleNode oracleValidNode(OracleRng &rng, const OracleDtd &dtd, const OracleElement &element, int depth, int *ids)
{
    OracleNode node;
    node.name = element.name;
    for (const OracleAttribute *attribute : oracleBinding(element)) {
        if (attribute->kind != OracleDefault::Required && oracleChance(rng, 50)) {
            continue;
        }
        std::string value;
        if (attribute->kind == OracleDefault::Fixed) {
            value = attribute->value;
        } else if (!attribute->values.empty()) {
            value = attribute->values[oracleBelow(rng, attribute->values.size())];
        } else {
            value = "x" + std::to_string((*ids)++);
        }
        node.attributes.emplace_back(attribute->name, value);
    }
    if ((element.content == OracleContent::Children || element.content == OracleContent::Mixed) && depth < 4) {
        std::vector<const OracleElement *> declared;
        for (const std::string &child : element.children) {
            if (const OracleElement *found = dtd.find(child)) {
                declared.push_back(found);
            }
        }
        size_t count = declared.empty() ? 0 : oracleBelow(rng, depth == 0 ? 5 : 4);
        for (size_t i = 0; i < count; ++i) {
            node.children.push_back(
                oracleValidNode(rng, dtd, *declared[oracleBelow(rng, declared.size())], depth + 1, ids));
        }
    }
    if (element.content == OracleContent::Text || element.content == OracleContent::Mixed ||
        element.content == OracleContent::Any) {
        static const char *const texts[] = {"", "word", "a &amp; b &lt; c", "  spaced  out  ", "&#65;&#x42;"};
        node.text = texts[oracleBelow(rng, 5)];
        if (!dtd.entityNames.empty() && oracleChance(rng, 30)) {
            node.text += "&" + dtd.entityNames[0] + ";";
        }
    }
    return node;
}

void oracleCollect(OracleNode *node, std::vector<OracleNode *> *all)
{
    all->push_back(node);
    for (OracleNode &child : node->children) {
        oracleCollect(&child, all);
    }
}

bool oracleContains(const OracleNode *outer, const OracleNode *inner)
{
    if (outer == inner) {
        return true;
    }
    for (const OracleNode &child : outer->children) {
        if (oracleContains(&child, inner)) {
            return true;
        }
    }
    return false;
}

OracleNode *oracleParentOf(OracleNode *root, const OracleNode *node)
{
    for (OracleNode &child : root->children) {
        if (&child == node) {
            return root;
        }
        if (OracleNode *found = oracleParentOf(&child, node)) {
            return found;
        }
    }
    return nullptr;
}

/* One change: an element added, removed, swapped with another or renamed; an attribute dropped, added or given
 * a value outside its enumeration; text or blanks put in an element. */
void oracleMutate(OracleRng &rng, const OracleDtd &dtd, OracleNode *root)
{
    std::vector<OracleNode *> all;
    oracleCollect(root, &all);
    OracleNode *node = all[oracleBelow(rng, all.size())];
    const OracleElement *declared = dtd.find(node->name);
    /* Never the first element: see oracleRandomDtd. */
    auto randomName = [&]() -> std::string {
        return oracleChance(rng, 15) ? "undeclared" : dtd.elements[1 + oracleBelow(rng, dtd.elements.size() - 1)].name;
    };
    switch (oracleBelow(rng, 9)) {
    case 0: {
        OracleNode added;
        added.name = randomName();
        if (const OracleElement *element = dtd.find(added.name)) {
            int ids = 1000;
            added = oracleValidNode(rng, dtd, *element, 3, &ids);
        }
        node->children.insert(node->children.begin() + (long)oracleBelow(rng, node->children.size() + 1), added);
        break;
    }
    case 1:
        if (node != root) {
            OracleNode *parent = oracleParentOf(root, node);
            parent->children.erase(parent->children.begin() + (node - parent->children.data()));
        }
        break;
    case 2: {
        OracleNode *other = all[oracleBelow(rng, all.size())];
        if (node != root && other != root && !oracleContains(node, other) && !oracleContains(other, node)) {
            std::swap(*node, *other);
        }
        break;
    }
    case 3:
        if (node != root) {
            node->name = randomName();
        }
        break;
    case 4:
        if (!node->attributes.empty()) {
            node->attributes.erase(node->attributes.begin() + (long)oracleBelow(rng, node->attributes.size()));
        }
        break;
    case 5: {
        std::string name = "stray";
        if (declared != nullptr && !declared->attributes.empty() && oracleChance(rng, 50)) {
            name = declared->attributes[oracleBelow(rng, declared->attributes.size())].name;
        }
        bool present = false;
        for (const auto &attribute : node->attributes) {
            present = present || attribute.first == name;
        }
        if (!present) {
            node->attributes.emplace_back(name, "added");
        }
        break;
    }
    case 6:
        if (declared != nullptr) {
            for (const OracleAttribute *attribute : oracleBinding(*declared)) {
                if (!attribute->values.empty()) {
                    node->attributes.erase(std::remove_if(node->attributes.begin(), node->attributes.end(),
                                                          [&](const std::pair<std::string, std::string> &given) {
                                                              return given.first == attribute->name;
                                                          }),
                                           node->attributes.end());
                    node->attributes.emplace_back(attribute->name, "outside");
                    break;
                }
            }
        }
        break;
    case 7:
        node->text += "stray";
        break;
    default:
        /* An EMPTY element takes no blanks in XML, while our check trims them away: not compared. */
        if (declared == nullptr || declared->content != OracleContent::Empty) {
            node->text += " \n\t";
        }
        break;
    }
}

void oracleWrite(OracleRng &rng, const OracleNode &node, int depth, std::string *out)
{
    /* A reference to an entity of the document's own internal subset. */
    if (node.name[0] == '&') {
        *out += node.name;
        return;
    }
    *out += "<" + node.name;
    for (const auto &attribute : node.attributes) {
        const char *quote = oracleChance(rng, 50) ? "'" : "\"";
        *out += " " + attribute.first + "=" + quote + attribute.second + quote;
    }
    if (node.children.empty() && node.text.empty()) {
        *out += oracleChance(rng, 50) ? "/>" : "></" + node.name + ">";
        return;
    }
    *out += ">";
    for (const OracleNode &child : node.children) {
        *out += "\n" + std::string((size_t)depth * 2 + 2, ' ');
        oracleWrite(rng, child, depth + 1, out);
    }
    if (!node.children.empty()) {
        *out += "\n" + std::string((size_t)depth * 2, ' ');
    }
    *out += node.text + "</" + node.name + ">";
}

/* The messages of our check, one of which a document it refuses must get. */
bool oracleHasCheckMessage(const std::string &log)
{
    static const char *const messages[] = {"Unexpected tag '", "Unexpected attribute '", "' is required",
                                           "cannot contain text"};
    for (const char *message : messages) {
        if (log.find(message) != std::string::npos) {
            return log.find("Parse error at line ") != std::string::npos;
        }
    }
    return false;
}

/* xmllint's verdict on documents, each given with the relaxed DTD as its internal subset: one run for all. */
class OracleLint {
public:
    OracleLint()
    {
        char pattern[] = "/tmp/qel_xml_oracle_XXXXXX";
        const char *made = mkdtemp(pattern);
        directory_ = made != nullptr ? made : "";
    }
    ~OracleLint()
    {
        for (const std::string &file : files_) {
            unlink(file.c_str());
        }
        for (const std::string &file : kept_) {
            unlink(file.c_str());
        }
        if (!directory_.empty()) {
            rmdir(directory_.c_str());
        }
    }
    void add(const std::string &relaxedDtd, const std::string &rootName, const std::string &body)
    {
        std::string path = directory_ + "/d" + std::to_string(files_.size()) + ".xml";
        std::ofstream(path) << "<?xml version=\"1.0\"?>\n<!DOCTYPE " << rootName << " [\n"
                            << relaxedDtd << "]>\n"
                            << body << "\n";
        files_.push_back(path);
    }
    /* For each document added since the last run: whether xmllint found it valid; its messages. */
    std::vector<bool> run(std::vector<std::string> *messages)
    {
        std::vector<bool> valid(files_.size(), true);
        messages->assign(files_.size(), "");
        if (files_.empty()) {
            return valid;
        }
        /* Entities replaced: without, libxml2 finds the elements an entity brings in invalid without saying so. */
        std::string command = "xmllint --noent --noout --valid";
        for (const std::string &file : files_) {
            command += " " + file;
        }
        CommandResult result = runCommand(command + " 2>&1");
        std::istringstream lines(result.output);
        int current = -1;
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, directory_.size() + 2, directory_ + "/d") == 0) {
                current = atoi(line.c_str() + directory_.size() + 2);
                /* Namespaces are not ours to check: a namespace error is no verdict on the DTD. */
                if (line.find("validity error :") != std::string::npos ||
                    line.find("parser error :") != std::string::npos) {
                    valid[(size_t)current] = false;
                }
            }
            if (current >= 0 && (size_t)current < files_.size()) {
                (*messages)[(size_t)current] += line + "\n";
            }
        }
        /* Its status tells whether it found any document invalid: none may go unsaid. */
        bool anyInvalid = std::find(valid.begin(), valid.end(), false) != valid.end();
        EXPECT_EQ(result.status != 0, anyInvalid) << result.output;
        for (const std::string &file : files_) {
            unlink(file.c_str());
        }
        files_.clear();
        return valid;
    }
    bool ready() const { return !directory_.empty(); }
    /* A file of our own beside the documents, kept to the end; its path. */
    std::string keep(const std::string &name, const std::string &content)
    {
        std::string path = directory_ + "/" + name;
        std::ofstream(path) << content;
        kept_.push_back(path);
        return path;
    }

private:
    std::string directory_;
    std::vector<std::string> files_;
    std::vector<std::string> kept_;
};

class DtdValidationOracleTest : public XmlParserFixture {
protected:
    void SetUp() override
    {
        XmlParserFixture::SetUp();
        /* The type DTD's documents start with types. */
        QELXMLExtensionClass *types = XmlTest_newClass("types", QEL_FALSE, QEL_TRUE);
        ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, types));
        classes_.push_back(types);
    }

    struct Outcome {
        std::string document;
        bool accepted;
        std::string log;
        bool failedAsInvalid;
    };

    Outcome ours(const std::string &document, const char *const *pieces, int pieceCount)
    {
        XmlLogCapture::text().clear();
        QELXMLObject *root = parseString(document, nullptr, pieces, pieceCount);
        Outcome outcome{document, root != nullptr, XmlLogCapture::text(),
                        parser_.context.state == QEL_XML_PARSE_STATE_INVALID};
        freeTree(root);
        return outcome;
    }

    /* Compares every outcome with xmllint's verdict; reports the first few disagreements in full. */
    void compare(OracleLint *lint, const std::vector<Outcome> &outcomes, const std::string &dtdText, int *compared)
    {
        std::vector<std::string> messages;
        std::vector<bool> valid = lint->run(&messages);
        ASSERT_EQ(valid.size(), outcomes.size());
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const Outcome &outcome = outcomes[i];
            ++*compared;
            if (outcome.accepted != valid[i] && ++disagreements_ <= 3) {
                ADD_FAILURE() << (outcome.accepted ? "we accept, libxml2 refuses" : "we refuse, libxml2 accepts")
                              << "\nDTD:\n"
                              << dtdText << "\ndocument:\n"
                              << outcome.document << "\nour log:\n"
                              << outcome.log << "xmllint:\n"
                              << messages[i];
            }
            if (!outcome.accepted && !valid[i]) {
                EXPECT_TRUE(outcome.failedAsInvalid && oracleHasCheckMessage(outcome.log)) << outcome.document << "\n"
                                                                                           << outcome.log;
            }
        }
    }

    int disagreements_ = 0;
};

/* Cuts a DTD's text into up to three pieces at random places, declarations cut across them. */
std::vector<std::string> oracleCut(OracleRng &rng, const std::string &text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    size_t cuts = oracleBelow(rng, 3);
    for (size_t i = 0; i < cuts && start < text.size(); ++i) {
        size_t end = start + 1 + oracleBelow(rng, text.size() - start);
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

TEST_F(DtdValidationOracleTest, RandomDtdsAndDocumentsGetLibxml2sVerdict)
{
    OracleLint lint;
    ASSERT_TRUE(lint.ready());
    int compared = 0;
    int accepted = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        OracleRng rng(seed);
        OracleDtd dtd = oracleRandomDtd(rng);
        std::string relaxed = oracleRelaxedDtd(dtd);
        std::vector<std::string> pieces = oracleCut(rng, dtd.text);
        std::vector<const char *> texts;
        for (const std::string &piece : pieces) {
            texts.push_back(piece.c_str());
        }
        /* The same DTD as a file that documents name, read through the file's path. */
        std::string dtdFile = lint.keep("dtd" + std::to_string(seed), dtd.text);
        std::vector<Outcome> outcomes;
        for (int d = 0; d < 24; ++d) {
            int ids = 0;
            OracleNode root = oracleValidNode(rng, dtd, dtd.elements[0], 0, &ids);
            if (d % 4 != 0) {
                oracleMutate(rng, dtd, &root);
            }
            std::string head;
            std::string local;
            if (d % 3 == 1) {
                head = "<!DOCTYPE root SYSTEM '" + dtdFile + "'>\n";
            } else if (d % 3 == 2) {
                /* An internal subset whose entity brings an element in where the document refers to it. */
                OracleNode fragment =
                    oracleValidNode(rng, dtd, dtd.elements[1 + oracleBelow(rng, dtd.elements.size() - 1)], 3, &ids);
                std::string replacement;
                oracleWrite(rng, fragment, 0, &replacement);
                std::replace(replacement.begin(), replacement.end(), '"', '\'');
                local = "<!ENTITY frag \"" + replacement + "\">\n";
                head = "<!DOCTYPE root [\n" + local + "]>\n";
                std::vector<OracleNode *> all;
                oracleCollect(&root, &all);
                OracleNode *parent = all[oracleBelow(rng, all.size())];
                OracleNode reference;
                reference.name = "&frag;";
                parent->children.insert(parent->children.begin() + (long)oracleBelow(rng, parent->children.size() + 1),
                                        reference);
            }
            std::string body;
            oracleWrite(rng, root, 0, &body);
            lint.add(local + relaxed, "root", body);
            outcomes.push_back(ours(head + body, texts.data(), (int)texts.size()));
            accepted += outcomes.back().accepted;
        }
        compare(&lint, outcomes, dtd.text, &compared);
    }
    EXPECT_EQ(disagreements_, 0) << "of " << compared << ", " << accepted << " accepted";
    /* Both verdicts are well represented. */
    EXPECT_GT(accepted, compared / 4);
    EXPECT_LT(accepted, compared * 7 / 8);
}

/* Reads a DTD's declarations with expat, for the relaxed copy given to libxml2. */
struct OracleDtdReader {
    XML_Parser parser;
    OracleDtd *dtd;

    static void collectNames(const XML_Content *model, std::vector<std::string> *names)
    {
        for (unsigned i = 0; i < model->numchildren; ++i) {
            const XML_Content *child = &model->children[i];
            if (child->name != nullptr) {
                if (std::find(names->begin(), names->end(), child->name) == names->end()) {
                    names->push_back(child->name);
                }
            } else {
                collectNames(child, names);
            }
        }
    }
    static void onElement(void *userData, const XML_Char *name, XML_Content *model)
    {
        OracleDtdReader *self = (OracleDtdReader *)userData;
        OracleElement element;
        element.name = name;
        switch (model->type) {
        case XML_CTYPE_EMPTY:
            element.content = OracleContent::Empty;
            break;
        case XML_CTYPE_ANY:
            element.content = OracleContent::Any;
            break;
        case XML_CTYPE_MIXED:
            element.content = model->numchildren == 0 ? OracleContent::Text : OracleContent::Mixed;
            break;
        default:
            element.content = OracleContent::Children;
            break;
        }
        collectNames(model, &element.children);
        self->dtd->elements.push_back(element);
        XML_FreeContentModel(self->parser, model);
    }
    static void onAttribute(void *userData, const XML_Char *elementName, const XML_Char *name, const XML_Char *type,
                            const XML_Char *value, int required)
    {
        OracleDtdReader *self = (OracleDtdReader *)userData;
        OracleAttribute attribute;
        attribute.name = name;
        attribute.type = type;
        attribute.kind = required ? (value != nullptr ? OracleDefault::Fixed : OracleDefault::Required)
                                  : (value != nullptr ? OracleDefault::Value : OracleDefault::Implied);
        attribute.value = value != nullptr ? value : "";
        if (type[0] == '(') {
            std::string values(type + 1);
            values.pop_back();
            std::istringstream split(values);
            for (std::string token; std::getline(split, token, '|');) {
                attribute.values.push_back(token);
            }
        }
        for (OracleElement &element : self->dtd->elements) {
            if (element.name == elementName) {
                element.attributes.push_back(attribute);
            }
        }
    }
    static bool read(const std::string &text, OracleDtd *dtd)
    {
        OracleDtdReader reader{XML_ParserCreate(nullptr), dtd};
        XML_SetUserData(reader.parser, &reader);
        XML_SetElementDeclHandler(reader.parser, onElement);
        XML_SetAttlistDeclHandler(reader.parser, onAttribute);
        std::string document = "<!DOCTYPE dds [\n" + text + "]>\n<dds/>";
        bool read = XML_Parse(reader.parser, document.c_str(), (int)document.size(), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(reader.parser);
        return read;
    }
};

/* Reads a document into a tree with expat: texts trimmed, blank ones dropped, each after its element's children. */
struct OracleTreeReader {
    std::vector<OracleNode *> open;
    OracleNode root;
    bool started = false;

    static void onStart(void *userData, const XML_Char *name, const XML_Char **attributes)
    {
        OracleTreeReader *self = (OracleTreeReader *)userData;
        OracleNode *node = &self->root;
        if (self->started) {
            self->open.back()->children.emplace_back();
            node = &self->open.back()->children.back();
        }
        self->started = true;
        node->name = name;
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            node->attributes.emplace_back(attributes[i], attributes[i + 1]);
        }
        self->open.push_back(node);
    }
    static void onEnd(void *userData, const XML_Char *name)
    {
        (void)name;
        OracleTreeReader *self = (OracleTreeReader *)userData;
        std::string &text = self->open.back()->text;
        size_t first = text.find_first_not_of(" \t\r\n");
        text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
        self->open.pop_back();
    }
    static void onText(void *userData, const XML_Char *text, int length)
    {
        OracleTreeReader *self = (OracleTreeReader *)userData;
        for (int i = 0; i < length; ++i) {
            char c = text[i];
            /* Kept as markup would write it: the tree is written out again. */
            self->open.back()->text += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
        }
    }
    static bool read(const std::string &document, OracleNode *tree)
    {
        OracleTreeReader reader;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &reader);
        XML_SetElementHandler(parser, onStart, onEnd);
        XML_SetCharacterDataHandler(parser, onText);
        bool read = XML_Parse(parser, document.c_str(), (int)document.size(), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        *tree = reader.root;
        return read;
    }
};

std::string oracleJoined(const char *const *pieces, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += pieces[i];
    }
    return text;
}

TEST_F(DtdValidationOracleTest, ProfileAndTypeDocumentsGetLibxml2sVerdict)
{
    std::ifstream example(std::string(QEL_SOURCE_DIR) + "/examples/example_qos_profiles.xml");
    std::stringstream exampleText;
    exampleText << example.rdbuf();
    struct {
        const char *const *pieces;
        int count;
        std::vector<std::string> documents;
        const char *root;
    } const dtds[] = {
        {QELXMLDtd_g_qosProfilePieces,
         QELXMLDtd_QOS_PROFILE_PIECE_COUNT,
         {exampleText.str(),
          "<dds><types><module name='m'><struct name='s'><member name='m' type='long' key='true'/></struct>"
          "<enum name='e'><enumerator name='A'/></enum></module></types></dds>"},
         "dds"},
        {QELXMLDtd_g_typesPieces,
         QELXMLDtd_TYPES_PIECE_COUNT,
         {"<types><struct name='s'><member name='m' type='long'/></struct><typedef name='t' type='short'/></types>"},
         "types"},
    };
    OracleLint lint;
    ASSERT_TRUE(lint.ready());
    int compared = 0;
    int accepted = 0;
    for (const auto &given : dtds) {
        std::string text = oracleJoined(given.pieces, given.count);
        OracleDtd dtd;
        ASSERT_TRUE(OracleDtdReader::read(text, &dtd));
        std::string relaxed = oracleRelaxedDtd(dtd);
        const OracleElement *rootElement = dtd.find(given.root);
        ASSERT_NE(rootElement, nullptr);
        std::vector<OracleNode> trees;
        for (const std::string &document : given.documents) {
            trees.emplace_back();
            ASSERT_TRUE(OracleTreeReader::read(document, &trees.back()));
        }
        std::vector<Outcome> outcomes;
        for (uint32_t seed = 1; seed <= 240; ++seed) {
            OracleRng rng(seed);
            OracleNode root;
            if (seed % 3 == 0) {
                int ids = 0;
                root = oracleValidNode(rng, dtd, *rootElement, 0, &ids);
            } else {
                root = trees[seed % trees.size()];
            }
            if (seed % 5 != 0) {
                oracleMutate(rng, dtd, &root);
            }
            std::string body;
            oracleWrite(rng, root, 0, &body);
            lint.add(relaxed, given.root, body);
            outcomes.push_back(ours(body, given.pieces, given.count));
            accepted += outcomes.back().accepted;
        }
        compare(&lint, outcomes, std::string("(the ") + given.root + " DTD)", &compared);
    }
    EXPECT_EQ(disagreements_, 0) << "of " << compared << ", " << accepted << " accepted";
    EXPECT_GT(accepted, compared / 4);
    EXPECT_LT(accepted, compared * 7 / 8);
}

/* An attribute declared again keeps its first definition: a later #REQUIRED requires nothing. */
TEST_F(DtdValidationOracleTest, AnAttributeDeclaredAgainKeepsItsFirstDefinition)
{
    /* With an entity the DTD is read by expat alone; without, our own reader takes its declarations. */
    const char *const heads[] = {"", "<!ENTITY word 'wordy'>\n"};
    struct Case {
        const char *attributes;
        const char *document;
        const char *message; /* nullptr: valid */
    } const cases[] = {
        {"<!ATTLIST root a CDATA #IMPLIED>\n<!ATTLIST root a CDATA #REQUIRED>\n", "<root/>", nullptr},
        {"<!ATTLIST root a CDATA #IMPLIED a CDATA #REQUIRED>\n", "<root/>", nullptr},
        {"<!ATTLIST root a CDATA 'x' b CDATA #IMPLIED>\n<!ATTLIST root b CDATA #REQUIRED>\n", "<root a='y'/>", nullptr},
        {"<!ATTLIST root a CDATA #REQUIRED>\n<!ATTLIST root a CDATA #IMPLIED>\n", "<root/>",
         "Attribute 'a' is required"},
        {"<!ATTLIST root a CDATA #REQUIRED>\n<!ATTLIST root a CDATA #IMPLIED>\n", "<root a='y'/>", nullptr},
    };
    for (const char *head : heads) {
        for (const Case &c : cases) {
            std::string dtd = std::string(head) + "<!ELEMENT root EMPTY>\n" + c.attributes;
            const char *const pieces[] = {dtd.c_str()};
            XmlLogCapture::text().clear();
            expectOutcome(parseString(c.document, nullptr, pieces, 1), dtd + c.document, c.message);
        }
    }
}

} // namespace
