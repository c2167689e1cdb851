#ifndef KORVAL_PARSER_KEYWORDS_H
#define KORVAL_PARSER_KEYWORDS_H

#include <cstddef>
#include <cstdint>

namespace ZALT
{
    /** Bits of a syntax mask: which languages a keyword belongs to, and
        which language the scanner is reading. */
    enum syntax_t : int32_t {
        SYNTAX_OLD = 1,        // old syntax of the modelling language
        SYNTAX_NEW = 2,        // new syntax of the modelling language
        SYNTAX_PROPERTY = 4,   // queries
        SYNTAX_MODEL = 8,      // either model syntax; no keyword carries it
        SYNTAX_RESERVED = 0x10 // reserved name: never a keyword token
    };

    /** The masks the readers use. */
    constexpr int32_t SYNTAX_MASK_NEW = SYNTAX_NEW | SYNTAX_MODEL;   // 10
    constexpr int32_t SYNTAX_MASK_OLD = SYNTAX_OLD | SYNTAX_MODEL;   // 9
    constexpr int32_t SYNTAX_MASK_PROPERTY = SYNTAX_PROPERTY;        // 4
    constexpr int32_t SYNTAX_MASK_NAMES = SYNTAX_OLD | SYNTAX_PROPERTY; // 5: names of document elements

    /** A reserved word, the token the scanner returns for it and the
        syntaxes in which it is a keyword. */
    struct Keyword
    {
        const char* word;
        int32_t token;
        int32_t mask;
    };

    /**
     * The fixed table of the 67 reserved words, one slot per word under a
     * perfect hash, so a lookup costs one hash and at most one comparison
     * and never allocates. Words are compared case-sensitively.
     */
    class Keywords
    {
    public:
        static constexpr size_t MIN_LENGTH = 2;
        static constexpr size_t MAX_LENGTH = 14;
        static constexpr size_t SLOTS = 256;

        /** The slot of a word of the given length (meaningful for lengths
            MIN_LENGTH to MAX_LENGTH); always below SLOTS. */
        static constexpr unsigned hash(const char* word, size_t length) noexcept
        {
            uint32_t h = 4904;
            for (size_t i = 0; i < length; ++i) {
                h = (h ^ static_cast<unsigned char>(word[i])) * 16777619u;
            }
            return h >> 24;
        }

        /** The record of exactly this word (length bytes, no NUL needed),
            whatever its mask; null for every other word and for lengths
            outside MIN_LENGTH to MAX_LENGTH. */
        static const Keyword* lookup(const char* word, size_t length) noexcept;
    };

    /**
     * Whether the NUL-terminated word is a keyword in one of the syntaxes of
     * the mask. Reserved names count as keywords here (they carry the
     * property bit), so element names can be checked against them.
     */
    bool isKeyword(const char* word, int32_t mask) noexcept;
}

#endif
