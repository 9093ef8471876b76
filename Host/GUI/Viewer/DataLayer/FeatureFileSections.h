// The sections of one node map's text in a feature file. Step lines ("[SEQUENCE_STEP]"
// and anything after it) divide the text into sections; a line of 87 '<' or the end of
// the stream ends it. Empty lines are dropped; every other line is kept with '\n', also a
// last line that has none.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace FeatureFileSections {

struct Section {
    std::string text;      // never empty
    bool endsAtStep;       // ended by a step line, not by the end of the node map's text
};

enum class End {
    EndOfStream,
    Separator,  // the stream continues with the next node map's text
    ReadError,  // the stream failed before its end; the sections read are incomplete
};

struct NodeMapText {
    std::vector<Section> sections;
    End end = End::EndOfStream;
};

NodeMapText read(std::istream& in);

}  // namespace FeatureFileSections
