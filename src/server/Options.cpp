/*
 * Looks up option names for setOptions and builds the option description for getOptionsInfo.
 * lookup rejects lengths outside 5 to 14, hashes length plus a weight of the first character into
 * one of 21 slots, and confirms the slot with an exact name comparison. describe builds its XML
 * text from describedOptions once and keeps it in a function-local static. The description list
 * and the hash table are separate: zoneFormat is found by lookup but not described.
 */
#include "server/Options.h"

#include "server/NameTable.h"

#include <vector>

namespace
{
    unsigned weight(unsigned char c)
    {
        switch (c) {
        case 'e': return 5;
        case 'o': return 15;
        case 't': return 10;
        case 'h': case 'm': case 'r': case 's': case 'z': return 0;
        // 21 pushes any other first character past slot 20, the last in the table, so the lookup
        // finds nothing.
        default: return 21;   // outside the table
        }
    }

    struct Choice
    {
        const char* name;
        // name is the value the client sends back; display is a key the client translates.
        const char* display;
    };

    struct Parameter
    {
        const char* display;
        const char* rangeMin;
        const char* rangeMax;
        const char* defaultValue;
        const char* fracMin;
        const char* fracMax;
    };

    // What the client is told. The advertised defaults are the client's
    // starting values and differ in places from the server's own record.
    struct Described
    {
        const char* name;
        const char* type;
        // The statistical option has none, so no default attribute is written for it.
        const char* defaultValue;   // null: no default attribute
        const char* display;
        std::vector<Choice> choices;
        // An option with neither choices nor parameters is written as a self-closing element.
        std::vector<Parameter> parameters;
    };

    // Choice "0" shared by the reduction and trace options.
    const Choice NONE = {"0", "m_option_none"};

    std::vector<Described> describedOptions()
    {
        // Options appear in the XML in this order.
        return {
            {"order", "choice", "0", "m_option_searchOrder",
             {{"0", "m_option_breadthFirst"}, {"1", "m_option_depthFirst"}, {"2", "m_option_randomDepthFirst"}},
             {}},
            {"reduction", "choice", "1", "m_option_reduction",
             {NONE, {"1", "m_option_conservative"}, {"2", "m_option_aggressive"}, {"3", "m_option_extreme"}},
             {}},
            {"representation", "choice", "0", "m_option_representation",
             {{"0", "m_option_DBM"}, {"1", "m_option_compact"}, {"2", "m_option_underApproximation"},
              {"3", "m_option_overApproximation"}},
             {}},
            {"trace", "choice", "0", "m_option_trace",
             {NONE, {"1", "m_option_some"}, {"2", "m_option_shortest"}, {"3", "m_option_fastest"}},
             {}},
            {"extrapolation", "choice", "0", "m_option_extrapolation",
             {{"0", "m_option_automatic"}, {"1", "m_option_none"}, {"2", "m_option_difference"},
              {"3", "m_option_local"}, {"4", "m_option_lowerUpper"}},
             {}},
            {"hashsize", "choice", "27", "m_option_hashSize",
             {{"25", "4MB"}, {"27", "16MB"}, {"29", "64MB"}, {"31", "256MB"}, {"32", "512MB"}},
             {}},
            {"reuse", "boolean", "1", "m_option_reuse", {}, {}},
            {"smcparametric", "boolean", "1", "m_option_smc_param", {}, {}},
            {"modest", "boolean", "0", "Modest", {}, {}},
            {"statistical", "parameterset", nullptr, "m_option_statistical",
             {},
             {{"m_option_delta_minus", "1e-99", "1", "0.01", "1", "9"},
              {"m_option_delta_plus", "1e-99", "1", "0.01", "1", "9"},
              {"m_option_alpha", "1e-99", "1", "0.05", "1", "9"},
              {"m_option_beta", "1e-99", "1", "0.05", "1", "9"},
              {"m_option_epsilon", "1e-99", "1", "0.05", "1", "9"},
              {"m_option_u0", "1e-99", "1e99", "0.9", "1", "9"},
              {"m_option_u1", "1e-99", "1e99", "1.1", "1", "9"},
              {"m_option_bucket_width", "0", "1e9", "0", "1", "9"},
              {"m_option_bucket_count", "0", "2000", "0", "0", "0"},
              {"m_option_resolution", "256", "20000", "1280", "0", "0"},
              {"m_option_dt", "1e-10", "1e-1", "0.01", "1", "9"}}},
        };
    }

    void attribute(std::string& text, const char* name, const std::string& value)
    {
        text += ' ';
        text += name;
        // Values go in as given, between single quotes; e.g. name "order" gives " name='order'".
        text += "='";
        text += value;
        text += '\'';
    }

    std::string buildDescription()
    {
        std::string text = "<?xml version='1.0' encoding='UTF-8'?><server>";
        for (const Described& option : describedOptions()) {
            text += "<option";
            attribute(text, "name", option.name);
            attribute(text, "type", option.type);
            if (option.defaultValue != nullptr) {
                attribute(text, "default", option.defaultValue);
            }
            attribute(text, "display", option.display);
            if (option.choices.empty() && option.parameters.empty()) {
                text += "/>";
                continue;
            }
            text += '>';
            for (const Choice& choice : option.choices) {
                text += "<choice";
                attribute(text, "name", choice.name);
                attribute(text, "display", choice.display);
                text += "/>";
            }
            for (size_t i = 0; i < option.parameters.size(); ++i) {
                const Parameter& p = option.parameters[i];
                text += "<parameter";
                // A parameter is named by its position: "0" for m_option_delta_minus through "10"
                // for m_option_dt.
                attribute(text, "name", std::to_string(i));
                attribute(text, "display", p.display);
                attribute(text, "type", "decimal");
                attribute(text, "rangemin", p.rangeMin);
                attribute(text, "rangemax", p.rangeMax);
                attribute(text, "default", p.defaultValue);
                attribute(text, "fracmin", p.fracMin);
                attribute(text, "fracmax", p.fracMax);
                text += "/>";
            }
            text += "</option>";
        }
        text += "</server>";
        return text;
    }
}

// Each name sits at its hash slot; e.g. "order" is 5 + 15 = 20 and "extrapolation" 13 + 5 = 18.
// Free slots hold "", which never matches since lookup only passes lengths of 5 or more.
const Options::Entry Options::table[SLOTS] = {
    {"", 0},
    {"", 0},
    {"", 0},
    {"", 0},
    {"", 0},
    {"reuse", REUSE},
    {"modest", MODEST},
    {"", 0},
    {"hashsize", HASH_SIZE},
    {"reduction", REDUCTION},
    {"zoneFormat", ZONE_FORMAT},
    {"statistical", STATISTICAL},
    {"", 0},
    {"smcparametric", SMC_PARAMETRIC},
    {"representation", REPRESENTATION},
    {"trace", TRACE},
    {"", 0},
    {"", 0},
    {"extrapolation", EXTRAPOLATION},
    {"", 0},
    {"order", ORDER},
};

unsigned Options::hash(const char* text, unsigned length)
{
    // Reads only text[0], which lookup ensures exists by refusing lengths below 5.
    return length + weight(static_cast<unsigned char>(text[0]));
}

const Options::Entry* Options::lookup(const char* text, unsigned length)
{
    // 5 and 14 are the lengths of the shortest names and of "representation"; anything outside
    // cannot match.
    if (length < 5 || length > 14) {
        return nullptr;
    }
    return findInNameTable(table, hash(text, length), text, length);
}

const std::string& Options::describe()
{
    // Built on the first call only; C++ initialises the static once even under concurrent calls.
    static const std::string description = buildDescription();
    return description;
}
