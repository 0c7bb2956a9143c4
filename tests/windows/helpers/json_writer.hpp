#pragma once

// A small JSON writer for the test helpers' reports (UTF-16 text goes out as UTF-8).
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

class JsonWriter {
public:
    JsonWriter& begin_object() { return open('{'); }
    JsonWriter& end_object() { return close('}'); }
    JsonWriter& begin_array() { return open('['); }
    JsonWriter& end_array() { return close(']'); }

    JsonWriter& key(std::string_view name) {
        comma();
        quote(name);
        out_ += ':';
        after_key_ = true;
        return *this;
    }
    JsonWriter& value(std::string_view text) {
        comma();
        quote(text);
        return *this;
    }
    JsonWriter& value(std::wstring_view text) { return value(std::string_view(utf8(text))); }
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const wchar_t* text) { return value(std::wstring_view(text)); }
    JsonWriter& value(long long number) {
        comma();
        out_ += std::to_string(number);
        return *this;
    }
    JsonWriter& value(bool flag) {
        comma();
        out_ += flag ? "true" : "false";
        return *this;
    }
    JsonWriter& null() {
        comma();
        out_ += "null";
        return *this;
    }
    template <typename Value>
    JsonWriter& field(std::string_view name, Value value_of_field) {
        key(name);
        return value(value_of_field);
    }

    [[nodiscard]] const std::string& text() const { return out_; }

    static std::string utf8(std::wstring_view text) {
        std::string converted(static_cast<std::size_t>(WideCharToMultiByte(
            CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                            static_cast<int>(converted.size()), nullptr, nullptr);
        return converted;
    }

private:
    JsonWriter& open(char bracket) {
        comma();
        out_ += bracket;
        first_ = true;
        return *this;
    }
    JsonWriter& close(char bracket) {
        out_ += bracket;
        first_ = false;
        return *this;
    }
    void comma() {
        if (after_key_) {
            after_key_ = false;
        } else if (!first_ && !out_.empty()) {
            out_ += ',';
        }
        first_ = false;
    }
    void quote(std::string_view text) {
        out_ += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out_ += escaped;
            } else {
                out_ += c;
            }
        }
        out_ += '"';
    }

    std::string out_;
    bool first_ = true;
    bool after_key_ = false;
};
