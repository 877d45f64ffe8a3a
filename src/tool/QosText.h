#ifndef QEL_TOOL_QOSTEXT_H
#define QEL_TOOL_QOSTEXT_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"

/*
 * Writes "<tag>\n" (closing 0) or "</tag>\n" (closing 1) at the start of a
 * line: printed to the context's file, copied into its buffer when it fits
 * (false otherwise), or only counted.
 */
DDS_Boolean writeXmlTag(const char *tag, QELXMLSaveContext *context, int closing);

/* Saves one fetched QoS structure (its policies, between the kind's tags). */
typedef void (*QosToolSaveFunction)(const void *qos, QELXMLSaveContext *context);

/*
 * The QoS of one kind as XML text: the kind's element around what save
 * writes, produced twice from the same structure, first only counted, then
 * into a DDS string of exactly that size. Null, with the reason printed,
 * when either pass fails.
 */
char *QosTool_writeQosText(const char *tag, QosToolSaveFunction save, const void *qos);

/*
 * Replaces, in place, every byte of text that begins no character an XML
 * document may hold in UTF-8 (a control character, a byte of another
 * encoding, a cut or overlong sequence, a surrogate) by '?'. Well-formed
 * characters are left as they are.
 */
void QosTool_replaceNonXmlCharacters(char *text);

#endif
