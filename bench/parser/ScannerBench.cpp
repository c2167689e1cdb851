/*
 * Times the lexer alone on generated declaration text, and the keyword lookup on a fixed word
 * list. scanModelText points the global parse context at a builder that only counts position
 * records. In each round it resets the character position, starts a text part, scans one buffer
 * until the lexer returns 0, and frees that buffer. Afterwards it restores a default context, so
 * the global no longer refers to the local builder.
 */
#include "parser/AbstractBuilder.h"
#include "parser/Keywords.h"
#include "parser/ScannerInput.h"
#include "parser/ScannerState.h"
#include "parser/Tokens.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    /** Keeps the current range and counts line records, as a real builder
        would at least do; everything else is the defaults. */
    class PositionBuilder : public ZALT::AbstractBuilder
    {
    public:
        size_t lines = 0;
        // Counts each position record. The other overrides ignore their input.
        void addPosition(uint32_t, uint32_t, uint32_t, const std::string&) override { ++lines; }
        void handleError(const std::string&) override {}
        void handleWarning(const std::string&) override {}
        void exprProbaQuantitative(int32_t, int32_t, bool) override {}
        void exprSimulate(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    };

    /** A declaration text of about the given size: functions, guards and
        comments in the new syntax. */
    std::string modelText(size_t size)
    {
        std::string text;
        // Whole blocks are appended until the size is reached, so the text can run past the
        // requested size by up to one block.
        for (int i = 0; text.size() < size; ++i) {
            const std::string n = std::to_string(i);
            text += "// counter " + n + "\nint[0, 255] count" + n + " = " + n + ";\n"
                    "clock x" + n + ";\n/* the step of process " + n + " */\n"
                    "void step" + n + "(int& v) {\n    if (v < 255 && x" + n + " >= 1.5) v += 1; else v = 0;\n}\n";
        }
        return text;
    }

    void scanModelText(benchmark::State& state)
    {
        const std::string text = modelText(static_cast<size_t>(state.range(0)));
        PositionBuilder builder;
        // The builder and syntax must be set in the global context before scanning starts.
        ZALT::parseContext.builder = &builder;
        ZALT::parseContext.syntax = ZALT::SYNTAX_MASK_NEW;
        size_t tokens = 0;
        for (auto _ : state) {
            // Resetting the position makes each round's ranges start from 0 again.
            ZALT::setCharacterPosition(0);
            ZALT::beginTextPart(&builder, "");
            zalt__scan_bytes(text.data(), static_cast<int>(text.size()));
            ZALT_STYPE value;
            ZALT_LTYPE range;
            while (zalt_lex(&value, &range) != 0) {
                ++tokens;
            }
            // Frees this round's buffer so buffers do not build up across iterations.
            zalt__delete_buffer(zalt_current_buffer());
        }
        // Resets the context because builder goes out of scope when this function returns.
        ZALT::parseContext = ZALT::ParseContext();
        benchmark::DoNotOptimize(tokens);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
        // tokens is summed over all iterations and reported as a rate per second.
        state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    }

    BENCHMARK(scanModelText)->Arg(1 << 16)->Arg(1 << 20);

    void lookupKeyword(benchmark::State& state)
    {
        // The list mixes words with identifier-like names. found counts only the words for which
        // lookup returns a non-null entry.
        const char* const words[] = {"int", "clock", "count17", "broadcast", "x", "before_update", "Pr", "value"};
        size_t found = 0;
        for (auto _ : state) {
            for (const char* word : words) {
                found += ZALT::Keywords::lookup(word, std::char_traits<char>::length(word)) != nullptr;
            }
        }
        benchmark::DoNotOptimize(found);
        // The 8 is the number of entries in words.
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8);
    }

    BENCHMARK(lookupKeyword);
}
