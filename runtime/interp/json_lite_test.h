#pragma once
// A small JSON reader for the test vectors: objects, arrays, integers, strings, literals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JsonField;

struct JsonValue {
    enum Type { Null, Number, String, Array, Object, Bool } type = Null;
    int64_t number = 0;
    std::string text;
    std::vector<JsonValue> items;
    // A vector of an incomplete type is fine; a std::pair of one does not compile with clang.
    std::vector<JsonField> fields;

    const JsonValue* get(std::string_view key) const;
};

struct JsonField {
    std::string first;
    JsonValue second;
};

inline const JsonValue* JsonValue::get(std::string_view key) const
{
    for (const auto& f : fields)
        if (f.first == key)
            return &f.second;
    return nullptr;
}

// Parses one JSON document; false on malformed input.
bool json_parse(std::string_view text, JsonValue& out);
