#include "base/FileStreamBuffer.h"

namespace io
{
    FileStreamBuffer::~FileStreamBuffer()
    {
        std::fflush(file);
    }

    FileStreamBuffer::int_type FileStreamBuffer::overflow(int_type c)
    {
        // End-of-file is the stream's request to flush, not a character:
        // writing it would put a stray byte into the file.
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        return std::fputc(c, file);
    }

    int FileStreamBuffer::sync()
    {
        return std::fflush(file) == 0 ? 0 : -1;
    }
}
