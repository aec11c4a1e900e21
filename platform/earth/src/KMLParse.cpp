/*
 * Turns KML text into a list of styled features. parse() checks nesting depth and well-formedness,
 * then gives the tree to a Parser, which goes over it twice: first to gather shared styles, then
 * to turn placemarks into features, so a placemark may use a style that stands later in the text.
 * geometry() calls itself for the parts of a MultiGeometry and leaves coordinate text to
 * parseCoordinates(). A refusal stops the walk and comes back as false through the callers, and
 * the caller's Document is filled only after complete success.
 */
#include "KMLParse.h"
#include "XmlInput.h"

#include <tinyxml.h>

#include <charconv>
#include <map>

namespace earth {
namespace kml {

using namespace Symbology;

namespace {

// Element name without a namespace prefix ("kml:Placemark").
std::string localName(const TiXmlElement* e)
{
    const std::string n = e->Value();
    const size_t colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

// Looks at direct children only and returns the first match, or null. Names are compared without
// their prefix, so "kml:Style" is found as "Style".
const TiXmlElement* child(const TiXmlElement* e, const char* name)
{
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        if (localName(c) == name)
            return c;
    return nullptr;
}

// Accepts null, so text(child(e, "x")) gives an empty string for a missing element as well as for
// an empty one.
std::string text(const TiXmlElement* e)
{
    const char* t = e ? e->GetText() : nullptr;
    std::string s = t ? t : "";
    const size_t a = s.find_first_not_of(" \t\r\n");
    const size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The fields are optional so that a style can be laid over another: what is not given stays unset
// and does not hide an earlier value.
struct LookStyle
{
    optional<Color> line, poly;
    optional<float> width;
};

// Writes only the values it finds and leaves the rest of out alone; placemark() relies on this to
// merge an inline style into a shared one.
void readStyle(const TiXmlElement* style, LookStyle& out)
{
    if (const TiXmlElement* ls = child(style, "LineStyle")) {
        if (const TiXmlElement* c = child(ls, "color"))
            out.line = Color::fromABGR(text(c));
        if (const TiXmlElement* w = child(ls, "width")) {
            const std::string t = text(w);
            float v = 0;
            // A width that does not start with a number leaves the earlier value in place.
            // from_chars does not depend on the locale, so the decimal sign is a point everywhere.
            if (std::from_chars(t.data(), t.data() + t.size(), v).ec == std::errc())
                out.width = v;
        }
    }
    if (const TiXmlElement* ps = child(style, "PolyStyle"))
        if (const TiXmlElement* c = child(ps, "color"))
            out.poly = Color::fromABGR(text(c));
}

class Parser
{
public:
    Parser(Document& doc, std::string& why) : _doc(doc), _why(why) {}

    bool run(const TiXmlElement* root)
    {
        collectStyles(root);
        return walk(root);
    }

private:
    // Keys are stored with the leading "#", the form in which a styleUrl names them. Placemarks
    // are not entered, so an inline style never becomes a shared one, even with an id. If an id
    // occurs twice, the later Style overrides just the values it gives.
    void collectStyles(const TiXmlElement* e)
    {
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            const std::string n = localName(c);
            const char* id = c->Attribute("id");
            if (n == "Style" && id)
                readStyle(c, _styles[std::string("#") + id]);
            else if (n == "StyleMap" && id) {
                for (const TiXmlElement* pair = c->FirstChildElement(); pair; pair = pair->NextSiblingElement())
                    if (localName(pair) == "Pair" && text(child(pair, "key")) == "normal")
                        _styleMaps[std::string("#") + id] = text(child(pair, "styleUrl"));
            } else if (n != "Placemark")
                collectStyles(c);
        }
    }

    bool walk(const TiXmlElement* e)
    {
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            const std::string n = localName(c);
            if (n == "Placemark") {
                if (!placemark(c))
                    return false;
            } else if (n == "Document" || n == "Folder") {
                // The first name that is not empty wins, and an outer container is asked before
                // those inside it.
                if (_doc.name.empty())
                    _doc.name = text(child(c, "name"));
                if (!walk(c))
                    return false;
            }
        }
        return true;
    }

    bool placemark(const TiXmlElement* pm)
    {
        LookStyle look;
        std::string url = text(child(pm, "styleUrl"));
        // Resolves one step, from a StyleMap to its "normal" style. count() is asked first because
        // operator[] would insert an empty entry for an unknown url; such a url simply leaves the
        // look unset.
        if (_styleMaps.count(url))
            url = _styleMaps[url];
        if (_styles.count(url))
            look = _styles[url];
        // Comes after the shared style so that inline values win: a shared red line of width 3
        // with an inline width of 5 becomes a red line of width 5.
        if (const TiXmlElement* inlineStyle = child(pm, "Style"))
            readStyle(inlineStyle, look);

        for (const TiXmlElement* g = pm->FirstChildElement(); g; g = g->NextSiblingElement()) {
            osg::ref_ptr<Geometry> geom;
            std::string mode;
            bool tessellate = false;
            if (!geometry(g, geom, mode, tessellate))
                return false;
            // Elements such as name or Style are no geometry: they return true with a null result
            // and are passed over.
            if (!geom.valid())
                continue;
            Style style;
            if (look.line.isSet() || look.width.isSet()) {
                LineSymbol* line = style.getOrCreate<LineSymbol>();
                line->stroke()->color() = look.line.get();
                if (look.width.isSet())
                    line->stroke()->width() = look.width.get();
            }
            if (look.poly.isSet())
                style.getOrCreate<PolygonSymbol>()->fill()->color() = look.poly.get();
            AltitudeSymbol* alt = style.getOrCreate<AltitudeSymbol>();
            if (mode.empty() || mode == "clampToGround" || mode == "clampToSeaFloor")
                alt->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
            else if (mode == "relativeToGround" || mode == "relativeToSeaFloor")
                alt->clamping() = AltitudeSymbol::CLAMP_RELATIVE_TO_TERRAIN;
            else
                alt->clamping() = AltitudeSymbol::CLAMP_NONE;
            if (tessellate) // lines follow the earth's curve
                style.getOrCreate<LineSymbol>()->tessellationSize() = Distance(10000.0);

            // Each geometry directly under the placemark becomes a feature of its own with the
            // next id, counted from 0 through the document; they share the placemark's name.
            osg::ref_ptr<Features::Feature> f =
                new Features::Feature(geom.get(), SpatialReference::get("wgs84"), style, _nextId++);
            f->set("name", text(child(pm, "name")));
            _doc.placemarks.push_back(f);
        }
        return true;
    }

    // A geometry element (null geometry for other elements).
    bool geometry(const TiXmlElement* g, osg::ref_ptr<Geometry>& out, std::string& mode, bool& tessellate)
    {
        const std::string n = localName(g);
        if (n != "Point" && n != "LineString" && n != "LinearRing" && n != "Polygon" && n != "MultiGeometry")
            return true;
        // The first altitudeMode met holds for the whole geometry: a MultiGeometry's own comes
        // before those of its parts, since the feature has a single altitude symbol. In the same
        // way one tessellated part turns tessellation on for all.
        if (mode.empty())
            mode = text(child(g, "altitudeMode"));
        tessellate = tessellate || text(child(g, "tessellate")) == "1";
        if (n == "MultiGeometry") {
            osg::ref_ptr<MultiGeometry> multi = new MultiGeometry();
            for (const TiXmlElement* c = g->FirstChildElement(); c; c = c->NextSiblingElement()) {
                osg::ref_ptr<Geometry> part;
                if (!geometry(c, part, mode, tessellate))
                    return false;
                multi->add(part.get());
            }
            out = multi->getComponents().empty() ? nullptr : multi.get();
            return true;
        }
        if (n == "Polygon") {
            osg::ref_ptr<Polygon> poly = new Polygon();
            const TiXmlElement* outer = child(g, "outerBoundaryIs");
            // The polygon object itself takes the outer boundary's points; its holes are separate
            // rings.
            if (!outer || !ring(child(outer, "LinearRing"), *poly))
                return fail("a Polygon without a readable outerBoundaryIs", g);
            for (const TiXmlElement* c = g->FirstChildElement(); c; c = c->NextSiblingElement()) {
                if (localName(c) != "innerBoundaryIs")
                    continue;
                osg::ref_ptr<Ring> hole = new Ring();
                if (!ring(child(c, "LinearRing"), *hole))
                    return fail("an innerBoundaryIs without readable coordinates", c);
                poly->getHoles().push_back(hole);
            }
            out = poly;
            return true;
        }
        std::vector<osg::Vec3d> points;
        if (!parseCoordinates(text(child(g, "coordinates")), points))
            return fail("coordinates that are not \"lon,lat[,alt]\" numbers", g);
        if (n == "Point")
            out = new PointSet();
        else if (n == "LineString")
            out = new LineString();
        else
            out = new Ring();
        out->assign(points.begin(), points.end());
        if (n == "LinearRing")
            static_cast<Ring*>(out.get())->open();
        // These are the points as written, before any tessellation or height lookup. Lines inside
        // a MultiGeometry are included, rings and polygon boundaries are not.
        if (n == "LineString")
            _doc.lineCoordinates.insert(_doc.lineCoordinates.end(), points.begin(), points.end());
        return true;
    }

    // Leaves the reason unset on failure, so the caller can say which boundary was at fault.
    bool ring(const TiXmlElement* lr, Ring& out)
    {
        std::vector<osg::Vec3d> points;
        if (!lr || !parseCoordinates(text(child(lr, "coordinates")), points))
            return false;
        out.assign(points.begin(), points.end());
        out.open();
        return true;
    }

    bool fail(const std::string& what, const TiXmlElement* at)
    {
        _why = what + " (line " + std::to_string(at->Row()) + ")";
        return false;
    }

    Document& _doc;
    std::string& _why;
    std::map<std::string, LookStyle> _styles;
    std::map<std::string, std::string> _styleMaps;
    Features::FeatureID _nextId = 0;
};

} // namespace

// Works in two steps: it first normalises white space, then reads tuples up to the end. "10, 20
// 30,40,5" becomes "10,20 30,40,5" and gives (10, 20, 0) and (30, 40, 5). Empty text gives no
// tuples and returns true.
bool parseCoordinates(const std::string& text, std::vector<osg::Vec3d>& out)
{
    out.clear();
    // blanks after a comma belong to the tuple
    std::string t;
    t.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (space && !t.empty() && t.back() == ',')
            continue;
        t += space ? ' ' : c;
    }
    const char* p = t.data();
    const char* end = p + t.size();
    while (p < end) {
        while (p < end && *p == ' ')
            ++p;
        if (p == end)
            break;
        double v[3] = {0, 0, 0};
        int n = 0;
        for (;;) {
            // Reached when a comma follows the third number, so "1,2,3,4" is refused. A comma with
            // nothing after it fails in from_chars.
            if (n == 3)
                return false;
            const auto r = std::from_chars(p, end, v[n]);
            if (r.ec != std::errc())
                return false;
            ++n;
            p = r.ptr;
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            break;
        }
        // A number must end at a blank or at the end of the text, so "1,2x" is refused instead of
        // being read as 1,2.
        if (p < end && *p != ' ')
            return false;
        if (n < 2 || v[1] < -90.0 || v[1] > 90.0)
            return false;
        out.emplace_back(v[0], v[1], v[2]);
    }
    return true;
}

bool parse(const std::string& text, Document& out, std::string& why)
{
    out = Document();
    // Must come before the parser: TinyXML and the walks above recurse for nested elements, and
    // very deep nesting would use up the stack.
    if (!xmlDepthWithin(text)) {
        why = "elements nested deeper than " + std::to_string(kMaxXmlDepth);
        return false;
    }
    TiXmlDocument xml;
    xml.Parse(paddedForTinyXml(text).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (xml.Error()) {
        why = std::string("not well-formed XML: ") + xml.ErrorDesc() + " (line " + std::to_string(xml.ErrorRow()) + ")";
        return false;
    }
    const TiXmlElement* root = xml.RootElement();
    if (!root || localName(root) != "kml") {
        why = "no kml root element";
        return false;
    }
    // Filled apart from out, so that a document refused halfway leaves out empty and not partly
    // filled.
    Document doc;
    Parser parser(doc, why);
    if (!parser.run(root))
        return false;
    out = doc;
    return true;
}

} // namespace kml
} // namespace earth
