/* The transport_builtin element: the builtin transport mask, and the builtin transports' settings as properties. */

#include <string.h>
#include <strings.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/TransportBuiltin.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/HandlerLogMessages.h"
#include "dds/xml_qos/MaskText.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "osapi/Utility.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* Texts the properties carry: shorter than this. */
#define DDS_XML_QOS_TRANSPORT_TEXT_LIMIT 2048
/* A joined interface list: shorter than this. */
#define DDS_XML_QOS_INTERFACE_LIST_LIMIT 32768
#define DDS_XML_QOS_PROPERTY_NAME_SIZE 256

/* Depths (after the end tag) of an element directly inside the transport, and of a member of its lists. */
#define DDS_XML_QOS_TRANSPORT_CHILD_DEPTH 2
#define DDS_XML_QOS_LIST_MEMBER_DEPTH 3

static const char DDS_XML_QOS_NO_FIELD[] = "field does not exist in qos policy";

static const DDS_XMLMaskName DDS_XML_QOS_BUILTIN_MASK_NAMES[] = {
    {"UDPv4", DDS_TRANSPORTBUILTIN_UDPv4, DDS_BOOLEAN_FALSE},
    {"SHMEM", DDS_TRANSPORTBUILTIN_SHMEM, DDS_BOOLEAN_FALSE},
    {"UDPv6", DDS_TRANSPORTBUILTIN_UDPv6, DDS_BOOLEAN_FALSE},
    {"MASK_DEFAULT", DDS_TRANSPORTBUILTIN_MASK_DEFAULT, DDS_BOOLEAN_FALSE},
    {"MASK_ALL", 0xFFFFFFFFu, DDS_BOOLEAN_TRUE},
    {"MASK_NONE", DDS_TRANSPORTBUILTIN_MASK_NONE, DDS_BOOLEAN_FALSE},
};

static DDS_XMLMaskTokenOutcome DDS_XMLQos_onOtherBuiltinMaskToken(DDS_XMLQos *self, const char *token,
                                                                  QELXMLContext *context, const char *method)
{
    (void)self;
    if (!DDS_XMLQos_tagIs(token, "INTRA")) {
        return DDS_XML_MASK_TOKEN_INVALID;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, DDS_XMLQOS_LOG_UNSUPPORTED_VALUE_ds, DDS_XMLQos_currentLine(context),
                  token);
    return DDS_XML_MASK_TOKEN_TAKEN;
}

static const char *const DDS_XML_QOS_BUILTIN_MASK_PREFIXES[] = {"", "TRANSPORTBUILTIN_", "DDS_TRANSPORTBUILTIN_"};

/* A bad token is reported and the others still count: the mask keeps the accepted ones. */
static const DDS_XMLQosMaskGrammar DDS_XML_QOS_BUILTIN_MASK_GRAMMAR = {
    {DDS_XML_MASK_COUNTED(DDS_XML_QOS_BUILTIN_MASK_NAMES), DDS_XML_MASK_COUNTED(DDS_XML_QOS_BUILTIN_MASK_PREFIXES),
     DDS_BOOLEAN_FALSE /* emptyTextIsZero: an empty text is an empty, invalid token */,
     DDS_BOOLEAN_TRUE /* goOnAfterInvalid */, nullptr},
    "transport builtin mask too long",
    DDS_BOOLEAN_FALSE, /* tooLongLineForm */
    "mask",
    DDS_XMLQos_onOtherBuiltinMaskToken,
};

static void DDS_XMLQos_setBuiltinMask(DDS_XMLQos *self, DDS_TransportBuiltinQosPolicy *policy, const char *tag,
                                      const char *text, QELXMLContext *context)
{
    if (DDS_XMLQos_parseMaskText(self, &DDS_XML_QOS_BUILTIN_MASK_GRAMMAR, &policy->mask, tag, text, context,
                                 "DDS_XMLQos_onEndTransportBuiltinElement")) {
        DDS_XMLQos_recordField(self, &policy->mask, sizeof(policy->mask), DDS_XML_QOS_COPY_FIELD);
    }
}

void DDS_XMLQos_onEndTransportBuiltinElement(DDS_XMLQos *self, const char *tag, const char *text,
                                             QELXMLContext *context)
{
    DDS_TransportBuiltinQosPolicy *policy =
        (DDS_TransportBuiltinQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TRANSPORTBUILTIN_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (self->depth == 1) {
        if (DDS_XMLQos_tagIs(tag, "mask")) {
            DDS_XMLQos_setBuiltinMask(self, policy, tag, text, context);
        }
        return;
    }
    switch (DDS_XMLQos_codeAt(self, 2)) {
    case DDS_XML_QOS_CODE_SHMEM:
        DDS_XMLQos_onEndShmemTransportBuiltin(self, tag, text, context);
        break;
    case DDS_XML_QOS_CODE_UDPV4:
        DDS_XMLQos_onEndUdpv4TransportBuiltin(self, tag, text, context);
        break;
    case DDS_XML_QOS_CODE_UDPV6:
        DDS_XMLQos_onEndUdpv6TransportBuiltin(self, tag, text, context);
        break;
    default:
        DDS_XMLQos_reportParseError(__func__, context, DDS_XML_QOS_NO_FIELD);
        break;
    }
}

/* How the text of a transport's element is checked before it becomes a property. */
enum DDS_XMLQosTransportCheck {
    DDS_XML_QOS_CHECK_NONE,
    DDS_XML_QOS_CHECK_UNSIGNED,
    DDS_XML_QOS_CHECK_SIGNED,
    DDS_XML_QOS_CHECK_BOOLEAN,
    DDS_XML_QOS_CHECK_WORDS,       /* one of the row's words */
    DDS_XML_QOS_CHECK_RANGE,       /* signed, within the row's bounds */
    DDS_XML_QOS_CHECK_INTERFACES,  /* an interface list */
    DDS_XML_QOS_CHECK_ZERO_COPY,   /* boolean, stored inverted as no_zero_copy */
    DDS_XML_QOS_CHECK_UNSUPPORTED  /* warned about, no property */
};

struct DDS_XMLQosTransportRow {
    const char *element;
    int32_t check;           /* DDS_XMLQosTransportCheck */
    DDS_Boolean parent;      /* the property name has "parent." before the element */
    const char *words[2];
    DDS_Long minimum;
    DDS_Long maximum;
};

#define DDS_XML_QOS_PROPERTIES_BITMAP_WORDS {"TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED", "TRANSPORT_PROPERTY_BITMAP_DEFAULT"}
#define DDS_XML_QOS_SEND_BLOCKING_WORDS {"TRANSPORT_BLOCKING_ALWAYS", "TRANSPORT_BLOCKING_NEVER"}
#define DDS_XML_QOS_ROW(NAME, CHECK, PARENT) {NAME, DDS_XML_QOS_CHECK_##CHECK, PARENT, {nullptr, nullptr}, 0, 0}

static const DDS_XMLQosTransportRow DDS_XML_QOS_SHMEM_ROWS[] = {
    DDS_XML_QOS_ROW("received_message_count_max", UNSIGNED, DDS_BOOLEAN_FALSE),
    DDS_XML_QOS_ROW("receive_buffer_size", UNSIGNED, DDS_BOOLEAN_FALSE),
    DDS_XML_QOS_ROW("message_size_max", UNSIGNED, DDS_BOOLEAN_TRUE),
    DDS_XML_QOS_ROW("address_bit_count", UNSIGNED, DDS_BOOLEAN_TRUE),
    {"properties_bitmap", DDS_XML_QOS_CHECK_WORDS, DDS_BOOLEAN_TRUE, DDS_XML_QOS_PROPERTIES_BITMAP_WORDS, 0, 0},
    DDS_XML_QOS_ROW("gather_send_buffer_count_max", UNSIGNED, DDS_BOOLEAN_TRUE),
    DDS_XML_QOS_ROW("host_id", UNSIGNED, DDS_BOOLEAN_FALSE),
    DDS_XML_QOS_ROW("use_530_from_uuid_locator", BOOLEAN, DDS_BOOLEAN_FALSE),
    DDS_XML_QOS_ROW("enable_udp_debugging", BOOLEAN, DDS_BOOLEAN_FALSE),
    DDS_XML_QOS_ROW("udp_debugging_address", NONE, DDS_BOOLEAN_FALSE),
    DDS_XML_QOS_ROW("udp_debugging_port", NONE, DDS_BOOLEAN_FALSE),
};

/* The rows UDPv4 and UDPv6 share. */
#define DDS_XML_QOS_UDP_ROWS                                                                                 \
    DDS_XML_QOS_ROW("message_size_max", UNSIGNED, DDS_BOOLEAN_TRUE),                                         \
    DDS_XML_QOS_ROW("address_bit_count", UNSIGNED, DDS_BOOLEAN_TRUE),                                        \
    {"properties_bitmap", DDS_XML_QOS_CHECK_WORDS, DDS_BOOLEAN_TRUE, DDS_XML_QOS_PROPERTIES_BITMAP_WORDS, 0, 0}, \
    DDS_XML_QOS_ROW("gather_send_buffer_count_max", UNSIGNED, DDS_BOOLEAN_TRUE),                             \
    DDS_XML_QOS_ROW("allow_interfaces_list", INTERFACES, DDS_BOOLEAN_TRUE),                                  \
    DDS_XML_QOS_ROW("deny_interfaces_list", INTERFACES, DDS_BOOLEAN_TRUE),                                   \
    DDS_XML_QOS_ROW("allow_multicast_interfaces_list", INTERFACES, DDS_BOOLEAN_TRUE),                        \
    DDS_XML_QOS_ROW("deny_multicast_interfaces_list", INTERFACES, DDS_BOOLEAN_TRUE),                         \
    DDS_XML_QOS_ROW("send_socket_buffer_size", UNSIGNED, DDS_BOOLEAN_FALSE),                                 \
    DDS_XML_QOS_ROW("recv_socket_buffer_size", UNSIGNED, DDS_BOOLEAN_FALSE),                                 \
    DDS_XML_QOS_ROW("multicast_ttl", UNSIGNED, DDS_BOOLEAN_FALSE),                                           \
    DDS_XML_QOS_ROW("unicast_enabled", BOOLEAN, DDS_BOOLEAN_FALSE),                                          \
    DDS_XML_QOS_ROW("multicast_enabled", BOOLEAN, DDS_BOOLEAN_FALSE),                                        \
    DDS_XML_QOS_ROW("multicast_loopback_disabled", BOOLEAN, DDS_BOOLEAN_FALSE),                              \
    {"ignore_loopback_interface", DDS_XML_QOS_CHECK_RANGE, DDS_BOOLEAN_FALSE, {nullptr, nullptr}, -1, 1},     \
    DDS_XML_QOS_ROW("use_zero_copy", ZERO_COPY, DDS_BOOLEAN_FALSE),                                          \
    {"send_blocking", DDS_XML_QOS_CHECK_WORDS, DDS_BOOLEAN_FALSE, DDS_XML_QOS_SEND_BLOCKING_WORDS, 0, 0},     \
    DDS_XML_QOS_ROW("transport_priority_mask", SIGNED, DDS_BOOLEAN_FALSE),                                   \
    DDS_XML_QOS_ROW("transport_priority_mapping_low", UNSIGNED, DDS_BOOLEAN_FALSE),                          \
    DDS_XML_QOS_ROW("transport_priority_mapping_high", UNSIGNED, DDS_BOOLEAN_FALSE),                         \
    DDS_XML_QOS_ROW("interface_poll_period", UNSIGNED, DDS_BOOLEAN_FALSE),                                   \
    DDS_XML_QOS_ROW("reuse_multicast_receive_resource", BOOLEAN, DDS_BOOLEAN_FALSE),                         \
    DDS_XML_QOS_ROW("protocol_overhead_max", UNSIGNED, DDS_BOOLEAN_FALSE),                                   \
    DDS_XML_QOS_ROW("disable_interface_tracking", BOOLEAN, DDS_BOOLEAN_FALSE),                               \
    DDS_XML_QOS_ROW("public_address", NONE, DDS_BOOLEAN_FALSE),                                              \
    {"ignore_nonrunning_interfaces", DDS_XML_QOS_CHECK_RANGE, DDS_BOOLEAN_FALSE, {nullptr, nullptr}, 0, 1},  \
    DDS_XML_QOS_ROW("send_ping", BOOLEAN, DDS_BOOLEAN_FALSE)

static const DDS_XMLQosTransportRow DDS_XML_QOS_UDPV4_ROWS[] = {
    DDS_XML_QOS_UDP_ROWS,
    DDS_XML_QOS_ROW("use_checksum", BOOLEAN, DDS_BOOLEAN_FALSE),
    DDS_XML_QOS_ROW("multicast_interface", UNSUPPORTED, DDS_BOOLEAN_FALSE),
    DDS_XML_QOS_ROW("disable_auto_interface_config", UNSUPPORTED, DDS_BOOLEAN_FALSE),
};

static const DDS_XMLQosTransportRow DDS_XML_QOS_UDPV6_ROWS[] = {
    DDS_XML_QOS_UDP_ROWS,
    DDS_XML_QOS_ROW("enable_v4mapped", BOOLEAN, DDS_BOOLEAN_FALSE),
};

struct DDS_XMLQosBuiltinTransport {
    const char *prefix;
    const char *method;
    const DDS_XMLQosTransportRow *rows;
    size_t count;
    DDS_Boolean hasInterfaceTable;
};

static const DDS_XMLQosBuiltinTransport DDS_XML_QOS_SHMEM_TRANSPORT = {
    "dds.transport.shmem.builtin.", "DDS_XMLQos_onEndShmemTransportBuiltin", DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_SHMEM_ROWS),
    DDS_BOOLEAN_FALSE};
static const DDS_XMLQosBuiltinTransport DDS_XML_QOS_UDPV4_TRANSPORT = {
    "dds.transport.UDPv4.builtin.", "DDS_XMLQos_onEndUdpv4TransportBuiltin", DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_UDPV4_ROWS),
    DDS_BOOLEAN_TRUE};
static const DDS_XMLQosBuiltinTransport DDS_XML_QOS_UDPV6_TRANSPORT = {
    "dds.transport.UDPv6.builtin.", "DDS_XMLQos_onEndUdpv6TransportBuiltin", DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_UDPV6_ROWS),
    DDS_BOOLEAN_FALSE};

static void DDS_XMLQos_assertTransportProperty(DDS_XMLQos *self, const DDS_XMLQosBuiltinTransport *transport,
                                               const DDS_XMLQosTransportRow *row, const char *name, const char *value,
                                               QELXMLContext *context)
{
    char property[DDS_XML_QOS_PROPERTY_NAME_SIZE];
    int written = QELOsapiUtility_snprintf(property, sizeof(property), "%s%s%s", transport->prefix, row->parent ? "parent." : "", name);
    if (written < 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, transport->method, DDS_XMLQOS_LOG_ASSERT_PROPERTY_FAILURE_s, name);
        context->error = 1;
        return;
    }
    DDS_PropertyQosPolicy *typed = DDS_XMLQos_stronglyTypedProperties(self);
    if (typed == nullptr ||
        DDS_PropertyQosPolicyHelper_assert_property(typed, property, value, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, transport->method, DDS_XMLQOS_LOG_ASSERT_PROPERTY_FAILURE_s, property);
        context->error = 1;
    }
}

/* Whether the text passes the row's check; a failure has been reported. */
static DDS_Boolean DDS_XMLQos_checkTransportValue(const DDS_XMLQosBuiltinTransport *transport,
                                                  const DDS_XMLQosTransportRow *row, const char *text,
                                                  DDS_Boolean *flag, QELXMLContext *context)
{
    switch (row->check) {
    case DDS_XML_QOS_CHECK_UNSIGNED: {
        DDS_UnsignedLong value = 0;
        return DDS_XMLQos_parseUnsignedLongInto(&value, text, context, transport->method);
    }
    case DDS_XML_QOS_CHECK_SIGNED: {
        DDS_Long value = 0;
        return DDS_XMLQos_parseLongInto(&value, text, context, transport->method);
    }
    case DDS_XML_QOS_CHECK_BOOLEAN:
    case DDS_XML_QOS_CHECK_ZERO_COPY:
        if (!DDS_XMLQosGrammar_parseBoolean(text, flag)) {
            DDS_XMLQos_reportParseError(transport->method, context, "boolean expected");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    case DDS_XML_QOS_CHECK_WORDS:
        for (const char *word : row->words) {
            if (DDS_XMLQos_tagIs(text, word)) {
                return DDS_BOOLEAN_TRUE;
            }
        }
        DDS_XMLQos_reportInvalidValue(transport->method, context, row->element);
        return DDS_BOOLEAN_FALSE;
    case DDS_XML_QOS_CHECK_RANGE: {
        DDS_Long value = 0;
        if (!DDS_XMLQos_parseLongInto(&value, text, context, transport->method)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (value < row->minimum || value > row->maximum) {
            DDS_XMLQos_reportInvalidValue(transport->method, context, row->element);
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    default:
        return DDS_BOOLEAN_TRUE;
    }
}

/*
 * A member of an interface list joins the list text. The text is refused
 * whole rather than cut: a dropped member of a deny list would let the
 * transport use an interface the document excludes.
 */
static void DDS_XMLQos_appendInterface(DDS_XMLQos *self, const DDS_XMLQosBuiltinTransport *transport,
                                       const char *text, QELXMLContext *context)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    DDS_Boolean first = self->appendMode || reading->valueText == reading->valueBuffer;
    size_t held = first ? 0 : strlen(reading->valueText);
    size_t length = held + (first ? 0 : 1) + strlen(text);
    if (length >= DDS_XML_QOS_INTERFACE_LIST_LIMIT) {
        DDS_XMLQos_reportParseError(transport->method, context, "interface list too long");
        return;
    }
    char *joined = DDS_String_alloc(length);
    if (joined == nullptr) {
        DDS_XMLQos_reportInternalError(transport->method, context, first ? "allocating string" : "reallocating string");
        return;
    }
    (void)QELOsapiUtility_snprintf(joined, length + 1, "%s%s%s", first ? "" : reading->valueText, first ? "" : ",",
                                   text);
    if (reading->valueText != reading->valueBuffer) {
        DDS_String_free(reading->valueText);
    }
    reading->valueText = joined;
    self->appendMode = DDS_BOOLEAN_FALSE;
}

/* The end of a list: its members joined by "," (none: empty) become the property; the text is let go. */
static void DDS_XMLQos_finishInterfaceList(DDS_XMLQos *self, const DDS_XMLQosBuiltinTransport *transport,
                                           const DDS_XMLQosTransportRow *row, QELXMLContext *context)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    DDS_Boolean empty = self->appendMode || reading->valueText == reading->valueBuffer;
    DDS_XMLQos_assertTransportProperty(self, transport, row, row->element, empty ? "" : reading->valueText, context);
    if (reading->valueText != reading->valueBuffer) {
        DDS_String_free(reading->valueText);
        reading->valueText = reading->valueBuffer;
    }
}

static void DDS_XMLQos_onEndBuiltinTransportTag(DDS_XMLQos *self, const DDS_XMLQosBuiltinTransport *transport,
                                                const char *tag, const char *text, QELXMLContext *context)
{
    if (DDS_XMLQos_tagIs(tag, "element")) {
        int32_t parent = DDS_XMLQos_parentCode(self);
        if (self->depth == DDS_XML_QOS_LIST_MEMBER_DEPTH && parent >= DDS_XML_QOS_CODE_ALLOW_INTERFACES_LIST &&
            parent <= DDS_XML_QOS_CODE_DENY_MULTICAST_INTERFACES_LIST) {
            DDS_XMLQos_appendInterface(self, transport, text, context);
            return;
        }
        /* Members of interface_table, and the CPU list of a receive thread, are not settings of the transport. */
        DDS_Boolean insideIgnored = (transport->hasInterfaceTable && DDS_XMLQos_codeAt(self, 3) == DDS_XML_QOS_CODE_INTERFACE_TABLE) ||
                                    self->depth > DDS_XML_QOS_LIST_MEMBER_DEPTH;
        if (!insideIgnored) {
            DDS_XMLQos_reportParseError(transport->method, context, DDS_XML_QOS_NO_FIELD);
        }
        return;
    }
    /* Only the transport's own children are settings; the content of recv_thread is not. */
    if (self->depth != DDS_XML_QOS_TRANSPORT_CHILD_DEPTH) {
        return;
    }
    for (size_t i = 0; i < transport->count; ++i) {
        const DDS_XMLQosTransportRow *row = &transport->rows[i];
        if (!DDS_XMLQos_tagIs(tag, row->element)) {
            continue;
        }
        if (row->check == DDS_XML_QOS_CHECK_UNSUPPORTED) {
            DDS_XMLQos_reportUnsupportedTag(transport->method, context, tag);
            return;
        }
        if (row->check == DDS_XML_QOS_CHECK_INTERFACES) {
            DDS_XMLQos_finishInterfaceList(self, transport, row, context);
            return;
        }
        DDS_Boolean flag = DDS_BOOLEAN_FALSE;
        if (!DDS_XMLQos_checkTransportValue(transport, row, text, &flag, context)) {
            return;
        }
        if (strlen(text) >= DDS_XML_QOS_TRANSPORT_TEXT_LIMIT) {
            DDS_XMLQos_reportParseError(transport->method, context, "property value too long");
            return;
        }
        if (row->check == DDS_XML_QOS_CHECK_ZERO_COPY) {
            DDS_XMLQos_assertTransportProperty(self, transport, row, "no_zero_copy", flag ? "false" : "true", context);
        } else {
            DDS_XMLQos_assertTransportProperty(self, transport, row, row->element, text, context);
        }
        return;
    }
}

void DDS_XMLQos_onEndShmemTransportBuiltin(DDS_XMLQos *self, const char *tag, const char *text,
                                           QELXMLContext *context)
{
    DDS_XMLQos_onEndBuiltinTransportTag(self, &DDS_XML_QOS_SHMEM_TRANSPORT, tag, text, context);
}

void DDS_XMLQos_onEndUdpv4TransportBuiltin(DDS_XMLQos *self, const char *tag, const char *text,
                                           QELXMLContext *context)
{
    DDS_XMLQos_onEndBuiltinTransportTag(self, &DDS_XML_QOS_UDPV4_TRANSPORT, tag, text, context);
}

void DDS_XMLQos_onEndUdpv6TransportBuiltin(DDS_XMLQos *self, const char *tag, const char *text,
                                           QELXMLContext *context)
{
    DDS_XMLQos_onEndBuiltinTransportTag(self, &DDS_XML_QOS_UDPV6_TRANSPORT, tag, text, context);
}
