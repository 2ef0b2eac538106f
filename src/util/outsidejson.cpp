/*
 * Reads JSON of unknown size, depth and shape, and hands out single fields by type. parse() checks
 * the raw bytes first, then lets nlohmann build the value while a callback watches for repeated
 * keys; a refusal comes back as a Result with its reason. text(), integer() and array() pick
 * fields from the value and answer a missing or mistyped one with nothing. No state is kept
 * between calls.
 */
#include "util/outsidejson.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace outsidejson {

namespace {

// Thrown by the parser's callback; caught in parse() alone.
struct DuplicateKey {
    std::string key;
};

} // namespace

int nestingDepth(const QByteArray& bytes)
{
    // One pass without recursion, so input far too deep for the parser can still be measured. An
    // unmatched closer takes depth below zero, but the parser stops at that same closer.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            // Covers just the one character after a backslash: in "a\\" the second backslash is
            // used up, so the quote after it ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

Result<Value> parse(const QByteArray& bytes)
{
    if (bytes.size() > kMaxBytes)
        return Result<Value>::failure(QStringLiteral("it is larger than %1 bytes").arg(kMaxBytes));
    if (bytes.contains('\0'))
        return Result<Value>::failure(QStringLiteral("it holds a NUL byte, which JSON never does"));
    if (nestingDepth(bytes) > kMaxDepth)
        return Result<Value>::failure(QStringLiteral("it is nested more than %1 deep").arg(kMaxDepth));

    // The keys of each object open at the moment, innermost last.
    std::vector<std::set<std::string>> open;
    // Each object has a key set of its own, so {"a":{"a":1}} passes while {"a":1,"a":2} throws at
    // the second key. Returning true keeps the value.
    const Value::parser_callback_t refuseTwice = [&open](int, Value::parse_event_t event, Value& parsed) {
        switch (event) {
        case Value::parse_event_t::object_start:
            open.emplace_back();
            break;
        case Value::parse_event_t::object_end:
            if (!open.empty())
                open.pop_back();
            break;
        case Value::parse_event_t::key:
            if (!open.empty() && parsed.is_string() && !open.back().insert(parsed.get<std::string>()).second)
                throw DuplicateKey {parsed.get<std::string>()};
            break;
        default:
            break;
        }
        return true;
    };
    // parse_error derives from exception, so its handler has to come first to report the byte. The
    // last one takes what else the library throws, such as a number too large for a double.
    try {
        return Value::parse(bytes.constData(), bytes.constData() + bytes.size(), refuseTwice);
    } catch (const DuplicateKey& twice) {
        return Result<Value>::failure(QStringLiteral("it names the key \"%1\" twice in one object")
                                          .arg(QString::fromStdString(twice.key)));
    } catch (const Value::parse_error& e) {
        return Result<Value>::failure(QStringLiteral("it is not valid JSON (error at byte %1)").arg(e.byte));
    } catch (const Value::exception&) {
        return Result<Value>::failure(QStringLiteral("it is not valid JSON"));
    }
}

std::optional<QString> text(const Value& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

std::optional<qint64> integer(const Value& object, const char* key, qint64 least, qint64 most)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    // Unsigned first: a value above what qint64 holds must not wrap into range.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // 18446744073709551615 would become -1 in a qint64 and pass a range that holds -1.
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        const auto signedValue = qint64(value);
        return signedValue >= least && signedValue <= most ? std::optional<qint64>(signedValue)
                                                           : std::nullopt;
    }
    // From parse(), only negative numbers get here; 1.0 is a float and falls through to nullopt.
    if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        return value >= least && value <= most ? std::optional<qint64>(value) : std::nullopt;
    }
    return std::nullopt;
}

// The pointer leads into object itself, so it lasts only while that value lives unchanged.
const Value* array(const Value& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

} // namespace outsidejson
