/*
 * Validators and message wording for the command line. WholeNumberCheck and NumberIn build CLI11
 * validators that accept by returning an empty string and refuse with a full "must be ..." text.
 * NearestName uses EditDistance to suggest a subcommand. UsageLine and WordedParseError shape
 * messages into the tool's style.
 */
#include "cli/Parsing.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/CommandFailure.h"

namespace mumblo::cli {

namespace {

// The whole of `text` as a whole number, or nothing.
std::optional<long long> WholeNumberOf(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    // from_chars rejects a leading '+', so one is skipped unless it is the whole text: "+7" gives
    // 7, and "+" fails.
    const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    const auto [at, error] = std::from_chars(begin, end, value);
    // Trailing text ("12x") or a value past long long's range gives nothing, and so does an empty
    // text.
    if (error != std::errc() || at != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string Number(double value) {
    char text[32];
    // %g keeps bounds short: 0.5 prints as "0.5" and 40.0 as "40".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

CLI::Validator WholeNumberCheck(long long lowest, long long highest, std::string must) {
    return CLI::Validator(
        [lowest, highest, must](std::string& given) {
            const std::optional<long long> value = WholeNumberOf(given);
            return value && *value >= lowest && *value <= highest ? std::string() : must;
        },
        "");
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // One row stands in for the previous one: diagonal keeps the old row[j - 1], the cell up
        // and to the left. "kitten" to "sitting" gives 3.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string Alternatives(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Commas between names and "or" before the last: {a, b, c} gives "a, b or c"; one name
        // stands alone, and none gives an empty text.
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

CLI::Validator WholeNumberIn(long long lowest, long long highest) {
    return WholeNumberCheck(
        lowest, highest,
        "must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
}

CLI::Validator WholeNumberFrom(long long lowest) {
    return WholeNumberCheck(lowest, INT_MAX,
                            "must be a whole number from " + std::to_string(lowest) + " up");
}

CLI::Validator WholeNumber() {
    return WholeNumberCheck(INT_MIN, INT_MAX, "must be a whole number");
}

CLI::Validator NumberIn(double lowest, double highest) {
    const std::string must = "must be a number from " + Number(lowest) + " to " + Number(highest);
    return CLI::Validator(
        [lowest, highest, must](std::string& given) {
            char* end = nullptr;
            // strtod skips leading spaces and reads forms such as "1e1"; the end check refuses
            // trailing text, and isfinite refuses "inf" and "nan".
            const double value = std::strtod(given.c_str(), &end);
            const bool whole = !given.empty() && end == given.c_str() + given.size();
            return whole && std::isfinite(value) && value >= lowest && value <= highest
                       ? std::string()
                       : must;
        },
        "");
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) {
        names.push_back(command->get_name());
    }
    return names;
}

std::string NearestName(const std::string& given, const std::vector<std::string>& names) {
    std::string nearest;
    std::size_t best = SIZE_MAX;
    for (const std::string& name : names) {
        // Only `given` is lowered, while names are compared as they stand; on a tie the earlier
        // name is kept.
        const std::size_t distance = EditDistance(CLI::detail::to_lower(given), name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    // A third of the given length, at least one: "exprot" (6 letters) allows 2, enough to reach
    // "export". With no names, best stays SIZE_MAX and nothing is suggested.
    const std::size_t allowed = std::max<std::size_t>(1, given.size() / 3);
    return best <= allowed ? nearest : std::string();
}

std::string UsageLine(const std::string& reason, const std::string& command) {
    // A reason already ending in '?' or '.' gets no second full stop.
    const bool ended = !reason.empty() && (reason.back() == '?' || reason.back() == '.');
    return reason + (ended ? " Run '" : ". Run '") + std::string(kProgramName) +
           (command.empty() ? "" : " ") + command + " --help'";
}

std::string WordedParseError(const std::string& message) {
    std::string text = message;
    // Only the colon of the first ": must be " is erased, turning "--x: must be" into "--x must
    // be".
    if (const std::size_t colon = text.find(": must be "); colon != std::string::npos) {
        text.erase(colon, 1);
    }
    // The first letter is lowered only when the second is not a capital, so a word like "WAV"
    // keeps its case.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1]))) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace mumblo::cli
