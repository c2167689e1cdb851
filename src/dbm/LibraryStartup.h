#ifndef KORVAL_DBM_LIBRARYSTARTUP_H
#define KORVAL_DBM_LIBRARYSTARTUP_H

// Start-up and exit of the zone library's global tables: the intern table,
// the block free lists, the shared one-clock zone and the federation node
// and list node pools, in this order, and at exit the reverse.
//
// Every translation unit that includes this header holds one counter object
// below, constructed before the unit's own statics and destroyed after them.
// The first construction starts the library and the last destruction stops
// it, so the tables exist before any static initialiser of a unit that uses
// zones runs and outlive every such static, whatever the link order.

namespace dbm {

class LibraryStartup
{
public:
    LibraryStartup();
    ~LibraryStartup();
    LibraryStartup(const LibraryStartup&) = delete;
    LibraryStartup& operator=(const LibraryStartup&) = delete;
};

namespace {
const LibraryStartup libraryStartup;
}

} // namespace dbm

#endif
