/*
 * Walks from one '<' to the next. Markup listed in kSkipped is jumped over to its closing
 * sequence. Anything else is read as a start tag, and its '=' signs outside quotes are counted up
 * to its '>'.
 */
#include "host/XmlAttributeBound.h"

namespace ProducerHost {

namespace {

struct Skipped {
    std::string_view start;
    std::string_view end;
};

// Markup that holds no attributes, longest openings first ("<!--" before "<!").
constexpr Skipped kSkipped[] = {
    {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}, {"</", ">"},
};

}  // namespace

bool hasElementWithMoreAttributes(std::string_view document, size_t limit) {
    size_t at = 0;
    while ((at = document.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = document.substr(at);
        bool skipped = false;
        for (const Skipped& markup : kSkipped) {
            if (rest.substr(0, markup.start.size()) != markup.start)
                continue;
            const size_t end = document.find(markup.end, at + markup.start.size());
            // Unterminated markup ends the scan with false, so nothing after it is counted.
            if (end == std::string_view::npos)
                return false;
            at = end + markup.end.size();
            skipped = true;
            break;
        }
        if (skipped)
            continue;
        // A start tag: up to its '>', values in quotes may hold any character.
        size_t attributes = 0;
        char quote = '\0';
        // Starts just after the '<'; a tag with no '>' runs to the end of the text.
        for (++at; at < document.size(); ++at) {
            const char c = document[at];
            // Inside quotes only the matching quote matters. In <a x="1=2>" y='3'>, two attributes
            // are counted and the quoted '>' does not end the tag.
            if (quote != '\0') {
                if (c == quote)
                    quote = '\0';
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                // With a limit of 2, the third '=' returns true at once.
                if (++attributes > limit)
                    return true;
            } else if (c == '>') {
                break;
            }
        }
    }
    return false;
}

}  // namespace ProducerHost
