#ifndef KORVAL_BASE_FILESTREAMBUFFER_H
#define KORVAL_BASE_FILESTREAMBUFFER_H

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace io
{
    /**
     * A stream buffer that writes every character straight to a C file
     * handle, for printers that write to streams when the caller only has
     * a FILE (standard error, say). It keeps no buffer of its own, so
     * nothing is held back; the handle is flushed, not closed, when the
     * buffer goes.
     */
    class FileStreamBuffer : public std::streambuf
    {
    public:
        explicit FileStreamBuffer(FILE* file) : file(file) {}
        FileStreamBuffer(const FileStreamBuffer&) = delete;
        FileStreamBuffer& operator=(const FileStreamBuffer&) = delete;
        ~FileStreamBuffer() override;

    protected:
        /** Writes the character; the character, or end-of-file on error. */
        int_type overflow(int_type c) override;

        /** Flushing the stream flushes the handle. */
        int sync() override;

    private:
        FILE* file;
    };

    /**
     * Runs print on an output stream over the handle, for the file-handle
     * twins of stream printers; the handle is flushed afterwards.
     */
    template <class Print>
    void printToFile(FILE* file, Print print)
    {
        FileStreamBuffer buffer(file);
        std::ostream out(&buffer);
        print(out);
    }
}

#endif
