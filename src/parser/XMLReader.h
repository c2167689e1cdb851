#ifndef KORVAL_PARSER_XMLREADER_H
#define KORVAL_PARSER_XMLREADER_H

// The reader of model documents: one forward pass over libxml2's streaming
// reader, the structure handed to the builder directly and every text
// (declarations, parameters, labels, instantiation, system line) to the
// textual parser with its grammar part and element path.

#include "parser/ElementStack.h"
#include "parser/ParseEntries.h"
#include "parser/ParserBuilder.h"

#include <cstdint>
#include <map>
#include <string>

struct _xmlTextReader;
struct _xmlError;

namespace ZALT
{
    class XMLReader
    {
    public:
        /** Takes over the libxml2 reader; moves to the document's first node. */
        XMLReader(_xmlTextReader* reader, ParserBuilder* builder, bool newSyntax);
        virtual ~XMLReader();
        XMLReader(const XMLReader&) = delete;
        XMLReader& operator=(const XMLReader&) = delete;

        /**
         * Reads the whole document. Faults of its structure and of the XML
         * itself are recorded as errors of the model at the path of the
         * innermost open element; reading then ends. Other exceptions
         * (NotSupportedException, internal faults) pass through.
         */
        void read();

    private:
        _xmlTextReader* reader;
        /** id -> name of the locations and branchpoints of the template,
            or of the instances of the chart, being read. */
        std::map<std::string, std::string> ids;
        ParserBuilder* builder;
        bool newSyntax;
        ElementStack stack;
        bool rootIsNta = true;
        /** The current chart's prechart location; -1 without prechart. */
        int32_t prechartLocation = -1;
        /** The current chart's type text. */
        std::string chartType;
        tag_t currentTag = TAG_NONE;

        void readDocument();
        void readTail();

        int nodeType() const;
        bool isEmptyElement() const;
        void next();
        bool begin(tag_t tag, bool skipEmpty);
        tag_t getElement() const;

        /** The character data of the current element up to its end or its
            first child; whether there was any. */
        bool elementText(std::string& text);
        std::string readText(bool raw);
        std::string readName(bool required);
        bool attribute(const char* name, std::string& value) const;
        int32_t parse(const std::string& text, grammar_part_t part, const std::string& path);
        std::string resolve(const std::string& id) const;
        std::string readReference(const char* attributeName);

        void mark(const std::string& path);
        void report(const std::string& message);
        /** Reports a builder's refusal; false when there was one. */
        template <typename Operation>
        bool guarded(Operation operation);
        size_t expressionDepth();
        void dropExpressions(size_t depth);

        /** A declaration, parameter, instantiation or system element: its
            text parsed as the grammar part; false when it is absent. */
        bool readTextElement(tag_t tag, grammar_part_t part);
        void readSystem();
        bool readTemplate();
        /** A location or branchpoint: its path and its id. */
        struct Identified
        {
            std::string path;
            std::string id;
            bool hasId = false;
        };
        /** Enters a location or branchpoint; false when the next element is
            another. */
        bool enterIdentified(tag_t tag, Identified& element);
        /** The id now names the element; a missing id is reported. */
        void recordId(const Identified& element, const std::string& name);
        bool readLocation();
        bool readBranchpoint();
        void readInit();
        bool readTransition();
        /** A scenario chart, its instance lines and its parts. */
        bool readLsc();
        bool readInstance();
        void readPrechart();
        bool readMessage();
        bool readCondition();
        bool readUpdate();
        /** The LSC location of a part; a missing, -1 or out-of-range value
            is a structural fault. */
        int32_t readLscLocation(const std::string& owner);
        /** The single label of a chart part, parsed when it is of the
            expected kind; otherwise the part's missing label is reported. */
        void readPartLabel(const char* kind, grammar_part_t part, const char* missing);
        /** An entered transition or message: its path and the stack depth
            while it is the innermost open element. */
        struct Owner
        {
            std::string path;
            size_t depth;
        };
        /** Enters the current element after noting it as an owner. */
        Owner enterOwner(tag_t tag);
        /** The source or target of a transition or message, by its id; one
            missing before the owner's end is a fault reported at the owner. */
        std::string readEnd(tag_t tag, const char* missing, const Owner& owner);

        static void reportXMLError(void* self, _xmlError* error);
    };
}

/** Reads a model document from memory into the builder: 0, or -1 when no
    reader can be made for it. */
int32_t parseXMLBuffer(const char* buffer, ZALT::ParserBuilder* builder, bool newSyntax);

/** Reads a model document from a file into the builder: 0, or -1 when no
    reader can be made for it. */
int32_t parseXMLFile(const char* path, ZALT::ParserBuilder* builder, bool newSyntax);

#endif
