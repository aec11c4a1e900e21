// XML documents and elements (on TinyXML), convertible to Config trees.
#pragma once

#include <earth/Config.h>
#include <earth/Export.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace osgDB {
class Options;
}

namespace earth {

class XmlElement;

class EARTH_EXPORT XmlNode : public osg::Referenced
{
public:
    virtual bool isElement() const = 0;
    virtual bool isText() const = 0;
};

typedef std::vector<osg::ref_ptr<XmlNode>> XmlNodeList;
typedef std::map<std::string, std::string> XmlAttributes;

class EARTH_EXPORT XmlText : public XmlNode
{
public:
    explicit XmlText(const std::string& value) : _value(value) {}
    bool isElement() const override { return false; }
    bool isText() const override { return true; }
    const std::string& getValue() const { return _value; }

private:
    std::string _value;
};

class EARTH_EXPORT XmlElement : public XmlNode
{
public:
    explicit XmlElement(const std::string& name);
    XmlElement(const std::string& name, const XmlAttributes& attrs);
    explicit XmlElement(const Config& conf);

    bool isElement() const override { return true; }
    bool isText() const override { return false; }

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    XmlAttributes& getAttrs() { return _attrs; }
    const XmlAttributes& getAttrs() const { return _attrs; }
    std::string getAttr(const std::string& key) const;
    void setAttr(const std::string& key, const std::string& value) { _attrs[key] = value; }

    XmlNodeList& getChildren() { return _children; }
    const XmlNodeList& getChildren() const { return _children; }
    XmlElement* getSubElement(const std::string& name) const;
    std::string getText() const;
    std::string getSubElementText(const std::string& name) const;
    void addSubElement(const std::string& tag, const std::string& text);
    void addSubElement(const std::string& tag, const XmlAttributes& attrs, const std::string& text);

    Config getConfig() const;

protected:
    std::string _name;
    XmlAttributes _attrs;
    XmlNodeList _children;
};

class EARTH_EXPORT XmlDocument : public XmlElement
{
public:
    // A new document: an element "document" whose children become the
    // file's content when stored.
    XmlDocument();
    explicit XmlDocument(const Config& conf);

    // Null (and a log line) when the file is missing or not well-formed XML.
    // The loaded document is nameless; its children are the root elements.
    static XmlDocument* load(const std::string& location, const osgDB::Options* options = nullptr);
    static XmlDocument* load(std::istream& in, const osgDB::Options* options = nullptr);

    // Writes the document (its root element, or the children of a nameless
    // document) as UTF-8 XML.
    void store(std::ostream& out) const;

    const std::string& getSourceURI() const { return _source; }

private:
    std::string _source;
};

} // namespace earth
