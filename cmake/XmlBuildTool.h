/*
 * What the build-time XML helpers share: reading their input files, and an
 * expat parser set up as the program's parser is (the given DTD read as the
 * document's foreign DTD, parameter entities included).
 */
#ifndef QEL_CMAKE_XMLBUILDTOOL_H
#define QEL_CMAKE_XMLBUILDTOOL_H

#include <expat.h>
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

/* The whole file as bytes; false, told under the tool's name, when it cannot be read. */
inline bool XmlBuildTool_readFile(const char *tool, const char *path, std::string *text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fprintf(stderr, "%s: cannot read %s\n", tool, path);
        return false;
    }
    std::stringstream content;
    content << file.rdbuf();
    *text = content.str();
    return true;
}

/* The files one after the other, as one DTD. */
inline bool XmlBuildTool_readDtd(const char *tool, char **paths, int count, std::string *dtd)
{
    for (int i = 0; i < count; ++i) {
        std::string part;
        if (!XmlBuildTool_readFile(tool, paths[i], &part)) {
            return false;
        }
        *dtd += part;
    }
    return true;
}

/* A parser that reads its foreign DTD through the external entity handler given; null, told, on failure. */
inline XML_Parser XmlBuildTool_createParser(const char *tool, void *userData, XML_ExternalEntityRefHandler onExternal)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr || !XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_ALWAYS) ||
        XML_UseForeignDTD(parser, XML_TRUE) != XML_ERROR_NONE) {
        fprintf(stderr, "%s: cannot set up expat\n", tool);
        if (parser != nullptr) {
            XML_ParserFree(parser);
        }
        return nullptr;
    }
    XML_SetUserData(parser, userData);
    XML_SetExternalEntityRefHandler(parser, onExternal);
    return parser;
}

/*
 * Reads the DTD text as the foreign DTD of the parser's document; prepare, when given, sets the DTD parser's own
 * handlers first. Only the foreign DTD (no context, no system identifier) is read.
 */
inline int XmlBuildTool_parseForeignDtd(const char *tool, XML_Parser parser, const XML_Char *context,
                                        const XML_Char *systemId, const std::string &dtd,
                                        void (*prepare)(XML_Parser dtdParser, void *data), void *data)
{
    if (context != nullptr || systemId != nullptr) {
        return XML_STATUS_ERROR;
    }
    XML_Parser dtdParser = XML_ExternalEntityParserCreate(parser, context, nullptr);
    if (dtdParser == nullptr) {
        return XML_STATUS_ERROR;
    }
    if (prepare != nullptr) {
        prepare(dtdParser, data);
    }
    enum XML_Status status = XML_Parse(dtdParser, dtd.data(), (int)dtd.size(), XML_TRUE);
    if (status != XML_STATUS_OK) {
        fprintf(stderr, "%s: DTD line %lu: %s\n", tool, (unsigned long)XML_GetCurrentLineNumber(dtdParser),
                XML_ErrorString(XML_GetErrorCode(dtdParser)));
    }
    XML_ParserFree(dtdParser);
    return status;
}

#endif
