#pragma once
// A small JSON reader for the test vectors: objects, arrays, integers, strings, literals.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
    enum Type { Null, Number, String, Array, Object, Bool } type = Null;
    int64_t number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> fields;

    const JsonValue* get(std::string_view key) const
    {
        for (const auto& f : fields)
            if (f.first == key)
                return &f.second;
        return nullptr;
    }
};

// Parses one JSON document; false on malformed input.
bool json_parse(std::string_view text, JsonValue& out);
