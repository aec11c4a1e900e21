/*
 * Keeps XML as a tree of reference-counted elements and texts, and converts it to and from both
 * Config and TinyXML documents. Loading checks the nesting depth, lets TinyXML parse the text and
 * copies the result into XmlElement nodes through readElement; storing goes the other way through
 * writeElement. The document is itself an element, and whether its name is empty decides if it is
 * written as a tag of its own.
 */
#include <earth/XmlUtils.h>

#include "XmlInput.h"

#include <osg/Notify>

#include <tinyxml.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace earth {

XmlElement::XmlElement(const std::string& name) : _name(name) {}

XmlElement::XmlElement(const std::string& name, const XmlAttributes& attrs) : _name(name), _attrs(attrs) {}

// Simple children become attributes, so of two with the same key the later value wins. Other
// children become nested elements, and those without a key are dropped. The config's own value
// comes first, as a text node.
XmlElement::XmlElement(const Config& conf) : _name(conf.key())
{
    if (!conf.value().empty())
        _children.push_back(new XmlText(conf.value()));
    for (const Config& c : conf.children()) {
        if (c.isSimple())
            _attrs[c.key()] = c.value();
        else if (!c.key().empty())
            _children.push_back(new XmlElement(c));
    }
}

std::string XmlElement::getAttr(const std::string& key) const
{
    auto it = _attrs.find(key);
    return it == _attrs.end() ? std::string() : it->second;
}

// Looks at direct children and returns the first match; the pointer stays owned by this element.
XmlElement* XmlElement::getSubElement(const std::string& name) const
{
    for (const auto& n : _children) {
        if (n->isElement()) {
            XmlElement* e = static_cast<XmlElement*>(n.get());
            if (e->getName() == name)
                return e;
        }
    }
    return nullptr;
}

// Joins the direct text nodes and skips text inside sub-elements: a<b>x</b>c gives "ac".
std::string XmlElement::getText() const
{
    std::string text;
    for (const auto& n : _children)
        if (n->isText())
            text += static_cast<XmlText*>(n.get())->getValue();
    return text;
}

std::string XmlElement::getSubElementText(const std::string& name) const
{
    XmlElement* e = getSubElement(name);
    return e ? e->getText() : std::string();
}

void XmlElement::addSubElement(const std::string& tag, const std::string& text)
{
    addSubElement(tag, XmlAttributes(), text);
}

void XmlElement::addSubElement(const std::string& tag, const XmlAttributes& attrs, const std::string& text)
{
    osg::ref_ptr<XmlElement> e = new XmlElement(tag, attrs);
    if (!text.empty())
        e->getChildren().push_back(new XmlText(text));
    _children.push_back(e);
}

// Attributes and sub-elements both end up as children of the config, so the result no longer tells
// them apart.
Config XmlElement::getConfig() const
{
    Config conf(_name);
    for (const auto& a : _attrs)
        conf.add(a.first, a.second);
    for (const auto& n : _children) {
        if (n->isElement())
            conf.add(static_cast<XmlElement*>(n.get())->getConfig());
    }
    conf.setValue(getText());
    return conf;
}

XmlDocument::XmlDocument() : XmlElement("document") {}

XmlDocument::XmlDocument(const Config& conf) : XmlElement(conf) {}

namespace {

// Recurses once per nesting level; the depth check in load bounds this. Nodes other than elements
// and text, such as comments, are not carried over.
void readElement(const TiXmlElement* in, XmlElement* out)
{
    for (const TiXmlAttribute* a = in->FirstAttribute(); a; a = a->Next())
        out->setAttr(a->Name(), a->Value());
    for (const TiXmlNode* n = in->FirstChild(); n; n = n->NextSibling()) {
        if (const TiXmlElement* e = n->ToElement()) {
            osg::ref_ptr<XmlElement> child = new XmlElement(e->Value());
            readElement(e, child.get());
            out->getChildren().push_back(child);
        } else if (const TiXmlText* t = n->ToText()) {
            out->getChildren().push_back(new XmlText(t->Value()));
        }
    }
}

void writeElement(const XmlElement* in, TiXmlNode* parent)
{
    TiXmlElement* e = new TiXmlElement(in->getName());
    for (const auto& a : in->getAttrs())
        e->SetAttribute(a.first, a.second);
    for (const auto& n : in->getChildren()) {
        if (n->isElement())
            writeElement(static_cast<const XmlElement*>(n.get()), e);
        else
            e->LinkEndChild(new TiXmlText(static_cast<const XmlText*>(n.get())->getValue()));
    }
    // LinkEndChild hands the node to the parent, which deletes it, so nothing here frees e.
    parent->LinkEndChild(e);
}

// Documents are loaded from loader threads too; OSG's notice stream is one
// shared stream, so a line is written whole under a lock.
void notice(const std::string& line)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    OSG_NOTICE << line << std::endl;
}

} // namespace

XmlDocument* XmlDocument::load(std::istream& in, const osgDB::Options*)
{
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Must come before Parse, as the parser itself recurses with the nesting.
    if (!xmlDepthWithin(text)) {
        notice("earth: XML not readable: elements nested deeper than " + std::to_string(kMaxXmlDepth));
        return nullptr;
    }
    TiXmlDocument doc;
    doc.Parse(paddedForTinyXml(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error() || !doc.RootElement()) {
        notice(std::string("earth: XML not readable: ") + (doc.Error() ? doc.ErrorDesc() : "no root element"));
        return nullptr;
    }
    osg::ref_ptr<XmlDocument> out = new XmlDocument();
    // Clears the default name "document", so that store writes the loaded roots directly and not
    // inside an extra element.
    out->setName("");
    for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) {
        osg::ref_ptr<XmlElement> root = new XmlElement(e->Value());
        readElement(e, root.get());
        out->getChildren().push_back(root);
    }
    // release gives up the reference without deleting the object, so the caller must take it into
    // a ref_ptr.
    return out.release();
}

XmlDocument* XmlDocument::load(const std::string& location, const osgDB::Options* options)
{
    std::ifstream in(location.c_str(), std::ios::binary);
    if (!in) {
        notice("earth: XML file not found: " + location);
        return nullptr;
    }
    XmlDocument* doc = load(in, options);
    // _source is set on success alone. On failure the stream overload has already logged the
    // reason, and the notice here adds the location.
    if (doc)
        doc->_source = location;
    else
        notice("earth: XML file not loaded: " + location);
    return doc;
}

void XmlDocument::store(std::ostream& out) const
{
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // An unnamed document, as load returns it, writes its child elements at top level and leaves
    // out loose text. A named one, such as one built from a Config with a key, becomes the root
    // element itself.
    if (_name.empty()) {
        for (const auto& n : _children)
            if (n->isElement())
                writeElement(static_cast<const XmlElement*>(n.get()), &doc);
    } else {
        writeElement(this, &doc);
    }
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    doc.Accept(&printer);
    out << printer.Str();
}

} // namespace earth
