#pragma once

#include "util/result.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The one reader of JSON that comes from outside the program's own settings:
// watch journals, report parts, manifests and test-mode sidecars. Each is
// bounded before it is believed, as the settings files are.
namespace outsidejson {

using Value = nlohmann::ordered_json;

// A settings file is a few kilobytes; these limits keep a stray huge or
// deeply nested file from exhausting memory or the stack (nlohmann's values
// copy and free themselves recursively).
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
constexpr int kMaxDepth = 64;

// The deepest nesting of objects and arrays in the bytes, strings skipped.
int nestingDepth(const QByteArray& bytes);

// All of `bytes` as one JSON value. Refused, with a reason that names no
// file: more than kMaxBytes, nested deeper than kMaxDepth, a NUL byte (the
// parser would end the input there), anything after the value, or an object
// that names a key twice.
Result<Value> parse(const QByteArray& bytes);

// A field read only when it has the type asked for; nullopt when it is
// missing or of another type (a number out of the range given included).
std::optional<QString> text(const Value& object, const char* key);
std::optional<qint64> integer(const Value& object, const char* key, qint64 least, qint64 most);
// The array under the key, or null.
const Value* array(const Value& object, const char* key);

} // namespace outsidejson
