#include <stddef.h>
#include <stdint.h>

#include "tool/QosText.h"

/* The length of the XML character that begins at text in UTF-8, or 0 when no such character begins there. */
static size_t QosTool_xmlCharacterLength(const unsigned char *text)
{
    unsigned char lead = text[0];
    if (lead < 0x80) {
        return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
    }
    size_t length;
    uint32_t code;
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    /* A terminator is no continuation byte, so a cut sequence is never read past. */
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (text[i] & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) {
        return 0;
    }
    return length;
}

void QosTool_replaceNonXmlCharacters(char *text)
{
    unsigned char *c = reinterpret_cast<unsigned char *>(text);
    while (*c != '\0') {
        size_t length = QosTool_xmlCharacterLength(c);
        if (length == 0) {
            *c = '?';
            length = 1;
        }
        c += length;
    }
}
