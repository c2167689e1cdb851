#ifndef KORVAL_SERVER_SERVICES_H
#define KORVAL_SERVER_SERVICES_H

#include <cstddef>

class Server;

/**
 * The command table: a perfect hash over the command names. A slot is
 * length + the weight of the name's last character.
 */
class Services
{
public:
    using Handler = void (Server::*)();

    struct Entry
    {
        const char* name;
        Handler handler;   // null for quit, which ends the process
    };

    static constexpr unsigned SLOTS = 29;

    static unsigned hash(const char* text, unsigned length);
    /** The entry whose name is exactly the text, or null. */
    static const Entry* lookup(const char* text, unsigned length);

private:
    static const Entry table[SLOTS];
};

#endif
