// The driver's answers are JSON lines read by Python's json module; window
// texts are Windows wide strings, so this file owns the one conversion to
// UTF-8 and the escaping, and keeps comma placement out of the callers.
#include "driver.h"

#include <stdio.h>

// Places the comma a value needs: none right after a key, none for the first item of the innermost
// open bracket, one before every later item, and none at top level. Tracing {"ok":true,"x":1}: key
// "ok" finds its bracket fresh, true follows its key, and key "x" finds the bracket no longer
// fresh, so it gets the comma.
static void JsonSeparate(JsonWriter &json)
{
    if (json.afterKey) {
        json.afterKey = false;
        return;
    }
    if (!json.fresh.empty()) {
        if (!json.fresh.back())
            json.text += ',';
        json.fresh.back() = false;
    }
}

// A bracket is itself an item of the enclosing one, so it is separated before it opens a fresh
// level of its own.
void JsonOpen(JsonWriter &json, char bracket)
{
    JsonSeparate(json);
    json.text += bracket;
    json.fresh.push_back(true);
}

// No separator here; each close must pair with an open, and the character is written as given.
void JsonClose(JsonWriter &json, char bracket)
{
    json.text += bracket;
    json.fresh.pop_back();
}

static std::string WideToUtf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    // The first call measures and the second fills a string of exactly that size; with explicit
    // lengths no terminator is counted.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring Utf8ToWide(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size);
    return out;
}

static void JsonQuoted(JsonWriter &json, const std::string &utf8)
{
    json.text += '"';
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            json.text += '\\';
            json.text += (char)c;
        } else if (c == '\n') {
            json.text += "\\n";
        } else if (c == '\r') {
            json.text += "\\r";
        } else if (c == '\t') {
            json.text += "\\t";
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            json.text += escape;
        } else {
            json.text += (char)c;
        }
    }
    json.text += '"';
}

void JsonKey(JsonWriter &json, const char *key)
{
    JsonSeparate(json);
    JsonQuoted(json, key);
    json.text += ':';
    json.afterKey = true;
}

void JsonString(JsonWriter &json, const std::wstring &value)
{
    JsonSeparate(json);
    JsonQuoted(json, WideToUtf8(value));
}

void JsonAscii(JsonWriter &json, const char *value)
{
    JsonSeparate(json);
    JsonQuoted(json, value);
}

void JsonNumber(JsonWriter &json, long long value)
{
    JsonSeparate(json);
    json.text += std::to_string(value);
}

void JsonBool(JsonWriter &json, bool value)
{
    JsonSeparate(json);
    json.text += value ? "true" : "false";
}

void JsonNull(JsonWriter &json)
{
    JsonSeparate(json);
    json.text += "null";
}

void JsonHandle(JsonWriter &json, HWND window)
{
    if (!window) {
        JsonNull(json);
        return;
    }
    char text[32];
    // The "0x" hexadecimal form is what the driver's commands read back with strtoull base 0.
    snprintf(text, sizeof text, "0x%llx", (unsigned long long)(ULONG_PTR)window);
    JsonAscii(json, text);
}
