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
 * value holding '<' or '&' would make the output unreadable as XML. Runs of
 * plain characters go out whole.
 */
static void QosTool_printEscapedText(FILE *output, const char *text)
{
    const char *run = text;
    for (const char *c = text;; ++c) {
        const char *reference = nullptr;
        switch (*c) {
        case '&':
            reference = "&amp;";
            break;
        case '<':
            reference = "&lt;";
            break;
        case '>':
            reference = "&gt;";
            break;
        case '"':
            reference = "&quot;";
            break;
        case '\'':
            reference = "&apos;";
            break;
        case '\0':
            break;
        default:
            continue;
        }
        fwrite(run, 1, (size_t)(c - run), output);
        if (reference == nullptr) {
            return;
        }
        fputs(reference, output);
        run = c + 1;
    }
}

/* "<tag>", or "</tag>" and a line end. */
static void QosTool_printTag(FILE *output, const char *tag, bool closing)
{
    fputs(closing ? "</" : "<", output);
    fputs(tag, output);
    fputs(closing ? ">\n" : ">", output);
}

void printXmlNode(QELXMLUTILSObject *element, int depth, FILE *output, int single)
{
    for (QELXMLUTILSObject *current = element; current != nullptr;
         current = single ? nullptr : QELXMLUTILSObject_getNextSibling(current)) {
        const char *tag = QELXMLUTILSObject_getTagName(current);
        const char *text = QELXMLUTILSObject_getText(current);
        int leaf = QELXMLUTILSObject_getChildCount(current) == 0;

        QosTool_printIndent(output, depth);
        QosTool_printTag(output, tag, false);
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
        QosTool_printTag(output, tag, true);
    }
}
