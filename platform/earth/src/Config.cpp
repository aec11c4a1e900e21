/*
 * Looks up, changes and prints a tree in which each Config holds a key, a text value and a list of
 * child nodes. Reads, set() and remove() compare keys through keyMatches(), so all of them ignore
 * case. The typed readers rest on value(), which gives the text of the first matching child, and
 * toXML() walks the tree recursively.
 */
#include <earth/Config.h>

#include "XmlEscape.h"

#include <algorithm>
#include <cctype>

namespace earth {

bool Config::keyMatches(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

ConfigSet Config::children(const std::string& key) const
{
    ConfigSet out;
    for (const Config& c : _children)
        if (keyMatches(c._key, key))
            out.push_back(c);
    return out;
}

bool Config::hasChild(const std::string& key) const
{
    return child_ptr(key) != nullptr;
}

const Config& Config::child(const std::string& key) const
{
    // One shared empty node stands in for a missing child, so calls can be chained without null
    // tests, and value() of an absent key is an empty string.
    static const Config emptyConfig;
    const Config* c = child_ptr(key);
    return c ? *c : emptyConfig;
}

const Config* Config::child_ptr(const std::string& key) const
{
    for (const Config& c : _children)
        if (keyMatches(c._key, key))
            return &c;
    return nullptr;
}

Config* Config::mutable_child(const std::string& key)
{
    for (Config& c : _children)
        if (keyMatches(c._key, key))
            return &c;
    return nullptr;
}

std::string Config::value(const std::string& key) const
{
    return child(key)._value;
}

// The fallback is returned for a missing key, an empty value and an unrecognised word alike.
bool Config::boolValue(const std::string& key, bool fallback) const
{
    std::string v = value(key);
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (v == "true" || v == "yes" || v == "on" || v == "1")
        return true;
    if (v == "false" || v == "no" || v == "off" || v == "0")
        return false;
    return fallback;
}

bool Config::getIfSet(const std::string& key, optional<std::string>& out) const
{
    if (!hasValue(key))
        return false;
    out = value(key);
    return true;
}

bool Config::getIfSet(const std::string& key, optional<bool>& out) const
{
    if (!hasValue(key))
        return false;
    const int unknown = -1;
    // Asking twice with opposite fallbacks exposes unrecognised text. "maybe" gives false, then
    // true, so it is unknown and out stays untouched; "off" gives false both times, so it is 0.
    const int v = boolValue(key, false) ? 1 : (boolValue(key, true) ? unknown : 0);
    if (v == unknown)
        return false;
    out = v == 1;
    return true;
}

void Config::addIfSet(const std::string& key, const optional<bool>& in)
{
    if (in.isSet())
        set(key, in.get() ? "true" : "false");
}

void Config::set(const std::string& key, const std::string& value)
{
    set(Config(key, value));
}

// Replaces every child with the same key by this one, which goes to the end of the list.
void Config::set(const Config& conf)
{
    remove(conf._key);
    _children.push_back(conf);
}

void Config::remove(const std::string& key)
{
    _children.remove_if([&](const Config& c) { return keyMatches(c._key, key); });
}

std::string xmlEscape(const std::string& s)
{
    std::string out;
    // Working character by character keeps the ampersands of the added entities from being escaped
    // again.
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {
void write(const Config& c, int indent, std::string& out)
{
    const std::string pad(indent * 2, ' ');
    out += pad + "<" + c.key() + ">";
    // A leaf goes on one line; otherwise the children follow, each level indented by two more
    // spaces.
    if (c.children().empty()) {
        out += xmlEscape(c.value()) + "</" + c.key() + ">\n";
        return;
    }
    out += xmlEscape(c.value()) + "\n";
    for (const Config& ch : c.children())
        write(ch, indent + 1, out);
    out += pad + "</" + c.key() + ">\n";
}
} // namespace

std::string Config::toXML() const
{
    std::string out;
    write(*this, 0, out);
    return out;
}

} // namespace earth
