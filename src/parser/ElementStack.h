#ifndef KORVAL_PARSER_ELEMENTSTACK_H
#define KORVAL_PARSER_ELEMENTSTACK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZALT
{
    /** The elements of a model document that the reader knows. */
    enum tag_t : int32_t {
        TAG_NTA = 0,
        TAG_IMPORTS = 1,
        TAG_DECLARATION = 2,
        TAG_TEMPLATE = 3,
        TAG_INSTANTIATION = 4,
        TAG_SYSTEM = 5,
        TAG_NAME = 6,
        TAG_PARAMETER = 7,
        TAG_LOCATION = 8,
        TAG_INIT = 9,
        TAG_TRANSITION = 10,
        TAG_URGENT = 11,
        TAG_COMMITTED = 12,
        TAG_BRANCHPOINT = 13,
        TAG_SOURCE = 14,
        TAG_TARGET = 15,
        TAG_LABEL = 16,
        TAG_NAIL = 17,
        TAG_PROJECT = 19,
        TAG_LSC = 20,
        TAG_TYPE = 21,
        TAG_MODE = 22,
        TAG_YLOCCOORD = 24,
        TAG_LSCLOCATION = 25,
        TAG_PRECHART = 26,
        TAG_INSTANCE = 27,
        TAG_TEMPERATURE = 28,
        TAG_MESSAGE = 29,
        TAG_CONDITION = 30,
        TAG_UPDATE = 31,
        TAG_ANCHOR = 32,
        TAG_SBML = 33,
        TAG_NONE = -1  // no element: a path without a stop runs to the innermost element
    };

    /** The element names and what each adds to an element path. */
    struct Tags
    {
        /** The tag of an element name (compared exactly), or TAG_NONE. */
        static tag_t lookup(const char* name);
    };

    /**
     * Where the reader stands in the document: one level per open element,
     * each holding the tags of the children entered so far, the current one
     * last. The first level holds the root.
     */
    class ElementStack
    {
    public:
        ElementStack() : levels(1) {}

        /** Enters an element: its tag joins the innermost level, and a new
            level opens for its children. */
        void push(tag_t tag);

        /** Leaves the innermost open element; returns its tag (TAG_NONE when
            no element is open). */
        tag_t pop();

        /** The path down to the first element whose tag is stop, or to the
            innermost element entered ("/nta/template[2]/location[3]"). A
            numbered element counts its like siblings entered so far. */
        std::string getPath(tag_t stop = TAG_NONE) const;

        /** The path of the innermost element still open; the root's path
            once it was left; empty before any element. */
        std::string openPath() const;
        /** The number of levels: one more than the elements open. */
        size_t depth() const noexcept { return levels.size(); }

    private:
        std::vector<std::vector<tag_t>> levels;

        static void appendComponent(std::string& path, const std::vector<tag_t>& level);
    };
}

#endif
