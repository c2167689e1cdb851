#ifndef KORVAL_MODEL_POSITION_H
#define KORVAL_MODEL_POSITION_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace ZALT
{
    /**
     * A range of global character positions: start is the first character,
     * end is just after the last one. The model reader numbers the
     * characters of all texts of one model in one running count. The
     * default pair (0, INT32_MAX) means "no source position".
     */
    struct position_t
    {
        int32_t start;
        int32_t end;

        position_t() noexcept : start(0), end(std::numeric_limits<int32_t>::max()) {}
        position_t(int32_t start, int32_t end) noexcept : start(start), end(end) {}
    };

    /**
     * The line table of one model: turns a global position back into the
     * text it belongs to (its path), a line number and a column.
     *
     * The reader appends one record when it starts a text (offset 0, line
     * 1) and one after every line break, so records come in non-decreasing
     * order of position and every position of a text lies at or after the
     * text's first record.
     */
    class Positions
    {
    public:
        struct line_t
        {
            uint32_t position;  // global position of the line's first character
            uint32_t offset;    // the same point counted within its own text
            uint32_t line;      // line number within its text, from 1
            std::string path;   // the name the reader gives the text

            line_t() noexcept : position(0), offset(0), line(0) {}
            line_t(uint32_t position, uint32_t offset, uint32_t line, std::string path)
                : position(position), offset(offset), line(line), path(std::move(path))
            {}
        };

        /**
         * Appends a record. Throws std::logic_error "Positions must be
         * monotonically increasing" (and keeps the table as it was) when the
         * position lies below that of the last record; an equal one is fine.
         */
        void add(uint32_t position, uint32_t offset, uint32_t line, const std::string& path);

        /**
         * The record of the line that holds the position: the last record at
         * or below it, or the first record when it lies before them all.
         * Throws std::logic_error "No positions have been added" on an empty
         * table.
         */
        const line_t& find(uint32_t position) const;

        /**
         * The same search over the records first up to, not including,
         * last (first < last <= the number of records).
         */
        const line_t& find(uint32_t position, size_t first, size_t last) const;

        size_t size() const noexcept { return elements.size(); }
        /** The record added last; the table must not be empty. */
        const line_t& back() const { return elements.back(); }

        /** Writes every record to standard output, one per line (debugging aid). */
        void dump() const;

    private:
        std::vector<line_t> elements;
    };
}

#endif
