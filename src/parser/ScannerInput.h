#ifndef KORVAL_PARSER_SCANNERINPUT_H
#define KORVAL_PARSER_SCANNERINPUT_H

// The scanner's input buffers. A buffer holds an in-memory copy of a whole
// text or a window on a stream that is refilled as the scanner advances;
// its characters are always followed by two NUL bytes. The current buffer
// is the one the scanner reads; a parse makes its buffer current and
// deletes it afterwards. Failures (memory, reading the stream, a token that
// no longer fits) throw ZALT::TypeException.

#include <cstddef>
#include <cstdio>

struct zalt_buffer_state;

/** A new buffer of size bytes (callers pass 16384) for the stream; it grows
    when a token does not fit. Not made current. */
zalt_buffer_state* zalt__create_buffer(FILE* stream, int size);

/** A buffer over a copy of length bytes, which it owns; made current. */
zalt_buffer_state* zalt__scan_bytes(const char* bytes, int length);

/** A buffer over caller-owned memory whose last two of size bytes are NUL;
    made current. Null, with nothing changed, for other memory. */
zalt_buffer_state* zalt__scan_buffer(char* memory, size_t size);

/** Makes the buffer current, keeping the scan state of the one before. */
void zalt__switch_to_buffer(zalt_buffer_state* buffer);

/** Releases the buffer (and its memory when it owns it); a current buffer
    leaves the current slot empty. Null is ignored. */
void zalt__delete_buffer(zalt_buffer_state* buffer);

/** Empties the buffer: the next read starts afresh from its stream. */
void zalt__flush_buffer(zalt_buffer_state* buffer);

/** Re-initialises the current buffer for the stream (creating one of 16384
    bytes when there is none). */
void zalt_restart(FILE* stream);

/** The current buffer, or null. */
zalt_buffer_state* zalt_current_buffer();

namespace ZALT
{
    /** Throws the TypeException of a failure of the input machinery, with
        the message the generated code gives under this scanner's names. */
    [[noreturn]] void throwScannerFailure(const char* message);
}

#endif
