/*
 * Turns a JSON text into a tree of Value by recursive descent, and writes strings back as JSON
 * literals. Parse runs one Parser over the whole text. parseValue looks at the next character and
 * hands off to the object, array, string, word or number reader, and objects and arrays call
 * parseValue again one level deeper. All readers share one position in the text, a count of the
 * values read and the first error message. Each reader returns false on a fault and callers pass
 * that straight up, so parsing stops at the first fault; depth and value count are capped so
 * recursion and memory stay bounded.
 */
#include "cues/Json.h"

#include <charconv>
#include <cstdint>

namespace mumblo::cues::json {

namespace {

// The top value is at depth 0 and each object or array adds one for what it holds; a value found
// at depth 65 is refused, which also bounds the recursion of parseValue.
constexpr int kMaxDepth = 64;
// Far more values than any cue list of a one-minute talk holds (a few per cue, one cue a tick at
// most); a text of more is no cue list, and parsing it would take memory in proportion.
constexpr std::size_t kMostValues = 100'000;

// Meant for one parseAll over one text: its position, value count and error are never reset.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // False with error() set when the text is no JSON value.
    bool parseAll(Value& out) {
        if (!parseValue(out, 0)) {
            return false;
        }
        skipSpace();
        // Whitespace after the value is allowed and anything else is not: "1 2" fails here, with
        // the position on the 2.
        return at_ == text_.size() || fail("text after the end of the JSON value");
    }
    const std::string& error() const { return error_; }

private:
    // Counts every value read, containers included, so "[1,2]" counts 3; parseValue checks it
    // against kMostValues.
    std::size_t values_ = 0;
    bool fail(std::string_view why) {
        // Only the first fault is recorded, so the message raised deepest in the recursion is the
        // one reported.
        if (error_.empty()) {
            int line = 1;
            for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
                line += text_[i] == '\n';
            }
            error_ = "line " + std::to_string(line) + ": " + std::string(why);
        }
        return false;
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Skips whitespace first, so callers can test for punctuation right after a value.
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Skips no whitespace; parseValue has already done so before the words are tried.
    bool takeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    bool parseValue(Value& out, int depth) {
        if (depth > kMaxDepth) {
            return fail("nested too deeply");
        }
        // Every call counts, so the cap also covers values nested in objects and arrays.
        if (++values_ > kMostValues) {
            return fail("more values than any cue list holds");
        }
        skipSpace();
        if (at_ >= text_.size()) {
            return fail("unexpected end of the text");
        }
        const char c = text_[at_];
        if (c == '{') {
            return parseObject(out, depth);
        }
        if (c == '[') {
            return parseArray(out, depth);
        }
        if (c == '"') {
            std::string s;
            if (!parseString(s)) {
                return false;
            }
            out.data = std::move(s);
            return true;
        }
        if (takeWord("true")) {
            out.data = true;
            return true;
        }
        if (takeWord("false")) {
            out.data = false;
            return true;
        }
        if (takeWord("null")) {
            out.data = nullptr;
            return true;
        }
        // Whatever starts no container, string or word is tried as a number; parseNumber reports
        // "expected a value" when it is no number either.
        return parseNumber(out);
    }

    bool parseObject(Value& out, int depth) {
        ++at_;  // {
        Object object;
        // An empty "{}" ends here; otherwise a member must follow every comma, so {"a":1,} fails
        // at the missing name.
        if (!take('}')) {
            do {
                skipSpace();
                std::string name;
                if (at_ >= text_.size() || text_[at_] != '"') {
                    return fail("expected a member name in quotes");
                }
                if (!parseString(name)) {
                    return false;
                }
                if (!take(':')) {
                    return fail("expected \":\" after a member name");
                }
                Value member;
                if (!parseValue(member, depth + 1)) {
                    return false;
                }
                // A repeated name replaces the earlier value, so {"a":1,"a":2} keeps 2.
                object[std::move(name)] = std::move(member);
            } while (take(','));
            if (!take('}')) {
                return fail("expected \",\" or \"}\" in an object");
            }
        }
        out.data = std::move(object);
        return true;
    }

    bool parseArray(Value& out, int depth) {
        ++at_;  // [
        Array array;
        // "[]" ends here, and "[1,]" fails in parseValue, which finds "]" where a value should be.
        if (!take(']')) {
            do {
                Value element;
                if (!parseValue(element, depth + 1)) {
                    return false;
                }
                array.push_back(std::move(element));
            } while (take(','));
            if (!take(']')) {
                return fail("expected \",\" or \"]\" in an array");
            }
        }
        out.data = std::move(array);
        return true;
    }

    bool parseHex4(std::uint32_t& code) {
        if (at_ + 4 > text_.size()) {
            return fail("unfinished \\u escape");
        }
        // from_chars stops at the first non-hex character, so the end check is what demands
        // exactly four digits: "00g1" stops after two and is refused.
        const auto [end, ec] =
            std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
        if (ec != std::errc() || end != text_.data() + at_ + 4) {
            return fail("bad \\u escape");
        }
        at_ += 4;
        return true;
    }

    // Encodes a code point up to 0x10FFFF as one to four UTF-8 bytes; for example 0xE9 becomes C3
    // A9.
    static void AppendUtf8(std::string& s, std::uint32_t code) {
        if (code < 0x80) {
            s += static_cast<char>(code);
        } else if (code < 0x800) {
            s += static_cast<char>(0xC0 | code >> 6);
            s += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            s += static_cast<char>(0xE0 | code >> 12);
            s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | code >> 18);
            s += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool parseString(std::string& out) {
        // Called with the position on the quote; bytes other than controls and backslashes are
        // copied as they stand until the closing quote.
        ++at_;  // opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return fail("control character inside a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                // A backslash as the last byte ends the loop and is reported as an unfinished
                // string.
                break;
            }
            const char e = text_[at_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!parseHex4(code)) {
                        return false;
                    }
                    if (code >= 0xD800 && code < 0xDC00 && takeWord("\\u")) {
                        std::uint32_t low = 0;
                        if (!parseHex4(low)) {
                            return false;
                        }
                        if (low < 0xDC00 || low >= 0xE000) {
                            return fail("bad surrogate pair");
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xD800 && code < 0xE000) {
                        return fail("lone surrogate");
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    return fail("bad escape in a string");
            }
        }
        return fail("unfinished string");
    }

    // JSON's grammar is checked by hand first and only the checked span is converted, so spellings
    // from_chars would take, such as inf, nan or 012, never reach it.
    bool parseNumber(Value& out) {
        // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = at_;
        auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ - from;
        };
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const std::size_t intStart = at_;
        const std::size_t whole = digits();
        // A leading zero may only stand alone: "0" and "0.5" pass, "012" does not. With no digits
        // at all the position goes back to the start, so the message points where the value should
        // be.
        if (whole == 0 || (whole > 1 && text_[intStart] == '0')) {
            at_ = start;
            return fail("expected a value");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) {
                return fail("bad number");
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (digits() == 0) {
                return fail("bad number");
            }
        }
        double number = 0;
        // from_chars reports result_out_of_range for a number too large for a double, such as
        // 1e999, which is then refused as a bad number.
        const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + at_, number);
        if (ec != std::errc() || end != text_.data() + at_) {
            return fail("bad number");
        }
        out.data = number;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

}  // namespace

// Object's transparent comparator lets find take the string_view without building a string; a
// value that is no object has no members.
const Value* Value::member(std::string_view name) const {
    const Object* members = object();
    if (members == nullptr) {
        return nullptr;
    }
    const auto found = members->find(name);
    return found == members->end() ? nullptr : &found->second;
}

Result<Value> Parse(std::string_view text) {
    Parser parser(text);
    Result<Value> parsed = Value{};
    // On a fault the partly built value is dropped and the parser's first message becomes a
    // Damaged failure.
    if (!parser.parseAll(parsed.value())) {
        return Failure{parser.error(), ErrorKind::Damaged, {}};
    }
    return parsed;
}

// Only the quote, the backslash and control characters are rewritten; '/' and bytes from 0x80 up
// pass through unchanged.
std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    quoted += "\\u00";
                    quoted += hex[(c >> 4) & 0xF];
                    quoted += hex[c & 0xF];
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

}  // namespace mumblo::cues::json
