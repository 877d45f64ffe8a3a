#include "dds/qos/TransportBuiltin.h"

struct DDS_TransportBuiltinBitName {
    DDS_UnsignedLong bit;
    const char *name;
};

static const DDS_TransportBuiltinBitName DDS_TRANSPORT_BUILTIN_BIT_NAMES[] = {
    {DDS_TRANSPORTBUILTIN_UDPv4, "UDPv4"},
    {DDS_TRANSPORTBUILTIN_SHMEM, "SHMEM"},
    {DDS_TRANSPORTBUILTIN_UDPv6, "UDPv6"},
};

void DDS_TransportBuiltinQosPolicy_save(const DDS_TransportBuiltinQosPolicy *self,
                                        const DDS_TransportBuiltinQosPolicy *base, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && base->mask == self->mask) {
        return;
    }
    DDS_XMLHelper_save_tag("transport_builtin", DDS_XML_TAG_OPEN_ELEMENT, context);
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<mask>");
    const char *separator = "";
    for (const DDS_TransportBuiltinBitName &row : DDS_TRANSPORT_BUILTIN_BIT_NAMES) {
        if (self->mask & row.bit) {
            DDS_XMLHelper_save_printf(context, "%s%s", separator, row.name);
            separator = " | ";
        }
    }
    if (separator[0] == '\0') {
        DDS_XMLHelper_save_printf(context, "MASK_NONE");
    }
    DDS_XMLHelper_save_printf(context, "</mask>\n");
    DDS_XMLHelper_save_tag("transport_builtin", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
