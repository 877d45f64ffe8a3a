#include "dds/qos/Property.h"

/* Outer and inner tags share a line at each end; entries missing a name or a value are left out. */
template <typename SEQ, typename T>
static void DDS_NameValueList_saveT(const SEQ *self, QELXMLSaveContext *context, const char *outerTag,
                                    const char *innerTag, DDS_Long (*getLength)(SEQ *),
                                    T *(*getReference)(SEQ *, DDS_Long))
{
    if (context->error) {
        return;
    }
    DDS_Long length = getLength((SEQ *)self);
    if (length == 0) {
        return;
    }
    DDS_XMLHelper_save_tag(outerTag, DDS_XML_TAG_INDENT, context);
    DDS_XMLHelper_save_tag(innerTag, DDS_XML_TAG_NEWLINE, context);
    context->level++;
    for (DDS_Long i = 0; i < length; ++i) {
        const T *element = getReference((SEQ *)self, i);
        if (element == nullptr || element->name == nullptr || element->value == nullptr) {
            continue;
        }
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_ELEMENT, context);
        DDS_XMLHelper_save_string("name", element->name, context);
        DDS_XMLHelper_save_string("value", element->value, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_ELEMENT, context);
    }
    DDS_XMLHelper_save_tag(innerTag, DDS_XML_TAG_CLOSE | DDS_XML_TAG_LEVEL_DOWN | DDS_XML_TAG_INDENT, context);
    DDS_XMLHelper_save_tag(outerTag, DDS_XML_TAG_CLOSE | DDS_XML_TAG_NEWLINE, context);
}

void DDS_Property_t_save(const DDS_PropertySeq *self, QELXMLSaveContext *context, const char *outerTag,
                         const char *innerTag)
{
    DDS_NameValueList_saveT<DDS_PropertySeq, DDS_Property_t>(self, context, outerTag, innerTag,
                                                             DDS_PropertySeq_get_length,
                                                             DDS_PropertySeq_get_reference);
}

void DDS_Tag_t_save(const DDS_TagSeq *self, QELXMLSaveContext *context, const char *outerTag, const char *innerTag)
{
    DDS_NameValueList_saveT<DDS_TagSeq, DDS_Tag_t>(self, context, outerTag, innerTag, DDS_TagSeq_get_length,
                                                   DDS_TagSeq_get_reference);
}
