#ifndef KORVAL_BENCH_SIMULATION_RATEDMODELS_H
#define KORVAL_BENCH_SIMULATION_RATEDMODELS_H

// The generated protocol models made fit for concrete simulation: a
// location without an invariant needs an exponential rate.

#include <string>

namespace benchmodels
{
    /** Gives every location without an invariant the exponential rate 1. */
    inline std::string withRates(const std::string& xml)
    {
        std::string out;
        size_t at = 0;
        for (;;) {
            const size_t location = xml.find("<location ", at);
            if (location == std::string::npos) {
                return out + xml.substr(at);
            }
            const size_t nameEnd = xml.find("</name>", location) + 7;
            out += xml.substr(at, nameEnd - at);
            if (xml.compare(nameEnd, 24, "<label kind=\"invariant\">") != 0) {
                out += "<label kind=\"exponentialrate\">1</label>";
            }
            at = nameEnd;
        }
    }
}

#endif
