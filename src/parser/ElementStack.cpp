/*
 * Maps XML element names to tags and builds XPath-like paths to the element being read. levels
 * holds one vector of tags per depth: push records a tag among the siblings at the innermost depth
 * and opens an empty level for its children. pop drops that child level but keeps the tag, so
 * later siblings of the same kind are counted. getPath and openPath turn the levels into a path
 * through the shared record table, where numbered components carry a 1-based ordinal among like
 * siblings seen so far.
 */
#include "parser/ElementStack.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ZALT
{
    namespace
    {
        struct TagRecord
        {
            const char* name;
            tag_t tag;
            const char* component;  // what the element adds to a path
            bool numbered;          // followed by its number among like siblings
        };

        // Numbered components end in "[" so appendComponent can finish them with the count and
        // "]"; a component need not repeat the name, as "lsc" gives "/lscTemplate[".
        constexpr TagRecord tagRecords[] = {
                {"nta", TAG_NTA, "/nta", false},
                {"imports", TAG_IMPORTS, "/imports", false},
                {"declaration", TAG_DECLARATION, "/declaration", false},
                {"template", TAG_TEMPLATE, "/template[", true},
                {"instantiation", TAG_INSTANTIATION, "/instantiation", false},
                {"system", TAG_SYSTEM, "/system", false},
                {"name", TAG_NAME, "/name", false},
                {"parameter", TAG_PARAMETER, "/parameter", false},
                {"location", TAG_LOCATION, "/location[", true},
                {"init", TAG_INIT, "/init", false},
                {"transition", TAG_TRANSITION, "/transition[", true},
                {"urgent", TAG_URGENT, "/urgent", false},
                {"committed", TAG_COMMITTED, "/committed", false},
                {"branchpoint", TAG_BRANCHPOINT, "/branchpoint[", true},
                {"source", TAG_SOURCE, "/source", false},
                {"target", TAG_TARGET, "/target", false},
                {"label", TAG_LABEL, "/label[", true},
                {"nail", TAG_NAIL, "/nail[", true},
                {"project", TAG_PROJECT, "/project", false},
                {"lsc", TAG_LSC, "/lscTemplate[", true},
                {"type", TAG_TYPE, "/type", false},
                {"mode", TAG_MODE, "/mode", false},
                {"yloccoord", TAG_YLOCCOORD, "/ylocoord[", true},
                {"lsclocation", TAG_LSCLOCATION, "/lsclocation", false},
                {"prechart", TAG_PRECHART, "/prechart", false},
                {"instance", TAG_INSTANCE, "/instance[", true},
                {"temperature", TAG_TEMPERATURE, "/temperature[", true},
                {"message", TAG_MESSAGE, "/message[", true},
                {"condition", TAG_CONDITION, "/condition[", true},
                {"update", TAG_UPDATE, "/update[", true},
                {"anchor", TAG_ANCHOR, "/anchor[", true},
                {"sbml", TAG_SBML, "/sbml[", true},
        };

        // Linear search by tag; a tag with no row, such as TAG_NONE, gives nullptr.
        const TagRecord* recordOf(tag_t tag)
        {
            for (const TagRecord& record : tagRecords) {
                if (record.tag == tag) {
                    return &record;
                }
            }
            return nullptr;
        }
    }

    // Exact, case-sensitive match on the element name; an unknown name gives TAG_NONE, which push
    // accepts but which makes a later path request throw. name must not be null.
    tag_t Tags::lookup(const char* name)
    {
        for (const TagRecord& record : tagRecords) {
            if (std::strcmp(record.name, name) == 0) {
                return record.tag;
            }
        }
        return TAG_NONE;
    }

    // Relies on levels holding at least one vector. Example: push(TAG_TEMPLATE) on [[nta],[]]
    // gives [[nta],[template],[]].
    void ElementStack::push(tag_t tag)
    {
        levels.back().push_back(tag);
        levels.emplace_back();
    }

    tag_t ElementStack::pop()
    {
        // With one level there is no open element to close, so TAG_NONE comes back and nothing
        // changes.
        if (levels.size() < 2) {
            return TAG_NONE;
        }
        levels.pop_back();
        // The closed element is the last tag of what is now the innermost level, and it stays
        // there as a sibling record.
        return levels.back().back();
    }

    // Takes the newest tag at this depth. Example: level [location, location, transition] appends
    // "/transition[1]", and [location, location] appends "/location[2]".
    void ElementStack::appendComponent(std::string& path, const std::vector<tag_t>& level)
    {
        const tag_t tag = level.back();
        const TagRecord* record = recordOf(tag);
        if (record == nullptr) {
            throw std::logic_error("XPath is corrupted");
        }
        path += record->component;
        if (record->numbered) {
            path += std::to_string(std::count(level.begin(), level.end(), tag));
            path += "]";
        }
    }

    // Walks from the root, one component per level, stopping at the first empty level or right
    // after the level whose newest tag equals stop. After a pop the innermost level is not empty,
    // so [[nta],[template]] gives "/nta/template[1]".
    std::string ElementStack::getPath(tag_t stop) const
    {
        std::string path;
        for (const std::vector<tag_t>& level : levels) {
            if (level.empty()) {
                break;
            }
            appendComponent(path, level);
            if (level.back() == stop) {
                break;
            }
        }
        return path;
    }

    // Unlike getPath, skips the innermost level, so after a pop only ancestors still open appear:
    // [[nta],[template]] gives "/nta".
    std::string ElementStack::openPath() const
    {
        std::string path;
        // Every level but the innermost belongs to an open element.
        for (size_t i = 0; i + 1 < levels.size(); ++i) {
            appendComponent(path, levels[i]);
        }
        // With one level left, as after the root closes, the loop adds nothing, so the root's own
        // component is used; a stack where nothing was pushed gives an empty path.
        if (path.empty() && !levels.front().empty()) {
            appendComponent(path, levels.front());
        }
        return path;
    }
}
