#ifndef KORVAL_SERVER_ANSWERBUFFER_H
#define KORVAL_SERVER_ANSWERBUFFER_H

#include <ostream>
#include <sstream>

/**
 * Collects what is written to a stream while it lives, so that an answer
 * reaches the client whole or not at all: commit() writes the collected
 * text to the stream; without it (a failure while the answer was being
 * built) the text is dropped and the error answer stands alone.
 */
class AnswerBuffer
{
public:
    explicit AnswerBuffer(std::ostream& out) : out(out), original(out.rdbuf(&buffer)) {}
    AnswerBuffer(const AnswerBuffer&) = delete;
    AnswerBuffer& operator=(const AnswerBuffer&) = delete;
    ~AnswerBuffer() { out.rdbuf(original); }

    /** Writes the collected text; later writes go straight to the stream. */
    void commit()
    {
        out.rdbuf(original);
        out << buffer.str();
        buffer.str(std::string());
    }

private:
    std::ostream& out;
    std::stringbuf buffer;
    std::streambuf* original;
};

#endif
