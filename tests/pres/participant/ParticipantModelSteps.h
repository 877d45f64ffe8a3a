#ifndef QEL_TESTS_PRES_PARTICIPANT_PARTICIPANTMODELSTEPS_H
#define QEL_TESTS_PRES_PARTICIPANT_PARTICIPANTMODELSTEPS_H

#include <sstream>
#include <string>
#include <vector>

/* A model run's steps so far, for a failure message, with what repeats the run: its configuration and seed. */
inline std::string ParticipantModel_historyText(const char *config, unsigned seed,
                                                const std::vector<std::string> &steps)
{
    std::ostringstream out;
    out << "\n" << config << " seed " << seed << ", step " << steps.size() << ":";
    for (const std::string &step : steps) {
        out << "\n  " << step;
    }
    return out.str();
}

#endif
