#ifndef QEL_XCDR_INTERPRETERSTREAM_H
#define QEL_XCDR_INTERPRETERSTREAM_H

#include <stdint.h>

#include "cdr/Stream.h"

/*
 * The stream operations the interpreter runs on: set-up, alignment, the
 * encapsulation header, and member headers of both encoding versions with
 * the windows that make a member's body the stream's buffer. Every
 * operation fails without moving when its bytes would leave the window;
 * none logs.
 */

/* XCDR2 member header (EMHEADER): bit 31 must-understand, bits 28-30 length code, bits 0-27 id. */
#define QEL_XCDR_EMHEADER_MUST_UNDERSTAND 0x80000000u
#define QEL_XCDR_EMHEADER_LENGTH_CODE_SHIFT 28
#define QEL_XCDR_EMHEADER_ID_MASK 0x0FFFFFFFu
/* Length code 4: a NEXTINT after the header gives the body length. */
#define QEL_XCDR_LENGTH_CODE_NEXTINT 4u

/* Native little-endian, no zero padding; nothing else is touched. */
void QELXCdrStream_initialize(QELCdrStream *stream);
void QELXCdrStream_initializeWithBuffer(QELCdrStream *stream, char *buffer, int32_t length);
QELBool QELXCdrStream_align(QELCdrStream *stream, int32_t alignment);

/* The 4-byte header; neither moves alignmentOrigin. */
QELBool QELCdrStream_deserializeEncapsulation(QELCdrStream *stream);
QELBool QELCdrStream_serializeEncapsulation(QELCdrStream *stream);

/*
 * Writes an EMHEADER. Returns the position of the zero NEXTINT placeholder
 * (length code 4), else null; *failed tells a null success from a failure.
 */
char *QELXCdrStream_serializeMemberHeader(QELCdrStream *stream, QELBool *failed, uint32_t memberId,
                                          QELBool mustUnderstand, uint32_t lengthCode);
/*
 * Reads an EMHEADER and its body length (length codes 5-7 leave the position
 * at the NEXTINT, which belongs to the body). The length is computed in 64
 * bits and must fit in the bytes left. With a window the body becomes the
 * stream's window and the enclosing one is saved in it.
 */
QELBool QELXCdrStream_deserializeMemberHeader(QELCdrStream *stream, QELCdrStreamWindow *window, uint32_t *memberId,
                                              uint32_t *length, QELBool *mustUnderstand);

/* XCDR1 parameter headers. */
char *QELXCdrStream_serializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                             uint32_t memberId, QELBool mustUnderstand);
/* Pads to 4 (zeroed only with a length position), back-fills the length, and always restores the window. */
QELBool QELXCdrStream_finishParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended,
                                            char *lengthPosition);
QELBool QELXCdrStream_deserializeParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window,
                                                 uint32_t *memberId, uint32_t *length, QELBool *extended,
                                                 QELBool *mustUnderstand);
/* Passes over one parameter; isSentinel (may be null) tells the list end. */
QELBool QELXCdrStream_skipParameter(QELCdrStream *stream, QELBool *isSentinel);

/* Counting streams: pass over the room a header takes. */
QELBool QELXCdrStream_skipMemberHeader(QELCdrStream *stream, uint32_t lengthCode);
QELBool QELXCdrStream_skipParameterHeader(QELCdrStream *stream, QELCdrStreamWindow *window, QELBool extended);

#endif
