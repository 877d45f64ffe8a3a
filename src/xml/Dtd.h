#ifndef QEL_XML_DTD_H
#define QEL_XML_DTD_H

/*
 * The document types compiled into the program (from QosProfile.dtd and
 * Types.dtd beside this header), each an array of text pieces whose
 * concatenation is the DTD. Pieces cut through declarations: hand the whole
 * array to a parse, never one piece alone.
 */

/* Validates QoS profile documents, type definitions inside them included. */
#define QELXMLDtd_QOS_PROFILE_PIECE_COUNT 54
extern const char *const QELXMLDtd_g_qosProfilePieces[QELXMLDtd_QOS_PROFILE_PIECE_COUNT];
extern const int QELXMLDtd_g_qosProfilePieceCount; /* as embedded: QELXMLDtd_QOS_PROFILE_PIECE_COUNT */

/* Validates type files (the tail of the QoS profile DTD, on its own: Types.dtd). */
#define QELXMLDtd_TYPES_PIECE_COUNT 7
extern const char *const QELXMLDtd_g_typesPieces[QELXMLDtd_TYPES_PIECE_COUNT];
extern const int QELXMLDtd_g_typesPieceCount; /* as embedded: QELXMLDtd_TYPES_PIECE_COUNT */

#endif
