/*
 * Maps the mouth-shape names of cue files to one of the two pictures, keyed in lower case so the
 * case of a name never matters. Standard seeds the common names, and addFromText reads a map file
 * that adds to or overrides them.
 */
#include "cues/ShapeMap.h"

#include <cctype>
#include <vector>

#include "cues/TextLines.h"

namespace mumblo::cues {

namespace {

std::string Lower(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        // Each byte is cast to unsigned char first because tolower is undefined for negative
        // values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

}  // namespace

ShapeMap ShapeMap::Standard(Picture b) {
    ShapeMap map;
    for (const char* name : {"A", "X", "G", "rest", "MBP", "etc", "FV"}) {
        map.set(name, Picture::First);
    }
    for (const char* name : {"C", "D", "E", "F", "H", "AI", "O", "U", "L", "WQ"}) {
        map.set(name, Picture::Second);
    }
    map.set("B", b);
    return map;
}

void ShapeMap::set(std::string_view name, Picture picture) {
    // Both set and find lower the name, so "ai", "AI" and "Ai" name one entry.
    pictures_[Lower(name)] = picture;
}

std::optional<Picture> ShapeMap::find(std::string_view name) const {
    const auto found = pictures_.find(Lower(name));
    if (found == pictures_.end()) {
        return std::nullopt;
    }
    return found->second;
}

Result<> ShapeMap::addFromText(std::string_view text) {
    // Every line is checked before any is applied, so a bad line anywhere leaves the map as it
    // was.
    std::vector<std::pair<std::string, Picture>> entries;
    for (const Line& line : SplitLines(text)) {
        const std::vector<std::string_view> words = SplitWords(line.text);
        if (words.empty() || words[0].starts_with('#')) {
            continue;
        }
        // Any word count other than two yields the empty string and fails the check below: "X open
        // extra" and a lone "X" are both refused.
        const std::string picture = words.size() == 2 ? Lower(words[1]) : std::string();
        if (picture != "open" && picture != "closed") {
            return Failure{"line " + std::to_string(line.number) +
                               ": expected a shape name followed by \"open\" or \"closed\"",
                           ErrorKind::Damaged,
                           {}};
        }
        // "open" is the second picture and "closed" the first: "AI Open" sets "ai" to
        // Picture::Second.
        entries.emplace_back(std::string(words[0]),
                             picture == "open" ? Picture::Second : Picture::First);
    }
    for (const auto& [name, picture] : entries) {
        set(name, picture);
    }
    return {};
}

}  // namespace mumblo::cues
