#ifndef KORVAL_SERVER_OPTIONS_H
#define KORVAL_SERVER_OPTIONS_H

#include <cstdint>
#include <string>

/**
 * The option table of setOptions: a perfect hash over the option names. A
 * slot is length + the weight of the name's first character.
 */
class Options
{
public:
    enum Code : int32_t
    {
        ORDER = 0,
        REDUCTION = 1,
        REPRESENTATION = 2,
        REUSE = 3,
        TRACE = 4,
        EXTRAPOLATION = 5,
        ZONE_FORMAT = 6,
        HASH_SIZE = 7,
        STATISTICAL = 8,
        SMC_PARAMETRIC = 9,
        MODEST = 10
    };

    struct Entry
    {
        const char* name;
        int32_t code;
    };

    static constexpr unsigned SLOTS = 21;

    static unsigned hash(const char* text, unsigned length);
    /** The entry whose name is exactly the text, or null. */
    static const Entry* lookup(const char* text, unsigned length);

    /**
     * The description of the options that getOptionsInfo sends: one XML
     * document without line breaks, giving every option, choice and
     * parameter the display key the client translates.
     */
    static const std::string& describe();

private:
    static const Entry table[SLOTS];
};

#endif
