// A value with a default that remembers whether it was ever set: options
// and symbols say "not given" apart from "given the default value".
#pragma once

namespace earth {

template <typename T> class optional
{
public:
    optional() : _set(false), _value(T()), _defaultValue(T()) {}
    optional(const T& defaultValue) : _set(false), _value(defaultValue), _defaultValue(defaultValue) {}
    optional(const T& defaultValue, const T& value) : _set(true), _value(value), _defaultValue(defaultValue) {}

    optional& operator=(const T& value)
    {
        _set = true;
        _value = value;
        return *this;
    }

    bool isSet() const { return _set; }
    // Back to unset, holding the default again.
    void unset()
    {
        _set = false;
        _value = _defaultValue;
    }
    // Sets a new default and unsets.
    void init(const T& defaultValue)
    {
        _defaultValue = defaultValue;
        unset();
    }

    // The value, set or not (the default while unset).
    const T& get() const { return _value; }
    const T& value() const { return _value; }
    const T& defaultValue() const { return _defaultValue; }
    // The value for writing; marks it set.
    T& mutable_value()
    {
        _set = true;
        return _value;
    }
    operator const T&() const { return _value; }
    const T& operator*() const { return _value; }
    const T* operator->() const { return &_value; }
    T* operator->() { return &mutable_value(); }

    bool operator==(const optional& rhs) const { return _set == rhs._set && _value == rhs._value; }
    bool operator!=(const optional& rhs) const { return !(*this == rhs); }
    bool operator==(const T& rhs) const { return _value == rhs; }
    bool operator!=(const T& rhs) const { return !(_value == rhs); }

private:
    bool _set;
    T _value;
    T _defaultValue;
};

} // namespace earth
