#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/Result.h"

namespace mumblo::cues::json {

// A parsed JSON value. Numbers are doubles; object members keep the last of repeated names.
struct Value;
using Object = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;

struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data;

    const Object* object() const { return std::get_if<Object>(&data); }
    const Array* array() const { return std::get_if<Array>(&data); }
    const double* number() const { return std::get_if<double>(&data); }
    const std::string* string() const { return std::get_if<std::string>(&data); }
    // The member `name` of an object, or nullptr.
    const Value* member(std::string_view name) const;
};

// Parses a whole JSON text (RFC 8259). A text that is no JSON, or nests deeper than 64 levels, is
// refused as Damaged with a message giving the line of the fault ("line N: why").
Result<Value> Parse(std::string_view text);

// `text` as a JSON string literal, quotes included. Bytes are passed through as they stand, so text
// in UTF-8 stays UTF-8; quotes, backslashes and control characters are escaped.
std::string Quote(std::string_view text);

}  // namespace mumblo::cues::json
