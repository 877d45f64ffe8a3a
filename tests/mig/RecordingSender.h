#ifndef QEL_TESTS_MIG_RECORDINGSENDER_H
#define QEL_TESTS_MIG_RECORDINGSENDER_H

#include <stdint.h>

#include <vector>

#include "reda/Buffer.h"

struct QELNetioSender;

/*
 * Stands in for the network sender: its send keeps every message as the
 * gather list it was given (copied out), its capability query answers the
 * limits the test sets.
 */
struct RecordingSender {
    int32_t messageSizeMax = 65507;
    int32_t gatherCountMax = 128;
    bool failSend = false;
    bool failQuery = false;
    std::vector<std::vector<unsigned char>> messages;
    std::vector<std::vector<REDABuffer>> gatherLists;

    QELNetioSender *asSender() { return reinterpret_cast<QELNetioSender *>(this); }
    const std::vector<unsigned char> &last() const { return messages.back(); }
};

#endif
