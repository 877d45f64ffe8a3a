/*
 * Build-time helper: reads an XML document with expat, set up as the
 * program's parser sets it up (the given DTD read as the document's foreign
 * DTD, so that its attribute defaults are filled in), and writes what expat
 * reports as a C++ array of recorded events. The program replays them
 * through its parser's handlers instead of tokenizing a document that never
 * changes.
 *
 * The events, one after the other, end with a NUL byte:
 *   'S' tag NUL { 'A' name NUL value NUL }   a start tag and its attributes
 *   'T' text NUL                             the text up to the next tag
 *   'E' tag NUL                              an end tag
 * Text of blanks alone is left out: the parser trims an element's text, and
 * a start tag drops the text before it.
 *
 *   RecordXmlEvents <output.cpp> <header> <array> <length> <document> <dtd>...
 */
#include <expat.h>
#include <stdio.h>
#include <string.h>

#include "XmlBuildTool.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Recorder {
    std::string events;
    std::string text;
    std::string dtd;
    bool failed = false;
};

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void flushText(Recorder *recorder)
{
    bool blank = true;
    for (char c : recorder->text) {
        blank = blank && isBlank(c);
    }
    if (!blank) {
        recorder->events += 'T';
        recorder->events += recorder->text;
        recorder->events += '\0';
    }
    recorder->text.clear();
}

void XMLCALL onStart(void *userData, const XML_Char *tag, const XML_Char **attributes)
{
    Recorder *recorder = (Recorder *)userData;
    flushText(recorder);
    recorder->events += 'S';
    recorder->events += tag;
    recorder->events += '\0';
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        recorder->events += 'A';
        recorder->events += attributes[i];
        recorder->events += '\0';
        recorder->events += attributes[i + 1];
        recorder->events += '\0';
    }
}

void XMLCALL onEnd(void *userData, const XML_Char *tag)
{
    Recorder *recorder = (Recorder *)userData;
    flushText(recorder);
    recorder->events += 'E';
    recorder->events += tag;
    recorder->events += '\0';
}

void XMLCALL onText(void *userData, const XML_Char *text, int length)
{
    ((Recorder *)userData)->text.append(text, (size_t)length);
}

/* The parser acts on some instructions and on a document's own DTD: a recorded document may hold neither. */
void XMLCALL onInstruction(void *userData, const XML_Char *target, const XML_Char *)
{
    fprintf(stderr, "RecordXmlEvents: processing instruction %s cannot be recorded\n", target);
    ((Recorder *)userData)->failed = true;
}

void XMLCALL onDoctype(void *userData, const XML_Char *name, const XML_Char *, const XML_Char *, int)
{
    fprintf(stderr, "RecordXmlEvents: document type declaration %s cannot be recorded\n", name);
    ((Recorder *)userData)->failed = true;
}

int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char *context, const XML_Char *, const XML_Char *systemId,
                             const XML_Char *)
{
    const Recorder *recorder = (const Recorder *)XML_GetUserData(parser);
    return XmlBuildTool_parseForeignDtd("RecordXmlEvents", parser, context, systemId, recorder->dtd, nullptr, nullptr);
}

/* The events as string literals of at most about 100 characters, each ending where a NUL was written. */
std::string literals(const std::string &events)
{
    std::string out = "    \"";
    size_t column = 0;
    for (unsigned char c : events) {
        if (c == '\0') {
            out += "\\0\"\n    \"";
            column = 0;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F || c == '?') {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\%03o", c);
            out += escaped;
        } else {
            out += (char)c;
        }
        if (++column >= 100) {
            out += "\"\n    \"";
            column = 0;
        }
    }
    out += "\"";
    return out;
}

} /* namespace */

int main(int argc, char **argv)
{
    if (argc < 7) {
        fprintf(stderr, "usage: RecordXmlEvents <output.cpp> <header> <array> <length> <document> <dtd>...\n");
        return 2;
    }
    Recorder recorder;
    std::string document;
    if (!XmlBuildTool_readFile("RecordXmlEvents", argv[5], &document) ||
        !XmlBuildTool_readDtd("RecordXmlEvents", argv + 6, argc - 6, &recorder.dtd)) {
        return 1;
    }
    XML_Parser parser = XmlBuildTool_createParser("RecordXmlEvents", &recorder, onExternalEntity);
    if (parser == nullptr) {
        return 1;
    }
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetProcessingInstructionHandler(parser, onInstruction);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    if (XML_Parse(parser, document.data(), (int)document.size(), XML_TRUE) != XML_STATUS_OK) {
        fprintf(stderr, "RecordXmlEvents: %s line %lu: %s\n", argv[5], (unsigned long)XML_GetCurrentLineNumber(parser),
                XML_ErrorString(XML_GetErrorCode(parser)));
        return 1;
    }
    XML_ParserFree(parser);
    if (recorder.failed) {
        return 1;
    }
    flushText(&recorder);

    const char *name = strrchr(argv[5], '/') != nullptr ? strrchr(argv[5], '/') + 1 : argv[5];
    std::string out = "/* Generated at build time from the events expat reports for " + std::string(name) +
                      "; edit that file. */\n\n#include \"" + argv[2] + "\"\n\nconst char " + argv[3] + "[] =\n" +
                      literals(recorder.events) + ";\n\nconst size_t " + argv[4] + " = sizeof(" + argv[3] + ") - 1;\n";
    std::string existing;
    std::ifstream previous(argv[1], std::ios::binary);
    if (previous) {
        std::stringstream content;
        content << previous.rdbuf();
        existing = content.str();
    }
    if (existing != out) {
        std::ofstream output(argv[1], std::ios::binary | std::ios::trunc);
        output << out;
        if (!output) {
            fprintf(stderr, "RecordXmlEvents: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
