#ifndef QEL_DDS_FACTORY_BUILTINPROFILES_H
#define QEL_DDS_FACTORY_BUILTINPROFILES_H

#include <stddef.h>

/*
 * The two profile documents compiled into the program, each an ordered
 * array of text pieces that together form one XML document: the root
 * baseline (library ZazorozAriDad with Baseline.Root) and the main document
 * (the later baselines and the Generic. and Pattern. profiles of
 * ZazorozAriDad and ZazorozAriDadExp).
 */
extern const char *const DDS_BuiltinProfiles_g_baselinePieces[];
extern const int DDS_BuiltinProfiles_g_baselinePieceCount;
extern const char *const DDS_BuiltinProfiles_g_mainPieces[];
extern const int DDS_BuiltinProfiles_g_mainPieceCount;

/*
 * The same two documents as the parser's handlers see them, recorded when
 * the program is built (see QELXMLParser_parseFromEvents): a run loads them
 * without reading the text again. Each length leaves out the final NUL.
 */
extern const char DDS_BuiltinProfiles_g_baselineEvents[];
extern const size_t DDS_BuiltinProfiles_g_baselineEventsLength;
extern const char DDS_BuiltinProfiles_g_mainEvents[];
extern const size_t DDS_BuiltinProfiles_g_mainEventsLength;

#endif
