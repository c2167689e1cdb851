/*
 * Builds the reserved-word table at compile time under the perfect hash Keywords::hash and answers
 * lookups from it. buildSlots puts each row of keywordList into the slot its hash selects. A word
 * of the wrong length or a second word in one slot is a throw during constant evaluation, which
 * stops the build. lookup hashes the asked word and compares its length and bytes with the single
 * candidate slot, and isKeyword adds a test of the syntax mask on top of that.
 */
#include "parser/Keywords.h"

#include "parser/Tokens.h"

#include <cstring>

namespace ZALT
{
    namespace
    {
        // Short aliases keep the rows below readable.
        constexpr int32_t OLD = SYNTAX_OLD;
        constexpr int32_t NEW = SYNTAX_NEW;
        constexpr int32_t PROP = SYNTAX_PROPERTY;
        constexpr int32_t RESERVED = SYNTAX_RESERVED;

        // Each row holds a word, the token the scanner returns for it and its mask. Adding a row
        // means updating the count in the static_assert, using a length from 2 to 14 and having a
        // hash that hits a free slot. Otherwise the build fails.
        constexpr Keyword keywordList[] = {
            {"and", T_KW_AND, OLD | NEW | PROP},
            {"or", T_KW_OR, OLD | NEW | PROP},
            {"imply", T_KW_IMPLY, OLD | NEW | PROP},
            {"not", T_KW_NOT, OLD | NEW | PROP},
            {"sup", T_SUP, PROP},
            {"inf", T_INF, PROP},
            {"cos", T_COS, NEW | PROP},
            {"sin", T_SIN, NEW | PROP},
            {"exp", T_EXP, NEW | PROP},
            {"log", T_LOG, NEW | PROP},
            {"sqrt", T_SQRT, NEW | PROP},
            {"random", T_RANDOM, NEW | PROP},
            {"forall", T_FORALL, NEW | PROP},
            {"exists", T_EXISTS, NEW | PROP},
            {"sum", T_SUM, NEW | PROP},
            {"for", T_FOR, NEW},
            {"while", T_WHILE, NEW},
            {"do", T_DO, NEW},
            {"if", T_IF, NEW},
            {"else", T_ELSE, NEW},
            {"default", T_DEFAULT, NEW},
            {"return", T_RETURN, NEW},
            {"assert", T_ASSERT, NEW},
            {"priority", T_PRIORITY, OLD | NEW},
            {"typedef", T_TYPEDEF, NEW},
            {"struct", T_STRUCT, NEW},
            {"const", T_CONST, OLD | NEW},
            {"urgent", T_URGENT, OLD | NEW},
            {"broadcast", T_BROADCAST, OLD | NEW},
            {"true", T_TRUE, OLD | NEW | PROP},
            {"false", T_FALSE, OLD | NEW | PROP},
            {"meta", T_META, NEW},
            {"system", T_SYSTEM, OLD | NEW | PROP},
            {"process", T_PROCESS, OLD | NEW},
            {"state", T_STATE, OLD | NEW},
            {"branch", T_BRANCH, OLD | NEW},
            {"commit", T_COMMIT, OLD | NEW},
            {"init", T_INIT, OLD | NEW},
            {"trans", T_TRANS, OLD | NEW},
            {"select", T_SELECT, NEW},
            {"guard", T_GUARD, OLD | NEW},
            {"sync", T_SYNC, OLD | NEW},
            {"assign", T_ASSIGN, OLD | NEW},
            {"before_update", T_BEFORE, NEW},
            {"after_update", T_AFTER, NEW},
            {"progress", T_PROGRESS, NEW},
            {"IO", T_IO, NEW},
            {"LABELS", T_LABELS, NEW},
            {"deadlock", T_DEADLOCK, PROP},
            {"sat", T_SCENARIO, PROP},
            {"simulate", T_SIMULATE, PROP},
            {"Pmax", T_PMAX, PROP},
            {"Pr", T_PROBA, PROP},
            {"gantt", T_GANTT, NEW},
            {"bool", T_BOOL, OLD | NEW},
            {"int", T_INT, OLD | NEW | PROP},
            {"chan", T_CHAN, OLD | NEW},
            {"clock", T_CLOCK, OLD | NEW},
            {"void", T_VOID, OLD | NEW},
            {"scalar", T_SCALAR, OLD | NEW | PROP},
            {"control", T_CONTROL, PROP | RESERVED},
            {"control_t", T_CONTROL_T, PROP | RESERVED},
            {"simulation", T_SIMULATION, PROP | RESERVED},
            {"consistency", T_CONSISTENCY, PROP | RESERVED},
            {"specification", T_SPECIFICATION, PROP | RESERVED},
            {"implementation", T_IMPLEMENTATION, PROP | RESERVED},
            {"refinement", T_REFINEMENT, PROP | RESERVED},
        };

        // Works as a constexpr strlen, because buildSlots runs during constant evaluation.
        constexpr size_t wordLength(const char* word)
        {
            size_t length = 0;
            while (word[length] != '\0') {
                ++length;
            }
            return length;
        }

        // A slot keeps the word's length beside the record, so a lookup
        // never reads past the end of a shorter stored word.
        struct Slot
        {
            Keyword keyword;
            // A length of 0 marks an empty slot.
            size_t length;
        };

        struct SlotTable
        {
            // hash keeps the top 8 bits of a 32-bit value, so every index is below 256.
            Slot slots[Keywords::SLOTS];
        };

        // Places every keyword in the slot of its hash. Two keywords in one
        // slot make the table's construction fail to compile, so the hash
        // stays perfect when the list changes.
        constexpr SlotTable buildSlots()
        {
            SlotTable table{};
            for (Slot& slot : table.slots) {
                // Empty slots get an empty word and length 0, which lookup's length test always
                // rejects.
                slot = Slot{Keyword{"", 0, 0}, 0};
            }
            for (const Keyword& keyword : keywordList) {
                const size_t length = wordLength(keyword.word);
                // A word outside 2..14 could never be found, because lookup refuses such lengths
                // before hashing.
                if (length < Keywords::MIN_LENGTH || length > Keywords::MAX_LENGTH) {
                    throw "keyword length out of range";
                }
                Slot& slot = table.slots[Keywords::hash(keyword.word, length)];
                if (slot.length != 0) {
                    throw "two keywords share a slot";
                }
                slot = Slot{keyword, length};
            }
            return table;
        }

        // Being a constexpr variable forces buildSlots to run at compile time, so any throw in it
        // makes this definition ill-formed.
        constexpr SlotTable slotTable = buildSlots();
    }

    // Catches a row that is added or removed without updating the count of 67 given in the header.
    static_assert(sizeof(keywordList) / sizeof(keywordList[0]) == 67, "the keyword list has 67 words");

    const Keyword* Keywords::lookup(const char* word, size_t length) noexcept
    {
        if (length < MIN_LENGTH || length > MAX_LENGTH) {
            return nullptr;
        }
        const Slot& slot = slotTable.slots[hash(word, length)];
        // Empty slots have length 0, which no asked length has.
        if (slot.length != length || std::memcmp(slot.keyword.word, word, length) != 0) {
            return nullptr;
        }
        // The pointer refers to the static table and stays valid for the whole run.
        return &slot.keyword;
    }

    bool isKeyword(const char* word, int32_t mask) noexcept
    {
        const Keyword* keyword = Keywords::lookup(word, std::strlen(word));
        // The test passes if the masks share any bit. Example: "control" has mask 0x14, so with
        // SYNTAX_MASK_NEW (10) it gives 0 and false, while with SYNTAX_MASK_NAMES (5) it gives 4
        // and true.
        return keyword != nullptr && (keyword->mask & mask) != 0;
    }
}
