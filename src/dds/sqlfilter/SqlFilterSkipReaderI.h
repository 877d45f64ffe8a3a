#ifndef QEL_DDS_SQLFILTER_SQLFILTERSKIPREADERI_H
#define QEL_DDS_SQLFILTER_SQLFILTERSKIPREADERI_H

#include <stdint.h>

struct QELCdrStream;
struct DDS_SqlTypeSupport_DynamicTypePlugin;

/*
 * The skip program of a filter: the members of a serialized sample in wire
 * order, each either read into the filter sample (the members the
 * expression uses) or stepped over by its size and alignment. Built only
 * for types whose members can all be stepped over without their own
 * program (primitives, strings, primitive collections, nested structures
 * without headers other than the appendable length); any other type keeps
 * reading the whole sample.
 */
struct DDS_SqlFilterSkipStep {
    uint8_t action;
    uint8_t size;    /* the primitive's, or the collection element's */
    uint32_t offset; /* where a read value goes in the filter sample */
    uint32_t bound;  /* string or sequence bound, array element count */
    /*
     * A run of stepped-over primitives: its length in bytes for each
     * starting offset modulo 8 in the first encoding ([0..7]) and modulo 4
     * in the second ([8..11]).
     */
    uint16_t advance[12];
};

struct DDS_SqlFilterSkipProgram {
    uint32_t count;
    DDS_SqlFilterSkipStep *steps;
    /*
     * The same members for the first encoding, where nested structures have
     * no length ahead of them: without the appendable steps, so the runs on
     * either side of a nested structure's bounds are one.
     */
    uint32_t firstCount;
    DDS_SqlFilterSkipStep *firstSteps;
};

/* Null when the type needs the whole-sample path (or on no memory). */
DDS_SqlFilterSkipProgram *DDS_SqlFilterSkipProgram_create(const DDS_SqlTypeSupport_DynamicTypePlugin *data);
void DDS_SqlFilterSkipProgram_delete(DDS_SqlFilterSkipProgram *program);

/*
 * Reads the used members of the sample at the stream's position into the
 * filter sample. False when the sample is not one the program reads as the
 * whole-sample path would (an unusual encapsulation, a member past the end,
 * an ill-formed text): the caller then takes that path, which decides.
 * The stream is left where it was.
 */
bool DDS_SqlFilterSkipProgram_read(const DDS_SqlFilterSkipProgram *program, const QELCdrStream *stream, char *sample);

#endif
