#include "FuzzSupport.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "log/Log.h"

namespace {

int sinkPrint(const char *text)
{
    /* Reading the whole line lets the sanitizers check what the formatter produced. */
    volatile size_t length = strlen(text);
    (void)length;
    return 0;
}

struct Scratch {
    char directory[PATH_MAX];
    char resolved[PATH_MAX];

    Scratch()
    {
        const char *base = getenv("TMPDIR");
        snprintf(directory, sizeof(directory), "%s/qel-fuzz-XXXXXX", base != nullptr && *base ? base : "/tmp");
        if (mkdtemp(directory) == nullptr || realpath(directory, resolved) == nullptr) {
            fprintf(stderr, "fuzz: cannot make a scratch directory: %s\n", strerror(errno));
            abort();
        }
        write("a.xml", "<dds>\n<qos_library name=\"Scratch\">\n<qos_profile name=\"P\">\n"
                       "<datawriter_qos><history><depth>3</depth></history></datawriter_qos>\n"
                       "</qos_profile>\n</qos_library>\n</dds>\n");
        write("bad.xml", "<dds><qos_library name=\"Scratch\">\n<qos_profile name=\"Q\"></dds>\n");
    }

    ~Scratch()
    {
        remove("a.xml");
        remove("bad.xml");
        rmdir(directory);
    }

    void write(const char *name, const char *content)
    {
        std::string path = std::string(resolved) + "/" + name;
        FILE *file = fopen(path.c_str(), "wb");
        if (file == nullptr) {
            abort();
        }
        fputs(content, file);
        fclose(file);
    }

    void remove(const char *name) { unlink((std::string(resolved) + "/" + name).c_str()); }

    /* Whether the name, relative names taken inside the directory, is a file inside it. */
    bool contains(const char *path, char *resolvedPath) const
    {
        std::string full = path[0] == '/' ? std::string(path) : std::string(resolved) + "/" + path;
        if (full.size() >= PATH_MAX || realpath(full.c_str(), resolvedPath) == nullptr) {
            return false;
        }
        size_t length = strlen(resolved);
        return strncmp(resolvedPath, resolved, length) == 0 && resolvedPath[length] == '/';
    }
};

Scratch &scratch()
{
    static Scratch instance;
    return instance;
}

} // namespace

/* The wrapped opener (linked with -Wl,--wrap=_Z17QELOsapiFile_openPKcS0_): reads inside the scratch directory only. */
extern "C" FILE *__wrap__Z17QELOsapiFile_openPKcS0_(const char *path, const char *mode)
{
    char resolvedPath[PATH_MAX];
    if (path == nullptr || mode == nullptr || mode[0] != 'r' || strchr(mode, '+') != nullptr ||
        !scratch().contains(path, resolvedPath)) {
        errno = ENOENT;
        return nullptr;
    }
    return fopen(resolvedPath, mode);
}

void FuzzSupport_quietLogs(void)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    QELLog_setPrintFunction(sinkPrint);
    QELLog_setDebugPrintFunction(sinkPrint);
    /* Every module, linked or not: warnings too go through the formatting paths, into the sink. */
    for (uint32_t i = 0; i < QEL_LOG_MODULE_ID_COUNT; ++i) {
        QELLog_setModuleMasks(QEL_LOG_MODULE_ID_FIRST + i, 0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
    }
}

const char *FuzzSupport_scratchDirectory(void)
{
    return scratch().resolved;
}

std::string FuzzSupport_text(const uint8_t *data, size_t size)
{
    const void *nul = memchr(data, '\0', size);
    size_t length = nul != nullptr ? (size_t)((const uint8_t *)nul - data) : size;
    return std::string((const char *)data, length);
}

std::vector<std::string> FuzzSupport_split(const uint8_t *data, size_t size, char separator, size_t maxPieces)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= size && pieces.size() < maxPieces; ++i) {
        if (i == size || (char)data[i] == separator) {
            pieces.emplace_back((const char *)data + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}
