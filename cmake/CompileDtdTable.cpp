/*
 * Build-time helper: reads a DTD with expat and writes its element and
 * attribute-list declarations, as expat reports them, as a C++ table
 * (xml/DtdTable.h) that the program's parser takes in place of reading the
 * DTD's text at every run.
 *
 * Elements are written in the order of their names, each with its content
 * model as expat's XML_cp nodes, laid out as the parser's copies of models
 * are (breadth first, every group's children side by side, the top node
 * named after the element), and its attributes in declaration order.
 *
 *   CompileDtdTable <output.cpp> <table> <dtd>...
 */
#include <expat.h>
#include <stdio.h>
#include <string.h>

#include "XmlBuildTool.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Node {
    int type;
    int quant;
    unsigned int childCount;
    bool named;
    std::string name;
};

struct Attribute {
    std::string name;
    std::string type;
    bool hasDefault;
    std::string defaultValue;
    bool required;
};

struct Element {
    std::vector<Node> nodes;
    std::vector<Attribute> attributes;
    bool declared = false;
};

struct Compiler {
    std::string dtd;
    std::map<std::string, Element> elements; /* ordered by name as the table is */
    XML_Parser reader = nullptr;             /* the DTD's parser, which gives each model it reports */
    bool failed = false;
};

void XMLCALL onElement(void *userData, const XML_Char *name, XML_Content *model)
{
    Compiler *compiler = (Compiler *)userData;
    Element &element = compiler->elements[name];
    if (element.declared) {
        fprintf(stderr, "CompileDtdTable: element %s is declared twice\n", name);
        compiler->failed = true;
    }
    element.declared = true;
    element.nodes.clear();
    std::vector<const XML_Content *> queue = {model};
    for (size_t i = 0; i < queue.size(); ++i) {
        const XML_Content *source = queue[i];
        const char *nodeName = (i == 0) ? name : source->name;
        element.nodes.push_back({(int)source->type, (int)source->quant, source->numchildren, nodeName != nullptr,
                                 nodeName != nullptr ? nodeName : ""});
        for (unsigned int child = 0; child < source->numchildren; ++child) {
            queue.push_back(&source->children[child]);
        }
    }
    XML_FreeContentModel(compiler->reader, model);
}

void XMLCALL onAttribute(void *userData, const XML_Char *elementName, const XML_Char *name, const XML_Char *type,
                         const XML_Char *defaultValue, int required)
{
    Compiler *compiler = (Compiler *)userData;
    compiler->elements[elementName].attributes.push_back(
        {name, type, defaultValue != nullptr, defaultValue != nullptr ? defaultValue : "", required != 0});
}

/* The parser's table says nothing of these: a DTD holding one is read from its text. */
void XMLCALL onEntity(void *userData, const XML_Char *name, int, const XML_Char *, int, const XML_Char *,
                      const XML_Char *, const XML_Char *, const XML_Char *)
{
    fprintf(stderr, "CompileDtdTable: entity %s cannot be compiled\n", name);
    ((Compiler *)userData)->failed = true;
}

void XMLCALL onNotation(void *userData, const XML_Char *name, const XML_Char *, const XML_Char *, const XML_Char *)
{
    fprintf(stderr, "CompileDtdTable: notation %s cannot be compiled\n", name);
    ((Compiler *)userData)->failed = true;
}

/* The declarations are what is taken from the DTD. */
void readDeclarations(XML_Parser dtdParser, void *data)
{
    ((Compiler *)data)->reader = dtdParser;
    XML_SetElementDeclHandler(dtdParser, onElement);
    XML_SetAttlistDeclHandler(dtdParser, onAttribute);
    XML_SetEntityDeclHandler(dtdParser, onEntity);
    XML_SetNotationDeclHandler(dtdParser, onNotation);
}

int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char *context, const XML_Char *, const XML_Char *systemId,
                             const XML_Char *)
{
    Compiler *compiler = (Compiler *)XML_GetUserData(parser);
    const int status = XmlBuildTool_parseForeignDtd("CompileDtdTable", parser, context, systemId, compiler->dtd,
                                                    readDeclarations, compiler);
    compiler->reader = nullptr;
    return status;
}

std::string literal(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F || c == '?') {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\%03o", c);
            out += escaped;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

} /* namespace */

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: CompileDtdTable <output.cpp> <table> <dtd>...\n");
        return 2;
    }
    Compiler compiler;
    if (!XmlBuildTool_readDtd("CompileDtdTable", argv + 3, argc - 3, &compiler.dtd)) {
        return 1;
    }
    XML_Parser parser = XmlBuildTool_createParser("CompileDtdTable", &compiler, onExternalEntity);
    if (parser == nullptr) {
        return 1;
    }
    const char document[] = "<document/>";
    if (XML_Parse(parser, document, (int)strlen(document), XML_TRUE) != XML_STATUS_OK) {
        fprintf(stderr, "CompileDtdTable: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
        return 1;
    }
    XML_ParserFree(parser);
    std::string table = argv[2];
    std::string nodes;
    std::string attributes;
    std::string elements;
    size_t nodeCount = 0;
    size_t attributeCount = 0;
    for (const auto &entry : compiler.elements) {
        const Element &element = entry.second;
        if (!element.declared) {
            fprintf(stderr, "CompileDtdTable: attributes of the undeclared element %s\n", entry.first.c_str());
            compiler.failed = true;
            continue;
        }
        /* Breadth first, each group's children side by side: a node's children follow those placed before. */
        size_t placed = 1;
        for (const Node &node : element.nodes) {
            std::string children = "nullptr";
            if (node.childCount > 0) {
                children = "&" + table + "_nodes[" + std::to_string(nodeCount + placed) + "]";
                placed += node.childCount;
            }
            nodes += "    {(enum XML_Content_Type)" + std::to_string(node.type) + ", (enum XML_Content_Quant)" +
                     std::to_string(node.quant) + ", " +
                     (node.named ? "const_cast<XML_Char *>(" + literal(node.name) + ")" : "nullptr") + ", " +
                     std::to_string(node.childCount) + ", " + children + "},\n";
        }
        for (const Attribute &attribute : element.attributes) {
            attributes += "    {" + literal(attribute.name) + ", " + literal(attribute.type) + ", " +
                          (attribute.hasDefault ? literal(attribute.defaultValue) : "nullptr") + ", " +
                          (attribute.required ? "1" : "0") + "},\n";
        }
        elements += "    {&" + table + "_nodes[" + std::to_string(nodeCount) + "], " + std::to_string(attributeCount) +
                    ", " + std::to_string(element.attributes.size()) + "},\n";
        nodeCount += element.nodes.size();
        attributeCount += element.attributes.size();
    }
    if (compiler.failed) {
        return 1;
    }
    /* Named after the table: unity builds put both tables' files in one translation unit. */
    std::ofstream out(argv[1], std::ios::binary);
    out << "/* Generated by cmake/CompileDtdTable.cpp: do not edit. */\n"
        << "#include \"xml/DtdTable.h\"\n\n"
        << "#include <expat.h>\n\n"
        << "/* Never written: the names are string constants. */\n"
        << "static XML_cp " << table << "_nodes[] = {\n"
        << nodes << "};\n\n"
        << "static const QELXMLDtdTableAttribute " << table << "_attributes[] = {\n"
        << (attributes.empty() ? "    {nullptr, nullptr, nullptr, 0},\n" : attributes) << "};\n\n"
        << "static const QELXMLDtdTableElement " << table << "_elements[] = {\n"
        << elements << "};\n\n"
        << "extern const QELXMLDtdTable " << table << " = {" << table << "_elements, " << compiler.elements.size()
        << ", " << table << "_attributes};\n";
    out.close();
    if (!out) {
        fprintf(stderr, "CompileDtdTable: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
