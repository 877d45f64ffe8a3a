#ifndef QEL_FUZZ_FUZZSUPPORT_H
#define QEL_FUZZ_FUZZSUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

/*
 * Shared set-up of the fuzz targets.
 *
 * Every file the code under test opens goes through QELOsapiFile_open, which
 * the targets link wrapped (-Wl,--wrap): only reads of files inside a private
 * scratch directory succeed, so no input can make a target read, write or
 * block on any other file. Relative names are taken inside that directory.
 */

/* Routes every log line to a sink that still formats it, at warning verbosity, once per process. */
void FuzzSupport_quietLogs(void);

/*
 * The scratch directory (made once per process, removed at exit) holding
 * "a.xml", a small valid profile document, and "bad.xml", a malformed one.
 */
const char *FuzzSupport_scratchDirectory(void);

/* The bytes up to the first NUL, as the NUL-terminated text the parsers take. */
std::string FuzzSupport_text(const uint8_t *data, size_t size);

/* The bytes cut at every occurrence of the separator (empty pieces kept), at most maxPieces. */
std::vector<std::string> FuzzSupport_split(const uint8_t *data, size_t size, char separator, size_t maxPieces);

#endif
