#include "osapi/File.h"

FILE *QELOsapiFile_open(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    return fopen(path, mode);
}

int QELOsapiFile_close(FILE *file)
{
    if (file == nullptr) {
        return EOF;
    }
    return fclose(file);
}
