#include "parser/ScannerState.h"

#include "parser/ParserBuilder.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace ZALT
{
    ParseContext parseContext;

    namespace
    {
        struct PositionState
        {
            int32_t position = 0;
            int32_t offset = 0;
            int32_t line = 1;
            std::string path;
            position_t token;
        };

        // Made before main with the other scanner globals.
        PositionState positions;

        PositionState& state() noexcept { return positions; }

        // Counters stop at the largest position instead of wrapping: a
        // wrapped position would break the order of the line table.
        int32_t saturatingAdd(int32_t value, int32_t step) noexcept
        {
            const int64_t sum = static_cast<int64_t>(value) + step;
            if (sum > std::numeric_limits<int32_t>::max()) {
                return std::numeric_limits<int32_t>::max();
            }
            return sum < 0 ? 0 : static_cast<int32_t>(sum);
        }
    }

    int32_t characterPosition() noexcept { return state().position; }

    void setCharacterPosition(int32_t position)
    {
        if (position < 0) {
            throw std::invalid_argument("character positions are not negative");
        }
        state().position = position;
    }

    position_t lastTokenRange() noexcept { return state().token; }
    int32_t textOffset() noexcept { return state().offset; }

    int32_t stepPosition(ParserBuilder* builder, int32_t length)
    {
        PositionState& s = state();
        const int32_t start = s.position;
        s.position = saturatingAdd(start, length);
        s.offset = saturatingAdd(s.offset, length);
        if (builder != nullptr) {
            builder->setPosition(static_cast<uint32_t>(start), static_cast<uint32_t>(s.position));
        }
        return start;
    }

    int32_t stepToken(ParserBuilder* builder, int32_t length)
    {
        const int32_t start = stepPosition(builder, length);
        state().token = position_t(start, state().position);
        return start;
    }

    void addLines(ParserBuilder* builder, int32_t count)
    {
        PositionState& s = state();
        s.line = saturatingAdd(s.line, count);
        if (builder != nullptr) {
            builder->addPosition(static_cast<uint32_t>(s.position), static_cast<uint32_t>(s.offset),
                                 static_cast<uint32_t>(s.line), s.path);
        }
    }

    void beginTextPart(ParserBuilder* builder, const std::string& path)
    {
        PositionState& s = state();
        s.position = saturatingAdd(s.position, 1);
        s.line = 1;
        s.offset = 0;
        s.path = path;
        // Until its first token the part's last token is its start: an
        // empty text ends at once, and an error there belongs to this part,
        // not to the token of the text read before.
        s.token = position_t(s.position, s.position);
        if (builder != nullptr) {
            builder->addPosition(static_cast<uint32_t>(s.position), 0, 1, s.path);
        }
    }
}
