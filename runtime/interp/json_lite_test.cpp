#include "runtime/interp/json_lite_test.h"

#include <utility>

namespace {

struct Parser {
    std::string_view s;
    size_t i = 0;

    void ws()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }
    bool lit(std::string_view word)
    {
        if (s.substr(i, word.size()) != word)
            return false;
        i += word.size();
        return true;
    }
    bool string(std::string& out)
    {
        if (i >= s.size() || s[i] != '"')
            return false;
        ++i;
        while (i < s.size() && s[i] != '"') {
            if (s[i] == '\\') {
                if (++i >= s.size())
                    return false;
                char c = s[i];
                out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
                ++i;
                continue;
            }
            out.push_back(s[i++]);
        }
        if (i >= s.size())
            return false;
        ++i;
        return true;
    }
    bool value(JsonValue& v, int depth)
    {
        if (depth > 32)
            return false;
        ws();
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c == '{') {
            v.type = JsonValue::Object;
            ++i;
            ws();
            if (i < s.size() && s[i] == '}') {
                ++i;
                return true;
            }
            for (;;) {
                ws();
                std::string key;
                if (!string(key))
                    return false;
                ws();
                if (i >= s.size() || s[i] != ':')
                    return false;
                ++i;
                JsonValue item;
                if (!value(item, depth + 1))
                    return false;
                v.fields.push_back(JsonField{std::move(key), std::move(item)});
                ws();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == '}') {
                    ++i;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            v.type = JsonValue::Array;
            ++i;
            ws();
            if (i < s.size() && s[i] == ']') {
                ++i;
                return true;
            }
            for (;;) {
                JsonValue item;
                if (!value(item, depth + 1))
                    return false;
                v.items.push_back(std::move(item));
                ws();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == ']') {
                    ++i;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            v.type = JsonValue::String;
            return string(v.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.type = JsonValue::Number;
            bool negative = c == '-';
            if (negative)
                ++i;
            if (i >= s.size() || s[i] < '0' || s[i] > '9')
                return false;
            uint64_t n = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                n = n * 10 + static_cast<uint64_t>(s[i] - '0');
                ++i;
            }
            v.number = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
            return true;
        }
        if (lit("true")) {
            v.type = JsonValue::Bool;
            v.number = 1;
            return true;
        }
        if (lit("false")) {
            v.type = JsonValue::Bool;
            return true;
        }
        if (lit("null"))
            return true;
        return false;
    }
};

} // namespace

bool json_parse(std::string_view text, JsonValue& out)
{
    Parser p{text};
    out = JsonValue{};
    if (!p.value(out, 0))
        return false;
    p.ws();
    return p.i == text.size();
}
