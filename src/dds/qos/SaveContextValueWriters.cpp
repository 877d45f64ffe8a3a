/* One writer per value shape, each giving its element the common layout. */
#include <string.h>

#include "dds/qos/SaveContext.h"

namespace {

/* Sequences initialise lazily on first use, so their getters take them writable. */
template <typename SEQ>
SEQ *writable(const SEQ *sequence)
{
    return const_cast<SEQ *>(sequence);
}

void openSimple(const char *name, QELXMLSaveContext *context)
{
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_INDENT, context);
}

void closeSimple(const char *name, QELXMLSaveContext *context)
{
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE | DDS_XML_TAG_NEWLINE, context);
}

struct Entity {
    char character;
    const char *text;
};

const Entity ENTITIES[] = {
    {'"', "&quot;"}, {'&', "&amp;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"},
};

const char *entityOf(char c)
{
    for (const Entity &entity : ENTITIES) {
        if (entity.character == c) {
            return entity.text;
        }
    }
    return nullptr;
}

void writeOctets(const DDS_Octet *octets, DDS_Long count, QELXMLSaveContext *context)
{
    for (DDS_Long i = 0; i < count; i++) {
        DDS_XMLHelper_save_printf(context, "%s%d", i == 0 ? "" : ",", (int)octets[i]);
    }
}

} // namespace

void DDS_XMLHelper_save_boolean(const char *name, DDS_Boolean value, QELXMLSaveContext *context)
{
    openSimple(name, context);
    DDS_XMLHelper_save_printf(context, "%s", (value & 0xFFu) ? "true" : "false");
    closeSimple(name, context);
}

void DDS_XMLHelper_save_int(const char *name, DDS_Long value, QELXMLSaveContext *context)
{
    openSimple(name, context);
    DDS_XMLHelper_save_printf(context, "%d", (int)value);
    closeSimple(name, context);
}

void DDS_XMLHelper_save_unsigned_int(const char *name, DDS_UnsignedLong value, QELXMLSaveContext *context)
{
    openSimple(name, context);
    DDS_XMLHelper_save_printf(context, "%u", (unsigned)value);
    closeSimple(name, context);
}

void DDS_XMLHelper_save_length(const char *name, DDS_Long value, QELXMLSaveContext *context)
{
    if (value == DDS_LENGTH_UNLIMITED) {
        DDS_XMLHelper_save_string(name, "LENGTH_UNLIMITED", context);
        return;
    }
    DDS_XMLHelper_save_int(name, value, context);
}

void DDS_XMLHelper_save_string(const char *name, const char *value, QELXMLSaveContext *context)
{
    if (value == nullptr) {
        return;
    }
    openSimple(name, context);
    if (strpbrk(value, "\"&'<>") == nullptr) {
        DDS_XMLHelper_save_printf(context, "%s", value);
    } else {
        for (const char *p = value; *p != '\0'; p++) {
            const char *entity = entityOf(*p);
            if (entity != nullptr) {
                DDS_XMLHelper_save_printf(context, "%s", entity);
            } else {
                DDS_XMLHelper_save_printf(context, "%c", *p);
            }
        }
    }
    closeSimple(name, context);
}

void DDS_XMLHelper_save_octet_seq(const char *name, const DDS_OctetSeq *value, QELXMLSaveContext *context)
{
    DDS_OctetSeq *sequence = writable(value);
    const DDS_Long length = DDS_OctetSeq_get_length(sequence);
    if (length <= 0) {
        return;
    }
    openSimple(name, context);
    for (DDS_Long i = 0; i < length; i++) {
        DDS_XMLHelper_save_printf(context, "%s%d", i == 0 ? "" : ",", (int)DDS_OctetSeq_get(sequence, i));
    }
    closeSimple(name, context);
}

void DDS_XMLHelper_save_octet_array(const char *name, const DDS_Octet *value, DDS_Long count,
                                    QELXMLSaveContext *context)
{
    openSimple(name, context);
    writeOctets(value, count, context);
    closeSimple(name, context);
}

void DDS_XMLHelper_save_string_seq(const char *name, const DDS_StringSeq *value, QELXMLSaveContext *context)
{
    DDS_StringSeq *sequence = writable(value);
    const DDS_Long length = DDS_StringSeq_get_length(sequence);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    for (DDS_Long i = 0; i < length; i++) {
        DDS_XMLHelper_save_string("element", DDS_StringSeq_get(sequence, i), context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

void DDS_XMLHelper_save_long_seq(const char *name, const DDS_LongSeq *value, QELXMLSaveContext *context)
{
    DDS_LongSeq *sequence = writable(value);
    const DDS_Long length = DDS_LongSeq_get_length(sequence);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    for (DDS_Long i = 0; i < length; i++) {
        DDS_XMLHelper_save_int("element", DDS_LongSeq_get(sequence, i), context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

namespace {

template <typename SEQ, typename GET_LENGTH, typename GET>
void saveShortElements(const char *name, const SEQ *value, GET_LENGTH getLength, GET get,
                       QELXMLSaveContext *context)
{
    SEQ *sequence = writable(value);
    const DDS_Long length = getLength(sequence);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    for (DDS_Long i = 0; i < length; i++) {
        DDS_XMLHelper_save_int("element", (DDS_Long)(int16_t)get(sequence, i), context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

} // namespace

void DDS_XMLHelper_save_short_seq(const char *name, const DDS_ShortSeq *value, QELXMLSaveContext *context)
{
    saveShortElements(name, value, DDS_ShortSeq_get_length, DDS_ShortSeq_get, context);
}

void DDS_XMLHelper_save_short_seq(const char *name, const DDS_DataRepresentationIdSeq *value,
                                  QELXMLSaveContext *context)
{
    saveShortElements(name, value, DDS_DataRepresentationIdSeq_get_length, DDS_DataRepresentationIdSeq_get, context);
}

void DDS_XMLHelper_save_sequence_number(const char *name, const DDS_SequenceNumber_t *value,
                                        QELXMLSaveContext *context)
{
    openSimple(name, context);
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<high>%d</high>\n", (int)value->high);
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<low>%u</low>\n", (unsigned)value->low);
    closeSimple(name, context);
}
