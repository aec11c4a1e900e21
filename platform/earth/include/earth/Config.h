// A small configuration tree: every node has a key, a text value and
// ordered children. XML elements map onto it (attributes become children).
// Keys match without regard to ASCII case: files written by hand and by
// other tools mix "viewEye", "vieweye" and "TileMap".
#pragma once

#include <earth/Export.h>
#include <earth/Optional.h>

#include <list>
#include <locale>
#include <sstream>
#include <string>

namespace earth {

class Config;
typedef std::list<Config> ConfigSet;

class EARTH_EXPORT Config
{
public:
    Config() = default;
    explicit Config(const std::string& key) : _key(key) {}
    Config(const std::string& key, const std::string& value) : _key(key), _value(value) {}

    const std::string& key() const { return _key; }
    const std::string& value() const { return _value; }
    void setKey(const std::string& key) { _key = key; }
    void setValue(const std::string& value) { _value = value; }
    bool empty() const { return _key.empty() && _value.empty() && _children.empty(); }
    bool isSimple() const { return !_key.empty() && !_value.empty() && _children.empty(); }

    const ConfigSet& children() const { return _children; }
    ConfigSet& children() { return _children; }
    // The children with a key, in order.
    ConfigSet children(const std::string& key) const;
    bool hasChild(const std::string& key) const;
    // The first child with a key; an empty Config when there is none.
    const Config& child(const std::string& key) const;
    const Config* child_ptr(const std::string& key) const;
    Config* mutable_child(const std::string& key);
    // The value of the first child with a key; empty text when none.
    std::string value(const std::string& key) const;
    bool hasValue(const std::string& key) const { return !value(key).empty(); }

    // Numbers and flags read from a child's value.
    template <typename T> T value(const std::string& key, T fallback) const
    {
        const std::string v = value(key);
        if (v.empty())
            return fallback;
        std::istringstream s(v);
        T out;
        return (s >> out) ? out : fallback;
    }
    bool boolValue(const std::string& key, bool fallback) const;

    // Fills an optional from a child's value when the child is there (and,
    // for numbers, readable); the optional stays as it is otherwise.
    template <typename T> bool getIfSet(const std::string& key, optional<T>& out) const
    {
        if (!hasValue(key))
            return false;
        std::istringstream s(value(key));
        T v;
        if (!(s >> v))
            return false;
        out = v;
        return true;
    }
    bool getIfSet(const std::string& key, optional<std::string>& out) const;
    bool getIfSet(const std::string& key, optional<bool>& out) const;
    // Sets a child from an optional that is set (numbers in the C locale).
    template <typename T> void addIfSet(const std::string& key, const optional<T>& in)
    {
        if (in.isSet()) {
            std::ostringstream s;
            s.imbue(std::locale::classic());
            s.precision(17);
            s << in.get();
            set(key, s.str());
        }
    }
    void addIfSet(const std::string& key, const optional<bool>& in);

    void add(const Config& conf) { _children.push_back(conf); }
    void add(const std::string& key, const std::string& value) { _children.emplace_back(key, value); }
    // Replaces every child of that key by one.
    void set(const std::string& key, const std::string& value);
    void set(const Config& conf);
    void remove(const std::string& key);

    // Indented XML text of the tree (for logs and files).
    std::string toXML() const;

    // Whether two keys name the same thing (ASCII case ignored).
    static bool keyMatches(const std::string& a, const std::string& b);

private:
    std::string _key, _value;
    ConfigSet _children;
};

// Options kept as a configuration tree; typed options classes derive from
// it and write their fields back in getConfig().
class EARTH_EXPORT ConfigOptions
{
public:
    ConfigOptions(const Config& conf = Config()) : _conf(conf) {}
    virtual ~ConfigOptions() = default;
    virtual Config getConfig() const { return _conf; }

protected:
    Config _conf;
};

} // namespace earth
