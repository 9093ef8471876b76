/*
 * Scans the text once from each '<' to the next, skipping whole the markup kinds in kSkipped.
 * Every other tag counts as an element and each '=' outside quotes in it as an attribute. It
 * returns the first bound passed as a sentence, or an empty string. The byte bound is tested
 * before any scanning.
 */
#include "xmlbounds/DocumentBounds.h"

namespace xmlbounds {
namespace {

// Opening and closing text of one kind of markup that the scan jumps over.
struct Skipped {
    std::string_view start;
    std::string_view end;
};

// Markup that holds no attributes, longest openings first ("<!--" before "<!").
constexpr Skipped kSkipped[] = {
    {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}, {"</", ">"},
};

std::string MoreThan(size_t bound, const char* what) {
    return "The document has more than " + std::to_string(bound) + " " + what + ".";
}

}  // namespace

std::string ExceededBound(std::string_view document, const DocumentBounds& bounds) {
    if (document.size() > bounds.bytes)
        return "The document is larger than " + std::to_string(bounds.bytes) + " bytes.";
    size_t elements = 0;
    size_t attributes = 0;
    size_t at = 0;
    while ((at = document.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = document.substr(at);
        bool skipped = false;
        for (const Skipped& markup : kSkipped) {
            if (rest.substr(0, markup.start.size()) != markup.start)
                continue;
            // The close is searched for only after the opening, so in "<!-->" the dashes of the
            // opening cannot also end the comment.
            const size_t end = document.find(markup.end, at + markup.start.size());
            if (end == std::string_view::npos)
                return std::string();
            at = end + markup.end.size();
            skipped = true;
            break;
        }
        if (skipped)
            continue;
        // Counted before compared: with a bound of 3, the fourth start tag returns.
        if (++elements > bounds.elements)
            return MoreThan(bounds.elements, "elements");
        // A start tag: up to its '>', values in quotes may hold any character.
        size_t own = 0;
        char quote = '\0';
        // A '>' inside quotes does not end the tag, so <a t="x>y" u=1> counts 2 attributes. The
        // loop stops on the tag's '>', where the next search for '<' starts.
        for (++at; at < document.size(); ++at) {
            const char c = document[at];
            if (quote != '\0') {
                if (c == quote)
                    quote = '\0';
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                // own restarts at zero for each tag, while attributes runs over the whole
                // document.
                if (++own > bounds.attributesPerElement)
                    return "An element has more than " + std::to_string(bounds.attributesPerElement) + " attributes.";
                if (++attributes > bounds.attributes)
                    return MoreThan(bounds.attributes, "attributes");
            } else if (c == '>') {
                break;
            }
        }
    }
    return std::string();
}

}  // namespace xmlbounds
