/*
 * Finds a command's handler in a fixed table indexed by a hash: the name's length plus a weight of
 * its last character. Each listed name lands in its own slot, and empty slots hold no name. A null
 * handler marks quit, on which run returns 0.
 */
#include "server/Services.h"

#include "server/NameTable.h"
#include "server/Server.h"

namespace
{
    unsigned weight(unsigned char c)
    {
        switch (c) {
        case '2': return 4;
        case 'e': return 10;
        case 'k': return 5;
        case 'l': return 10;
        case 'o': return 5;
        case '3': case 'n': case 'r': case 's': case 't': return 0;
        default: return 29;   // outside the table
        }
    }
}

const Services::Entry Services::table[SLOTS] = {
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"quit", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"version", &Server::version},
    {"", nullptr},
    {"", nullptr},
    {"setOptions", &Server::setOptions},
    {"", nullptr},
    {"", nullptr},
    {"newXMLSystem3", &Server::newXMLSystem3},
    {"getTransitions", &Server::getTransitions},
    {"modelCheck", &Server::modelCheck},
    {"", nullptr},
    {"newXMLSystem2", &Server::newXMLSystem2},
    {"getSystemInfo", &Server::getSystemInfo},
    {"getOptionsInfo", &Server::getOptionsInfo},
    {"concreteGetSuccessor", &Server::concreteGetSuccessor},
    {"", nullptr},
    {"", nullptr},
    {"concreteModelCheck", &Server::concreteModelCheck},
    {"", nullptr},
    {"getInitialState", &Server::getInitialState},
    {"", nullptr},
    {"", nullptr},
    {"concreteGetInitial", &Server::concreteGetInitial},
};

unsigned Services::hash(const char* text, unsigned length)
{
    // For example "modelCheck" gives 10 + 5 for 'k' = 15, and "getInitialState" gives 15 + 10 for
    // 'e' = 25, their slots in the table.
    return length + weight(static_cast<unsigned char>(text[length - 1]));
}

const Services::Entry* Services::lookup(const char* text, unsigned length)
{
    // No command is shorter or longer than these bounds, and the lower one also keeps text[length
    // - 1] in range for an empty name.
    if (length < 4 || length > 20) {
        return nullptr;
    }
    return findInNameTable(table, hash(text, length), text, length);
}
