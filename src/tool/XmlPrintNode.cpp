#include <stdio.h>

#include "tool/XmlPrinter.h"

static void QosTool_printIndent(FILE *output, int depth)
{
    for (int i = 0; i < depth; ++i) {
        fputs("    ", output);
    }
}

/*
 * The parser hands over text with its references resolved; printed raw, a
 * value holding '<' or '&' would make the output unreadable as XML.
 */
static void QosTool_printEscapedText(FILE *output, const char *text)
{
    for (const char *c = text; *c != '\0'; ++c) {
        switch (*c) {
        case '&':
            fputs("&amp;", output);
            break;
        case '<':
            fputs("&lt;", output);
            break;
        case '>':
            fputs("&gt;", output);
            break;
        case '"':
            fputs("&quot;", output);
            break;
        case '\'':
            fputs("&apos;", output);
            break;
        default:
            fputc(*c, output);
            break;
        }
    }
}

void printXmlNode(QELXMLUTILSObject *element, int depth, FILE *output, int single)
{
    for (QELXMLUTILSObject *current = element; current != nullptr;
         current = single ? nullptr : QELXMLUTILSObject_getNextSibling(current)) {
        const char *tag = QELXMLUTILSObject_getTagName(current);
        const char *text = QELXMLUTILSObject_getText(current);
        int leaf = QELXMLUTILSObject_getChildCount(current) == 0;

        QosTool_printIndent(output, depth);
        fprintf(output, "<%s>", tag);
        if (!leaf) {
            fputs("\n", output);
        }
        if (text[0] != '\0') {
            if (!leaf) {
                QosTool_printIndent(output, depth + 1);
            }
            QosTool_printEscapedText(output, text);
            if (!leaf) {
                fputs("\n", output);
            }
        }
        QELXMLUTILSObject *child = QELXMLUTILSObject_getFirstChild(current);
        if (child != nullptr) {
            printXmlNode(child, depth + 1, output, 0);
        }
        if (!leaf) {
            QosTool_printIndent(output, depth);
        }
        fprintf(output, "</%s>\n", tag);
    }
}
