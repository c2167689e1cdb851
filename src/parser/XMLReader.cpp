/*
 * Reads a model document through libxml2's streaming reader and walks its elements in a fixed
 * order: the global declaration, templates, scenario charts, the instantiation and the system.
 * Each text part goes to parseXTA with its grammar part and element path, and the builder's proc
 * calls describe processes, locations, edges and chart elements. The walk shares its position, the
 * stack of open tags, the id-to-name map, the chart type and the prechart location, so the read
 * methods must run in the order the document's elements appear. A TypeException from the builder
 * is reported and only that element is cut short. A std::runtime_error ends the whole walk and is
 * reported at the path of the element concerned.
 */
#include "parser/XMLReader.h"

#include "model/TypeException.h"
#include "parser/ExpressionBuilder.h"
#include "parser/Keywords.h"
#include "parser/ScannerState.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ZALT
{
    namespace
    {
        // Node kinds of the streaming reader that the walk looks at.
        constexpr int ELEMENT_START = XML_READER_TYPE_ELEMENT;
        constexpr int ELEMENT_END = XML_READER_TYPE_END_ELEMENT;

        // Text, CDATA and both whitespace kinds all count as an element's text; elementText joins
        // consecutive ones.
        bool isCharacterData(int type)
        {
            return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                   type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
        }

        // Comments and processing instructions inside a text are stepped over without ending the
        // text, so "a<!--x-->b" reads as "ab".
        bool isSkippedInText(int type)
        {
            return type == XML_READER_TYPE_COMMENT || type == XML_READER_TYPE_PROCESSING_INSTRUCTION;
        }

        // The C locale's classes, whatever locale the process runs in.
        bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
        // ASCII letters only; the process's locale has no effect on which names are identifiers.
        bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
        bool isDigit(char c) { return c >= '0' && c <= '9'; }

        /** The grammar part of an edge label's kind; false for other kinds. */
        bool edgeLabelPart(const std::string& kind, grammar_part_t& part)
        {
            // Maps an edge label's kind attribute to the grammar part it is parsed with;
            // "invariant" is accepted here, and readTransition parses it and then drops what it
            // built.
            static const std::pair<const char*, grammar_part_t> parts[] = {
                    {"invariant", S_INVARIANT}, {"select", S_SELECT},           {"guard", S_GUARD},
                    {"synchronisation", S_SYNC}, {"assignment", S_ASSIGN},      {"probability", S_PROBABILITY},
                    {"message", S_MESSAGE},      {"update", S_UPDATE},          {"condition", S_CONDITION},
            };
            for (const auto& entry : parts) {
                if (kind == entry.first) {
                    part = entry.second;
                    return true;
                }
            }
            return false;
        }

        /**
         * A fault of the document's structure that concerns an element the
         * reader has already entered (a transition without its target):
         * reported at that element rather than where the reader stands
         * when it notices, which may be a later sibling or no part of it.
         */
        class ElementFault : public std::runtime_error
        {
        public:
            // The path is the one taken when the element was entered, so the report lands there
            // even after the reader has moved past it.
            ElementFault(const char* message, std::string path)
                : std::runtime_error(message), path(std::move(path))
            {}
            const std::string& getPath() const noexcept { return path; }

        private:
            std::string path;
        };
    }

    // The object owns the reader, which the destructor frees, and registers itself as the error
    // context, so it must outlive every read of that reader.
    XMLReader::XMLReader(xmlTextReaderPtr reader, ParserBuilder* builder, bool newSyntax)
        : reader(reader), builder(builder), newSyntax(newSyntax)
    {
        xmlTextReaderSetStructuredErrorHandler(reader, &XMLReader::reportXMLError, this);
    }

    XMLReader::~XMLReader() { xmlFreeTextReader(reader); }

    // ---- errors ------------------------------------------------------------

    void XMLReader::mark(const std::string& path)
    {
        // Puts the builder's position at the start of the given element's path, one character
        // wide, where the next report is placed.
        beginTextPart(builder, path);
        stepPosition(builder, 1);
    }

    // Reports go through the builder at whatever position was last set with mark, beginTextPart or
    // stepPosition.
    void XMLReader::report(const std::string& message) { builder->handleError(message); }

    // Runs one builder call and turns a TypeException into a report and false, so the caller can
    // skip the rest of that element; other exceptions pass through.
    template <typename Operation>
    bool XMLReader::guarded(Operation operation)
    {
        try {
            operation();
            return true;
        } catch (const TypeException& refusal) {
            report(refusal.what());
            return false;
        }
    }

    void XMLReader::reportXMLError(void* self, xmlErrorPtr error)
    {
        // Warnings are dropped; only errors and fatal errors reach the model.
        if (error == nullptr || error->level == XML_ERR_WARNING) {
            return;
        }
        XMLReader& reader = *static_cast<XMLReader*>(self);
        std::string text = error->message != nullptr ? error->message : "";
        // libxml2's messages end in a line break, which is trimmed before reporting.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        // Placed at the document's line and column, under the innermost
        // open element's path.
        beginTextPart(reader.builder, reader.stack.openPath());
        if (error->line > 1) {
            addLines(reader.builder, error->line - 1);
        }
        if (error->int2 > 1) {
            stepPosition(reader.builder, error->int2 - 1);
        }
        stepPosition(reader.builder, 1);
        reader.report("$Invalid_XML_document: " + text);
    }

    // next() moves onto the first node before readDocument looks at it. ElementFault is caught
    // before its base std::runtime_error, so it is reported at its own element and not at the
    // innermost open one.
    void XMLReader::read()
    {
        // Internal faults (std::logic_error) and refusals of the builder
        // other than TypeException pass through.
        try {
            next();
            readDocument();
        } catch (const ElementFault& fault) {
            mark(fault.getPath());
            report(fault.what());
        } catch (const std::runtime_error& fault) {
            mark(stack.openPath());
            report(fault.what());
        }
    }

    // ---- moving through the document ---------------------------------------

    int XMLReader::nodeType() const { return xmlTextReaderNodeType(reader); }

    bool XMLReader::isEmptyElement() const { return xmlTextReaderIsEmptyElement(reader) == 1; }

    // An element name outside the known tags throws, and that ends the whole read.
    tag_t XMLReader::getElement() const
    {
        const xmlChar* name = xmlTextReaderConstLocalName(reader);
        const tag_t tag = name == nullptr ? TAG_NONE : Tags::lookup(reinterpret_cast<const char*>(name));
        if (tag == TAG_NONE) {
            throw std::runtime_error("Unknown tag in XML file");
        }
        return tag;
    }

    // An element is popped from the stack when the reader leaves it: at its end node or, for an
    // empty element, which has no end node, when leaving its start node. A failing read, including
    // one at the document's end, throws, so the walk must not call this past the root's end.
    void XMLReader::next()
    {
        const int type = nodeType();
        if (type == ELEMENT_END || (type == ELEMENT_START && isEmptyElement())) {
            const tag_t left = stack.pop();
            if (left != getElement()) {
                throw std::runtime_error("Invalid nesting in XML document");
            }
        }
        if (xmlTextReaderRead(reader) != 1) {
            throw std::runtime_error("Unexpected end of XML document");
        }
        if (nodeType() == ELEMENT_START) {
            currentTag = getElement();
            stack.push(currentTag);
        }
    }

    // Steps through text and end nodes to the next element start, which may lie outside the
    // current parent. A different tag returns false and leaves the reader on it for the caller's
    // next check. With skipEmpty, empty elements of the tag are passed over: for
    // "<declaration/><template>", asking for declaration skips it and returns false on template.
    bool XMLReader::begin(tag_t tag, bool skipEmpty)
    {
        for (;;) {
            while (nodeType() != ELEMENT_START) {
                next();
            }
            if (currentTag != tag) {
                return false;
            }
            if (!skipEmpty || !isEmptyElement()) {
                return true;
            }
            next();
        }
    }

    // Reads past the system element without touching the tag stack, so end tags there are not
    // matched against it.
    void XMLReader::readTail()
    {
        // Nothing after the system line is looked at, but the document is
        // read to its end so that its faults are reported.
        while (xmlTextReaderRead(reader) == 1) {
        }
    }

    // ---- texts ---------------------------------------------------------------

    bool XMLReader::elementText(std::string& text)
    {
        // Leaves the reader on the first node that is neither text nor skipped. Returns true when
        // a text node was met even if its value was empty, and false when the element has no text
        // at all.
        text.clear();
        bool found = false;
        for (int type = nodeType(); isCharacterData(type) || isSkippedInText(type); type = nodeType()) {
            if (isCharacterData(type)) {
                const xmlChar* value = xmlTextReaderConstValue(reader);
                if (value != nullptr) {
                    text += reinterpret_cast<const char*>(value);
                }
                found = true;
            }
            next();
        }
        return found;
    }

    // The range set here covers the whole text, so each report below points at it. Unless raw, the
    // text must be a single identifier with blanks around it: "  foo1 " gives "foo1", while "1foo"
    // and "a b" are refused with an empty result.
    std::string XMLReader::readText(bool raw)
    {
        const std::string path = stack.getPath();
        std::string value;
        if (!elementText(value)) {
            return "";
        }
        beginTextPart(builder, path);
        // The length is capped so that a very long text cannot overflow the int32_t position step.
        stepPosition(builder, static_cast<int32_t>(std::min<size_t>(value.size(), INT32_MAX)));
        std::string name = value;
        if (!raw) {
            size_t i = 0;
            while (i < value.size() && isSpace(value[i])) {
                ++i;
            }
            if (i == value.size()) {
                report("Identifier expected");
                return "";
            }
            if (!isLetter(value[i]) && value[i] != '_') {
                report("Invalid identifier");
                return "";
            }
            const size_t first = i;
            while (i < value.size() &&
                   (isLetter(value[i]) || isDigit(value[i]) || value[i] == '_' || value[i] == '$' || value[i] == '#')) {
                ++i;
            }
            name = value.substr(first, i - first);
            while (i < value.size() && isSpace(value[i])) {
                ++i;
            }
            if (i != value.size()) {
                report("Invalid identifier");
                return "";
            }
        }
        // Raw texts are also checked against the keywords.
        if (isKeyword(name.c_str(), SYNTAX_MASK_NAMES)) {
            report("$Keywords_are_not_allowed_here");
            return "";
        }
        return name;
    }

    // The required flag is also passed as readText's raw flag, so a required instance name is
    // taken as written and not checked as an identifier. An empty or refused name is reported once
    // more as missing when required.
    std::string XMLReader::readName(bool required)
    {
        std::string name;
        if (begin(TAG_NAME, true)) {
            next();
            name = readText(required);
        }
        if (required && name.empty()) {
            report("$Instance_name_is_required");
        }
        return name;
    }

    // libxml2 returns a copy of the attribute, which is copied into value and freed; an absent
    // attribute leaves value unchanged.
    bool XMLReader::attribute(const char* name, std::string& value) const
    {
        xmlChar* text = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
        if (text == nullptr) {
            return false;
        }
        value = reinterpret_cast<const char*>(text);
        xmlFree(text);
        return true;
    }

    // parseXTA's result is returned; readLocation treats 0 as a successful parse.
    int32_t XMLReader::parse(const std::string& text, grammar_part_t part, const std::string& path)
    {
        return parseXTA(text.c_str(), builder, newSyntax, part, path);
    }

    // An id that names nothing in the current template or chart ends the whole read.
    std::string XMLReader::resolve(const std::string& id) const
    {
        const auto found = ids.find(id);
        if (found == ids.end()) {
            throw std::runtime_error("Missing reference");
        }
        return found->second;
    }

    // The attribute is read while the reader still stands on the element; next() then moves off
    // it.
    std::string XMLReader::readReference(const char* attributeName)
    {
        std::string id;
        if (!attribute(attributeName, id)) {
            throw std::runtime_error("Missing reference");
        }
        const std::string name = resolve(id);
        next();
        return name;
    }

    // Zero when the builder keeps no expression stack, which makes dropExpressions a no-op as
    // well.
    size_t XMLReader::expressionDepth()
    {
        auto* expressions = dynamic_cast<ExpressionBuilder*>(builder);
        return expressions == nullptr ? 0 : expressions->getExpressions().size();
    }

    // Pops back to a depth recorded before a parse, discarding only what that parse pushed.
    void XMLReader::dropExpressions(size_t depth)
    {
        if (auto* expressions = dynamic_cast<ExpressionBuilder*>(builder)) {
            ExpressionStack& stack = expressions->getExpressions();
            if (stack.size() > depth) {
                stack.pop(stack.size() - depth);
            }
        }
    }

    // ---- the document walk -------------------------------------------------

    void XMLReader::readDocument()
    {
        // The second begin call does not move the reader when it already stands on a project
        // element; it only tells which root it is.
        if (!begin(TAG_NTA, true) && !begin(TAG_PROJECT, true)) {
            throw std::runtime_error("Missing nta or project element");
        }
        rootIsNta = begin(TAG_NTA, true);
        next();
        // The sections are read in this order, and each loop stops at the first element of another
        // tag.
        readTextElement(TAG_DECLARATION, S_DECLARATION);
        while (readTemplate()) {
        }
        while (readLsc()) {
        }
        readTextElement(TAG_INSTANTIATION, S_INST);
        readSystem();
        builder->done();
    }

    // Returns whether the element was present; a text that fails to parse is reported by parseXTA
    // and still counts as read.
    bool XMLReader::readTextElement(tag_t tag, grammar_part_t part)
    {
        // Declarations and parameters count as absent when empty; an empty
        // instantiation or system element still hands over its empty text.
        const bool optionalText = tag == TAG_DECLARATION || tag == TAG_PARAMETER;
        if (!begin(tag, optionalText)) {
            return false;
        }
        const std::string path = stack.getPath();
        // Taken before next(), which moves off the element and would make the check refer to
        // another node.
        const bool empty = isEmptyElement();
        next();
        // What follows an empty element is not its text.
        std::string text;
        // Example: an empty <system/> is parsed as "", so the grammar reports what it lacks, while
        // an empty <declaration/> is not parsed at all.
        if ((!empty && elementText(text)) || !optionalText) {
            parse(text, part, path);
        }
        return true;
    }

    // Without a system element the fault is placed on the root element's path.
    void XMLReader::readSystem()
    {
        if (readTextElement(TAG_SYSTEM, S_SYSTEM)) {
            readTail();
        } else {
            mark(rootIsNta ? "/nta" : "/project");
            report("$Missing_system_tag");
        }
    }

    // The depth is taken while the owner is on the stack, so readEnd can recognise the owner's own
    // end node.
    XMLReader::Owner XMLReader::enterOwner(tag_t tag)
    {
        Owner owner{stack.getPath(tag), stack.depth()};
        next();
        return owner;
    }

    std::string XMLReader::readEnd(tag_t tag, const char* missing, const Owner& owner)
    {
        // Looked for among the owner's children only: the search must not
        // run on into later siblings or the rest of the document.
        while (nodeType() != ELEMENT_START) {
            // An end node at the owner's depth is the owner closing, since the owner is only
            // popped when the reader leaves that node.
            if (nodeType() == ELEMENT_END && stack.depth() == owner.depth) {
                throw ElementFault(missing, owner.path);
            }
            next();
        }
        // The first child element must be the one asked for, so source has to come before target.
        if (!begin(tag, false)) {
            throw ElementFault(missing, owner.path);
        }
        return readReference("ref");
    }

    // ---- scenario charts -------------------------------------------------------

    bool XMLReader::readLsc()
    {
        // Each chart resets the ids, the chart type and, through readPrechart, the prechart
        // location.
        if (!begin(TAG_LSC, true)) {
            return false;
        }
        // Ids name instances of this chart only.
        ids.clear();
        const std::string path = stack.getPath(TAG_LSC);
        next();
        const std::string name = readName(false);
        // The chart's name is recorded before the builder sees it, even when empty or when
        // procBegin refuses it.
        builder->lscTemplateNames.push_back(name);
        readTextElement(TAG_PARAMETER, S_PARAMETERS);
        chartType.clear();
        if (begin(TAG_TYPE, true)) {
            next();
            chartType = readText(false);
        }
        std::string mode;
        if (begin(TAG_MODE, true)) {
            next();
            mode = readText(false);
        }
        mark(path);
        // When the builder refuses the chart, its remaining children are left unread by this call.
        if (!guarded([&] { builder->procBegin(name.c_str(), false, chartType, mode); })) {
            return true;
        }
        readTextElement(TAG_DECLARATION, S_DECLARATION);
        // Layout coordinates are stepped over without being read.
        while (begin(TAG_YLOCCOORD, false)) {
            next();
        }
        while (readInstance()) {
        }
        // The prechart is read before messages, conditions and updates, which compare their
        // locations with it.
        readPrechart();
        while (readMessage()) {
        }
        while (readCondition()) {
        }
        while (readUpdate()) {
        }
        mark(path);
        guarded([&] { builder->procEnd(); });
        return true;
    }

    bool XMLReader::readInstance()
    {
        Identified instance;
        if (!enterIdentified(TAG_INSTANCE, instance)) {
            return false;
        }
        mark(instance.path);
        const std::string name = readName(true);
        // The id is recorded before the builder call, so later references to this instance resolve
        // even when the builder refuses it.
        recordId(instance, name);
        mark(instance.path);
        if (!guarded([&] { builder->procInstanceLine(); })) {
            return true;
        }
        // A missing name is reported once, not again as a syntax error.
        if (!name.empty()) {
            parse(name, S_INSTANCELINE, instance.path);
        }
        return true;
    }

    // With no prechart the location is -1, so an element counts as in the prechart only if its
    // location is below -1.
    void XMLReader::readPrechart()
    {
        if (!begin(TAG_PRECHART, false)) {
            prechartLocation = -1;
            guarded([&] { builder->hasPrechart(false); });
            return;
        }
        const std::string path = stack.getPath(TAG_PRECHART);
        next();
        prechartLocation = readLscLocation(path);
        std::string type = chartType;
        // Lowercased in ASCII so that "Existential" and "EXISTENTIAL" are caught as well.
        std::transform(type.begin(), type.end(), type.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (type == "existential") {
            mark(path);
            report("$Existential_charts_must_not_have_prechart");
        }
        // The builder is still told there is a prechart after an existential chart's report.
        guarded([&] { builder->hasPrechart(true); });
    }

    // Example: "  +42abc" gives 42 and "abc" gives 0. A missing element, an element without text,
    // an out-of-range value and a literal -1 all end the read with a fault at the owner.
    int32_t XMLReader::readLscLocation(const std::string& owner)
    {
        int64_t value = -1;
        if (begin(TAG_LSCLOCATION, true)) {
            const std::string path = stack.getPath();
            next();
            std::string text;
            if (elementText(text)) {
                beginTextPart(builder, path);
                stepPosition(builder, static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)));
                // Leading blanks, a sign, then digits up to the first other
                // character; no digits is 0. Values outside int count as
                // missing rather than wrapping.
                size_t i = 0;
                while (i < text.size() && isSpace(text[i])) {
                    ++i;
                }
                const bool negative = i < text.size() && text[i] == '-';
                if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
                    ++i;
                }
                int64_t magnitude = 0;
                // The loop stops once the magnitude passes INT32_MAX + 1, so the int64_t cannot
                // overflow. For "99999999999" it stops after ten digits and the eleventh makes the
                // value missing; "-2147483648" is accepted as INT32_MIN.
                for (; i < text.size() && isDigit(text[i]) && magnitude <= INT32_MAX + int64_t(1); ++i) {
                    magnitude = magnitude * 10 + (text[i] - '0');
                }
                const bool moreDigits = i < text.size() && isDigit(text[i]);
                value = negative ? -magnitude : magnitude;
                if (moreDigits || value > INT32_MAX || value < INT32_MIN) {
                    value = -1;
                }
            }
        }
        if (value == -1) {
            throw ElementFault("Missing LSC location", owner);
        }
        return static_cast<int32_t>(value);
    }

    // Only the next element is looked at, and only if it is a label. The report falls back to the
    // current path when no label is there.
    void XMLReader::readPartLabel(const char* kind, grammar_part_t part, const char* missing)
    {
        // This is the path of the owner element, taken before begin can move the reader.
        std::string labelPath = stack.getPath();
        bool parsed = false;
        if (begin(TAG_LABEL, true)) {
            labelPath = stack.getPath();
            std::string labelKind;
            const bool hasKind = attribute("kind", labelKind);
            next();
            std::string text;
            // A label of another kind would be read with another grammar
            // part into a part that cannot hold it: it counts as missing.
            if (elementText(text) && hasKind && labelKind == kind) {
                // The label's path is its position context, so grammar errors point into the
                // label.
                parse(text, part, labelPath);
                parsed = true;
            }
        }
        if (!parsed) {
            mark(labelPath);
            report(missing);
        }
    }

    bool XMLReader::readMessage()
    {
        if (!begin(TAG_MESSAGE, true)) {
            return false;
        }
        const Owner owner = enterOwner(TAG_MESSAGE);
        const std::string& path = owner.path;
        const std::string source = readEnd(TAG_SOURCE, "Missing source element", owner);
        const std::string target = readEnd(TAG_TARGET, "Missing target element", owner);
        const int32_t location = readLscLocation(path);
        // A message at the same location as the prechart is not in it: prechart 3 and location 2
        // give true, location 3 gives false.
        const bool prechart = location < prechartLocation;
        mark(path);
        if (!guarded([&] { builder->procMessage(source.c_str(), target.c_str(), location, prechart); })) {
            return true;
        }
        mark(path);
        // Only a single message label is read; any further labels are not looked at by this
        // method.
        readPartLabel("message", S_MESSAGE, "$Message_label_is_required");
        return true;
    }

    bool XMLReader::readCondition()
    {
        if (!begin(TAG_CONDITION, true)) {
            return false;
        }
        const std::string path = stack.getPath(TAG_CONDITION);
        next();
        std::vector<std::string> anchors;
        while (begin(TAG_ANCHOR, false)) {
            anchors.push_back(readReference("instanceid"));
        }
        // At least one anchor is required, and anchors must come before the location.
        if (anchors.empty()) {
            throw ElementFault("Missing anchor element", path);
        }
        const int32_t location = readLscLocation(path);
        const bool prechart = location < prechartLocation;
        mark(path);
        // The temperature must follow the location directly.
        if (!begin(TAG_TEMPERATURE, false)) {
            throw ElementFault("Missing temperature", path);
        }
        next();
        // Any temperature other than exactly "hot", including a refused identifier, makes the
        // condition not hot.
        const bool hot = readText(false) == "hot";
        if (!guarded([&] { builder->procCondition(anchors, location, prechart, hot); })) {
            return true;
        }
        readPartLabel("condition", S_CONDITION, "$Condition_label_is_required");
        return true;
    }

    bool XMLReader::readUpdate()
    {
        if (!begin(TAG_UPDATE, true)) {
            return false;
        }
        const std::string path = stack.getPath(TAG_UPDATE);
        next();
        // Only one anchor is read; a second one is not looked at here.
        if (!begin(TAG_ANCHOR, false)) {
            throw ElementFault("Missing anchor element", path);
        }
        const std::string anchor = readReference("instanceid");
        const int32_t location = readLscLocation(path);
        const bool prechart = location < prechartLocation;
        mark(path);
        if (!guarded([&] { builder->procLscUpdate(anchor.c_str(), location, prechart); })) {
            return true;
        }
        readPartLabel("update", S_UPDATE, "$Update_label_is_required");
        return true;
    }

    bool XMLReader::readTemplate()
    {
        if (!begin(TAG_TEMPLATE, true)) {
            return false;
        }
        // Ids name locations of this template only.
        ids.clear();
        const std::string path = stack.getPath(TAG_TEMPLATE);
        next();
        const std::string name = readName(false);
        readTextElement(TAG_PARAMETER, S_PARAMETERS);
        // Marked before procBegin so that a refusal of the name or parameters lands on the
        // template.
        mark(path);
        if (!guarded([&] { builder->procBegin(name.c_str(), true, "", ""); })) {
            return true;
        }
        readTextElement(TAG_DECLARATION, S_DECLARATION);
        // Locations, branchpoints, the initial location and transitions must appear in this order.
        while (readLocation()) {
        }
        while (readBranchpoint()) {
        }
        mark(path);
        // The template mark also places readInit's own report when the init element is missing.
        readInit();
        while (readTransition()) {
        }
        mark(path);
        guarded([&] { builder->procEnd(); });
        return true;
    }

    bool XMLReader::enterIdentified(tag_t tag, Identified& element)
    {
        if (!begin(tag, false)) {
            return false;
        }
        element.path = stack.getPath(tag);
        // The id is read before next() moves into the element's children.
        element.hasId = attribute("id", element.id);
        next();
        return true;
    }

    // A later element with the same id overwrites the earlier name; a missing id is reported but
    // the element is still passed to the builder.
    void XMLReader::recordId(const Identified& element, const std::string& name)
    {
        if (element.hasId) {
            ids[element.id] = name;
        } else {
            mark(element.path);
            report("$Missing_id_attribute");
        }
    }

    bool XMLReader::readLocation()
    {
        Identified location;
        if (!enterIdentified(TAG_LOCATION, location)) {
            return false;
        }
        const std::string& path = location.path;
        // A missing name stays empty here and is replaced by one made from the id further down.
        std::string name = readName(false);

        // The invariant and the rate are parsed after all labels, invariant
        // first, so the builder finds them in its order whatever the
        // document's order; a second label of a kind is refused.
        struct Label
        {
            bool present = false;
            std::string text;
            std::string path;
        } invariant, rate;
        // Labels without text, without a kind or of another kind are skipped without a report.
        while (begin(TAG_LABEL, true)) {
            const std::string labelPath = stack.getPath();
            std::string kind;
            const bool hasKind = attribute("kind", kind);
            next();
            std::string text;
            if (!elementText(text) || !hasKind) {
                continue;
            }
            Label* label = kind == "invariant" ? &invariant : kind == "exponentialrate" ? &rate : nullptr;
            if (label == nullptr) {
                continue;
            }
            // Only the first label of a kind is kept; later ones are reported at their own path.
            if (label->present) {
                mark(labelPath);
                report("$Only_one_label_of_each_kind_is_allowed");
                continue;
            }
            *label = Label{true, text, labelPath};
        }
        bool hasInvariant = false;
        bool hasRate = false;
        // The flags tell procState how many expressions the parses left: a failed parse has its
        // partial expressions dropped and its flag stays false.
        for (Label* label : {&invariant, &rate}) {
            if (label->present) {
                const size_t depth = expressionDepth();
                const bool parsed =
                        parse(label->text, label == &invariant ? S_INVARIANT : S_EXPONENTIALRATE, label->path) == 0;
                if (!parsed) {
                    dropExpressions(depth);
                }
                (label == &invariant ? hasInvariant : hasRate) = parsed;
            }
        }

        // Urgent must come before committed; in the other order committed is not found here.
        const bool urgent = begin(TAG_URGENT, false);
        if (urgent) {
            next();
        }
        const bool committed = begin(TAG_COMMITTED, false);
        if (committed) {
            next();
        }
        // A blank name is replaced by "_" followed by the id, so id "id3" gives "_id3"; without an
        // id it is just "_" and recordId reports the missing id.
        if (name.find_first_not_of(" \t\n\v\f\r") == std::string::npos) {
            name = "_" + location.id;
        }
        recordId(location, name);
        mark(path);
        // Commit and urgency are only set once the state exists, and urgency is skipped when the
        // commit is refused.
        if (!guarded([&] { builder->procState(name.c_str(), hasInvariant, hasRate); })) {
            return true;
        }
        if (committed && !guarded([&] { builder->procStateCommit(name.c_str()); })) {
            return true;
        }
        if (urgent) {
            guarded([&] { builder->procStateUrgent(name.c_str()); });
        }
        return true;
    }

    bool XMLReader::readBranchpoint()
    {
        Identified branchpoint;
        if (!enterIdentified(TAG_BRANCHPOINT, branchpoint)) {
            return false;
        }
        // A branchpoint has no name element; its children are not read.
        const std::string name = "_" + branchpoint.id;
        // The name comes from the id only, so a branchpoint without an id is named "_".
        recordId(branchpoint, name);
        mark(branchpoint.path);
        guarded([&] { builder->procBranchpoint(name.c_str()); });
        return true;
    }

    void XMLReader::readInit()
    {
        // Reported at the template's mark set by the caller, not at any later element.
        if (!begin(TAG_INIT, false)) {
            report("$Missing_initial_location");
            return;
        }
        std::string ref;
        if (!attribute("ref", ref)) {
            report("$Missing_initial_location");
        } else {
            // An unknown reference ends the whole read, like any other unresolved id.
            const std::string name = resolve(ref);
            guarded([&] { builder->procStateInit(name.c_str()); });
        }
        // Done after the attribute is read, since it is lost once the reader moves off the
        // element.
        next();
    }

    bool XMLReader::readTransition()
    {
        if (!begin(TAG_TRANSITION, true)) {
            return false;
        }
        std::string controllableText;
        // With no attribute the edge is controllable; any value other than exactly "true" makes it
        // uncontrollable.
        const bool controllable = !attribute("controllable", controllableText) || controllableText == "true";
        std::string action;
        if (!attribute("action", action)) {
            action = "SKIP";
        }
        // Both attributes are read before entering the transition, while the reader stands on its
        // start.
        const Owner owner = enterOwner(TAG_TRANSITION);
        const std::string source = readEnd(TAG_SOURCE, "Missing source element", owner);
        const std::string target = readEnd(TAG_TARGET, "Missing target element", owner);
        // A refused edge leaves its labels and nails unread by this call.
        if (!guarded([&] { builder->procEdgeBegin(source.c_str(), target.c_str(), controllable, action.c_str()); })) {
            return true;
        }
        std::vector<std::string> kinds;
        while (begin(TAG_LABEL, true)) {
            const std::string labelPath = stack.getPath();
            std::string kind;
            const bool hasKind = attribute("kind", kind);
            next();
            std::string text;
            grammar_part_t part;
            // Labels with no text, no kind or a kind outside the table are skipped without a
            // report.
            if (!elementText(text) || !hasKind || !edgeLabelPart(kind, part)) {
                continue;
            }
            // A repeated kind is reported at its own label and not parsed again.
            if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
                mark(labelPath);
                report("$Only_one_label_of_each_kind_is_allowed");
                continue;
            }
            kinds.push_back(kind);
            // The depth is taken before every parse so an invariant's expressions can be dropped
            // whatever the parse pushed.
            const size_t depth = expressionDepth();
            parse(text, part, labelPath);
            if (part == S_INVARIANT) {
                // An edge has no invariant: the text is checked, not kept.
                dropExpressions(depth);
            }
        }
        // Nails are drawing points only and are stepped over.
        while (begin(TAG_NAIL, true)) {
            next();
        }
        // Called after the labels, so the builder has all of the edge's parts when it closes it.
        guarded([&] { builder->procEdgeEnd(source.c_str(), target.c_str()); });
        return true;
    }
}

namespace
{
    // Recover from what can be recovered, CDATA as text, nothing from the
    // network; no entity substitution, no DTD loading, and libxml2's size,
    // depth and entity-amplification limits stay on.
    constexpr int readerOptions = XML_PARSE_RECOVER | XML_PARSE_NOCDATA | XML_PARSE_NONET;

    // Takes any message and prints nothing.
    void silently(void*, const char*, ...) {}

    /** Keeps libxml2's messages off standard error while a document is
        read; every error reaches the model through the reader's handler. */
    class QuietLibrary
    {
    public:
        // Saves the current generic handler and its context so the destructor can restore them,
        // also when the read throws.
        QuietLibrary() : handler(xmlGenericError), context(xmlGenericErrorContext)
        {
            xmlSetGenericErrorFunc(nullptr, &silently);
        }
        ~QuietLibrary() { xmlSetGenericErrorFunc(context, handler); }
        QuietLibrary(const QuietLibrary&) = delete;
        QuietLibrary& operator=(const QuietLibrary&) = delete;

    private:
        xmlGenericErrorFunc handler;
        void* context;
    };

    /**
     * Whether the document's type declaration declares entities. Only the
     * prolog is looked at, up to the root element; a declaration inside a
     * comment of the internal subset counts too, which errs on the safe side.
     */
    bool declaresEntities(std::string_view text)
    {
        // Example: '<?xml version="1.0"?><!DOCTYPE nta [<!ENTITY x "y">]><nta>' gives true.
        // '<!DOCTYPE nta SYSTEM "f.dtd"><nta>' stops the declaration at its first ">", finds no
        // entity and then returns false at the root.
        size_t i = 0;
        while ((i = text.find('<', i)) != std::string::npos) {
            if (text.compare(i, 4, "<!--") == 0) {
                const size_t end = text.find("-->", i + 4);
                i = end == std::string::npos ? text.size() : end + 3;
            } else if (text.compare(i, 2, "<?") == 0) {
                const size_t end = text.find("?>", i + 2);
                i = end == std::string::npos ? text.size() : end + 2;
            } else if (text.compare(i, 9, "<!DOCTYPE") == 0) {
                // The internal subset runs to the first "]" and the
                // declaration to the ">" after it (or to the first ">"
                // when there is no subset).
                const size_t open = text.find_first_of("[>", i);
                // With neither "[" nor ">" after the keyword, the search limit becomes the end of
                // the text.
                size_t end = open;
                if (open != std::string::npos && text[open] == '[') {
                    const size_t close = text.find(']', open);
                    end = close == std::string::npos ? text.size() : close;
                }
                const size_t limit = end == std::string::npos ? text.size() : end;
                // The search may run past the limit, but only a declaration before it counts.
                const size_t entity = text.find("<!ENTITY", i);
                if (entity != std::string::npos && entity < limit) {
                    return true;
                }
                i = limit;
            } else {
                // Any other "<" is taken as the root element, so whatever comes after it is not
                // searched.
                return false;  // the root element
            }
        }
        return false;
    }

    // Returns -1 when the text is too large or no reader can be created, and 0 otherwise, even
    // when the document's errors were reported through the builder.
    int32_t readWith(std::string_view text, ZALT::ParserBuilder* builder, bool newSyntax, int options)
    {
        QuietLibrary quiet;
        // libxml2's memory reader takes an int size.
        if (text.size() > static_cast<size_t>(INT_MAX)) {
            return -1;
        }
        if (declaresEntities(text)) {
            // Refused before the XML library sees them: entities can expand
            // without bound or name outside files.
            ZALT::beginTextPart(builder, "");
            ZALT::stepPosition(builder, 1);
            builder->handleError(std::string("$Entity_declarations_are_not_allowed"));
            return 0;
        }
        // The document is given an empty base name and no encoding, so libxml2 detects the
        // encoding itself.
        xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), "", nullptr, options);
        if (reader == nullptr) {
            return -1;
        }
        // The temporary XMLReader is destroyed at the end of the statement, freeing the libxml2
        // reader, also when read() throws.
        ZALT::XMLReader(reader, builder, newSyntax).read();
        return 0;
    }
}

// The buffer must be NUL-terminated; its text ends at the first NUL byte.
int32_t parseXMLBuffer(const char* buffer, ZALT::ParserBuilder* builder, bool newSyntax)
{
    return readWith(std::string_view(buffer), builder, newSyntax, readerOptions);
}

// The whole file is read into memory first, so the same entity check and size limit apply as for a
// buffer; a file that cannot be opened gives -1.
int32_t parseXMLFile(const char* path, ZALT::ParserBuilder* builder, bool newSyntax)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return -1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only files are read with whitespace-only text nodes dropped; buffers keep them.
    return readWith(text.str(), builder, newSyntax, readerOptions | XML_PARSE_NOBLANKS);
}
