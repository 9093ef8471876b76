/*
 * Splits one node map's part of a feature file into sections, reading line by line with
 * std::getline. Non-empty lines collect in a buffer, and a step line or the end of the stream
 * flushes that buffer as a Section. A separator line flushes the buffer and stops, leaving the
 * stream at the start of the next node map's text.
 */
#include "FeatureFileSections.h"

#include <istream>

namespace FeatureFileSections {
namespace {

constexpr char kStepLine[] = "[SEQUENCE_STEP]";
constexpr size_t kStepLineLength = sizeof kStepLine - 1;
constexpr size_t kSeparatorLength = 87;

// This is a prefix match, so "[SEQUENCE_STEP] 3" also counts as a step line.
bool isStepLine(const std::string& line) { return line.compare(0, kStepLineLength, kStepLine) == 0; }

bool isSeparator(const std::string& line)
{
    return line.size() == kSeparatorLength && line.find_first_not_of('<') == std::string::npos;
}

}  // namespace

NodeMapText read(std::istream& in)
{
    NodeMapText text;
    std::string section;
    // An empty buffer, as after two step lines in a row, adds no section; the clear makes the
    // moved-from buffer reusable.
    const auto endSection = [&](bool atStep) {
        if (!section.empty())
            text.sections.push_back({std::move(section), atStep});
        section.clear();
    };
    std::string line;
    for (;;) {
        // A last line without '\n' arrives with the end of the stream and counts as a line.
        if (!std::getline(in, line)) {
            // Only failbit together with eof means the stream simply ended; anything else is a
            // read error.
            if (in.bad() || !in.eof()) {
                text.end = End::ReadError;
                return text;
            }
            // The last section ended with the text, not at a step line, so it gets endsAtStep
            // false.
            endSection(false);
            text.end = End::EndOfStream;
            return text;
        }
        if (isStepLine(line)) {
            endSection(true);
        } else if (isSeparator(line)) {
            endSection(false);
            text.end = End::Separator;
            return text;
        } else if (!line.empty()) {
            section += line;
            section += '\n';
        }
    }
}

}  // namespace FeatureFileSections
